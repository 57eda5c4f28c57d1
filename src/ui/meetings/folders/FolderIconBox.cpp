/*
 * Draws a folder's glyph centred in a square of fixed size, with a cog in place of the plain
 * folder when the folder has rules but no icon of its own. The setters repaint only on a real
 * change, and paintEvent() leaves the ordinary case to FolderGlyph::paint().
 */
#include "ui/meetings/folders/FolderIconBox.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/meetings/folders/FolderGlyph.h"

#include <QPainter>

#include <cmath>

namespace qh {

FolderIconBox::FolderIconBox(FolderAppearance appearance, bool hasRules, double side, double glyphSize, QWidget *parent)
    : QWidget(parent), m_appearance(std::move(appearance)), m_hasRules(hasRules), m_side(side), m_glyphSize(glyphSize)
{
    registerFolderAccessibility();
    // A picture of what the placing view's name says: no element of its own in a reader's tree.
    qhLeaveOutOfAccessibleTree(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The widget is whole pixels while m_side keeps its fraction; paintEvent() makes up the
    // difference.
    const int edge = int(std::ceil(side));
    setFixedSize(edge, edge);
}

QHIconName FolderIconBox::symbol(const FolderAppearance &appearance, bool hasRules)
{
    // A chosen icon wins over the cog, even when it is the plain Folder icon.
    if (!appearance.icon && hasRules)
        return QHIconName::folderCog;
    return folderSymbol(appearance);
}

void FolderIconBox::setAppearance(const FolderAppearance &appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    update();
}

void FolderIconBox::setHasRules(bool hasRules)
{
    if (hasRules == m_hasRules)
        return;
    m_hasRules = hasRules;
    update();
}

void FolderIconBox::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

QSize FolderIconBox::sizeHint() const
{
    const int edge = int(std::ceil(m_side));
    return {edge, edge};
}

void FolderIconBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QHDrawContext context = QHDrawContext::of(this);
    // Centres the exact side in the rounded widget: a side of 19.5 in a widget of 20 starts at
    // 0.25.
    const QRectF frame((width() - m_side) / 2, (height() - m_side) / 2, m_side, m_side);
    // FolderGlyph::paint() knows nothing of rules and would draw the plain folder, so the cog is
    // painted separately below.
    if (symbol(m_appearance, m_hasRules) != QHIconName::folderCog) {
        FolderGlyph::paint(painter, frame, m_appearance, m_glyphSize, std::nullopt, context);
        return;
    }
    // A folder that syncs a series and has no icon of its own: the cog, in the glyph's tint.
    QHIcon::Options options;
    options.size = m_glyphSize;
    QHIcon::paint(painter, frame, QHIconName::folderCog, FolderGlyph::tint(m_appearance).resolve(context.appearance), options,
                  context.iconSize, context.iconStroke);
}

} // namespace qh

#include "moc_FolderIconBox.cpp"

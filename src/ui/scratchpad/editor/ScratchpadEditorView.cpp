#include "ui/scratchpad/editor/ScratchpadEditorView.h"

#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/editor/ScratchpadFindBar.h"
#include "ui/design/overlays/QHContextMenuRegistry.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHFont.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qh {

namespace {

QHAppearance lookOf(const QWidget *widget)
{
    return env::value(widget, qhAppearance).dark ? QHAppearance::dark : QHAppearance::light;
}

const QFont &keyFont()
{
    static const QFont font = QHFontSpec{QHFontFamily::figtree, 12, 550, false, {}}.font();
    return font;
}

const QFont &hintFont()
{
    static const QFont font = QHFontSpec{QHFontFamily::figtree, 14, 550, false, {}}.font();
    return font;
}

QString hintText() { return ScratchpadPlaceholder::tr("to dictate"); }

double keyCapWidth(const QString &key)
{
    return std::max(16.0, std::ceil(QFontMetricsF(keyFont()).horizontalAdvance(key)) + 4);
}

} // namespace

ScratchpadPlaceholder::ScratchpadPlaceholder(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(hintText());
}

void ScratchpadPlaceholder::setKey(const QString &key)
{
    m_key = key;
    // Handed the key at every hotkey publish: a reader on the hint hears only a new key.
    if (const QString name = key + QLatin1Char(' ') + hintText(); accessibleName() != name)
        setAccessibleName(name);
    resize(sizeHint());
    update();
}

QSize ScratchpadPlaceholder::sizeHint() const
{
    const double width = keyCapWidth(m_key) + 8 + std::ceil(QFontMetricsF(hintFont()).horizontalAdvance(hintText()));
    return QSize(int(std::ceil(width)), 28);
}

QRectF ScratchpadPlaceholder::keyCapRect() const
{
    return QRectF(0, 4, keyCapWidth(m_key), 20);
}

void ScratchpadPlaceholder::paintEvent(QPaintEvent *)
{
    const QHAppearance look = lookOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF cap = keyCapRect();
    const double capWidth = cap.width();
    // The kit's key cap shape: continuous corners, as every rounded surface of the design system.
    p.fillPath(QHShapeTokens::roundedRect(cap, 6), QHColor::backgroundTertiary.resolve(look));
    p.setPen(QHColor::neutral500.resolve(look));
    p.setFont(keyFont());
    p.drawText(cap, Qt::AlignCenter, m_key);
    p.setFont(hintFont());
    p.drawText(QRectF(capWidth + 8, 4, width() - capWidth - 8, 20), Qt::AlignLeft | Qt::AlignVCenter, hintText());
}

ScratchpadEditorView::ScratchpadEditorView(ScratchpadEditorController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_placeholder(new ScratchpadPlaceholder(this))
{
    ScratchpadTextView *text = controller->textView();
    text->setParent(this);
    text->show();
    text->setBottomInset(m_bottomInset);
    const QPointer<ScratchpadEditorView> self(this);
    // Menus go through the window's menu registry; once it has gone (the window closing), a late
    // request opens nothing.
    text->presenter = [self](const QList<QHMenuItem> &items, const QPoint &global) {
        if (!self)
            return;
        if (QHContextMenuRegistry *registry = env::value(self.data(), qhContextMenus)) {
            const QPointF windowPoint = self->window()->mapFromGlobal(global);
            // The menu holds the keyboard while it is open. However it closes (Escape, a click
            // beside it, a chosen item), the keyboard goes back to the note or the table cell it
            // was opened from, not down the window's focus chain to a button; a chosen item runs
            // after this and may still move it.
            const QPointer<QWidget> holder = QApplication::focusWidget();
            registry->showItemsAt(items, env::snapshot(self.data()), windowPoint, [self, holder] {
                if (self && holder && self->isAncestorOf(holder) && holder->isVisible())
                    holder->setFocus(Qt::PopupFocusReason);
            });
        }
    };
    m_findBar = new ScratchpadFindBar(text, this);
    text->onFind = [self] {
        if (self)
            self->m_findBar->open();
    };
    connect(m_findBar, &ScratchpadFindBar::shownChanged, this, &ScratchpadEditorView::layoutParts);
    connect(controller, &ScratchpadEditorController::isEmptyChanged, this, &ScratchpadEditorView::updatePlaceholder);
    connect(controller, &ScratchpadEditorController::hasFocusChanged, this, &ScratchpadEditorView::updatePlaceholder);
    m_placeholder->raise();
    updatePlaceholder();
}

ScratchpadEditorView::~ScratchpadEditorView()
{
    // The text view (a child) loses the focus while QWidget's part of this destructor hides and
    // deletes the children; the controller says so then, after this view's own part is gone.
    if (m_controller)
        m_controller->disconnect(this);
    m_findBar->disconnect(this);
}

void ScratchpadEditorView::setAppearance(QHAppearance appearance)
{
    if (m_controller)
        m_controller->textView()->setAppearance(appearance);
    m_placeholder->update();
}

void ScratchpadEditorView::setDictationKey(const std::optional<QString> &key)
{
    m_key = key;
    if (key)
        m_placeholder->setKey(*key);
    updatePlaceholder();
}

void ScratchpadEditorView::setExtraBottomInset(double inset)
{
    if (m_extraBottomInset && *m_extraBottomInset == inset)
        return;
    m_extraBottomInset = inset;
    m_bottomInset = inset + 38;
    if (m_controller)
        m_controller->textView()->setBottomInset(m_bottomInset);
}

void ScratchpadEditorView::updatePlaceholder()
{
    const bool shown = m_key && m_controller && m_controller->isEmpty() && !m_controller->hasFocus();
    m_placeholder->setVisible(shown);
}

void ScratchpadEditorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void ScratchpadEditorView::layoutParts()
{
    // The find bar, while shown, sits over the top and the text starts below it.
    const int bar = m_findBar->isHidden() ? 0 : ScratchpadFindBar::barHeight;
    m_findBar->setGeometry(0, 0, width(), ScratchpadFindBar::barHeight);
    if (m_controller)
        m_controller->textView()->setGeometry(rect().adjusted(0, bar, 0, 0));
    m_placeholder->move(16, 12 + bar);
    m_placeholder->resize(m_placeholder->sizeHint());
}

} // namespace qh

#include "moc_ScratchpadEditorView.cpp"

/*
 * Draws selectable plain text and the small marks beside it, in colours resolved at each paint.
 * Changes to a text's style, strike or hugging go through applyStyle, which derives font, padding
 * and width limit together, while a colour change only asks for a repaint. A mark takes its fixed
 * size once, in its constructor, and paints an icon if it has one, otherwise the bullet.
 */
#include "ui/meetings/mynotes/NotesText.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextLayout.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace qh {

// Only the colour's address is kept, so it must outlive the label; a temporary would leave the
// pointer dangling.
NotesText::NotesText(const QString &text, const QHTextStyle &style, const QHColorValue &color, QWidget *parent)
    : QLabel(parent), m_style(style), m_color(&color)
{
    setTextFormat(Qt::PlainText); // notes and additions come from the user and the AI
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setText(text);
    applyStyle();
}

void NotesText::setColor(const QHColorValue &color)
{
    // Compares addresses, not colour values.
    if (m_color == &color)
        return;
    m_color = &color;
    update();
}

void NotesText::setStruck(bool struck)
{
    if (m_struck == struck)
        return;
    m_struck = struck;
    applyStyle();
}

void NotesText::setTextStyle(const QHTextStyle &style)
{
    m_style = style;
    applyStyle();
}

void NotesText::setHugsText(bool hugs)
{
    m_hugs = hugs;
    applyStyle();
}

void NotesText::applyStyle()
{
    QFont f = m_style.font();
    f.setStrikeOut(m_struck);
    setFont(f);
    const double natural = QFontMetricsF(f).height();
    const double box = m_style.lineBoxHeight();
    // A 28-point box with a natural height of 20 gets 4 points above and below; a font taller than
    // its box gets none.
    const int pad = box > natural ? int(std::floor((box - natural) / 2)) : 0;
    setContentsMargins(0, pad, 0, pad);
    // Measured from the text of this moment: an advance of 120.3 gives 121 + 2 = 123. Calling
    // setText alone does not renew the limit.
    if (m_hugs)
        setMaximumWidth(int(std::ceil(QFontMetricsF(f).horizontalAdvance(text()))) + 2);
    else
        setMaximumWidth(QWIDGETSIZE_MAX);
    updateGeometry();
}

void NotesText::paintEvent(QPaintEvent *event)
{
    const QColor ink = m_color->resolve(QHDrawContext::of(this).appearance);
    // Setting a palette triggers another repaint, so it is done only when the ink differs; the
    // next paint finds it equal and the cycle ends.
    if (palette().color(QPalette::WindowText) != ink) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, ink);
        p.setColor(QPalette::Text, ink);
        setPalette(p);
    }
    QLabel::paintEvent(event);
}

namespace {

const QString kBullet = QStringLiteral("\u25CF");

class NotesMarkAccessible final : public QAccessibleWidget {
public:
    explicit NotesMarkAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true; // decoration beside the text it marks
        return s;
    }
};

void registerNotesMarkAccessible()
{
    // A static local is initialised once, so the factory is registered a single time however many
    // marks are made.
    static const bool registered = [] {
        registerControlAccessible("qh::NotesMark",
                                  [](QObject *o) -> QAccessibleInterface * { return new NotesMarkAccessible(static_cast<QWidget *>(o)); });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// The colour is held by reference here too and must outlive the mark.
NotesMark::NotesMark(const QHTextStyle &style, const QHColorValue &color, QWidget *parent)
    : QWidget(parent), m_style(style), m_color(color)
{
    registerNotesMarkAccessible();
    const QFontMetricsF metrics(style.font());
    setFixedSize(int(std::ceil(metrics.horizontalAdvance(kBullet))), int(std::ceil(style.lineBoxHeight())));
}

NotesMark::NotesMark(QHIconName icon, double size, double top, double height, const QHColorValue &color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_color(color), m_size(size), m_top(top)
{
    registerNotesMarkAccessible();
    setFixedSize(int(std::ceil(size)), int(std::ceil(height)));
}

void NotesMark::setShift(double shift)
{
    // Only the drawing moves; the box keeps its size, so a large shift is cut off at its edge.
    m_shift = shift;
    update();
}

void NotesMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = m_color.resolve(QHDrawContext::of(this).appearance);
    if (m_icon) {
        QHIcon::paint(p, QRectF(0, m_top + m_shift, m_size, m_size), *m_icon, ink, QHIcon::Options{m_size, std::nullopt, false});
        return;
    }
    QHTextLayout(kBullet, m_style).draw(p, QPointF(0, m_shift), width(), ink);
}

} // namespace qh

#include "moc_NotesText.cpp"

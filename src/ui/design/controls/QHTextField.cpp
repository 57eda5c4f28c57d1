/*
 * Draws a rounded input box and lays a frameless QLineEdit over it, which holds the text and does
 * the editing. Hover changes and the editor's focus events both lead to updateActive(), which
 * sends an animator towards 1 or 0; each value it reports schedules a repaint, and painting turns
 * the current value into the border's colour and width. The editor's geometry is worked out again
 * when the field is resized or its icon changes, and its palette when the appearance does. The
 * border rule and the box painting stand apart from the widget and need only a painter, a
 * rectangle and an appearance.
 */
#include "ui/design/controls/QHTextField.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHLineEditAccessible.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

// The icon's side and gap count only while an icon is set: the text starts at 12 without one and
// at 12 + 16 + 8 = 36 with one.
constexpr double fieldHeight = 36;
constexpr double inset = 12;
constexpr double iconSide = 16;
constexpr double iconGap = 8;
// QLineEdit's fixed horizontal margin inside its contents rectangle.
constexpr int lineEditMargin = 2;

QColor lerp(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The editor is heard as a line edit whose placeholder describes it only when it says more than
// the field's name. Registered before the first editor exists, so no reader ever meets it as
// the toolkit's line edit first.
QLineEdit *makeEditor(QHTextField *field)
{
    // The factory is keyed by class name, so it is asked about other line edits too; the parent
    // check limits the field's own interface to editors made here.
    registerControlAccessible("QLineEdit", [](QObject *o) -> QAccessibleInterface * {
        auto *edit = static_cast<QLineEdit *>(o);
        return qobject_cast<QHTextField *>(edit->parent()) ? new QHLineEditAccessible(edit) : nullptr;
    });
    return new QLineEdit(field);
}

} // namespace

QHInputBorder QHInputBorder::of(QHAppearance appearance, bool error, double activeAmount)
{
    if (error)
        return {QHColor::destructive.resolve(appearance), 2};
    // Clamped because lerp() and the width extrapolate: 1.2 would give a border 2.2 wide and a
    // colour past neutral500. Halfway, at 0.5, the border is 1.5 wide.
    const double t = std::clamp(activeAmount, 0.0, 1.0);
    return {lerp(QHColor::neutral300.resolve(appearance), QHColor::neutral500.resolve(appearance), t), 1 + t};
}

void paintInputBox(QPainter &painter, const QRectF &box, QHAppearance appearance, const QHInputBorder &border)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::roundedRect(box, 8), QHColor::shadeWhite.resolve(appearance));
    // A pen is centred on its path, so the path moves in by half the width and its radius shrinks
    // as much. A border 2 wide runs 1 inside the box with radius 7, and its outer edge meets the
    // fill's radius of 8.
    const double half = border.width / 2;
    QPen pen(border.color, border.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(QHShapeTokens::roundedRect(box.adjusted(half, half, -half, -half), 8 - half), pen);
    painter.restore();
}

QHTextField::QHTextField(const QString &label, const QString &placeholder, QWidget *parent)
    : QWidget(parent)
    , m_editor(makeEditor(this))
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Spring150))
    , m_active(new QHAnimator(this))
{
    setAccessibleName(label);
    m_editor->setAccessibleName(label);
    m_editor->setPlaceholderText(placeholder);
    m_editor->setFrame(false);
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_editor->setFont(QHTextStyle::body.font());
    // The filter calls updateActive(), which uses the hover tracker and the animator; both exist
    // by now.
    m_editor->installEventFilter(this);
    setFocusProxy(m_editor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(fieldHeight));
    connect(m_editor, &QLineEdit::textChanged, this, &QHTextField::textChanged);
    connect(m_editor, &QLineEdit::returnPressed, this, &QHTextField::submitted);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this] { updateActive(); });
    connect(m_active, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    applyLook();
    layoutEditor();
}

// The editor loses focus while it is destroyed; nothing here should hear of it by then.
QHTextField::~QHTextField()
{
    m_editor->removeEventFilter(this);
}

QString QHTextField::text() const
{
    return m_editor->text();
}

void QHTextField::setText(const QString &text)
{
    // QLineEdit::setText() drops the selection and undo history and moves the cursor to the end
    // even for an equal text, so a caller may write the same value back without disturbing the
    // user.
    if (text != m_editor->text())
        m_editor->setText(text);
}

void QHTextField::setIcon(std::optional<QHIconName> icon)
{
    m_icon = icon;
    layoutEditor();
    update();
}

void QHTextField::setError(bool error)
{
    m_error = error;
    update();
}

bool QHTextField::isFocused() const
{
    return m_editor->hasFocus();
}

void QHTextField::setFocused(bool focused)
{
    if (focused)
        m_editor->setFocus(Qt::OtherFocusReason);
    else if (m_editor->hasFocus())
        m_editor->clearFocus();
}

bool QHTextField::isHovered() const
{
    return m_hover->isHovered();
}

QHInputBorder QHTextField::border() const
{
    return QHInputBorder::of(QHDrawContext::of(this).appearance, m_error, m_active->value());
}

QSize QHTextField::sizeHint() const
{
    return {240, int(fieldHeight)};
}

QSize QHTextField::minimumSizeHint() const
{
    return {int(2 * inset + (m_icon ? iconSide + iconGap : 0) + 20), int(fieldHeight)};
}

void QHTextField::updateActive()
{
    // The target comes from focus and hover together, so a pointer leaving a focused field keeps
    // it at 1.
    m_active->animateTo(isActive() ? 1 : 0, QHMotion::spring150(), QHReducedMotion::Fade);
    update();
}

void QHTextField::layoutEditor()
{
    const double left = inset + (m_icon ? iconSide + iconGap : 0);
    const int lineHeight = int(std::ceil(QHTextStyle::body.lineBoxHeight()));
    // The line edit keeps a margin of its own before and after the text; the editor reaches
    // out by it, so the text starts where the field's inset ends.
    m_editor->setGeometry(int(left) - lineEditMargin, (height() - lineHeight) / 2,
                          std::max(0, int(width() - left - inset) + 2 * lineEditMargin), lineHeight);
}

void QHTextField::applyLook()
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    // Painting calls this each time, so an unchanged appearance must cost nothing. The flag is
    // needed because m_appliedLook starts as light: without it, a first call in light appearance
    // would leave the palette unset.
    if (m_lookApplied && look == m_appliedLook)
        return;
    m_lookApplied = true;
    m_appliedLook = look;
    QPalette palette = m_editor->palette();
    // The editor lies over the painted box, so its own background has to let the box show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, QHColor::foreground.resolve(look));
    palette.setColor(QPalette::PlaceholderText, QHColor::foregroundTertiary.resolve(look));
    m_editor->setPalette(palette);
}

bool QHTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Told from where the focus is, not from the event: a popup (the editor's own context
        // menu) sends FocusOut and, when it closes, FocusIn, while the focus never left.
        const bool focused = isFocused();
        updateActive();
        if (focused != m_reportedFocus) {
            m_reportedFocus = focused;
            Q_EMIT focusChanged(focused);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool QHTextField::event(QEvent *event)
{
    if (event->type() == EnvironmentChangeEvent::eventType() || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::Show)
        applyLook();
    return QWidget::event(event);
}

void QHTextField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutEditor();
}

void QHTextField::paintEvent(QPaintEvent *)
{
    applyLook();
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintInputBox(painter, QRectF(rect()), context.appearance, border());
    if (m_icon) {
        // Centred vertically: at height 36 the icon's top is at (36 - 16) / 2 = 10.
        const QRectF frame(inset, (height() - iconSide) / 2.0, iconSide, iconSide);
        QHIcon::paint(painter, frame, *m_icon, QHColor::foregroundTertiary.resolve(context.appearance),
                      {iconSide, std::nullopt, false}, iconSide, env::value(this, qhIconStroke), 0);
    }
}

} // namespace qh

#include "moc_QHTextField.cpp"

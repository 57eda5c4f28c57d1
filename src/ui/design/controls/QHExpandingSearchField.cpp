/*
 * Runs a search field that slides out beside a magnifier button. Clicks, Ctrl+F, Escape, focus
 * loss and callers all end in setSearching(), the one place that changes the open state; it starts
 * the animators, moves the focus and then tells listeners. The open animator drives layoutArea(),
 * which resizes the whole control at each step, so a surrounding layout follows the slide. Text
 * changes from typing or from callers meet in the editor's textChanged, which updates the clear
 * button before passing the signal on.
 */
#include "ui/design/controls/QHExpandingSearchField.h"

#include "ui/design/controls/QHFocusReasons.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHPromptEdit.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/design/controls/QHShortcut.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

constexpr double magnifierIcon = 20;
constexpr double clearSide = 24;
constexpr double clearIcon = 16;
constexpr double innerGap = 8;
constexpr double cornerRadius = 6;

QAccessibleInterface *buttonAccessible(QObject *o)
{
    return new QHButtonAccessible(static_cast<QWidget *>(o));
}

// The clear button keeps its place, undrawn, while there is nothing to clear: a reader must not
// find a "Clear search" that is not there.
class ClearButtonAccessible final : public QHButtonAccessible {
public:
    using QHButtonAccessible::QHButtonAccessible;
    QAccessible::State state() const override
    {
        QAccessible::State s = QHButtonAccessible::state();
        // updateClear() disables the button when the text is empty or the field is closed, so the
        // enabled flag doubles as the sign of whether readers may find it.
        if (!widget()->isEnabled())
            s.invisible = true;
        return s;
    }
};

} // namespace

QHSearchMagnifierButton::QHSearchMagnifierButton(QHExpandingSearchField *field)
    : QAbstractButton(field)
    , m_field(field)
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Instant))
{
    registerControlAccessible("qh::QHSearchMagnifierButton", buttonAccessible);
    // A click must not take the focus from the field it opens and closes; Tab still reaches it.
    setFocusPolicy(Qt::TabFocus);
    QHPointerModifier::attach(this);
    QHFocusRing::attach(this);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
}

bool QHSearchMagnifierButton::isHovered() const
{
    return m_hover->isHovered();
}

bool QHSearchMagnifierButton::showsHover() const
{
    return isEnabled() && isHovered() && !m_field->isSearching();
}

void QHSearchMagnifierButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const bool hover = showsHover();
    if (hover)
        painter.fillPath(QHShapeTokens::roundedRect(box, cornerRadius), QHColor::backgroundTertiary.resolve(context.appearance));
    const QColor ink = (hover ? QHColor::foreground : QHColor::iconMuted).resolve(context.appearance);
    QHIcon::paint(painter, box, QHIconName::search, ink, {magnifierIcon, std::nullopt, false}, context.iconSize,
                  context.iconStroke);
    // The ring's box is 1 px inside the button and its radius 1 less, so its corners run parallel
    // to those of the hover square.
    QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(box.adjusted(1, 1, -1, -1), cornerRadius - 1));
}

QHSearchClearButton::QHSearchClearButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Instant))
{
    registerControlAccessible("qh::QHSearchClearButton",
                              [](QObject *o) -> QAccessibleInterface * { return new ClearButtonAccessible(static_cast<QWidget *>(o)); });
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(tr("Clear search"));
    TooltipModifier::attach(this, {tr("Clear"), std::nullopt});
    QHPointerModifier::attach(this);
    // Tab reaches it while there is text to clear: the kit's ring shows it is there.
    QHFocusRing::attach(this);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
}

bool QHSearchClearButton::isHovered() const
{
    return m_hover->isHovered();
}

void QHSearchClearButton::setOpacity(double opacity)
{
    m_opacity = std::clamp(opacity, 0.0, 1.0);
    update();
}

void QHSearchClearButton::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the hover square, the icon and the focus ring fade
    // together.
    painter.setOpacity(m_opacity);
    const QRectF box(rect());
    const bool hover = isEnabled() && isHovered();
    if (hover)
        painter.fillPath(QHShapeTokens::roundedRect(box, cornerRadius), QHColor::backgroundTertiary.resolve(context.appearance));
    const QColor ink = (hover ? QHColor::foreground : QHColor::iconMuted).resolve(context.appearance);
    QHIcon::paint(painter, box, QHIconName::x, ink, {clearIcon, std::nullopt, false}, context.iconSize, context.iconStroke);
    QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(box.adjusted(1, 1, -1, -1), cornerRadius - 1));
}

// Members are built in the order the header declares them. The editor, the clear button and the
// opacity effect take m_area as their parent, so m_area must stay declared ahead of them. The
// animators start at the closed state: no width, an opaque area and a clear button that is not
// drawn.
QHExpandingSearchField::QHExpandingSearchField(const QString &prompt, const QString &openHelp, double expandedWidth,
                                               QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_prompt(prompt)
    , m_openHelp(openHelp)
    , m_expandedWidth(expandedWidth)
    , m_magnifier(new QHSearchMagnifierButton(this))
    , m_area(new QWidget(this))
    , m_editor(new QHPromptEdit(m_area))
    , m_clear(new QHSearchClearButton(m_area))
    , m_areaEffect(new QGraphicsOpacityEffect(m_area))
    , m_open(new QHAnimator(this, 0, clock))
    , m_areaOpacity(new QHAnimator(this, 1, clock))
    , m_clearOpacity(new QHAnimator(this, 0, clock))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_magnifier->setGeometry(0, 0, int(buttonSide), int(buttonSide));
    // The effect is on only while the opacity is below 1; switched off, the area is drawn directly
    // instead of through an off-screen picture.
    m_areaEffect->setEnabled(false);
    m_area->setGraphicsEffect(m_areaEffect);

    m_editor->setFrame(false);
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_editor->setFont(QHTextStyle::body.font());
    m_editor->setPrompt(prompt);
    m_editor->setAccessibleName(prompt);
    // Disabled while closed, so Tab cannot land in an editor that has no width.
    m_editor->setEnabled(false);
    // The filter sees Escape, Down Arrow and the loss of focus before the editor does.
    m_editor->installEventFilter(this);
    m_clear->setEnabled(false);
    m_clear->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Must agree with m_clearShows, which starts false: updateClear() fades only on a change, and
    // the button's own opacity starts at 1, so without this it would be drawn over an empty field.
    m_clear->setOpacity(0);

    connect(m_magnifier, &QAbstractButton::clicked, this, &QHExpandingSearchField::toggle);
    // Shares toggle() with the button, so Ctrl+F on an open, empty field closes it as well.
    auto *find = new QHShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(find, &QShortcut::activated, this, &QHExpandingSearchField::toggle);
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        // Emptying the text disables this button through updateClear(), which takes away any focus
        // it holds, so the caret is placed afterwards.
        setText(QString());
        setFieldFocused(true);
    });
    connect(m_editor, &QLineEdit::textChanged, this, [this](const QString &text) {
        updateClear();
        Q_EMIT textChanged(text);
    });
    connect(m_open, &QHAnimator::valueChanged, this, &QHExpandingSearchField::layoutArea);
    connect(m_areaOpacity, &QHAnimator::valueChanged, this, [this](double opacity) {
        m_areaEffect->setOpacity(std::clamp(opacity, 0.0, 1.0));
        m_areaEffect->setEnabled(opacity < 1);
    });
    connect(m_clearOpacity, &QHAnimator::valueChanged, m_clear, &QHSearchClearButton::setOpacity);
    applyLook();
    layoutArea();
    updateMagnifier();
}

QHExpandingSearchField::~QHExpandingSearchField()
{
    // The editor loses focus while it is destroyed; nothing here should hear of it by then.
    m_editor->removeEventFilter(this);
}

void QHExpandingSearchField::setSearching(bool searching)
{
    if (searching == m_searching)
        return;
    // Set before the steps below, because they read it: the opacity target, the focus request and
    // the clear button all depend on the new state. It also stops recursion: disabling a focused
    // editor sends a FocusOut, and eventFilter() then finds the field closed already.
    m_searching = searching;
    // Enabling comes before setFieldFocused(), since a disabled widget cannot take focus.
    if (searching)
        m_editor->setEnabled(true);
    m_open->animateTo(searching ? 1 : 0, QHMotion::ease200(), QHReducedMotion::Fade);
    m_areaOpacity->animateTo(areaOpacityTarget(), QHMotion::ease200(), QHReducedMotion::Fade);
    if (searching) {
        setFieldFocused(true);
    } else {
        // Closed, the field cannot take focus.
        m_editor->setEnabled(false);
    }
    updateClear();
    updateMagnifier();
    // Sent last, so a listener finds the flag, the focus and both buttons up to date; only the
    // animations may still be running.
    Q_EMIT searchingChanged(searching);
}

QString QHExpandingSearchField::text() const
{
    return m_editor->text();
}

void QHExpandingSearchField::setText(const QString &text)
{
    // QLineEdit::setText() moves the caret to the end and drops the undo history even for equal
    // text. With this check a caller can hand back what textChanged gave it without disturbing
    // someone typing in the middle of a word.
    if (text != m_editor->text())
        m_editor->setText(text);
}

bool QHExpandingSearchField::isFieldFocused() const
{
    return m_editor->hasFocus();
}

void QHExpandingSearchField::setFieldFocused(bool focused)
{
    // A request to focus a closed field is dropped, not remembered.
    if (focused && m_searching)
        m_editor->setFocus(Qt::OtherFocusReason);
    else if (!focused && m_editor->hasFocus())
        m_editor->clearFocus();
}

void QHExpandingSearchField::toggle()
{
    if (!m_searching) {
        setSearching(true);
    } else if (!text().isEmpty()) {
        setFieldFocused(true);
    } else {
        // Dropping the focus can already close the empty field through eventFilter().
        // setSearching(false) then returns early, so searchingChanged goes out once.
        setFieldFocused(false);
        setSearching(false);
        setText(QString());
    }
}

// With "abc" in the field, listeners first get searchingChanged(false) while text() still returns
// "abc", and then textChanged with an empty string. Swapping the last two calls would reverse
// that.
void QHExpandingSearchField::closeAndClear()
{
    setFieldFocused(false);
    setSearching(false);
    setText(QString());
}

QRect QHExpandingSearchField::textAreaRect() const
{
    return m_area->geometry();
}

double QHExpandingSearchField::openAmount() const
{
    return m_open->value();
}

double QHExpandingSearchField::textAreaOpacity() const
{
    return std::clamp(m_areaOpacity->value(), 0.0, 1.0);
}

QString QHExpandingSearchField::magnifierHelp() const
{
    return m_searching ? tr("Close search") : m_openHelp;
}

QSize QHExpandingSearchField::sizeHint() const
{
    // Halfway open with an expanded width of 200, this is 28 + 0.5 × (2 + 200) = 129 wide. A
    // negative animator value counts as closed, so the control never gets narrower than its
    // button.
    const double f = std::max(0.0, m_open->value());
    return {int(std::round(buttonSide + f * (gap + m_expandedWidth))), int(buttonSide)};
}

// Without reduce motion the target stays 1 even when closed: the area then has no width, which is
// enough to hide it.
double QHExpandingSearchField::areaOpacityTarget() const
{
    // Under reduce motion the closed area fades rather than slides away.
    return (!m_searching && env::value(this, qhReduceMotion)) ? 0 : 1;
}

void QHExpandingSearchField::layoutArea()
{
    const double f = std::max(0.0, m_open->value());
    // The area slides out of the button: its width grows from 0 and the 2-px gap with it.
    const int areaWidth = int(std::round(f * m_expandedWidth));
    m_area->setGeometry(int(std::round(buttonSide + gap * f)), 0, areaWidth, int(buttonSide));
    // The contents are laid out for the full width, not the current one, so they stand still while
    // the growing area uncovers them. For 200 the editor is 200 - 8 - 24 = 168 wide and the clear
    // button starts at 176.
    const int w = int(std::round(m_expandedWidth));
    const int lineHeight = int(std::ceil(QHTextStyle::body.lineBoxHeight()));
    const int editorWidth = std::max(0, int(w - innerGap - clearSide));
    m_editor->setGeometry(0, (int(buttonSide) - lineHeight) / 2, editorWidth, lineHeight);
    m_clear->setGeometry(w - int(clearSide), int((buttonSide - clearSide) / 2), int(clearSide), int(clearSide));
    // Has to run at each step, because a fixed size does not follow sizeHint() by itself.
    setFixedSize(sizeHint());
}

// The palette holds resolved colours, not tokens, so this has to run again whenever the
// environment changes; event() sees to that.
void QHExpandingSearchField::applyLook()
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, QHColor::foreground.resolve(look));
    palette.setColor(QPalette::PlaceholderText, QHColor::foregroundTertiary.resolve(look));
    m_editor->setPalette(palette);
}

void QHExpandingSearchField::updateMagnifier()
{
    m_magnifier->setAccessibleName(m_searching ? tr("Close search") : m_prompt);
    const QString help = magnifierHelp();
    // The tooltip is rebuilt only when its words change or when there is none yet and there is
    // something to say. Otherwise the one in place stays.
    if (help != m_tooltipText || (!m_tooltip && !help.isEmpty())) {
        // m_tooltip is a QPointer and turns null when its object goes, so this is harmless if the
        // tooltip is already gone or was never made.
        delete m_tooltip.data();
        m_tooltipText = help;
        m_tooltip = TooltipModifier::attach(m_magnifier, {help, std::nullopt});
        if (!m_tooltip)
            m_magnifier->setAccessibleDescription(QString());
    }
    m_magnifier->update();
}

// Drawing and use follow different rules: the opacity depends on the text alone, while clicks and
// focus also need the field open. A field closed by its caller with text still in it therefore
// keeps the button drawn but inert as it slides shut.
void QHExpandingSearchField::updateClear()
{
    const bool shows = !m_editor->text().isEmpty();
    // Keeps its place in the row but takes no click while there is nothing to clear, nor the
    // pointer: no hover and no "Clear" tooltip over the empty spot.
    const bool available = shows && m_searching;
    m_clear->setEnabled(available);
    // The attribute should be the opposite of `available`, so equal values mean it needs flipping.
    // The leave event below is thus sent only at the moment the button goes out of use, not at
    // each call.
    if (m_clear->testAttribute(Qt::WA_TransparentForMouseEvents) == available) {
        m_clear->setAttribute(Qt::WA_TransparentForMouseEvents, !available);
        // The window system tells of no move when the pointer rests where the button went (a
        // click on it emptied the field): its hover and tooltip end now.
        if (!available && m_clear->underMouse()) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(m_clear, &leave);
        }
    }
    // The fade follows the text becoming empty or not, not each letter typed, which would
    // start it over.
    if (shows != m_clearShows) {
        m_clearShows = shows;
        m_clearOpacity->animateTo(shows ? 1 : 0, QHMotion::ease150(), QHReducedMotion::Keep);
    }
}

bool QHExpandingSearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // The keypad's arrows (Num Lock off) count as the arrows.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            // Only a bare Escape counts; with Shift held, for example, it goes on to the editor.
            // Returning true ends the key here, so no parent widget acts on the same press.
            if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
                closeAndClear();
                return true;
            }
            // With no action set, the key falls through to the editor.
            if (key->key() == Qt::Key_Down && mods == Qt::NoModifier && m_onMoveDown) {
                m_onMoveDown();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The window going to the background keeps the field as it is; a click elsewhere,
            // Tab or a caller moving the focus closes an empty field.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // A field that holds text stays open whatever takes the focus. The event itself is not
            // consumed, so the editor still handles its own loss of focus.
            if (!qhFocusLeavesForAWhile(reason) && m_searching
                && m_editor->text().isEmpty())
                setSearching(false);
            m_magnifier->update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool QHExpandingSearchField::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        // Shown already open: the caret goes into the field.
        if (!m_shown && m_searching)
            setFieldFocused(true);
        // Only the first Show places the caret; hiding and showing the control later leaves the
        // focus alone.
        m_shown = true;
        break;
    default:
        if (event->type() == EnvironmentChangeEvent::eventType()) {
            applyLook();
            // Set directly rather than animated: turning reduce motion on while the field is
            // closed takes the target from 1 to 0, and that is no opening or closing to show.
            m_areaOpacity->setValue(areaOpacityTarget());
        }
        break;
    }
    return QWidget::event(event);
}

} // namespace qh

#include "moc_QHExpandingSearchField.cpp"

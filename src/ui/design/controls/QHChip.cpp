/*
 * Draws, measures and hit-tests one button that appears as a citation, filter, folder, removable
 * or suggestion chip, with a further look choosing among the suggestion styles. The constructor
 * settles the text style, the focus policy, the hover tracker and which signal repaints the chip.
 * Setters then store state and ask for a new layout or a repaint. The size hint, the hit shape and
 * the paint methods read the same padding, gap and icon constants, so a change to one usually has
 * to be matched in the others. A folder chip also resizes itself through fitFolder() whenever its
 * active level or popover changes.
 */
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHAnnouncer.h"

#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHStateChange.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"

#include <QAccessible>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

// The outlined capsules.
constexpr double kCapsulePadding = 12;
constexpr double kIconSize = 14;
// An icon beside a capsule's label ("Past chats ↗", "Skills") stands 4 points from it.
constexpr double kIconGap = 4;
// The filter.
constexpr double kFilterHeight = 28;
// Stands on both sides of the label, so a label 50 points wide gives a filter chip of 70, or 83
// with a dot (7 plus its gap of 6).
constexpr double kFilterPadding = 10;
constexpr double kDot = 7;
constexpr double kDotGap = 6;
// The skill and the transforms bar's pill.
constexpr double kSkillHeight = 36;
constexpr double kSkillIconGap = 8;
constexpr double kPillHeight = 24;
// Shared by the painted shape and the hit test of the pill, so that clicks land on what is drawn.
constexpr double kPillRadius = 16;
// The removable chip.
constexpr double kRemovableInset = 8;
// Serves both the leading icon of the chip and the × inside its remove button.
constexpr double kRemovableIcon = 12;
constexpr double kRemovableGap = 4;
// Must stay within the filter height, which the removable chip also uses: 24 in 28 leaves 2 points
// above and below.
constexpr double kRemoveSide = 24;
// Caps the size hint. At 240 the label runs from 24 to 204, so text wider than 180 points is
// elided.
constexpr double kRemovableMaxWidth = 240;
// The folder chip.
constexpr double kFolderHeight = 26;
// Corner radius of the painted shape; the focus ring, drawn one point further in, uses one less.
constexpr double kFolderRadius = 4;
constexpr double kFolderInset = 8;
// Side inset of a filed chip at rest, which is then 4 + 12 + 4 = 20 points wide: the glyph alone.
constexpr double kFolderCompactInset = 4;
constexpr double kFolderIcon = 12;
constexpr double kFolderGap = 8;

// The × at a removable chip's end, under the pointing hand.
class RemoveButton final : public QAbstractButton {
public:
    explicit RemoveButton(QWidget *parent) : QAbstractButton(parent)
    {
        // Pressing the × leaves the keyboard focus where it was, for instance in the field around
        // the chip.
        setFocusPolicy(Qt::NoFocus);
        QHPointerModifier::attach(this);
    }
    QSize sizeHint() const override { return {int(kRemoveSide), int(kRemoveSide)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QHIcon::paint(painter, QRectF(rect()), QHIconName::x, QHColor::foreground.resolve(QHDrawContext::of(this).appearance),
                      {kRemovableIcon, {}, false});
    }
};

// A filter chip is read as selectable, and says whether it is selected; a removable one as the
// plain widget it is (only its remove button is pressed).
class ChipAccessible final : public QHButtonAccessible {
public:
    explicit ChipAccessible(QWidget *w) : QHButtonAccessible(w) {}
    QString text(QAccessible::Text t) const override
    {
        // The cast holds because the factory in registerAccessible() makes this interface for a
        // QHChip and nothing else.
        const QString &value = static_cast<const QHChip *>(widget())->accessibleValue();
        if (t == QAccessible::Value)
            return value;
        // The bus carries no text value for a button: the value is said after the name.
        if (t == QAccessible::Name && !value.isEmpty()) {
            const QString name = QHButtonAccessible::text(t);
            // A chip named "Notes" with the value "3" is read as "Notes, 3"; with no name, the
            // value stands alone.
            return name.isEmpty() ? value : name + QStringLiteral(", ") + value;
        }
        return QHButtonAccessible::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QHButtonAccessible::state();
        const auto *chip = static_cast<const QHChip *>(widget());
        // Other roles keep the plain button state, even though setSelected() stores the flag for
        // them too.
        if (chip->role() == QHChip::Role::filter) {
            s.selectable = true;
            s.selected = chip->isSelected();
        }
        return s;
    }
};

// A removable chip is a plain widget for assistive technology; selected, it is the one the next
// Delete removes.
class RemovableChipAccessible final : public QAccessibleWidget {
public:
    explicit RemovableChipAccessible(QWidget *w) : QAccessibleWidget(w) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<const QHChip *>(widget())->isSelected();
        return s;
    }
};

// Called from the constructor, so the factory is in place before a chip can be asked for its
// interface.
void registerAccessible()
{
    // A function-local static runs its initialiser once, so later chips do not register the
    // factory again.
    static const bool registered = [] {
        registerControlAccessible("qh::QHChip", [](QObject *o) -> QAccessibleInterface * {
            auto *chip = static_cast<QHChip *>(o);
            // The role is read when the interface is requested, which is why one factory can serve
            // both kinds of chip.
            if (chip->role() == QHChip::Role::removable)
                return new RemovableChipAccessible(chip);
            return new ChipAccessible(chip);
        });
        return true;
    }();
    Q_UNUSED(registered);
}

// Resolves both colours for the same appearance before blending them. An amount of 0 stands for
// rest and 1 for full hover, so callers pass 0 to hold the rest colour.
QColor mixed(const QHColorValue &rest, const QHColorValue &hovered, double amount, QHAppearance appearance)
{
    return mixColors(rest.resolve(appearance), hovered.resolve(appearance), amount);
}

// Built on first use and then shared, so the returned reference stays valid for the life of the
// program.
const QHTextStyle &pillTextStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 12, 500, false, {}}, 16};
    return style;
}

const QHTextStyle &folderTextStyle()
{
    static const QHTextStyle style = [] {
        QHTextStyle s;
        s.spec.family = QHFontFamily::figtree;
        s.spec.size = 12;
        s.spec.weight = 400;
        s.lineHeight = 20;
        return s;
    }();
    return style;
}

// One line vertically centred in `rect`, cut with an ellipsis when too long.
void paintLine(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color)
{
    // The font set on the painter must be the one the text is measured with, or the ellipsis would
    // fall in the wrong place.
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()));
}

// The role is tested before the look, because a chip built from a role alone carries Look::prompt
// as a filler. Citations do not come through here: the constructor gives them an instant hover.
QHHoverMotion motionOf(QHChip::Role role, QHChip::Look look)
{
    if (role == QHChip::Role::filter || role == QHChip::Role::folder)
        return QHHoverMotion::Spring150;
    return look == QHChip::Look::skill || look == QHChip::Look::pill ? QHHoverMotion::Ease150 : QHHoverMotion::Ease120;
}

} // namespace

// The set holds pointers to colour values, not resolved colours, so a change of appearance is
// picked up at the next paint. Anything pointed to must outlive the chip.
QHChipColors QHChipColors::askPill()
{
    return {&QHColor::askPill, &QHColor::foreground, &QHColor::backgroundTertiary, &QHColor::mutedHover, &QHColor::border};
}

QHChipColors QHChipColors::prompt(bool prominent)
{
    // The prominent prompt differs in its text and its rest fill; hovered fill and border are the
    // same in both. In neither does the text change colour on hover.
    if (prominent)
        return {&QHColor::chipTextStrong, &QHColor::chipTextStrong, &QHColor::chipSurfaceStrong,
                &QHColor::backgroundTertiary, &QHColor::chipBorder};
    return {&QHColor::chipText, &QHColor::chipText, &QHColor::chipSurface, &QHColor::backgroundTertiary, &QHColor::chipBorder};
}

// Used by the prompt capsules and by the removable chip, so a change here alters the width of
// both.
const QHTextStyle &QHChip::promptTextStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 12, 550, false, {}}, 16, 0, false};
    return style;
}

const QHTextStyle &QHChip::skillTextStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 14, 600, false, {}}, 20, 0, false};
    return style;
}

// Look::prompt is passed on for every role, so outside Role::suggestion the look says nothing
// about how the chip appears.
QHChip::QHChip(Role role, const QString &text, QWidget *parent, const Clock &clock)
    : QHChip(role, Look::prompt, text, parent, clock)
{
}

QHChip::QHChip(Look look, const QString &text, QWidget *parent, const Clock &clock)
    : QHChip(Role::suggestion, look, text, parent, clock)
{
}

// The other two constructors end here. The style and height set in the initialiser list are
// defaults: a filter keeps both, and a capsule keeps the height until setChipHeight() is called.
QHChip::QHChip(Role role, Look look, const QString &text, QWidget *parent, const Clock &clock)
    : QAbstractButton(parent), m_role(role), m_look(look),
      m_colors(look == Look::askPill ? QHChipColors::askPill() : QHChipColors::prompt(look == Look::prominentPrompt)),
      m_style(QHTextStyle::chip), m_height(kFilterHeight)
{
    registerAccessible();
    setText(text);
    // This branch returns before a hover tracker is made. Code that reads the hover progress
    // unguarded must therefore stay out of reach of a removable chip, as it does in
    // currentFillColor() and currentTextColor().
    if (role == Role::removable) {
        m_style = promptTextStyle();
        m_remove = new RemoveButton(this);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The chip only passes the request on; whoever listens decides whether to remove it.
        connect(m_remove, &QAbstractButton::clicked, this, &QHChip::removeRequested);
        return;
    }
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The popover is looked up at click time, so one set or replaced later works without a new
        // connection. Without a popover the click simply reaches the other listeners.
        if (m_popover)
            setPopoverShown(!isPopoverShown());
    });
    if (role == Role::citation) {
        // The capsule the answer draws is the chip: over the corners it leaves out the pointer
        // neither presses, hovers nor shows the hand.
        const auto inShape = [this](const QPoint &position) { return hitButton(position); };
        QHPointerModifier::attach(this, inShape);
        // A citation paints nothing itself, so its hover has no fade and is reported through a
        // signal to whoever draws the text.
        m_hover = new QHHoverTracker(this, QHHoverMotion::Instant, clock);
        m_hover->setArea(inShape);
        connect(m_hover, &QHHoverTracker::hoveredChanged, this, &QHChip::pointerHoverChanged);
        return;
    }
    // A capsule (a filter, a prompt, an ask pill, a skill chip) is its shape: the corners of its
    // box take no click, so they neither show the hand nor light it up.
    const auto inShape = [this](const QPoint &position) { return hitButton(position); };
    // The capsule roles share hitButton() as their area for the pointing hand, the hover and the
    // click, so the three cannot disagree at the corners.
    const bool shaped = role == Role::filter || isCapsule() || (role == Role::suggestion && look == Look::skill);
    if (shaped)
        QHPointerModifier::attach(this, inShape);
    else
        QHPointerModifier::attach(this);
    m_hover = new QHHoverTracker(this, motionOf(role, look), clock);
    if (shaped)
        m_hover->setArea(inShape);
    // A chip is read by its text (the accessible interface falls back to it), so a chip kept
    // and given a new text, a speaker's growing time, is read as it shows.
    if (role == Role::filter) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else if (role == Role::folder) {
        // A click takes the focus as well: the chip sits among a row's other buttons.
        setFocusPolicy(Qt::StrongFocus);
        // The style has to be set before fitFolder(), which measures the folder texts with it.
        m_style = folderTextStyle();
        m_height = kFolderHeight;
        setFixedHeight(int(kFolderHeight));
        fitFolder();
    } else if (isCapsule()) {
        m_style = look == Look::askPill ? QHTextStyle::captionMedium : promptTextStyle();
        // The width may shrink below the hint, down to minimumSizeHint(); the label is then elided
        // by shownText().
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    } else if (look == Look::skill) {
        m_style = skillTextStyle();
        m_height = kSkillHeight;
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        m_style = pillTextStyle();
        m_height = kPillHeight;
    }
    // The outlined capsules, the skill chip, the filter and the folder chip fade between their
    // colours (the folder chip's fill and outline on the hover's spring); a pill's
    // fill follows the hover on a quick critically damped spring (a fade under reduce motion);
    // the others change at once.
    if (isCapsule() || role == Role::filter || role == Role::folder || look == Look::skill) {
        connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
    } else if (look == Look::pill) {
        m_pillFill = new QHAnimator(this, 0, clock);
        connect(m_pillFill, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
        connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this] {
            // Started anew on each hover change, aiming at 1 or 0; currentFillColor() reads the
            // running value as the blend between the two fills.
            m_pillFill->animateTo(isHovered() ? 1 : 0, QHAnimation::spring(0.07905, 1), QHReducedMotion::Fade);
        });
    } else {
        connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
    }
}

// Tells the outlined suggestion styles apart. The role must be checked along with the look, since
// filters, folders and removable chips also carry Look::prompt.
bool QHChip::isCapsule() const
{
    return m_role == Role::suggestion && (m_look == Look::prompt || m_look == Look::prominentPrompt || m_look == Look::askPill);
}

// The outlined capsules are what read this height back. With 30.5 the size hint asks for 31 and
// the capsule is painted 30.5 tall, centred in the widget.
void QHChip::setChipHeight(double height)
{
    m_height = height;
    updateGeometry();
    update();
}

void QHChip::setTextStyle(const QHTextStyle &style)
{
    m_style = style;
    updateGeometry();
    update();
}

void QHChip::setLeadingIcon(std::optional<QHIconName> icon)
{
    // Leading and trailing icons share one slot, so setting either replaces the other.
    m_icon = icon;
    m_iconTrails = false;
    updateGeometry();
    update();
}

void QHChip::setTrailingIcon(std::optional<QHIconName> icon)
{
    m_icon = icon;
    // Clearing the icon also clears the trailing flag, so no room is kept after the label for an
    // icon that is gone.
    m_iconTrails = icon.has_value();
    updateGeometry();
    update();
}

void QHChip::setDot(std::optional<QHDynamicColor> color)
{
    // Only the filter role measures and paints the dot.
    m_dot = color;
    updateGeometry();
    update();
}

void QHChip::setAccessibleValue(const QString &value)
{
    // An unchanged value returns early, so assistive technology is not told of a change that did
    // not happen.
    if (value == m_accessibleValue)
        return;
    m_accessibleValue = value;
    // The value is announced as a change of name because ChipAccessible puts it into the name.
    qhAccessibleNameChanged(this);
}

void QHChip::setSelected(bool selected)
{
    // Setting the same state again stops here, which keeps repeated calls from announcing the
    // selection more than once.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    if (m_role == Role::filter) {
        // A screen reader on the chip hears it become selected or not.
        qhTellSelectionChanged(this);
    }
    if (m_role == Role::filter || m_role == Role::removable) {
        // The bridge tells a selection event as the "selected" state changing; it forwards no
        // plain state change of that flag.
        QAccessibleEvent selection(this, selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
        QAccessible::updateAccessibility(&selection);
    }
}

void QHChip::setFolder(const QHChipFolder &folder)
{
    m_folder = folder;
    fitFolder();
}

void QHChip::setActive(bool active)
{
    // Both the flag and the shown level are compared, because setActiveShown() moves the level
    // without touching the flag. With the flag on and the level at 0.4, setActive(true) must still
    // bring the level to 1.
    if (active == m_active && m_activeShown == (active ? 1 : 0))
        return;
    m_active = active;
    m_activeShown = active ? 1 : 0;
    fitFolder();
}

void QHChip::setActiveShown(double shown)
{
    // Clamped before the comparison, so a step to 1.03 on a chip already at 1 causes no new
    // layout.
    shown = std::clamp(shown, 0.0, 1.0);
    if (shown == m_activeShown)
        return;
    m_activeShown = shown;
    fitFolder();
}

// An open popover counts as fully active and hides the stored level without changing it; once the
// popover closes, the chip falls back to that level.
double QHChip::activeLevel() const
{
    return isPopoverShown() ? 1 : m_activeShown;
}

// An unfiled chip has its texts at any level, since it appears or vanishes as a whole. A filed one
// gains them as soon as its level leaves 0.
bool QHChip::showsFolderTexts() const
{
    return !m_folder.filed || activeLevel() > 0;
}

// An empty result tells sizeHint() and paintFolder() to leave out both the text and the gap before
// it.
QString QHChip::shownName() const
{
    return showsFolderTexts() ? m_folder.name : QString();
}

QString QHChip::shownMore() const
{
    return showsFolderTexts() ? m_folder.more : QString();
}

bool QHChip::isDrawn() const
{
    if (m_role != Role::folder)
        return true;
    // An unfiled chip needs some active level to be painted, so hovering alone does not bring it
    // up.
    return m_folder.filed || activeLevel() > 0;
}

// The folder chip is as wide as what it shows now.
void QHChip::fitFolder()
{
    // Lets setters such as setFolder() and setActive() call this for any role without fixing the
    // width of a chip that is not a folder.
    if (m_role != Role::folder)
        return;
    updateGeometry();
    // The hint is computed from the current level and texts, so the state must be stored before
    // this method is called.
    setFixedWidth(sizeHint().width());
    update();
}

void QHChip::setPopover(QHPopoverToggle *popover)
{
    // Without this check, passing the popover already held would delete it and then go on using
    // it.
    if (popover == m_popover)
        return;
    // The chip owns its popover. Deleting the old one also drops its connection, and a null
    // argument just leaves the chip without one.
    delete m_popover;
    m_popover = popover;
    if (!m_popover)
        return;
    m_popover->setParent(this);
    connect(m_popover, &QHPopoverToggle::presentedChanged, this, [this](bool shown) {
        // The popover raises activeLevel() to 1, so the width is refitted first and listeners to
        // the signal already see the new size.
        fitFolder();
        Q_EMIT popoverShownChanged(shown);
    });
}

bool QHChip::isPopoverShown() const
{
    return m_popover && m_popover->isPresented();
}

void QHChip::setPopoverShown(bool shown)
{
    if (m_popover)
        m_popover->setPresented(shown);
}

double QHChip::folderHotLevel() const
{
    // An open picker holds the hover's look whatever the pointer does.
    if (isPopoverShown())
        return 1;
    // The result scales alpha values in the fill and the outlines, so progress that runs past
    // either end is cut to the range 0 to 1. No tracker counts as no hover.
    return m_hover ? std::clamp(m_hover->progress(), 0.0, 1.0) : 0;
}

bool QHChip::isHovered() const
{
    return m_hover && m_hover->isHovered();
}

// Left unrounded, so that callers add their paddings first and round up once.
double QHChip::labelWidth() const
{
    return QFontMetricsF(m_style.font()).horizontalAdvance(text());
}

QString QHChip::shownText() const
{
    if (!isCapsule())
        return text();
    // Must agree with the room paintCapsule() leaves. A chip 100 wide with an icon has 100 - 24 -
    // 18 = 58 points for its label; a chip narrower than its paddings gets 0, not a negative
    // width.
    const double room = width() - 2 * kCapsulePadding - (m_icon ? kIconSize + kIconGap : 0);
    return QFontMetricsF(m_style.font()).elidedText(text(), Qt::ElideRight, std::max(0.0, room));
}

QColor QHChip::currentTextColor() const
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    // A filter's text follows its selection and not the hover, so it switches at once while the
    // fill fades.
    if (m_role == Role::filter)
        return (m_selected ? QHColor::foreground : QHColor::chipText).resolve(look);
    if (!isCapsule())
        return QHColor::foreground.resolve(look);
    return mixed(*m_colors.text, *m_colors.hoveredText, m_hover->progress(), look);
}

void QHChip::setLabelColor(const QHColorValue *color, bool iconToo)
{
    // The pointer is kept, not a copy, so the colour must outlive its use here. Null returns the
    // label to the chip's own colour.
    m_labelColor = color;
    // Without a label colour the icon flag is dropped too, so currentIconColor() then follows the
    // normal text colour.
    m_labelColorsIcon = color && iconToo;
    update();
}

QColor QHChip::currentLabelColor() const
{
    return m_labelColor ? m_labelColor->resolve(QHDrawContext::of(this).appearance) : currentTextColor();
}

QColor QHChip::currentIconColor() const
{
    return m_labelColorsIcon ? currentLabelColor() : currentTextColor();
}

QColor QHChip::currentFillColor() const
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    switch (m_role) {
    case Role::citation:
        return Qt::transparent;
    case Role::folder: {
        QColor fill = QHColor::backgroundSecondary.resolve(look);
        // The colour's own alpha is scaled by the hover level, so the fill is fully transparent at
        // rest and complete while the popover is open.
        fill.setAlphaF(fill.alphaF() * folderHotLevel());
        return fill;
    }
    case Role::removable:
        return QHColor::backgroundTertiary.resolve(look);
    case Role::filter:
        // A selected filter keeps one fill whatever the pointer does.
        if (m_selected)
            return QHColor::backgroundSecondary.resolve(look);
        return mixed(QHColor::chipSurface, QHColor::backgroundTertiary, m_hover->progress(), look);
    case Role::suggestion:
        break;
    }
    if (m_look == Look::skill) // eased with the hover; a disabled chip keeps its rest fill
        return mixed(QHColor::backgroundSecondary, QHColor::secondaryHover, isEnabled() ? m_hover->progress() : 0, look);
    // The pill reads its own animator where the other looks read the tracker's progress; when
    // disabled it is held at the rest fill.
    if (m_look == Look::pill)
        return mixed(QHColor::backgroundTertiary, QHColor::neutral200, isEnabled() && m_pillFill ? m_pillFill->value() : 0, look);
    return mixed(*m_colors.fill, *m_colors.hoveredFill, m_hover->progress(), look);
}

QSize QHChip::sizeHint() const
{
    switch (m_role) {
    case Role::citation:
        return QAbstractButton::sizeHint();
    case Role::folder: {
        // A filed chip grows from its glyph alone to its texts as the active look comes.
        const double level = m_folder.filed ? activeLevel() : 1;
        // Inset and texts grow together. For a filed chip with a name 60 wide and nothing more,
        // level 0 gives 8 + 12 = 20, level 0.5 gives 12 + 12 + 34 = 58, and level 1 gives 16 + 12
        // + 68 = 96.
        const double inset = kFolderCompactInset + (kFolderInset - kFolderCompactInset) * level;
        double texts = 0;
        const QFontMetricsF metrics(m_style.font());
        if (const QString name = shownName(); !name.isEmpty())
            texts += kFolderGap + metrics.horizontalAdvance(name);
        if (const QString more = shownMore(); !more.isEmpty())
            texts += kFolderGap + metrics.horizontalAdvance(more);
        return {int(std::ceil(2 * inset + kFolderIcon + texts * level)), int(kFolderHeight)};
    }
    case Role::removable: {
        // The icon's room is counted even when no icon is set, as paintRemovable() starts the
        // label after it regardless. A label of 100 gives 160; one of 200 would give 260 and is
        // capped at 240.
        const double w = kRemovableInset + kRemovableIcon + kRemovableGap + labelWidth() + kRemovableGap + kRemoveSide + kRemovableInset;
        return {int(std::ceil(std::min(w, kRemovableMaxWidth))), int(kFilterHeight)};
    }
    case Role::filter: {
        double w = 2 * kFilterPadding + labelWidth();
        if (m_dot)
            w += kDot + kDotGap;
        return {int(std::ceil(w)), int(kFilterHeight)};
    }
    case Role::suggestion:
        break;
    }
    // Here too the icon's place is reserved with or without an icon, matching the fixed text start
    // in paintSkill(). A label of 60 gives 12 + 14 + 8 + 60 + 12 = 106.
    if (m_look == Look::skill)
        return {int(std::ceil(kCapsulePadding + kIconSize + kSkillIconGap + labelWidth() + kCapsulePadding)), int(kSkillHeight)};
    // Measured with the same text layout that paintPill() draws with, so the hint fits the drawn
    // text.
    if (m_look == Look::pill)
        return QSize(int(std::ceil(QHTextLayout(text(), m_style).idealWidth() + 2 * kCapsulePadding)), int(kPillHeight));
    // Unlike the skill chip, a capsule makes room for an icon only when it has one: a label of 60
    // needs 84 points, or 102 with an icon on either side.
    const double w = labelWidth() + 2 * kCapsulePadding + (m_icon ? kIconSize + kIconGap : 0);
    return {int(std::ceil(w)), int(std::ceil(m_height))};
}

QSize QHChip::minimumSizeHint() const
{
    // A capsule may shrink until it is as wide as it is high; at 28 points the label has 4 left
    // and shownText() cuts it to fit.
    if (isCapsule())
        return {int(std::ceil(m_height)), int(std::ceil(m_height))};
    return QAbstractButton::minimumSizeHint();
}

// Decides which presses count as clicks and, through the constructor's inShape functions, where
// the hand and the hover apply.
bool QHChip::hitButton(const QPoint &pos) const
{
    // The skill chip's capsule is its hit shape too, as for the outlined capsules.
    if (isCapsule() || m_role == Role::citation || m_role == Role::filter || (m_role == Role::suggestion && m_look == Look::skill))
        return QHShapeTokens::capsule(QRectF(rect())).contains(QPointF(pos));
    if (m_role == Role::suggestion && m_look == Look::pill)
        return QHShapeTokens::roundedRect(QRectF(rect()), kPillRadius).contains(pos);
    // A press on a removable chip goes on to the field it sits in.
    if (m_role == Role::removable)
        return false;
    return QAbstractButton::hitButton(pos);
}

void QHChip::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Only a removable chip has this child. On a chip of 160 by 28 the button lands at x = 128, y
    // = 2, over the room the label leaves free on the right.
    if (m_remove)
        m_remove->setGeometry(int(width() - kRemovableInset - kRemoveSide), int((height() - kRemoveSide) / 2), int(kRemoveSide),
                              int(kRemoveSide));
}


void QHChip::paintEvent(QPaintEvent *)
{
    // A citation is drawn by the text it stands over.
    if (m_role == Role::citation)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_role == Role::filter)
        paintFilter(painter);
    else if (m_role == Role::removable)
        paintRemovable(painter);
    else if (m_role == Role::folder)
        paintFolder(painter);
    else if (isCapsule())
        paintCapsule(painter);
    else if (m_look == Look::skill)
        paintSkill(painter);
    else
        paintPill(painter);
    if (showsFocusRing()) {
        // A disabled skill chip leaves the painter at half opacity; the ring must not inherit
        // that.
        painter.setOpacity(1);
        painter.setBrush(Qt::NoBrush);
        painter.strokePath(focusRingShape(), QPen(QHColor::ring.resolve(QHDrawContext::of(this).appearance), 2));
    }
}

QPainterPath QHChip::focusRingShape() const
{
    // Pulling the path in by one point keeps the two-point stroke inside the widget, where it
    // would otherwise be clipped by half. The radius shrinks by the same point to stay parallel to
    // the outline.
    if (m_role == Role::folder)
        return QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kFolderRadius - 1);
    // The ring follows the band the capsule is painted in, which can be lower than the widget when
    // a layout stretches it.
    if (isCapsule())
        return QHShapeTokens::capsule(QRectF(0, (height() - m_height) / 2, width(), m_height).adjusted(1, 1, -1, -1));
    return QHShapeTokens::capsule(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void QHChip::focusInEvent(QFocusEvent *event)
{
    // Focus gained by a click does not count as keyboard focus. This matters for the folder chip,
    // which accepts focus from the mouse as well.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void QHChip::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void QHChip::paintCapsule(QPainter &painter)
{
    const QHDrawContext context = QHDrawContext::of(this);
    // The capsule keeps its own height and is centred: 28 points in a widget 36 high start at y =
    // 4.
    const QRectF box(0, (height() - m_height) / 2, width(), m_height);
    painter.fillPath(QHShapeTokens::capsule(box), currentFillColor());
    painter.setPen(QPen(m_colors.border->resolve(context.appearance), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a point inward puts the one-point line wholly inside the filled shape.
    painter.drawPath(QHShapeTokens::capsule(box.adjusted(0.5, 0.5, -0.5, -0.5)));
    const QColor ink = currentLabelColor();
    const QColor iconInk = currentIconColor();
    double x = kCapsulePadding;
    // Dereferences the icon without a check, so both calls are guarded by a test that one is set.
    const auto paintIcon = [&](double at) {
        QHIcon::paint(painter, QRectF(at, box.top() + (m_height - kIconSize) / 2, kIconSize, kIconSize), *m_icon,
                      iconInk, {kIconSize, std::nullopt, false});
    };
    if (m_icon && !m_iconTrails) {
        paintIcon(x);
        x += kIconSize + kIconGap;
    }
    const QString shown = shownText();
    painter.setFont(m_style.font());
    painter.setPen(ink);
    // With a leading icon x has already moved past it, so only a trailing icon is subtracted here.
    const double room = width() - x - kCapsulePadding - (m_iconTrails ? kIconSize + kIconGap : 0);
    painter.drawText(QRectF(x, box.top(), room, m_height), Qt::AlignLeft | Qt::AlignVCenter, shown);
    // A trailing icon follows the end of the text, not the chip's edge: text 50 wide starting at
    // 12 puts it at 66. The smaller of the two widths keeps it inside the right padding.
    if (m_icon && m_iconTrails)
        paintIcon(x + std::min(room, QFontMetricsF(m_style.font()).horizontalAdvance(shown)) + kIconGap);
}

void QHChip::paintFilter(QPainter &painter)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QRectF r(rect());
    painter.fillPath(QHShapeTokens::capsule(r), currentFillColor());
    painter.setPen(QPen((m_selected ? QHColor::neutral300 : QHColor::chipBorder).resolve(look), 1));
    painter.drawPath(QHShapeTokens::capsule(r.adjusted(0.5, 0.5, -0.5, -0.5)));
    double x = kFilterPadding;
    if (m_dot) {
        // The border pen is still set at this point and would draw an outline around the dot.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_dot->resolve(look));
        painter.drawEllipse(QRectF(x, (r.height() - kDot) / 2, kDot, kDot));
        x += kDot + kDotGap;
    }
    painter.setFont(m_style.font());
    painter.setPen(currentTextColor());
    // The text box runs to the chip's edge, without the right padding; the text is left-aligned,
    // so the padding shows as the space left over.
    painter.drawText(QRectF(x, 0, r.width() - x, r.height()).translated(0, m_style.textShift()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}

void QHChip::paintSkill(QPainter &painter)
{
    // Fades fill, icon and text together when the chip is disabled.
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    const QRectF box(rect());
    painter.fillPath(QHShapeTokens::roundedRect(box, box.height() / 2, QHShapeTokens::circularCornerStyle), currentFillColor());
    const QColor ink = currentTextColor();
    if (m_icon)
        QHIcon::paint(painter, QRectF(kCapsulePadding, 0, kIconSize, box.height()), *m_icon, ink, {kIconSize, {}, false});
    painter.setFont(m_style.font());
    painter.setPen(ink);
    // Fixed at 34 whether or not there is an icon, so labels of skill chips line up.
    const double x = kCapsulePadding + kIconSize + kSkillIconGap;
    painter.drawText(QRectF(x, 0, box.width() - x - kCapsulePadding, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void QHChip::paintPill(QPainter &painter)
{
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), kPillRadius), currentFillColor());
    QHTextLayout(text(), m_style).draw(painter, QPointF(kCapsulePadding, 4), width() - 2 * kCapsulePadding,
                                       QHColor::foreground.resolve(look));
}

void QHChip::paintRemovable(QPainter &painter)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QRectF box(rect());
    painter.fillPath(QHShapeTokens::capsule(box), currentFillColor());
    const QColor ink = QHColor::foreground.resolve(look);
    if (m_icon)
        QHIcon::paint(painter, QRectF(box.left() + kRemovableInset, box.top(), kRemovableIcon, box.height()), *m_icon, ink,
                      {kRemovableIcon, {}, false});
    const QFont font = m_style.font();
    painter.setFont(font);
    painter.setPen(ink);
    const double textLeft = box.left() + kRemovableInset + kRemovableIcon + kRemovableGap;
    const double textRight = box.right() - kRemovableInset - kRemoveSide - kRemovableGap;
    // On a chip narrower than its fixed parts the right edge would fall before the left one; the
    // label then gets no width instead of a negative one.
    const QRectF label(textLeft, box.top(), std::max(0.0, textRight - textLeft), box.height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, label.width()));
    // Selection adds an outline and leaves the size and fill alone, so nothing shifts when it
    // moves between chips.
    if (m_selected) {
        painter.setPen(QPen(QHColor::foreground.resolve(look), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(QHShapeTokens::capsule(box.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
}

void QHChip::paintFolder(QPainter &painter)
{
    // An unfiled chip at rest keeps its place but is not drawn.
    if (!isDrawn())
        return;
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const bool filed = m_folder.filed;
    // This turns on at once while the heat below may still be rising, so an unfiled chip goes to
    // full opacity as soon as it is hovered.
    const bool hot = isHovered() || isPopoverShown();
    // How far the hover's look has come in: the fill and the solid outline follow the hover's
    // spring, over the outline the chip has at rest.
    const double heat = folderHotLevel();
    const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kFolderRadius);
    const double level = activeLevel();
    painter.save();
    // An unfiled chip comes in whole with the active look; a filed one's outline and texts do.
    if (!filed && !hot)
        painter.setOpacity(level);
    if (heat > 0)
        painter.fillPath(shape, currentFillColor());
    // The rest outline gives way as the hover outline comes in. For a filed chip at level 1 and
    // heat 0.25, the border is drawn at 0.75 and then at 0.25 of its alpha.
    const double rest = 1 - heat;
    if (rest > 0 && filed && level > 0) {
        QColor outline = QHColor::border.resolve(look);
        outline.setAlphaF(outline.alphaF() * level * rest);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(shape);
    } else if (rest > 0 && !filed) {
        QColor dash = QHColor::foregroundTertiary.resolve(look);
        dash.setAlphaF(0.6 * rest);
        QPen pen(dash, 1);
        pen.setDashPattern({3, 2});
        painter.setPen(pen);
        painter.drawPath(shape);
    }
    if (heat > 0) {
        QColor outline = QHColor::border.resolve(look);
        outline.setAlphaF(outline.alphaF() * heat);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(shape);
    }
    const QColor ink = (filed ? QHColor::neutral600 : QHColor::foregroundTertiary).resolve(look);
    // The same inset formula as in sizeHint(), so the glyph slides from 4 to 8 points in step with
    // the growing width.
    double x = filed ? kFolderCompactInset + (kFolderInset - kFolderCompactInset) * level : kFolderInset;
    const QRectF glyph(x, (kFolderHeight - kFolderIcon) / 2, kFolderIcon, kFolderIcon);
    if (filed)
        QHIcon::paint(painter, glyph, m_folder.icon, m_folder.tint.resolve(look), {kFolderIcon, {}, false});
    else
        QHIcon::paint(painter, glyph, QHIconName::folder, ink, {kFolderIcon, {}, false});
    x += kFolderIcon + kFolderGap;
    // Set after the glyph is painted, so the glyph of a filed chip stays solid while its texts
    // fade in.
    if (filed)
        painter.setOpacity(level);
    const QFont font = m_style.font();
    const QFontMetricsF metrics(font);
    if (const QString name = shownName(); !name.isEmpty()) {
        const double w = metrics.horizontalAdvance(name);
        // The spare point keeps rounding from eliding a name that fits exactly. While the chip is
        // still growing, the widget's edge clips the name.
        paintLine(painter, QRectF(x, 0, w + 1, height()), name, font, ink);
        x += w + kFolderGap;
    }
    // Gets what is left up to the right edge, so this text is shortened with an ellipsis when the
    // chip is too narrow for it.
    if (const QString more = shownMore(); !more.isEmpty())
        paintLine(painter, QRectF(x, 0, width() - x, height()), more, font, QHColor::foregroundTertiary.resolve(look));
    // Brings back full opacity and the earlier pen before paintEvent() goes on to the focus ring.
    painter.restore();
}

} // namespace qh

#include "moc_QHChip.cpp"

/*
 * Draws the checklist card: a title button, a progress bar and a row for each setup step, or a
 * celebration in place of the bar and the rows. State flows down from setChecklist() to the rows,
 * and from each row to its main button, its skip or undo button and its detail text. Clicks flow
 * up as signals, which the card turns into calls on MeetingsSetup, a dialog, or signals of its
 * own. A click does not change a row's state; the row waits for the next setChecklist(). Hover and
 * keyboard focus together decide what a row highlights and reveals.
 */
#include "ui/meetings/setup/MeetingsSetupChecklistCard.h"

#include "meetings/feature/MeetingsSetup.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/main/pagekit/PageText.h"
#include "ui/meetings/setup/CalendarSkipHero.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace qh {

namespace {

using Kind = MeetingsSetupChecklist::State::Kind;

const QHTextStyle &titleStyle() { return QHTextStyle::captionSemibold; } // 12 / 600 / 20
const QHTextStyle &rowStyle() { return QHTextStyle::caption; }           // 12 / 400 / 20
const QHTextStyle &headingStyle() { return QHTextStyle::bodyMedium; }    // 15 / 550 / 20

// The icon column: text starts at 20 + 8 = 28 and has the row's width less 28 to wrap in.
constexpr int kIcon = 20;
constexpr int kIconGap = 8;
// The most lines of a problem that are measured and painted; what goes beyond them is not shown.
constexpr int kProblemLines = 6;

// Lays `text` out in at most `maxLines` lines of the style's line box; returns the lines used.
int layOut(QTextLayout &layout, const QHTextStyle &style, double width, int maxLines)
{
    QTextOption option;
    // A word longer than the line is broken inside, so it cannot run out of a narrow card.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (lines < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Keeps the line width positive when the row is narrower than its icon column.
        line.setLineWidth(std::max(1.0, width));
        // Lines are spaced by the style's line box and not by the font's own height, so n lines
        // take n * lineBoxHeight(), as heightForWidth() counts them.
        line.setPosition(QPointF(0, lines * style.lineBoxHeight() + style.textShift()));
        ++lines;
    }
    layout.endLayout();
    // Counts as one line even if none was made, so the caller never gets a height of 0 for a text.
    return std::max(lines, 1);
}

// Measuring and painting both take the font from here, so a struck title wraps the same way in
// both.
QFont rowFont(bool struck)
{
    QFont font = rowStyle().font();
    font.setStrikeOut(struck);
    return font;
}

// The state, then the problem, joined as "Needs attention. " and the problem's text. A missing or
// empty problem adds nothing, not even the full stop.
QString describedState(const MeetingsSetupChecklistRowMain *main)
{
    const QString state = MeetingsSetupChecklistRow::stateText(main->state());
    const auto problem = main->problemText();
    return problem && !problem->isEmpty() ? state + QStringLiteral(". ") + *problem : state;
}

// Presents a row's main part as a button only while a click does something; a running, done or
// skipped step is plain static text without an action. Role and actions are worked out at each
// query, so they follow the row's state by themselves.
class RowMainAccessible : public QAccessibleWidget {
public:
    explicit RowMainAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Button) {}
    MeetingsSetupChecklistRowMain *main() const { return static_cast<MeetingsSetupChecklistRowMain *>(widget()); }
    QAccessible::Role role() const override { return main()->isActionable() ? QAccessible::Button : QAccessible::StaticText; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return main()->text();
        if (t == QAccessible::Value)
            return MeetingsSetupChecklistRow::stateText(main()->state());
        // The bus carries no text value for a button or a static text: the state leads the
        // description, before what went wrong.
        if (t == QAccessible::Description)
            return describedState(main());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return main()->isActionable() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &name) override
    {
        // Tested again, because the state may have changed since the action names were read.
        // click() takes the same way as the mouse, through clicked() to the row's triggered().
        if (name == pressAction() && main()->isActionable())
            main()->click();
    }
};

// The name stays the visible title; help and description add where the button leads.
class TitleButtonAccessible : public QHButtonAccessible {
public:
    using QHButtonAccessible::QHButtonAccessible;
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Help || t == QAccessible::Description)
            return QCoreApplication::translate("MeetingsSetupChecklistCard", "Opens Meetings");
        return QHButtonAccessible::text(t);
    }
};

// Heading and line are painted and not labels, so the widget itself has to carry their words as
// its name.
class CelebrationAccessible : public QAccessibleWidget {
public:
    explicit CelebrationAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QCoreApplication::translate("MeetingsSetupCelebration", "All set!") + QLatin1Char(' ')
                + QCoreApplication::translate("MeetingsSetupCelebration", "Your next call gets its notes.");
        return QAccessibleWidget::text(t);
    }
};

} // namespace

// --- MeetingsSetupChecklistRowMain ---

MeetingsSetupChecklistRowMain::MeetingsSetupChecklistRowMain(const QString &title, const Clock &clock, QWidget *parent)
    : QAbstractButton(parent), m_spinner(new QHSpinner(14, QHSpinner::Period::standard, this, clock))
{
    registerControlAccessible("qh::MeetingsSetupChecklistRowMain",
                              [](QObject *o) -> QAccessibleInterface * { return new RowMainAccessible(static_cast<QWidget *>(o)); });
    setText(title);
    // Tab stops here on an open step: the keyboard's place shows as the kit's ring.
    QHFocusRing::attach(this);
    // Centres the spinner of 14 in the icon box of 20: (20 - 14) / 2 = 3.
    m_spinner->setGeometry(3, 3, 14, 14);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Run once here, so that focus policy, cursor and spinner fit the starting state.
    setState(State::pending());
}

// The two states in which the user can start something. Focus, cursor, accessible role and the
// row's signals all follow this answer.
bool MeetingsSetupChecklistRowMain::isActionable() const
{
    return m_state.kind == Kind::Pending || m_state.kind == Kind::Problem;
}

void MeetingsSetupChecklistRowMain::setState(const State &state)
{
    // Taken before m_state changes, since describedState() reads the stored state.
    const QString before = describedState(this);
    m_state = state;
    // A reader on the row hears the step start or end.
    if (describedState(this) != before && QAccessible::isActive()) {
        QAccessibleEvent described(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
    // The spinner is a child widget that stands in for the painted icon, so it shows in this state
    // only.
    m_spinner->setVisible(state.kind == Kind::Working);
    const bool actionable = isActionable();
    setFocusPolicy(actionable ? Qt::StrongFocus : Qt::NoFocus);
    // A new focus policy does not take away a focus already held. For a running or done step the
    // row has by now tried to pass the keyboard on.
    if (!actionable && hasFocus())
        clearFocus();
    // The hand only where a click acts, and where the user's setting allows it.
    setCursor(actionable && QHPointerModifier::showsHand(this) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A problem's text comes and goes with the state, so the height may differ from before.
    updateGeometry();
    update();
}

// Expects the width of the whole widget and takes the icon column off: at 148 the text gets 120. A
// title is cut after its second line.
int MeetingsSetupChecklistRowMain::titleLines(int width) const
{
    QTextLayout layout(text(), rowFont(m_state.kind == Kind::Skipped));
    return layOut(layout, rowStyle(), width - kIcon - kIconGap, 2);
}

std::optional<QString> MeetingsSetupChecklistRowMain::problemText() const
{
    // A running step may carry a text too, but that one is a detail at the right of the row and
    // not a problem.
    return m_state.kind == Kind::Problem ? m_state.text : std::nullopt;
}

// Gives 0 without a problem, so the title alone sets the height. Any problem text takes at least
// one line.
int MeetingsSetupChecklistRowMain::problemLines(int width) const
{
    const auto problem = problemText();
    if (!problem)
        return 0;
    QTextLayout layout(*problem, rowFont(false));
    return layOut(layout, rowStyle(), width - kIcon - kIconGap, kProblemLines);
}

// With a line box of 20, two title lines and one problem line make 60. The icon's 20 is the least.
int MeetingsSetupChecklistRowMain::heightForWidth(int width) const
{
    return std::max(kIcon, int(std::ceil((titleLines(width) + problemLines(width)) * rowStyle().lineBoxHeight())));
}

QSize MeetingsSetupChecklistRowMain::sizeHint() const
{
    // Wide enough for the title on one line; a problem text does not widen the row but wraps at
    // this width.
    const int width = kIcon + kIconGap + int(std::ceil(QHTextLayout(text(), rowStyle()).idealWidth()));
    return {width, heightForWidth(width)};
}

// Only 20 + 8 + 40 = 68 wide, so that a layout may narrow the row and wrap a long title without
// widening the card.
QSize MeetingsSetupChecklistRowMain::minimumSizeHint() const { return {kIcon + kIconGap + 40, kIcon}; }

void MeetingsSetupChecklistRowMain::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHDrawContext context = QHDrawContext::of(this);
    const QHAppearance look = context.appearance;
    const QRectF icon(0, 0, kIcon, kIcon);
    const QColor tertiary = QHColor::foregroundTertiary.resolve(look);
    switch (m_state.kind) {
    case Kind::Pending:
        QHIcon::paint(p, icon, QHIconName::circle, tertiary, QHIcon::Options{20, 1.5, false}, context.iconSize, context.iconStroke);
        break;
    case Kind::Problem:
        QHIcon::paint(p, icon, QHIconName::triangleAlert, QHColor::warning.resolve(look), QHIcon::Options{18, std::nullopt, false},
                      context.iconSize, context.iconStroke);
        break;
    case Kind::Working:
        break; // the spinner
    case Kind::Done:
        p.setPen(Qt::NoPen);
        p.setBrush(QHColor::setupDoneFill.resolve(look));
        p.drawEllipse(icon);
        QHIcon::paint(p, icon, QHIconName::check, QHColor::setupDoneCheck.resolve(look), QHIcon::Options{12, 1.5, false},
                      context.iconSize, context.iconStroke);
        break;
    case Kind::Skipped:
        QHIcon::paint(p, icon, QHIconName::circleDashed, tertiary, QHIcon::Options{20, 1.5, false}, context.iconSize,
                      context.iconStroke);
        break;
    }
    const bool skipped = m_state.kind == Kind::Skipped;
    // Font, width and line limits here and for the problem below must match titleLines() and
    // problemLines(), or the text would not fit the height that was measured.
    QTextLayout layout(text(), rowFont(skipped));
    const int lines = layOut(layout, rowStyle(), width() - kIcon - kIconGap, 2);
    p.setPen(skipped ? tertiary : QHColor::foreground.resolve(look));
    layout.draw(&p, QPointF(kIcon + kIconGap, 0));
    // A step that needs attention says what failed and what to do, under its title.
    if (const auto problem = problemText()) {
        QTextLayout detail(*problem, rowFont(false));
        layOut(detail, rowStyle(), width() - kIcon - kIconGap, kProblemLines);
        p.setPen(tertiary);
        // Starts below the lines the title really took: at 40 after two lines of 20.
        detail.draw(&p, QPointF(kIcon + kIconGap, lines * rowStyle().lineBoxHeight()));
    }
    QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4));
}

// --- MeetingsSetupChecklistRow ---

MeetingsSetupChecklistRow::MeetingsSetupChecklistRow(const QString &title, const State &state, const Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_main(new MeetingsSetupChecklistRowMain(title, clock, this))
    , m_action(new QHIconButton(QHIconName::x, QString(), QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction,
                                                                             QHIconButtonStyle::Size::sm, false, std::nullopt},
                                this))
    , m_detail(new PageText(QString(), rowStyle(), QHColor::foregroundTertiary, Qt::AlignRight, this))
    , m_actionOpacity(new QGraphicsOpacityEffect(m_action))
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150, clock))
    , m_highlight(new QHAnimator(this, 0, clock))
    , m_reveal(new QHAnimator(this, 0, clock))
{
    setObjectName(QStringLiteral("setupStep"));
    // The skip and undo marks stay faint and thin beside the step's title, hovered or not.
    m_action->setIconSizeOverride(16);
    m_action->setIconStrokeOverride(1.5);
    m_action->setIconColorOverride(&QHColor::foregroundTertiary);
    // The button fades through this effect and is not hidden for it, so it keeps its place in the
    // layout and in the Tab order.
    m_action->setGraphicsEffect(m_actionOpacity);
    m_actionOpacity->setOpacity(0);
    m_detail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    // The main part takes the spare width, while the button and the detail keep their own.
    row->addWidget(m_main, 1, Qt::AlignVCenter);
    row->addWidget(m_action, 0, Qt::AlignVCenter);
    row->addWidget(m_detail, 0, Qt::AlignVCenter);

    connect(m_main, &QAbstractButton::clicked, this, [this] {
        // The button emits clicked() in states without an action too, so the row filters here.
        if (m_main->isActionable())
            Q_EMIT triggered();
    });
    connect(m_action, &QAbstractButton::clicked, this, [this] {
        // One button serves both ways: the state at the time of the click tells undo from skip. A
        // running or done step emits neither.
        if (this->state().kind == Kind::Skipped)
            Q_EMIT unskipRequested();
        else if (m_main->isActionable())
            Q_EMIT skipRequested();
    });
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, &MeetingsSetupChecklistRow::updateEngagement);
    connect(m_highlight, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_reveal, &QHAnimator::valueChanged, this, [this](double v) { m_actionOpacity->setOpacity(v); });
    // Focus events go to the two children and not to the row, so it watches both to learn when the
    // keyboard comes or leaves.
    m_main->installEventFilter(this);
    m_action->installEventFilter(this);
    setState(state);
}

// The words for a state as assistive technology gets them, used for the value and at the head of
// the description.
QString MeetingsSetupChecklistRow::stateText(const State &state)
{
    switch (state.kind) {
    case Kind::Pending:
        return tr("To do");
    case Kind::Problem:
        return tr("Needs attention");
    case Kind::Working:
        return tr("In progress");
    case Kind::Done:
        return tr("Done");
    case Kind::Skipped:
        return tr("Skipped");
    }
    return {};
}

void MeetingsSetupChecklistRow::setState(const State &state)
{
    const bool skipped = state.kind == Kind::Skipped;
    // Running and done steps can be neither skipped nor brought back, so they have no button.
    const bool hasAction = state.kind == Kind::Pending || state.kind == Kind::Problem || skipped;
    // A step that starts or ends while the keyboard is on it keeps no control to hold it: the
    // keyboard goes on to the next control Tab reaches, instead of to no control at all.
    if (!hasAction && holdsFocus(this)) {
        // Goes once round the ring, starting behind the row's last control. This has to come
        // before m_main->setState(), which clears the focus and would leave nothing to pass on.
        for (QWidget *next = m_action->nextInFocusChain(); next && next != m_action; next = next->nextInFocusChain()) {
            if (next != this && !isAncestorOf(next) && next->window() == window() && (next->focusPolicy() & Qt::TabFocus)
                && next->isVisible() && next->isEnabled()) {
                next->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    m_main->setState(state);
    m_action->setVisible(hasAction);
    m_action->setIconName(skipped ? QHIconName::undo2 : QHIconName::x);
    const QString actionName = skipped ? tr("Undo skipping %1", "Assistive technology: brings back a skipped meetings setup step").arg(m_title)
                                       : tr("Skip %1", "Assistive technology: skips a meetings setup step").arg(m_title);
    // Renamed only on a change: the rows are given their states at every refresh, and each rename
    // is told to a screen reader.
    if (m_action->accessibleName() != actionName)
        m_action->setAccessibleName(actionName);
    // Only a running step shows its text at the right; a problem's text is painted under the title
    // by m_main.
    const bool detail = state.kind == Kind::Working && state.text.has_value();
    m_detail->setText(detail ? *state.text : QString());
    // Rounded up with 1 to spare, so that rounding cannot make the text wrap: 31.2 gives 33.
    // Without a detail the width is 0.
    m_detail->setFixedWidth(detail ? int(std::ceil(QHTextLayout(*state.text, rowStyle()).idealWidth())) + 1 : 0);
    m_detail->setVisible(detail);
    // The highlight depends on the state as well as on hover and focus, so its target is set anew.
    updateEngagement();
}

std::optional<MeetingsSetupChecklistRow::Focus> MeetingsSetupChecklistRow::focus() const
{
    if (m_main->hasFocus())
        return Focus::Main;
    if (m_action->hasFocus())
        return Focus::RowAction;
    return std::nullopt;
}

bool MeetingsSetupChecklistRow::isEngaged() const { return m_hover->isHovered() || focus().has_value(); }

// A running or done row is not highlighted under the pointer, since a click does nothing there. A
// skipped one is, for the sake of its undo button.
bool MeetingsSetupChecklistRow::isHighlighted() const
{
    return isEngaged() && (m_main->isActionable() || state().kind == Kind::Skipped);
}

double MeetingsSetupChecklistRow::rowActionOpacity() const { return m_actionOpacity->opacity(); }

std::optional<QString> MeetingsSetupChecklistRow::detailText() const
{
    // isHidden() asks whether the detail itself was hidden, so the answer also holds while the
    // window is not on screen.
    if (m_detail->isHidden())
        return std::nullopt;
    return m_detail->text();
}

bool MeetingsSetupChecklistRow::eventFilter(QObject *watched, QEvent *event)
{
    // Qt has already moved the focus when these events arrive, so focus() reads the new holder.
    // The filter only watches, and the event goes on to the child.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        updateEngagement();
    return QWidget::eventFilter(watched, event);
}

// Hover, focus and state changes all end here. The targets are worked out from the present
// condition, so a repeated call leads to the same values.
void MeetingsSetupChecklistRow::updateEngagement()
{
    const bool engaged = isEngaged();
    // A transparent skip button stays in the focus chain but lets the pointer through.
    m_action->setAttribute(Qt::WA_TransparentForMouseEvents, !engaged);
    m_reveal->animate(engaged ? 1 : 0, QHMotion::setupChecklist(), QHReducedMotion::Fade);
    m_highlight->animate(isHighlighted() ? 1 : 0, QHMotion::setupChecklist(), QHReducedMotion::Fade);
}

void MeetingsSetupChecklistRow::paintEvent(QPaintEvent *)
{
    const double amount = m_highlight->value();
    // At rest nothing is painted, and the card's own fill shows through.
    if (amount <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance);
    // Scales the colour's own alpha: an alpha of 0.5 at a highlight of 0.4 gives 0.2.
    fill.setAlphaF(fill.alphaF() * amount);
    const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()), 8);
    p.fillPath(shape, fill);
}

// --- RiseIn ---

RiseIn::RiseIn(QWidget *owner, double delay, bool still, const Clock &clock)
    : QObject(owner), m_visible(new QHAnimator(owner, still ? 1 : 0, clock)), m_delay(delay)
{
    // This object draws nothing. Each step repaints the owner, which reads opacity() and offset()
    // while it paints.
    connect(m_visible, &QHAnimator::valueChanged, owner, qOverload<>(&QWidget::update));
}

void RiseIn::setShows(bool shows)
{
    // One curve of 0.4 s serves each element, moved by its own delay: with a delay of 0.24 the
    // movement ends at 0.64 s.
    static const QHAnimation rise = QHAnimation::timingCurve(QHTimingCurve{0, 0.5, 0, 1}, 0.4);
    m_visible->animateTo(shows ? 1 : 0, rise.delayed(m_delay), QHReducedMotion::Fade);
}

double RiseIn::opacity() const { return std::clamp(m_visible->value(), 0.0, 1.0); }

// Falls from 24 to 0 while the animator goes from 0 to 1: at 0.75 there are 6 left.
double RiseIn::offset() const { return 24 * (1 - m_visible->value()); }

// --- MeetingsSetupCelebration ---

MeetingsSetupCelebration::MeetingsSetupCelebration(const Clock &clock, QWidget *parent)
    : QWidget(parent), m_still(false), m_badge(new QHAnimator(this, 0, clock))
{
    registerControlAccessible("qh::MeetingsSetupCelebration",
                              [](QObject *o) -> QAccessibleInterface * { return new CelebrationAccessible(static_cast<QWidget *>(o)); });
    setObjectName(QStringLiteral("setupCelebration"));
    // The parent is known here: the card makes the celebration inside itself.
    m_still = env::value(parent, qhReduceMotion) || env::value(parent, qhStaticRendering);
    // Made here and not in the initialiser list, because m_still sets their starting value and is
    // known only now. The delays bring in the heading after the badge, and the line after the
    // heading.
    m_heading = new RiseIn(this, 0.12, m_still, clock);
    m_line = new RiseIn(this, 0.24, m_still, clock);
    connect(m_badge, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Grows from 0.4 to 1, so an animator value of 0.5 gives 0.7. It is not clamped, so a value above
// 1 makes the badge larger for a moment, while the opacity stops at 1.
double MeetingsSetupCelebration::badgeScale() const { return 0.4 + 0.6 * m_badge->value(); }

double MeetingsSetupCelebration::badgeOpacity() const { return std::clamp(m_badge->value(), 0.0, 1.0); }

int MeetingsSetupCelebration::heightForWidth(int width) const
{
    const QSizeF line = QHTextLayout(tr("Your next call gets its notes."), rowStyle(), Qt::AlignHCenter).size(width);
    // Badge, gap, heading, gap and the wrapped line: with line boxes of 20 and one line this is 32
    // + 4 + 20 + 4 + 20 = 80, so the minimum of 144 applies. paintEvent() adds up the same parts,
    // so both have to change together.
    return std::max(144, int(std::ceil(32 + 4 + headingStyle().lineBoxHeight() + 4 + line.height())));
}

QSize MeetingsSetupCelebration::sizeHint() const { return {168, heightForWidth(168)}; }

void MeetingsSetupCelebration::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The entrance belongs to the first showing. When the window is restored later, the finished
    // picture stays as it is.
    if (m_shows)
        return;
    m_shows = true;
    m_badge->animateTo(1, QHMotion::setupCelebration(), QHReducedMotion::Fade);
    m_heading->setShows(true);
    m_line->setShows(true);
}

void MeetingsSetupCelebration::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QString headingText = tr("All set!");
    const QString lineText = tr("Your next call gets its notes.");
    const QHTextLayout lineLayout(lineText, rowStyle(), Qt::AlignHCenter);
    const double lineHeight = lineLayout.size(width()).height();
    const double total = 32 + 4 + headingStyle().lineBoxHeight() + 4 + lineHeight;
    // Centres the group in the height: 144 with a total of 80 puts the badge at 32.
    double y = (height() - total) / 2;

    const QRectF badge((width() - 32) / 2.0, y, 32, 32);
    p.save();
    p.setOpacity(badgeOpacity());
    // Moves the origin to the badge's centre for the scaling and back again, or the badge would
    // grow out of the widget's corner.
    p.translate(badge.center());
    p.scale(badgeScale(), badgeScale());
    p.translate(-badge.center());
    p.setPen(Qt::NoPen);
    p.setBrush(QHColor::setupDoneFill.resolve(look));
    p.drawEllipse(badge);
    QHIcon::paint(p, badge, QHIconName::check, QHColor::setupDoneCheck.resolve(look), QHIcon::Options{19.2, 2.4, false});
    p.restore();
    y += 32 + 4;

    const QColor ink = QHColor::foreground.resolve(look);
    // Heading and line fade separately, so the heading's opacity is undone before the line sets
    // its own.
    p.save();
    p.setOpacity(m_heading->opacity());
    QHTextLayout(headingText, headingStyle(), Qt::AlignHCenter).draw(p, QPointF(0, y + m_heading->offset()), width(), ink);
    p.restore();
    y += headingStyle().lineBoxHeight() + 4;
    p.setOpacity(m_line->opacity());
    lineLayout.draw(p, QPointF(0, y + m_line->offset()), width(), ink);
}

// --- MeetingsSetupTitleButton ---

MeetingsSetupTitleButton::MeetingsSetupTitleButton(const Clock &clock, QWidget *parent)
    : QAbstractButton(parent), m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150, clock)), m_arrow(new QHAnimator(this, 0, clock))
{
    registerControlAccessible("qh::MeetingsSetupTitleButton",
                              [](QObject *o) -> QAccessibleInterface * { return new TitleButtonAccessible(static_cast<QWidget *>(o)); });
    setObjectName(QStringLiteral("setupTitle"));
    setText(tr("Set up Meetings"));
    setFocusPolicy(Qt::StrongFocus);
    QHPointerModifier::attach(this);
    // Held to its size hint, so only the words and the arrow's place react to the pointer, not the
    // whole header line.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, &MeetingsSetupTitleButton::updateArrow);
    connect(m_arrow, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

double MeetingsSetupTitleButton::arrowOpacity() const { return m_arrow->value(); }

// Pointer and keyboard count alike: the arrow stays while either is on the title, and goes when
// both have left.
void MeetingsSetupTitleButton::updateArrow()
{
    m_arrow->animate(m_hover->isHovered() || hasFocus() ? 1 : 0, QHMotion::setupChecklist(), QHReducedMotion::Fade);
}

void MeetingsSetupTitleButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    updateArrow();
}

void MeetingsSetupTitleButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    updateArrow();
}

QSize MeetingsSetupTitleButton::sizeHint() const
{
    const double text = QHTextLayout(this->text(), titleStyle()).idealWidth();
    // The gap of 4 and the arrow's 16 are reserved even while the arrow is transparent, so the
    // title keeps its width when the arrow fades in.
    return {int(std::ceil(text)) + 4 + 16, int(titleStyle().lineBoxHeight())};
}

void MeetingsSetupTitleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHDrawContext context = QHDrawContext::of(this);
    const QColor ink = QHColor::foreground.resolve(context.appearance);
    const QHTextLayout label(text(), titleStyle());
    label.draw(p, QPointF(0, 0), -1, ink);
    // Set after the label is drawn, so that only the arrow fades.
    p.setOpacity(arrowOpacity());
    const QRectF arrow(label.idealWidth() + 4, (height() - 16) / 2.0, 16, 16);
    QHIcon::paint(p, arrow, QHIconName::arrowUpRight, ink, QHIcon::Options{16, 1.2, false});
}

// --- MeetingsSetupChecklistCard ---

MeetingsSetupChecklistCard::MeetingsSetupChecklistCard(MeetingsSetup &setup, QHDialogCenter &dialogs, const Clock &clock,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_setup(&setup)
    , m_dialogs(dialogs)
    , m_clock(clock)
    , m_title(new MeetingsSetupTitleButton(clock, this))
    , m_progress(new QHProgressBar(0, this, clock))
    , m_rows(new QWidget(this))
{
    setObjectName(QStringLiteral("meetingsSetupChecklist"));
    setAccessibleName(tr("Set up Meetings"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 16, 12, 16);
    column->setSpacing(16);
    auto *header = new QVBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    header->setSpacing(4);
    header->addWidget(m_title, 0, Qt::AlignLeft);
    m_progress->setTint(QHColor::setupProgress);
    m_progress->setTrack(QHColor::backgroundTertiary);
    m_progress->setAnimation(QHMotion::setupChecklistSlow());
    m_progress->setAccessibleName(tr("Meetings setup progress"));
    header->addWidget(m_progress);
    column->addLayout(header);
    // The place below the header that the rows and the celebration share.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_body);
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 2, 0, 2);
    rows->setSpacing(4);
    // The rows are made once, in the order of allSteps, and stay with the card; later only their
    // states change. Each connection captures its step by value, as the rows' signals do not name
    // one.
    for (Step step : MeetingsSetupChecklist::allSteps) {
        auto *row = new MeetingsSetupChecklistRow(title(step), MeetingsSetupChecklist::State::pending(), clock, m_rows);
        row->setObjectName(QStringLiteral("setupStep.") + MeetingsSetupChecklist::rawValue(step));
        connect(row, &MeetingsSetupChecklistRow::triggered, this, [this, step] { run(step); });
        connect(row, &MeetingsSetupChecklistRow::skipRequested, this, [this, step] { askToSkip(step); });
        connect(row, &MeetingsSetupChecklistRow::unskipRequested, this, [this, step] { Q_EMIT unskip(step); });
        rows->addWidget(row);
        m_rowList.append({step, row});
    }
    m_body->addWidget(m_rows);
    connect(m_title, &QAbstractButton::clicked, this, &MeetingsSetupChecklistCard::openMeetings);
    // An empty checklist puts each row at pending until the owner hands over the real one.
    setChecklist({});
}

MeetingsSetupChecklistCard::~MeetingsSetupChecklistCard()
{
    // Once this destructor is done, the hide that comes with destroying a visible widget no longer
    // reaches hideEvent() of this class, so the showing is taken back here.
    if (m_setup && isVisible())
        m_setup->setSidebarCardShowing(false);
}

QString MeetingsSetupChecklistCard::title(Step step)
{
    switch (step) {
    case Step::HearOthers:
        return tr("Hear the others");
    case Step::Transcription:
        return tr("Download transcription", "A meetings setup step: download the transcription models");
    case Step::Calendar:
        return tr("Connect calendar");
    case Step::Tour:
        return tr("Take the tour");
    }
    return {};
}

// Builds the dialog without presenting it. Both callbacks are moved into their actions and run
// later, so they must cope with a card that is gone by then.
QHDialogCenter::Dialog MeetingsSetupChecklistCard::calendarSkipDialog(std::function<void()> connect, std::function<void()> skip)
{
    QHDialogCenter::Dialog dialog;
    dialog.title = tr("Skip the calendar?");
    dialog.message = tr("Meetings won’t take their event’s name, and you won’t be reminded before calls.");
    QHDialogCenter::Action connectAction;
    connectAction.title = tr("Connect");
    connectAction.role = QHDialogCenter::Action::Role::Outline;
    connectAction.perform = std::move(connect);
    QHDialogCenter::Action skipAction;
    skipAction.title = tr("Yes, Skip");
    skipAction.role = QHDialogCenter::Action::Role::Primary;
    skipAction.perform = std::move(skip);
    dialog.actions = {connectAction, skipAction};
    // Without a close button and with explicit dismissal, the two actions are the answers the
    // dialog offers.
    dialog.showsCloseButton = false;
    // A factory and not a widget: the hero is made only when the factory is called with the parent
    // it is to have.
    dialog.style = QHDialogCenter::HeroStyle{[](QWidget *parent) -> QWidget * { return new CalendarSkipHero(CalendarSkipHero::placeholderEvents(), parent); }};
    dialog.dismissal = QHDialogCenter::Dismissal::Explicit;
    return dialog;
}

// Gives null for a step that has no row.
MeetingsSetupChecklistRow *MeetingsSetupChecklistCard::row(Step step) const
{
    for (const auto &[s, row] : m_rowList) {
        if (s == step)
            return row;
    }
    return nullptr;
}

void MeetingsSetupChecklistCard::setChecklist(const MeetingsSetupChecklist &checklist)
{
    m_checklist = checklist;
    // A step missing from the states is shown as pending. Handing over an equal checklist again is
    // allowed and happens at phase changes.
    for (const auto &[step, row] : m_rowList)
        row->setState(checklist.states.value(step, MeetingsSetupChecklist::State::pending()));
    m_progress->setValue(checklist.progress());
}

void MeetingsSetupChecklistCard::setCelebrating(bool celebrating)
{
    // The setup card calls this at each phase change; going from Celebrating to Collapsing must
    // not start the celebration again.
    if (celebrating == isCelebrating())
        return;
    // Bar and rows are hidden, not deleted, so they keep their states and can come back.
    m_progress->setVisible(!celebrating);
    m_rows->setVisible(!celebrating);
    if (celebrating) {
        // Made anew each time, so its entrance plays once per celebration.
        m_celebration = new MeetingsSetupCelebration(m_clock, this);
        m_body->addWidget(m_celebration);
        // Shown now, not a turn later, so the card's height counts it at once.
        m_celebration->show();
    } else {
        // Deleted at once and not a turn later, so the layout stops counting its height right
        // away.
        delete m_celebration;
        m_celebration = nullptr;
    }
}

// Starts the work behind a step. Three steps go to MeetingsSetup, and the tour goes to the owner
// as a signal. Without a setup object nothing is started, the tour included.
void MeetingsSetupChecklistCard::run(Step step)
{
    if (!m_setup)
        return;
    switch (step) {
    case Step::HearOthers:
        m_setup->checkSystemAudio();
        break;
    case Step::Transcription:
        m_setup->startModelDownload();
        break;
    case Step::Calendar:
        m_setup->connectCalendar();
        break;
    case Step::Tour:
        Q_EMIT tour();
        break;
    }
}

void MeetingsSetupChecklistCard::askToSkip(Step step)
{
    // Only the calendar asks first; the other steps are skipped at the click.
    if (step != Step::Calendar) {
        Q_EMIT skip(step);
        return;
    }
    // The dialog stays open after this call and may outlive the card, which goes when the phase
    // changes. With the guarded pointer a late answer then does nothing.
    QPointer<MeetingsSetupChecklistCard> self(this);
    m_dialogs.present(calendarSkipDialog(
        [self] {
            if (self && self->m_setup)
                self->m_setup->connectCalendar();
        },
        [self] {
            if (self)
                Q_EMIT self->skip(Step::Calendar);
        }));
}

void MeetingsSetupChecklistCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows and hides by the window system are passed on too, so in a minimised window the card
    // counts as not showing. This differs from MeetingsSetupCard, which ignores them.
    if (m_setup)
        m_setup->setSidebarCardShowing(true);
}

void MeetingsSetupChecklistCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_setup)
        m_setup->setSidebarCardShowing(false);
}

void MeetingsSetupChecklistCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    // Inset by half a pixel, so that the border of width 1 covers the outermost pixels exactly:
    // centred on 0.5, it reaches from 0 to 1.
    const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12);
    p.fillPath(shape, QHColor::shadeWhite.resolve(look));
    p.setPen(QPen(QHColor::border.resolve(look), 1));
    p.drawPath(shape);
}

} // namespace qh

#include "moc_MeetingsSetupChecklistCard.cpp"

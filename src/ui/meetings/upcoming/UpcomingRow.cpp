/*
 * Draws one row for an upcoming meeting and keeps its single trailing control in step with the
 * clock and the coordinator. The constructor, a changed event, the coordinator's signals and the
 * minute timer all lead to refreshMinute, which works out the countdown, picks the action, swaps
 * the control when needed and arms the timer again. Layout runs from the right edge leftwards: the
 * control is placed first, the countdown stands before it, and the texts are cut to what is left.
 * Hover and selection share one animated value that fades the background in. The accessible
 * wrapper takes its texts and actions from the row itself, so a reader hears what the row holds at
 * that time.
 */
#include "ui/meetings/upcoming/UpcomingRow.h"

#include "core/Clock.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/kit/MeetingHoverPreview.h"
#include "ui/meetings/ask/JoinSplitButton.h"
#include "ui/meetings/kit/KitAccessibility.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/kit/MeetingTexts.h"
#include "ui/design/controls/PersonAvatars.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

constexpr int kPaddingX = 12;
constexpr int kPaddingY = 8;
constexpr int kSpacing = 12;
constexpr int kTile = 36;
// The title's 20-point line, 2 between, the second line's 16: the row's tallest part.
constexpr int kTexts = 20 + 2 + 16;
constexpr int kMinSpacer = 8;
// In seconds: the starting window opens this long before the start.
constexpr double kStartLead = 300;

// Scales every pixel's saturation by `amount`, keeping hue, lightness and alpha.
void desaturate(QImage &image, double amount)
{
    for (int y = 0; y < image.height(); ++y) {
        // Each pixel is read as 32-bit premultiplied ARGB, so the image must have that format, as
        // the one made in paintEvent does.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha == 0)
                continue;
            // Premultiplied: work on the straight colour, then multiply back.
            QColor c = QColor::fromRgba(qUnpremultiply(line[x]));
            // A grey has no hue and reports -1, which fromHslF accepts, so greys come through
            // unchanged.
            c = QColor::fromHslF(c.hslHueF(), c.hslSaturationF() * amount, c.lightnessF(), c.alphaF());
            line[x] = qPremultiply(c.rgba());
        }
    }
}

class UpcomingRowAccessible final : public QAccessibleWidget {
public:
    explicit UpcomingRowAccessible(UpcomingRow *row) : QAccessibleWidget(row, QAccessible::Button) {}
    UpcomingRow *row() const { return static_cast<UpcomingRow *>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return UpcomingRow::titleText(row()->event());
        // The countdown is drawn, not a child: the row says it after its second line.
        if (t == QAccessible::Description)
            return row()->heardDescription();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = row()->isSelected();
        s.focusable = true;
        // The row has the NoFocus policy, so neither Tab nor a click gives it Qt's focus; the
        // list's reader focus is therefore asked for as well.
        s.focused = s.focused || hasListReaderFocus(row());
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + row()->accessibilityActions(); }
    // The press does what a left click does. Any other name goes to the row, which ignores one it
    // does not offer at that moment.
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            row()->activate();
        else
            row()->performAccessibilityAction(name);
    }
};

// Qt asks this factory by class name, namespace included. Null means "not mine" and lets Qt go on
// to other factories and base classes; an interface that is returned belongs to Qt.
QAccessibleInterface *rowAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("qh::UpcomingRow") && object && object->isWidgetType())
        return new UpcomingRowAccessible(static_cast<UpcomingRow *>(object));
    return nullptr;
}

} // namespace

MeetingAccentBar::Shape MeetingAccentBar::shapeFor(bool isDotted, bool isParallel)
{
    // Dotted wins over parallel: a declined event that also overlaps another is drawn with dots.
    if (isDotted)
        return Shape::dotted;
    if (isParallel)
        return Shape::parallel;
    return Shape::solid;
}

QColor MeetingAccentBar::colorFor(const std::optional<MeetingCalendarColor> &color)
{
    // An event without a calendar colour gets this fixed blue. Otherwise the components are
    // fractions from 0 to 1, as fromRgbF takes them.
    if (!color)
        return QColor(3, 155, 229);
    return QColor::fromRgbF(float(color->red), float(color->green), float(color->blue));
}

MeetingAccentBar::MeetingAccentBar(std::optional<MeetingCalendarColor> color, bool isDotted, bool isParallel, QWidget *parent)
    : QWidget(parent), m_color(colorFor(color)), m_shape(shapeFor(isDotted, isParallel))
{
    setFixedSize(frameWidth, frameHeight + 2 * bleed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Decoration: the row's second line says what the bar shows.
    qhLeaveOutOfAccessibleTree(this);
}

void MeetingAccentBar::setLook(std::optional<MeetingCalendarColor> color, bool isDotted, bool isParallel)
{
    m_color = colorFor(color);
    m_shape = shapeFor(isDotted, isParallel);
    update();
}

void MeetingAccentBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    const QRectF r(0, bleed, frameWidth, frameHeight);
    switch (m_shape) {
    case Shape::dotted: {
        // Nine 3-point dots, 2 apart, centred on the frame.
        const double column = 9 * 3 + 8 * 2;
        // The frame's centre is at 4 + 18 = 22, so the first dot starts at 0.5 and the last ends
        // at 43.5, just inside the widget's height of 44.
        double y = r.center().y() - column / 2;
        for (int i = 0; i < 9; ++i, y += 5)
            p.drawEllipse(QRectF((r.width() - 3) / 2, y, 3, 3));
        break;
    }
    case Shape::parallel: {
        // With a frame 4 wide x is 0: the lines cover 0 to 1 and 3 to 4, with a gap of 2 between
        // them.
        const double x = (r.width() - 4) / 2;
        p.drawRoundedRect(QRectF(x, r.top(), 1, r.height()), 0.5, 0.5);
        p.drawRoundedRect(QRectF(x + 3, r.top(), 1, r.height()), 0.5, 0.5);
        break;
    }
    case Shape::solid:
        p.drawPath(QHShapeTokens::roundedRect(r, 4));
        break;
    }
}

// The one test behind the dotted bar, the faded tile and texts, and the join button that is not
// made prominent.
bool UpcomingRow::isMuted(const UpcomingMeetingEvent &event)
{
    return event.myStatus == UpcomingAttendee::Status::Declined || event.myStatus == UpcomingAttendee::Status::Tentative;
}

QStringList UpcomingRow::attendeeNames(const UpcomingMeetingEvent &event)
{
    QStringList names;
    // An attendee without a display name is left out, so the list can be shorter than the number
    // of attendees, or empty.
    for (const UpcomingAttendee &a : event.otherAttendees())
        if (const auto name = a.displayName())
            names << *name;
    return names;
}

// The user's own answer comes before the overlap: a tentative event that also conflicts reads
// "Maybe".
std::optional<QString> UpcomingRow::responseText(const UpcomingMeetingEvent &event)
{
    if (event.myStatus == UpcomingAttendee::Status::Tentative)
        return tr("Maybe");
    if (event.myStatus == UpcomingAttendee::Status::Declined)
        return tr("Declined");
    if (event.overlaps)
        return tr("Conflict");
    return std::nullopt;
}

bool UpcomingRow::isInStartingWindow(const UpcomingMeetingEvent &event, const QDateTime &at)
{
    // The start side is included and the end is not: for 10:00 to 10:30, 09:55:00 is inside and
    // 10:30:00 is outside.
    return at >= event.event.start.addSecs(-qint64(kStartLead)) && at < event.event.end;
}

// The order of the tests is the priority. A linked event offers Join however far ahead it is, and
// Take Notes is left for events without a link inside the starting window.
UpcomingRow::Action UpcomingRow::actionFor(bool isRecordingThis, bool hasLink, bool inStartingWindow)
{
    if (isRecordingThis)
        return Action::recording;
    if (hasLink)
        return Action::join;
    if (inStartingWindow)
        return Action::takeNotes;
    return Action::none;
}

// These translated names also serve as identifiers: performAccessibilityAction compares against
// the same texts, so a wording changed here must change there too. Unlike the single visible
// control, the list can hold both joining and taking notes.
QStringList UpcomingRow::accessibilityActions(const UpcomingMeetingEvent &event, bool isRecordingThis,
                                              MeetingCoordinator::State state, const QDateTime &exactNow)
{
    QStringList names;
    if (event.event.link) {
        const QString service = event.event.meeting ? MeetingCatalog::displayName(event.event.meeting->service) : QString();
        names << (service.isEmpty() ? tr("Join Meeting") : tr("Join with %1").arg(service));
    }
    if (!isRecordingThis && state == MeetingCoordinator::State::Idle && isInStartingWindow(event, exactNow))
        names << tr("Take Notes");
    return names;
}

QString UpcomingRow::titleText(const UpcomingMeetingEvent &event)
{
    return event.event.title.isEmpty() ? tr("Untitled event") : event.event.title;
}

// The response stands first and the service last. The row elides this line on the right, so a
// narrow row loses the service before the response.
QString UpcomingRow::secondLine(const UpcomingMeetingEvent &event, const QTimeZone &zone, const QLocale &locale)
{
    QStringList parts;
    if (const auto response = responseText(event))
        parts << *response;
    const MeetingCalendarEvent &e = event.event;
    parts << meetingTimeRangeText(e.start, e.end, locale, zone);
    if (e.meeting) {
        const QString service = MeetingCatalog::displayName(e.meeting->service);
        if (!service.isEmpty())
            parts << service;
    }
    return bulletJoined(parts, false);
}

QDateTime UpcomingRow::minuteStart(const QDateTime &at)
{
    const qint64 ms = at.toMSecsSinceEpoch();
    // The remainder is brought into 0 to 59999 even for times before 1970, where % gives a
    // negative one: -1 ms becomes 59999 and the result is -60000, the start of that minute, not 0.
    return QDateTime::fromMSecsSinceEpoch(ms - ((ms % 60000) + 60000) % 60000, at.timeZone());
}

// The initialisers rely on the members' declared order: the bar reads m_event, and the hover
// tracker and the animator call clock(), which reads m_services. The parameters have been moved
// from by then, so the members must be used, not the parameters.
UpcomingRow::UpcomingRow(UpcomingMeetingEvent event, bool showsCountdown, Services services, QWidget *parent)
    : QWidget(parent)
    , m_event(std::move(event))
    , m_showsCountdown(showsCountdown)
    , m_services(std::move(services))
    , m_bar(new MeetingAccentBar(m_event.color, isMuted(m_event), m_event.overlaps, this))
    , m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150, clock()))
    , m_look(new QHAnimator(this, 0, clock()))
{
    // The static makes the first row install the factory, once for the whole process.
    static const bool registered = [] {
        QAccessible::installFactory(rowAccessible);
        return true;
    }();
    Q_UNUSED(registered);
    setAttribute(Qt::WA_Hover);
    QHPointerModifier::attach(this);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(titleText(m_event));
    // The pointer on the row makes it the selection at once, as the meetings' rows do.
    m_preview = new MeetingHoverPreview(MeetingsNavigator::Selection::upcoming(key()), m_services.navigator,
                                        m_services.clock ? *m_services.clock : SystemClock::monotonic(), this);
    // Hover travels from the tracker to the preview and from there to the row. syncLook runs on
    // the preview's signals, though it reads the hover state from the tracker.
    connect(m_hover, &QHHoverTracker::hoveredChanged, m_preview, &MeetingHoverPreview::hoverChanged);
    connect(m_preview, &MeetingHoverPreview::hoveredChanged, this, [this] { syncLook(); });
    connect(m_preview, &MeetingHoverPreview::selectedChanged, this, [this] { syncLook(); });
    connect(m_look, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    // The action follows the coordinator at once: a recording of this event shows its
    // controls as soon as it is known to be this event's, not at the next minute.
    for (auto signal : {&MeetingCoordinator::stateChanged, &MeetingCoordinator::snapshotChanged, &MeetingCoordinator::meetingEventChanged})
        connect(&m_services.coordinator, signal, this, &UpcomingRow::refreshMinute);
    // Set without animation, so a row built while already selected shows its fill at the first
    // paint. It needs m_preview, which isSelected reads, so it cannot move above the preview's
    // creation.
    m_look->setValue(isHovered() || isSelected() ? 1 : 0);
    // Makes the first control, stores the first description without announcing it and starts the
    // minute timer.
    refreshMinute();
}

UpcomingRow::~UpcomingRow() = default;

// The new event must have the same id as the old one: m_preview was given its selection from the
// key at construction and is not made again here.
void UpcomingRow::setEvent(UpcomingMeetingEvent event)
{
    if (event == m_event)
        return;
    // A join button is made for its link: another link gets a new one. The same link keeps it
    // (and its open menu), taking the event as read now.
    const bool sameAction = event.event.link == m_event.event.link && event.event.meeting == m_event.event.meeting;
    // The links were compared above because this line overwrites the old event.
    m_event = std::move(event);
    m_bar->setLook(m_event.color, isMuted(m_event), m_event.overlaps);
    // Renamed only on a change: each rename is told to a reader, and the list gives its rows
    // their events again at each refresh.
    if (const QString title = titleText(m_event); accessibleName() != title)
        setAccessibleName(title);
    // refreshMinute compares only the kind of action, and a new link is still a join. Without the
    // stale flag it would keep the button made for the old link.
    if (auto *join = qobject_cast<JoinSplitButton *>(m_actionView.data())) {
        if (sameAction)
            join->setEvent(m_event.event);
        else
            m_actionStale = true;
    }
    refreshMinute();
    updateGeometry();
}

const Clock &UpcomingRow::clock() const
{
    return m_services.clock ? *m_services.clock : SystemClock::monotonic();
}

QHAnimation UpcomingRow::lookAnimation() { return QHAnimation::timingCurve(QHMotion::ease, 0.15); }

void UpcomingRow::syncLook()
{
    const double target = isHovered() || isSelected() ? 1 : 0;
    // Going from hovered to selected leaves the target at 1, so a fade already under way is not
    // started again.
    if (m_look->target() != target)
        m_look->animateTo(target, lookAnimation(), QHReducedMotion::Fade);
    update();
}

bool UpcomingRow::isHovered() const { return m_hover->isHovered(); }

bool UpcomingRow::isSelected() const { return m_preview->isSelected(); }

QString UpcomingRow::heardDescription() const
{
    const QString line = secondLine(m_event, zone());
    const std::optional<QString> shown = m_showsCountdown ? m_countdown : std::nullopt;
    return shown ? line + QStringLiteral(", ") + *shown : line;
}

// Call this after m_countdown or the second line may have changed. It compares the whole text, so
// a refresh that alters nothing a reader would hear sends nothing.
void UpcomingRow::descriptionMayHaveChanged()
{
    const QString now = heardDescription();
    if (now == m_describedAs)
        return;
    // The first description is only remembered: it is set during construction, when there is no
    // earlier one to replace.
    const bool first = !m_describedAs;
    m_describedAs = now;
    if (!first)
        qhAccessibleDescriptionChanged(this);
}

void UpcomingRow::setShowsCountdown(bool shows)
{
    if (m_showsCountdown == shows)
        return;
    // refreshMinute fills m_countdown whether it shows or not, so turning it on needs no new
    // calculation, only a new description and a repaint.
    m_showsCountdown = shows;
    descriptionMayHaveChanged();
    placeAction();
    update();
}

// Selects before handing over the keyboard, so the lists receive it with this row already chosen.
// Without listFocus the row is only selected.
void UpcomingRow::activate()
{
    m_services.navigator.select(MeetingsNavigator::Selection::upcoming(key()));
    if (m_services.listFocus)
        m_services.listFocus();
}

void UpcomingRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        activate();
    // The base handler ignores the press, so it still travels on to the parent widget after the
    // row has acted on it.
    QWidget::mousePressEvent(event);
}

QStringList UpcomingRow::accessibilityActions() const
{
    const MeetingCoordinator &c = m_services.coordinator;
    // The exact time is taken at each call, not the start of the minute, so an event that ends
    // between two refreshes stops offering notes at once.
    const QDateTime now = m_services.clock ? m_services.clock->wallNow() : QDateTime::currentDateTimeUtc();
    return accessibilityActions(m_event, c.isRecording(m_event.event), c.state(), now);
}

void UpcomingRow::performAccessibilityAction(const QString &name)
{
    // A reader may act on a list it fetched earlier, so the name is checked against what is
    // offered now. Past this check a name other than "Take Notes" can only be the joining one.
    if (!accessibilityActions().contains(name))
        return;
    if (name == tr("Take Notes"))
        takeNotes();
    else
        join();
}

void UpcomingRow::join()
{
    // The invitation's link is outside input: it goes through the coordinator's join rule like
    // the button's, so only https opens, and without arming notes.
    if (m_event.event.link)
        (void)m_services.coordinator.handle(meetings::MeetingNoticeAction::join(*m_event.event.link, false));
}

void UpcomingRow::takeNotes()
{
    MeetingCoordinator &c = m_services.coordinator;
    // Asked again here, since the button's enabled state was set at an earlier refresh.
    if (c.state() != MeetingCoordinator::State::Idle)
        return;
    // Notes of this event, not of whichever event the start time falls in.
    (void)c.start(std::nullopt, m_event.event, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual));
}

void UpcomingRow::refreshMinute()
{
    const QDateTime exact = m_services.clock ? m_services.clock->wallNow() : QDateTime::currentDateTimeUtc();
    // Counting from the start of the minute makes the text independent of when in the minute a
    // refresh runs: at 09:50:40 a 10:00 start is still ten whole minutes away.
    const QDateTime now = minuteStart(exact);
    // The second line already shows the time, so a start tomorrow reads as the word alone.
    m_countdown = meetingCountdownText(m_event.event.start, m_event.event.end, now, QLocale(), m_services.zone,
                                       CountdownTomorrowStyle::DayOnly);
    MeetingCoordinator &c = m_services.coordinator;
    const bool recordingThis = c.isRecording(m_event.event);
    const bool inWindow = isInStartingWindow(m_event, now);
    const Action next = actionFor(recordingThis, m_event.event.link.has_value(), inWindow);
    const bool prominent = inWindow && !isMuted(m_event);
    // The control is replaced when the kind of action changes, when there is none yet, or when its
    // link changed. Otherwise it is kept, along with its focus and any open menu.
    if (next != m_action || !m_actionView || m_actionStale) {
        // The keyboard on the action that goes is handed on before it goes, not dropped.
        const QPointer<QWidget> leaving = m_actionView;
        const QWidget *focus = QApplication::focusWidget();
        // The focus may sit on a child inside the control, so descendants count as well.
        const bool held = leaving && focus && (focus == leaving || leaving->isAncestorOf(focus));
        m_actionView = nullptr;
        m_actionStale = false;
        m_action = next;
        switch (next) {
        case Action::none:
            break;
        case Action::recording:
            m_actionView = m_services.makeRecordingCluster ? m_services.makeRecordingCluster()
                                                           : new LiveRecordingCluster(&c, nullptr, clock());
            break;
        case Action::join:
            // actionFor returns join only for an event with a link, so the optional has a value
            // here.
            m_actionView = new JoinSplitButton(*m_event.event.link, m_event.event, inWindow, prominent, c);
            break;
        case Action::takeNotes: {
            auto *button = new QHButton(tr("Take Notes"), {QHButtonStyle::Variant::outline, QHButtonStyle::Size::sm});
            button->setLeadingIcon(QHIconName::disc2);
            connect(button, &QAbstractButton::clicked, this, &UpcomingRow::takeNotes);
            m_actionView = button;
            break;
        }
        }
        if (m_actionView) {
            // setParent leaves a widget hidden, so show has to follow it. Its position comes from
            // placeAction further down.
            m_actionView->setParent(this);
            m_actionView->show();
        }
        if (held) {
            // To the action that came when it takes the keyboard; else to the home's lists, on
            // this row, as a click on the row would (outside the home, Qt moves it on as the old
            // action hides).
            if (m_actionView && (m_actionView->focusPolicy() & Qt::TabFocus) && m_actionView->isEnabled())
                m_actionView->setFocus(Qt::OtherFocusReason);
            else if (m_services.listFocus)
                activate();
        }
        // Hidden only after the focus has been handed on, because Qt moves the focus by itself
        // when its widget hides. Deletion waits for the event loop, since this can run inside the
        // old button's own click: takeNotes starts the coordinator, whose signals lead back here.
        if (leaving) {
            leaving->hide();
            leaving->deleteLater();
        }
        Q_EMIT actionViewChanged();
    }
    // A join button that was kept learns here that its meeting has entered or left the starting
    // window; for a new one this repeats the values it was made with.
    if (auto *join = qobject_cast<JoinSplitButton *>(m_actionView.data())) {
        join->setHappeningNow(inWindow);
        join->setProminent(prominent);
    }
    // Take Notes stays visible but disabled while the coordinator is not Idle, when takeNotes
    // would return without starting.
    if (auto *button = qobject_cast<QHButton *>(m_actionView.data()))
        button->setEnabled(c.state() == MeetingCoordinator::State::Idle);
    descriptionMayHaveChanged();
    // Follows the changes above because it reads the control's sizeHint.
    placeAction();
    update();
    scheduleMinute();
}

void UpcomingRow::scheduleMinute()
{
    if (!m_services.clock)
        return;
    // Re-armed at every boundary, so a late wake still lands on the next minute.
    const QDateTime exact = m_services.clock->wallNow();
    // At 10:04:59.250 the next boundary is 10:05:00, so the wait is 750 ms. The floor of 1 keeps
    // the delay positive.
    const qint64 wait = std::max<qint64>(1, exact.msecsTo(minuteStart(exact).addSecs(60)));
    m_minute = m_services.clock->callAfter(std::chrono::milliseconds(wait), this, [this] { refreshMinute(); });
}

// The texts' 38 outweigh the tile's 36, which gives a height of 38 + 16 = 54.
QSize UpcomingRow::sizeHint() const { return QSize(480, std::max(kTile, kTexts) + 2 * kPaddingY); }

const QHTextStyle &UpcomingRow::countdownStyle()
{
    // Digits of even width, so the text keeps its place as the minutes change.
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 15, 400, false, {QStringLiteral("tnum")}}, 20, 0, false};
    return style;
}

const QHTextStyle &UpcomingRow::secondLineStyle()
{
    // microNumeric without its even digits: the times here never change in place.
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 11, 400, false, {}}, 16, 0, false};
    return style;
}

double UpcomingRow::countdownWidth() const
{
    if (!m_showsCountdown || !m_countdown)
        return 0;
    // Rounded up so that a fraction of a point does not cut the last character; paintEvent adds
    // one more point to the box.
    return std::ceil(QFontMetricsF(countdownStyle().font()).horizontalAdvance(*m_countdown));
}

// Reads the control's geometry, so placeAction must have run for the current width. In a row 480
// wide with a control of 100, the control starts at 368; a countdown of 60 then starts at 368 - 12
// - 60 = 296, and textRight gives 296 - 32 = 264.
double UpcomingRow::trailingLeft() const
{
    double left = width() - kPaddingX;
    if (m_actionView)
        left = m_actionView->geometry().left();
    if (m_showsCountdown && m_countdown)
        left -= (m_actionView ? kSpacing : 0) + countdownWidth();
    return left;
}

double UpcomingRow::textRight() const
{
    // The row's spacing on both sides of the spacer of at least 8 between the texts and the
    // trailing area.
    return trailingLeft() - (kSpacing + kMinSpacer + kSpacing);
}

void UpcomingRow::resizeEvent(QResizeEvent *) { placeAction(); }

// Keeps the control at its preferred size against the right padding, centred vertically. It must
// run after each change of the row's size or of the control.
void UpcomingRow::placeAction()
{
    m_bar->move(kPaddingX, (height() - m_bar->height()) / 2);
    if (m_actionView) {
        const QSize s = m_actionView->sizeHint();
        m_actionView->setGeometry(width() - kPaddingX - s.width(), (height() - s.height()) / 2, s.width(), s.height());
    }
}

void UpcomingRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const QRectF r(rect());
    // Held to 0 to 1 because it scales an alpha, which has that range; at 0 no background is
    // drawn.
    if (const double shown = std::clamp(m_look->value(), 0.0, 1.0); shown > 0) {
        const QPainterPath back = QHShapeTokens::roundedRect(r, 12);
        QColor fill = QHColor::backgroundSecondary.resolve(look);
        fill.setAlphaF(fill.alphaF() * shown);
        p.fillPath(back, fill);
    }
    const bool muted = isMuted(m_event);
    // Padding, the bar's width of 4 and a gap put the tile at 28, so the texts begin at 28 + 36 +
    // 12 = 76.
    double x = kPaddingX + 4 + kSpacing;
    const QRectF tile(x, (r.height() - kTile) / 2, kTile, kTile);
    const QStringList names = attendeeNames(m_event);
    const auto paintTile = [&](QPainter &into, const QRectF &at) {
        if (m_services.paintFacepile)
            m_services.paintFacepile(into, at, names);
        else
            paintMeetingFacepile(into, at, names, look);
    };
    if (muted) {
        // Drawn apart, then washed out (saturation 0.35) and laid down at 0.7.
        const qreal dpr = devicePixelRatioF();
        // Sized in device pixels: at a ratio of 2 the 36-point tile becomes 72 x 72. Setting the
        // ratio on the image lets the painter go on working in points.
        QImage image((tile.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            // The inner block ends this painter before desaturate edits the pixels it was drawing
            // on.
            QPainter into(&image);
            into.setRenderHint(QPainter::Antialiasing);
            paintTile(into, QRectF(QPointF(0, 0), tile.size()));
        }
        desaturate(image, 0.35);
        p.save();
        p.setOpacity(0.7);
        p.drawImage(tile.topLeft(), image);
        p.restore();
    } else {
        // The tile may be drawn by a function the owner supplied, so the painter's state is saved
        // around it and the texts start from a known one.
        p.save();
        paintTile(p, tile);
        p.restore();
    }
    x = tile.right() + kSpacing;

    // The trailing area: the action, then the countdown before it.
    if (m_showsCountdown && m_countdown) {
        p.setFont(countdownStyle().font());
        p.setPen(QHColor::neutral500.resolve(look));
        p.drawText(QRectF(trailingLeft(), 0, countdownWidth() + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, *m_countdown);
    }
    const double right = textRight();

    p.save();
    if (muted)
        p.setOpacity(0.7);
    // In a very narrow row the right edge can fall left of the texts: at a width of 100 with
    // nothing trailing it is 56 against 76. The width then becomes 0 instead of negative.
    const double textWidth = std::max(0.0, right - x);
    const QFont title = QHTextStyle::body.font();
    const QFont second = secondLineStyle().font();
    const double top = (r.height() - kTexts) / 2;
    p.setFont(title);
    p.setPen(QHColor::foreground.resolve(look));
    p.drawText(QRectF(x, top, textWidth, 20), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(title).elidedText(titleText(m_event), Qt::ElideRight, textWidth));
    // Both times are converted to the row's zone before their dates are compared, since the same
    // instant can fall on different days in two zones. A meeting of today gets the stronger colour
    // on its second line.
    const bool today = m_event.event.start.toTimeZone(m_services.zone).date()
        == (m_services.clock ? m_services.clock->wallNow() : QDateTime::currentDateTimeUtc()).toTimeZone(m_services.zone).date();
    p.setFont(second);
    p.setPen((today ? QHColor::foreground : QHColor::foregroundTertiary).resolve(look));
    p.drawText(QRectF(x, top + 22, textWidth, 16), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(second).elidedText(secondLine(m_event, m_services.zone), Qt::ElideRight, textWidth));
    p.restore();
}

} // namespace qh

#include "moc_UpcomingRow.cpp"

/*
 * Decides whether the floating dictation widget is on screen, where its panel sits and which
 * clicks it takes, and runs the drag that moves it to another edge. Every input (settings,
 * dictation, meetings, notices, onboarding, a paused app) is stored in a field or in the shared
 * widget state first; then refreshVisibility asks decideWidgetVisibility, places and shows the
 * panel or fades it out, and updates its input shape. Placement runs as its own pass too, when
 * screens, windows or the pointer's display change. Views reach the manager through callbacks on
 * the state object, and delayed steps are held as clock tasks that are dropped before the windows
 * are destroyed.
 */
#include "ui/widget/control/FloatingWidgetManager.h"

#include "shell/DictationActivity.h"
#include "core/AppDefaults.h"
#include "core/PerformanceSignposts.h"
#include "core/SerialExecutor.h"
#include "ui/widget/control/FloatingWidgetDrag.h"
#include "ui/widget/control/WidgetControlLogging.h"
#include "ui/widget/control/WidgetInteraction.h"
#include "ui/widget/control/WidgetScreens.h"
#include "ui/widget/model/WidgetMetrics.h"
#include "ui/design/controls/QHWindowAccessible.h"
#include "ui/design/overlays/QHMenuWindow.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/widget/model/WidgetPresentation.h"

#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace qh::widget {

namespace {

// A signpost interval around one visibility or placement pass, for the performance tools.
class WidgetSignpost {
public:
    // The interval lasts as long as the object, so early returns in the measured function still
    // end it. Copying is deleted because a second copy would end the same interval twice.
    explicit WidgetSignpost(const char *name) : m_state(PerformanceSignposts::begin(name)) {}
    ~WidgetSignpost() { PerformanceSignposts::end(m_state); }
    WidgetSignpost(const WidgetSignpost &) = delete;
    WidgetSignpost &operator=(const WidgetSignpost &) = delete;

private:
    PerformanceSignposts::IntervalState m_state;
};

} // namespace

// Used in the reason text of a visibility pass. The completed case breaks out to the last return,
// which also gives any value outside the enumerators a name.
QString presenceName(WidgetOnboardingPresence presence)
{
    switch (presence) {
    case WidgetOnboardingPresence::practice: return QStringLiteral("practice");
    case WidgetOnboardingPresence::hidden: return QStringLiteral("hidden");
    case WidgetOnboardingPresence::completed: break;
    }
    return QStringLiteral("completed");
}

// The order of the tests is the rule: a drag or dictation wins over everything, then onboarding,
// then meetings and notices, and the stored preference comes last. It reads nothing but its
// argument, so the same inputs give the same answer.
bool decideWidgetVisibility(const WidgetVisibilityInputs &in)
{
    if (in.dragging || in.dictationActive)
        return true;
    if (in.onboarding == WidgetOnboardingPresence::practice)
        return true;
    if (in.onboarding == WidgetOnboardingPresence::hidden)
        return false;
    // This branch decides alone and never falls through to the preference. A paused app hides a
    // local notice but not a meeting: notice and paused gives false even with alwaysShow set,
    // while meeting and paused gives true.
    if (in.meeting || in.localNotice || in.frontmostPaused)
        return in.meeting || (in.localNotice && !in.frontmostPaused);
    if (!in.alwaysShow)
        return false;
    // The end of the hidden time already counts as shown, so a timer that fires exactly at the
    // deadline finds the widget allowed. With hiddenUntil at 3600 s, a now of 3599 s hides it and
    // 3600 s shows it.
    return !in.hiddenUntil || in.now >= *in.hiddenUntil;
}

QPointF FloatingWidgetPlatform::pointerPosition() const { return QCursor::pos(); }
bool FloatingWidgetPlatform::isMouseButtonHeld() const { return QGuiApplication::mouseButtons() != Qt::NoButton; }
QPixmap FloatingWidgetPlatform::grabDisplay(QScreen *screen) const
{
    // Window id 0 makes Qt grab the whole screen. Without a screen the result is a null pixmap,
    // which the drag overlay reports as having no background.
    return screen ? screen->grabWindow(0) : QPixmap();
}

// A top-level window without a parent, so the manager has to delete it itself. Whether it is
// translucent is settled here for its whole life; a compositor that starts or stops later changes
// its bounding shape, not this choice.
FloatingWidgetPanel::FloatingWidgetPanel(FloatingWidgetPlatform &platform, bool translucent)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_translucent(translucent)
{
    // A window to a reader as well, though it never takes the focus.
    registerWindowAccessible(staticMetaObject.className());
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Set before the window is first shown, because Qt picks the window's pixel format, with or
    // without alpha, when the native window is created.
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("FloatingWidgetPanel"));
    setWindowTitle(QStringLiteral("Quillhaven Widget"));
    setFixedSize(width, height);
    // Comes last, so the platform receives a panel whose flags, attributes and fixed size are
    // already in place.
    platform.configurePanel(this);
}

void FloatingWidgetPanel::paintEvent(QPaintEvent *)
{
    if (m_translucent)
        return;
    // Without a compositor nothing shows through: the pixels under the views are black, so the
    // resting pill's veil comes out as the opaque black pill, and the outlines' smoothed edges
    // blend into black, not into the light window colour.
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

WidgetPlaceholderView::WidgetPlaceholderView(FloatingWidgetState &state, bool opaque, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_opaque(opaque)
    , m_surface(new WidgetInteractionView(this))
{
    m_surface->setLabel(tr("Dictate"));
    // The handlers must already be filled in when this view is built; the manager installs its
    // callbacks before it creates the content for that reason.
    m_surface->setHandlers(state.interaction);
    connect(&state, &FloatingWidgetState::edgeChanged, this, [this] { layoutPill(); });
    layoutPill();
}

QRectF WidgetPlaceholderView::pillRect(qh::WidgetEdge edge)
{
    // Where the widget's view puts its idle pill: on the panel's side toward the screen's edge,
    // 14 from the bottom or 6 from the side, centred along it.
    const QSizeF size = FloatingWidgetMetrics::size(FloatingWidgetMetrics::PillKind::idle, edge);
    // The pill is centred in the panel first, then one side is moved. Moving one side leaves the
    // other axis alone, so a left pill starts at x = 6 and stays centred vertically.
    QRectF r(QPointF(), size);
    r.moveCenter(QPointF(FloatingWidgetPanel::width / 2.0, FloatingWidgetPanel::height / 2.0));
    if (edge == qh::WidgetEdge::left)
        r.moveLeft(6);
    else if (edge == qh::WidgetEdge::right)
        r.moveRight(FloatingWidgetPanel::width - 6);
    else
        r.moveBottom(FloatingWidgetPanel::height - 14);
    return r;
}

// Runs at construction, on a change of edge and on a resize, and keeps the surface, the hit
// regions and the painted pill in step. With the margin of 6, a left pill that starts at x = 6 has
// a click area from x = 0, and a bottom pill that ends 14 above the panel's bottom has one ending
// 8 above it.
void WidgetPlaceholderView::layoutPill()
{
    // The pill's surface takes a few pixels more than the bar so it is easy to hit.
    const QRectF pill = pillRect(m_state.edge()).adjusted(-6, -6, 6, 6);
    m_surface->setEdge(fromModelEdge(m_state.edge()));
    m_surface->setGeometry(pill.toAlignedRect());
    // Reports the surface's real geometry, which toAlignedRect has rounded outwards to whole
    // pixels, so the region that lets clicks in is not smaller than the widget that handles them.
    m_state.setHitRegions({QRectF(m_surface->geometry())});
    update();
}

void WidgetPlaceholderView::resizeEvent(QResizeEvent *) { layoutPill(); }

void WidgetPlaceholderView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pillRect(m_state.edge());
    // Half the shorter side turns the rounded rectangle into a capsule whether the pill lies flat
    // or stands upright.
    const double radius = std::min(pill.width(), pill.height()) / 2;
    p.setPen(QPen(QColor(255, 255, 255, m_opaque ? 255 : 64), 1));
    p.setBrush(m_opaque ? QColor(24, 24, 24) : QColor(0, 0, 0, 166));
    // The half-pixel inset puts the centre of the 1-wide outline inside the pill's rectangle, so
    // the stroke is not cut in half at its border.
    p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The initialisers read m_deps and not the parameter, which has been moved from by then. The body
// then builds in order of need: dictation and stored settings, state, panel, callbacks, content,
// and the first visibility pass once all of these exist.
FloatingWidgetManager::FloatingWidgetManager(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_clock(m_deps.clock ? *m_deps.clock : SystemClock::boot())
    , m_platform(m_deps.platform ? m_deps.platform : std::make_shared<FloatingWidgetPlatform>())
    , m_notepadPreview(std::make_unique<WidgetNotepadPreview>(m_platform))
{
    // The one dictation activity, mirroring the controller and the hotkeys.
    m_dictation = new DictationActivity(m_clock, this);
    m_dictation->bind(m_deps.controller, m_deps.hotkeys);
    // Assigned directly and not through setOnboardingPresence, whose visibility pass would need
    // the state and the panel that are created further down.
    m_onboarding = m_deps.onboarding;

    // Only explicitly stored values count; nothing stored shows the widget on the bottom edge.
    std::optional<bool> storedVisible;
    std::optional<QString> storedEdge;
    if (m_deps.defaults) {
        storedVisible = m_deps.defaults->storedBool(showAtAllTimesKey, m_deps.domain);
        storedEdge = m_deps.defaults->storedString(edgeKey, m_deps.domain);
    }
    // A stored string that names no edge is treated like a missing one and gives the bottom edge.
    m_edge = storedEdge ? widgetEdgeFromRaw(*storedEdge).value_or(WidgetEdge::Bottom) : WidgetEdge::Bottom;
    m_state = new FloatingWidgetState(toModelEdge(m_edge), this);
    m_isWidgetVisible = storedVisible.value_or(true);

    // The panel, hidden and letting every click through until the first refresh.
    const bool translucent = m_platform->hasCompositor();
    m_panel = new FloatingWidgetPanel(*m_platform, translucent);
    m_platform->setInputShape(m_panel, {});
    // Must come before the content is made, since a view may take the interaction handlers in its
    // constructor, as the placeholder does.
    installStateCallbacks();
    QWidget *root = m_deps.makeRootView ? m_deps.makeRootView(*m_state, *m_dictation) : nullptr;
    m_content = root ? root : new WidgetPlaceholderView(*m_state, !translucent);
    m_content->setParent(m_panel);
    m_content->setGeometry(0, 0, FloatingWidgetPanel::width, FloatingWidgetPanel::height);
    applyBoundingShape();

    // Runs the repeated window-list checks of schedulePlacementModeCheck away from the caller, so
    // a placement pass with a cached mode does not wait for them.
    m_chromeExecutor = std::make_unique<SerialExecutor>(QStringLiteral(".widgetChrome"));
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        // A new screen needs its own connection; the loop further down covers just the screens
        // present at construction.
        connect(screen, &QScreen::availableGeometryChanged, this, [this] {
            updateCursorTracking();
            refreshPlacement(QStringLiteral("screen parameters changed"));
        });
        updateCursorTracking();
        refreshPlacement(QStringLiteral("screen parameters changed"));
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
        // A drag's overlay and edges were laid out over the screens as they were: a drop now
        // would pick an edge by a screen that may be gone. It ends as Escape ends it.
        cancelDrag();
        // After Qt has dropped the screen from its list.
        QTimer::singleShot(0, this, [this] {
            updateCursorTracking();
            refreshPlacement(QStringLiteral("screen parameters changed"));
        });
    });
    // Screens that are already connected send no screenAdded signal, so their geometry changes are
    // hooked up here.
    for (QScreen *screen : QGuiApplication::screens()) {
        connect(screen, &QScreen::availableGeometryChanged, this, [this] {
            updateCursorTracking();
            refreshPlacement(QStringLiteral("screen parameters changed"));
        });
    }
    // The platform is held by a shared pointer and may outlive the manager, so this callback and
    // the next one check a guarded pointer before touching it.
    m_platform->watchCompositor([self = QPointer(this)] {
        if (self)
            self->applyBoundingShape();
    });
    m_platform->watchDesktop([self = QPointer(this)](const QString &reason) {
        if (!self)
            return;
        // Another window activated or another desktop shown: an open menu goes, as on a click
        // in another application. Under XWayland a click in a Wayland-native window reaches
        // no grab of ours; the compositor's activation is all that tells of it.
        if (reason == QLatin1String("app activation") || reason == QLatin1String("active space changed"))
            (self->m_deps.menuWindow ? *self->m_deps.menuWindow : QHMenuWindow::shared()).close();
        self->refreshPlacement(reason);
    });

    refreshVisibility(QStringLiteral("launch"));

    // After the activity has applied its change.
    for (auto signal : {&DictationActivity::phaseChanged, &DictationActivity::deliveryStateChanged})
        connect(m_dictation, signal, this, &FloatingWidgetManager::dictationActivityChanged, Qt::QueuedConnection);
    qCDebug(lcWidgetControl) << "Floating widget initialized";
}

FloatingWidgetManager::~FloatingWidgetManager()
{
    // The background executor and the delayed tasks go before the windows, because the tasks'
    // callbacks capture this and use the panel, the overlay and the state.
    m_chromeExecutor.reset();
    m_settledPass.reset();
    m_releaseCheck.reset();
    m_localNoticeTask.reset();
    m_hideTask.reset();
    m_notepadPreview.reset();
    m_dropTask.reset();
    m_endTask.reset();
    // The overlay holds a reference to the drag session, so it is deleted here while that member
    // still exists. Deleting the panel also deletes its child content view.
    delete m_dragOverlay;
    delete m_panel;
}

// Fills the state's callbacks, the one way in which views call the manager. They capture a guarded
// pointer, so a call that arrives after the manager is gone does nothing.
void FloatingWidgetManager::installStateCallbacks()
{
    const QPointer self(this);
    auto &interaction = m_state->interaction;
    interaction.onDragBegan = [self](QPointF p) { if (self) self->beginDrag(p); };
    interaction.onDragMoved = [self](QPointF p) { if (self) self->updateDrag(p); };
    interaction.onDrop = [self](QPointF p) { if (self) self->dropDrag(p); };
    interaction.onDragCancelled = [self] { if (self) self->cancelDrag(); };
    interaction.onMove = [self](WidgetEdge e) { if (self) self->setEdge(e); };
    interaction.showMenu = [self](QPointF p) { if (self) self->showMenu(p); };
    m_state->holdLocalNotice = [self] { if (self) self->holdLocalNotice(); };
    m_state->restartLocalNotice = [self] { if (self) self->restartLocalNotice(); };
    m_state->undoHide = [self] { if (self) self->undoHide(); };
    m_state->dismissLocalNotice = [self] {
        if (!self)
            return;
        // The notice is cleared first because the visibility pass reads it; in the other order the
        // widget would be kept on screen by a notice that has just been dismissed.
        self->clearLocalNotice();
        self->refreshVisibility(QStringLiteral("widget notice dismissed"));
    };
    m_state->openHome = [self] { if (self) self->openHistory(); };
    m_state->openMeetings = [self] { if (self) self->openMeetings(); };
    m_state->onHitRegionsChange = [self] {
        if (!self)
            return;
        // Hit regions feed both shapes: the bounding shape falls back to them when there is no
        // outline, and the input shape is made from them.
        self->applyBoundingShape();
        self->updateMouseTransparency();
    };
    m_state->onOutlineShapeChange = [self] {
        if (self)
            self->applyBoundingShape();
    };
}

// Changes and stores the always-show preference only. An hour of hiding that is still running goes
// on, so switching the preference on during it does not bring the widget back early.
void FloatingWidgetManager::setWidgetVisible(bool visible)
{
    if (visible == m_isWidgetVisible)
        return;
    m_isWidgetVisible = visible;
    if (m_deps.defaults)
        m_deps.defaults->setValue(showAtAllTimesKey, visible);
    Q_EMIT widgetVisibleChanged(visible);
    refreshVisibility(QStringLiteral("always show toggled"));
}

// Stores the edge, tells the views, then moves the panel. While the widget is hidden
// applyPlacement returns at once, and the next visibility pass that shows the panel places it by
// the new edge.
void FloatingWidgetManager::setEdge(WidgetEdge edge)
{
    if (edge == m_edge)
        return;
    m_edge = edge;
    if (m_deps.defaults)
        m_deps.defaults->setValue(edgeKey, rawValue(edge));
    m_state->setEdge(toModelEdge(edge));
    Q_EMIT edgeChanged(edge);
    applyPlacement(QStringLiteral("edge changed"));
}

void FloatingWidgetManager::setOnboardingPresence(WidgetOnboardingPresence presence)
{
    if (presence == m_onboarding)
        return;
    m_onboarding = presence;
    refreshVisibility(QStringLiteral("onboarding ") + presenceName(presence));
}

// While an app is paused, the preference and local notices no longer show the widget; a drag,
// dictation, onboarding practice and meetings still do.
void FloatingWidgetManager::setFrontmostAppPaused(bool paused)
{
    if (paused == m_frontmostPaused)
        return;
    m_frontmostPaused = paused;
    refreshVisibility(QStringLiteral("paused app"));
}

// Sets the deadline alone: it starts no timer and runs no visibility pass, so the value takes
// effect at the next pass. It must be a time on m_clock, which it is compared with.
void FloatingWidgetManager::setHiddenUntil(std::optional<Duration> until) { m_hiddenUntil = until; }

// Local notice and hidden hour ----------------------------------------------------------------

void FloatingWidgetManager::showLocalNotice(const WidgetNotification &notice)
{
    // A second notice replaces the first together with its timer, timeline and pending dismissal.
    // The timer measures on m_clock.now(), while the timeline given to the view starts from wall
    // time.
    m_state->setLocalNotice(notice);
    m_localNoticeTimer = NoticeDismissTimer{localNoticeDuration, m_clock.now(), std::nullopt};
    NoticeTimeline timeline;
    timeline.epoch = nextNoticeEpoch(m_localNoticeEpoch);
    timeline.startDate = m_clock.wallNow();
    // The cast keeps whole seconds, so a duration of 5.5 s would be published to the view as 5
    // while the dismissal still waited 5.5.
    timeline.duration = double(std::chrono::duration_cast<std::chrono::seconds>(localNoticeDuration).count());
    m_state->setLocalTimeline(timeline);
    scheduleLocalNoticeDismissal(localNoticeDuration);
    refreshVisibility(QStringLiteral("widget notice"));
}

// There is one pending dismissal at a time, held in m_localNoticeTask; storing a new task there
// takes the place of the old one.
void FloatingWidgetManager::scheduleLocalNoticeDismissal(Duration after)
{
    m_localNoticeTask = m_clock.callAfter(after, this, [this] {
        clearLocalNotice();
        refreshVisibility(QStringLiteral("widget notice dismissed"));
    });
}

// Does not touch the panel. Callers run a visibility pass afterwards, since the notice may have
// been the only reason for the widget to be shown.
void FloatingWidgetManager::clearLocalNotice()
{
    m_localNoticeTask.reset();
    m_localNoticeTimer.reset();
    m_state->setLocalNotice(std::nullopt);
    m_state->setLocalTimeline(std::nullopt);
}

// Stops the countdown: the pending dismissal is dropped and the view's progress is frozen where it
// stands. Without a running timer, or when already held, it does nothing, so repeated calls cannot
// move the pause time.
void FloatingWidgetManager::holdLocalNotice()
{
    if (!m_localNoticeTimer || m_localNoticeTimer->isPaused())
        return;
    const Duration now = m_clock.now();
    m_localNoticeTimer->pause(now);
    m_localNoticeTask.reset();
    if (auto timeline = m_state->localTimeline()) {
        timeline->pausedProgress = m_localNoticeTimer->progress(now);
        // The timeline was read as a copy, so the frozen progress has to be written back for the
        // view to see it.
        m_state->setLocalTimeline(timeline);
    }
}

// Acts only on a held notice. A notice of 5 s that was held after 4 s gets another 5 s, with a new
// timeline so the countdown drawn starts from the beginning too.
void FloatingWidgetManager::restartLocalNotice()
{
    if (!m_localNoticeTimer || !m_localNoticeTimer->isPaused())
        return;
    // The whole time starts over, not the rest of it.
    m_localNoticeTimer->startedAt = m_clock.now();
    m_localNoticeTimer->pausedAt.reset();
    NoticeTimeline timeline;
    timeline.epoch = nextNoticeEpoch(m_localNoticeEpoch);
    timeline.startDate = m_clock.wallNow();
    timeline.duration = double(std::chrono::duration_cast<std::chrono::seconds>(m_localNoticeTimer->duration).count());
    m_state->setLocalTimeline(timeline);
    scheduleLocalNoticeDismissal(m_localNoticeTimer->duration);
}

void FloatingWidgetManager::hideForAnHour()
{
    // On the boot clock, so an hour that passes while the machine sleeps still counts.
    m_hiddenUntil = m_clock.now() + hiddenHour;
    m_hideTask = m_clock.callAfter(hiddenHour, this, [this] {
        // Cleared as well as passed, because the context menu offers to hide the widget only while
        // no deadline is set.
        m_hiddenUntil.reset();
        refreshVisibility(QStringLiteral("hidden hour ended"));
    });
    showLocalNotice(WidgetNotification::hiddenForAnHour());
}

// Needs no visibility pass of its own: the dismissal scheduled at the end runs one, and by then
// the deadline is gone.
void FloatingWidgetManager::undoHide()
{
    m_hiddenUntil.reset();
    m_hideTask.reset();
    // Without the timer, holdLocalNotice and restartLocalNotice return at once, so the pointer
    // over the notice can no longer stop or lengthen the short closing delay.
    m_localNoticeTimer.reset();
    // The notice stays a moment with its countdown frozen, then goes.
    if (auto timeline = m_state->localTimeline(); timeline && !timeline->pausedProgress) {
        // Measured in wall time because the timeline's start date came from wallNow. A timeline
        // that is already frozen keeps the progress it has.
        timeline->pausedProgress = timeline->progress(m_clock.wallNow());
        m_state->setLocalTimeline(timeline);
    }
    scheduleLocalNoticeDismissal(undoHideCloseDelay);
}

// Meetings -------------------------------------------------------------------------------------

void FloatingWidgetManager::bindMeetings(WidgetMeetingCoordinator *coordinator, WidgetMeetingNotepad *notepad,
                                         std::function<void(const QUuid &)> openMeeting)
{
    // With either object missing nothing is bound, and the state's meeting callbacks stay as they
    // were.
    if (!coordinator || !notepad)
        return;
    m_meetings = coordinator;
    m_notepad = notepad;
    m_openMeeting = std::move(openMeeting);
    const QPointer self(this);
    const QPointer meetings(coordinator);
    const QPointer pad(notepad);
    // The coordinator's calls are tasks of their own: a button or menu row returns at once.
    const auto later = [self](std::function<void()> call) {
        // The manager is the context object, so a queued call is discarded if the manager is
        // destroyed before the event loop reaches it.
        if (self)
            QMetaObject::invokeMethod(self, std::move(call), Qt::QueuedConnection);
    };
    m_state->showNotepad = [pad] { if (pad) pad->show(true); };
    m_state->stopMeeting = [meetings, later] {
        later([meetings] { if (meetings) meetings->stop(); });
    };
    m_state->meetingLevel = [meetings]() -> float {
        if (!meetings)
            return -160;
        const auto levels = meetings->sessionLevels();
        if (!levels)
            return -160;
        const auto snapshot = meetings->snapshot();
        // System sound counts only while the meeting captures it. With the microphone at -40 and
        // the system at -20 the result is -20 when it is captured and -40 when it is not, since
        // -160 then takes its place.
        const float system = snapshot && snapshot->capturesSystemAudio ? levels->system : -160.0f;
        return std::max(levels->microphone, system);
    };
    m_state->previewNotepad = [self](bool show) { if (self) self->previewNotepad(show); };
    m_state->meetingMenuAction = [meetings, later](FloatingWidgetState::MeetingMenuAction action) {
        later([meetings, action] {
            if (!meetings)
                return;
            switch (action) {
            case FloatingWidgetState::MeetingMenuAction::start: meetings->start(); break;
            case FloatingWidgetState::MeetingMenuAction::pauseOrResume:
                // The state is read when the queued call runs, not when the row is chosen, so the
                // choice between pausing and resuming follows what the coordinator is doing by
                // then.
                if (meetings->state() == WidgetMeetingCoordinator::State::paused)
                    meetings->resume();
                else
                    meetings->pause();
                break;
            case FloatingWidgetState::MeetingMenuAction::stop: meetings->stop(); break;
            }
        });
    };
    m_state->performMeetingAction = [self, meetings, later](const meetings::MeetingNoticeAction &action) {
        // Opening the meeting happens at once, while the coordinator's handling follows from the
        // event loop. An Open action therefore goes through both.
        if (action.kind == meetings::MeetingNoticeAction::Kind::Open && self && self->m_openMeeting)
            self->m_openMeeting(action.meetingID);
        later([meetings, action] { if (meetings) meetings->handle(action); });
    };
    m_state->holdMeetingNotice = [meetings](bool held) {
        if (meetings)
            meetings->setNoticeHeld(held, WidgetMeetingCoordinator::NoticeHold::pointer);
    };
    connect(coordinator, &WidgetMeetingCoordinator::noticeChanged, this, &FloatingWidgetManager::meetingNoticeUpdate,
            Qt::QueuedConnection);
    connect(coordinator, &WidgetMeetingCoordinator::recordingChanged, this, &FloatingWidgetManager::meetingRecordingUpdate,
            Qt::QueuedConnection);
    connect(notepad, &WidgetMeetingNotepad::isKeyChanged, this, &FloatingWidgetManager::meetingRecordingUpdate,
            Qt::QueuedConnection);
    // The signals report changes from now on, so a notice or recording that was already under way
    // is picked up by calling both updates directly.
    meetingNoticeUpdate();
    meetingRecordingUpdate();
}

// Turns the coordinator's current notice into the card the views draw. It reads the notice afresh,
// so queued signals that arrive late still lead to the latest one.
void FloatingWidgetManager::meetingNoticeUpdate()
{
    if (!m_meetings)
        return;
    const auto notice = m_meetings->notice();
    std::optional<WidgetNotification> card;
    if (notice)
        card = meetingNoticeCard(*notice, m_clock.wallNow());
    // Compared before the new card is stored; afterwards the two sides would be equal and no
    // change would be found.
    const bool presenceChanged = card.has_value() != m_state->meetingNotice().has_value();
    m_state->setMeetingNotice(card);
    m_state->setMeetingTimeline(m_meetings->noticeTimeline());
    // A notice that replaces another one keeps the visibility as it is.
    if (presenceChanged)
        refreshVisibility(QStringLiteral("meeting notice"));
}

// Also runs when the notepad gains or loses the front, because the pill carries that fact. There
// is a pill only with a snapshot and a state other than idle.
void FloatingWidgetManager::meetingRecordingUpdate()
{
    if (!m_meetings)
        return;
    using State = WidgetMeetingCoordinator::State;
    const State state = m_meetings->state();
    const auto snapshot = m_meetings->snapshot();
    std::optional<WidgetMeetingPillState> pill;
    if (snapshot && state != State::idle) {
        WidgetMeetingPillState value;
        // Any state that is neither paused nor finishing is drawn as recording; idle cannot get
        // here.
        value.phase = state == State::paused ? WidgetMeetingPillState::Phase::paused
            : state == State::finishing      ? WidgetMeetingPillState::Phase::finishing
                                             : WidgetMeetingPillState::Phase::recording;
        value.title = snapshot->title.value_or(snapshot->appName);
        value.words = m_meetings->wordsSoFar();
        value.isNotepadInFront = m_notepad && m_notepad->isKey();
        pill = value;
    }
    const bool presenceChanged = pill.has_value() != m_state->meetingPill().has_value();
    m_state->setMeetingPill(pill); // publishes only a changed value
    // The preview belongs to a meeting under way, so it goes when the pill does, even if the
    // pointer never left the pill.
    if (!pill)
        m_notepadPreview->hide();
    if (presenceChanged)
        refreshVisibility(QStringLiteral("meeting recording"));
}

// A request to show the preview hides it instead when the notepad itself is in front, since the
// real window can then be seen.
void FloatingWidgetManager::previewNotepad(bool show)
{
    if (!m_notepad)
        return;
    if (show && !m_notepad->isKey()) {
        m_notepadPreview->show(m_notepad->presentationFrame());
        // The preview has just been shown and could cover the widget, so the stacking order is set
        // again.
        if (m_panel && m_panel->isVisible())
            raiseWidgetWindows();
    } else
        m_notepadPreview->hide();
}

// Context menu ---------------------------------------------------------------------------------

QList<QHMenuItem> FloatingWidgetManager::makeMenuItems()
{
    // Hiding is offered only when it would change something: not with the preference off, and not
    // while a hidden hour is running.
    const bool canHide = m_isWidgetVisible && !m_hiddenUntil;
    const bool canCopy = m_deps.canCopyLastTranscript && m_deps.canCopyLastTranscript();
    // Both the stored flag and the live activity are asked, because the stored one is updated
    // through a queued signal and can lag a moment behind.
    const auto model = FloatingWidgetMenuModel::make(canHide, m_isDictationActive || m_dictation->isDictationActive(),
                                                     m_deps.audioInputs, canCopy, m_state->meetingPill());
    const QPointer self(this);
    FloatingWidgetMenuActions actions;
    actions.hideForAnHour = [self] { if (self) self->hideForAnHour(); };
    actions.selectMicrophone = [self](const MicrophoneChoice &choice) {
        if (self && self->m_deps.selectMicrophone)
            self->m_deps.selectMicrophone(choice);
    };
    actions.openSettings = [self] { if (self) self->openSettings(); };
    actions.openHistory = [self] { if (self) self->openHistory(); };
    actions.copyLastTranscript = [self] {
        if (self && self->m_deps.copyLastTranscript)
            self->m_deps.copyLastTranscript();
    };
    const auto meeting = [self](FloatingWidgetState::MeetingMenuAction action) {
        if (self)
            self->m_state->meetingMenuAction(action);
    };
    actions.takeMeetingNotes = [meeting] { meeting(FloatingWidgetState::MeetingMenuAction::start); };
    actions.showNotepad = [self] { if (self) self->m_state->showNotepad(); };
    actions.pauseOrResumeMeeting = [meeting] { meeting(FloatingWidgetState::MeetingMenuAction::pauseOrResume); };
    actions.stopMeetingNotes = [meeting] { meeting(FloatingWidgetState::MeetingMenuAction::stop); };
    return menuItems(model, actions);
}

// The items are built anew at each opening, so their state matches the moment of the click. The
// close callback is what tells the views that the menu has gone.
void FloatingWidgetManager::showMenu(QPointF point)
{
    QHMenuWindow &window = m_deps.menuWindow ? *m_deps.menuWindow : QHMenuWindow::shared();
    const QPointer self(this);
    window.show(makeMenuItems(), point.toPoint(), [self] {
        qCDebug(lcWidgetControl) << "Floating widget menu closed";
        if (self)
            self->m_state->setMenuOpen(false);
    });
    // Asked of the window after the call to show, so a menu that did not open is not recorded as
    // open.
    m_state->setMenuOpen(window.isOpen());
    qCDebug(lcWidgetControl) << "Floating widget menu at" << point << (window.isOpen() ? "open" : "not open");
}

// Collects the current inputs without changing anything, so it can be asked freely; visibility,
// placement, click handling and pointer tracking all use this one answer. A drag counts until its
// session is destroyed, including the time in which its overlay fades out.
bool FloatingWidgetManager::shouldShowWidget() const
{
    WidgetVisibilityInputs in;
    in.dragging = m_dragSession != nullptr;
    in.dictationActive = m_isDictationActive;
    in.onboarding = m_onboarding;
    in.meeting = m_state->meetingNotice() || m_state->meetingPill();
    in.localNotice = m_state->localNotice().has_value();
    in.frontmostPaused = m_frontmostPaused;
    in.alwaysShow = m_isWidgetVisible;
    in.hiddenUntil = m_hiddenUntil;
    in.now = m_clock.now();
    return decideWidgetVisibility(in);
}

// The common end of nearly every input change: the caller stores its new value first, then calls
// this. It is harmless to repeat, and it emits its signal even when the outcome is the same as
// before.
void FloatingWidgetManager::refreshVisibility(const QString &reason)
{
    const WidgetSignpost signpost("Widget visibility");
    const bool shown = shouldShowWidget();
    if (shown) {
        // Placed before it is shown, so the panel does not appear at its old position and then
        // jump.
        applyPlacement(reason);
        if (m_panel) {
            // The new generation makes the finished handler of an earlier fade do nothing, so a
            // fade that was ending cannot hide the panel just shown. The opacity is restored
            // because a stopped fade leaves it part of the way down.
            ++m_fadeGeneration;
            if (m_fade)
                m_fade->stop();
            m_panel->setWindowOpacity(1);
            // Shown without activation: the panel's flags and attribute keep the focus where it is.
            if (!m_panel->isVisible())
                m_panel->show();
            raiseWidgetWindows();
        }
    } else {
        fadeOutPanel();
    }
    updateCursorTracking();
    updateMouseTransparency();
    Q_EMIT visibilityRefreshed(reason, shown);
}

void FloatingWidgetManager::raiseWidgetWindows()
{
    // No window manager layers these windows: the last raised is on top. The widget goes above
    // the notepad preview, and the drag overlay and an open context menu above the widget.
    if (!m_panel)
        return;
    m_panel->raise();
    if (m_dragOverlay)
        m_dragOverlay->raise();
    QHMenuWindow &menu = m_deps.menuWindow ? *m_deps.menuWindow : QHMenuWindow::shared();
    if (menu.isOpen()) {
        for (QWidget *popup : menu.popups())
            popup->raise();
    }
}

// Safe to call again during a fade: the running one is stopped and its generation outdated, and a
// new one takes over from the opacity reached so far.
void FloatingWidgetManager::fadeOutPanel()
{
    if (!m_panel || !m_panel->isVisible())
        return;
    const qint64 generation = ++m_fadeGeneration;
    // Without a compositor the window's opacity has no effect: hide at once.
    if (m_platform->reduceMotion() || !m_panel->isTranslucent()) {
        m_panel->hide();
        return;
    }
    if (m_fade)
        m_fade->stop();
    auto *fade = new QPropertyAnimation(m_panel, "windowOpacity", m_panel);
    fade->setDuration(int(std::chrono::duration_cast<std::chrono::milliseconds>(fadeOutDuration).count()));
    // No start value is set, so Qt starts from the window's current opacity. A panel already faded
    // to 0.4 goes from 0.4 to 0 and does not flash back to full.
    fade->setEndValue(0.0);
    // The platform's ease-out, as the kit's token draws it.
    fade->setEasingCurve(easingCurve(QHMotion::easeOut));
    connect(fade, &QPropertyAnimation::finished, this, [self = QPointer(this), generation] {
        if (!self || !self->m_panel || self->m_fadeGeneration != generation)
            return;
        // Hidden before the opacity is put back, otherwise the faded panel would flash up at full
        // strength for a moment.
        self->m_panel->hide();
        self->m_panel->setWindowOpacity(1);
    });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Works out which part of the panel takes clicks. The shape goes to the platform only when the
// tracker returns one; otherwise the shape already applied stays.
void FloatingWidgetManager::updateMouseTransparency()
{
    if (!m_panel)
        return;
    WidgetMouseTransparency::Inputs in;
    in.shown = shouldShowWidget();
    in.onboardingCompleted = m_onboarding == WidgetOnboardingPresence::completed;
    // The mouse button is asked about only when the answer matters, which is when the widget is
    // shown and onboarding is completed.
    in.buttonHeld = in.shown && in.onboardingCompleted && m_platform->isMouseButtonHeld();
    in.hitRegions = &m_state->hitRegions();
    if (const auto shape = m_transparency.update(in))
        m_platform->setInputShape(m_panel, *shape);
    // A held button keeps the shape until its release, and no event tells of a release made over
    // another window: look again until the button is up, so the shape catches up then.
    if (in.buttonHeld && !m_releaseCheck
        && WidgetMouseTransparency::shapeOf(m_state->hitRegions()) != m_transparency.appliedShape()) {
        m_releaseCheck = m_clock.callAfter(releaseCheckInterval, this, [this] {
            // The finished task is dropped first, because the call below arms a new check only
            // when none is stored. While the button stays down and the shapes differ, this repeats
            // at each interval.
            m_releaseCheck.reset();
            updateMouseTransparency();
        });
    }
}

void FloatingWidgetManager::applyBoundingShape()
{
    // A translucent panel needs no shape while a compositor blends it, and is cut to what is
    // drawn when none runs (its clear pixels would show black). An opaque panel keeps its shape
    // even once a compositor starts: its window has no alpha channel to fall back on.
    if (!m_panel)
        return;
    if (m_panel->isTranslucent() && m_platform->hasCompositor()) {
        // The shape is removed only if one was set before, so a composited panel whose regions
        // change often sends no needless requests to the platform.
        if (m_boundingShaped)
            m_platform->setBoundingShape(m_panel, {});
        m_boundingShaped = false;
        return;
    }
    m_boundingShaped = true;
    // The drawn outline, not the click areas with their invisible margins; a view that reports
    // no outline is cut to its hit regions.
    const std::vector<QRect> &outline = m_state->outlineShape();
    m_platform->setBoundingShape(m_panel, outline.empty() ? WidgetMouseTransparency::shapeOf(m_state->hitRegions()) : outline);
}

// The new value is stored before anything else because the visibility pass reads it. When
// dictation starts, a local notice is cleared and a drag still following the pointer is cancelled
// before the panel is refreshed.
void FloatingWidgetManager::dictationActivityChanged()
{
    const bool active = m_dictation->isDictationActive();
    if (active == m_isDictationActive)
        return;
    m_isDictationActive = active;
    if (active) {
        clearLocalNotice();
        cancelDrag();
        refreshVisibility(QStringLiteral("dictation shown"));
    } else {
        refreshVisibility(QStringLiteral("dictation ended"));
    }
}

// Placement ------------------------------------------------------------------------------------

FloatingWidgetPlacementMode FloatingWidgetManager::placementMode(const FloatingWidgetScreenSnapshot &snapshot)
{
    // The same snapshot as last time gets the remembered mode at once, and a background check
    // follows to see if it still holds. If a window has hidden the chrome since, this call still
    // returns Desktop; the check then stores ChromeHidden and places the panel again.
    if (m_modeCache && m_modeCache->first == snapshot) {
        schedulePlacementModeCheck(snapshot);
        return m_modeCache->second;
    }
    const auto windows = m_platform->windowServer().onScreenWindows();
    std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> display;
    if (windows)
        display = toDisplaySpace(*windows, WidgetScreenSpace::current());
    const auto mode = m_chromeResolver.isChromeHidden(snapshot, display) ? FloatingWidgetPlacementMode::ChromeHidden
                                                                          : FloatingWidgetPlacementMode::Desktop;
    // One entry is kept, so going to another display, or a change in the snapshot, makes the next
    // call work the mode out on the spot.
    m_modeCache = std::pair(snapshot, mode);
    return mode;
}

// Everything the background step needs is copied beforehand, including the screen space, so it
// does not read the manager's fields while they may be changing.
void FloatingWidgetManager::schedulePlacementModeCheck(const FloatingWidgetScreenSnapshot &snapshot)
{
    // A later request outdates the earlier ones. If checks 7 and 8 are both waiting, the answer of
    // 7 is dropped when it arrives and only 8 may change the cache.
    const qint64 serial = ++m_chromeCheckSerial;
    const QPointer self(this);
    const auto platform = m_platform;
    const auto resolver = m_chromeResolver;
    const auto space = WidgetScreenSpace::current();
    m_chromeExecutor->post([self, platform, resolver, space, snapshot, serial] {
        const auto windows = platform->windowServer().onScreenWindows();
        std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> display;
        if (windows)
            display = toDisplaySpace(*windows, space);
        const auto mode = resolver.isChromeHidden(snapshot, display) ? FloatingWidgetPlacementMode::ChromeHidden
                                                                      : FloatingWidgetPlacementMode::Desktop;
        // Posted to the application object because the manager may be gone by then; the guarded
        // pointer is tested once the call is back on the application's thread.
        QMetaObject::invokeMethod(qApp, [self, snapshot, serial, mode] {
            // A newer check, or another display since, drops this answer.
            if (!self || self->m_chromeCheckSerial != serial || !self->m_modeCache || !(self->m_modeCache->first == snapshot))
                return;
            const auto old = self->m_modeCache->second;
            // Stored before placing again, because applyPlacement reads the mode from this cache.
            // That pass starts one more check, which finds the same mode and ends the chain.
            self->m_modeCache->second = mode;
            if (old != mode)
                self->applyPlacement(QStringLiteral("chrome visibility changed"));
        });
    });
}

// Places the panel now and once more after a delay, since screen and window data can still be
// changing when the event arrives. A newer call replaces the pending second pass.
void FloatingWidgetManager::refreshPlacement(const QString &reason)
{
    applyPlacement(reason);
    m_settledPass = m_clock.callAfter(settleDelay, this, [this, reason] {
        applyPlacement(reason + QStringLiteral(" settled"));
    });
}

// Moves the panel to the display chosen from the pointer and the windows. It does nothing while
// the widget should be hidden, so showing the panel has to go through a pass that places it.
void FloatingWidgetManager::applyPlacement(const QString &reason)
{
    const WidgetSignpost signpost("Widget placement");
    if (!m_panel || !shouldShowWidget())
        return;
    const QPointF pointer = m_platform->pointerPosition();
    const auto windows = m_platform->windowServer().onScreenWindows();
    QScreen *screen = targetScreen(m_panel, pointer, windows);
    if (!screen)
        return; // no screen at all: nothing to place on
    const WidgetScreenSpace space = WidgetScreenSpace::current();
    const FloatingWidgetScreenSnapshot snapshot = snapshotScreen(screen, space, windows);
    const auto mode = placementMode(snapshot);
    const auto placement = m_placementResolver.placement(snapshot, mode, m_edge);
    // Recorded even when the panel stays put, so the pointer loop does not take the same display
    // for a new one at its next tick.
    m_lastCursorScreen = currentCursorScreenIdentity(pointer);
    // An unchanged placement ends here without a move, a log line or a signal, which makes
    // frequent calls cheap and lets listeners count real moves.
    if (m_lastPlacement && *m_lastPlacement == placement)
        return;
    m_lastPlacement = placement;
    const QPointF topLeft = space.panelTopLeft(placement.origin, QSizeF(FloatingWidgetPanel::width, FloatingWidgetPanel::height));
    m_panel->move(topLeft.toPoint());
    // The native window exists only once Qt has created it, so before the first show there is no
    // handle to assign to the screen.
    if (m_panel->windowHandle() && m_panel->windowHandle()->screen() != screen)
        m_panel->windowHandle()->setScreen(screen);
    updateMouseTransparency();
    qCDebug(lcWidgetControl, "Floating widget moved [%s] to display %s using %s", qUtf8Printable(reason),
            qUtf8Printable(placement.displayID ? QString::number(*placement.displayID) : QStringLiteral("nil")),
            qUtf8Printable(modeName(placement.placementMode)));
    Q_EMIT placementApplied(reason);
}

void FloatingWidgetManager::updateCursorTracking()
{
    // The pointer loop runs only while the widget is shown and there is another screen to go to.
    const bool wanted = shouldShowWidget() && QGuiApplication::screens().size() > 1;
    // Starts or stops the timer only when the need has changed, so calling this again leaves a
    // running timer and its rhythm alone.
    if (wanted && !m_trackingTimer) {
        m_trackingTimer = new QTimer(this);
        m_trackingTimer->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(trackingInterval));
        connect(m_trackingTimer, &QTimer::timeout, this, &FloatingWidgetManager::cursorTick);
        m_trackingTimer->start();
    } else if (!wanted && m_trackingTimer) {
        delete m_trackingTimer;
        m_trackingTimer = nullptr;
    }
}

void FloatingWidgetManager::cursorTick()
{
    // During a drag the panel stays where it is, because it holds the mouse grab and the overlay
    // belongs to the display on which the drag began.
    if (!shouldShowWidget() || m_dragSession)
        return;
    const auto identity = currentCursorScreenIdentity(m_platform->pointerPosition());
    // An unknown display never counts as unchanged: with the pointer on no screen, two empty
    // values are equal but the second test fails, so each tick tries to place the panel.
    if (identity == m_lastCursorScreen && identity)
        return;
    m_lastCursorScreen = identity;
    applyPlacement(QStringLiteral("cursor screen changed"));
}

void FloatingWidgetManager::handleWake()
{
    updateCursorTracking();
    refreshPlacement(QStringLiteral("wake"));
    // The boot clock ran on through the sleep: a hidden hour that ended meanwhile ends now.
    refreshVisibility(QStringLiteral("wake"));
}

// Drag -----------------------------------------------------------------------------------------

std::optional<FloatingWidgetScreenSnapshot> FloatingWidgetManager::screenSnapshotAt(QPointF global, bool)
{
    const WidgetScreenSpace space = WidgetScreenSpace::current();
    const auto windows = m_platform->windowServer().onScreenWindows();
    QScreen *screen = nullptr;
    // The display that contains the point comes first; the general choice of target screen is used
    // only when the point lies on none.
    for (QScreen *each : QGuiApplication::screens()) {
        if (frameContains(space.toDesktop(QRectF(each->geometry())), space.pointerToDesktop(global))) {
            screen = each;
            break;
        }
    }
    if (!screen)
        screen = targetScreen(m_panel, global, windows);
    if (!screen)
        return std::nullopt;
    return snapshotScreen(screen, space, windows);
}

// Sets up one drag: it fixes the display and the frame to place in, then creates the session and
// the overlay that draws it.
void FloatingWidgetManager::beginDrag(QPointF point)
{
    // A session lives on until its overlay has faded out, so a new drag cannot start during the
    // end of the last one. Dictation blocks it by the stored flag and by the live state, which may
    // be ahead.
    if (m_dragSession || m_isDictationActive || m_dictation->isDictationActive())
        return;
    const auto snapshot = screenSnapshotAt(point, true);
    if (!snapshot)
        return;
    const auto mode = placementMode(*snapshot);
    const FloatingWidgetDragGeometry geometry{snapshot->frame, mode == FloatingWidgetPlacementMode::ChromeHidden
                                                                   ? snapshot->safeAreaFrame
                                                                   : snapshot->visibleFrame};
    const WidgetScreenSpace space = WidgetScreenSpace::current();
    const QPointF desktop = space.pointerToDesktop(point);
    // Created before the overlay, which keeps a reference to it. The session starts from the
    // current edge, with the pointer already in overlay coordinates.
    m_dragSession = std::make_unique<FloatingWidgetDragSession>(geometry, m_edge, geometry.toOverlay(desktop));
    // Nothing can be translucent without a compositor: the overlay shows the display as it was.
    const QRect globalFrame = space.fromDesktop(snapshot->frame).toAlignedRect();
    QPixmap background;
    // The picture is taken before the overlay is shown; afterwards the overlay itself would be in
    // it.
    if (!m_platform->hasCompositor()) {
        QScreen *screen = QGuiApplication::screenAt(globalFrame.center());
        background = m_platform->grabDisplay(screen);
    }
    m_dragOverlay = new FloatingWidgetDragOverlay(*m_dragSession, globalFrame, background, m_platform->reduceMotion(),
                                                 m_clock);
    m_platform->configurePanel(m_dragOverlay);
    // An empty input shape lets the pointer through the overlay, so the pill that started the drag
    // goes on receiving its moves and its release.
    m_platform->setInputShape(m_dragOverlay, {});
    m_dragOverlay->show();
    // Set after the overlay is on screen, so its fade in starts when there is a window to draw it.
    m_dragSession->setShown(true);
    m_state->setDragging(true);
    m_state->dragHintsRemaining = 0;
    if (onDragActiveChanged)
        onDragActiveChanged(true);
}

void FloatingWidgetManager::updateDrag(QPointF point)
{
    // Moves that arrive after the drop or the cancel are ignored, so they cannot change the edge
    // already chosen.
    if (!m_dragSession || m_dragSession->phase() != FloatingWidgetDragSession::Phase::dragging)
        return;
    m_dragSession->moveTo(WidgetScreenSpace::current().pointerToDesktop(point));
}

// Ends a drag on an edge. The panel moves only after the drop delay, which leaves the token time
// to glide; until then the phase is dropping and cancelDrag has no effect.
void FloatingWidgetManager::dropDrag(QPointF point)
{
    if (!m_dragSession || m_dragSession->phase() != FloatingWidgetDragSession::Phase::dragging)
        return;
    // The release point is applied as a last move, so the edge is chosen from where the button
    // went up and not from the move before it.
    updateDrag(point);
    m_dragSession->drop();
    if (onDragActiveChanged)
        onDragActiveChanged(false);
    FloatingWidgetDragSession *session = m_dragSession.get();
    m_dropTask = m_clock.callAfter(dropDelay, this, [this, session] {
        // The pointer is compared with the current session before it is used, so a task left over
        // from another drag does nothing.
        if (m_dragSession.get() != session)
            return;
        // The edge is changed while the session still exists. It keeps the widget counted as
        // shown, so the placement pass inside setEdge is not skipped and the panel moves under the
        // overlay. Without a drop edge the current one is passed, which changes nothing.
        setEdge(session->droppingEdge().value_or(m_edge));
        endDrag();
    });
}

// Ends the drag at once and keeps the edge as it was. Without a drag, or once one is dropping, it
// returns, so callers need not check first.
void FloatingWidgetManager::cancelDrag()
{
    if (!m_dragSession || m_dragSession->phase() != FloatingWidgetDragSession::Phase::dragging)
        return;
    m_dragSession->cancel();
    if (onDragActiveChanged)
        onDragActiveChanged(false);
    endDrag();
}

// Tells the views at once that the drag is over, but keeps the session and the overlay for the end
// delay, because the overlay still reads the session while it fades out.
void FloatingWidgetManager::endDrag()
{
    m_state->setDragging(false);
    if (m_dragSession)
        m_dragSession->setShown(false);
    FloatingWidgetDragSession *session = m_dragSession.get();
    QPointer<FloatingWidgetDragOverlay> overlay = m_dragOverlay;
    m_endTask = m_clock.callAfter(endDelay, this, [this, session, overlay] {
        if (overlay)
            overlay->hide();
        if (m_dragSession.get() != session) {
            // An overlay that no longer belongs to the manager is disposed of here, since nothing
            // else would delete it.
            if (overlay && overlay != m_dragOverlay)
                overlay->deleteLater();
            return;
        }
        // The overlay goes first because it refers to the session. The session must be gone before
        // the visibility pass, which would otherwise still count as dragging and keep a widget on
        // screen that should now be hidden.
        delete m_dragOverlay;
        m_dragSession.reset();
        refreshVisibility(QStringLiteral("drag ended"));
    });
}

} // namespace qh::widget

#include "moc_FloatingWidgetManager.cpp"

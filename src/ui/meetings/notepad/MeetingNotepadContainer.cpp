#include "ui/meetings/notepad/MeetingNotepadContainer.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/coordinator/MeetingWindowArranger.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/MeetingsSetup.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/records/MeetingFolders.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/notepad/MeetingNotepadDock.h"
#include "ui/meetings/notepad/MeetingNotepadPanel.h"
#include "ui/meetings/notepad/MeetingNotepadView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

constexpr int kBannerTop = 56;

// How far the banner's medium shadow reaches past its capsule, in either look.
QMargins bannerShadowReach()
{
    const QMarginsF light = QHShadows::extent(QHShadow::md, false);
    const QMarginsF dark = QHShadows::extent(QHShadow::md, true);
    return QMargins(
        int(std::ceil(std::max(light.left(), dark.left()))), int(std::ceil(std::max(light.top(), dark.top()))),
        int(std::ceil(std::max(light.right(), dark.right()))), int(std::ceil(std::max(light.bottom(), dark.bottom()))));
}

// The split-screen message's capsule with its medium shadow, drawn inside the frame's own
// margins so that the whole banner, shadow and all, fades as one.
class BannerFrame final : public QWidget {
public:
    explicit BannerFrame(QWidget *parent)
        : QWidget(parent)
        , m_reach(bannerShadowReach())
    {}
    const QMargins &reach() const { return m_reach; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
        const QRectF box = QRectF(rect().marginsRemoved(m_reach)).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        QHShadows::paint(p, capsule, QHShadow::md, look);
        p.fillPath(capsule, QHColor::background.resolve(look));
        p.setPen(QPen(QHColor::border.resolve(look), 1));
        p.drawPath(capsule);
    }

private:
    QMargins m_reach;
};

// The banner comes and goes with a quick critically damped spring (a short fade under reduce
// motion).
QHAnimation bannerMotion()
{
    return QHAnimation::spring(0.07905, 1);
}

} // namespace

// A named reader, not a lambda: the store's executor keeps it inside a coroutine frame, which
// needs a type with linkage.
struct NotepadRecordRead {
    QUuid id;
    Result<MeetingRecord> operator()(MeetingStore &store) const { return store.record(id); }
};

QString MeetingNotepadContainer::noCallWindowMessage() { return tr("The call\u2019s window couldn\u2019t be found."); }
QString MeetingNotepadContainer::notTrustedMessage() { return tr("Allow Accessibility for Quillhaven to arrange windows."); }
QString MeetingNotepadContainer::cannotMoveMessage() { return tr("The call\u2019s window can\u2019t be moved (it may be in full screen)."); }
QString MeetingNotepadContainer::unreachableMessage()
{
    return tr("This desktop doesn\u2019t let Quillhaven move the call\u2019s window. Place it beside the notepad yourself.");
}

MeetingNotepadContainer::MeetingNotepadContainer(Services services, QWidget *parent) : QWidget(parent), m_s(std::move(services))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_view = new MeetingNotepadView(m_s.notepad, m_s.clock, m_s.clipboard, m_s.live, this);
    m_view->setSkills(m_s.skills);
    m_view->setDocumentOpener(m_s.openDocument);
    column->addWidget(m_view);
    // Popovers, menus and dialogs opened inside the notepad appear within its window.
    new QHOverlayHost(this, m_s.clock);

    auto *banner = new BannerFrame(this);
    m_bannerFrame = banner;
    auto *bannerRow = new QHBoxLayout(m_bannerFrame);
    bannerRow->setContentsMargins(banner->reach() + QMargins(12, 8, 12, 8));
    m_banner = new ListText(QString(), QHTextStyle::caption, QHColor::foreground, m_bannerFrame);
    bannerRow->addWidget(m_banner);
    m_bannerFrame->hide();
    m_bannerFade = new QGraphicsOpacityEffect(m_bannerFrame);
    m_bannerFade->setOpacity(0);
    m_bannerFrame->setGraphicsEffect(m_bannerFade);
    m_bannerMotion = new QHAnimator(this, 0, m_s.clock);
    connect(m_bannerMotion, &QHAnimator::valueChanged, this, [this](double opacity) {
        m_bannerFade->setOpacity(std::clamp(opacity, 0.0, 1.0));
        if (opacity <= 0 && !m_message)
            m_bannerFrame->hide();
    });

    QPointer<MeetingCoordinator> coordinator = &m_s.coordinator;
    const auto task = [](auto make) { return [make] { (void)make(); }; };
    m_actions.pause = task([coordinator]() -> QCoro::Task<void> {
        if (coordinator)
            co_await coordinator->pause();
    });
    m_actions.resume = task([coordinator]() -> QCoro::Task<void> {
        if (coordinator)
            co_await coordinator->resume();
    });
    m_actions.stop = task([coordinator]() -> QCoro::Task<void> {
        if (coordinator)
            co_await coordinator->stop(MeetingCaptureJournal::StopReason::User);
    });
    m_actions.allowSystemAudio = task([coordinator]() -> QCoro::Task<void> {
        if (coordinator)
            co_await coordinator->handle(meetings::MeetingNoticeAction::of(meetings::MeetingNoticeAction::Kind::AllowSystemAudio));
    });
    m_actions.open = [this] {
        if (const auto id = m_s.notepad.meetingID(); id && m_s.onOpen)
            m_s.onOpen(*id);
    };
    m_actions.togglePin = [this] { m_s.panel.setPinned(!m_s.panel.isPinned()); };
    m_actions.dock = [this] {
        // Docked first, so the move is not taken for the user leaving the dock.
        m_s.panel.setDocked(true);
        m_s.panel.dock();
    };
    m_actions.splitScreen = [this] { splitScreen(); };
    m_actions.connectCalendar = [this] {
        if (m_s.setup)
            m_s.setup->connectCalendar();
    };
    m_view->setActions(m_actions);
    m_view->setLiveLevels([this] { return liveLevels(); });

    connect(&m_s.coordinator, &MeetingCoordinator::stateChanged, this, &MeetingNotepadContainer::refresh);
    connect(&m_s.coordinator, &MeetingCoordinator::snapshotChanged, this, &MeetingNotepadContainer::refresh);
    connect(&m_s.coordinator, &MeetingCoordinator::othersInaudibleChanged, this, &MeetingNotepadContainer::refresh);
    connect(&m_s.notepad, &MeetingNotepad::changed, this, &MeetingNotepadContainer::refresh);
    connect(&m_s.panel, &MeetingNotepadPanel::isPinnedChanged, this, &MeetingNotepadContainer::refresh);
    connect(&m_s.panel, &MeetingNotepadPanel::isDockedChanged, this, &MeetingNotepadContainer::refresh);
    connect(&m_s.panel, &MeetingNotepadPanel::focusRequestChanged, this,
            [this] { m_view->setFocusRequest(m_s.panel.focusRequest()); });
    if (m_s.preferences)
        connect(m_s.preferences, &MeetingPreferences::changed, this, &MeetingNotepadContainer::refresh);
    if (m_s.setup)
        connect(m_s.setup, &MeetingsSetup::calendarChanged, this, &MeetingNotepadContainer::refresh);
    // The ended notice follows the meeting's record: its transcript and notes as they land.
    if (m_s.library) {
        connect(m_s.library, &MeetingsLibrary::entriesChanged, this, &MeetingNotepadContainer::refresh);
        connect(m_s.library, &MeetingsLibrary::digestsChanged, this, &MeetingNotepadContainer::refresh);
    }
    refresh();
    tick();
}

MeetingNotepadContainer::~MeetingNotepadContainer() = default;

MeetingNotepadStatus MeetingNotepadContainer::statusNow() const
{
    // With AI notes on, notes are on their way once the meeting's transcript holds words enough
    // for them, until its record says otherwise; AI that can't be used yet only makes them wait.
    const bool notes = m_s.preferences && m_s.preferences->notesWithAI();
    return MeetingNotepadStatus::at(
        MeetingNotepadStatus::inputsOf(m_s.coordinator, m_s.notepad, notes, m_s.library, aiUnavailable().isEmpty()),
        m_s.clock.wallNow());
}

std::pair<float, float> MeetingNotepadContainer::liveLevels() const
{
    const auto &session = m_s.coordinator.session();
    if (!session)
        return {MeetingNotepadStatus::kSilence, MeetingNotepadStatus::kSilence};
    const auto levels = session->levels();
    if (!levels)
        return {MeetingNotepadStatus::kSilence, MeetingNotepadStatus::kSilence};
    const auto &snapshot = m_s.coordinator.snapshot();
    const bool system = snapshot && snapshot->capturesSystemAudio;
    return {levels->microphone, system ? levels->system : MeetingNotepadStatus::kSilence};
}

AIFeatureAvailability MeetingNotepadContainer::askAvailability() const
{
    if (!m_ask)
        return AIFeatureAvailability::unavailable;
    return m_s.preferences && m_s.preferences->notesWithAI() ? AIFeatureAvailability::on : AIFeatureAvailability::offByUser;
}

QString MeetingNotepadContainer::aiUnavailable() const
{
    return m_s.aiUnavailable ? m_s.aiUnavailable() : QString();
}

void MeetingNotepadContainer::tick()
{
    // The elapsed time moves once a second even when nothing publishes, while a recording's
    // notepad is shown: a hidden one, or one of a paused or finished meeting, wakes nobody, and
    // the status is read again when it shows or the meeting changes.
    const MeetingNotepadStatus status = statusNow();
    m_view->setStatus(status);
    if (!isVisible() || status.phase != MeetingNotepadStatus::Phase::Recording)
        m_tick.reset();
    else if (!m_tick)
        m_tick = m_s.clock.callAfter(std::chrono::seconds(1), this, [this] {
            m_tick.reset();
            tick();
        });
}

void MeetingNotepadContainer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tick.reset();
}

void MeetingNotepadContainer::refresh()
{
    if (m_s.notepad.meetingID() != m_loadedMeeting)
        loadContext();
    tick();
    m_view->setPinned(m_s.panel.isPinned());
    m_view->setDocked(m_s.panel.isDocked());
    m_view->setCalendarConnected(!m_s.setup || m_s.setup->calendar() == MeetingsSetup::Calendar::Connected);
    m_view->setAsk(m_ask, askAvailability());
}

void MeetingNotepadContainer::loadContext()
{
    const std::optional<QUuid> id = m_s.notepad.meetingID();
    m_loadedMeeting = id;
    const quint64 generation = ++m_generation;
    m_ask = id && m_s.makeAsk ? m_s.makeAsk(*id) : nullptr;
    m_view->setAsk(m_ask, askAvailability());
    m_view->setLastTime(std::nullopt);
    const auto &snapshot = m_s.coordinator.snapshot();
    if (!id || !snapshot || snapshot->id != *id || !m_s.library || !m_s.store)
        return;
    (void)loadRecap(this, generation, *id, *snapshot, m_s.coordinator.meetingEventID());
}

QCoro::Task<Result<MeetingRecord>> MeetingNotepadContainer::readRecord(MeetingStore &store, QUuid id)
{
    return store.run(NotepadRecordRead{id});
}

QCoro::Task<void> MeetingNotepadContainer::loadRecap(QPointer<MeetingNotepadContainer> self, quint64 generation, QUuid id,
                                                    MeetingCoordinator::Snapshot snapshot, std::optional<QString> eventID)
{
    auto record = co_await readRecord(*self->m_s.store, id);
    if (!self || self->m_generation != generation)
        co_return;
    MeetingSeriesKey key;
    if (record) {
        key.externalID = record->calendarSeriesID;
        key.itemID = record->calendarEventID;
        key.calendarID = record->calendarID;
        key.title = record->calendarTitle;
    } else {
        // Unreadable record: the coordinator's event and the snapshot's title instead.
        key.itemID = eventID;
        key.title = snapshot.title;
    }
    auto last = co_await self->m_s.library->lastTime(key, snapshot.startedAt);
    // A newer meeting on the notepad meanwhile: this recap is not its.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_view->setLastTime(last);
}

void MeetingNotepadContainer::splitScreen()
{
    const auto &holder = m_s.coordinator.meetingHolder();
    if (!holder || holder->bundleID.isEmpty()) {
        showMessage(noCallWindowMessage());
        return;
    }
    qint32 pid = holder->mainPID.value_or(holder->pid);
    if (m_s.runningProcess) {
        if (const auto running = m_s.runningProcess(holder->bundleID))
            pid = *running;
    }
    m_s.panel.setDocked(true);
    m_s.panel.dock();
    const auto frames = m_s.panel.currentFrames();
    if (!frames || !m_s.arranger)
        return;
    QWidget *window = m_s.panel.window();
    const double ratio = window && window->windowHandle() ? window->windowHandle()->devicePixelRatio() : 1.0;
    // The window mover speaks the X server's pixels, scaled from the notepad's screen's corner.
    const QScreen *screen = window ? window->screen() : nullptr;
    const QRect screenFrame = screen ? screen->geometry() : QRect();
    const QRect notepad = notepad_dock::rootPixels(frames->first, screenFrame, ratio);
    const QRect visible = notepad_dock::rootPixels(frames->second, screenFrame, ratio);
    switch (m_s.arranger->arrange(pid, notepad, visible, ratio)) {
    case MeetingWindowArranger::Outcome::Arranged: break;
    case MeetingWindowArranger::Outcome::NotTrusted:
        showMessage(notTrustedMessage());
        if (m_s.openAccessibilitySettings)
            m_s.openAccessibilitySettings();
        break;
    case MeetingWindowArranger::Outcome::NotMovable: showMessage(cannotMoveMessage()); break;
    case MeetingWindowArranger::Outcome::Unreachable: showMessage(unreachableMessage()); break;
    }
}

void MeetingNotepadContainer::showMessage(const QString &text)
{
    m_message = text;
    m_banner->setText(text);
    // Heard as well as drawn: the focus stays where it was, so nothing would read the banner.
    QHAnnouncer::announceFrom(this, text);
    m_bannerFrame->show();
    m_bannerFrame->raise();
    placeBanner();
    m_bannerMotion->animate(1, bannerMotion(), QHReducedMotion::Fade);
    // A newer message keeps its own four seconds: only the same text is cleared.
    m_messageTimer = m_s.clock.callAfter(kMessageDuration, this, [this, text] {
        if (m_message != text)
            return;
        m_message.reset();
        m_bannerMotion->animate(0, bannerMotion(), QHReducedMotion::Fade);
        if (m_bannerMotion->value() <= 0)
            m_bannerFrame->hide();
    });
}

double MeetingNotepadContainer::bannerOpacity() const
{
    return m_bannerFrame->isHidden() ? 0 : m_bannerFade->opacity();
}

void MeetingNotepadContainer::placeBanner()
{
    // The capsule's top sits 56 px down; its shadow's reach lies around it.
    const QMargins reach = static_cast<BannerFrame *>(m_bannerFrame)->reach();
    const QSize size = m_bannerFrame->sizeHint().boundedTo(QSize(width() - 24 + reach.left() + reach.right(), 200));
    const int h = m_bannerFrame->heightForWidth(size.width()) > 0 ? m_bannerFrame->heightForWidth(size.width()) : size.height();
    m_bannerFrame->setGeometry((width() - size.width()) / 2, kBannerTop - reach.top(), size.width(), h);
}

void MeetingNotepadContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBanner();
}

void MeetingNotepadContainer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    tick();
    // The stored appearance and pointer choices, applied to the notepad's own window once it
    // has one: the notepad is a window of its own, out of the main window's reach.
    if (!m_appearanceApplied && m_s.defaults) {
        m_appearanceApplied = true;
        QWidget *root = window();
        (new AppAppearanceAnchor(root))->followSetting(*m_s.defaults);
        new QHPointerPreference(*m_s.defaults, root, root);
    }
}

} // namespace qh

#include "moc_MeetingNotepadContainer.cpp"

/*
 * Keeps three observable states, for system audio, speech models and calendar, in step with the
 * preferences and with the asynchronous operations supplied as dependencies. A public action
 * typically sets an in-progress state, starts a coroutine and lets it go; the outcome then arrives
 * through a private setter that emits the signal. After each wait the coroutines test the shared
 * `m_alive` flag before they touch a member, because the object may have been destroyed meanwhile.
 * A dependency that is not set has its step skipped.
 */
#include "meetings/feature/MeetingsSetup.h"

#include "core/AppDefaults.h"
#include "core/Logging.h"
#include "meetings/feature/MeetingPreferences.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

namespace qh {

namespace {
Q_LOGGING_CATEGORY(lcMeetingsSetup, "quillhaven.meetings.feature", QtInfoMsg)
} // namespace

MeetingsSetup::MeetingsSetup(MeetingPreferences &preferences, MeetingFeatureSetupDependencies feature, AppDefaults &defaults,
                             QObject *parent)
    : QObject(parent), m_preferences(preferences), m_feature(std::move(feature)), m_defaults(defaults)
{
    // The initial states are assigned directly, without the setters, so construction emits
    // nothing.
    m_systemAudio = preferences.systemAudioConfirmed() ? SystemAudio::Confirmed : SystemAudio::Needed;
    m_calendarEnabledSeen = preferences.calendarEnabled();
    m_calendar = calendarState(m_calendarEnabledSeen);
    connect(&m_preferences, &MeetingPreferences::changed, this, &MeetingsSetup::preferencesChanged);
}

// The coroutines share ownership of the flag, so they can still read it once this object's members
// are gone.
MeetingsSetup::~MeetingsSetup()
{
    // Running tasks are released, not cancelled: their outcomes find the setup gone.
    *m_alive = false;
}

void MeetingsSetup::preferencesChanged()
{
    // Works in one direction only: a confirmation that is withdrawn does not lower the state.
    if (m_preferences.systemAudioConfirmed())
        setSystemAudio(SystemAudio::Confirmed);
    const bool enabled = m_preferences.calendarEnabled();
    // `changed` arrives for any setting, so the calendar is derived again only when its own switch
    // has moved. Otherwise an unrelated setting could replace Requesting or Denied while a request
    // is running or just refused.
    if (enabled != m_calendarEnabledSeen) {
        m_calendarEnabledSeen = enabled;
        setCalendar(calendarState(enabled));
    }
}

void MeetingsSetup::setSystemAudio(SystemAudio value)
{
    if (m_systemAudio == value)
        return;
    m_systemAudio = value;
    Q_EMIT systemAudioChanged();
}

std::optional<QString> MeetingsSetup::fallbackFor(const Models &models) const
{
    // The fallback is an alternative to a download on offer, so the other kinds have none.
    const bool offered = models.kind == Models::Kind::Missing || models.kind == Models::Kind::Failed;
    return offered && m_feature.fallbackModel ? m_feature.fallbackModel() : std::nullopt;
}

void MeetingsSetup::setModels(const Models &value)
{
    // Any fallback in `value` is overwritten. The signal is emitted even for an equal value,
    // unlike in the other setters.
    m_models = value;
    m_models.fallback = fallbackFor(value);
    Q_EMIT modelsChanged();
}

void MeetingsSetup::refreshFallback()
{
    std::optional<QString> fallback = fallbackFor(m_models);
    if (fallback == m_models.fallback)
        return;
    m_models.fallback = std::move(fallback);
    Q_EMIT modelsChanged();
}

QString MeetingsSetup::withoutDownloadText(const Models &models)
{
    if (!models.fallback)
        return {};
    return QCoreApplication::translate("MeetingsSetup",
                                       "Without the download, %1 transcribes your meetings once you add a dictation "
                                       "language it doesn’t cover, such as Japanese.")
        .arg(*models.fallback);
}

void MeetingsSetup::setCalendar(Calendar value)
{
    if (m_calendar == value)
        return;
    m_calendar = value;
    Q_EMIT calendarChanged();
}

void MeetingsSetup::setSidebarCardShowing(bool showing)
{
    if (m_sidebarCardShowing == showing)
        return;
    m_sidebarCardShowing = showing;
    Q_EMIT sidebarCardShowingChanged();
}

bool MeetingsSetup::needsAttention() const
{
    using K = Models::Kind;
    // Not the opposite of isReady(): with system audio confirmed and the models still Unknown,
    // before the first count, both are false. The calendar counts in neither.
    return m_systemAudio != SystemAudio::Confirmed || m_models.kind == K::Missing || m_models.kind == K::Downloading
        || m_models.kind == K::Failed;
}

bool MeetingsSetup::isReady() const { return m_systemAudio == SystemAudio::Confirmed && m_models.kind == Models::Kind::Ready; }

QCoro::Task<void> MeetingsSetup::refreshModels()
{
    if (m_models.kind == Models::Kind::Downloading || !m_feature.missingModelBytes)
        co_return;
    // Copied into the coroutine's frame, since `m_alive` itself cannot be read once the object is
    // gone.
    const std::shared_ptr<bool> alive = m_alive;
    auto counting = m_feature.missingModelBytes();
    const int64_t missing = co_await std::move(counting);
    // A download may have started during the count, and the result must not overwrite its
    // progress. The flag has to be tested first, as `m_models` is a member.
    if (!*alive || m_models.kind == Models::Kind::Downloading)
        co_return;
    setModels(missing == 0 ? Models::ready() : Models::missing(missing));
}

void MeetingsSetup::startModelDownload()
{
    // Missing, Failed and Unknown may start a download, so this also serves as the retry after a
    // failure.
    if (m_models.kind == Models::Kind::Downloading || m_models.kind == Models::Kind::Ready || !m_feature.installModels)
        return;
    // A total of 1 until the first progress report, unless the missing bytes are known.
    const int64_t total = m_models.kind == Models::Kind::Missing && m_models.missingBytes >= 2 ? m_models.missingBytes : 1;
    // Missing with 5000 bytes begins at 0 of 5000; after Failed, whose missingBytes is 0, it
    // begins at 0 of 1. Downloading must be set before the task starts, because progress reports
    // are dropped in any other state.
    setModels(Models::downloading({0, total}));
    [[maybe_unused]] auto detached = download(m_alive);
}

namespace {
// What the setup tells the user stopped the download.
ModelDownloadCause failureCause(const MeetingInstallError &error)
{
    // Only DownloadFailed brings its own cause. download() deals with lack of space, pausing and
    // cancelling before it asks here.
    switch (error.kind) {
    case MeetingInstallError::Kind::DownloadFailed: return error.cause;
    case MeetingInstallError::Kind::HashMismatch:
    case MeetingInstallError::Kind::SizeMismatch: return ModelDownloadCause::Damaged;
    case MeetingInstallError::Kind::FileSystem: return ModelDownloadCause::DiskError;
    default: return ModelDownloadCause::Unknown;
    }
}
} // namespace

QCoro::Task<void> MeetingsSetup::download(std::shared_ptr<bool> alive)
{
    QPointer<MeetingsSetup> self(this);
    auto progress = [self, alive](MeetingModelProgress p) {
        // The handler may run on any thread, so it only posts the report; the state is read and
        // changed when the main thread's event loop delivers it.
        QMetaObject::invokeMethod(
            self.data(),
            [self, alive, p] {
                // A report still queued when the download ends is dropped here. Without the kind
                // test it would turn Ready or Failed back into Downloading.
                if (*alive && self && self->m_models.kind == Models::Kind::Downloading)
                    self->setModels(Models::downloading(p));
            },
            Qt::QueuedConnection);
    };
    auto installing = m_feature.installModels(progress);
    const MeetingModelStore::Outcome outcome = co_await std::move(installing);
    if (!*alive)
        co_return;
    if (!outcome) {
        const MeetingInstallError &error = outcome.error();
        switch (error.kind) {
        case MeetingInstallError::Kind::NotEnoughSpace:
            setModels(Models::failedSpace(error.bytesNeeded));
            co_return;
        // The state stays at Downloading.
        case MeetingInstallError::Kind::Paused:
            co_return; // the store paused for the quit: the download goes on at the next launch
        case MeetingInstallError::Kind::Cancelled:
            break; // recounted like a finished one
        default:
            qCWarning(lcMeetingsSetup).noquote() << LogEvent(QStringLiteral("meeting_models_download_failed"))
                                                        .add(QStringLiteral("kind"), int(error.kind))
                                                        .add(QStringLiteral("path"), error.path)
                                                        .add(QStringLiteral("cause"), int(error.cause));
            setModels(Models::failedDownload(failureCause(error)));
            co_return;
        }
    }
    // A finished installation is counted again, not taken for complete: any bytes left lead back
    // to Missing. refreshModels() cannot do this, as it returns at once while the state is
    // Downloading.
    int64_t missing = 0;
    if (m_feature.missingModelBytes) {
        auto counting = m_feature.missingModelBytes();
        missing = co_await std::move(counting);
        if (!*alive)
            co_return;
    }
    setModels(missing == 0 ? Models::ready() : Models::missing(missing));
}

QCoro::Task<void> MeetingsSetup::resumeRequestedDownload()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto refreshing = refreshModels();
    co_await std::move(refreshing);
    // Only Missing goes on: there is nothing to resume when the models are ready or another caller
    // has begun the download during the count.
    if (!*alive || m_models.kind != Models::Kind::Missing || !m_feature.downloadWasRequested)
        co_return;
    auto asking = m_feature.downloadWasRequested();
    const bool requested = co_await std::move(asking);
    // startModelDownload() tests the state again, which covers a download begun during this wait.
    if (*alive && requested)
        startModelDownload();
}

void MeetingsSetup::checkSystemAudio()
{
    if (m_systemAudio == SystemAudio::Checking || m_systemAudio == SystemAudio::Confirmed || !m_feature.probeSystemAudio)
        return;
    setSystemAudio(SystemAudio::Checking);
    // Cancelling the earlier source before replacing it makes probe() ignore a late result that
    // belongs to it.
    if (m_probe)
        m_probe->cancel();
    m_probe = std::make_unique<CancellationSource>();
    [[maybe_unused]] auto detached = probe(m_probe->token(), m_alive);
}

QCoro::Task<void> MeetingsSetup::probe(CancellationToken token, std::shared_ptr<bool> alive)
{
    auto probing = m_feature.probeSystemAudio(token);
    const SystemAudioProbeResult result = co_await std::move(probing);
    if (!*alive || token.isCancelled())
        co_return;
    switch (result) {
    case SystemAudioProbeResult::Heard:
        // Stored before the state changes. If this publishes `changed`, preferencesChanged() has
        // already set Confirmed and the next line does nothing.
        m_preferences.confirmSystemAudio(QDateTime::currentDateTimeUtc());
        setSystemAudio(SystemAudio::Confirmed);
        break;
    case SystemAudioProbeResult::Silent:
        setSystemAudio(SystemAudio::NotConfirmed);
        break;
    case SystemAudioProbeResult::Unavailable:
        setSystemAudio(SystemAudio::Unavailable);
        break;
    }
}

MeetingsSetup::Calendar MeetingsSetup::calendarState(bool enabled) const
{
    if (enabled) {
        // With the calendar switched on, anything short of full access counts as Denied, including
        // access not yet determined or no way to ask.
        const bool full = m_feature.calendarAccess && m_feature.calendarAccess() == CalendarAccess::FullAccess;
        return full ? Calendar::Connected : Calendar::Denied;
    }
    const QVariant skipped = m_defaults.value(calendarSkippedKey);
    // The type is tested because QVariant would also convert a stored text such as "true" to a
    // bool.
    return skipped.typeId() == QMetaType::Bool && skipped.toBool() ? Calendar::Skipped : Calendar::NotConnected;
}

void MeetingsSetup::connectCalendar()
{
    if (m_calendar == Calendar::Requesting)
        return;
    const CalendarAccess access = m_feature.calendarAccess ? m_feature.calendarAccess() : CalendarAccess::NotDetermined;
    if (access == CalendarAccess::Denied || access == CalendarAccess::Restricted) {
        // Switched on although access is refused, so that a later refreshCalendar() that finds
        // full access moves to Connected and starts the calendar.
        m_preferences.setCalendarEnabled(true);
        m_calendarEnabledSeen = true;
        setCalendar(Calendar::Denied);
        if (m_feature.openCalendarSettings)
            m_feature.openCalendarSettings();
        return;
    }
    [[maybe_unused]] auto detached = requestCalendar();
}

QCoro::Task<void> MeetingsSetup::requestCalendar()
{
    const std::shared_ptr<bool> alive = m_alive;
    // With full access already given, nothing is asked and Requesting is not shown.
    const bool full = m_feature.calendarAccess && m_feature.calendarAccess() == CalendarAccess::FullAccess;
    bool granted = full;
    if (!full) {
        // While this state lasts, connectCalendar() and refreshCalendar() return at once. Without
        // a way to ask, `granted` stays false and the result is Denied.
        setCalendar(Calendar::Requesting);
        if (m_feature.requestCalendarAccess) {
            auto asking = m_feature.requestCalendarAccess();
            granted = co_await std::move(asking);
        }
        if (!*alive)
            co_return;
    }
    // Recorded as seen first, so that the preference's own change does not re-derive the state.
    m_calendarEnabledSeen = granted;
    // If the switch was on and access is now refused, deriving the state here would first announce
    // NotConnected or Skipped and then Denied.
    m_preferences.setCalendarEnabled(granted);
    if (granted) {
        setCalendar(Calendar::Connected);
        if (m_feature.startCalendar)
            m_feature.startCalendar();
    } else {
        setCalendar(Calendar::Denied);
    }
}

void MeetingsSetup::skipCalendar()
{
    // The skip is consulted only while the calendar preference is off; calendarState() does not
    // look at it otherwise.
    m_defaults.setValue(calendarSkippedKey, true);
    setCalendar(Calendar::Skipped);
}

void MeetingsSetup::unskipCalendar()
{
    m_defaults.remove(calendarSkippedKey);
    // The stored skip is removed in any case, but a state such as Connected or Requesting is left
    // alone.
    if (m_calendar == Calendar::Skipped)
        setCalendar(Calendar::NotConnected);
}

void MeetingsSetup::refreshCalendar()
{
    if (m_calendar == Calendar::Requesting)
        return;
    const Calendar derived = calendarState(m_preferences.calendarEnabled());
    if (derived == m_calendar)
        return;
    setCalendar(derived);
    // Reached only when the state has changed, so repeated refreshes of a connected calendar do
    // not start it again.
    if (derived == Calendar::Connected && m_feature.startCalendar)
        m_feature.startCalendar();
}

} // namespace qh

#include "moc_MeetingsSetup.cpp"

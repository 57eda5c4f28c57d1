/*
 * Builds a MeetingsSetup on lambdas that stand in for its outside work. The lambdas read the
 * stage's public fields when they are called, so each helper sets the fields first, then calls the
 * setup and runs the event loop so that the result can arrive. They also write back: counters
 * rise, the progress callback is kept, and a successful download clears the missing bytes.
 */
#include "ui/meetings/setup/MeetingsSetupStage.h"

#include "core/AppDefaults.h"
#include "meetings/feature/MeetingPreferences.h"
#include "speech/models/MeetingModelManifest.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDateTime>

#include <chrono>

namespace qh {

MeetingsSetupStage::MeetingsSetupStage()
    : m_defaults(std::make_unique<AppDefaults>(m_dir.filePath(QStringLiteral("settings.conf")), QStringLiteral("Stage")))
    , m_preferences(std::make_unique<MeetingPreferences>(*m_defaults))
{
    MeetingFeatureSetupDependencies d;
    d.missingModelBytes = [this]() -> QCoro::Task<int64_t> { co_return missingBytes; };
    d.installModels = [this](MeetingModelStore::ProgressFn progress) -> QCoro::Task<MeetingModelStore::Outcome> {
        ++downloads;
        // Taken once per download: a later change of installEnd applies to the next download, not
        // to one that already waits.
        const InstallEnd end = installEnd;
        m_progress = progress;
        progress(reported);
        switch (end) {
        case InstallEnd::Waits:
            // Long enough to outlive any screen or test; the setup drops the outcome when it goes.
            co_await QCoro::sleepFor(std::chrono::hours(24));
            co_return MeetingInstallError{MeetingInstallError::Kind::Cancelled, {}, 0};
        case InstallEnd::Succeeds:
            missingBytes = 0;
            co_return MeetingModelStore::Outcome{};
        case InstallEnd::NoSpace:
            co_return MeetingInstallError{MeetingInstallError::Kind::NotEnoughSpace, {}, MeetingModelManifest::bundledDownloadSize()};
        case InstallEnd::Fails:
            co_return MeetingInstallError{MeetingInstallError::Kind::DownloadFailed, {}, 0};
        }
        co_return MeetingModelStore::Outcome{};
    };
    d.probeSystemAudio = [this](CancellationToken) -> QCoro::Task<SystemAudioProbeResult> {
        ++probes;
        co_await QCoro::sleepFor(std::chrono::hours(24));
        co_return SystemAudioProbeResult::Silent;
    };
    d.calendarAccess = [] { return CalendarAccess::FullAccess; };
    d.requestCalendarAccess = [this]() -> QCoro::Task<bool> {
        ++calendarRequests;
        co_return true;
    };
    d.startCalendar = [] {};
    d.openCalendarSettings = [] {};
    d.fallbackModel = [this] { return fallback; };
    // Built last, since it is given the preferences and the defaults. Members go in reverse order,
    // so the setup is destroyed before both and the temporary directory after them.
    m_setup = std::make_unique<MeetingsSetup>(*m_preferences, std::move(d), *m_defaults);
}

MeetingsSetupStage::~MeetingsSetupStage() = default;

void MeetingsSetupStage::modelsReady()
{
    missingBytes = 0;
    QCoro::waitFor(m_setup->refreshModels());
}

void MeetingsSetupStage::modelsMissing(int64_t bytes)
{
    missingBytes = bytes;
    QCoro::waitFor(m_setup->refreshModels());
}

void MeetingsSetupStage::modelsDownloading(int64_t done, int64_t total)
{
    // The install lambda reads installEnd and reported, so both are set before the start. With
    // done 30 and total 100, the setup first finds 100 bytes missing, then the download reports
    // {30, 100} and waits.
    modelsMissing(total);
    installEnd = InstallEnd::Waits;
    reported = {done, total};
    m_setup->startModelDownload();
    // The progress report arrives queued.
    QCoreApplication::processEvents();
}

void MeetingsSetupStage::modelsReport(int64_t done, int64_t total)
{
    reported = {done, total};
    // Empty until a first download has run. Until then the values are only stored, and the next
    // download opens with them.
    if (m_progress)
        m_progress(reported);
    QCoreApplication::processEvents();
}

void MeetingsSetupStage::modelsFailed(bool noSpace)
{
    modelsMissing(MeetingModelManifest::bundledDownloadSize());
    installEnd = noSpace ? InstallEnd::NoSpace : InstallEnd::Fails;
    m_setup->startModelDownload();
    QCoreApplication::processEvents();
}

void MeetingsSetupStage::systemAudioConfirmed()
{
    // A fixed time instead of the clock keeps the stored confirmation the same on every run.
    m_preferences->confirmSystemAudio(QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC));
}

void MeetingsSetupStage::calendarConnected()
{
    m_setup->connectCalendar();
    QCoreApplication::processEvents();
}

} // namespace qh

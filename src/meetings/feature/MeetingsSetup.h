#pragma once

#include "core/Cancellation.h"
#include "meetings/calendar/CalendarStore.h"
#include "meetings/capture/SystemAudioProbe.h"
#include "speech/models/MeetingModelStore.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class AppDefaults;
class MeetingPreferences;

// The operations the setup state starts and follows, supplied by the feature's composition root.
// All are called on the main thread.
struct MeetingFeatureSetupDependencies {
    // Bytes still to download for the meeting models; 0 when installed.
    std::function<QCoro::Task<int64_t>()> missingModelBytes;
    // Installs the models; the progress handler may be called on any thread.
    std::function<QCoro::Task<MeetingModelStore::Outcome>(MeetingModelStore::ProgressFn)> installModels;
    std::function<QCoro::Task<void>()> cancelModels;
    // A model download was asked for earlier and did not finish.
    std::function<QCoro::Task<bool>()> downloadWasRequested;
    // Full access to the chosen calendar sources: there is no prompt, only the answer.
    std::function<QCoro::Task<bool>()> requestCalendarAccess;
    std::function<CalendarAccess()> calendarAccess;
    // Begins using the calendar (watching its sources for changes).
    std::function<void()> startCalendar;
    // Where the user chooses the calendar sources.
    std::function<void()> openCalendarSettings;
    // The system-audio check: a test sound played and listened for on the system track.
    std::function<QCoro::Task<SystemAudioProbeResult>(CancellationToken)> probeSystemAudio;
    // The dictation model (its name as shown) that transcribes meetings without the download once
    // a dictation language is one the download does not cover; none without such a model, or
    // when the languages leave meetings to it already.
    std::function<std::optional<QString>()> fallbackModel;
};

// Whether what meeting notes need is in place (system audio heard once, the meeting speech
// models, the calendar) and its repair on request: it starts the check, the download and the
// calendar connection and turns their outcomes into three observable states. Main thread.
class MeetingsSetup final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingsSetup)

public:
    enum class SystemAudio { Confirmed, Needed, Checking, NotConfirmed, Unavailable };
    enum class Calendar { Connected, NotConnected, Requesting, Denied, Skipped };

    struct Models {
        enum class Kind { Unknown, Missing, Downloading, Failed, Ready };
        enum class Failure { Space, Download };
        Kind kind = Kind::Unknown;
        int64_t missingBytes = 0;          // Missing
        MeetingModelProgress progress;     // Downloading
        Failure failure = Failure::Download; // Failed
        int64_t spaceNeeded = 0;           // Failed with Space
        ModelDownloadCause cause = ModelDownloadCause::Unknown; // Failed with Download: what stopped it
        std::optional<QString> fallback; // Missing, Failed: the dependencies' fallbackModel when set
        bool operator==(const Models &) const = default;

        static Models missing(int64_t bytes) { return {Kind::Missing, bytes, {}, Failure::Download, 0}; }
        static Models downloading(MeetingModelProgress p) { return {Kind::Downloading, 0, p, Failure::Download, 0}; }
        static Models failedSpace(int64_t needed) { return {Kind::Failed, 0, {}, Failure::Space, needed}; }
        static Models failedDownload(ModelDownloadCause cause = ModelDownloadCause::Unknown)
        {
            return {Kind::Failed, 0, {}, Failure::Download, 0, cause};
        }
        static Models ready() { return {Kind::Ready, 0, {}, Failure::Download, 0}; }
    };

    static inline const QString calendarSkippedKey = QStringLiteral("Quillhaven.Meetings.SetupCalendarSkipped");

    MeetingsSetup(MeetingPreferences &preferences, MeetingFeatureSetupDependencies feature, AppDefaults &defaults,
                  QObject *parent = nullptr);
    ~MeetingsSetup() override;

    SystemAudio systemAudio() const { return m_systemAudio; }
    const Models &models() const { return m_models; }
    Calendar calendar() const { return m_calendar; }
    // What the chosen calendar sources allow now (not determined when there is no way to ask).
    CalendarAccess calendarAccess() const
    {
        return m_feature.calendarAccess ? m_feature.calendarAccess() : CalendarAccess::NotDetermined;
    }
    bool sidebarCardShowing() const { return m_sidebarCardShowing; }
    void setSidebarCardShowing(bool showing);

    // System audio not confirmed, or models missing, downloading or failed.
    bool needsAttention() const;
    bool isReady() const;

    QCoro::Task<void> refreshModels();
    void startModelDownload();
    // At start-up: continues a download that was asked for and did not finish.
    QCoro::Task<void> resumeRequestedDownload();
    void checkSystemAudio();
    void connectCalendar();
    void skipCalendar();
    void unskipCalendar();
    // Re-derives the calendar state (the application became active again, sources changed).
    void refreshCalendar();

    Calendar calendarState(bool enabled) const;
    // What meetings can do without the download, and with which model: empty without a fallback.
    static QString withoutDownloadText(const Models &models);
    // The dictation model or languages changed: the fallback of a download on offer follows.
    void refreshFallback();

Q_SIGNALS:
    void systemAudioChanged();
    void modelsChanged();
    void calendarChanged();
    void sidebarCardShowingChanged();

private:
    void setSystemAudio(SystemAudio value);
    void setModels(const Models &value);
    std::optional<QString> fallbackFor(const Models &models) const;
    void setCalendar(Calendar value);
    QCoro::Task<void> download(std::shared_ptr<bool> alive);
    QCoro::Task<void> probe(CancellationToken token, std::shared_ptr<bool> alive);
    QCoro::Task<void> requestCalendar();
    void preferencesChanged();

    MeetingPreferences &m_preferences;
    MeetingFeatureSetupDependencies m_feature;
    AppDefaults &m_defaults;
    SystemAudio m_systemAudio = SystemAudio::Needed;
    Models m_models;
    Calendar m_calendar = Calendar::NotConnected;
    bool m_sidebarCardShowing = false;
    bool m_downloading = false;
    bool m_calendarEnabledSeen = false;
    std::unique_ptr<CancellationSource> m_probe;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qh

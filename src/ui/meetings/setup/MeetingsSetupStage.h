#pragma once

#include "meetings/feature/MeetingsSetup.h"

#include <QTemporaryDir>

#include <memory>

namespace qh {

class AppDefaults;
class MeetingPreferences;

// A meetings setup over temporary settings whose outside work is played by hand: the models'
// missing bytes, a download that reports progress and then waits (or ends as told), a
// system-audio probe that waits, and calendar access that is granted. It counts what was
// asked of it. For the screens and the tests; main thread.
class MeetingsSetupStage {
public:
    enum class InstallEnd { Waits, Succeeds, NoSpace, Fails };

    MeetingsSetupStage();
    ~MeetingsSetupStage();

    AppDefaults &defaults() const { return *m_defaults; }
    MeetingPreferences &preferences() const { return *m_preferences; }
    MeetingsSetup &setup() const { return *m_setup; }

    // Brings the setup's models to a state the way the feature would, events included.
    void modelsReady();
    void modelsMissing(int64_t bytes);
    void modelsDownloading(int64_t done, int64_t total);
    // The running download's next report.
    void modelsReport(int64_t done, int64_t total);
    void modelsFailed(bool noSpace);
    void systemAudioConfirmed();
    void calendarConnected();

    int64_t missingBytes = 0;
    // The dictation model that would transcribe meetings without the download; read at each change.
    std::optional<QString> fallback;
    InstallEnd installEnd = InstallEnd::Waits;
    MeetingModelProgress reported;
    int downloads = 0;
    int probes = 0;
    int calendarRequests = 0;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<MeetingPreferences> m_preferences;
    std::unique_ptr<MeetingsSetup> m_setup;
    MeetingModelStore::ProgressFn m_progress;
};

} // namespace qh

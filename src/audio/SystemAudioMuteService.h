#pragma once

#include "audio/DictationAudioMuting.h"
#include "audio/SystemOutputMuting.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace qh {

class AppDefaults;
class SerialExecutor;

// Silences the default output while the user dictates (mute, or volume to zero where the mute
// cannot be set) and puts it back afterwards. Every change is recorded in "AudioMute.json"
// before the device is touched, and the journal stays until the change is undone, so a change
// left by a crash is undone at the next start.
//
// Threads: the public operations may be called from the main thread; each request runs whole,
// one at a time, on the service's own serial executor (".systemAudioMute").
class SystemAudioMuteService final : public DictationAudioMuting {
public:
    enum class AudibleReason { MeetingRecording, CallInProgress };

    struct MuteSession {
        uint32_t deviceID = 0;
        bool isVolume = false;
        bool wasMuted = false;      // mute change
        bool didMute = false;       // mute change
        OutputVolumes previous;     // volume change
        int64_t restoreFailureCount = 0;
        // The device's UID, read for the journal: a sound server that restarted meanwhile
        // numbers its devices anew, and the restore finds the device by it.
        QString deviceUID;
    };

    // `isMuteEnabled` is asked at every mute request (it must be safe to call from the service's
    // thread). `journalPath` is the app folder's "AudioMute.json".
    SystemAudioMuteService(std::shared_ptr<SystemOutputMuting> outputMuter, std::function<bool()> isMuteEnabled,
                           QString journalPath);
    ~SystemAudioMuteService() override;
    Q_DISABLE_COPY_MOVE(SystemAudioMuteService)

    QCoro::Task<void> muteForDictation() override;
    QCoro::Task<void> restoreAfterDictation() override;
    QCoro::Task<void> setAudibleReasons(std::set<AudibleReason> reasons, int64_t sequence);
    // Started once at launch.
    QCoro::Task<void> undoLeftoverChange();

    static inline const QString kMuteSettingKey = QStringLiteral("Quillhaven.MuteSystemAudioWhileDictating");
    // The enablement check of the application: on only when the user stored true under
    // kMuteSettingKey in `domain` (a registered default alone means off).
    static std::function<bool()> storedSettingCheck(AppDefaults &defaults, QString domain);
    // The journal's place in the app folder.
    static QString journalPath(const QString &applicationSupport);

    // For tests: the session in force (read on the service's thread).
    std::optional<MuteSession> session() const;
    std::set<AudibleReason> audibleReasons() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh

#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

// Audio devices and per-process audio objects are named by 32-bit ids; 0 is never valid.
using AudioObjectID = quint32;

// One process that is an audio client of the system, as the sound server reports it.
struct AudioClient {
    AudioObjectID processObject = 0;
    qint32 pid = 0;
    std::optional<QString> bundleID; // the id the process gave its streams; read only when it records or plays
    bool isRunningInput = false;     // records from a microphone
    bool isRunningOutput = false;    // plays
    QList<AudioObjectID> inputDevices; // the microphones it records from; empty unless it records
    bool activityIsKnown = true;
    bool operator==(const AudioClient &) const = default;
};

// One read of the system's audio clients. Failures are collected, not raised, so that a partial
// picture can be told from a complete one.
struct AudioClientSnapshot {
    struct ReadFailure {
        enum class Kind { ProcessIdentity, ProcessActivity, ProcessList };
        Kind kind = Kind::ProcessList;
        AudioObjectID object = 0;
        bool operator==(const ReadFailure &) const = default;
    };
    // A running application with an id: on Linux, the owner of a top-level window.
    struct Application {
        QString bundleID;
        qint32 pid = 0;
        bool operator==(const Application &) const = default;
    };

    QList<AudioClient> clients;
    QList<ReadFailure> failures;
    QList<Application> applications;
    bool operator==(const AudioClientSnapshot &) const = default;
};

// What a listener set reports: something about the audio clients may have changed.
struct AudioClientChange {
    enum class Kind { Process, Device, Processes, Devices, ServiceRestarted };
    Kind kind = Kind::Processes;
    AudioObjectID object = 0; // process and device
    bool operator==(const AudioClientChange &) const = default;
};

// Reads the system's audio clients afresh on every call. Called on the monitor's thread.
class AudioClientSource {
public:
    virtual ~AudioClientSource() = default;
    virtual AudioClientSnapshot read() = 0;
};

// Notifications of audio-client changes, handed to one handler. Operations are called on the
// monitor's thread; the handler may be called on any thread and must only post.
class AudioClientListening {
public:
    virtual ~AudioClientListening() = default;
    // (Re)creates every listener except those of processes.
    virtual void install() = 0;
    // Keeps process listeners exactly for these processes.
    virtual void watch(const QSet<AudioObjectID> &processes) = 0;
    // Keeps device listeners exactly for the current input devices.
    virtual void refreshDevices() = 0;
};
using AudioClientChangeHandler = std::function<void(AudioClientChange)>;
using AudioClientListeningFactory = std::function<std::unique_ptr<AudioClientListening>(AudioClientChangeHandler)>;

// The process tree, for attributing an audio helper process to the application that owns it.
struct ProcessTree {
    std::function<std::optional<qint32>(qint32 pid)> parentOf;
    std::function<std::optional<QString>(qint32 pid)> executableName;
};

// The application id of an audio client: the id its streams carry, else the id of the window
// owned by the process or its nearest ancestor (a browser's audio child counts as the
// browser), else the name of its executable.
std::optional<QString> resolveAudioClientBundleID(const AudioClient &client,
                                                  const QList<AudioClientSnapshot::Application> &windowOwners,
                                                  const ProcessTree &tree);

} // namespace qh

#pragma once

#include "meetings/detection/MeetingAudioSnapshot.h"

#include <QObject>

#include <memory>

namespace qh {

class Clock;

// Watches which applications hold the microphone or play audio. Listener notifications are
// coalesced into one refresh 150 ms after the first; a poll refreshes every second while
// anything needs watching and every five seconds otherwise. Each refresh reads the audio
// clients, builds a MeetingAudioSnapshot and, only when something changed, logs one line and
// emits.
//
// Threads: the monitor's state lives on the thread it belongs to (its own thread in the
// application, so that a slow sound server never stalls the interface); start(), setRecording()
// and nudge() may be called from any thread and run there. Signals reach receivers on other
// threads queued, in the order of the refreshes that produced them.
class MicrophoneHoldersMonitor : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrophoneHoldersMonitor)

public:
    enum class RefreshReason { Start, Notice, Poll, Nudge };
    static QString reasonName(RefreshReason reason);

    using Resolver = std::function<std::optional<QString>(const AudioClient &)>;

    MicrophoneHoldersMonitor(std::shared_ptr<AudioClientSource> source, AudioClientListeningFactory listeners,
                             Resolver resolve, Clock &clock, qint64 ownPID, QObject *parent = nullptr);
    ~MicrophoneHoldersMonitor() override;

    void start();
    void setRecording(bool recording);
    void nudge();

    // 1 s while a meeting is recorded, a read was partial, something holds the microphone or a
    // call or browser application is open; 5 s otherwise.
    static double pollInterval(const AudioClientSnapshot &snapshot, bool recording, const QList<MicrophoneHolder> &holders);

    // For tests: the state on the monitor's thread.
    bool isStarted() const;
    double currentPollInterval() const;
    QSet<AudioObjectID> watchedProcesses() const;

Q_SIGNALS:
    // The microphone holders of known call and browser applications, when that list changed.
    void holdersChanged(const QList<qh::MicrophoneHolder> &holders);
    // The whole snapshot, when it changed.
    void snapshotChanged(const qh::MeetingAudioSnapshot &snapshot);

private:
    void doStart();
    void refresh(RefreshReason reason);
    void listenerChanged(const AudioClientChange &change);
    void coalescedRefresh();
    void restartTimer();

    std::shared_ptr<AudioClientSource> m_source;
    AudioClientListeningFactory m_listenersFactory;
    Resolver m_resolve;
    Clock &m_clock;
    qint64 m_ownPID;
    std::shared_ptr<void> m_timer;
    std::shared_ptr<void> m_coalesce;
    std::unique_ptr<AudioClientListening> m_listeners;
    QSet<AudioObjectID> m_watched;
    bool m_refreshPending = false;
    bool m_devicesChanged = false;
    bool m_serviceRestarted = false;
    QList<MicrophoneHolder> m_last;
    std::optional<MeetingAudioSnapshot> m_lastSnapshot;
    bool m_recording = false;
    double m_pollInterval = 5.0;
};

} // namespace qh

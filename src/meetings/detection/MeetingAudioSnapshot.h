#pragma once

#include "meetings/detection/AudioClients.h"
#include "meetings/detection/MeetingCatalog.h"

#include <QMetaType>

namespace qh {

// One application that records or plays, all its processes merged.
struct MicrophoneHolder {
    QString bundleID;
    MeetingCatalog::App app;          // kind other, service unknown when the catalogue does not know it
    qint32 pid = 0;                   // the lowest merged process id
    QList<AudioObjectID> inputDevices; // ascending
    bool isRunningInput = false;
    bool isRunningOutput = false;
    bool activityIsKnown = true;      // false too for a holder carried over from a partial read
    std::optional<qint32> mainPID;    // the application's one running process with a window
    bool operator==(const MicrophoneHolder &) const = default;
};

// What the meeting features learn from the system's audio clients at one moment.
struct MeetingAudioSnapshot {
    QList<MicrophoneHolder> holders;
    bool isComplete = false;
    QSet<QString> outputHosts; // ids of the identified processes that play, ignored ones included
    bool hasUnidentifiedOutput = false;
    bool operator==(const MeetingAudioSnapshot &) const = default;

    // Audio clients that never become holders: this application, music and media players.
    static const QSet<QString> &ignoredBundleIDs();

    // Builds a snapshot from a client read; while that read is partial, holders of `previous`
    // that it no longer shows are kept. `resolve` gives a client's application id.
    static MeetingAudioSnapshot make(const AudioClientSnapshot &snapshot, const std::optional<MeetingAudioSnapshot> &previous,
                                     qint32 ownPID,
                                     const std::function<std::optional<QString>(const AudioClient &)> &resolve);

    // The main process of the only identified application that plays, when it is a fully read holder.
    std::optional<qint32> callProcessID() const;
};

} // namespace qh

Q_DECLARE_METATYPE(qh::MicrophoneHolder)
Q_DECLARE_METATYPE(qh::MeetingAudioSnapshot)

#include "meetings/detection/MeetingAudioSnapshot.h"

#include <QMap>

#include <algorithm>

namespace qh {

namespace {

using Kind = MeetingCatalog::Kind;

int kindRank(Kind kind)
{
    switch (kind) {
    case Kind::Conferencing: return 0;
    case Kind::Huddle: return 1;
    case Kind::Browser: return 2;
    case Kind::Casual: return 3;
    case Kind::Other: return 4;
    }
    return 4;
}

// The sound server's own processes: their streams are the loopback, echo-cancelling and filter
// chains it runs, recording and playing at once, never a call. They only carry what applications
// play, which those applications' own streams already show: neither holders nor output hosts, or
// a call heard through an echo canceller would never be the only application playing.
bool isSystemAudioService(const QString &id)
{
    static const QSet<QString> ids{
        QStringLiteral("pipewire"), QStringLiteral("pipewire-pulse"), QStringLiteral("pipewire-media-session"),
        QStringLiteral("wireplumber"), QStringLiteral("pulseaudio"),
    };
    return ids.contains(id);
}

QList<AudioObjectID> unionSorted(QList<AudioObjectID> a, const QList<AudioObjectID> &b)
{
    a += b;
    std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
    return a;
}

} // namespace

const QSet<QString> &MeetingAudioSnapshot::ignoredBundleIDs()
{
    static const QSet<QString> ids{
        QStringLiteral("org.quillhaven.Quillhaven"), QStringLiteral("quillhaven"),
        QStringLiteral("speech-dispatcher"),
        QStringLiteral("spotify"), QStringLiteral("com.spotify.Client"),
        QStringLiteral("vlc"), QStringLiteral("org.videolan.VLC"),
        QStringLiteral("obs"), QStringLiteral("com.obsproject.Studio"),
    };
    return ids;
}

MeetingAudioSnapshot MeetingAudioSnapshot::make(const AudioClientSnapshot &snapshot,
                                                const std::optional<MeetingAudioSnapshot> &previous, qint32 ownPID,
                                                const std::function<std::optional<QString>(const AudioClient &)> &resolve)
{
    MeetingAudioSnapshot out;
    QMap<QString, MicrophoneHolder> holders;
    for (const AudioClient &c : snapshot.clients) {
        if (c.pid == ownPID)
            continue;
        if (!c.isRunningInput && !c.isRunningOutput && c.activityIsKnown)
            continue;
        const std::optional<QString> id = resolve ? resolve(c) : c.bundleID;
        if (id && isSystemAudioService(*id) && !MeetingCatalog::app(*id))
            continue;
        if (c.isRunningOutput) {
            if (!id) {
                out.hasUnidentifiedOutput = true;
                continue;
            }
            out.outputHosts.insert(*id);
        } else if (!id) {
            continue;
        }
        if (ignoredBundleIDs().contains(*id))
            continue;
        const std::optional<MeetingCatalog::App> listed = MeetingCatalog::app(*id);
        const MeetingCatalog::App app = listed.value_or(MeetingCatalog::App{});
        auto it = holders.find(*id);
        if (it == holders.end()) {
            MicrophoneHolder h;
            h.bundleID = *id;
            h.app = app;
            h.pid = c.pid;
            h.inputDevices = unionSorted(c.inputDevices, {});
            h.isRunningInput = c.isRunningInput;
            h.isRunningOutput = c.isRunningOutput;
            h.activityIsKnown = c.activityIsKnown;
            int running = 0;
            for (const auto &a : snapshot.applications)
                if (a.bundleID == *id) {
                    ++running;
                    h.mainPID = a.pid;
                }
            if (running != 1)
                h.mainPID.reset();
            holders.insert(*id, h);
        } else {
            it->isRunningInput = it->isRunningInput || c.isRunningInput;
            it->isRunningOutput = it->isRunningOutput || c.isRunningOutput;
            it->activityIsKnown = it->activityIsKnown && c.activityIsKnown;
            it->pid = std::min(it->pid, c.pid);
            it->inputDevices = unionSorted(it->inputDevices, c.inputDevices);
        }
    }
    out.isComplete = snapshot.failures.isEmpty()
                     && std::all_of(snapshot.clients.begin(), snapshot.clients.end(),
                                    [](const AudioClient &c) { return c.activityIsKnown; });
    if (!out.isComplete && previous) {
        for (const MicrophoneHolder &p : previous->holders) {
            auto it = holders.find(p.bundleID);
            if (it == holders.end()) {
                MicrophoneHolder kept = p;
                kept.activityIsKnown = false;
                holders.insert(p.bundleID, kept);
            } else if (!it->activityIsKnown) {
                it->isRunningInput = it->isRunningInput || p.isRunningInput;
                it->isRunningOutput = it->isRunningOutput || p.isRunningOutput;
                it->inputDevices = unionSorted(it->inputDevices, p.inputDevices);
                if (!it->mainPID)
                    it->mainPID = p.mainPID;
            }
        }
    }
    for (const MicrophoneHolder &h : holders)
        if (h.app.kind != Kind::Other || (h.isRunningInput && h.isRunningOutput))
            out.holders << h;
    std::stable_sort(out.holders.begin(), out.holders.end(), [](const MicrophoneHolder &a, const MicrophoneHolder &b) {
        const int ra = kindRank(a.app.kind), rb = kindRank(b.app.kind);
        return ra != rb ? ra < rb : a.bundleID < b.bundleID;
    });
    return out;
}

std::optional<qint32> MeetingAudioSnapshot::callProcessID() const
{
    if (!isComplete || hasUnidentifiedOutput || outputHosts.size() != 1)
        return std::nullopt;
    const QString host = *outputHosts.begin();
    for (const MicrophoneHolder &h : holders)
        if (h.bundleID == host && h.isRunningOutput && h.activityIsKnown)
            return h.mainPID;
    return std::nullopt;
}

} // namespace qh

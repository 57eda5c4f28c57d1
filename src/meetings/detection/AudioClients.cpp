/*
 * Names the application behind an audio client by trying the stream's own id, then window owners
 * up the process tree, then the executable.
 */
#include "meetings/detection/AudioClients.h"

namespace qh {

std::optional<QString> resolveAudioClientBundleID(const AudioClient &client,
                                                  const QList<AudioClientSnapshot::Application> &windowOwners,
                                                  const ProcessTree &tree)
{
    if (client.bundleID && !client.bundleID->isEmpty())
        return client.bundleID;
    // Bounded: a corrupt or cyclic parent chain must not hang the monitor.
    qint32 pid = client.pid;
    // If 300 is a child of 200 and only 200 owns a window, the second round returns 200's id.
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        for (const auto &app : windowOwners)
            if (app.pid == pid)
                return app.bundleID;
        const auto parent = tree.parentOf ? tree.parentOf(pid) : std::nullopt;
        if (!parent || *parent == pid)
            break;
        pid = *parent;
    }
    // Uses the client's own pid again, not the ancestor where the walk ended.
    if (tree.executableName)
        if (auto name = tree.executableName(client.pid); name && !name->isEmpty())
            return name;
    return std::nullopt;
}

} // namespace qh

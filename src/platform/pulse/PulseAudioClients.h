#pragma once

#include "core/Result.h"
#include "meetings/detection/AudioClients.h"

#include <functional>
#include <memory>
#include <mutex>

namespace qh {

class PulseConnection;

// The system's audio clients on PulseAudio (or PipeWire's pulse server), one per process: a
// process records when it has an uncorked source-output on a source that is not the monitor of
// a sink (that source is its input device) and plays when it has an uncorked sink-input. The
// process is the stream's "application.process.id" (its process object id too); the id the
// stream gives in "application.id" is its bundle id. Running applications are the owners of
// top-level windows, from `windowOwners`.
//
// Threads: read() and resolveBundleID() block briefly on the server (read() only after the
// server reported a change of its sources or streams since the last one); call them from one thread
// (the holders monitor's). The connection is made at the first read that can make it; when its
// server is back after going away the listeners report serviceRestarted.
class PulseAudioClients final : public AudioClientSource {
public:
    using Connect = std::function<Result<std::shared_ptr<PulseConnection>>()>;
    using WindowOwners = std::function<QList<AudioClientSnapshot::Application>()>;

    PulseAudioClients(Connect connect, WindowOwners windowOwners, ProcessTree tree);
    ~PulseAudioClients() override;
    Q_DISABLE_COPY_MOVE(PulseAudioClients)

    AudioClientSnapshot read() override;
    // The application id of a client, over the window owners of the last read.
    std::optional<QString> resolveBundleID(const AudioClient &client) const;

    // How many reads asked the server for its lists: a read after no change notice answers from
    // the last lists (for tests; call from the reading thread).
    qsizetype listQueries() const;

    // One subscription on the connection; reinstalled on the current connection by install().
    std::unique_ptr<AudioClientListening> listen(AudioClientChangeHandler handler);

    struct Shared; // shared with the listener sets, which may outlive a read

private:
    std::shared_ptr<PulseConnection> connection();
    std::shared_ptr<Shared> d;
};

} // namespace qh

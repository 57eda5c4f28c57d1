#pragma once

#include "core/Cancellation.h"
#include "meetings/speakers/MeetingSpeakerDirectory.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class AtspiSpeakerTree;
class SerialExecutor;

// The recording's speaker evidence in the application: who the call application shows speaking
// now, read through AT-SPI off the main thread so that a slow call application never stalls the
// interface. In the application the walk takes its turn on the call scans' executor, so a walk
// and a scan never share the bus's time, and its 0.55 s run from before it waits for that turn.
// Main thread.
class AtspiActiveSpeakerReader {
public:
    // The directory of the user's contacts now (none: no contacts, or they cannot be read).
    using Directory = std::function<QCoro::Task<std::optional<MeetingSpeakerDirectory>>()>;
    // The application ids the windows of a running process carry (empty: none or gone). Called
    // on the caller's thread, before the walk.
    using ApplicationIDs = std::function<QStringList(qint32)>;

    // `executor`: the one every read of call applications' windows runs on (the call scans'),
    // so that a walk never runs beside a scan; none gives the reader one of its own.
    AtspiActiveSpeakerReader(Directory directory, ApplicationIDs applicationIDs,
                             std::shared_ptr<SerialExecutor> executor = nullptr);
    ~AtspiActiveSpeakerReader();
    AtspiActiveSpeakerReader(const AtspiActiveSpeakerReader &) = delete;
    AtspiActiveSpeakerReader &operator=(const AtspiActiveSpeakerReader &) = delete;

    // The contact shown speaking in `call`; none on any doubt. A read in flight keeps the worker
    // and the tree alive until its walk ends; cancelled, the walk ends at its next element, so
    // that the scans it shares the executor with wait no longer for an answer nobody wants.
    QCoro::Task<std::optional<QUuid>> read(MeetingSpeakerCall call, CancellationToken cancel = {});

    // `read` as the coordinator's speaker-evidence dependency takes it; the reader must outlive
    // the closure's users.
    std::function<QCoro::Task<std::optional<QUuid>>(MeetingSpeakerCall, CancellationToken)> evidence();

private:
    Directory m_directory;
    ApplicationIDs m_applicationIDs;
    std::shared_ptr<AtspiSpeakerTree> m_tree;
    // Shared with the reads in flight, which may outlive the reader.
    std::shared_ptr<SerialExecutor> m_executor;
};

} // namespace qh

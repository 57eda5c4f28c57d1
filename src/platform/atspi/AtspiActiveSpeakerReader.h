#pragma once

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
// now, read through AT-SPI on a worker of its own so that a slow call application never stalls
// the interface. The walk's every AT-SPI call is a job of the AtspiThread, so the other clients'
// reads interleave with it instead of racing it. Main thread.
class AtspiActiveSpeakerReader {
public:
    // The directory of the user's contacts now (none: no contacts, or they cannot be read).
    using Directory = std::function<QCoro::Task<std::optional<MeetingSpeakerDirectory>>()>;
    // The application ids the windows of a running process carry (empty: none or gone). Called
    // on the caller's thread, before the walk.
    using ApplicationIDs = std::function<QStringList(qint32)>;

    AtspiActiveSpeakerReader(Directory directory, ApplicationIDs applicationIDs);
    ~AtspiActiveSpeakerReader();
    AtspiActiveSpeakerReader(const AtspiActiveSpeakerReader &) = delete;
    AtspiActiveSpeakerReader &operator=(const AtspiActiveSpeakerReader &) = delete;

    // The contact shown speaking in `call`; none on any doubt. A read in flight keeps the worker
    // and the tree alive until its walk ends.
    QCoro::Task<std::optional<QUuid>> read(MeetingSpeakerCall call);

    // `read` as the coordinator's speaker-evidence dependency takes it; the reader must outlive
    // the closure's users.
    std::function<QCoro::Task<std::optional<QUuid>>(MeetingSpeakerCall)> evidence();

private:
    Directory m_directory;
    ApplicationIDs m_applicationIDs;
    std::shared_ptr<AtspiSpeakerTree> m_tree;
    // Shared with the reads in flight, which may outlive the reader.
    std::shared_ptr<SerialExecutor> m_executor;
};

} // namespace qh

#include "platform/atspi/AtspiActiveSpeakerReader.h"

#include "core/SerialExecutor.h"
#include "platform/atspi/AtspiSpeakerTree.h"

#include <qcoro/qcorofuture.h>

namespace qh {

AtspiActiveSpeakerReader::AtspiActiveSpeakerReader(Directory directory, ApplicationIDs applicationIDs,
                                                   std::shared_ptr<SerialExecutor> executor)
    : m_directory(std::move(directory))
    , m_applicationIDs(std::move(applicationIDs))
    , m_tree(std::make_shared<AtspiSpeakerTree>())
    , m_executor(executor ? std::move(executor) : std::make_shared<SerialExecutor>(QStringLiteral(".ax.speakers")))
{
}

AtspiActiveSpeakerReader::~AtspiActiveSpeakerReader() = default;

QCoro::Task<std::optional<QUuid>> AtspiActiveSpeakerReader::read(MeetingSpeakerCall call, CancellationToken cancel)
{
    if (!MeetingSpeakerDirectory::rosterApp(call) || !m_directory)
        co_return std::nullopt;
    // The process's ids now, from the same window sources detection named the call with.
    const QStringList ids = m_applicationIDs ? m_applicationIDs(*call.mainPID) : QStringList();
    if (ids.isEmpty())
        co_return std::nullopt;
    std::shared_ptr<AtspiSpeakerTree> tree = m_tree;
    std::shared_ptr<SerialExecutor> executor = m_executor;
    // Nothing of the reader is touched after this point: it may be gone before the walk ends.
    auto loading = m_directory();
    std::optional<MeetingSpeakerDirectory> directory = co_await loading;
    if (!directory)
        co_return std::nullopt;
    // The budget starts before the walk waits for its turn behind a call scan.
    const auto deadline = MeetingSpeakerDirectory::readDeadline();
    QFuture<std::optional<QUuid>> walking = executor->submit([tree, call, ids, deadline, cancel, directory = std::move(directory)] {
        const auto applicationID = [&ids, &call](qint32) -> std::optional<QString> {
            for (const QString &id : ids) {
                if (id.compare(call.bundleID, Qt::CaseInsensitive) == 0)
                    return id;
            }
            return ids.value(0);
        };
        return MeetingSpeakerDirectory::activeSpeaker(call, directory, applicationID, *tree, deadline, cancel).contact;
    });
    co_return co_await walking;
}

std::function<QCoro::Task<std::optional<QUuid>>(MeetingSpeakerCall, CancellationToken)> AtspiActiveSpeakerReader::evidence()
{
    return [this](MeetingSpeakerCall call, CancellationToken cancel) { return read(std::move(call), std::move(cancel)); };
}

} // namespace qh

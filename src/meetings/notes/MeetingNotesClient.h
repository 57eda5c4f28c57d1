#pragma once

#include "ai/AiServiceCall.h"
#include "ai/contracts/AiServiceFailure.h"
#include "ai/contracts/EnhancementWireFormat.h"
#include "ai/contracts/MeetingNotesContract.h"
#include "core/Cancellation.h"
#include "core/Clock.h"
#include "core/Result.h"
#include "meetings/records/MeetingNotesDocument.h"

#include <QByteArray>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace qh {

struct MeetingNotesResult {
    MeetingNotesPayload notes;
    std::optional<MeetingNotesMetadata> metadata;
    WorkerIdentity workerIdentity;
    bool operator==(const MeetingNotesResult &) const = default;
};

// How the notes service sends one request; the client below, or a stand-in in tests.
class MeetingNotesRequesting {
public:
    virtual ~MeetingNotesRequesting() = default;
    // `onStage` is called on the caller's thread for every stage, before the outcome.
    virtual QCoro::Task<Result<MeetingNotesResult, AiServiceFailure>>
    requestNotes(QByteArray body, std::function<void(MeetingNotesStage)> onStage, CancellationToken cancel) = 0;
};

// One attempt at the AI service's notes: POST "meetings/v1/notes" and read its event stream to
// the first result or error. Never waits or retries, except once with a fresh token when the
// service says the token expired. https only (plain http for loopback test servers), no
// cookies, no cache, 45 s without data or 660 s without an event ends the transfer: our service
// reports every part of a long meeting as it starts it, so the notes of a three-hour meeting on
// a laptop's processor are written in one request however long it takes, while a service that
// stopped making progress (only keep-alive comments) is given up on. Main thread.
class MeetingNotesClient final : public MeetingNotesRequesting {
public:
    static constexpr int kTransferTimeoutMs = 45'000;
    static constexpr int kResourceTimeoutMs = 660'000;
    // A refusal's body: 64 KiB and the byte that shows whether it went on (then it is cut and
    // stands for its status alone).
    static constexpr qsizetype kErrorBodyLimit = 65'537;

    // To wherever `target` says at each request; `clock` times the 660 s (tests use a manual one).
    MeetingNotesClient(QNetworkAccessManager &session, AiServiceTarget &target,
                       Clock &clock = SystemClock::monotonic());

    QCoro::Task<Result<MeetingNotesResult, AiServiceFailure>>
    requestNotes(QByteArray body, std::function<void(MeetingNotesStage)> onStage, CancellationToken cancel) override;

private:
    AiServiceCall m_call;
};

} // namespace qh

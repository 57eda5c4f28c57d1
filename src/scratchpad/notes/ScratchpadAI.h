#pragma once

#include "ai/AiServiceCall.h"
#include "ai/contracts/AiServiceFailure.h"
#include "ai/contracts/ScratchpadContract.h"
#include "core/Cancellation.h"
#include "core/Result.h"
#include "scratchpad/notes/ScratchpadAIDialect.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace qh {

class Clock;

// The two exchanges with the AI service.
class ScratchpadAIServing {
public:
    virtual ~ScratchpadAIServing() = default;
    virtual QCoro::Task<ScratchpadAIResult<QList<ScratchpadSuggestion>>> suggest(ScratchpadSuggestBody body, CancellationToken cancel) = 0;
    virtual QCoro::Task<ScratchpadAIResult<ScratchpadAIOutcome>> transform(ScratchpadTransformBody body, CancellationToken cancel) = 0;
};

// The client over HTTPS (plain http only to loopback, for tests). Stateless; calls may overlap.
// Suggestions are one JSON exchange (3.5 s); a transform is an event stream (60 s without a byte)
// read line by line, ended by its first "result" or "error" event. Main thread.
class ScratchpadAIClient final : public ScratchpadAIServing {
public:
    // To wherever `target` says at each request.
    ScratchpadAIClient(QNetworkAccessManager &session, AiServiceTarget &target, Clock &clock);

    QCoro::Task<ScratchpadAIResult<QList<ScratchpadSuggestion>>> suggest(ScratchpadSuggestBody body, CancellationToken cancel) override;
    QCoro::Task<ScratchpadAIResult<ScratchpadAIOutcome>> transform(ScratchpadTransformBody body, CancellationToken cancel) override;

    static constexpr int suggestTimeoutMs = 3500;
    static constexpr int transformTimeoutMs = 60'000;
    static constexpr int resourceTimeoutMs = 180'000;
    static constexpr qsizetype errorBodyLimit = 64 * 1024 + 1; // and the byte past it

    // One event of the transform stream: an outcome, a failure, or nothing (passed over).
    static std::optional<ScratchpadAIResult<ScratchpadAIOutcome>> interpret(const QString &name, const QByteArray &data)
    {
        return decodeScratchpadTransformEvent(name, data);
    }

private:
    // The parts of a request both exchanges share: the endpoint, the deadline, the rule for
    // what may be sent, and no second try with a fresh token.
    AiServiceCall::Post post(const char *path, QByteArray body) const;

    AiServiceCall m_call;
};

// What the editor hands over for a transform: the range a rewrite replaces and its content.
struct ScratchpadTransformTarget {
    qint64 revision = 0;
    ScratchpadTransformBody::Scope scope = ScratchpadTransformBody::Scope::Note;
    qint64 rangeStart = 0;
    qint64 rangeEnd = 0;
    QString original;
    ScratchpadAIDialect::Encoded encoded;
    std::optional<ScratchpadBlock> block; // the paragraph of an inline target
};

// Fills the parts of every request that do not depend on the note and cleans all user text
// before it leaves the computer. Without a client every request fails "scratchpad_unavailable".
// Main thread.
class ScratchpadAIService {
public:
    struct Sources {
        std::function<QStringList()> languages = [] { return QStringList(); };
        std::function<QString()> safetyIdentifier = [] { return QString(); };
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    };

    ScratchpadAIService(ScratchpadAIServing *client, Sources sources);

    bool hasClient() const { return m_client != nullptr; }
    // Requests can be sent now: a client, and the AI service within reach.
    bool canSend() const { return m_client && unreachableReason().isEmpty(); }
    QString unreachableReason() const { return m_unreachableReason ? m_unreachableReason() : QString(); }
    // Why the AI service cannot be reached right now (no sign-in, no keyring); empty when it can.
    // While it says why, nothing is sent.
    void setUnreachableReason(std::function<QString()> reason) { m_unreachableReason = std::move(reason); }
    // Calls `changed` (for as long as `context` lives) whenever what canSend() and
    // unreachableReason() answer may have moved: a sign-in, a model downloaded, a service started.
    using ReachabilityWatch = std::function<void(QObject *context, std::function<void()> changed)>;
    void setReachabilityWatch(ReachabilityWatch watch) { m_watchReachability = std::move(watch); }
    void watchReachability(QObject *context, std::function<void()> changed) const
    {
        if (m_watchReachability)
            m_watchReachability(context, std::move(changed));
    }
    QCoro::Task<ScratchpadAIResult<QList<ScratchpadSuggestion>>> suggest(QString note, QStringList previousLabels, CancellationToken cancel = {});
    QCoro::Task<ScratchpadAIResult<ScratchpadAIOutcome>> transform(ScratchpadTransformTarget target, ScratchpadTransformBody::Source source,
                                                                   QString instruction, CancellationToken cancel = {});
    QStringList languageHints() const;

    static AiServiceFailure unavailable();

private:
    ScratchpadAIServing *m_client;
    Sources m_sources;
    std::function<QString()> m_unreachableReason;
    ReachabilityWatch m_watchReachability;
};

// Control characters, zero-width and bidirectional formatting characters, byte-order marks and
// tag characters dropped; carriage returns become line feeds.
QString scratchpadSanitized(const QString &text);
// SHA-256 of the UTF-8 bytes in lower-case hex: the key of the suggestion cache, never sent.
QString scratchpadFingerprint(const QString &text);

} // namespace qh

#pragma once

#include "ai/contracts/MeetingAskContract.h"
#include "ai/service/AiEndpointSupport.h"
#include "ai/service/AiStructuredStep.h"
#include "core/Result.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace qh {

// Reads a streamed answer of the shape {"blocks":[{"text":"…","u":["u3",…]},…]} as it comes:
// the characters of each block's text as they arrive, and each block's citations once the block
// is complete. The text may arrive in any pieces; escapes are decoded, and half of a surrogate
// pair waits for its other half.
class AiBlocksReader {
public:
    std::function<void(int block, const QString &text)> onText;
    std::function<void(int block, const QStringList &lines)> onBlock;

    void feed(QStringView piece);
    // Blocks seen so far (complete or not).
    int blocks() const { return m_block + 1; }
    bool wroteText() const { return m_wrote; }

private:
    void step(QChar c);
    void put(QChar c);

    QByteArray m_stack; // '{' and '['
    bool m_inString = false;
    bool m_escape = false;
    int m_unicodeLeft = 0;
    QString m_hex;
    bool m_isKey = false;
    bool m_expectKey = false;
    QString m_key;
    QString m_lastKey;
    bool m_streaming = false;
    QString m_pending;  // text of this feed() not yet handed on
    QChar m_highSurrogate;
    int m_block = -1;
    bool m_collecting = false;
    QString m_raw;      // the current block's JSON
    bool m_wrote = false;
};

// Answers one "meetings/v1/ask" request with a model (model thread), streaming the answer's
// blocks and their citations. Lines that fit the model's window (with the history of the chat
// and room for the answer) are answered from at once; more are read in parts (the planner of
// the notes), each yielding findings that cite its lines, and the answer is written from the
// findings, joined in rounds when they do not fit. An answer may only cite lines it was given.
class AiAskAnswerer {
public:
    struct Sink {
        std::function<void(qint64 block, const QString &text)> text;
        std::function<void(qint64 block, const QStringList &lines)> cite;
    };
    // Whether the answer was cut short (the model ran out of room after some of it).
    using Outcome = Result<bool, AiEndpointFailure>;

    AiAskAnswerer(AiModelBackend &backend, const MeetingAskWireRequest &request, Sink sink, AiStepCache *cache = nullptr);

    Outcome answer(const CancellationToken &cancel);
    // The parts the lines were read in (0 when answered from at once).
    int parts() const { return m_parts; }

private:
    AiModelBackend &m_backend;
    const MeetingAskWireRequest m_request;
    Sink m_sink;
    AiStepCache *m_cache;
    int m_parts = 0;
};

} // namespace qh

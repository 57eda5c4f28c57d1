#include "ai/service/AiAskAnswerer.h"

#include "ai/contracts/AiAnswerChecks.h"
#include "ai/service/AiAnswerSchemas.h"
#include "ai/service/AiPrompts.h"
#include "ai/service/AiServiceLogging.h"
#include "ai/service/AiTranscriptChunks.h"
#include "core/Logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace qh {

// --- the streamed blocks ---------------------------------------------------------------------

void AiBlocksReader::feed(QStringView piece)
{
    for (const QChar c : piece)
        step(c);
    if (!m_pending.isEmpty()) {
        m_wrote = true;
        if (onText)
            onText(m_block, m_pending);
        m_pending.clear();
    }
}

void AiBlocksReader::put(QChar c)
{
    if (m_isKey) {
        m_key += c;
        return;
    }
    if (!m_streaming)
        return;
    if (c.isHighSurrogate()) {
        m_highSurrogate = c;
        return;
    }
    if (c.isLowSurrogate()) {
        if (!m_highSurrogate.isNull())
            m_pending += m_highSurrogate;
        m_highSurrogate = QChar();
        if (m_pending.isEmpty() || !m_pending.back().isHighSurrogate())
            return; // a lone half
    }
    m_pending += c;
}

void AiBlocksReader::step(QChar c)
{
    // Root object, "blocks" array, block object: the block's JSON is kept whole for its citations.
    if (m_collecting)
        m_raw += c;
    if (m_inString) {
        if (m_unicodeLeft > 0) {
            m_hex += c;
            if (--m_unicodeLeft == 0) {
                bool ok = false;
                const ushort unit = m_hex.toUShort(&ok, 16);
                if (ok)
                    put(QChar(unit));
            }
            return;
        }
        if (m_escape) {
            m_escape = false;
            switch (c.unicode()) {
            case 'u': m_unicodeLeft = 4; m_hex.clear(); return;
            case 'n': put(u'\n'); return;
            case 't': put(u'\t'); return;
            case 'r': put(u'\r'); return;
            case 'b': put(u'\b'); return;
            case 'f': put(u'\f'); return;
            default: put(c); return;
            }
        }
        if (c == u'\\') {
            m_escape = true;
        } else if (c == u'"') {
            m_inString = false;
            m_streaming = false;
            if (m_isKey) {
                m_isKey = false;
                m_lastKey = m_key;
            }
        } else {
            put(c);
        }
        return;
    }
    switch (c.unicode()) {
    case '"':
        m_inString = true;
        m_isKey = m_expectKey && !m_stack.isEmpty() && m_stack.back() == '{';
        m_key.clear();
        m_streaming = !m_isKey && m_stack.size() == 3 && m_lastKey == QLatin1String("text");
        break;
    case ':':
        m_expectKey = false;
        break;
    case ',':
        m_expectKey = !m_stack.isEmpty() && m_stack.back() == '{';
        break;
    case '{':
        m_stack.append('{');
        m_expectKey = true;
        if (m_stack.size() == 3 && m_stack.at(1) == '[') {
            ++m_block;
            m_collecting = true;
            m_raw = QStringLiteral("{");
        }
        break;
    case '[':
        m_stack.append('[');
        m_expectKey = false;
        break;
    case '}':
    case ']':
        if (c == u'}' && m_stack.size() == 3 && m_collecting) {
            m_collecting = false;
            QStringList lines;
            for (const QJsonValue &v : QJsonDocument::fromJson(m_raw.toUtf8()).object().value(QLatin1String("u")).toArray())
                lines << v.toString();
            if (!m_pending.isEmpty()) {
                m_wrote = true;
                if (onText)
                    onText(m_block, m_pending);
                m_pending.clear();
            }
            if (onBlock)
                onBlock(m_block, lines);
        }
        if (!m_stack.isEmpty())
            m_stack.chop(1);
        m_expectKey = false;
        break;
    default:
        break;
    }
}

// --- the answer ------------------------------------------------------------------------------

namespace {

using aiprompts::AskStep;

struct AskLine {
    int source = 0;
    QString label;
    QString text; // formatted
};

// A finding of a part: its statement and the lines it cites.
struct Finding {
    QString text;
    QStringList lines;
};

QStringList labelsOf(const QJsonValue &value, const QSet<QString> &allowed)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray()) {
        if (allowed.contains(v.toString()) && !out.contains(v.toString()))
            out << v.toString();
    }
    return out;
}

} // namespace

AiAskAnswerer::AiAskAnswerer(AiModelBackend &backend, const MeetingAskWireRequest &request, Sink sink, AiStepCache *cache)
    : m_backend(backend)
    , m_request(request)
    , m_sink(std::move(sink))
    , m_cache(cache)
{
}

AiAskAnswerer::Outcome AiAskAnswerer::answer(const CancellationToken &cancel)
{
    const AiWindow window = AiWindow::of(m_backend);
    const AiTokenMeter meter(m_backend);
    AiStepUsage usage;
    QStringList speakers;
    for (const auto &speaker : m_request.speakers)
        speakers << speaker.id;
    const auto tooSmall = [&] {
        return AiEndpointFailure::of(413, QStringLiteral("context_too_small"), false,
                                     QStringLiteral("The model’s context window of %1 tokens cannot hold the question and a part of the meetings.")
                                         .arg(window.contextTokens));
    };

    std::vector<AskLine> lines;
    QStringList allLabels;
    for (int s = 0; s < int(m_request.sources.size()); ++s) {
        for (const auto &u : m_request.sources[size_t(s)].utterances) {
            lines.push_back({s, u.id, aiprompts::line(u.id, u.speaker, u.start, u.text)});
            allLabels << u.id;
        }
    }
    // The lines of a run, each meeting under its heading.
    const auto withHeadings = [&](int from, int to) {
        QStringList out;
        int source = -1;
        for (int i = from; i < to; ++i) {
            if (lines[size_t(i)].source != source) {
                source = lines[size_t(i)].source;
                out << aiprompts::askMeetingHeading(m_request.sources[size_t(source)]);
            }
            out << lines[size_t(i)].text;
        }
        return out;
    };

    // The chat so far, newest turns kept when the window is small: at most a quarter of it.
    QList<AiChatMessage> history;
    for (auto turn = m_request.history.rbegin(); turn != m_request.history.rend(); ++turn) {
        QList<AiChatMessage> more{{AiChatMessage::Role::User, turn->question.isEmpty() ? QStringLiteral("(As instructed.)") : turn->question},
                                  {AiChatMessage::Role::Assistant, turn->answer}};
        more += history;
        if (meter.prompt(more) > window.promptLimit() / 4)
            break;
        history = more;
    }
    if (history.size() / 2 < qsizetype(m_request.history.size()))
        qCInfo(lcAiService).noquote() << LogEvent(QStringLiteral("ask_history_shortened")).add(QStringLiteral("kept"), history.size() / 2);
    const auto messages = [&](AskStep step, const QString &user, bool withHistory) {
        QList<AiChatMessage> list{{AiChatMessage::Role::System, aiprompts::askSystem(m_request, step)}};
        if (withHistory)
            list += history;
        list.append({AiChatMessage::Role::User, user});
        return list;
    };

    // --- the answer itself, streamed ---------------------------------------------------------
    // Its text and citations wait until the text holds a word: an answer of nothing but marks
    // (",") is asked for once more, then refused, before any of it is shown.
    const auto streamAnswer = [&](QList<AiChatMessage> prompt, const QStringList &citable) -> Outcome {
        const QSet<QString> allowed(citable.begin(), citable.end());
        for (int attempt = 0; attempt < 2; ++attempt) {
            AiBlocksReader reader;
            QString written;
            bool shown = false;
            QList<std::function<void()>> held;
            const auto show = [&](std::function<void()> event) {
                if (shown)
                    event();
                else
                    held << std::move(event);
            };
            reader.onText = [&](int block, const QString &text) {
                written += text;
                show([this, block, text] {
                    if (m_sink.text)
                        m_sink.text(block, text);
                });
                if (!shown && aianswers::answerProblem(written).isEmpty()) {
                    shown = true;
                    for (const auto &event : std::as_const(held))
                        event();
                    held.clear();
                }
            };
            reader.onBlock = [&](int block, const QStringList &cited) {
                QStringList valid;
                bool invented = false;
                for (const QString &label : cited) {
                    invented = invented || !allowed.contains(label);
                    if (allowed.contains(label) && !valid.contains(label))
                        valid << label;
                }
                if (invented)
                    qCWarning(lcAiService).noquote() << LogEvent(QStringLiteral("ask_citation_dropped")).add(QStringLiteral("block"), block);
                if (!valid.isEmpty())
                    show([this, block, valid] {
                        if (m_sink.cite)
                            m_sink.cite(block, valid);
                    });
            };
            AiStructuredStep step;
            step.messages = prompt;
            step.schema = aischemas::askAnswer(citable);
            const int promptTokens = meter.prompt(prompt);
            step.maxTokens = window.maxTokensAfter(promptTokens);
            // Streamed as it comes: an answer is not asked for again once its text went out.
            const int retried = usage.retries;
            auto answer = runStructuredStep(m_backend, step, usage, cancel, [&](QStringView piece) { reader.feed(piece); });
            if (answer && shown)
                return Outcome(false);
            if (!answer && shown && answer.error().kind == AiBackendError::Kind::InvalidAnswer)
                return Outcome(true); // what came is kept, marked cut short
            if (!answer && answer.error().kind != AiBackendError::Kind::InvalidAnswer)
                return failureFor(answer.error());
            const QString problem = aianswers::answerProblem(written);
            qCInfo(lcAiService).noquote() << LogEvent(QStringLiteral("answer_unusable")).add(QStringLiteral("attempt"), attempt + 1).add(QStringLiteral("problem"), problem);
            if (usage.retries > retried)
                break; // the step was asked for twice already
            ++usage.retries;
            prompt.last().content += aiprompts::retryNote(problem);
        }
        return failureFor(AiBackendError::make(AiBackendError::Kind::InvalidAnswer, QStringLiteral("The answer holds no words.")));
    };

    const QString wholeUser = aiprompts::askLines(m_request, withHeadings(0, int(lines.size())));
    const QList<AiChatMessage> whole = messages(AskStep::Answer, wholeUser, true);
    const int wholeTokens = meter.prompt(whole);
    if (int(lines.size()) <= kMaxPartLines && window.fits(wholeTokens))
        return streamAnswer(whole, allLabels);

    // --- many lines: findings part by part, then the answer from them -----------------------
    const auto findMessages = [&](const QStringList &partLines) { return messages(AskStep::Find, aiprompts::askLines(m_request, partLines), false); };
    const int fixed = meter.prompt(findMessages({}));
    const int budget = std::min(kMaxPartTokens, window.promptLimit() - fixed);
    if (budget < 48)
        return tooSmall();
    // A line too long for a part is read in pieces of its own, each under the line's label.
    std::vector<AskLine> pieces;
    for (int s = 0; s < int(m_request.sources.size()); ++s) {
        for (const auto &u : m_request.sources[size_t(s)].utterances) {
            QString text = aiprompts::line(u.id, u.speaker, u.start, u.text);
            if (meter.line(text) <= budget / 2) {
                pieces.push_back({s, u.id, std::move(text)});
                continue;
            }
            const int header = meter.line(aiprompts::line(u.id, u.speaker, u.start, QString()));
            const QStringList cut = splitText(u.text, std::max(8, budget / 2 - header), [&](const QString &piece) { return meter.line(piece); });
            for (const QString &piece : cut)
                pieces.push_back({s, u.id, aiprompts::line(u.id, u.speaker, u.start, piece)});
        }
    }
    lines = std::move(pieces);
    std::vector<AiPlanLine> plan;
    for (const AskLine &line : lines)
        plan.push_back({meter.line(line.text), 0});
    // A meeting's heading comes with its first line.
    for (int i = 0; i < int(lines.size()); ++i) {
        if (i == 0 || lines[size_t(i)].source != lines[size_t(i - 1)].source)
            plan[size_t(i)].extraTokens = meter.line(aiprompts::askMeetingHeading(m_request.sources[size_t(lines[size_t(i)].source)]));
    }
    const auto chunks = planChunks(plan, {budget, 0, kMaxPartLines}, [&](const AiChunk &chunk) {
        return window.fits(meter.prompt(findMessages(withHeadings(chunk.begin, chunk.end))));
    });
    if (!chunks)
        return tooSmall();
    m_parts = int(chunks->size());
    qCInfo(lcAiService).noquote() << LogEvent(QStringLiteral("ask_in_parts")).add(QStringLiteral("lines"), int(lines.size())).add(QStringLiteral("parts"), m_parts);

    std::vector<Finding> findings;
    const auto runFind = [&](const QList<AiChatMessage> &prompt, const QStringList &citable) -> Result<std::vector<Finding>, AiEndpointFailure> {
        const QSet<QString> allowed(citable.begin(), citable.end());
        AiStructuredStep step;
        step.messages = prompt;
        step.schema = aischemas::askFindings(citable);
        step.maxTokens = window.maxTokensAfter(meter.prompt(prompt));
        step.check = [&](const QJsonObject &answer) -> QString {
            for (const QJsonValue &v : answer.value(QLatin1String("findings")).toArray()) {
                for (const QJsonValue &label : v.toObject().value(QLatin1String("u")).toArray()) {
                    if (!allowed.contains(label.toString()))
                        return QStringLiteral("a finding cites %1, which is not a line it was given").arg(label.toString());
                }
            }
            return {};
        };
        auto answer = runStructuredStep(m_backend, step, usage, cancel, {}, {}, m_cache);
        if (!answer)
            return failureFor(answer.error());
        std::vector<Finding> found;
        for (const QJsonValue &v : answer->value(QLatin1String("findings")).toArray()) {
            const QString text = v.toObject().value(QLatin1String("text")).toString().trimmed();
            const QStringList cited = labelsOf(v.toObject().value(QLatin1String("u")), allowed);
            if (!text.isEmpty() && !cited.isEmpty())
                found.push_back({text, cited});
        }
        return found;
    };
    for (const AiChunk &chunk : *chunks) {
        QStringList citable;
        for (int i = chunk.begin; i < chunk.end; ++i) {
            if (!citable.contains(lines[size_t(i)].label))
                citable << lines[size_t(i)].label;
        }
        auto found = runFind(findMessages(withHeadings(chunk.begin, chunk.end)), citable);
        if (!found)
            return found.error();
        findings.insert(findings.end(), found->begin(), found->end());
    }

    const auto findingTexts = [](const std::vector<Finding> &list, QStringList *labels) {
        QStringList out;
        for (const Finding &f : list) {
            out << aiprompts::askFinding(f.text, f.lines);
            if (labels) {
                for (const QString &label : f.lines) {
                    if (!labels->contains(label))
                        *labels << label;
                }
            }
        }
        return out;
    };
    const auto answerMessages = [&](const std::vector<Finding> &list) {
        return messages(AskStep::AnswerFromFindings, aiprompts::askFindings(m_request, findingTexts(list, nullptr)), true);
    };
    // Findings joined in rounds of neighbours while they do not fit the answer.
    const auto condense = [&](const std::vector<Finding> &group) {
        return messages(AskStep::CondenseFindings, aiprompts::askFindings(m_request, findingTexts(group, nullptr)), false);
    };
    while (!window.fits(meter.prompt(answerMessages(findings)))) {
        const auto groupOf = [&](int begin, int end) {
            return std::vector<Finding>(findings.begin() + begin, findings.begin() + end);
        };
        const auto groups = planJoinRound(int(findings.size()), [&](int begin, int end) {
            return window.fits(meter.prompt(condense(groupOf(begin, end))));
        });
        std::vector<Finding> joined;
        for (const AiJoinGroup &span : groups) {
            const std::vector<Finding> group = groupOf(span.begin, span.end);
            if (group.size() == 1) {
                joined.push_back(group.front());
                continue;
            }
            QStringList citable;
            findingTexts(group, &citable);
            auto found = runFind(condense(group), citable);
            if (!found)
                return found.error();
            joined.insert(joined.end(), found->begin(), found->end());
        }
        if (joined.size() >= findings.size())
            return tooSmall();
        findings = std::move(joined);
    }
    QStringList citable;
    findingTexts(findings, &citable);
    return streamAnswer(answerMessages(findings), citable);
}

} // namespace qh

// The grid the AI's planners run over (tst_AiNotesPlannerGrid, tst_AiAskPlannerGrid,
// tst_AiTransformPlannerGrid): context windows of 512 to 8,192 tokens × transcripts of one line to
// three hours, lines of 1 to 400 words, counted in the generated test model's own tokens and in a
// server's estimate. The answers are written here, so the grid costs no inference: every step is
// checked as it is asked (its prompt and answer within the window, a part citing only its own
// lines, the parts covering every line once and in order, each summary or finding joined exactly
// once and the last step reading all that the joins left), and every outcome is the request's
// answer or a failure with its stated code.
#pragma once

#include "ai/service/AiAskAnswerer.h"
#include "ai/service/AiNotesWriter.h"
#include "ai/service/AiScratchpadEndpoint.h"
#include "ai/service/AiTranscriptChunks.h"
#include "ai/service/llama/LlamaBackend.h"
#include "modelgen/LlamaModelGen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cctype>
#include <cmath>
#include <map>

namespace qh::test::grid {

inline const QStringList kWords{
    QStringLiteral("release"), QStringLiteral("friday"),  QStringLiteral("numbers"), QStringLiteral("budget"),
    QStringLiteral("design"),  QStringLiteral("review"),  QStringLiteral("launch"),  QStringLiteral("customer"),
    QStringLiteral("the"),     QStringLiteral("we"),      QStringLiteral("should"),  QStringLiteral("move"),
    QStringLiteral("date"),    QStringLiteral("because"), QStringLiteral("testing"), QStringLiteral("takes"),
    QStringLiteral("longer"),  QStringLiteral("than"),    QStringLiteral("planned"), QStringLiteral("and"),
    QStringLiteral("é"),       QStringLiteral("naïve"),   QStringLiteral("über"),    QStringLiteral("😀"),
};

inline QString words(int count, int seed)
{
    QStringList out;
    for (int w = 0; w < count; ++w)
        out << kWords.at((seed * 7 + w * 3 + w / 5) % kWords.size());
    return out.join(u' ');
}

// A meeting of `seconds` whose lines hold `perLine` words each, spoken at 150 words a minute with
// a pause between lines (a line of one word still takes two seconds). At least one line.
struct Transcript {
    QString name;
    int seconds = 0;
    int perLine = 0;

    int lines() const { return std::max(1, int(seconds / std::max(2.0, perLine * 0.4))); }
    double lineSeconds() const { return double(seconds) / lines(); }
};

inline const QList<Transcript> &transcripts()
{
    static const QList<Transcript> all = [] {
        QList<Transcript> out;
        for (const int perLine : {1, 12, 60, 400}) {
            out.append({QStringLiteral("1 line of %1").arg(perLine), 1, perLine});
            out.append({QStringLiteral("5 min of %1").arg(perLine), 300, perLine});
            out.append({QStringLiteral("1 h of %1").arg(perLine), 3600, perLine});
            out.append({QStringLiteral("3 h of %1").arg(perLine), 10800, perLine});
        }
        return out;
    }();
    return all;
}

inline const std::vector<int> kWindows{512, 1024, 2048, 4096, 8192};

// How the grid counts: the test model's tokenizer, or an OpenAI-compatible server's estimate
// (a token per three bytes and eight per message, which the planners give a tenth more margin).
enum class Meter { TestModel, Server };

// A text's tokens in the model's tokenizer, read a piece at a time as its pre-tokenizer cuts
// text (a run of letters or of marks with the space before it, a digit, a line's end), each
// distinct piece once: the tokenizer's every call costs far more than its text, and the grid's
// prompts hold a few hundred distinct pieces. initTestCase holds it to a whole prompt's count.
inline int piecewiseTokens(const LlamaBackend &model, const QByteArray &text, QHash<QByteArray, int> &known)
{
    enum class Kind { Letter, Digit, Mark, Space };
    const auto kindOf = [](char c) {
        if (c == ' ' || c == '\n' || c == '\t')
            return Kind::Space;
        if (c >= '0' && c <= '9')
            return Kind::Digit;
        if (std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80)
            return Kind::Letter;
        return Kind::Mark;
    };
    int tokens = 0;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = at;
        if (text.at(end) == ' ' && end + 1 < text.size() && kindOf(text.at(end + 1)) != Kind::Space)
            ++end; // a space goes with what follows
        const Kind kind = kindOf(text.at(end));
        ++end;
        if (kind != Kind::Digit) {
            while (end < text.size() && kindOf(text.at(end)) == kind && text.at(end) != '\n' && text.at(end - 1) != '\n')
                ++end;
        }
        const QByteArray piece = text.mid(at, end - at);
        auto count = known.constFind(piece);
        if (count == known.cend()) {
            static const int empty = model.countTokens({{AiChatMessage::Role::User, QString()}});
            count = known.insert(piece, model.countTokens({{AiChatMessage::Role::User, QString::fromUtf8(piece)}}) - empty);
        }
        tokens += *count;
        at = end;
    }
    return tokens;
}

// A back end of any window whose counts are the meter's and whose answers `answer` writes; each
// step is held to the window as it is asked.
class GridBackend final : public AiModelBackend {
public:
    using Answer = std::function<QString(const AiGeneration &)>;

    GridBackend(const LlamaBackend *tokenizer, int window, Answer answer)
        : m_tokenizer(tokenizer), m_window(window), m_answer(std::move(answer))
    {
    }

    int contextTokens() const override { return m_window; }
    QString modelName() const override { return QStringLiteral("grid"); }
    int countTokens(const QList<AiChatMessage> &messages) const override
    {
        if (m_tokenizer) {
            // The chat template's framing, then each line of each message (a line's end a
            // token of its own): a transcript's lines come again in many prompts.
            QString roles;
            QList<AiChatMessage> framing;
            for (const AiChatMessage &m : messages) {
                roles += AiChatMessage::roleName(m.role) + u' ';
                framing.append({m.role, QString()});
            }
            auto framed = m_framingTokens.constFind(roles);
            if (framed == m_framingTokens.cend())
                framed = m_framingTokens.insert(roles, piecewiseTokens(*m_tokenizer, m_tokenizer->formatPrompt(framing), m_pieceTokens));
            int tokens = *framed;
            for (const AiChatMessage &m : messages) {
                for (qsizetype at = 0; at <= m.content.size();) {
                    qsizetype end = m.content.indexOf(u'\n', at);
                    if (end < 0)
                        end = m.content.size();
                    // Known by its 64-bit hash, unread: copying every line of every prompt would
                    // cost the grid more than the planners it runs.
                    const QStringView line = QStringView(m.content).mid(at, end - at);
                    const size_t key = qHash(line, 7);
                    auto known = m_lineTokens.constFind(key);
                    if (known == m_lineTokens.cend())
                        known = m_lineTokens.insert(key, piecewiseTokens(*m_tokenizer, line.toUtf8(), m_pieceTokens));
                    tokens += *known + (end < m.content.size() ? 1 : 0);
                    at = end + 1;
                }
            }
            return tokens;
        }
        qsizetype tokens = 8 + 8 * messages.size();
        for (const AiChatMessage &m : messages)
            tokens += (m.content.toUtf8().size() + 2) / 3;
        return int(tokens);
    }
    bool tokenCountsAreEstimates() const override { return !m_tokenizer; }
    AiResult<QString> generate(const AiGeneration &generation, const AiTextSink &onText, const CancellationToken &) override
    {
        ++steps;
        const int prompt = countTokens(generation.messages);
        // A server's count is an estimate: its real prompt may be a tenth larger.
        const int used = m_tokenizer ? prompt : int(std::ceil(prompt / 0.9));
        if (generation.maxTokens < 1 || used + generation.maxTokens > m_window)
            fault += QStringLiteral("a step of %1 prompt tokens asks for %2 more in a window of %3; ").arg(prompt).arg(generation.maxTokens).arg(m_window);
        const QString text = m_answer(generation);
        const int answerTokens = countTokens({{AiChatMessage::Role::Assistant, text}}) - countTokens({{AiChatMessage::Role::Assistant, QString()}});
        if (answerTokens > generation.maxTokens)
            fault += QStringLiteral("an answer of %1 tokens had room for %2; ").arg(answerTokens).arg(generation.maxTokens);
        if (onText)
            onText(text);
        return text;
    }

    int steps = 0;
    QString fault;

private:
    const LlamaBackend *m_tokenizer;
    mutable QHash<QByteArray, int> m_pieceTokens;
    mutable QHash<size_t, int> m_lineTokens;
    mutable QHash<QString, int> m_framingTokens;
    int m_window;
    Answer m_answer;
};

inline QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

inline QJsonObject schemaOf(const AiGeneration &g)
{
    return g.jsonSchema->object();
}

inline bool asks(const AiGeneration &g, const char *property)
{
    return schemaOf(g).value(QLatin1String("properties")).toObject().contains(QLatin1String(property));
}

// The labels the step's schema lets it cite.
inline QStringList citable(const AiGeneration &g)
{
    QStringList labels;
    for (const QJsonValue &v : schemaOf(g).value(QLatin1String("$defs")).toObject().value(QLatin1String("line")).toObject().value(QLatin1String("enum")).toArray())
        labels << v.toString();
    return labels;
}

// The marks the answers give each summary and finding ("Q17Q"), as a step's prompt holds them.
inline QStringList marksIn(const QString &text)
{
    static const QRegularExpression mark(QStringLiteral("Q(\\d+)Q"));
    QStringList out;
    for (auto it = mark.globalMatch(text); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

// What the grid's model writes and what it checks of each step: the lines each part read, the
// summaries and findings not yet joined, and everything found wrong.
class Referee {
public:
    Referee(QStringList labels, const AiModelBackend &meter) : m_labels(std::move(labels)), m_meter(meter) {}

    QString fault;

    // A text of about `tokens` of the meter's tokens, marked.
    QString markedText(int tokens)
    {
        const QString mark = QStringLiteral("Q%1Q").arg(++m_made);
        // Words of the meter's tokens per word, measured once.
        if (m_tokensPerWord == 0) {
            const QString sample = words(200, 1);
            m_tokensPerWord = double(m_meter.countTokens({{AiChatMessage::Role::Assistant, sample}})
                                     - m_meter.countTokens({{AiChatMessage::Role::Assistant, QString()}})) / 200;
        }
        const QString text = mark + u' ' + words(std::max(1, int(tokens / m_tokensPerWord)), m_made);
        m_live.insert(mark);
        return text;
    }

    // A part read these lines as its own.
    void read(const QStringList &own)
    {
        for (const QString &label : own) {
            if (!m_labels.contains(label))
                fault += QStringLiteral("a part cites %1, which the request does not have; ").arg(label);
            if (m_read.isEmpty() || m_read.last() != label)
                m_read << label;
        }
    }

    // A join was given these marks: each must be one not joined yet.
    void joined(const QStringList &marks)
    {
        if (marks.size() < 2)
            fault += QStringLiteral("a join of %1; ").arg(marks.size());
        for (const QString &mark : marks) {
            if (!m_live.remove(mark))
                fault += QStringLiteral("a join was given %1, which is not one left to join; ").arg(mark);
        }
    }

    // The last step was given these marks: all that is left, each once.
    void finished(const QStringList &marks)
    {
        ++m_finishes;
        if (QSet<QString>(marks.begin(), marks.end()) != m_live || marks.size() != m_live.size())
            fault += QStringLiteral("the last step read %1 of the %2 left; ").arg(marks.size()).arg(m_live.size());
    }

    // After a whole outcome: every line read once, in order, and one last step.
    QString verdict(bool succeeded, bool inParts) const
    {
        QString out = fault;
        if (succeeded && inParts && m_read != m_labels)
            out += QStringLiteral("the parts read %1 of %2 lines (%3 … %4); ").arg(m_read.size()).arg(m_labels.size()).arg(m_read.value(0), m_read.value(m_read.size() - 1));
        if (succeeded && inParts && m_finishes != 1)
            out += QStringLiteral("%1 last steps; ").arg(m_finishes);
        return out;
    }

    // A step that gets its answer wrong the first time, now and then, is asked again.
    bool wrongFirst(const AiGeneration &g)
    {
        return ++m_asked % 5 == 0 && !g.messages.last().content.contains(QLatin1String("An earlier answer could not be used"));
    }

private:
    QStringList m_labels;
    const AiModelBackend &m_meter;
    QStringList m_read;
    QSet<QString> m_live;
    double m_tokensPerWord = 0;
    int m_made = 0;
    int m_asked = 0;
    int m_finishes = 0;
};

// --- the notes ---------------------------------------------------------------------------------

inline MeetingNotesRequest notesRequest(const Transcript &t, bool withEverything)
{
    MeetingNotesRequest r;
    r.operationID = QStringLiteral("0b0e7e5e-1111-4222-8333-444455556666");
    r.notesLanguage = withEverything ? QStringLiteral("auto") : QStringLiteral("en");
    r.meeting = {QStringLiteral("2026-03-05"), std::max<qint64>(1, t.seconds), QStringLiteral("Planning")};
    r.speakers = {{QStringLiteral("S0"), true}, {QStringLiteral("S1"), false}, {QStringLiteral("S2"), false}};
    const double step = t.lineSeconds();
    for (int i = 0; i < t.lines(); ++i)
        r.utterances.push_back({QStringLiteral("u%1").arg(i + 1), QStringLiteral("S%1").arg(i % 3), i * step, (i + 1) * step, words(t.perLine, i)});
    if (withEverything) {
        // A note every ten minutes, the user's vocabulary and instructions.
        for (int n = 0; n * 600 < std::max(1, t.seconds); ++n)
            r.userNotes.push_back({QStringLiteral("n%1").arg(n + 1), n * 600.0, words(20, n)});
        for (int v = 0; v < 40; ++v)
            r.vocabulary << QStringLiteral("Term%1").arg(v);
        r.customInstructions = words(80, 3);
    }
    return r;
}

inline QJsonObject point(const QString &text, const QString &source)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("sources"), QJsonArray{source}}};
}

inline QString notesAnswer(const AiGeneration &g, Referee &referee)
{
    const QString user = g.messages.last().content;
    const QStringList lines = citable(g);
    const bool wrong = referee.wrongFirst(g);
    if (asks(g, "topics")) {
        const bool whole = asks(g, "title");
        if (!whole && !wrong)
            referee.read(lines);
        const QString cite = wrong ? QStringLiteral("u0") : lines.last();
        QJsonObject o{
            {QStringLiteral("topics"), QJsonArray{QJsonObject{{QStringLiteral("heading"), QStringLiteral("Release")},
                                                              {QStringLiteral("points"), QJsonArray{point(QStringLiteral("Moved."), cite)}}}}},
            {QStringLiteral("decisions"), QJsonArray{point(QStringLiteral("Ship."), lines.first())}},
            {QStringLiteral("keyFacts"), QJsonArray{}},
            {QStringLiteral("openQuestions"), QJsonArray{}},
            {QStringLiteral("risks"), QJsonArray{}},
            {QStringLiteral("quotes"), QJsonArray{}},
            {QStringLiteral("actionItems"), QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Test it.")},
                                                                   {QStringLiteral("owner"), QStringLiteral("S1")},
                                                                   {QStringLiteral("due"), QString()},
                                                                   {QStringLiteral("dueDate"), QString()},
                                                                   {QStringLiteral("sources"), QJsonArray{lines.last()}}}}},
            {QStringLiteral("nameHints"), QJsonArray{}},
        };
        if (asks(g, "userNotes"))
            o.insert(QStringLiteral("userNotes"), QJsonArray{});
        if (whole) {
            o.insert(QStringLiteral("title"), QStringLiteral("Planning"));
            o.insert(QStringLiteral("gist"), QStringLiteral("The release moves."));
            o.insert(QStringLiteral("overview"), QStringLiteral("The release moves to Friday."));
            o.insert(QStringLiteral("meetingType"), QStringLiteral("planning"));
            o.insert(QStringLiteral("participants"), QJsonArray{});
            if (asks(g, "language"))
                o.insert(QStringLiteral("language"), QStringLiteral("en"));
        } else {
            o.insert(QStringLiteral("summary"), wrong ? QStringLiteral("Moved.") : referee.markedText(g.maxTokens / 6));
        }
        return compact(o);
    }
    if (asks(g, "title")) {
        if (!wrong)
            referee.finished(marksIn(user));
        QJsonObject o{{QStringLiteral("title"), wrong ? QString() : QStringLiteral("Planning")},
                      {QStringLiteral("gist"), QStringLiteral("The release moves.")},
                      {QStringLiteral("overview"), QStringLiteral("The release moves to Friday.")},
                      {QStringLiteral("meetingType"), QStringLiteral("planning")},
                      {QStringLiteral("participants"), QJsonArray{QJsonObject{{QStringLiteral("speaker"), QStringLiteral("S1")},
                                                                              {QStringLiteral("summary"), QStringLiteral("Led it.")}}}}};
        if (asks(g, "language"))
            o.insert(QStringLiteral("language"), QStringLiteral("en"));
        return compact(o);
    }
    // A join of summaries.
    if (wrong)
        return compact({{QStringLiteral("summary"), QStringLiteral(" ")}});
    referee.joined(marksIn(user));
    return compact({{QStringLiteral("summary"), referee.markedText(g.maxTokens / 6)}});
}

// --- the questions -----------------------------------------------------------------------------

enum class Question { Short, LongWithHistory, AcrossMeetings };

inline MeetingAskWireRequest askRequest(const Transcript &t, Question kind)
{
    MeetingAskWireRequest r;
    r.operationID = QStringLiteral("0b0e7e5e-1111-4222-8333-444455556666");
    r.scope = kind == Question::AcrossMeetings ? QStringLiteral("library") : QStringLiteral("meeting");
    r.today = QStringLiteral("2026-03-06");
    r.question = QStringLiteral("What did we decide about the release?");
    r.speakers = {{QStringLiteral("S0"), true}, {QStringLiteral("S1"), false}, {QStringLiteral("S2"), false}};
    if (kind == Question::LongWithHistory) {
        r.question = words(40, 1) + u'?';
        r.skillInstructions = words(150, 2);
        for (int turn = 0; turn < 4; ++turn)
            r.history.push_back({words(20, turn), words(120, turn + 5), std::nullopt});
    }
    const int meetings = kind == Question::AcrossMeetings ? 3 : 1;
    const double step = t.lineSeconds();
    const int lines = t.lines();
    for (int m = 0; m < meetings; ++m) {
        MeetingAskWireRequest::Source source{QStringLiteral("m%1").arg(m + 1), QStringLiteral("2026-03-0%1").arg(m + 1), QStringLiteral("Planning %1").arg(m + 1), {}};
        for (int i = m * lines / meetings; i < (m + 1) * lines / meetings; ++i)
            source.utterances.push_back({QStringLiteral("u%1").arg(i + 1), QStringLiteral("S%1").arg(i % 3), i * step, words(t.perLine, i)});
        if (!source.utterances.empty())
            r.sources.push_back(std::move(source));
    }
    return r;
}

// The findings a step was given ("- text [u1, u2]") and the lines they cite.
inline QStringList findingsIn(const QString &user, QStringList &cited)
{
    QStringList out;
    for (const QString &line : user.split(u'\n')) {
        const qsizetype labels = line.lastIndexOf(QLatin1String(" ["));
        if (!line.startsWith(QLatin1String("- ")) || labels < 0)
            continue;
        out += marksIn(line);
        cited += line.mid(labels + 2).chopped(1).split(QStringLiteral(", "));
    }
    return out;
}

inline QString askAnswer(const AiGeneration &g, Referee &referee, bool &inParts)
{
    const QString system = g.messages.first().content;
    const QString user = g.messages.last().content;
    const QStringList lines = citable(g);
    const bool wrong = referee.wrongFirst(g);
    if (asks(g, "blocks")) {
        if (system.contains(QLatin1String("from findings gathered")) && !wrong) {
            QStringList cited;
            referee.finished(findingsIn(user, cited));
        }
        // A lone mark is no answer: asked for again.
        return compact({{QStringLiteral("blocks"), QJsonArray{QJsonObject{{QStringLiteral("text"), wrong ? QStringLiteral(",") : QStringLiteral("The release moves to Friday.")},
                                                                       {QStringLiteral("u"), lines.isEmpty() ? QJsonArray{} : QJsonArray{lines.first()}}}}}});
    }
    QJsonArray findings;
    if (wrong) {
        // A finding citing a line the step was not given: asked for again.
        findings.append(QJsonObject{{QStringLiteral("text"), QStringLiteral("Moved.")}, {QStringLiteral("u"), QJsonArray{QStringLiteral("u0")}}});
    } else if (system.startsWith(QLatin1String("You join"))) {
        QStringList cited;
        referee.joined(findingsIn(user, cited));
        if (QSet<QString>(cited.begin(), cited.end()) != QSet<QString>(lines.begin(), lines.end()))
            referee.fault += QStringLiteral("a join of findings citing %1 may cite %2; ").arg(cited.join(u','), lines.join(u','));
        findings.append(QJsonObject{{QStringLiteral("text"), referee.markedText(g.maxTokens / 6)},
                                    {QStringLiteral("u"), QJsonArray{lines.first()}}});
    } else {
        inParts = true;
        referee.read(lines);
        // A finding of its first, middle and last line, when they say something.
        QStringList of{lines.first(), lines.at(lines.size() / 2), lines.last()};
        of.removeDuplicates();
        for (const QString &label : std::as_const(of))
            findings.append(QJsonObject{{QStringLiteral("text"), referee.markedText(g.maxTokens / 12)},
                                        {QStringLiteral("u"), QJsonArray{label}}});
    }
    return compact({{QStringLiteral("findings"), findings}});
}

inline QStringList labelsOf(const MeetingAskWireRequest &r)
{
    QStringList out;
    for (const auto &source : r.sources) {
        for (const auto &u : source.utterances)
            out << u.id;
    }
    return out;
}

inline QStringList labelsOf(const MeetingNotesRequest &r)
{
    QStringList out;
    for (const auto &u : r.utterances)
        out << u.id;
    return out;
}

// A failure is its request's own: the window cannot hold it, said with its code and words.
inline QString unstated(const AiEndpointFailure &failure, const QString &code)
{
    if (failure.failure.code == code && failure.status == 413 && !failure.message.isEmpty())
        return {};
    return QStringLiteral("failed as %1 (%2): %3; ").arg(failure.failure.code).arg(failure.status).arg(failure.message);
}


// The test model itself answering, held to the window as each step is asked: a corner of the
// grid where its answers (a character or two in each string) are what the planners work with.
class ModelBackend final : public AiModelBackend {
public:
    explicit ModelBackend(LlamaBackend &model) : m_model(model) {}

    int contextTokens() const override { return m_model.contextTokens(); }
    QString modelName() const override { return m_model.modelName(); }
    int countTokens(const QList<AiChatMessage> &messages) const override { return m_model.countTokens(messages); }
    bool tokenCountsAreEstimates() const override { return false; }
    AiResult<QString> generate(const AiGeneration &generation, const AiTextSink &onText, const CancellationToken &cancel) override
    {
        ++steps;
        const int prompt = countTokens(generation.messages);
        if (generation.maxTokens < 1 || prompt + generation.maxTokens > contextTokens())
            fault += QStringLiteral("a step of %1 prompt tokens asks for %2 more in a window of %3; ").arg(prompt).arg(generation.maxTokens).arg(contextTokens());
        auto answer = m_model.generate(generation, onText, cancel);
        if (!answer && answer.error().kind == AiBackendError::Kind::ContextOverflow)
            fault += answer.error().message + QStringLiteral("; ");
        return answer;
    }

    int steps = 0;
    QString fault;

private:
    LlamaBackend &m_model;
};

// A failure of the test model's own corner: the window cannot hold the request, or the model's
// answer could not be used (it writes a character or two), each with its code and words.
inline QString unstatedOnTheModel(const AiEndpointFailure &failure, const QString &windowCode)
{
    if (failure.failure.code == QLatin1String("invalid_provider_output") && !failure.message.isEmpty())
        return {};
    return unstated(failure, windowCode);
}

// The generated test model, whose tokenizer the grid counts with, and the grid's rows.
class GridModel {
public:
    void create()
    {
        modelgen::LlamaModelSpec spec = *modelgen::llamaPreset("test");
        spec.n_ctx_train = 8192;
        const QString path = m_dir.filePath(QStringLiteral("tiny-instruct.gguf"));
        QVERIFY(modelgen::writeLlamaModel(path.toStdString(), spec).ok);
        LlamaBackendConfig config;
        config.modelPath = path;
        config.threads = 1;
        config.seed = 7;
        auto model = LlamaBackend::create(config);
        QVERIFY2(model, qPrintable(model ? QString() : model.error().message));
        m_model = std::move(*model);

        // Read line by line and piece by piece, a prompt counts as the model counts it whole,
        // within a few in a hundred (the pieces' edges, where a merge would have joined two).
        MeetingAskWireRequest request = askRequest(transcripts().at(9), Question::LongWithHistory);
        QStringList lines;
        for (const auto &u : request.sources.front().utterances)
            lines << QStringLiteral("[%1 %2 00:%3] %4").arg(u.id, u.speaker).arg(int(u.start)).arg(u.text);
        const QList<AiChatMessage> prompt{{AiChatMessage::Role::System, QStringLiteral("You answer with JSON only.")},
                                          {AiChatMessage::Role::User, lines.join(u'\n')}};
        const int whole = m_model->countTokens(prompt);
        const int piecewise = GridBackend(m_model.get(), 1024, {}).countTokens(prompt);
        QVERIFY2(std::abs(piecewise - whole) * 50 <= whole, qPrintable(QStringLiteral("%1 against %2").arg(piecewise).arg(whole)));
    }

    const LlamaBackend *tokenizer(Meter meter) const { return meter == Meter::TestModel ? m_model.get() : nullptr; }

    // The test model with its window cut to `window` tokens, to answer with.
    LlamaBackend *answering(int window)
    {
        auto &model = m_answering[window];
        if (!model) {
            LlamaBackendConfig config;
            config.modelPath = m_dir.filePath(QStringLiteral("tiny-instruct.gguf"));
            config.threads = 1;
            config.seed = 11;
            config.contextCap = window;
            auto created = LlamaBackend::create(config);
            if (!created)
                return nullptr;
            model = std::move(*created);
        }
        return model.get();
    }

    // The corner the test model itself answers: its smallest windows × short and long lines.
    static void addCorner(const std::function<void(const QString &, int, int)> &row)
    {
        for (const int window : {512, 1024, 2048}) {
            for (const int t : {1, 4, 5, 13})
                row(QStringLiteral("model answers at %1, %2").arg(window).arg(transcripts().at(t).name), window, t);
        }
    }

    // A row for each meter and window.
    static void addGrid(const std::function<void(const QString &, int, Meter)> &row)
    {
        for (const Meter meter : {Meter::TestModel, Meter::Server}) {
            for (const int window : kWindows)
                row(QStringLiteral("%1 %2").arg(meter == Meter::TestModel ? QStringLiteral("model") : QStringLiteral("server")).arg(window), window, meter);
        }
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<LlamaBackend> m_model;
    std::map<int, std::unique_ptr<LlamaBackend>> m_answering;
};

} // namespace qh::test::grid

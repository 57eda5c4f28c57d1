// The planners of the notes, the questions and the scratchpad's transforms over every size: context
// windows of 512 to 8,192 tokens × transcripts of one line to three hours, lines of 1 to 400 words
// × questions (and the notes' own settings), counted in the generated test model's own tokens and
// in a server's estimate. The answers are written here, so the grid costs no inference: every
// step is checked as it is asked (its prompt and answer within the window, a part citing only its
// own lines, the parts covering every line once and in order, each summary or finding joined
// exactly once and the last step reading all that the joins left), and every outcome is the
// request's answer or a failure with its stated code. A corner of the grid runs the real model.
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

using namespace qh;

namespace {

const QStringList kWords{
    QStringLiteral("release"), QStringLiteral("friday"),  QStringLiteral("numbers"), QStringLiteral("budget"),
    QStringLiteral("design"),  QStringLiteral("review"),  QStringLiteral("launch"),  QStringLiteral("customer"),
    QStringLiteral("the"),     QStringLiteral("we"),      QStringLiteral("should"),  QStringLiteral("move"),
    QStringLiteral("date"),    QStringLiteral("because"), QStringLiteral("testing"), QStringLiteral("takes"),
    QStringLiteral("longer"),  QStringLiteral("than"),    QStringLiteral("planned"), QStringLiteral("and"),
    QStringLiteral("é"),       QStringLiteral("naïve"),   QStringLiteral("über"),    QStringLiteral("😀"),
};

QString words(int count, int seed)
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

const QList<Transcript> &transcripts()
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

const std::vector<int> kWindows{512, 1024, 2048, 4096, 8192};

// How the grid counts: the test model's tokenizer, or an OpenAI-compatible server's estimate
// (a token per three bytes and eight per message, which the planners give a tenth more margin).
enum class Meter { TestModel, Server };

// A text's tokens in the model's tokenizer, read a piece at a time as its pre-tokenizer cuts
// text (a run of letters or of marks with the space before it, a digit, a line's end), each
// distinct piece once: the tokenizer's every call costs far more than its text, and the grid's
// prompts hold a few hundred distinct pieces. initTestCase holds it to a whole prompt's count.
int piecewiseTokens(const LlamaBackend &model, const QByteArray &text, QHash<QByteArray, int> &known)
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
                    const QString line = m.content.mid(at, end - at);
                    auto known = m_lineTokens.constFind(line);
                    if (known == m_lineTokens.cend())
                        known = m_lineTokens.insert(line, piecewiseTokens(*m_tokenizer, line.toUtf8(), m_pieceTokens));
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
    mutable QHash<QString, int> m_lineTokens;
    mutable QHash<QString, int> m_framingTokens;
    int m_window;
    Answer m_answer;
};

QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QJsonObject schemaOf(const AiGeneration &g)
{
    return g.jsonSchema->object();
}

bool asks(const AiGeneration &g, const char *property)
{
    return schemaOf(g).value(QLatin1String("properties")).toObject().contains(QLatin1String(property));
}

// The labels the step's schema lets it cite.
QStringList citable(const AiGeneration &g)
{
    QStringList labels;
    for (const QJsonValue &v : schemaOf(g).value(QLatin1String("$defs")).toObject().value(QLatin1String("line")).toObject().value(QLatin1String("enum")).toArray())
        labels << v.toString();
    return labels;
}

// The marks the answers give each summary and finding ("Q17Q"), as a step's prompt holds them.
QStringList marksIn(const QString &text)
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

MeetingNotesRequest notesRequest(const Transcript &t, bool withEverything)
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

QJsonObject point(const QString &text, const QString &source)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("sources"), QJsonArray{source}}};
}

QString notesAnswer(const AiGeneration &g, Referee &referee)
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

MeetingAskWireRequest askRequest(const Transcript &t, Question kind)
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
QStringList findingsIn(const QString &user, QStringList &cited)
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

QString askAnswer(const AiGeneration &g, Referee &referee, bool &inParts)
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

QStringList labelsOf(const MeetingAskWireRequest &r)
{
    QStringList out;
    for (const auto &source : r.sources) {
        for (const auto &u : source.utterances)
            out << u.id;
    }
    return out;
}

QStringList labelsOf(const MeetingNotesRequest &r)
{
    QStringList out;
    for (const auto &u : r.utterances)
        out << u.id;
    return out;
}

// A failure is its request's own: the window cannot hold it, said with its code and words.
QString unstated(const AiEndpointFailure &failure, const QString &code)
{
    if (failure.failure.code == code && failure.status == 413 && !failure.message.isEmpty())
        return {};
    return QStringLiteral("failed as %1 (%2): %3; ").arg(failure.failure.code).arg(failure.status).arg(failure.message);
}

} // namespace

class TestAiPlannerGrid : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<LlamaBackend> m_model; // counts in the test model's tokens

    const LlamaBackend *tokenizer(Meter meter) const { return meter == Meter::TestModel ? m_model.get() : nullptr; }

    static void addGrid(const std::function<void(const QString &, int, Meter)> &row)
    {
        for (const Meter meter : {Meter::TestModel, Meter::Server}) {
            for (const int window : kWindows)
                row(QStringLiteral("%1 %2").arg(meter == Meter::TestModel ? QStringLiteral("model") : QStringLiteral("server")).arg(window), window, meter);
        }
    }

private Q_SLOTS:
    void initTestCase()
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

    void notesRunOverEverySize_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("meter");
        QTest::addColumn<int>("transcript");
        QTest::addColumn<bool>("withEverything");
        addGrid([](const QString &name, int window, Meter meter) {
            for (int t = 0; t < transcripts().size(); ++t) {
                for (const bool everything : {false, true})
                    QTest::addRow("%s, %s%s", qPrintable(name), qPrintable(transcripts().at(t).name), everything ? ", notes and instructions" : "")
                        << window << int(meter) << t << everything;
            }
        });
    }

    void notesRunOverEverySize()
    {
        QFETCH(int, window);
        QFETCH(int, meter);
        QFETCH(int, transcript);
        QFETCH(bool, withEverything);
        const MeetingNotesRequest request = notesRequest(transcripts().at(transcript), withEverything);
        std::optional<Referee> referee;
        GridBackend backend(tokenizer(Meter(meter)), window, [&](const AiGeneration &g) { return notesAnswer(g, *referee); });
        referee.emplace(labelsOf(request), backend);
        AiNotesWriter writer(backend, request, {});
        const auto outcome = writer.write({});
        QString fault = backend.fault + referee->verdict(bool(outcome), writer.parts().size() > 1);
        if (!outcome)
            fault += unstated(outcome.error(), QStringLiteral("context_too_small"));
        // A window of 2,048 tokens and more holds the notes of any meeting.
        if (!outcome && window >= 2048)
            fault += QStringLiteral("no notes at %1 tokens; ").arg(window);
        // The parts cover the meeting, each from where the one before ended.
        for (size_t p = 1; outcome && p < writer.parts().size(); ++p) {
            const auto &part = writer.parts()[p];
            const auto &before = writer.parts()[p - 1];
            if (part.firstLine < before.lastLine || part.firstLine > before.lastLine + 1 || part.lastLine < part.firstLine)
                fault += QStringLiteral("part %1 reads lines %2–%3 after %4–%5; ").arg(p).arg(part.firstLine).arg(part.lastLine).arg(before.firstLine).arg(before.lastLine);
        }
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1 steps: ").arg(backend.steps) + fault));
    }

    void questionsRunOverEverySize_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("meter");
        QTest::addColumn<int>("transcript");
        QTest::addColumn<int>("question");
        addGrid([](const QString &name, int window, Meter meter) {
            for (int t = 0; t < transcripts().size(); ++t) {
                for (const auto &[question, what] : {std::pair{Question::Short, "a short question"},
                                                     std::pair{Question::LongWithHistory, "a long one with its chat"},
                                                     std::pair{Question::AcrossMeetings, "across three meetings"}})
                    QTest::addRow("%s, %s, %s", qPrintable(name), qPrintable(transcripts().at(t).name), what) << window << int(meter) << t << int(question);
            }
        });
    }

    void questionsRunOverEverySize()
    {
        QFETCH(int, window);
        QFETCH(int, meter);
        QFETCH(int, transcript);
        QFETCH(int, question);
        const MeetingAskWireRequest request = askRequest(transcripts().at(transcript), Question(question));
        std::optional<Referee> referee;
        bool inParts = false;
        GridBackend backend(tokenizer(Meter(meter)), window, [&](const AiGeneration &g) { return askAnswer(g, *referee, inParts); });
        referee.emplace(labelsOf(request), backend);
        QString streamed;
        AiAskAnswerer answerer(backend, request, {[&](qint64, const QString &text) { streamed += text; }, {}});
        const auto outcome = answerer.answer({});
        QString fault = backend.fault + referee->verdict(bool(outcome), inParts);
        if (!outcome)
            fault += unstated(outcome.error(), QStringLiteral("context_too_small"));
        if (outcome && streamed.isEmpty())
            fault += QStringLiteral("an answer without its text; ");
        // Beside a question, its instructions and its chat of some 1,800 of the test model's
        // tokens, 4,096 tokens hold any meeting's answer.
        if (!outcome && window >= 4096)
            fault += QStringLiteral("no answer at %1 tokens; ").arg(window);
        if (inParts != (answerer.parts() > 0))
            fault += QStringLiteral("%1 parts, read in parts: %2; ").arg(answerer.parts()).arg(inParts);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1 steps: ").arg(backend.steps) + fault));
    }

    void transformsRunOverEverySize_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("meter");
        QTest::addColumn<int>("noteWords");
        QTest::addColumn<bool>("custom");
        addGrid([](const QString &name, int window, Meter meter) {
            // From a word to three hours of speech.
            for (const int noteWords : {1, 12, 100, 1000, 27000}) {
                for (const bool custom : {false, true})
                    QTest::addRow("%s, %d words, %s", qPrintable(name), noteWords, custom ? "a long instruction" : "a chip") << window << int(meter) << noteWords << custom;
            }
        });
    }

    // A rewrite as long as the note fits its answer, or the transform is "request_too_large";
    // suggestions read the note's start and always fit.
    void transformsRunOverEverySize()
    {
        QFETCH(int, window);
        QFETCH(int, meter);
        QFETCH(int, noteWords);
        QFETCH(bool, custom);
        ScratchpadTransformBody body;
        body.operationID = QStringLiteral("0b0e7e5e-1111-4222-8333-444455556666");
        body.today = QStringLiteral("2026-03-06");
        body.content = words(noteWords, 4);
        body.instructionSource = custom ? ScratchpadTransformBody::Source::Custom : ScratchpadTransformBody::Source::Suggestion;
        body.instructionText = custom ? words(200, 5) : QStringLiteral("Make the writing more concise.");
        GridBackend backend(tokenizer(Meter(meter)), window, [&](const AiGeneration &g) {
            if (asks(g, "suggestions"))
                return compact({{QStringLiteral("suggestions"), QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Shorter")},
                                                                                    {QStringLiteral("instruction"), QStringLiteral("Make it shorter.")}}}}});
            return compact({{QStringLiteral("kind"), QStringLiteral("rewrite")}, {QStringLiteral("text"), body.content}});
        });
        const auto outcome = scratchpadTransform(backend, body, {});
        QString fault = backend.fault;
        if (!outcome)
            fault += unstated(outcome.error(), QStringLiteral("request_too_large"));
        else if (outcome->markdown != body.content)
            fault += QStringLiteral("the rewrite came back changed; ");
        // From 1,024 tokens on, a note of an eighth of the window is never refused (at 512 the
        // instructions alone take what a prompt may).
        if (!outcome && !custom && window >= 1024 && backend.countTokens({{AiChatMessage::Role::User, body.content}}) * 8 < window)
            fault += QStringLiteral("a note of %1 words refused at %2 tokens; ").arg(noteWords).arg(window);

        ScratchpadSuggestBody suggest;
        suggest.operationID = body.operationID;
        suggest.note = body.content;
        suggest.count = 1;
        const auto suggestions = scratchpadSuggestions(backend, suggest, {});
        if (!suggestions && window >= 1024)
            fault += QStringLiteral("no suggestions: %1; ").arg(suggestions.error().message);
        else if (!suggestions)
            fault += unstated(suggestions.error(), QStringLiteral("request_too_large"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_GUILESS_MAIN(TestAiPlannerGrid)
#include "tst_AiPlannerGrid.moc"

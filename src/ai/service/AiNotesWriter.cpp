#include "ai/service/AiNotesWriter.h"

#include "ai/service/AiAnswerSchemas.h"
#include "ai/service/AiPrompts.h"
#include "ai/service/AiServiceLogging.h"
#include "ai/service/AiTranscriptChunks.h"
#include "core/Logging.h"

#include <QDate>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace qh {

namespace {

using aiprompts::NotesStep;
using Payload = MeetingNotesPayload;

// The vocabulary may take a tenth of the window; beyond, the first terms that fit.
constexpr double kVocabularyShare = 0.1;
// Below this window the field guide would crowd out the transcript.
constexpr int kFieldGuideWindow = 4096;
// The fewest tokens of lines a part must hold.
constexpr int kMinPartTokens = 48;

// One line as the model reads it: an utterance, or a piece of a long one (same label).
struct Line {
    int utterance = 0;
    QString text; // formatted
};

QString key(const QString &text)
{
    // Letters and digits, lower case, one space between runs: the same point said twice.
    QString out;
    bool gap = false;
    for (const QChar c : text.toCaseFolded()) {
        if (c.isLetterOrNumber()) {
            if (gap && !out.isEmpty())
                out += u' ';
            out += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

// The labels of a list, each once.
QStringList texts(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &v : value.toArray()) {
        if (!out.contains(v.toString()))
            out << v.toString();
    }
    return out;
}

QString trimmed(const QJsonObject &o, const char *name)
{
    return o.value(QLatin1String(name)).toString().trimmed();
}

// What the answers of one request may cite, and the checks of an answer against it.
class Citations {
public:
    explicit Citations(const MeetingNotesRequest &request)
    {
        for (const auto &speaker : request.speakers)
            speakers << speaker.id;
        for (int i = 0; i < int(request.utterances.size()); ++i)
            lineIndex.insert(request.utterances[size_t(i)].id, i);
    }

    QStringList speakers;
    QHash<QString, int> lineIndex;

    // The first problem of the texts and labels of an answer: `lines` and `notes` are what this
    // step may cite.
    QString problem(const QJsonObject &answer, const QSet<QString> &lines, const QSet<QString> &notes) const
    {
        QString found;
        const auto checkText = [&](const QString &text, const QString &where) {
            if (!found.isEmpty())
                return;
            if (text.trimmed().isEmpty())
                found = where + QStringLiteral(" is empty");
            else if (const QString label = unknownSpeakerToken(text, speakers); !label.isNull())
                found = where + QStringLiteral(" names {{%1}}, who is not a speaker of the meeting").arg(label);
        };
        const auto checkSources = [&](const QJsonValue &value, const QString &where) {
            for (const QString &label : texts(value)) {
                if (found.isEmpty() && !lines.contains(label))
                    found = where + QStringLiteral(" cites %1, which is not a line it was given").arg(label);
            }
        };
        const auto checkSpeaker = [&](const QString &label, const QString &where, bool mayBeEmpty) {
            if (found.isEmpty() && !(mayBeEmpty && label.isEmpty()) && !speakers.contains(label))
                found = where + QStringLiteral(" names %1, who is not a speaker of the meeting").arg(label);
        };
        for (const char *name : {"title", "gist", "overview", "summary"}) {
            if (answer.contains(QLatin1String(name)))
                checkText(answer.value(QLatin1String(name)).toString(), QLatin1String(name));
        }
        if (answer.contains(QLatin1String("language"))) {
            static const QRegularExpression tag(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{2,3}(?:-[A-Za-z0-9]{2,8})*")));
            if (!tag.match(answer.value(QLatin1String("language")).toString()).hasMatch() && found.isEmpty())
                found = QStringLiteral("language is not a language tag");
        }
        for (const QJsonValue &v : answer.value(QLatin1String("topics")).toArray()) {
            const QJsonObject topic = v.toObject();
            checkText(topic.value(QLatin1String("heading")).toString(), QStringLiteral("a topic’s heading"));
            for (const QJsonValue &p : topic.value(QLatin1String("points")).toArray()) {
                checkText(p.toObject().value(QLatin1String("text")).toString(), QStringLiteral("a point"));
                checkSources(p.toObject().value(QLatin1String("sources")), QStringLiteral("a point"));
            }
        }
        for (const char *name : {"decisions", "openQuestions", "risks", "actionItems", "keyFacts", "nameHints", "userNotes"}) {
            for (const QJsonValue &v : answer.value(QLatin1String(name)).toArray()) {
                const QJsonObject item = v.toObject();
                const QString where = QString::fromLatin1(name);
                for (const char *field : {"text", "label", "value", "name", "addition"}) {
                    if (item.contains(QLatin1String(field)))
                        checkText(item.value(QLatin1String(field)).toString(), where);
                }
                checkSources(item.value(QLatin1String("sources")), where);
                if (item.contains(QLatin1String("owner")))
                    checkSpeaker(item.value(QLatin1String("owner")).toString(), where, true);
                if (item.contains(QLatin1String("speaker")))
                    checkSpeaker(item.value(QLatin1String("speaker")).toString(), where, false);
                if (item.contains(QLatin1String("note")) && !notes.contains(item.value(QLatin1String("note")).toString()) && found.isEmpty())
                    found = where + QStringLiteral(" adds to a note the user did not write");
            }
        }
        for (const QJsonValue &v : answer.value(QLatin1String("quotes")).toArray()) {
            const QJsonObject quote = v.toObject();
            checkSources(QJsonArray{quote.value(QLatin1String("source"))}, QStringLiteral("a quote"));
        }
        for (const QJsonValue &v : answer.value(QLatin1String("participants")).toArray()) {
            const QJsonObject participant = v.toObject();
            checkSpeaker(participant.value(QLatin1String("speaker")).toString(), QStringLiteral("a participant"), false);
            checkText(participant.value(QLatin1String("summary")).toString(), QStringLiteral("a participant’s summary"));
        }
        return found;
    }
};

// The lists of the notes, merged part after part in meeting order; a point made again (the
// same words, as the parts' overlap or a recap makes it) keeps its first place and gains the
// other's sources.
class MergedLists {
public:
    MergedLists(const MeetingNotesRequest &request, const Citations &citations)
        : m_request(request)
        , m_citations(citations)
    {
    }

    void add(const QJsonObject &answer)
    {
        for (const QJsonValue &v : answer.value(QLatin1String("topics")).toArray()) {
            const QJsonObject topic = v.toObject();
            Payload::Section section;
            section.heading = trimmed(topic, "heading");
            QStringList all;
            for (const QJsonValue &p : topic.value(QLatin1String("points")).toArray()) {
                Payload::Item item{trimmed(p.toObject(), "text"), texts(p.toObject().value(QLatin1String("sources"))), {}};
                all += item.sources;
                section.bullets.push_back(std::move(item));
            }
            if (!all.isEmpty()) {
                const auto byTime = [&](const QString &a, const QString &b) { return m_citations.lineIndex.value(a) < m_citations.lineIndex.value(b); };
                section.firstSource = *std::min_element(all.begin(), all.end(), byTime);
                section.lastSource = *std::max_element(all.begin(), all.end(), byTime);
            }
            // A topic the overlap of two parts brought twice: the same heading and first point.
            const QString id = key(section.heading) + u'|' + key(section.bullets.empty() ? QString() : section.bullets.front().text);
            if (id != QLatin1String("|") && m_seen.contains(QStringLiteral("section:") + id))
                continue;
            m_seen.insert(QStringLiteral("section:") + id);
            payload.sections.push_back(std::move(section));
        }
        addItems(answer, "decisions", payload.decisions);
        addItems(answer, "openQuestions", payload.openQuestions);
        addItems(answer, "risks", payload.risks);
        for (const QJsonValue &v : answer.value(QLatin1String("actionItems")).toArray()) {
            const QJsonObject o = v.toObject();
            Payload::ActionItem item;
            item.text = trimmed(o, "text");
            item.sources = texts(o.value(QLatin1String("sources")));
            if (const QString owner = trimmed(o, "owner"); !owner.isEmpty())
                item.owner = owner;
            if (const QString due = trimmed(o, "due"); !due.isEmpty())
                item.due = due;
            // A day the model gives only when it is one.
            if (const QString day = trimmed(o, "dueDate"); QDate::fromString(day, Qt::ISODate).isValid())
                item.dueDate = day;
            if (auto *earlier = find(payload.actionItems, QStringLiteral("task:"), key(item.text))) {
                merge(earlier->sources, item.sources);
                continue;
            }
            item.id = QStringLiteral("a%1").arg(payload.actionItems.size() + 1);
            payload.actionItems.push_back(std::move(item));
        }
        for (const QJsonValue &v : answer.value(QLatin1String("keyFacts")).toArray()) {
            const QJsonObject o = v.toObject();
            Payload::KeyFact fact{trimmed(o, "label"), trimmed(o, "value"), texts(o.value(QLatin1String("sources")))};
            if (auto *earlier = find(payload.keyFacts, QStringLiteral("fact:"), key(fact.label) + u'|' + key(fact.value)))
                merge(earlier->sources, fact.sources);
            else
                payload.keyFacts.push_back(std::move(fact));
        }
        for (const QJsonValue &v : answer.value(QLatin1String("quotes")).toArray()) {
            const QJsonObject o = v.toObject();
            const QString source = o.value(QLatin1String("source")).toString();
            const int index = m_citations.lineIndex.value(source, -1);
            QString text = trimmed(o, "text");
            while (!text.isEmpty() && QStringLiteral("\"'\u201c\u201d\u2018\u2019\u2026.").contains(text.front()))
                text.remove(0, 1);
            while (!text.isEmpty() && QStringLiteral("\"'\u201c\u201d\u2018\u2019\u2026.").contains(text.back()))
                text.chop(1);
            // A quote is the speaker's own words: one its line does not hold is left out.
            if (index < 0 || key(text).isEmpty() || !key(m_request.utterances[size_t(index)].text).contains(key(text)))
                continue;
            if (m_seen.contains(QStringLiteral("quote:") + key(text)))
                continue;
            m_seen.insert(QStringLiteral("quote:") + key(text));
            payload.quotes.push_back({m_request.utterances[size_t(index)].speaker, text, source});
        }
        for (const QJsonValue &v : answer.value(QLatin1String("nameHints")).toArray()) {
            const QJsonObject o = v.toObject();
            Payload::NameHint hint{trimmed(o, "speaker"), trimmed(o, "name"), texts(o.value(QLatin1String("sources")))};
            if (auto *earlier = find(payload.nameHints, QStringLiteral("name:") + hint.speaker, key(hint.name)))
                merge(earlier->sources, hint.sources);
            else
                payload.nameHints.push_back(std::move(hint));
        }
        for (const QJsonValue &v : answer.value(QLatin1String("userNotes")).toArray()) {
            const QJsonObject o = v.toObject();
            Payload::UserNote note{trimmed(o, "note"), trimmed(o, "addition"), texts(o.value(QLatin1String("sources")))};
            // One addition for each note of the user's: the first part that saw it.
            if (auto *earlier = find(payload.userNotes, QStringLiteral("note:"), note.lineID))
                merge(earlier->sources, note.sources);
            else
                payload.userNotes.push_back(std::move(note));
        }
    }

    Payload payload;

private:
    void addItems(const QJsonObject &answer, const char *name, std::vector<Payload::Item> &list)
    {
        for (const QJsonValue &v : answer.value(QLatin1String(name)).toArray()) {
            Payload::Item item{trimmed(v.toObject(), "text"), texts(v.toObject().value(QLatin1String("sources"))), {}};
            if (auto *earlier = find(list, QString::fromLatin1(name) + u':', key(item.text)))
                merge(earlier->sources, item.sources);
            else
                list.push_back(std::move(item));
        }
    }

    // The element already listed under `kind` and `id`, or none (and the pair is remembered for
    // the one that will be added next). Texts without a word are never taken for one another.
    template<typename T>
    T *find(std::vector<T> &list, const QString &kind, const QString &key)
    {
        if (key.isEmpty() || key == QLatin1String("|"))
            return nullptr;
        const QString id = kind + key;
        const auto it = m_places.constFind(id);
        if (it != m_places.constEnd())
            return &list[size_t(*it)];
        m_places.insert(id, int(list.size()));
        return nullptr;
    }

    static void merge(QStringList &into, const QStringList &more)
    {
        for (const QString &label : more) {
            if (!into.contains(label) && into.size() < aischemas::kMaxSources)
                into << label;
        }
    }

    const MeetingNotesRequest &m_request;
    const Citations &m_citations;
    QSet<QString> m_seen;
    QHash<QString, int> m_places;
};

} // namespace

AiNotesWriter::AiNotesWriter(AiModelBackend &backend, const MeetingNotesRequest &request, Hooks hooks, AiStepCache *cache)
    : m_backend(backend)
    , m_request(request)
    , m_hooks(std::move(hooks))
    , m_cache(cache)
{
}

AiNotesWriter::Outcome AiNotesWriter::write(const CancellationToken &cancel)
{
    QElapsedTimer worker;
    worker.start();
    m_parts.clear();
    const AiWindow window = AiWindow::of(m_backend);
    const AiTokenMeter meter(m_backend);
    const Citations citations(m_request);
    const bool askLanguage = m_request.notesLanguage.isEmpty() || m_request.notesLanguage == QLatin1String("auto");
    AiStepUsage usage;
    const auto stage = [this](MeetingNotesStage s) {
        if (m_hooks.stage)
            m_hooks.stage(s);
    };
    const auto retry = [&] { stage(MeetingNotesStage::Retrying); };
    const auto tooSmall = [&] {
        return AiEndpointFailure::of(413, QStringLiteral("context_too_small"), false,
                                     QStringLiteral("The model’s context window of %1 tokens cannot hold the notes’ instructions and a part of the meeting.")
                                         .arg(window.contextTokens));
    };

    aiprompts::NotesSetting setting;
    setting.request = &m_request;
    const bool hasCustomInstructions =
        m_request.customInstructions && !m_request.customInstructions->trimmed().isEmpty();
    setting.fieldGuide = window.contextTokens >= kFieldGuideWindow;
    // The vocabulary helps spelling; it may take a tenth of the window at most.
    for (const QString &term : m_request.vocabulary) {
        QStringList more = setting.vocabulary;
        more << term;
        if (meter.line(QStringLiteral("Spell these as written: %1.").arg(more.join(QStringLiteral(", ")))) > window.contextTokens * kVocabularyShare)
            break;
        setting.vocabulary = more;
    }
    if (setting.vocabulary.size() < m_request.vocabulary.size())
        qCInfo(lcAiService).noquote() << LogEvent(QStringLiteral("notes_vocabulary_shortened")).add(QStringLiteral("kept"), setting.vocabulary.size()).add(QStringLiteral("of"), m_request.vocabulary.size());

    const std::vector<MeetingNotesRequest::Utterance> &utterances = m_request.utterances;
    const auto formatted = [&](int u, const QString &text) {
        const auto &utterance = utterances[size_t(u)];
        return aiprompts::line(utterance.id, utterance.speaker, utterance.start, text);
    };
    // Each of the user's notes goes with the line it was written after.
    std::vector<int> noteLine;
    for (const auto &note : m_request.userNotes) {
        int owner = 0;
        for (int u = 0; u < int(utterances.size()) && utterances[size_t(u)].start <= note.at; ++u)
            owner = u;
        noteLine.push_back(owner);
    }
    const auto noteText = [&](int n) {
        const auto &note = m_request.userNotes[size_t(n)];
        return aiprompts::notesUserNote(note.id, note.at, note.text);
    };

    QStringList allLines;
    for (int u = 0; u < int(utterances.size()); ++u)
        allLines << formatted(u, utterances[size_t(u)].text);
    QStringList allNotes;
    QStringList noteLabels;
    for (int n = 0; n < int(m_request.userNotes.size()); ++n) {
        allNotes << noteText(n);
        noteLabels << m_request.userNotes[size_t(n)].id;
    }
    QStringList lineLabels;
    for (const auto &utterance : utterances)
        lineLabels << utterance.id;

    MergedLists merged(m_request, citations);
    QJsonObject finish;

    // --- the whole meeting in one step, when it fits ---------------------------------------
    aiprompts::NotesSetting wholeSetting = setting;
    wholeSetting.userNotes = !noteLabels.isEmpty();
    const QList<AiChatMessage> whole{
        {AiChatMessage::Role::System, aiprompts::notesSystem(wholeSetting, NotesStep::Whole)},
        {AiChatMessage::Role::User, aiprompts::notesTranscript(m_request, 1, 1, {}, allLines, allNotes)}};
    const int wholeTokens = meter.prompt(whole);
    const int lineTokensTotal = wholeTokens - meter.prompt({whole.first(), {AiChatMessage::Role::User, aiprompts::notesMeetingFacts(m_request)}});
    // One step writes everything, so it keeps a fifth more room for its answer than a part.
    if (int(utterances.size()) <= kMaxPartLines && lineTokensTotal <= kMaxPartTokens && window.fits(wholeTokens, std::min(window.answerRoom() * 6 / 5, AiWindow::kMaxAnswerTokens))) {
        m_parts.push_back({0, int(utterances.size()) - 1});
        stage(MeetingNotesStage::Thinking);
        const QSet<QString> lines(lineLabels.begin(), lineLabels.end());
        const QSet<QString> notes(noteLabels.begin(), noteLabels.end());
        AiStructuredStep step;
        step.messages = whole;
        step.schema = aischemas::notesWhole({lineLabels, citations.speakers, noteLabels}, askLanguage);
        step.maxTokens = window.maxTokensAfter(wholeTokens);
        step.check = [&](const QJsonObject &answer) { return citations.problem(answer, lines, notes); };
        auto answer = runStructuredStep(m_backend, step, usage, cancel, {}, retry, m_cache);
        if (!answer)
            return failureFor(answer.error());
        merged.add(*answer);
        finish = *answer;
    } else {
        // --- a long meeting: its parts, then their summaries joined -------------------------
        // A part's instructions name the additions to the user's notes only when it has notes.
        const auto partMessages = [&](int part, int parts, const QStringList &context, const QStringList &lines,
                                      const QStringList &notes, bool withNotes) {
            aiprompts::NotesSetting partSetting = setting;
            partSetting.userNotes = withNotes;
            return QList<AiChatMessage>{
                {AiChatMessage::Role::System, aiprompts::notesSystem(partSetting, NotesStep::Part)},
                {AiChatMessage::Role::User, aiprompts::notesTranscript(m_request, part, parts, context, lines, notes)}};
        };
        int budget = 0;
        int overlap = 0;
        std::vector<Line> lines;
        std::vector<AiPlanLine> plan;
        std::vector<int> firstPieceOf(utterances.size());
        std::optional<std::vector<AiChunk>> chunks;

        const auto partLines = [&](const AiChunk &chunk, QStringList &context, QStringList &own, QStringList &notes, QStringList &labels,
                                   QStringList &notesOf) {
            for (int i = chunk.contextBegin; i < chunk.begin; ++i)
                context << lines[size_t(i)].text;
            for (int i = chunk.begin; i < chunk.end; ++i) {
                own << lines[size_t(i)].text;
                const QString label = utterances[size_t(lines[size_t(i)].utterance)].id;
                if (labels.isEmpty() || labels.last() != label)
                    labels << label;
            }
            for (int n = 0; n < int(noteLine.size()); ++n) {
                const int piece = firstPieceOf[size_t(noteLine[size_t(n)])];
                if (piece >= chunk.begin && piece < chunk.end) {
                    notes << noteText(n);
                    notesOf << m_request.userNotes[size_t(n)].id;
                }
            }
        };
        // The parts as the window allows them with the instructions of `setting`; false when
        // not even one line fits beside them.
        const auto planParts = [&]() -> bool {
            const int fixed = meter.prompt(partMessages(9999, 9999, {}, {}, {}, !m_request.userNotes.empty()));
            budget = std::min(kMaxPartTokens, window.promptLimit() - fixed);
            if (budget < kMinPartTokens)
                return false;
            overlap = budget / 10;
            lines.clear();
            plan.clear();
            // The lines as the parts read them: a line too long for a part in pieces of its own.
            for (int u = 0; u < int(utterances.size()); ++u) {
                firstPieceOf[size_t(u)] = int(lines.size());
                const QString text = formatted(u, utterances[size_t(u)].text);
                const int tokens = meter.line(text);
                if (tokens <= (budget - overlap) / 2) {
                    lines.push_back({u, text});
                    plan.push_back({tokens, 0});
                    continue;
                }
                const int header = meter.line(formatted(u, QString()));
                const QStringList pieces =
                    splitText(utterances[size_t(u)].text, std::max(8, (budget - overlap) / 2 - header),
                              [&](const QString &piece) { return meter.line(piece); });
                for (const QString &piece : pieces) {
                    lines.push_back({u, formatted(u, piece)});
                    plan.push_back({meter.line(lines.back().text), 0});
                }
            }
            for (int n = 0; n < int(noteLine.size()); ++n)
                plan[size_t(firstPieceOf[size_t(noteLine[size_t(n)])])].extraTokens += meter.line(noteText(n));
            chunks = planChunks(plan, {budget, overlap, kMaxPartLines}, [&](const AiChunk &chunk) {
                QStringList context, own, notes, labels, notesOf;
                partLines(chunk, context, own, notes, labels, notesOf);
                return window.fits(meter.prompt(partMessages(9999, 9999, context, own, notes, !notes.isEmpty())));
            });
            return chunks.has_value();
        };
        // When the user's vocabulary and instructions leave no room for a part, the vocabulary
        // goes first (it only helps spelling), then the instructions: notes without them are
        // better than none.
        bool planned = planParts();
        if (!planned && !setting.vocabulary.isEmpty()) {
            qCInfo(lcAiService).noquote() << LogEvent(QStringLiteral("notes_vocabulary_dropped"))
                                                 .add(QStringLiteral("window"), window.contextTokens);
            setting.vocabulary.clear();
            planned = planParts();
        }
        if (!planned && hasCustomInstructions) {
            qCInfo(lcAiService).noquote() << LogEvent(QStringLiteral("notes_instructions_dropped"))
                                                 .add(QStringLiteral("window"), window.contextTokens);
            setting.customInstructions = false;
            planned = planParts();
        }
        if (!planned)
            return tooSmall();
        const int fixed = meter.prompt(partMessages(9999, 9999, {}, {}, {}, !m_request.userNotes.empty()));
        qCInfo(lcAiService).noquote() << LogEvent(QStringLiteral("notes_in_parts"))
                                             .add(QStringLiteral("lines"), int(utterances.size()))
                                             .add(QStringLiteral("parts"), int(chunks->size()))
                                             .add(QStringLiteral("window"), window.contextTokens)
                                             .add(QStringLiteral("instructions"), fixed)
                                             .add(QStringLiteral("part_budget"), budget);

        QStringList summaries;
        const int parts = int(chunks->size());
        for (int p = 0; p < parts; ++p) {
            if (cancel.isCancelled())
                return failureFor(AiBackendError::cancelled());
            const AiChunk &chunk = (*chunks)[size_t(p)];
            QStringList context, own, notes, labels, notesOf;
            partLines(chunk, context, own, notes, labels, notesOf);
            const int first = lines[size_t(chunk.begin)].utterance;
            const int last = lines[size_t(chunk.end - 1)].utterance;
            m_parts.push_back({first, last});
            stage(MeetingNotesStage::Thinking);
            const QSet<QString> citable(labels.begin(), labels.end());
            const QSet<QString> notesCitable(notesOf.begin(), notesOf.end());
            AiStructuredStep step;
            step.messages = partMessages(p + 1, parts, context, own, notes, !notes.isEmpty());
            step.schema = aischemas::notesPart({labels, citations.speakers, notesOf});
            step.maxTokens = window.maxTokensAfter(meter.prompt(step.messages));
            step.check = [&](const QJsonObject &answer) { return citations.problem(answer, citable, notesCitable); };
            auto answer = runStructuredStep(m_backend, step, usage, cancel, {}, retry, m_cache);
            if (!answer)
                return failureFor(answer.error());
            merged.add(*answer);
            summaries << aiprompts::notesPartSummary(p + 1, utterances[size_t(first)].start, utterances[size_t(last)].end,
                                                      trimmed(*answer, "summary"));
            if (m_hooks.yield)
                m_hooks.yield();
        }

        // The summaries joined: in rounds of neighbours while they do not fit the finish.
        const auto finishMessages = [&](const QStringList &list) {
            return QList<AiChatMessage>{
                {AiChatMessage::Role::System, aiprompts::notesSystem(setting, NotesStep::Finish)},
                {AiChatMessage::Role::User, aiprompts::notesSummaries(m_request, list)}};
        };
        const QString condenseSystem = aiprompts::notesSystem(setting, NotesStep::Condense);
        const auto condenseMessages = [&](const QStringList &list) {
            return QList<AiChatMessage>{{AiChatMessage::Role::System, condenseSystem},
                                        {AiChatMessage::Role::User, aiprompts::notesSummaries(m_request, list)}};
        };
        static const QRegularExpression range(QStringLiteral("^\\[(\\d+) ([0-9:]+)-([0-9:]+)\\] "));
        while (!window.fits(meter.prompt(finishMessages(summaries)))) {
            QStringList joined;
            const auto groups = planJoinRound(int(summaries.size()), [&](int begin, int end) {
                return window.fits(meter.prompt(condenseMessages(summaries.mid(begin, end - begin))));
            });
            for (const AiJoinGroup &span : groups) {
                const QStringList group = summaries.mid(span.begin, span.end - span.begin);
                if (group.size() == 1) {
                    joined << group.first();
                    continue;
                }
                stage(MeetingNotesStage::Writing);
                AiStructuredStep step;
                step.messages = condenseMessages(group);
                step.schema = aischemas::notesCondense();
                step.maxTokens = window.maxTokensAfter(meter.prompt(step.messages));
                step.check = [&](const QJsonObject &answer) { return citations.problem(answer, {}, {}); };
                auto answer = runStructuredStep(m_backend, step, usage, cancel, {}, retry, m_cache);
                if (!answer)
                    return failureFor(answer.error());
                const auto first = range.match(group.first());
                const auto last = range.match(group.last());
                joined << QStringLiteral("[%1 %2-%3] %4").arg(first.captured(1), first.captured(2), last.captured(3), trimmed(*answer, "summary"));
                if (m_hooks.yield)
                    m_hooks.yield();
            }
            if (joined.size() >= summaries.size()) {
                // The summaries can be joined no further and still do not fit the finish beside
                // the user's instructions: the title and overview are written without them.
                if (setting.customInstructions && hasCustomInstructions) {
                    qCInfo(lcAiService).noquote() << LogEvent(QStringLiteral("notes_instructions_dropped"))
                                                         .add(QStringLiteral("window"), window.contextTokens);
                    setting.customInstructions = false;
                    continue;
                }
                return tooSmall(); // no two summaries fit one step
            }
            summaries = joined;
        }
        stage(MeetingNotesStage::Writing);
        AiStructuredStep step;
        step.messages = finishMessages(summaries);
        step.schema = aischemas::notesFinish(citations.speakers, askLanguage);
        step.maxTokens = window.maxTokensAfter(meter.prompt(step.messages));
        step.check = [&](const QJsonObject &answer) { return citations.problem(answer, {}, {}); };
        auto answer = runStructuredStep(m_backend, step, usage, cancel, {}, retry, m_cache);
        if (!answer)
            return failureFor(answer.error());
        finish = *answer;
    }

    // --- the notes --------------------------------------------------------------------------
    stage(MeetingNotesStage::Checking);
    Payload payload = std::move(merged.payload);
    payload.language = askLanguage ? finish.value(QLatin1String("language")).toString() : m_request.notesLanguage;
    payload.title = trimmed(finish, "title");
    payload.overview = trimmed(finish, "overview");
    if (const QString gist = trimmed(finish, "gist"); !gist.isEmpty())
        payload.gist = gist;
    if (const QString type = finish.value(QLatin1String("meetingType")).toString(); aischemas::meetingTypes().contains(type))
        payload.meetingType = type;
    QSet<QString> described;
    for (const QJsonValue &v : finish.value(QLatin1String("participants")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString speaker = trimmed(o, "speaker");
        if (described.contains(speaker))
            continue;
        described.insert(speaker);
        // Where the speaker spoke: the first, the middle and the last of their lines.
        QStringList spoken;
        for (const auto &utterance : utterances) {
            if (utterance.speaker == speaker)
                spoken << utterance.id;
        }
        QStringList sources;
        for (const qsizetype i : {qsizetype(0), spoken.size() / 2, spoken.size() - 1}) {
            if (i >= 0 && i < spoken.size() && !sources.contains(spoken.at(i)))
                sources << spoken.at(i);
        }
        payload.participants.push_back({speaker, trimmed(o, "summary"), sources});
    }
    if (payload.language.isEmpty() || payload.title.isEmpty() || payload.overview.isEmpty())
        return failureFor(AiBackendError::make(AiBackendError::Kind::InvalidAnswer, QStringLiteral("notes without a title or an overview")));

    MeetingNotesMetadata metadata;
    metadata.model = m_backend.modelName();
    metadata.servedByFallback = false;
    metadata.stopReason = QStringLiteral("stop");
    metadata.promptPolicyVersion = QString::fromLatin1(aiprompts::kPolicyVersion);
    metadata.schemaVersion = QString::fromLatin1(aischemas::kNotesSchemaVersion);
    metadata.inputTokens = usage.inputTokens;
    metadata.outputTokens = usage.outputTokens;
    if (usage.firstTextMs >= 0)
        metadata.providerTTFTMs = usage.firstTextMs;
    metadata.providerTotalMs = usage.modelMs;
    metadata.workerTotalMs = double(worker.nsecsElapsed()) / 1e6;
    metadata.retryCount = usage.retries;
    metadata.requestID = m_request.operationID;
    return MeetingNotesStreamEvent::Notes{std::move(payload), metadata};
}

} // namespace qh

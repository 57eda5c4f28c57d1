/*
 * Turns a question, the lines of its meetings and the earlier turns into the JSON body for the AI
 * service, plus a mapping from the short identifiers in it back to the real ones. Lines are
 * numbered and speakers labelled meeting by meeting; speakers, history and language hints follow,
 * then the whole is encoded. Some limits clip (question, line, title) and others refuse the
 * request as too large (line count, total text, encoded size). A mapping belongs to its own build:
 * a speaker may carry another label in the next one.
 */
#include "meetings/questions/MeetingAskRequestBuilder.h"

#include "core/Graphemes.h"
#include "ai/contracts/MeetingAskContract.h"
#include "meetings/library/MeetingAskSourceSelection.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

constexpr qsizetype kQuestionLimit = 1000;
constexpr qsizetype kInstructionScalars = 8000;
constexpr size_t kMeetingLimit = 20;
constexpr qsizetype kLineLimit = 4000;
constexpr qint64 kLinesLimit = 8000;
constexpr qint64 kTextLimit = 400000;
constexpr qsizetype kTitleLimit = 200;
constexpr int kLastLabel = 31;
constexpr size_t kHistoryTurns = 4;
constexpr qsizetype kHistoryAnswerLimit = 8000;
constexpr qsizetype kHintsLimit = 34;
constexpr qsizetype kEncodedLimit = 2000000;

// The answer of an earlier turn with its line breaks kept, each line normalised.
QString historyAnswer(const QString &answer)
{
    // A carriage return with its line feed is tried first, so the pair counts as one break and
    // adds no empty line.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\n\\r\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList lines;
    for (const QString &piece : answer.split(breaks))
        lines << askNormalizedText(piece);
    QString joined = lines.join(QLatin1Char('\n')).trimmed();
    if (joined.size() > kHistoryAnswerLimit)
        joined = joined.left(graphemes::prefixLengthWithinUnits(joined, kHistoryAnswerLimit)).trimmed();
    return joined;
}

double startValue(double start)
{
    // Written as a negation so that NaN, which fails this comparison, gives 0 just as a negative
    // start does.
    if (!(start >= 0))
        return 0;
    // Capped at 86400 and rounded to two decimals: 12.346 becomes 1234.6, then 1235, then 12.35.
    return std::round(std::min(start, 86400.0) * 100.0) / 100.0;
}

} // namespace

QString MeetingAskRequest::scopeName(Scope scope)
{
    return scope == Scope::Meeting ? QStringLiteral("meeting") : QStringLiteral("library");
}

Error MeetingAskRequest::buildError(BuildError which)
{
    if (which == BuildError::Empty)
        return Error{QStringLiteral("no_sources"), QCoreApplication::translate("MeetingAsk", "There is nothing to ask about."), {}};
    return Error{QStringLiteral("too_large"), QCoreApplication::translate("MeetingAsk", "The question is too large to send."), {}};
}

bool MeetingAskRequest::is(const Error &error, BuildError which)
{
    return error.code == buildError(which).code;
}

bool containsHiddenCharacters(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        // Tab, line feed and carriage return pass. The range from 0xE0000 is why the loop goes by
        // code points: in UTF-16 units those characters are surrogate pairs.
        if ((c <= 0x1F && c != 0x09 && c != 0x0A && c != 0x0D) || (c >= 0x7F && c <= 0x9F) || c == 0x200B || c == 0x200E
            || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069)
            || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE007F))
            return true;
    }
    return false;
}

bool isValidSkillInstructions(const QString &text)
{
    // The length counts code points, so a character outside the basic plane counts once, not twice
    // as in QString::size.
    return !text.trimmed().isEmpty() && text.toUcs4().size() <= kInstructionScalars && !containsHiddenCharacters(text);
}

QString askLocalDate(const QDateTime &date, const QTimeZone &zone)
{
    // The zone is applied before the date is taken: 23:30 UTC on 1 May is 2 May in a zone two
    // hours ahead.
    const QDate day = date.toTimeZone(zone).date();
    if (!day.isValid())
        return QStringLiteral("1970-01-01");
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

Result<MeetingAskRequest> MeetingAskRequest::build(const Input &input)
{
    const QString question = askClipped(askNormalizedText(input.question), kQuestionLimit);
    // Skill instructions can stand alone, so an empty question is refused just when there are
    // none.
    if ((question.isEmpty() && !input.skillInstructions) || input.meetings.empty())
        return buildError(BuildError::Empty);
    // With a skill, an overlong question is refused by its raw length; without one, the clipped
    // question goes on.
    if (input.skillInstructions && (!isValidSkillInstructions(*input.skillInstructions) || input.question.size() > kQuestionLimit))
        return buildError(BuildError::TooLarge);

    MeetingAskRequest request;
    QHash<MeetingAskRequestBody::SpeakerRef, QString> labels;
    qint64 lineCount = 0;
    qint64 textTotal = 0;
    int speakerCounter = 1;
    bool userSpoke = false;
    MeetingAskWireRequest wire;
    auto &sources = wire.sources;

    for (size_t m = 0; m < input.meetings.size() && m < kMeetingLimit; ++m) {
        const auto &meeting = input.meetings[m];
        auto lines = meeting.lines;
        // Stable, so lines with the same start keep the order they came in.
        std::stable_sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
        std::vector<MeetingAskWireRequest::Utterance> utterances;
        for (const auto &line : lines) {
            QString text = askNormalizedText(line.text);
            if (text.isEmpty())
                continue;
            if (text.size() > kLineLimit)
                text = askClipped(text, kLineLimit);
            const qint64 n = ++lineCount;
            if (n > kLinesLimit || textTotal + text.size() > kTextLimit)
                return buildError(BuildError::TooLarge);
            textTotal += text.size();
            QString label;
            if (line.isUser) {
                label = QStringLiteral("S0");
                userSpoke = true;
            } else {
                // The meeting is part of the key, so the same speaker value in two meetings gets
                // two labels.
                const MeetingAskRequestBody::SpeakerRef ref{meeting.id, line.speaker};
                const auto known = labels.constFind(ref);
                if (known != labels.cend()) {
                    label = *known;
                } else {
                    // Labels stop at S31: the 31st speaker and those after it share that label,
                    // and the mapping keeps the first of them.
                    label = QStringLiteral("S%1").arg(std::min(speakerCounter, kLastLabel));
                    labels.insert(ref, label);
                    ++speakerCounter;
                    if (!request.mapping.speakers.contains(label))
                        request.mapping.speakers.insert(label, ref);
                }
            }
            const QString id = QStringLiteral("u%1").arg(n);
            utterances.push_back({id, label, startValue(line.start), text});
            request.mapping.lines.insert(id, MeetingAskRequestBody::LineRef{meeting.id, line.id});
        }
        // A meeting without text takes no number, so the sources stay m1, m2, m3 in a row.
        if (utterances.empty())
            continue;
        const QString ref = QStringLiteral("m%1").arg(sources.size() + 1);
        MeetingAskWireRequest::Source source{ref, askLocalDate(meeting.startedAt, input.timeZone), std::nullopt, std::move(utterances)};
        if (meeting.title) {
            const QString title = askClipped(askNormalizedText(*meeting.title), kTitleLimit);
            if (!title.isEmpty())
                source.title = title;
        }
        sources.push_back(std::move(source));
        request.mapping.sources.insert(ref, meeting.id);
    }
    if (sources.empty())
        return buildError(BuildError::Empty);
    if (input.scope == Scope::Meeting && sources.size() > 1)
        return buildError(BuildError::TooLarge);

    auto &speakers = wire.speakers;
    if (userSpoke)
        speakers.push_back({QStringLiteral("S0"), true});
    QList<int> numbers;
    // The set folds a shared S31 into one entry, and sorting by number puts S2 before S10, which
    // text order would not.
    for (const QString &label : QSet<QString>(labels.cbegin(), labels.cend()))
        numbers << label.mid(1).toInt();
    std::sort(numbers.begin(), numbers.end());
    for (const int number : numbers)
        speakers.push_back({QStringLiteral("S%1").arg(number), false});
    if (speakers.empty())
        speakers.push_back({QStringLiteral("S0"), true});

    // The last four turns are picked before unusable ones are skipped, so an older turn does not
    // fill the gap. With six turns the loop starts at index 2.
    const size_t firstTurn = input.history.size() > kHistoryTurns ? input.history.size() - kHistoryTurns : 0;
    for (size_t i = firstTurn; i < input.history.size(); ++i) {
        const auto &turn = input.history[i];
        const QString q = askClipped(askNormalizedText(turn.question), kQuestionLimit);
        const QString a = historyAnswer(turn.answer);
        if (a.isEmpty() || (q.isEmpty() && !turn.skillInstructions))
            continue;
        wire.history.push_back({q, a, turn.skillInstructions});
    }

    // Anchored whole: a bare "$" also matches before a final line break.
    static const QRegularExpression tag(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{2,3}(?:-[A-Za-z0-9]{2,8})*")));
    QStringList hints;
    for (const QString &hint : input.languageHints) {
        if (hints.size() >= kHintsLimit)
            break;
        if (graphemes::count(hint) <= 16 && tag.match(hint).hasMatch())
            hints << hint;
    }
    // Duplicates go after the limit is applied, so a repeated hint has already used one of the 34
    // places.
    hints.removeDuplicates();
    std::sort(hints.begin(), hints.end());
    wire.languageHints = hints;
    wire.operationID = input.operationID.toString(QUuid::WithoutBraces).toLower();
    wire.question = question;
    wire.safetyIdentifier = input.safetyIdentifier;
    wire.scope = scopeName(input.scope);
    wire.skillInstructions = input.skillInstructions;
    wire.today = askLocalDate(input.today, input.timeZone);
    auto encoded = wire.toJson();
    if (!encoded)
        return encoded.error();
    if (encoded->size() > kEncodedLimit)
        return buildError(BuildError::TooLarge);
    request.data = std::move(*encoded);
    return request;
}

} // namespace qh

/*
 * Supplies the skills a question about meetings can be asked with, finds them by a typed query,
 * and sends the chosen one to a session. Fixed skills are built from translated literals and
 * personal ones are converted, so matching, identity and asking all work on one value type. Asking
 * turns the overview period, if there is one, into a date range and passes the prompt along in a
 * snapshot, while the note travels as the question. Nothing here is kept between calls except one
 * compiled regular expression.
 */
#include "meetings/questions/MeetingAskSkill.h"

#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingAskTurn.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>

namespace qh {

namespace {

// The English texts are the keys of the string table.
QString skillText(const char *english)
{
    return QCoreApplication::translate("MeetingAskSkill", english);
}

// The visible texts and the prompt go through skillText, while the command and icon stay as
// written, so a built-in keeps its id in every language. The period comes before the prompt in the
// parameters but after it in the struct, so the braces below must follow the struct's member
// order. The closing nullopt leaves personal empty, which is how id() and snapshot() tell a
// built-in apart.
MeetingAskSkill builtIn(const char *command, const char *name, const char *summary, const char *icon,
                        std::optional<MeetingSkillOverviewPeriod> period, const char *prompt, MeetingSkillScope scope)
{
    return {QString::fromLatin1(command), skillText(name),        skillText(summary), QString::fromLatin1(icon),
            skillText(prompt),            period, scope, std::nullopt};
}

// Trimmed of the Unicode whitespace-and-newline set (QString::trimmed() knows only some of it).
QString queryWithoutBlanks(const QString &text)
{
    // Each alternative is anchored to one end, so remove() below cuts both ends and leaves inner
    // blanks alone. The Unicode option widens \s beyond ASCII.
    static const QRegularExpression ends(QStringLiteral("^[\\s\\x{0085}\\x{2028}\\x{2029}]+|[\\s\\x{0085}\\x{2028}\\x{2029}]+$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QString out = text;
    return out.remove(ends);
}

// q must already be lower-case and not empty: an empty one begins every command and would give
// rank 1 throughout. The tests run from strongest to weakest and the first hit decides. With
// "week", the command "week-tasks" ranks 1 as it begins with it, while "recap-week" ranks 3 as it
// only holds it.
std::optional<int> matchRank(const MeetingAskSkill &skill, const QString &q)
{
    const QString name = skill.name.toLower();
    if (skill.command == q)
        return 0;
    if (skill.command.startsWith(q))
        return 1;
    if (name.startsWith(q))
        return 2;
    if (skill.command.contains(q) || name.contains(q))
        return 3;
    if (skill.summary.toLower().contains(q))
        return 4;
    return std::nullopt;
}

} // namespace

MeetingAskSkill MeetingAskSkill::fromPersonal(const MeetingPersonalSkill &skill)
{
    // The whole source skill is kept as the last member because id() and snapshot() take the UUID
    // and the version from it.
    return {skill.command,
            skill.name,
            skill.summary,
            QString::fromLatin1(kPersonalIcon),
            skill.instructions,
            // A meeting's questions have no period to cover, whatever the file says.
            skill.scope == MeetingSkillScope::Library ? skill.overviewPeriod : std::nullopt,
            skill.scope,
            skill};
}

// The context string in each macro must equal the one skillText passes to translate(), or the
// lookup misses and the English text shows. The macro only marks the literal for extraction; the
// translation itself happens in builtIn.
std::vector<MeetingAskSkill> MeetingAskSkill::libraryBuiltIns()
{
    using P = MeetingSkillOverviewPeriod;
    constexpr auto library = MeetingSkillScope::Library;
    return {
        builtIn("recap-week", QT_TRANSLATE_NOOP("MeetingAskSkill", "Recap my week"),
                QT_TRANSLATE_NOOP("MeetingAskSkill", "What happened in the last seven days’ meetings"), "calendarDays", P::Week,
                QT_TRANSLATE_NOOP("MeetingAskSkill", "Recap my week: what happened in the last seven days’ meetings, meeting by meeting."),
                library),
        builtIn("week-tasks", QT_TRANSLATE_NOOP("MeetingAskSkill", "List tasks from the last seven days"),
                QT_TRANSLATE_NOOP("MeetingAskSkill", "Who does what, from the last seven days’ meetings"), "squareCheckBig", P::Week,
                QT_TRANSLATE_NOOP("MeetingAskSkill",
                                  "List tasks from the last seven days: who does what, and by when, from the last seven days’ meetings."),
                library),
        builtIn("decisions", QT_TRANSLATE_NOOP("MeetingAskSkill", "What did we decide in the last seven days?"),
                QT_TRANSLATE_NOOP("MeetingAskSkill", "The decisions made, and why"), "circleQuestionMark", P::Week,
                QT_TRANSLATE_NOOP("MeetingAskSkill",
                                  "What did we decide in the last seven days? List each decision, why it was made and who made it."),
                library),
        builtIn("waiting-on", QT_TRANSLATE_NOOP("MeetingAskSkill", "Who am I waiting on?"),
                QT_TRANSLATE_NOOP("MeetingAskSkill", "People who owe you an answer or a task"), "users", P::Fortnight,
                QT_TRANSLATE_NOOP("MeetingAskSkill", "Who am I waiting to hear back from, and about what?"), library),
        builtIn("coach-me", QT_TRANSLATE_NOOP("MeetingAskSkill", "Coach me"),
                QT_TRANSLATE_NOOP("MeetingAskSkill", "Questions and next steps grounded in your meetings"), "target", P::Week,
                QT_TRANSLATE_NOOP("MeetingAskSkill",
                                  "Coach me: from the last seven days’ meetings, suggest concrete questions and next steps grounded in "
                                  "what was said. Cite the supporting moments, without judging anyone’s personality or performance."),
                library),
    };
}

std::vector<MeetingAskSkill> MeetingAskSkill::meetingBuiltIns()
{
    constexpr auto meeting = MeetingSkillScope::Meeting;
    return {
        builtIn("follow-up-email", QT_TRANSLATE_NOOP("MeetingAskSkill", "Follow-up email"),
                QT_TRANSLATE_NOOP("MeetingAskSkill", "Draft an email about this meeting’s decisions and next steps"), "mail",
                std::nullopt,
                QT_TRANSLATE_NOOP("MeetingAskSkill", "Draft a follow-up email with a subject, the decisions and the agreed next "
                                                     "steps. Use only what was said in this meeting."),
                meeting),
        builtIn("list-action-items", QT_TRANSLATE_NOOP("MeetingAskSkill", "List action items"),
                QT_TRANSLATE_NOOP("MeetingAskSkill", "List this meeting’s tasks, owners and due dates"), "listChecks", std::nullopt,
                QT_TRANSLATE_NOOP("MeetingAskSkill", "List the action items agreed in this meeting. Include each owner and due date "
                                                     "when stated, and cite the supporting moments."),
                meeting),
        builtIn("decision-log", QT_TRANSLATE_NOOP("MeetingAskSkill", "Decision log"),
                QT_TRANSLATE_NOOP("MeetingAskSkill", "Find the decisions and reasons recorded in this meeting"), "bookOpen",
                std::nullopt,
                QT_TRANSLATE_NOOP("MeetingAskSkill", "List the decisions made in this meeting, the reason for each and any open "
                                                     "questions. Cite the supporting moments."),
                meeting),
    };
}

std::vector<MeetingAskSkill> MeetingAskSkill::builtIns(MeetingSkillScope scope)
{
    return scope == MeetingSkillScope::Library ? libraryBuiltIns() : meetingBuiltIns();
}

QString MeetingAskSkill::id() const
{
    return personal ? personal->id.toString(QUuid::WithoutBraces).toLower() : command;
}

MeetingAskSkillSnapshot MeetingAskSkill::snapshot() const
{
    // Built-ins have no version of their own and record 1. A built-in's prompt is in the language
    // that was in use when the skill was built.
    return {id(), personal ? personal->version : 1, prompt};
}

std::pair<QDateTime, QDateTime> MeetingAskSkill::dateInterval(const QDateTime &now) const
{
    // The enum's numeric value is the number of days, so a new period must be given its day count
    // as its value. Without a period, days is 0 and start equals now.
    const int days = overviewPeriod ? int(*overviewPeriod) : 0;
    QDateTime start = now.addDays(-days);
    // When the calendar arithmetic gives no valid time, whole 24-hour days are subtracted instead,
    // so 7 days become 604800 seconds.
    if (!start.isValid())
        start = now.addSecs(-qint64(days) * 86400);
    return {start, now};
}

bool MeetingAskSkill::ask(MeetingAskSession &session, const QString &note, const QDateTime &now) const
{
    // Both stay empty for a skill without a period; with one they are set together, so a range
    // from here comes with the overview strategy.
    std::optional<std::pair<QDateTime, QDateTime>> range;
    std::optional<MeetingAskContext::Strategy> strategy;
    if (overviewPeriod) {
        range = dateInterval(now);
        strategy = MeetingAskContext::Strategy::Overview;
    }
    // The note is passed twice, as the question and beside the skill's name; the prompt goes only
    // through the snapshot.
    return session.ask(note, range, strategy, std::pair(name, note), snapshot(), std::nullopt);
}

std::vector<MeetingAskSkill> MeetingAskSkill::matching(const QString &query, const std::vector<MeetingAskSkill> &skills)
{
    QString q = queryWithoutBlanks(query);
    // Trimming has to come first so that a slash after leading blanks is found, and lower-casing
    // must come before matchRank. " /Week " becomes "week"; a second slash would stay part of the
    // query.
    if (q.startsWith(QLatin1Char('/')))
        q.remove(0, 1);
    q = q.toLower();
    if (q.isEmpty())
        return skills;
    // Holds pointers into skills, valid because the list does not change during the call; only the
    // hits are copied, once sorted.
    std::vector<std::pair<int, const MeetingAskSkill *>> ranked;
    for (const MeetingAskSkill &skill : skills)
        if (const auto rank = matchRank(skill, q))
            ranked.emplace_back(*rank, &skill);
    // Only ranks are compared, so the stable sort is what keeps ties in list order. With the
    // English library skills, "week" gives recap-week 3 and week-tasks 1, so week-tasks comes
    // first and the other three are left out.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<MeetingAskSkill> out;
    out.reserve(ranked.size());
    for (const auto &entry : ranked)
        out.push_back(*entry.second);
    return out;
}

} // namespace qh

/*
 * Validates an edited skill draft into a skill that can be stored, and converts stored skills to
 * and from JSON objects. A draft starts empty or from an existing skill; validated() checks its
 * fields one after another and yields either the first error or a finished skill with its id and
 * version set. Failures of these checks are expressed as Error values whose code identifies the
 * MeetingSkillError, so callers can recognise them again later. Reading JSON checks the shape and
 * the known values, while the limits on length and the command syntax are applied to drafts.
 */
#include "meetings/questions/MeetingSkills.h"
#include "core/StoredJson.h"

#include "core/TextFolding.h"
#include "core/UnicodeText.h"
#include "meetings/questions/MeetingAskRequestBuilder.h"
#include "meetings/records/MeetingJson.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <limits>

namespace qh {

using json::Json;

namespace {

// Joined with the short code in meetingSkillError(), so Name gives "skill_name".
constexpr const char *kErrorPrefix = "skill_";

// Counts Unicode code points, not UTF-16 units: an emoji outside the basic plane takes two units
// in a QString but counts as one here.
qsizetype scalarCount(const QString &text)
{
    return text.toUcs4().size();
}

// Trimmed of the Unicode whitespace-and-newline set (QString::trimmed() knows only some of it).
QString trimmedWhitespace(const QString &text)
{
    // Two alternatives, one for each end. remove() takes out every match, so a single call trims
    // both sides and leaves the whitespace between words alone.
    static const QRegularExpression ends(QStringLiteral("^[\\s\\x{0085}\\x{2028}\\x{2029}]+|[\\s\\x{0085}\\x{2028}\\x{2029}]+$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QString out = text;
    return out.remove(ends);
}

} // namespace

QString meetingSkillScopeTitle(MeetingSkillScope scope)
{
    return scope == MeetingSkillScope::Library ? QCoreApplication::translate("MeetingSkills", "Across meetings")
                                               : QCoreApplication::translate("MeetingSkills", "In one meeting");
}

// These names are written to the skills file and fromJson() compares against the same literals, so
// a change here must be made there too. Unlike the title, they are not translated.
QString meetingSkillScopeName(MeetingSkillScope scope)
{
    return scope == MeetingSkillScope::Library ? QStringLiteral("library") : QStringLiteral("meeting");
}

QString meetingSkillOverviewPeriodTitle(MeetingSkillOverviewPeriod period)
{
    return period == MeetingSkillOverviewPeriod::Week ? QCoreApplication::translate("MeetingSkills", "Last 7 days")
                                                      : QCoreApplication::translate("MeetingSkills", "Last 14 days");
}

Error meetingSkillError(MeetingSkillError which)
{
    const auto make = [](const char *code, const char *message) {
        return Error{QLatin1String(kErrorPrefix) + QLatin1String(code), QCoreApplication::translate("MeetingSkills", message), {}};
    };
    switch (which) {
    case MeetingSkillError::Name: return make("name", "Enter a name of up to 80 characters.");
    case MeetingSkillError::Command: return make("command", "Use up to 40 lowercase letters, numbers and single hyphens for the command.");
    case MeetingSkillError::Duplicate: return make("duplicate", "Another skill already uses this command.");
    case MeetingSkillError::Summary: return make("summary", "Keep the description within 240 characters.");
    case MeetingSkillError::Instructions: return make("instructions", "Enter Markdown instructions of up to 8,000 characters.");
    case MeetingSkillError::Stale:
        return make("stale", "This skill changed in another window. Reopen it to edit the latest version.");
    case MeetingSkillError::Newer: return make("newer", "Your skills were saved by a newer version of Quillhaven.");
    case MeetingSkillError::Unreadable: return make("unreadable", "Your personal skills couldn\u2019t be read.");
    case MeetingSkillError::WriteFailed: return make("writeFailed", "Your changes couldn\u2019t be saved. Try again.");
    }
    // Reached only by a value that has no case above; the result is an Error without a code.
    return {};
}

// Compares codes only, so the result does not depend on the language the message was translated
// into.
bool isMeetingSkillError(const Error &error, MeetingSkillError which)
{
    return error.code == meetingSkillError(which).code;
}

Json MeetingPersonalSkill::toJson() const
{
    Json out = Json::object();
    out["id"] = json::fromUuid(id);
    out["version"] = version;
    out["scope"] = json::fromString(meetingSkillScopeName(scope));
    out["name"] = json::fromString(name);
    out["command"] = json::fromString(command);
    out["summary"] = json::fromString(summary);
    out["instructions"] = json::fromString(instructions);
    // Without a period the key is left out, which fromJson() reads back as no period. Otherwise
    // the number of days is stored, 7 or 14.
    if (overviewPeriod)
        out["overviewPeriod"] = int(*overviewPeriod);
    return out;
}

Result<MeetingPersonalSkill> MeetingPersonalSkill::fromJson(const Json &value)
{
    const auto bad = [](const char *what) { return meetingjson::decodeError(QStringLiteral("skill %1").arg(QLatin1String(what))); };
    if (!value.is_object())
        return bad("is not an object");
    MeetingPersonalSkill skill;
    const Json *id = meetingjson::member(value, "id");
    const auto uuid = id && id->is_string() ? json::toUuid(*id) : std::nullopt;
    const Json *version = meetingjson::member(value, "version");
    const auto versionValue = version ? meetingjson::exactInteger(*version) : std::nullopt;
    // Must come before the two dereferences below: either optional is empty when its key is
    // missing or has the wrong type.
    if (!uuid || !versionValue)
        return bad("id or version");
    skill.id = *uuid;
    skill.version = *versionValue;
    const auto scope = json::string(value, "scope");
    if (scope == QLatin1String("library"))
        skill.scope = MeetingSkillScope::Library;
    else if (scope == QLatin1String("meeting"))
        skill.scope = MeetingSkillScope::Meeting;
    else
        return bad("scope");
    // Pairs each key with the field it fills, so all four texts are required in the same way, and
    // an error names the key that failed.
    const std::pair<const char *, QString *> texts[] = {
        {"name", &skill.name}, {"command", &skill.command}, {"summary", &skill.summary}, {"instructions", &skill.instructions}};
    for (const auto &[key, into] : texts) {
        const Json *text = meetingjson::member(value, key);
        if (!text || !text->is_string())
            return bad(key);
        *into = *json::toString(*text);
    }
    if (const Json *period = meetingjson::member(value, "overviewPeriod")) {
        const auto days = meetingjson::exactInteger(*period);
        // An empty optional is unequal to any number, so a period that is not an integer ends in
        // the error branch, just like 30 would.
        if (days == 7)
            skill.overviewPeriod = MeetingSkillOverviewPeriod::Week;
        else if (days == 14)
            skill.overviewPeriod = MeetingSkillOverviewPeriod::Fortnight;
        else
            return bad("overviewPeriod");
    }
    return skill;
}

MeetingSkillDraft MeetingSkillDraft::forNew(MeetingSkillScope scope)
{
    MeetingSkillDraft draft;
    draft.scope = scope;
    return draft;
}

MeetingSkillDraft MeetingSkillDraft::editing(const MeetingPersonalSkill &skill)
{
    // The whole skill is kept as the original, because validated() takes its id and version from
    // there. The final true marks the command as edited, so that renaming an existing skill does
    // not replace the command people already type.
    return {skill, skill.scope, skill.name, skill.command, skill.summary, skill.instructions, skill.overviewPeriod, true};
}

Result<MeetingPersonalSkill> MeetingSkillDraft::validated(const QSet<QString> &taken) const
{
    // Anchored at the very end: "$" alone would also accept a line feed after the command.
    static const QRegularExpression commandPattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9]+(?:-[a-z0-9]+)*")));
    const QString trimmedName = trimmedWhitespace(name);
    if (trimmedName.isEmpty() || scalarCount(trimmedName) > MeetingPersonalSkill::kMaxNameScalars)
        return meetingSkillError(MeetingSkillError::Name);
    // The pattern admits ASCII only, so for a command that passes, bytes and characters are the
    // same number. "weekly-review2" passes; "-a", "a--b" and an empty command do not.
    if (command.toUtf8().size() > MeetingPersonalSkill::kMaxCommandBytes || !commandPattern.match(command).hasMatch())
        return meetingSkillError(MeetingSkillError::Command);
    // An edited skill's own command must not be in the set, or saving it with the command
    // unchanged would count as a duplicate.
    if (taken.contains(command))
        return meetingSkillError(MeetingSkillError::Duplicate);
    if (scalarCount(summary) > MeetingPersonalSkill::kMaxSummaryScalars)
        return meetingSkillError(MeetingSkillError::Summary);
    if (!isValidSkillInstructions(instructions))
        return meetingSkillError(MeetingSkillError::Instructions);
    // Checked before the addition below, since adding 1 to the largest qint64 would overflow.
    if (original && original->version == std::numeric_limits<qint64>::max())
        return meetingSkillError(MeetingSkillError::Stale);
    MeetingPersonalSkill skill;
    // An edit keeps its id and moves from, say, version 3 to 4; a new skill gets a fresh id and
    // version 1.
    skill.id = original ? original->id : QUuid::createUuid();
    skill.version = original ? original->version + 1 : 1;
    skill.scope = scope;
    skill.name = trimmedName;
    skill.command = command;
    skill.summary = trimmedWhitespace(summary);
    skill.instructions = instructions;
    // A skill for one meeting covers no span of days, so a period left in the draft from the other
    // scope is dropped.
    skill.overviewPeriod = scope == MeetingSkillScope::Meeting ? std::nullopt : overviewPeriod;
    return skill;
}

QString MeetingSkillDraft::suggestedCommand(const QString &name)
{
    const QString folded = foldedForSearch(unicode::latinAscii(name)).toLower();
    QStringList pieces;
    QString piece;
    // Collects runs of a-z and 0-9; everything else only separates them. "Q3 Plan & Review" gives
    // q3, plan and review, and so "q3-plan-review".
    for (const QChar c : folded) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            piece += c;
        } else if (!piece.isEmpty()) {
            pieces << piece;
            piece.clear();
        }
    }
    // The last word has no separator after it to close it.
    if (!piece.isEmpty())
        pieces << piece;
    QString joined = pieces.join(QLatin1Char('-')).left(MeetingPersonalSkill::kMaxCommandBytes);
    // The cut can fall just behind a hyphen: a word of 39 letters followed by another leaves 39
    // letters and "-", which the command pattern would not accept.
    while (joined.endsWith(QLatin1Char('-')))
        joined.chop(1);
    return joined;
}

} // namespace qh

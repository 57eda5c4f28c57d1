/*
 * Checks the rules that turn a skill draft into a stored skill, the command suggested for a name,
 * and the skill's JSON form. It works on values alone, with no file or catalog. validated() is at
 * the centre: it takes the commands already in use and returns either a skill with an id and a
 * version or an error. The tests start from one valid draft and change what they are about, so a
 * failure points at that change.
 */
#include "meetings/questions/MeetingSkills.h"
#include "core/StoredJson.h"

#include <QTest>

#include <limits>

using namespace qh;
using E = MeetingSkillError;

namespace {

// Passes validation as it stands. Its instructions hold a line break, a tab and Markdown signs, so
// these have to stay allowed.
MeetingSkillDraft validDraft()
{
    MeetingSkillDraft draft = MeetingSkillDraft::forNew(MeetingSkillScope::Library);
    draft.name = QStringLiteral("Recap");
    draft.command = QStringLiteral("recap");
    draft.summary = QStringLiteral("Sum it up");
    draft.instructions = QStringLiteral("Write a *recap*.\n\t- points");
    return draft;
}

} // namespace

class tst_MeetingSkills : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row puts one value into one field of the valid draft. Limits are tested in pairs, the
    // last length accepted and the first refused.
    void validation_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("error"); // -1: accepted
        const QString a80 = QString(80, QLatin1Char('a'));
        // 85 characters as typed, but 80 once the white space around them is gone: the name is
        // measured after trimming.
        QTest::newRow("name of 80 between spaces") << "name" << "  \n" + a80 + " \u2028" << -1;
        QTest::newRow("name of 81") << "name" << a80 + "b" << int(E::Name);
        // Forty letters and forty combining accents are 80 code points but 120 UTF-8 bytes, so a
        // limit counted in bytes would wrongly refuse this name.
        QTest::newRow("name of 80 accented scalars") << "name" << QString(40, QLatin1Char('e')) + QString(40, QChar(0x301)) << -1;
        QTest::newRow("name of spaces") << "name" << "   " << int(E::Name);
        // Commands are taken as typed: " recap" is refused, not trimmed. Hyphens may join words
        // singly, but not lead, trail or double up.
        for (const char *bad : {"Recap", "recap-", "-recap", "recap--week", "recap week", "", " recap"})
            QTest::newRow(qPrintable(QStringLiteral("command '%1'").arg(QLatin1String(bad)))) << "command" << bad << int(E::Command);
        QTest::newRow("command of 41") << "command" << QString(41, QLatin1Char('r')) << int(E::Command);
        QTest::newRow("command of 40") << "command" << QString(40, QLatin1Char('r')) << -1;
        // "taken" is the one command that validation() passes in as already in use.
        QTest::newRow("taken command") << "command" << "taken" << int(E::Duplicate);
        // 242 characters: unlike the name, the summary is measured with its trailing spaces.
        QTest::newRow("summary of 240 and two spaces") << "summary" << QString(240, QLatin1Char('s')) + "  " << int(E::Summary);
        QTest::newRow("empty summary") << "summary" << "" << -1;
        QTest::newRow("instructions of spaces") << "instructions" << " \n " << int(E::Instructions);
        QTest::newRow("instructions of 8,001") << "instructions" << QString(8001, QLatin1Char('i')) << int(E::Instructions);
        QTest::newRow("instructions of 8,000") << "instructions" << QString(8000, QLatin1Char('i')) << -1;
        // The hidden character stands between two letters, where trimming cannot remove it, so it
        // has to be refused by itself. The code is padded to four hex digits for the row's name,
        // as in U+0007.
        for (const char16_t hidden : {u'\u200B', u'\u0007', u'\uFEFF'})
            QTest::newRow(qPrintable(QStringLiteral("instructions with U+%1").arg(int(hidden), 4, 16, QLatin1Char('0'))))
                << "instructions" << "a" + QString(QChar(hidden)) + "b" << int(E::Instructions);
        // U+200D is invisible too, but emoji sequences need it as a joiner, so a blanket ban on
        // hidden characters would be wrong. The line ending \r\n is also accepted.
        QTest::newRow("instructions with a joined emoji") << "instructions" << QStringLiteral("\U0001F468\u200D\U0001F469\r\n") << -1;
    }
    void validation()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, error);
        MeetingSkillDraft draft = validDraft();
        // A field name other than the first three falls through to the instructions.
        QString *target = field == "name" ? &draft.name : field == "command" ? &draft.command : field == "summary" ? &draft.summary : &draft.instructions;
        *target = value;
        const auto skill = draft.validated({QStringLiteral("taken")});
        if (error < 0) {
            QVERIFY2(skill, qPrintable(skill ? QString() : skill.error().message));
            // The stored name is the trimmed one: in the first row five outer characters go and
            // the 80 letters stay.
            QCOMPARE(skill->name, draft.name.trimmed().remove(QChar(0x2028)));
            return;
        }
        QVERIFY(!skill);
        QCOMPARE(skill.error().code, meetingSkillError(E(error)).code);
        QVERIFY(!skill.error().message.isEmpty());
    }

    void versionsAndScope()
    {
        // Name and command are both wrong here, and the error has to be the name's, so the order
        // of the checks matters.
        MeetingSkillDraft draft = validDraft();
        draft.name = QString(100, QLatin1Char('n'));
        draft.command = QStringLiteral("Bad");
        QCOMPARE(draft.validated({}).error().code, meetingSkillError(E::Name).code);

        // Two equal new drafts become two skills: both start at version 1, each with its own id.
        const auto first = validDraft().validated({});
        const auto second = validDraft().validated({});
        QCOMPARE(first->version, 1);
        QVERIFY(first->id != second->id);

        MeetingPersonalSkill stored = *first;
        stored.version = 3;
        // Editing carries over the id and version; validating then counts one up, here from 3 to
        // 4. The command counts as edited from the start.
        MeetingSkillDraft edit = MeetingSkillDraft::editing(stored);
        QVERIFY(edit.commandWasEdited);
        const auto edited = edit.validated({QStringLiteral("other")});
        QCOMPARE(edited->version, 4);
        QCOMPARE(edited->id, stored.id);
        // One more than the largest qint64 would overflow, so the draft is refused with the
        // message for a skill changed elsewhere.
        stored.version = std::numeric_limits<qint64>::max();
        QCOMPARE(MeetingSkillDraft::editing(stored).validated({}).error().message,
                 QStringLiteral("This skill changed in another window. Reopen it to edit the latest version."));

        // A period on a Meeting draft is no error; it is dropped without a word.
        MeetingSkillDraft meeting = validDraft();
        meeting.scope = MeetingSkillScope::Meeting;
        meeting.overviewPeriod = MeetingSkillOverviewPeriod::Week;
        QCOMPARE(meeting.validated({})->overviewPeriod, std::nullopt);
        QCOMPARE(validDraft().validated({})->overviewPeriod, std::nullopt);
    }

    void suggestedCommands_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        QTest::newRow("digits") << "Weekly 1:1 recap" << "weekly-1-1-recap";
        // The accent goes and the letter stays. Space, dash and space shrink to a single hyphen,
        // and the final "!" leaves none behind.
        QTest::newRow("accents and a dash") << "Café débrief — Q3!" << "cafe-debrief-q3";
        // The full form would be 46 characters. Cutting at 40 ends on the hyphen after "roadmap",
        // which is dropped too, leaving 39.
        QTest::newRow("cut on a hyphen") << "Team stand-up notes, hiring loop & roadmap review" << "team-stand-up-notes-hiring-loop-roadmap";
        // The suggestion may be empty, which is not a valid command, so a caller has to expect
        // that.
        QTest::newRow("nothing left") << "!!!" << "";
        QTest::newRow("upper case") << "CAFE" << "cafe";
        // Other scripts are written in Latin letters first. The "ч" ends up as a plain "c", which
        // fits a transliteration to "č" that then loses its accent.
        QTest::newRow("Cyrillic") << "Итоги встречи" << "itogi-vstreci";
    }
    void suggestedCommands()
    {
        QFETCH(QString, name);
        QFETCH(QString, command);
        QCOMPARE(MeetingSkillDraft::suggestedCommand(name), command);
    }

    void storedForm()
    {
        MeetingPersonalSkill skill = *validDraft().validated({});
        skill.overviewPeriod = MeetingSkillOverviewPeriod::Fortnight;
        // The largest version must survive the round trip exactly, which it would not if it passed
        // through a double.
        skill.version = std::numeric_limits<qint64>::max();
        QCOMPARE(*MeetingPersonalSkill::fromJson(skill.toJson()), skill);
        QCOMPARE(skill.toJson().at("overviewPeriod").get<int>(), 14);
        // Changes one key in a good stored skill and tells whether reading then fails. A discarded
        // value is the marker for removing the key.
        const auto broken = [&](const char *key, json::Json value) {
            json::Json stored = skill.toJson();
            if (value.is_discarded())
                stored.erase(key);
            else
                stored[key] = value;
            return !MeetingPersonalSkill::fromJson(stored);
        };
        QVERIFY(broken("overviewPeriod", 30));
        QVERIFY(broken("scope", "team"));
        // The summary may be empty but its key must be there. The period is the opposite: it may
        // be missing, as the last check shows, but 30 is refused and not read as "none".
        QVERIFY(broken("summary", json::Json::value_t::discarded));
        QVERIFY(broken("name", 3));
        QVERIFY(!broken("overviewPeriod", json::Json::value_t::discarded));
    }
};

QTEST_GUILESS_MAIN(tst_MeetingSkills)
#include "tst_MeetingSkills.moc"

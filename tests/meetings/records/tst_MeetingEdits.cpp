/*
 * Checks how a meeting's edits are read from JSON, written back and reduced to a fingerprint.
 * Damage is treated in two ways: some fields fall back to empty, others make the whole record
 * unreadable. The exact bytes are tested as well as the values, because the fingerprint is a
 * SHA-256 over encoded JSON and a change in key order or spacing would change it. That digest
 * covers just the edits that the notes depend on, so cosmetic changes must leave it as it was.
 */
#include "meetings/records/MeetingEdits.h"
#include "core/StoredJson.h"

#include <QCryptographicHash>
#include <QTest>

using namespace qh;
using meetingjson::Json;

namespace {

// fieldDamage_data() makes its damaged tasks by replacing text in this string, so the spelling of
// the "done" part and the single closing brace matter.
const char *kTask = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"Send notes","createdAt":10,"done":false})";
const char *kCorrection = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","generation":"g","field":{"gist":{}},)"
                          R"("text":"t","originalText":"o","sources":[],"uniqueInOriginal":true})";

// The text itself must be valid JSON; the Result tells whether its content could be read as edits.
Result<MeetingEdits> read(const QString &text)
{
    return MeetingEdits::fromJson(Json::parse(text.toStdString()));
}

} // namespace

class tst_MeetingEdits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty object reads as default edits. Written back, the empty collections are all spelled
    // out with their keys sorted, while unset single values such as selfSpeaker are left out.
    void emptyEditsGoldenBytes()
    {
        auto edits = read(QStringLiteral("{}"));
        QVERIFY(edits.ok());
        QVERIFY(*edits == MeetingEdits());
        QCOMPARE(*meetingjson::encode(edits->toJson()),
                 QByteArray(R"({"actionDue":{},"actionOwner":{},"actionText":{},"archivedActions":{},)"
                            R"("automaticSpeakerContacts":{},"completedActions":{},"deletedActions":[],"merges":{},)"
                            R"("removedUtterances":[],"speakerContacts":{},"speakerNames":{},"summaryActionOrigins":{},)"
                            R"("summaryCorrections":[],"suppressedAutomaticSpeakers":[],"userTasks":[],)"
                            R"("utteranceSpeakers":{},"utteranceText":{},"version":1})"));
    }

    void fieldDamage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("tasks"); // user tasks read, when readable
        // A wrong type for the names costs the names and nothing more; the record stays readable.
        QTest::newRow("names as array") << R"({"speakerNames":[1],"merges":{"S2":"S1"}})" << true << 0;
        // Contacts are stricter than names: one bad id fails the whole record.
        QTest::newRow("contact not a uuid") << R"({"speakerContacts":{"S1":"x"}})" << false << 0;
        QTest::newRow("suppressed as object") << R"({"suppressedAutomaticSpeakers":{}})" << false << 0;
        QTest::newRow("removed as text") << R"({"removedUtterances":"m1"})" << true << 0;
        QTest::newRow("numeric self") << R"({"selfSpeaker":3})" << true << 0;
        QTest::newRow("bad correction")
            << R"({"summaryCorrections":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}]})" << false << 0;
        QTest::newRow("good correction") << QStringLiteral(R"({"summaryCorrections":[%1]})").arg(QLatin1String(kCorrection)) << true << 0;
        QTest::newRow("task") << QStringLiteral(R"({"userTasks":[%1]})").arg(QLatin1String(kTask)) << true << 1;
        // The first task is sound and the second lacks "done", yet none are read: one damaged task
        // empties the list but not the record.
        QTest::newRow("task without done")
            << QStringLiteral(R"({"userTasks":[%1,%2]})").arg(QLatin1String(kTask), QString::fromLatin1(kTask).remove(QLatin1String(R"(,"done":false)")))
            << true << 0;
        // The text has a single "}", so the replacement adds the owner just before the end of the
        // object.
        QTest::newRow("task with numeric owner")
            << QStringLiteral(R"({"userTasks":[%1]})").arg(QString::fromLatin1(kTask).replace(QLatin1String("}"), QLatin1String(R"(,"owner":1})")))
            << true << 0;
        // Unlike a damaged name list, a version of the wrong type is not replaced by a default.
        QTest::newRow("text version") << R"({"version":"2"})" << false << 0;
    }
    void fieldDamage()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(int, tasks);
        auto edits = read(text);
        QCOMPARE(edits.ok(), readable);
        if (readable) {
            QCOMPARE(int(edits->userTasks.size()), tasks);
            // These hold for each readable row, whether the field is damaged in that row or simply
            // missing.
            QVERIFY(!edits->selfSpeaker);
            QVERIFY(edits->removedUtterances.isEmpty());
            QVERIFY(edits->speakerNames.isEmpty());
        }
    }

    void userTaskKeys()
    {
        MeetingUserTask task = *MeetingUserTask::make(QStringLiteral("  Call Ann \n"), json::fromReferenceSeconds(5));
        // make() chose an id of its own; a fixed one makes the bytes below predictable.
        task.id = QUuid::fromString(QLatin1String("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
        // This sets the optional to an empty string, which is not the same as having no owner: it
        // is written as "owner":"" and must come back as set. The unset archivedAt is left out of
        // the output.
        task.owner = QString();
        QCOMPARE(*meetingjson::encode(task.toJson()),
                 QByteArray(R"({"createdAt":5,"done":false,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","owner":"","text":"Call Ann"})"));
        auto back = MeetingUserTask::fromJson(task.toJson());
        QVERIFY(back.ok() && back->owner == QString());
        // The archive date is part of equality, so archiving alone makes a task differ.
        MeetingUserTask archived = task;
        archived.archivedAt = json::fromReferenceSeconds(6);
        QVERIFY(!(archived == task));
        // Nothing is left after trimming, so no task is made.
        QVERIFY(!MeetingUserTask::make(QStringLiteral(" \n\t"), QDateTime::currentDateTimeUtc()));
    }

    // The digest is rebuilt by hand from literal JSON, which fixes the exact bytes that go into
    // it. Changing that form would make existing notes look out of date.
    void fingerprint()
    {
        MeetingEdits empty;
        // With no edits, three empty maps go in. Neither removedUtterances nor selfSpeaker appears
        // until it has a value, and the record's version is not part of the input.
        const QByteArray input = R"({"merges":{},"utteranceSpeakers":{},"utteranceText":{}})";
        QCOMPARE(input.size(), 55);
        QCOMPARE(empty.fingerprint(), QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex()));

        // What the notes are not made from leaves the digest alone.
        MeetingEdits cosmetic = empty;
        cosmetic.speakerNames.insert(QStringLiteral("S1"), QStringLiteral("Ann"));
        cosmetic.speakerContacts.insert(QStringLiteral("S1"), QUuid::createUuid());
        cosmetic.actionText.insert(QStringLiteral("a"), QStringLiteral("b"));
        cosmetic.userTasks.push_back(*MeetingUserTask::make(QStringLiteral("x"), QDateTime::currentDateTimeUtc()));
        cosmetic.userNotesEditedAt = QDateTime::currentDateTimeUtc();
        cosmetic.version = 2;
        QCOMPARE(cosmetic.fingerprint(), empty.fingerprint());

        // The same three ids, inserted in opposite orders, have to give the same digest.
        MeetingEdits a = empty, b = empty;
        for (const char *id : {"m3", "m10", "s2"})
            a.removedUtterances.insert(QLatin1String(id));
        for (const char *id : {"s2", "m10", "m3"})
            b.removedUtterances.insert(QLatin1String(id));
        QCOMPARE(a.fingerprint(), b.fingerprint());
        // The removed lines go in sorted by their bytes, not in the set's own order, which
        // changes from one launch to the next: notes written before a relaunch stay current.
        MeetingEdits many = empty;
        for (const char *id : {"u7", "u1", "u12", "u3", "u10", "u2", "u11", "u5"})
            many.removedUtterances.insert(QLatin1String(id));
        // Byte order compares character by character, so "u10", "u11" and "u12" come before "u2".
        const QByteArray sorted =
            R"({"merges":{},"removedUtterances":["u1","u10","u11","u12","u2","u3","u5","u7"],"utteranceSpeakers":{},"utteranceText":{}})";
        QCOMPARE(many.fingerprint(), QString::fromLatin1(QCryptographicHash::hash(sorted, QCryptographicHash::Sha256).toHex()));

        // Collects one digest per kind of edit that the notes depend on. A set drops equal values,
        // so an edit that failed to change the digest would show as a smaller count.
        QSet<QString> digests{empty.fingerprint(), a.fingerprint()};
        MeetingEdits changed = empty;
        changed.selfSpeaker = QStringLiteral("S1");
        digests.insert(changed.fingerprint());
        changed = empty;
        changed.merges.insert(QStringLiteral("S2"), QStringLiteral("S1"));
        digests.insert(changed.fingerprint());
        changed = empty;
        changed.utteranceText.insert(QStringLiteral("m1"), QStringLiteral("fixed"));
        digests.insert(changed.fingerprint());
        changed = empty;
        changed.utteranceSpeakers.insert(QStringLiteral("m1"), QStringLiteral("S2"));
        digests.insert(changed.fingerprint());
        // The empty edits, the removed lines and the four single changes above make six.
        QCOMPARE(digests.size(), 6);
        // SHA-256 gives 32 bytes, hence 64 hex digits, in lower case. as_const keeps the loop from
        // detaching the set.
        for (const QString &d : std::as_const(digests))
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(d).hasMatch());
    }
};

QTEST_GUILESS_MAIN(tst_MeetingEdits)
#include "tst_MeetingEdits.moc"

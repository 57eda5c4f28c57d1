/*
 * Checks how a meeting record and its app entry are read from JSON and written back, and how a
 * title taken from the notes competes with the titles a record already has. Inline JSON text is
 * parsed and handed to the fromJson readers, then the tests compare single fields or the exact
 * bytes that the encoder gives for the result. A function ending in _data fills the table of rows
 * for the test of the same name without that ending. Records are built anew inside the tests, so
 * the tests can run in any order.
 */
#include "meetings/records/MeetingRecord.h"
#include "meetings/records/MeetingTitleRules.h"
#include "core/StoredJson.h"

#include <QTest>

using namespace qh;
using meetingjson::Json;

namespace {

Json parse(const char *text)
{
    return Json::parse(text);
}

// Upper case is the form in which a record writes its id. The first test reads the same id in
// lower case and compares QUuid values, so reading does not depend on the case.
const char *kId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// Both the conversion and the encoding return a result that is dereferenced unchecked, so pass
// only records that can be encoded. The NaN case below calls toJson() itself for that reason.
QByteArray bytes(const MeetingRecord &record)
{
    return *meetingjson::encode(*record.toJson());
}

} // namespace

class tst_MeetingRecord : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Gives the id and the start time and nothing else, so every other value checked here has to
    // come from a default.
    void minimalFileTakesDefaults()
    {
        auto record = MeetingRecord::fromJson(parse(R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","startedAt":800000000.5})"));
        QVERIFY(record.ok());
        QCOMPARE(record->version, 1);
        QCOMPARE(record->id, QUuid::fromString(QLatin1String(kId)));
        QCOMPARE(record->durationSeconds, 0.0);
        // Optional members stay unset instead of taking a default, which is why none of their keys
        // turns up in the bytes compared below.
        QVERIFY(!record->title && !record->processingStep && !record->app && !record->calendarRecurring);
        QCOMPARE(record->titleSource, MeetingTitleSource::None);
        // A file without a phase counts as interrupted, the same value that an unknown phase falls
        // back to in lenientFields.
        QCOMPARE(record->phase, MeetingPhase::Interrupted);
        QCOMPARE(record->notes, MeetingNotesState::Pending);
        QCOMPARE(record->audio, MeetingAudioState::Uncompressed);
        QCOMPARE(record->transcriptRevision, 0);
        QCOMPARE(record->speakersSeparated, false);
        // Written back: every always-written key, no null, upper-case UUID, sorted keys.
        QCOMPARE(bytes(*record),
                 QByteArray(R"({"audio":"uncompressed","durationSeconds":0,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
                            R"("notes":"pending","phase":"interrupted","speakersSeparated":false,"startedAt":800000000.5,)"
                            R"("titleSource":"none","transcriptRevision":0,"version":1})"));
    }

    // A row splices one member into an otherwise valid file, so whatever changes in the bytes
    // written back is due to that member.
    void lenientFields_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("expected"); // the key as written back, or "" when absent
        QTest::newRow("unknown phase") << R"("phase":"waiting")" << true << R"("phase":"interrupted")";
        QTest::newRow("numeric phase") << R"("phase":3)" << true << R"("phase":"interrupted")";
        // The two bad steps end differently: an unknown word becomes transcribing, while a number
        // in the next row leaves the step unset and its key unwritten.
        QTest::newRow("other step") << R"("processingStep":"mixing")" << true << R"("processingStep":"transcribing")";
        QTest::newRow("numeric step") << R"("processingStep":1)" << true << "";
        QTest::newRow("null notes") << R"("notes":null)" << true << R"("notes":"pending")";
        QTest::newRow("unknown audio") << R"("audio":"lost")" << true << R"("audio":"uncompressed")";
        // The text "12" is not converted to the number 12; the duration falls back to 0.
        QTest::newRow("text duration") << R"("durationSeconds":"12")" << true << R"("durationSeconds":0)";
        // 1.5 is neither rounded nor cut to 1. A revision that is not whole is dropped for the
        // default 0.
        QTest::newRow("fractional revision") << R"("transcriptRevision":1.5)" << true << R"("transcriptRevision":0)";
        // An app entry that cannot be read is left out without failing the record around it.
        QTest::newRow("empty app") << R"("app":{})" << true << "";
        // One member of the wrong type costs the whole app entry, even though the display name
        // beside it is usable.
        QTest::newRow("numeric app bundle") << R"("app":{"bundleID":3,"displayName":"Zoom"})" << true << "";
        QTest::newRow("null version") << R"("version":null)" << true << R"("version":1)";
        // The version is stricter than the other members of this table: null counts as absent and
        // gives 1, but text makes the whole record unreadable.
        QTest::newRow("text version") << R"("version":"1")" << false << "";
        QTest::newRow("unknown key dropped") << R"("colour":"red")" << true << "";
    }
    void lenientFields()
    {
        QFETCH(QString, extra);
        QFETCH(bool, readable);
        QFETCH(QString, expected);
        // The comma before %2 is fixed, so a row must supply a complete member and never an empty
        // string. Filling both places in one arg call keeps a percent sign in the inserted text
        // from being taken as a placeholder.
        const QString text = QStringLiteral(R"({"id":"%1","startedAt":1,%2})").arg(QLatin1String(kId), extra);
        auto record = MeetingRecord::fromJson(Json::parse(text.toStdString()));
        QCOMPARE(record.ok(), readable);
        // A failed result holds no record, so the write-back checks below must not be reached.
        if (!readable)
            return;
        const QByteArray written = bytes(*record);
        if (!expected.isEmpty())
            QVERIFY2(written.contains(expected.toUtf8()), written.constData());
        // Takes the key from between the first two quotes. For "app":{"bundleID":3} the pieces are
        // an empty string, app, a colon and brace, and so on, and piece 1 is app.
        const QString key = extra.section(QLatin1Char('"'), 1, 1);
        if (expected.isEmpty())
            QVERIFY2(!written.contains(('"' + key + '"').toUtf8()), written.constData());
        // This searches the raw bytes, so a row whose text value contains the word null would fail
        // here as well.
        QVERIFY(!written.contains("null"));
    }

    void requiredFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no id") << R"({"startedAt":1})";
        // Unlike the duration, a start time given as text has no default to fall back to and fails
        // the record.
        QTest::newRow("text start") << QStringLiteral(R"({"id":"%1","startedAt":"1"})").arg(QLatin1String(kId));
        QTest::newRow("not an object") << R"([1])";
    }
    void requiredFields()
    {
        QFETCH(QString, text);
        QVERIFY(!MeetingRecord::fromJson(Json::parse(text.toStdString())).ok());
    }

    // Sets members that the minimal file leaves out, so that the bytes fix the key order, the enum
    // spellings and the number format together.
    void fullRecordGoldenBytes()
    {
        MeetingRecord r;
        r.id = QUuid::fromString(QLatin1String(kId));
        // The fractions .25 and .5 are exact in binary, so neither the expected bytes nor the
        // comparison after reading back hinges on rounding.
        r.startedAt = json::fromReferenceSeconds(800000000.25);
        r.endedAt = json::fromReferenceSeconds(800003600.5);
        r.durationSeconds = 3600.25;
        // The slash is there for the escaping: the encoder writes it as a backslash and a slash,
        // which the raw string below spells out literally.
        r.title = QStringLiteral("Plan / review");
        r.titleSource = MeetingTitleSource::User;
        r.phase = MeetingPhase::Ready;
        r.processingStep = MeetingProcessingStep::SeparatingVoices;
        r.notes = MeetingNotesState::Ready;
        r.audio = MeetingAudioState::Compressed;
        r.app = MeetingApp{QStringLiteral("zoom"), QStringLiteral("Zoom"), QStringLiteral("zoom")};
        r.calendarAttendeeCount = 4;
        // False is a stored answer and differs from unset: it is written out, and the comparison
        // further down must tell the two apart.
        r.calendarRecurring = false;
        r.transcriptRevision = 2;
        r.speakersSeparated = true;
        QCOMPARE(bytes(r),
                 QByteArray(R"({"app":{"bundleID":"zoom","displayName":"Zoom","providerID":"zoom"},"audio":"compressed",)"
                            R"("calendarAttendeeCount":4,"calendarRecurring":false,"durationSeconds":3600.25,)"
                            R"("endedAt":800003600.5,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","notes":"ready",)"
                            R"("phase":"ready","processingStep":"separatingVoices","speakersSeparated":true,)"
                            R"("startedAt":800000000.25,"title":"Plan \/ review","titleSource":"user",)"
                            R"("transcriptRevision":2,"version":1})"));
        auto back = MeetingRecord::fromJson(Json::parse(bytes(r).toStdString()));
        QVERIFY(back.ok());
        QVERIFY(*back == r);
        MeetingRecord withoutFlag = r;
        withoutFlag.calendarRecurring.reset();
        QVERIFY(!(withoutFlag == r));
        // JSON has no number for NaN, so the conversion has to report failure instead of producing
        // a file.
        MeetingRecord nan = r;
        nan.durationSeconds = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!nan.toJson().ok());
    }

    void appReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("service"); // raw name, or "" for none
        // The provider id outranks the display name: teams is the answer although the name says
        // Zoom.
        QTest::newRow("provider wins") << R"({"bundleID":"x","displayName":"Zoom","providerID":"teams"})" << true << "teams";
        // A provider id that is present but stands for no service settles the matter. Here and in
        // the next row the result is no service, and the display name Zoom does not supply one.
        QTest::newRow("browser provider") << R"({"displayName":"Zoom","providerID":"browser"})" << true << "";
        QTest::newRow("empty provider") << R"({"displayName":"Zoom","providerID":""})" << true << "";
        QTest::newRow("capital provider") << R"({"displayName":"x","providerID":"Zoom"})" << true << "";
        QTest::newRow("by name") << R"({"displayName":"Microsoft Teams"})" << true << "teams";
        // Display names must match in case too; the same name with capitals resolves in the row
        // above.
        QTest::newRow("lower-case name") << R"({"bundleID":"b","displayName":"microsoft teams"})" << true << "";
        // With no provider and an empty name, the bundle id is put to the lookup function, which
        // knows this one.
        QTest::newRow("by app id") << R"({"bundleID":"zoom-app","displayName":""})" << true << "zoom";
        QTest::newRow("only provider") << R"({"providerID":"zoom"})" << true << "zoom";
        // An app needs at least one member with text in it. Empty strings count for nothing,
        // whether in the name and bundle id or in the provider.
        QTest::newRow("empty app") << R"({"bundleID":"","displayName":""})" << false << "";
        QTest::newRow("only empty provider") << R"({"providerID":""})" << false << "";
        QTest::newRow("numeric bundle") << R"({"bundleID":1})" << false << "";
    }
    void appReading()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(QString, service);
        auto app = MeetingApp::fromJson(Json::parse(text.toStdString()));
        QCOMPARE(app.ok(), readable);
        if (!readable)
            return;
        MeetingAppLookup lookup;
        // Knows a single id, so the bundle ids x and b in the rows above cannot produce a service
        // by this path.
        lookup.serviceForApp = [](const QString &id) -> std::optional<MeetingService> {
            if (id == QLatin1String("zoom-app"))
                return MeetingService::Zoom;
            return std::nullopt;
        };
        const auto resolved = app->service(lookup);
        // Qt treats a null QString as equal to an empty one, so a missing service matches the
        // empty column.
        QCOMPARE(resolved ? meetingServiceRawName(*resolved) : QString(), service);
    }

    void appEncodingAndIcon()
    {
        // Empty strings are still written, as "" and not as null, while the unset provider leaves
        // no key behind.
        MeetingApp app{QString(), QString(), std::nullopt};
        QCOMPARE(*meetingjson::encode(app.toJson()), QByteArray(R"({"bundleID":"","displayName":""})"));
        // An unknown provider id suppresses the icon although a bundle id is set. The browser
        // provider or no provider lets the bundle id through, and an empty bundle id gives none.
        QVERIFY(!MeetingApp({QStringLiteral("a"), {}, QStringLiteral("nope")}).iconBundleID());
        QCOMPARE(MeetingApp({QStringLiteral("a"), {}, QStringLiteral("browser")}).iconBundleID(), QStringLiteral("a"));
        QCOMPARE(MeetingApp({QStringLiteral("a"), {}, std::nullopt}).iconBundleID(), QStringLiteral("a"));
        QVERIFY(!MeetingApp({QString(), QStringLiteral("Zoom"), std::nullopt}).iconBundleID());
    }

    // One record is carried through the steps, so each call starts from the title and source that
    // the previous one left.
    void notesTitleRules()
    {
        MeetingRecord r;
        r.notes = MeetingNotesState::Ready;
        QVERIFY(meetingRecordNeedsTitle(r));
        applyNotesTitle(r, QStringLiteral("Roadmap review"), false);
        QCOMPARE(r.title, QStringLiteral("Roadmap review"));
        QCOMPARE(r.titleSource, MeetingTitleSource::Notes);
        // A detected title is only replaced on request; a calendar title wins over the notes.
        r.titleSource = MeetingTitleSource::Detected;
        r.calendarTitle = QStringLiteral("  Weekly sync ");
        // Without the replace flag the detected title stays, even though a calendar title is now
        // available.
        applyNotesTitle(r, QStringLiteral("Other"), false);
        QCOMPARE(r.title, QStringLiteral("Roadmap review"));
        applyNotesTitle(r, QStringLiteral("Other"), true);
        QCOMPARE(r.title, QStringLiteral("Weekly sync"));
        QCOMPARE(r.titleSource, MeetingTitleSource::Calendar);
        // Four kinds of text that are refused as titles: a placeholder word, a numbered topic,
        // letters grouped 3-4-3 like a meeting code, and bare digits.
        QVERIFY(!meetingTitleCandidate(QStringLiteral("Untitled")));
        QVERIFY(!meetingTitleCandidate(QStringLiteral("Topic 3")));
        QVERIFY(!meetingTitleCandidate(QStringLiteral("abc-defg-hij")));
        QVERIFY(!meetingTitleCandidate(QStringLiteral("1234")));
        // The text is 80 characters long with its one space at index 40. The cut falls back to
        // that space and leaves the 40 letters before it.
        QCOMPARE(shortenedMeetingTitle(QString(80, QLatin1Char('a')).replace(40, 1, QLatin1Char(' ')))->size(), 40);
    }
};

// No window is needed, so the tests run on a core application. The moc include must follow because
// a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_MeetingRecord)
#include "tst_MeetingRecord.moc"

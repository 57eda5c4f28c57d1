/*
 * Pins down how stored meeting notes are read, written, compared and marked done, and how a
 * service reply becomes a stored document. Most tests start from documentWith(), which wraps the
 * minimal payload() and lets the test change the JSON before MeetingNotesDocument::fromJson()
 * decodes it. The data tables state which faults in the JSON reject a document and which only drop
 * a part of it. Action item keys tie the tests together: they are made of the document's
 * generation and the item's id, and the done marks are looked up by them.
 */
#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/notes/MeetingUserNote.h"

#include "core/StoredJson.h"

#include <QTest>

using namespace qh;
using meetingjson::Json;

namespace {

// Only the first action item has an id; the other two show the id derived from the position. Lists
// such as keyFacts and quotes are left out because a document may lack them, while userNotes has
// to be there for it to decode.
Json payload()
{
    return Json::parse(R"({"language":"en","title":"T","overview":"O","sections":[],"decisions":[],
        "actionItems":[{"id":"a7","text":"one","sources":[]},{"text":"two","sources":[]},{"text":"three","sources":[]}],
        "openQuestions":[],"userNotes":[]})");
}

Json documentWith(const std::function<void(Json &)> &change)
{
    Json d = Json::object();
    // Stored dates count from 2001-01-01 UTC, which is 978307200 s after 1970, so this one is
    // 721692800 + 978307200 = 1700000000 in Unix time. It has neither version nor generation,
    // which makes it a version 1 document.
    d["generatedAt"] = 721692800;
    d["notes"] = payload();
    // Runs last, so that a test can override or remove anything set above.
    change(d);
    return d;
}

} // namespace

class TestMeetingNotesDocument : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Without a stored generation one is derived as "v1-" and the Unix seconds. It has to come out
    // the same on every read, since done marks are stored under keys that begin with it.
    void versionOneDefaultsAndKeys()
    {
        const auto d = MeetingNotesDocument::fromJson(documentWith([](Json &) {}));
        QVERIFY(d);
        QCOMPARE(d->version, qint64(1));
        QCOMPARE(d->generation, QStringLiteral("v1-1700000000"));
        QCOMPARE(d->actionItemKey(0), QStringLiteral("v1-1700000000/a7"));
        // An item without an id is named by its position counted from one: index 2 gives a3.
        QCOMPARE(d->actionItemKey(2), QStringLiteral("v1-1700000000/a3"));
        // Index 9 lies past the three items and still gives a key by the same rule, a10.
        QCOMPARE(d->actionItemKey(9), QStringLiteral("v1-1700000000/a10"));
        const auto fraction = MeetingNotesDocument::fromJson(documentWith([](Json &j) { j["generatedAt"] = 721692800.9; }));
        QCOMPARE(fraction->generation, QStringLiteral("v1-1700000000"));
        // This is half a second before 1970. Cutting toward zero gives 0, where rounding down
        // would give -1.
        const auto before1970 = MeetingNotesDocument::fromJson(documentWith([](Json &j) { j["generatedAt"] = -978307200.5; }));
        QCOMPARE(before1970->generation, QStringLiteral("v1-0"));
    }

    // The derived generation counts the stored seconds themselves, cut toward zero: a date that
    // reads back to the nearest millisecond must not carry it into the next second, or the done
    // marks of an older document stop matching its items.
    void derivedGenerationCutsTheStoredSeconds_data()
    {
        QTest::addColumn<double>("generatedAt");
        QTest::addColumn<QString>("generation");
        // Rounded to milliseconds, .9996 becomes a full second and would give 1700000001.
        QTest::newRow("a breath before the next second") << 721692800.9996 << "v1-1700000000";
        QTest::newRow("a breath before 1970") << -978307200.0004 << "v1-0";
        QTest::newRow("nearly a second before 1970") << -978307200.9996 << "v1-0";
        // -978307201.9996 + 978307200 is -1.9996, cut to -1. The second hyphen in the result is
        // the minus sign.
        QTest::newRow("over a second before 1970") << -978307201.9996 << "v1--1";
    }
    void derivedGenerationCutsTheStoredSeconds()
    {
        QFETCH(double, generatedAt);
        QFETCH(QString, generation);
        const auto d = MeetingNotesDocument::fromJson(documentWith([&](Json &j) { j["generatedAt"] = generatedAt; }));
        QVERIFY(d);
        QCOMPARE(d->generation, generation);
    }

    // Each change is a JSON merge patch on the minimal document: objects are merged key by key,
    // arrays are replaced whole, and null removes a key. The check column names what to look at
    // once the document has decoded, and stays empty for the rows that must not decode.
    void decodingRules_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("check");
        // A version that is not a whole number, be it text or 2.5, counts as absent and reads as
        // 1; it does not reject the document.
        QTest::newRow("version as text") << QByteArray(R"({"version":"2"})") << true << "version=1";
        QTest::newRow("version 2.5") << QByteArray(R"({"version":2.5})") << true << "version=1";
        QTest::newRow("version 3") << QByteArray(R"({"version":3})") << true << "version=3";
        // An empty generation is still a stored one, so none is derived and the key starts with
        // the slash.
        QTest::newRow("empty generation kept") << QByteArray(R"({"generation":""})") << true << "key=/a7";
        QTest::newRow("action without sources") << QByteArray(R"({"notes":{"actionItems":[{"text":"x"}]}})") << false << "";
        // Quotes and key facts are extras: a malformed one empties its list and the rest survives.
        // Action items and sections are not, so a fault in one of those, as in the rows around
        // this, rejects the document.
        QTest::newRow("quote without source") << QByteArray(R"({"notes":{"quotes":[{"speaker":"S1","text":"x"}]}})") << true << "quotes=0";
        QTest::newRow("section firstSource 12") << QByteArray(R"({"notes":{"sections":[{"heading":"h","bullets":[],"firstSource":12}]}})") << false << "";
        QTest::newRow("key fact without sources") << QByteArray(R"({"notes":{"keyFacts":[{"label":"a","value":"b"}],"title":"kept"}})") << true << "keyFacts=0";
        QTest::newRow("item sources as one text") << QByteArray(R"({"notes":{"decisions":[{"text":"d","sources":"u1"}]}})") << true << "decisionSources=0";
        QTest::newRow("meetingType 7 and gist null") << QByteArray(R"({"notes":{"meetingType":7,"gist":null}})") << true << "gist=absent";
        QTest::newRow("no userNotes") << QByteArray(R"({"notes":{"userNotes":null}})") << false << "";
        // One count of the wrong type drops the metadata whole, the valid model name included,
        // whereas an empty object still counts as present.
        QTest::newRow("metadata with a text count") << QByteArray(R"({"metadata":{"inputTokens":"12","model":"m"}})") << true << "metadata=absent";
        QTest::newRow("empty metadata") << QByteArray(R"({"metadata":{}})") << true << "metadata=present";
        QTest::newRow("no generatedAt") << QByteArray(R"({"generatedAt":null})") << false << "";
    }
    void decodingRules()
    {
        QFETCH(QByteArray, change);
        QFETCH(bool, decodes);
        QFETCH(QString, check);
        Json doc = documentWith([](Json &) {});
        doc.merge_patch(Json::parse(change.toStdString()));
        const auto d = MeetingNotesDocument::fromJson(doc);
        QCOMPARE(bool(d), decodes);
        if (!d)
            return;
        // The number follows the eight characters of "version=". A new kind of check text needs
        // its own branch in this chain to be compared.
        if (check.startsWith(QStringLiteral("version=")))
            QCOMPARE(d->version, check.mid(8).toLongLong());
        else if (check == QStringLiteral("key=/a7"))
            QCOMPARE(d->actionItemKey(0), QStringLiteral("/a7"));
        else if (check == QStringLiteral("quotes=0"))
            QVERIFY(d->notes.quotes.empty());
        else if (check == QStringLiteral("keyFacts=0"))
            QVERIFY(d->notes.keyFacts.empty() && d->notes.title == QStringLiteral("kept"));
        else if (check == QStringLiteral("decisionSources=0"))
            QVERIFY(d->notes.decisions.at(0).sources.isEmpty() && d->notes.decisions.at(0).text == QStringLiteral("d"));
        else if (check == QStringLiteral("gist=absent"))
            QVERIFY(!d->notes.gist && !d->notes.meetingType);
        else if (check == QStringLiteral("metadata=absent"))
            QVERIFY(!d->metadata);
        else if (check == QStringLiteral("metadata=present"))
            QVERIFY(d->metadata && *d->metadata == MeetingNotesMetadata{});
    }

    // Lists missing from the input are written as empty arrays, while absent optional parts are
    // left out altogether. A key the decoder does not know is lost on the way through.
    void encodesEveryListAndNoPresentation()
    {
        auto d = MeetingNotesDocument::fromJson(documentWith([](Json &j) { j["unknown"] = 1; }));
        const auto bytes = meetingjson::encode(d->toJson());
        QVERIFY(bytes);
        for (const char *key : {"\"keyFacts\":[]", "\"quotes\":[]", "\"participants\":[]", "\"risks\":[]", "\"nameHints\":[]"})
            QVERIFY2(bytes->contains(key), key);
        for (const char *key : {"summaryPresentation", "metadata", "editsFingerprint", "unknown"})
            QVERIFY2(!bytes->contains(key), key);
        // Decoding the written bytes must give an equal document, so that saving changes nothing
        // that was read.
        QCOMPARE(*MeetingNotesDocument::fromJson(*json::decode(*bytes)), *d);
    }

    // Version 1 documents may have marks under the bare item id, from before keys carried a
    // generation; version 2 accepts only the full key. Index 1 has no stored id, so its id here is
    // a2.
    void doneMarksOfBothVersions()
    {
        auto v1 = *MeetingNotesDocument::fromJson(documentWith([](Json &) {}));
        auto v2 = *MeetingNotesDocument::fromJson(documentWith([](Json &j) { j["version"] = 2; j["generation"] = "G"; }));
        const QMap<QString, bool> legacy{{QStringLiteral("a2"), true}};
        QVERIFY(v1.isActionItemDone(1, legacy));
        QVERIFY(!v2.isActionItemDone(1, legacy));
        // A false under the full key does not hide a true under the bare one: for version 1 either
        // mark is enough.
        const QMap<QString, bool> mixed{{QStringLiteral("v1-1700000000/a2"), false}, {QStringLiteral("a2"), true}};
        QVERIFY(v1.isActionItemDone(1, mixed));

        MeetingEdits edits;
        edits.completedActions = {{QStringLiteral("v1-1700000000/a2"), true}, {QStringLiteral("a2"), true}};
        v1.setActionItemDone(1, false, edits);
        // Clearing has to remove both keys, since a bare one left behind would still show the item
        // as done.
        QVERIFY(edits.completedActions.isEmpty());
        edits.completedActions.insert(QStringLiteral("a2"), true);
        v1.setActionItemDone(1, true, edits);
        // Setting the mark writes the full key and leaves the bare one as it was, hence two
        // entries.
        QCOMPARE(edits.completedActions.size(), 2);
        QVERIFY(v2.isActionItemDone(0, {{QStringLiteral("G/a7"), true}}));
    }

    // Texts are equal when canonically equivalent: a document written with "é" composed and one
    // with it decomposed are the same notes, at any depth; another letter is another document.
    void equality_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("equal");
        // A plain e followed by the combining acute accent U+0301; the composed form used in
        // equality() is the single character U+00E9.
        const QString decomposed = QStringLiteral("Re\u0301union");
        QTest::newRow("title decomposed") << "/notes/title" << decomposed << true;
        QTest::newRow("action item decomposed") << "/notes/actionItems/1/text" << decomposed << true;
        QTest::newRow("a source decomposed") << "/notes/actionItems/0/sources/0" << decomposed << true;
        QTest::newRow("model decomposed") << "/metadata/model" << decomposed << true;
        QTest::newRow("fingerprint decomposed") << "/editsFingerprint" << decomposed << true;
        QTest::newRow("another title") << "/notes/title" << QStringLiteral("Reunion") << false;
    }
    void equality()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(bool, equal);
        // Makes a document that differs from its pair only in the text at the given JSON pointer.
        const auto with = [&path](const QString &value) {
            return MeetingNotesDocument::fromJson(documentWith([&](Json &j) {
                // Gives the paths into sources and metadata something to land on. Both documents
                // get the same additions, so these cannot make them differ.
                j["notes"]["actionItems"][0]["sources"] = Json::array({"u1"});
                j["metadata"] = Json::object();
                j[Json::json_pointer(path.toStdString())] = value.toStdString();
            }));
        };
        const auto composed = with(QStringLiteral("R\u00E9union"));
        const auto other = with(text);
        QVERIFY(composed && other);
        QCOMPARE(*composed == *other, equal);
    }

    // The rows fit a text split at hyphens, where pieces that are not plain numbers are passed
    // over and exactly three numbers must remain. "2025-x-03-07" keeps three; in
    // "2025-03-07T10:00" the last piece is no number, which leaves two.
    void dueDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::newRow("padded") << "2025-03-07" << true;
        QTest::newRow("short") << "2025-3-7" << true;
        QTest::newRow("doubled hyphen") << "2025--03-07" << true;
        QTest::newRow("a word skipped") << "2025-x-03-07" << true;
        QTest::newRow("two numbers") << "2025-03" << false;
        QTest::newRow("with a time") << "2025-03-07T10:00" << false;
        QTest::newRow("leading space") << " 2025-03-07" << false;
        QTest::newRow("slashes") << "2025/03/07" << false;
        // Numbers past what a calendar day holds, which would wrap round to 7 March 2025.
        QTest::newRow("a year too large") << "4294969321-03-07" << false;
        QTest::newRow("a day too large") << "2025-03-4294967303" << false;
    }
    void dueDates()
    {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        // A due date means midnight in the given zone. QDateTime compares points in time, so
        // midnight UTC would not be equal to it.
        const QTimeZone zone("Europe/Berlin");
        const auto date = MeetingNotesPayload::ActionItem::parseDueDate(text, zone);
        QCOMPARE(date.has_value(), parses);
        if (date)
            QCOMPARE(*date, QDateTime(QDate(2025, 3, 7), QTime(0, 0), zone));
    }

    void replyIsMappedBack()
    {
        MeetingNotesPayload p = *MeetingNotesPayload::fromJson(payload());
        // Three cases in one text: S3 has a mapping and is replaced, S9 has none and stays as
        // written, and the unclosed marker is left alone.
        p.overview = QStringLiteral("{{S3}} and {{S9}} met; {{S3 open");
        p.sections.push_back({QStringLiteral("H {{S3}}"), {{QStringLiteral("b"), {QStringLiteral("u1"), QStringLiteral("u9")}, {}}},
                              QStringLiteral("u1"), QStringLiteral("u9")});
        // Source u9 is not in the mapping. A bullet just loses that source and a section its
        // lastSource, but a quote that cannot be traced to an utterance is dropped whole, which
        // leaves one of these two.
        p.quotes = {{QStringLiteral("S3"), QStringLiteral("said {{S3}}"), QStringLiteral("u1")},
                    {QStringLiteral("S3"), QStringLiteral("lost"), QStringLiteral("u9")}};
        p.participants = {{QStringLiteral("S3"), QStringLiteral("{{S3}} led"), {}}};
        // Only n1 maps to a line the user typed, so the entry for n2 is dropped.
        p.userNotes = {{QStringLiteral("n1"), QStringLiteral("more"), {}}, {QStringLiteral("n2"), QStringLiteral("gone"), {}}};
        MeetingNotesMapping mapping;
        mapping.speakers = {{QStringLiteral("S3"), QStringLiteral("S7")}};
        mapping.utterances = {{QStringLiteral("u1"), QStringLiteral("m1200")}};
        const QUuid note = QUuid::createUuid();
        mapping.notes = {{QStringLiteral("n1"), note}};
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        const auto a = MeetingNotesDocument::fromReply(p, std::nullopt, mapping, 3, at, QStringLiteral("fp"));
        // The same arguments a second time: each reply gets a generation of its own, so done marks
        // of earlier notes do not carry over to regenerated ones.
        const auto b = MeetingNotesDocument::fromReply(p, std::nullopt, mapping, 3, at, QStringLiteral("fp"));
        QVERIFY(a.generation != b.generation);
        QCOMPARE(a.version, qint64(2));
        QCOMPARE(a.transcriptRevision, qint64(3));
        QCOMPARE(a.notes.overview, QStringLiteral("{{S7}} and {{S9}} met; {{S3 open"));
        QCOMPARE(a.notes.sections[0].heading, QStringLiteral("H {{S7}}"));
        QCOMPARE(a.notes.sections[0].bullets[0].sources, QStringList{QStringLiteral("m1200")});
        QCOMPARE(a.notes.sections[0].lastSource, std::nullopt);
        QCOMPARE(a.notes.quotes.size(), size_t(1));
        QCOMPARE(a.notes.quotes[0].text, QStringLiteral("said {{S3}}")); // quotes stay verbatim
        QCOMPARE(a.notes.quotes[0].speaker, QStringLiteral("S7"));
        QCOMPARE(a.notes.participants[0].summary, QStringLiteral("{{S7}} led"));
        QCOMPARE(a.notes.userNotes.size(), size_t(1));
        QCOMPARE(a.notes.userNotes[0].lineID, json::uuidText(note));
    }

    void userNotes()
    {
        const QUuid id = QUuid::createUuid();
        const Json plain = Json{{"id", json::uuidText(id).toStdString()}, {"at", 12.5}, {"text", "Call Anna"}};
        auto note = MeetingUserNote::fromJson(plain);
        QVERIFY(note);
        QCOMPARE(note->kind, MeetingUserNote::Kind::Text);
        // Compares the exact bytes: the keys come out sorted, and a plain text note is written
        // without a kind.
        QCOMPARE(*meetingjson::encode(note->toJson()),
                 QByteArray("{\"at\":12.5,\"id\":\"") + json::uuidText(id).toUtf8() + "\",\"text\":\"Call Anna\"}");
        Json odd = plain;
        odd["kind"] = "checkbox";
        // A kind that is not known reads as text, so the note is kept.
        QCOMPARE(MeetingUserNote::fromJson(odd)->kind, MeetingUserNote::Kind::Text);
        odd["kind"] = "todo";
        odd["done"] = "yes";
        // A done value that is not a boolean counts as not done.
        QCOMPARE(MeetingUserNote::fromJson(odd)->plainTextLine(), QStringLiteral("[ ] Call Anna"));
        odd["done"] = true;
        QCOMPARE(MeetingUserNote::fromJson(odd)->plainTextLine(), QStringLiteral("[x] Call Anna"));
        odd["kind"] = "bullet";
        // The done flag is still true here, but a bullet has no box to tick and ignores it.
        QCOMPARE(MeetingUserNote::fromJson(odd)->plainTextLine(), QStringLiteral("- Call Anna"));
        Json missingAt = plain;
        missingAt.erase("at");
        // One entry without its time rejects the whole list, the valid entry included. An empty
        // array is a valid list with no notes, which callers can tell from a failure.
        QVERIFY(!MeetingUserNote::listFromJson(Json::array({plain, missingAt})));
        QVERIFY(MeetingUserNote::listFromJson(Json::array())->empty());
    }
};

QTEST_GUILESS_MAIN(TestMeetingNotesDocument)
#include "tst_MeetingNotesDocument.moc"

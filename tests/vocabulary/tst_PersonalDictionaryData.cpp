/*
 * Checks how a stored personal dictionary is read from JSON and written back. Small hand-written
 * files go through decode(), and the cases separate what makes a whole file unreadable from what
 * merely drops one optional field. The last two tests go the other way, comparing exact output
 * bytes and a word taken to JSON and back.
 */
#include "vocabulary/dictionary/PersonalDictionaryData.h"
#include "core/StoredJson.h"

#include <QTest>
#include <QTimeZone>

using namespace qh;

namespace {
// Left without its closing brace, so a test can append either "}" or further fields first.
// ruleJson is complete and is opened up with chopped(1) instead.
const char *wordJson = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","word":"Quill","dateAdded":100.5)";
const char *ruleJson = R"({"id":"A621E1F8-C36C-495A-93FC-0C247A3E6E5F","originalText":"a","replacementText":"b","isEnabled":true,"dateAdded":1})";

Result<PersonalDictionaryData> decode(const QByteArray &text)
{
    // value() takes for granted that the text is valid JSON, so only failures of fromJson() come
    // back as a failed result.
    return PersonalDictionaryData::fromJson(json::decode(text).value());
}
} // namespace

class tst_PersonalDictionaryData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("version");
        const QByteArray word = QByteArray(wordJson) + "}";
        // A file without a version counts as version 1.
        QTest::newRow("no version") << "{\"vocabularyWords\":[" + word + "],\"wordReplacements\":[]}" << true << 1;
        QTest::newRow("version 7") << QByteArray("{\"version\":7,\"vocabularyWords\":[],\"wordReplacements\":[]}") << true << 7;
        // The number in unreadable rows is a filler, as decoding() compares versions only after a
        // successful read.
        QTest::newRow("version string") << QByteArray("{\"version\":\"2\",\"vocabularyWords\":[],\"wordReplacements\":[]}") << false << 0;
        QTest::newRow("root array") << QByteArray("[]") << false << 0;
        QTest::newRow("rule without isEnabled")
            << QByteArray(R"({"vocabularyWords":[],"wordReplacements":[{"id":"A621E1F8-C36C-495A-93FC-0C247A3E6E5F","originalText":"a","replacementText":"b","dateAdded":1}]})")
            << false << 0;
        QTest::newRow("date as string")
            << QByteArray(R"({"vocabularyWords":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","word":"x","dateAdded":"2020"}],"wordReplacements":[]})")
            << false << 0;
    }
    void decoding()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, readable);
        QFETCH(int, version);
        const auto data = decode(file);
        QCOMPARE(data.ok(), readable);
        if (readable)
            QCOMPARE(data->version, version);
    }

    void lenientFields()
    {
        // Each optional field holds something unusable: an unknown source, a heard form with a
        // field too few, a string for a date, a number among strings, a number for a list. The
        // file must still read, with each of these fields absent.
        const QByteArray file = "{\"vocabularyWords\":[" + QByteArray(wordJson)
                                + R"(,"source":"robot","heardAs":[{"text":"kwil","count":1,"firstSeen":1}],"importedAt":"2020","rejectedHeardAs":["a",1]}],)"
                                + "\"wordReplacements\":[" + QByteArray(ruleJson).chopped(1) + R"(,"importedAt":"x"}],"learningRejections":5})";
        const auto data = decode(file);
        QVERIFY(data.ok());
        const VocabularyWord &w = data->vocabularyWords.front();
        QCOMPARE(w.word, QStringLiteral("Quill"));
        QVERIFY(!w.source);
        QVERIFY(!w.isLearned());
        QVERIFY(!w.heardAs);
        QVERIFY(!w.importedAt);
        QVERIFY(!w.rejectedHeardAs);
        QVERIFY(!data->wordReplacements.front().importedAt);
        QVERIFY(!data->learningRejections);
    }

    void encodingLeavesOutAbsentFields()
    {
        PersonalDictionaryData data;
        data.version = 1;
        data.vocabularyWords = decode("{\"vocabularyWords\":[" + QByteArray(wordJson) + "}],\"wordReplacements\":[]}")->vocabularyWords;
        data.version = PersonalDictionaryData::currentVersion;
        // Set but empty, and the expected bytes have no such key: an empty rejection list is
        // written like an absent one.
        data.learningRejections = QStringList();
        const QByteArray bytes = json::encode(data.toJson()).value();
        QCOMPARE(bytes, QByteArray(R"({"version":2,"vocabularyWords":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","word":"Quill","dateAdded":100.5}],"wordReplacements":[]})"));
    }

    void roundTripAndEquality()
    {
        VocabularyWord word;
        word.id = QUuid::createUuid();
        word.word = QStringLiteral("Zentool");
        // The 123 milliseconds show whether a date keeps its fraction in JSON; whole seconds would
        // hide a rounding.
        word.dateAdded = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
        word.source = VocabularyWordSource::Learned;
        word.heardAs = std::vector<HeardAs>{{QStringLiteral("zen tool"), 2, word.dateAdded, word.dateAdded}};
        word.rejectedHeardAs = QStringList();
        word.importedAt = word.dateAdded;
        const auto back = vocabularyWordFromJson(toJson(word));
        QVERIFY(back);
        QCOMPARE(*back, word);
        QCOMPARE(qHash(*back), qHash(word));
        VocabularyWord twin = word;
        // Only the id differs, so equality has to take it into account.
        twin.id = QUuid::createUuid();
        QVERIFY(!(twin == word));
    }
};

QTEST_GUILESS_MAIN(tst_PersonalDictionaryData)
#include "tst_PersonalDictionaryData.moc"

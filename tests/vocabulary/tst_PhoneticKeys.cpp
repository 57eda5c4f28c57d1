/*
 * Checks how words become strings of sound symbols and how such strings are scored against each
 * other. The early tests turn text into English readings and a key, then normalize that key. The
 * later ones measure a weighted edit distance, the similarity derived from it, and the scoring of
 * several prefixes of one key in a single call. A table-driven test runs once per row of the _data
 * method that shares its name. Case matters in the expected strings, since S and s are different
 * symbols.
 */
#include "vocabulary/text/PhoneticKeys.h"

#include <QTest>

using namespace qh;

namespace {
// Keeps the order of the input, so comparing the result also pins the order and number of
// readings.
QStringList toList(const std::vector<PhoneticKey> &keys)
{
    QStringList out;
    for (const PhoneticKey &k : keys)
        out << QString::fromStdString(k);
    return out;
}
} // namespace

class tst_PhoneticKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void englishReadingsAndKey_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<QString>("key");
        QTest::newRow("nation") << "nation" << QStringList{"naSon", "neiSon"} << "nation";
        QTest::newRow("picture") << "picture" << QStringList{"pikCer"} << "pikture";
        QTest::newRow("weight") << "weight" << QStringList{"Weit"} << "Weigt";
        QTest::newRow("judge") << "judge" << QStringList{"YuY", "YaY"} << "xudxe";
        QTest::newRow("statement") << "statement" << QStringList{"statment", "steitment"} << "statement";
        QTest::newRow("table") << "table" << QStringList{"tabel", "teibel"} << "table";
        QTest::newRow("doctor") << "doctor" << QStringList{"dokter", "doukter"} << "doktor";
        QTest::newRow("phone") << "phone" << QStringList{"foun", "fon"} << "fone";
        QTest::newRow("queen") << "queen" << QStringList{"kWin"} << "keen";
        QTest::newRow("cute") << "cute" << QStringList{"kiut"} << "kute";
        // Two choices with two outcomes each give four readings: o as o or ou, and H kept or
        // dropped. The later choice varies fastest, so YoHn and Yon come before YouHn.
        QTest::newRow("john") << "john" << QStringList{"YoHn", "Yon", "YouHn", "Youn"} << "xon";
        QTest::newRow("gym") << "gym" << QStringList{"Yim", "gim"} << "xim";
        QTest::newRow("cow") << "cow" << QStringList{"kou", "kau"} << "koW";
        QTest::newRow("key") << "key" << QStringList{"ki", "kei"} << "kei";
        // An h may be sounded or silent, so one reading is empty. Empty text likewise yields one
        // empty reading, not an empty list.
        QTest::newRow("h") << "h" << QStringList{"H", ""} << "";
        QTest::newRow("empty") << "" << QStringList{""} << "";
        QTest::newRow("seven digit") << "7" << QStringList{"seben"} << "siete";
        QTest::newRow("hello capped at four") << "hello" << QStringList{"Hello", "Hellou", "ello", "ellou"} << "eYo";
        QTest::newRow("x") << "x" << QStringList{"ks"} << "s";
        // Digits are read one by one, not as a number: 1 and 5 give oun + faib as a reading and
        // uno + sinko as the key.
        QTest::newRow("15") << "15" << QStringList{"ounfaib"} << "unosinko";
    }
    void englishReadingsAndKey()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, readings);
        QFETCH(QString, key);
        QCOMPARE(toList(englishReadings(word)), readings);
        QCOMPARE(QString::fromStdString(phoneticKey(word)), key);
    }

    void normalizedKeys_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("llama") << "llama" << "Yama" << "Yama";
        QTest::newRow("guerra") << "guerra" << "gera" << "gera";
        QTest::newRow("gente") << "gente" << "xente" << "xente";
        QTest::newRow("ninyo") << "ninyo" << "niNo" << "niNo";
        // Normalizing drops a leading e before s plus a consonant, so eskina becomes skina.
        QTest::newRow("esquina") << "esquina" << "eskina" << "skina";
        QTest::newRow("xilofono") << "xilofono" << "silofono" << "silofono";
        QTest::newRow("extra") << "extra" << "ekstra" << "ekstra";
        QTest::newRow("chicken") << "chicken" << "Cikken" << "Ciken";
        QTest::newRow("2") << "2" << "dos" << "dos";
    }
    void normalizedKeys()
    {
        QFETCH(QString, word);
        QFETCH(QString, key);
        QFETCH(QString, normalized);
        const PhoneticKey k = phoneticKey(word);
        QCOMPARE(QString::fromStdString(k), key);
        QCOMPARE(QString::fromStdString(normalizedKey(k)), normalized);
    }

    void normalizationEdges()
    {
        QCOMPARE(normalizedKey("es"), PhoneticKey("es"));
        QCOMPARE(normalizedKey("esa"), PhoneticKey("esa"));
        // The overload for a word list normalizes its result. The single-word overload keeps the
        // e, as in eskina above, and would give these two different keys.
        QCOMPARE(phoneticKey(QStringList{"estudio"}), phoneticKey(QStringList{"studio"}));
        // A symbol doubled across a word boundary collapses.
        QCOMPARE(phoneticKey(QStringList{"kas", "sa"}), PhoneticKey("kasa"));
    }

    void distanceAndSimilarity_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("distance");
        QTest::addColumn<double>("similarity0");
        QTest::addColumn<double>("similarity08");
        // The similarity is 1 - distance / (10 * longer length): 4 of 30 leaves 0.8667.
        QTest::newRow("kat kut") << "kat" << "kut" << 4 << 0.8667 << 0.8667;
        QTest::newRow("Son son") << "Son" << "son" << 3 << 0.9 << 0.9;
        // A score below the floor is reported as 0: 10 of 30 leaves 0.6667, which passes a floor
        // of 0 but not one of 0.8.
        QTest::newRow("sin tin") << "sin" << "tin" << 10 << 0.6667 << 0.0;
        QTest::newRow("kebin kabin") << "kebin" << "kabin" << 4 << 0.92 << 0.92;
        // The longer key sets the scale: the extra a costs 5 of 80, not of 70.
        QTest::newRow("kristina kristin") << "kristina" << "kristin" << 5 << 0.9375 << 0.9375;
        QTest::newRow("empty") << "" << "" << 0 << 1.0 << 1.0;
    }
    void distanceAndSimilarity()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, distance);
        QFETCH(double, similarity0);
        QFETCH(double, similarity08);
        // The limit is far above the table's largest distance, 10, so no row may stop early.
        const KeyDistance d = keyDistance(a.toStdString(), b.toStdString(), 1000);
        QVERIFY(!d.exceeded);
        QCOMPARE(d.distance, distance);
        // The expected values are rounded to four decimals, which the much tighter QCOMPARE for
        // doubles would reject.
        QVERIFY(qAbs(keySimilarity(a.toStdString(), b.toStdString(), 0) - similarity0) < 0.0001);
        QVERIFY(qAbs(keySimilarity(a.toStdString(), b.toStdString(), 0.8) - similarity08) < 0.0001);
    }

    void distanceEdges()
    {
        QCOMPARE(keyDistance("", "abc", 100).distance, indelCost('a') + indelCost('b') + indelCost('c'));
        // The two UTF-8 bytes of one accented letter, negative where char is signed. Distance
        // works on bytes, so against "ab" this counts as two symbols at 10 each.
        const std::string high = "\xC3\xA9";
        QCOMPARE(keyDistance(high, high, 100).distance, 0);
        QCOMPARE(keyDistance(high, "ab", 100).distance, 20);
        QCOMPARE(substitutionCost(0xC3, 'a'), 10);
        QCOMPARE(indelCost(0xC3), 10);
        // Only the last cell exceeds the limit.
        QVERIFY(keyDistance("kat", "kut", 3).exceeded);
        // The limit itself is still allowed: a distance of 4 exceeds 3 but not 4.
        QVERIFY(!keyDistance("kat", "kut", 4).exceeded);
        QVERIFY(qAbs(keySimilarity("abc", "", 0) - 0.1667) < 0.0001);
        QCOMPARE(keySimilarity("abc", "", 0.5), 0.0);
        QCOMPARE(keySimilarity("kat", "kut", 1.0), 0.0);
        QCOMPARE(substitutionCost('x', 'H'), 2);
        QCOMPARE(substitutionCost('H', 'x'), 2);
        QCOMPARE(substitutionCost('a', 'k'), 12);
        QCOMPARE(substitutionCost('k', 'z'), 10);
    }

    void prefixSimilarities_data()
    {
        QTest::addColumn<QString>("reading");
        QTest::addColumn<double>("floor");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        // The prefixes are kebin and kebinliu. The reading lacks the last three symbols of the
        // longer one, which costs 20 of 80 and leaves 0.75.
        QTest::newRow("kebin 0") << "kebin" << 0.0 << 1.0 << 0.75;
        QTest::newRow("kebin 0.8") << "kebin" << 0.8 << 1.0 << 0.0;
        // Swapping a for u costs 4 of 80, hence 0.95. The shorter prefix would reach 0.75, which
        // is below the floor, so its slot stays 0.
        QTest::newRow("kebinlia 0.8") << "kebinlia" << 0.8 << 0.0 << 0.95;
        QTest::newRow("kebinlia 0") << "kebinlia" << 0.0 << 0.75 << 0.95;
    }
    void prefixSimilarities()
    {
        QFETCH(QString, reading);
        QFETCH(double, floor);
        QFETCH(double, first);
        QFETCH(double, second);
        std::vector<double> similarities{0, 0};
        updatePrefixSimilarities("kebinliu", {5, 8}, reading.toStdString(), floor, similarities);
        QVERIFY2(qAbs(similarities[0] - first) < 0.0001, QByteArray::number(similarities[0]).constData());
        QVERIFY2(qAbs(similarities[1] - second) < 0.0001, QByteArray::number(similarities[1]).constData());
    }

    void prefixSimilaritiesAgreeWithSingleScores()
    {
        const PhoneticKey key = "kristinamaria";
        // Prefix lengths in ascending order, the last being the whole key.
        const std::vector<int> lengths{3, 7, 8, 13};
        for (const PhoneticKey reading : {"kristin", "kristina", "maria", "kris"}) {
            for (double floor : {0.0, 0.5, 0.8}) {
                // Start from zeros for each combination: updates keep the higher score, so one
                // left by an earlier reading would hide the current one.
                std::vector<double> together(lengths.size(), 0.0);
                updatePrefixSimilarities(key, lengths, reading, floor, together);
                for (size_t i = 0; i < lengths.size(); ++i) {
                    const double alone = keySimilarity(key.substr(0, lengths[i]), reading, floor);
                    QCOMPARE(together[i], alone);
                }
            }
        }
        // Never lowers a similarity.
        std::vector<double> high{0.99, 0.99};
        updatePrefixSimilarities("kebinliu", {5, 8}, "zzzz", 0, high);
        QCOMPARE(high[1], 0.99);
    }
};

QTEST_GUILESS_MAIN(tst_PhoneticKeys)
#include "tst_PhoneticKeys.moc"

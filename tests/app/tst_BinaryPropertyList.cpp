/*
 * Checks the binary property list codec from three sides: decoding a fixed file, decoding what its
 * own encoder wrote, and refusing damaged bytes. The fixed file shows that the decoder does not
 * depend on the encoder's habits, which a round trip alone could not. The damaged rows are mostly
 * altered copies of that same file, so a row counts only while the undamaged file still decodes.
 */
#include "system/settings/BinaryPropertyList.h"

#include <QDateTime>
#include <QTest>

using namespace qh;

namespace {

// Written by another implementation of the format (with shared strings and 1-byte references).
const QByteArray foreignFile = QByteArray::fromHex(
    "62706c6973743030d20102030457736176656441745676616c7565733341c783b692800000d605060708090a0b0c0d1011125c5175696c"
    "6c686176656e2e415c5175696c6c686176656e2e445c5175696c6c686176656e2e4c5c5175696c6c686176656e2e4e5f100f5175696c6c"
    "686176656e2e4e616d655c5175696c6c686176656e2e5209420102a20e0f5161516211012c63005a006f00eb233ff8000000000000080d"
    "151c25323f4c5966788586898c8e90939a00000000000001010000000000000013000000000000000000000000000000a3");

} // namespace

class tst_BinaryPropertyList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsForeignFile()
    {
        const auto value = BinaryPropertyList::decode(foreignFile);
        // QVERIFY leaves the test function on failure, so the dereference below is never reached
        // without a value.
        QVERIFY(value.has_value());
        const QVariantMap top = value->toMap();
        QCOMPARE(top.value(QStringLiteral("savedAt")).toDateTime(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
        const QVariantMap values = top.value(QStringLiteral("values")).toMap();
        QCOMPARE(values.value(QStringLiteral("Quillhaven.A")), QVariant(true));
        QCOMPARE(values.value(QStringLiteral("Quillhaven.Name")).toString(), QStringLiteral(u"Zoë"));
        QCOMPARE(values.value(QStringLiteral("Quillhaven.N")).toLongLong(), 300);
        QCOMPARE(values.value(QStringLiteral("Quillhaven.D")).toByteArray(), QByteArray("\x01\x02", 2));
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(values.value(QStringLiteral("Quillhaven.L")).toList(), (QVariantList{"a", "b"}));
        QCOMPARE(values.value(QStringLiteral("Quillhaven.R")).toDouble(), 1.5);
    }

    void roundTrip()
    {
        QVariantMap map;
        map.insert(QStringLiteral("long"), QString(40, QLatin1Char('x'))); // a count past the nibble
        map.insert(QStringLiteral("negative"), qint64(-7));
        map.insert(QStringLiteral("big"), qint64(1) << 40);
        // The format stores dates as a double of seconds since 2001-01-01 UTC. This one becomes
        // 821692800.25, and a quarter second is exact in binary, so the milliseconds can be
        // compared for equality.
        map.insert(QStringLiteral("date"), QDateTime::fromMSecsSinceEpoch(1'800'000'000'250, Qt::UTC));
        map.insert(QStringLiteral("nested"), QVariantMap{{QStringLiteral("list"), QVariantList{1, false, QStringLiteral(u"日本")}}});
        QVariantList many;
        // The values are all different, so the object count stays above 255 even if equal objects
        // are stored once.
        for (int i = 0; i < 300; ++i) // more than 255 objects: two-byte references
            many.append(i);
        map.insert(QStringLiteral("many"), many);
        const auto bytes = BinaryPropertyList::encode(map);
        QVERIFY(bytes && bytes->startsWith("bplist00"));
        const auto back = BinaryPropertyList::decode(*bytes);
        QVERIFY(back.has_value());
        const QVariantMap read = back->toMap();
        QCOMPARE(read.value(QStringLiteral("long")).toString(), QString(40, QLatin1Char('x')));
        QCOMPARE(read.value(QStringLiteral("negative")).toLongLong(), -7);
        QCOMPARE(read.value(QStringLiteral("big")).toLongLong(), qint64(1) << 40);
        QCOMPARE(read.value(QStringLiteral("date")).toDateTime().toMSecsSinceEpoch(), 1'800'000'000'250);
        // The non-ASCII text sits at index 2, behind a number and a boolean, so it is found only
        // if the list kept its order.
        QCOMPARE(read.value(QStringLiteral("nested")).toMap().value(QStringLiteral("list")).toList().at(2).toString(),
                 QStringLiteral(u"日本"));
        QCOMPARE(read.value(QStringLiteral("many")).toList().size(), 300);
    }

    void damagedInputReadsAsNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // Swaps just the eight header bytes for eight others, so all later offsets still hold and
        // the magic alone decides.
        QTest::newRow("wrong magic") << QByteArray("xplist00").append(foreignFile.mid(8));
        QTest::newRow("truncated") << foreignFile.left(foreignFile.size() - 10);
        QByteArray badTop = foreignFile;
        // The file ends with two big-endian 64-bit fields, the top object's index and the offset
        // table's position; size - 9 is the low byte of the first, size - 1 that of the second.
        badTop[badTop.size() - 9] = char(0x7f); // top object beyond the object count
        QTest::newRow("top object out of range") << badTop;
        QByteArray badTable = foreignFile;
        badTable[badTable.size() - 1] = char(0xff); // offset table beyond the file
        QTest::newRow("offset table out of range") << badTable;
        QByteArray cycle = foreignFile;
        cycle[0x0a] = char(0x00); // a dictionary whose first key refers to the dictionary itself
        QTest::newRow("self reference") << cycle;
    }

    void damagedInputReadsAsNothing()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!BinaryPropertyList::decode(bytes).has_value());
    }
};

QTEST_GUILESS_MAIN(tst_BinaryPropertyList)
#include "tst_BinaryPropertyList.moc"

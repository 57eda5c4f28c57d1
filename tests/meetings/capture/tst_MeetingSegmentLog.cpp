#include "meetings/capture/live/MeetingSegmentLog.h"
#include "meetings/capture/live/MeetingSegmentRecord.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <unistd.h>

using namespace qh;

namespace {

MeetingSegmentRecord record(const QString &key)
{
    MeetingSegmentRecord r;
    r.key = key;
    r.text = QStringLiteral(" we ship on friday");
    return r;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList keysIn(const QString &path)
{
    QStringList keys;
    for (const MeetingSegmentRecord &r : MeetingSegmentRecord::load(path))
        keys << r.key;
    return keys;
}

} // namespace

class tst_MeetingSegmentLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A write that stops part-way (a full disk) takes back what it wrote, so the next record
    // starts on a line of its own, also where the file already ended in a torn line; a file an
    // earlier run left torn is ended before the first record. Every line of the file reads
    // whole, and no record is lost to one glued to it.
    void recordsNeverGlueToATornLine_data()
    {
        const QByteArray whole = *record(QStringLiteral("microphone-0001@0")).encodeLine();
        QTest::addColumn<QByteArray>("before"); // the file as an earlier run left it
        QTest::addColumn<bool>("stopsHalfWay");  // the first append's write stops part-way
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QByteArray>("after"); // what precedes the new records
        QTest::newRow("whole lines, write stops") << whole << true << QStringList{"microphone-0001@0", "b"} << whole;
        QTest::newRow("torn line, write stops") << whole.left(30) << true << QStringList{"b"} << whole.left(30) + '\n';
        QTest::newRow("torn line") << whole.left(30) << false << QStringList{"a", "b"} << whole.left(30) + '\n';
        QTest::newRow("a record that lost its line feed")
            << whole.chopped(1) << false << QStringList{"microphone-0001@0", "a", "b"} << whole;
        QTest::newRow("no file") << QByteArray() << true << QStringList{"b"} << QByteArray();
    }
    void recordsNeverGlueToATornLine()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, stopsHalfWay);
        QFETCH(QStringList, keys);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("segments.ndjson"));
        if (!before.isEmpty())
            QVERIFY(writeAll(path, before));
        // The first write takes half the bytes, the next finds the disk full; then there is room.
        int stopping = stopsHalfWay ? 2 : 0;
        MeetingSegmentLog log(path, [&stopping](int fd, const char *data, size_t size) -> ssize_t {
            if (stopping == 0)
                return ::write(fd, data, size);
            if (stopping-- == 2)
                return ::write(fd, data, size / 2);
            errno = ENOSPC;
            return -1;
        });
        const QByteArray a = *record(QStringLiteral("a")).encodeLine();
        const QByteArray b = *record(QStringLiteral("b")).encodeLine();
        QCOMPARE(bool(log.append(a)), !stopsHalfWay);
        QVERIFY(log.append(b));
        log.close();
        QCOMPARE(keysIn(path), keys);
        QCOMPARE(readAll(path), after + (stopsHalfWay ? QByteArray() : a) + b);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingSegmentLog)
#include "tst_MeetingSegmentLog.moc"

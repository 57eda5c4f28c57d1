#include "vocabulary/history/SystemTimeZoneWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace qh;

// The watcher over a folder that stands in for /etc; the zone is the name its "localtime" points
// to, or the text it holds.
class tst_SystemTimeZoneWatcher : public QObject {
    Q_OBJECT

    QTemporaryDir m_etc;

    QString path(const QString &name) const { return m_etc.filePath(name); }
    QByteArray zone() const
    {
        const QFileInfo info(path(QStringLiteral("localtime")));
        if (info.isSymLink())
            return QFileInfo(info.symLinkTarget()).fileName().toUtf8();
        QFile file(info.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QString &name, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile file(path(name));
        QVERIFY(file.open(mode));
        file.write(bytes);
    }
    // As the date settings do it: a new link under a temporary name, renamed over the old one.
    void replaceWith(const QString &temporary)
    {
        QCOMPARE(std::rename(QFile::encodeName(path(temporary)).constData(),
                             QFile::encodeName(path(QStringLiteral("localtime"))).constData()),
                 0);
    }

private Q_SLOTS:
    void followsReplacementsAndWritesInPlace()
    {
        write(QStringLiteral("Paris"), "tz");
        write(QStringLiteral("Tokyo"), "tz");
        QVERIFY(QFile::link(path(QStringLiteral("Paris")), path(QStringLiteral("localtime"))));
        SystemTimeZoneWatcher watcher(nullptr, m_etc.path(), [this] { return zone(); });
        QSignalSpy changed(&watcher, &SystemTimeZoneWatcher::changed);
        QCOMPARE(watcher.zoneId(), QByteArray("Paris"));

        QVERIFY(QFile::link(path(QStringLiteral("Tokyo")), path(QStringLiteral(".localtime.new"))));
        replaceWith(QStringLiteral(".localtime.new"));
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(watcher.zoneId(), QByteArray("Tokyo"));

        // Other files of the folder change the zone of nothing; a regular file, later written in
        // place, is followed too.
        write(QStringLiteral("hostname"), "desk");
        write(QStringLiteral(".localtime.new"), "Lima");
        replaceWith(QStringLiteral(".localtime.new"));
        QTRY_COMPARE(watcher.zoneId(), QByteArray("Lima"));
        QCOMPARE(changed.count(), 2);
        write(QStringLiteral("localtime"), "Oslo", QIODevice::WriteOnly | QIODevice::Truncate);
        QTRY_COMPARE(changed.count(), 3);
        QCOMPARE(watcher.zoneId(), QByteArray("Oslo"));
    }
};

QTEST_MAIN(tst_SystemTimeZoneWatcher)
#include "tst_SystemTimeZoneWatcher.moc"

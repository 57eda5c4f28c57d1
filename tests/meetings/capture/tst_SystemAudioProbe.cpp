#include "meetings/capture/SystemAudioProbe.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

// A stand-in player on PATH that writes its name and arguments where the test reads them.
bool installPlayer(const QString &dir, const QString &name, const QString &out)
{
    QFile script(dir + QLatin1Char('/') + name);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // Written whole, then renamed into place: the test reads it as soon as it appears.
    script.write(QStringLiteral("#!/bin/sh\nPATH=/usr/bin:/bin\necho %1 \"$@\" > %2.tmp && mv %2.tmp %2\n").arg(name, out).toUtf8());
    script.close();
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

class tst_SystemAudioProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The test sound is played by whichever sound-server player the desktop has: PipeWire
    // desktops come without paplay.
    void chimeUsesTheInstalledPlayer_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("heard");
        QTest::newRow("pulseaudio") << QStringList{QStringLiteral("paplay")} << QStringLiteral("paplay --volume=26214 ");
        QTest::newRow("pipewire") << QStringList{QStringLiteral("pw-play")} << QStringLiteral("pw-play --volume=0.4 ");
        QTest::newRow("both") << QStringList{QStringLiteral("pw-play"), QStringLiteral("paplay")}
                              << QStringLiteral("paplay --volume=26214 ");
    }
    void chimeUsesTheInstalledPlayer()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, heard);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString out = dir.filePath(QStringLiteral("played"));
        for (const QString &name : installed)
            QVERIFY(installPlayer(dir.path(), name, out));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8());
        const QString sound = dir.filePath(QStringLiteral("chime.oga"));
        playProbeChime(sound);
        qputenv("PATH", path);

        QFile played(out);
        QTRY_VERIFY(played.exists());
        QVERIFY(played.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(played.readAll()).trimmed(), heard + sound);
    }
};

QTEST_GUILESS_MAIN(tst_SystemAudioProbe)
#include "tst_SystemAudioProbe.moc"

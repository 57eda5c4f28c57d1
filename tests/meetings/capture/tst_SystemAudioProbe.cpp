#include "meetings/capture/SystemAudioProbe.h"

#include <QDir>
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

    // The test sound is the theme's, found where this desktop keeps its data (the same places the
    // dictation cues are looked up in), not only under /usr/share: a system without /usr/share
    // (NixOS, a sandbox, a prefix) would otherwise play nothing and never confirm system audio.
    void chimeIsFoundInTheDataDirectories_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a system data folder") << QStringLiteral("dirs/second") << QStringLiteral("dirs/second");
        QTest::newRow("the user's data folder first") << QStringLiteral("home") << QStringLiteral("home");
        QTest::newRow("nowhere: the usual place") << QString() << QString();
    }
    void chimeIsFoundInTheDataDirectories()
    {
        QFETCH(QString, in);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString relative = QStringLiteral("sounds/freedesktop/stereo/audio-volume-change.oga");
        for (const QString &base : {QStringLiteral("home"), QStringLiteral("dirs/first"), QStringLiteral("dirs/second")})
            QVERIFY(QDir().mkpath(dir.filePath(base)));
        if (!in.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(in + QLatin1Char('/') + relative)).path()));
            QFile sound(dir.filePath(in + QLatin1Char('/') + relative));
            QVERIFY(sound.open(QIODevice::WriteOnly));
            // The same sound in a folder later in the list is not the one played.
            if (in == QLatin1String("home")) {
                QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(QStringLiteral("dirs/first/") + relative)).path()));
                QFile later(dir.filePath(QStringLiteral("dirs/first/") + relative));
                QVERIFY(later.open(QIODevice::WriteOnly));
            }
        }
        const QByteArray home = qgetenv("XDG_DATA_HOME");
        const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_DATA_DIRS", (dir.filePath(QStringLiteral("dirs/first")) + QLatin1Char(':') + dir.filePath(QStringLiteral("dirs/second"))).toUtf8());
        const QString found = probeChimePath();
        qputenv("XDG_DATA_HOME", home);
        qputenv("XDG_DATA_DIRS", dirs);
        QCOMPARE(found, expected.isEmpty() ? QStringLiteral("/usr/share/") + relative : dir.filePath(expected + QLatin1Char('/') + relative));
    }
};

QTEST_GUILESS_MAIN(tst_SystemAudioProbe)
#include "tst_SystemAudioProbe.moc"

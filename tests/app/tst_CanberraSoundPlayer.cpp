#include "platform/canberra/CanberraSoundPlayer.h"
#include "platform/canberra/SoundFileDuration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <link.h>

using namespace qh;

namespace {

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A PCM WAV file of `frames` mono 16-bit frames at `rate`, with an extra chunk before the data.
QByteArray wav(quint32 rate, quint32 frames, quint32 declaredDataBytes = 0)
{
    const quint32 dataBytes = frames * 2;
    QByteArray fmt = le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(quint32(fmt.size())) + fmt + QByteArray("LIST") + le32(3)
        + QByteArray("abc\0", 4) + QByteArray("data") + le32(declaredDataBytes ? declaredDataBytes : dataBytes)
        + QByteArray(int(dataBytes), '\0');
    return "RIFF" + le32(quint32(body.size())) + body;
}

const QString kThemeFolder = QStringLiteral("/usr/share/sounds/freedesktop/stereo/");

// The libcanberra back-end modules loaded in this process ("…/libcanberra-alsa.so").
QStringList loadedBackEnds()
{
    QStringList found;
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            const QString path = QFile::decodeName(info->dlpi_name ? info->dlpi_name : "");
            if (path.section(QLatin1Char('/'), -1).startsWith(QLatin1String("libcanberra-")))
                static_cast<QStringList *>(data)->append(path);
            return 0;
        },
        &found);
    return found;
}

} // namespace

// The cue player's theme lookup and the length it reports; playing itself is covered with a
// sound server by app/tst_AppServices.
class tst_CanberraSoundPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void themeSoundLengths_data()
    {
        QTest::addColumn<QString>("sound");
        QTest::addColumn<double>("seconds");
        // Lengths as sox reports them.
        QTest::newRow("start cue") << QStringLiteral("message-new-instant") << 1.025438;
        QTest::newRow("stop cue") << QStringLiteral("audio-volume-change") << 0.066757;
        QTest::newRow("lock cue") << QStringLiteral("bell") << 0.139478;
    }

    void themeSoundLengths()
    {
        QFETCH(QString, sound);
        QFETCH(double, seconds);
        CanberraSoundPlayer player;
        QVERIFY(player.exists(sound));
        QCOMPARE(player.soundFile(sound), kThemeFolder + sound + QStringLiteral(".oga"));
        const auto length = soundFileDuration(*player.soundFile(sound));
        QVERIFY(length);
        QVERIFY2(qAbs(*length - seconds) < 0.001, qPrintable(QString::number(*length)));
    }

    void wavLengths_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::newRow("half a second") << wav(16000, 8000) << std::optional<double>(0.5);
        QTest::newRow("placeholder data size") << wav(8000, 4000, 0xFFFFFFFF) << std::optional<double>(0.5);
        QTest::newRow("empty") << QByteArray() << std::optional<double>();
        QTest::newRow("not a sound") << QByteArray("hello, world") << std::optional<double>();
        QTest::newRow("riff without chunks") << QByteArray("RIFF\4\0\0\0WAVE") << std::optional<double>();
        QTest::newRow("cut in the header") << wav(16000, 8000).left(30) << std::optional<double>();
        QTest::newRow("ogg page without stream header") << QByteArray("OggS").append(QByteArray(40, '\0')) << std::optional<double>();
    }

    void wavLengths()
    {
        QFETCH(QByteArray, data);
        QFETCH(std::optional<double>, seconds);
        QCOMPARE(soundDataDuration(data), seconds);
    }

    void truncatedThemeSoundHasNoLength()
    {
        QFile file(kThemeFolder + QStringLiteral("bell.oga"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Only the first page: no page with a sample count.
        QCOMPARE(soundDataDuration(file.read(58)), std::nullopt);
    }

    // A player may go while its sound still plays (the quit right after a dictation's stop
    // cue). libcanberra's ALSA back end plays on a detached thread that leaves the module's code
    // only after the context's destruction has stopped waiting for it; the module must stay
    // mapped, or that thread ends in code that is gone.
    void playerGoesWhileItsSoundPlays()
    {
        QStringList backEnds;
        {
            CanberraSoundPlayer player;
            if (!player.play(QStringLiteral("message-new-instant")))
                QSKIP("no sound output: nothing played");
            backEnds = loadedBackEnds();
        }
        QVERIFY2(!backEnds.isEmpty(), "no libcanberra back end is loaded while a sound plays");
        const QStringList after = loadedBackEnds();
        for (const QString &backEnd : backEnds)
            QVERIFY2(after.contains(backEnd), qPrintable(backEnd + QStringLiteral(" was unloaded while its sound played")));
        // Many short-lived players: without the back end kept, about one in a hundred ends in a crash.
        for (int i = 0; i < 40; ++i) {
            CanberraSoundPlayer player;
            QVERIFY(player.play(QStringLiteral("message-new-instant")));
        }
    }

    void soundsOutsideTheThemeAreNeverLookedUp_data()
    {
        QTest::addColumn<QString>("sound");
        QTest::newRow("missing") << QStringLiteral("no-such-sound");
        QTest::newRow("empty") << QString();
        QTest::newRow("path") << QStringLiteral("../../freedesktop/stereo/bell");
        QTest::newRow("hidden") << QStringLiteral(".bell");
    }

    void soundsOutsideTheThemeAreNeverLookedUp()
    {
        QFETCH(QString, sound);
        CanberraSoundPlayer player;
        QVERIFY(!player.exists(sound));
        QCOMPARE(player.play(sound), std::nullopt);
    }

    void themeFoldersAreSearchedInOrder()
    {
        QTemporaryDir first, second;
        QVERIFY(QDir().mkpath(first.filePath(QStringLiteral("sounds/test/stereo"))));
        QVERIFY(QDir().mkpath(second.filePath(QStringLiteral("sounds/test/stereo"))));
        for (const QString &path : {first.filePath(QStringLiteral("sounds/test/stereo/tick.wav")),
                                    second.filePath(QStringLiteral("sounds/test/stereo/tick.oga")),
                                    second.filePath(QStringLiteral("sounds/test/stereo/tock.oga"))}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(wav(16000, 1600));
        }
        CanberraSoundPlayer player(QStringLiteral("test"), {first.path(), second.path()});
        QCOMPARE(player.soundFile(QStringLiteral("tick")), first.filePath(QStringLiteral("sounds/test/stereo/tick.wav")));
        QCOMPARE(player.soundFile(QStringLiteral("tock")), second.filePath(QStringLiteral("sounds/test/stereo/tock.oga")));
        QVERIFY(!player.exists(QStringLiteral("bell"))); // another theme's sound
    }
};

QTEST_GUILESS_MAIN(tst_CanberraSoundPlayer)
#include "tst_CanberraSoundPlayer.moc"

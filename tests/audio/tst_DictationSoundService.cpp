/*
 * Checks that the start, stop and lock cues play by default, fall silent when the setting is off,
 * and log a critical line when their sound is missing. The service gets its settings from a
 * temporary file and its sounds from a fake player that notes the ids it is asked for. The last
 * test swaps the message handler for a moment to read the logging category along with the text.
 */
#include "audio/DictationSoundService.h"
#include "core/AppDefaults.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

// play() succeeds for any id and returns 0.25. Whether a sound is missing shows solely through
// exists(), which knows nothing until available is filled.
class FakePlayer final : public SoundPlayer {
public:
    QStringList available;
    QStringList played;
    std::optional<double> play(const QString &id) override
    {
        played << id;
        return 0.25;
    }
    bool exists(const QString &id) override { return available.contains(id); }
};

} // namespace

class tst_DictationSoundService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cues()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("s.conf")), QStringLiteral("Test"));
        // The test keeps its own share of the player, to read the played ids after the service has
        // been given it.
        auto player = std::make_shared<FakePlayer>();
        for (auto cue : {DictationSoundService::Cue::Start, DictationSoundService::Cue::Stop, DictationSoundService::Cue::Lock})
            player->available << DictationSoundService::soundId(cue);
        DictationSoundService sounds(defaults, QStringLiteral("Test"), player);
        // A fresh installation plays every cue.
        QCOMPARE(sounds.playStartCue(), 0.25);
        sounds.playStopCue();
        sounds.playLockCue();
        QCOMPARE(player->played.size(), 3);
        // Switched off: nothing plays, the start cue has no length.
        defaults.setValue(DictationSoundService::settingKey, false);
        // An empty result, not a length of 0, tells the caller that no cue is playing.
        QVERIFY(!sounds.playStartCue().has_value());
        sounds.playStopCue();
        QCOMPARE(player->played.size(), 3);
    }

    void missingSoundIsLogged()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("s.conf")), QStringLiteral("Test"));
        DictationSoundService sounds(defaults, QStringLiteral("Test"), std::make_shared<FakePlayer>());
        // The expected message must be announced before the call. If it does not come, the test
        // fails.
        QTest::ignoreMessage(QtCriticalMsg,
                             qPrintable(QStringLiteral("System sound '%1' not found")
                                            .arg(DictationSoundService::soundId(DictationSoundService::Cue::Start))));
        QVERIFY(!sounds.playStartCue().has_value());
    }

    // Each cue's missing sound is told once, under the audio area's category, naming its sound.
    void missingSoundOfEachCueIsLoggedUnderTheAudioCategory_data()
    {
        QTest::addColumn<int>("cue");
        QTest::addColumn<QString>("line");
        // The ids are written out here and not taken from soundId(), so a changed id fails its
        // row.
        QTest::newRow("start") << int(DictationSoundService::Cue::Start) << "System sound 'message-new-instant' not found";
        QTest::newRow("stop") << int(DictationSoundService::Cue::Stop) << "System sound 'audio-volume-change' not found";
        QTest::newRow("lock") << int(DictationSoundService::Cue::Lock) << "System sound 'bell' not found";
    }

    void missingSoundOfEachCueIsLoggedUnderTheAudioCategory()
    {
        QFETCH(int, cue);
        QFETCH(QString, line);
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("s.conf")), QStringLiteral("Test"));
        DictationSoundService sounds(defaults, QStringLiteral("Test"), std::make_shared<FakePlayer>());
        // The handler is a plain function pointer and cannot capture, so the list is static. It
        // outlives a row and must be cleared for the next.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (type == QtCriticalMsg)
                logged << QString::fromLatin1(context.category) + QLatin1String(": ") + text;
        });
        std::optional<double> length;
        switch (DictationSoundService::Cue(cue)) {
        case DictationSoundService::Cue::Start: length = sounds.playStartCue(); break;
        case DictationSoundService::Cue::Stop: sounds.playStopCue(); break;
        case DictationSoundService::Cue::Lock: sounds.playLockCue(); break;
        }
        // Put back before the checks, so that a failing one is reported through the usual handler.
        qInstallMessageHandler(previous);
        QVERIFY(!length.has_value());
        // Comparing the whole list catches a line logged twice as well as a missing one.
        QCOMPARE(logged, QStringList{QStringLiteral("quillhaven.audio: ") + line});
    }
};

QTEST_GUILESS_MAIN(tst_DictationSoundService)
#include "tst_DictationSoundService.moc"

#include "audio/DictationSoundService.h"
#include "core/AppDefaults.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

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
        QVERIFY(!sounds.playStartCue().has_value());
        sounds.playStopCue();
        QCOMPARE(player->played.size(), 3);
    }

    void missingSoundIsLogged()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("s.conf")), QStringLiteral("Test"));
        DictationSoundService sounds(defaults, QStringLiteral("Test"), std::make_shared<FakePlayer>());
        QTest::ignoreMessage(QtCriticalMsg,
                             qPrintable(QStringLiteral("System sound '%1' not found")
                                            .arg(DictationSoundService::soundId(DictationSoundService::Cue::Start))));
        QVERIFY(!sounds.playStartCue().has_value());
    }
};

QTEST_GUILESS_MAIN(tst_DictationSoundService)
#include "tst_DictationSoundService.moc"

#include "ui/main/settings/SettingsAnchorGlow.h"

#include "shell/MenuBarManager.h"
#include "core/AppDefaults.h"
#include "ui/design/tokens/Environment.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

class SettingsAnchorGlowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pulse_data();
    void pulse();
    void theSameFocusAgainDoesNotPulseAgain();
};

void SettingsAnchorGlowTest::pulse_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("motion") << false;
    QTest::newRow("reduce motion") << true;
}

void SettingsAnchorGlowTest::pulse()
{
    QFETCH(bool, reduceMotion);
    QTemporaryDir dir;
    AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("test"));
    ManualClock clock;
    MenuBarManager menuBar(defaults, QStringLiteral("test"), clock);
    QWidget card;
    env::set(&card, qhReduceMotion, reduceMotion);
    auto *layout = new QVBoxLayout(&card);
    auto *microphone = new QWidget;
    auto *languages = new QWidget;
    layout->addWidget(microphone);
    layout->addWidget(languages);
    auto *glow = new SettingsAnchorGlow(microphone, SettingsAnchor::Microphone, menuBar, clock);
    auto *other = new SettingsAnchorGlow(languages, SettingsAnchor::Languages, menuBar, clock);
    card.show();
    QCOMPARE(SettingsAnchorGlow::rowFor(&card, SettingsAnchor::Microphone), microphone);

    menuBar.setSettingsFocus(SettingsAnchor::Microphone);
    QVERIFY(glow->isPulsing());
    QVERIFY(!other->isPulsing());
    if (reduceMotion)
        QCOMPARE(glow->glow(), 1.0); // full at once
    else
        QCOMPARE(glow->glowTarget(), 1.0);
    // The highlight reaches 8 beyond the row above and below and 12 to the sides, under it.
    QCOMPARE(glow->highlight()->geometry(), microphone->geometry().adjusted(-12, -8, 12, 8));

    clock.advance(std::chrono::milliseconds(400));
    if (reduceMotion)
        QCOMPARE(glow->glow(), 1.0); // still, for 2.4 s
    else
        QCOMPARE(glow->glowTarget(), 0.0); // fading after 0.36 s
    clock.advance(std::chrono::milliseconds(2100));
    QTRY_COMPARE(glow->glow(), 0.0);
    QVERIFY(!glow->isPulsing());
}

void SettingsAnchorGlowTest::theSameFocusAgainDoesNotPulseAgain()
{
    QTemporaryDir dir;
    AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("test"));
    ManualClock clock;
    MenuBarManager menuBar(defaults, QStringLiteral("test"), clock);
    QWidget card;
    auto *layout = new QVBoxLayout(&card);
    auto *row = new QWidget;
    layout->addWidget(row);
    menuBar.setSettingsFocus(SettingsAnchor::DictationKey);
    // A row shown while the focus already names it pulses at once.
    auto *glow = new SettingsAnchorGlow(row, SettingsAnchor::DictationKey, menuBar, clock);
    QVERIFY(glow->isPulsing());
    clock.advance(std::chrono::seconds(3));
    QTRY_VERIFY(!glow->isPulsing());
    menuBar.setSettingsFocus(SettingsAnchor::DictationKey);
    QVERIFY(!glow->isPulsing());
    // Another anchor in between, then this one: a new pulse.
    menuBar.setSettingsFocus(SettingsAnchor::Languages);
    menuBar.setSettingsFocus(SettingsAnchor::DictationKey);
    QVERIFY(glow->isPulsing());
}

QTEST_MAIN(SettingsAnchorGlowTest)
#include "tst_SettingsAnchorGlow.moc"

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
    void aFocusTurningAwayCutsThePulseShort_data();
    void aFocusTurningAwayCutsThePulseShort();
    void theSameFocusAgainDoesNotPulseAgain();
    void aWrappedRowStillGlowsIntoTheCardsPadding();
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

void SettingsAnchorGlowTest::aFocusTurningAwayCutsThePulseShort_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("motion: the rise turns into the fade") << false;
    QTest::newRow("reduce motion: gone at once") << true;
}

void SettingsAnchorGlowTest::aFocusTurningAwayCutsThePulseShort()
{
    QFETCH(bool, reduceMotion);
    QTemporaryDir dir;
    AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("test"));
    ManualClock clock;
    MenuBarManager menuBar(defaults, QStringLiteral("test"), clock);
    QWidget card;
    env::set(&card, qhReduceMotion, reduceMotion);
    auto *layout = new QVBoxLayout(&card);
    auto *row = new QWidget;
    layout->addWidget(row);
    auto *glow = new SettingsAnchorGlow(row, SettingsAnchor::Microphone, menuBar, clock);
    card.show();

    menuBar.setSettingsFocus(SettingsAnchor::Microphone);
    clock.advance(std::chrono::milliseconds(100));
    // Another setting asked for while this one still rises (or shows still).
    menuBar.setSettingsFocus(SettingsAnchor::Languages);
    if (reduceMotion) {
        QCOMPARE(glow->glow(), 0.0);
        QVERIFY(!glow->isPulsing());
    } else {
        QCOMPARE(glow->glowTarget(), 0.0);
        clock.advance(std::chrono::milliseconds(2100));
        QTRY_COMPARE(glow->glow(), 0.0);
        QVERIFY(!glow->isPulsing());
    }
    // Nothing of the cut run comes back: the old wait does not fire into a later state.
    clock.advance(std::chrono::seconds(3));
    QCOMPARE(glow->glow(), 0.0);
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

void SettingsAnchorGlowTest::aWrappedRowStillGlowsIntoTheCardsPadding()
{
    // The dictation-key row sits in a box of its own with the panel that opens under it; the
    // box has no padding, so a highlight inside it would be cut to the row's own rectangle.
    QTemporaryDir dir;
    AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("test"));
    ManualClock clock;
    MenuBarManager menuBar(defaults, QStringLiteral("test"), clock);
    QWidget card;
    auto *cardLayout = new QVBoxLayout(&card);
    cardLayout->setContentsMargins(20, 20, 20, 20);
    auto *above = new QWidget;
    above->setFixedHeight(30);
    cardLayout->addWidget(above);
    auto *row = new QWidget;
    row->setFixedHeight(40);
    auto *glow = new SettingsAnchorGlow(row, SettingsAnchor::DictationKey, menuBar, clock);
    auto *box = new QWidget;
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(row);
    cardLayout->addWidget(box);
    cardLayout->addStretch(1);
    card.resize(400, 200);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));

    QVERIFY(glow->highlight());
    QCOMPARE(glow->highlight()->parentWidget(), &card);
    QCOMPARE(glow->highlight()->geometry(), QRect(row->mapTo(&card, QPoint(0, 0)), row->size()).adjusted(-12, -8, 12, 8));
    QVERIFY(card.children().indexOf(glow->highlight()) < card.children().indexOf(box)); // under the row

    // The box moving (something above it grows) takes the highlight along.
    above->setFixedHeight(60);
    cardLayout->activate();
    QCOMPARE(glow->highlight()->geometry(), QRect(row->mapTo(&card, QPoint(0, 0)), row->size()).adjusted(-12, -8, 12, 8));
    QCOMPARE(row->mapTo(&card, QPoint(0, 0)).y(), 20 + 60 + cardLayout->spacing());
}

QTEST_MAIN(SettingsAnchorGlowTest)
#include "tst_SettingsAnchorGlow.moc"

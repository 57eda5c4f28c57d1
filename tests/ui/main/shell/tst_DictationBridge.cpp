#include "ui/main/shell/DictationBridge.h"

#include "ui/design/overlays/QHDialogCenter.h"

#include <QTest>

using namespace qh;

namespace {
class FakeDictation final : public MainWindowDictation {
public:
    void windowAppeared() override { ++appearances; }
    std::optional<Alert> activeAlert() const override { return alert; }
    void clearActiveAlert() override { publish(std::nullopt); }
    void publish(std::optional<Alert> a)
    {
        alert = std::move(a);
        Q_EMIT activeAlertChanged();
    }
    std::optional<Alert> alert;
    int appearances = 0;
};
} // namespace

class DictationBridgeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void alertPublishedBeforeTheWindowShowsOnAppearing();
    void alertsQueueAndOkClears();
    void aClosedDialogClearsSoTheSameAlertShowsAgain();
    void appearingAgainKeepsOneDialogOfTheAlert();
};

void DictationBridgeTest::alertPublishedBeforeTheWindowShowsOnAppearing()
{
    FakeDictation dictation;
    QHDialogCenter dialogs;
    dictation.alert = MainWindowDictation::Alert{QStringLiteral("No microphone"), QStringLiteral("Connect one.")};
    MainWindowDictationBridge bridge(dictation, dialogs);
    QVERIFY(!dialogs.current());
    bridge.windowAppeared();
    QCOMPARE(dictation.appearances, 1);
    QVERIFY(dialogs.current());
    QCOMPARE(dialogs.current()->title, QStringLiteral("No microphone"));
    QCOMPARE(*dialogs.current()->message, QStringLiteral("Connect one."));
    QCOMPARE(dialogs.current()->actions.size(), 1);
    QCOMPARE(dialogs.current()->actions.first().title, QStringLiteral("OK"));
}

void DictationBridgeTest::alertsQueueAndOkClears()
{
    FakeDictation dictation;
    QHDialogCenter dialogs;
    MainWindowDictationBridge bridge(dictation, dialogs);
    dictation.publish(MainWindowDictation::Alert{QStringLiteral("First"), QStringLiteral("a")});
    dictation.publish(MainWindowDictation::Alert{QStringLiteral("Second"), QStringLiteral("b")});
    QCOMPARE(dialogs.current()->title, QStringLiteral("First"));
    QCOMPARE(dialogs.queuedCount(), 1);
    dialogs.performDefaultAction();
    QVERIFY(!dictation.alert);
    QCOMPARE(dialogs.current()->title, QStringLiteral("Second"));
}

void DictationBridgeTest::aClosedDialogClearsSoTheSameAlertShowsAgain()
{
    FakeDictation dictation;
    QHDialogCenter dialogs;
    MainWindowDictationBridge bridge(dictation, dialogs);
    const MainWindowDictation::Alert alert{QStringLiteral("Model missing"), QStringLiteral("Download one.")};
    dictation.publish(alert);
    dialogs.cancel(); // Escape or a click on the scrim
    QVERIFY(!dialogs.current());
    QVERIFY(!dictation.alert);
    dictation.publish(alert);
    QVERIFY(dialogs.current());
    QCOMPARE(dialogs.current()->title, QStringLiteral("Model missing"));
}

// The window's dialogs outlive a hidden window: shown again, it keeps the one dialog of an alert
// still up, and OK leaves no copy behind. A different alert is still shown.
void DictationBridgeTest::appearingAgainKeepsOneDialogOfTheAlert()
{
    FakeDictation dictation;
    QHDialogCenter dialogs;
    MainWindowDictationBridge bridge(dictation, dialogs);
    dictation.publish(MainWindowDictation::Alert{QStringLiteral("No microphone"), QStringLiteral("Connect one.")});
    bridge.windowAppeared();
    bridge.windowAppeared();
    QCOMPARE(dictation.appearances, 2);
    QCOMPARE(dialogs.queuedCount(), 0);
    dialogs.performDefaultAction();
    QVERIFY(!dialogs.current());

    dictation.alert = MainWindowDictation::Alert{QStringLiteral("Model missing"), QStringLiteral("Download one.")};
    bridge.windowAppeared();
    QCOMPARE(dialogs.current()->title, QStringLiteral("Model missing"));
}

QTEST_MAIN(DictationBridgeTest)
#include "tst_DictationBridge.moc"

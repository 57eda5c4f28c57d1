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
    void theSameAlertRaisedAgainKeepsOneDialog();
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

// A second press of the dictation key without a model (or a microphone) raises the same alert
// while its dialog is still up, on screen or queued: one dialog, which OK clears. Raised again
// after that, it shows again.
void DictationBridgeTest::theSameAlertRaisedAgainKeepsOneDialog()
{
    FakeDictation dictation;
    QHDialogCenter dialogs;
    MainWindowDictationBridge bridge(dictation, dialogs);
    const MainWindowDictation::Alert other{QStringLiteral("Update"), QStringLiteral("Restart later.")};
    const MainWindowDictation::Alert alert{QStringLiteral("Model missing"), QStringLiteral("Download one.")};
    dialogs.present(QHDialogCenter::Dialog{}); // another dialog is up: the alert queues behind it
    dictation.publish(alert);
    dictation.publish(alert);
    QCOMPARE(dialogs.queuedCount(), 1);
    dialogs.dismiss(); // the other dialog ends; the alert's comes up
    QCOMPARE(dialogs.current()->title, alert.title);
    dictation.publish(alert);
    QCOMPARE(dialogs.queuedCount(), 0);
    dialogs.performDefaultAction();
    QVERIFY(!dialogs.current());
    QVERIFY(!dictation.alert);

    dictation.publish(alert);
    QVERIFY(dialogs.current());
    QCOMPARE(dialogs.current()->title, alert.title);
    dictation.publish(other); // a different alert still queues
    QCOMPARE(dialogs.queuedCount(), 1);
}

QTEST_MAIN(DictationBridgeTest)
#include "tst_DictationBridge.moc"

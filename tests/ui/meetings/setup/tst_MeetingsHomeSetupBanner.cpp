// The setup banner's one action per state over a staged setup, and its accessory.

#include "meetings/feature/MeetingsSetup.h"
#include "ui/design/controls/QHBanner.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/meetings/setup/MeetingsHomeSetupBanner.h"
#include "ui/meetings/setup/MeetingsSetupStage.h"
#include "keeping/KeepCheck.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace qh;
using Kind = MeetingsSetup::Models::Kind;

namespace {

// The banner's Download held while the system audio is confirmed: the models still come first,
// so the banner and its button stay.
const QList<keep_check::Row> &bannerKeeping()
{
    // Built once, on the first call, and shared by keeping_data() and keeping(), so a row number
    // handed out by the first finds the same row in the second.
    static const QList<keep_check::Row> table{
        {"meetings setup banner", "the system audio is confirmed", [] {
             // Shared rather than local to the lambda: the stage has to outlive this function,
             // since the banner goes on working with its setup() after the scene is returned.
             auto stage = std::make_shared<MeetingsSetupStage>();
             stage->modelsMissing(2'000'000'000);
             auto *banner = new MeetingsHomeSetupBanner(stage->setup(), false);
             keep_check::Scene scene;
             // The scene now shares ownership of the stage. Without this the stage would be
             // destroyed as the lambda returns, under a banner that still uses it.
             scene.keep = stage;
             scene.root = keep_check::window(banner, {600, 200});
             scene.pressed = banner->actionButton();
             // The pressed button also holds the keyboard, so one row covers both the press and
             // the focus surviving the change.
             scene.focused = scene.pressed;
             // A plain pointer is enough for the publish callback because scene.keep holds the
             // stage. The callback must not be run after that hold is dropped.
             MeetingsSetupStage *s = stage.get();
             scene.publish = [s] { s->systemAudioConfirmed(); };
             return scene;
         }},
    };
    return table;
}

} // namespace

// Each test puts a MeetingsSetupStage into one setup state, builds the banner over its setup() and
// then reads the button, bar, spinner or text. The stage is declared before the banner throughout,
// so that the banner is destroyed first and never outlives the setup it follows.
class tst_MeetingsHomeSetupBanner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keeping_data() { keep_check::addRows(bannerKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        // An empty string means the row passed. Anything else is the reason, which the next line
        // prints with the failure.
        const QString fault = keep_check::check(bannerKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void downloadStartsAndTheBannerFollows()
    {
        MeetingsSetupStage stage;
        stage.modelsMissing(2'000'000'000);
        MeetingsHomeSetupBanner banner(stage.setup(), true);
        banner.show();
        QVERIFY(banner.actionButton());
        QCOMPARE(banner.actionButton()->text(), QStringLiteral("Download"));
        // Set before the press, because these are the figures the started download reports:
        // 500,000,000 of 2,000,000,000 bytes is 0.25, hence the 25% and the bar value below.
        stage.reported = {500'000'000, 2'000'000'000};
        // The press rebuilds the banner that holds the pressed button.
        QTest::mouseClick(banner.actionButton(), Qt::LeftButton);
        // The count and the setup's state are compared straight after the click, with no waiting.
        // The banner's own change is polled for below, as it may need the event loop.
        QCOMPARE(stage.downloads, 1);
        QCOMPARE(stage.setup().models().kind, Kind::Downloading);
        QTRY_VERIFY(banner.progressBar());
        QTRY_COMPARE(banner.content().message, QStringLiteral("Downloading for meeting notes… 25%"));
        QCOMPARE(banner.progressBar()->value(), 0.25);
        QCOMPARE(banner.progressBar()->width(), 56);
        // This banner is compact (the second argument is true), so the progress has to fit in the
        // message and no detail line exists.
        QVERIFY(!banner.banner()->detail());
    }

    // Download pressed from the keyboard: the download's bar takes the keyboard in the button's
    // place, so the screen reader follows the download it started.
    void theKeyboardFollowsDownloadToItsBar()
    {
        MeetingsSetupStage stage;
        stage.modelsMissing(2'000'000'000);
        MeetingsHomeSetupBanner banner(stage.setup(), false);
        banner.show();
        banner.activateWindow();
        // A widget gets the application's focus only in an active window, so without this wait
        // setFocus() could leave focusWidget() null and the test would fail for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(&banner));
        stage.reported = {500'000'000, 2'000'000'000};
        banner.actionButton()->setFocus(Qt::TabFocusReason);
        // Space activates the focused button as a keyboard user would. A mouse click here would
        // not show where the keyboard goes afterwards.
        QTest::keyClick(banner.actionButton(), Qt::Key_Space);
        QTRY_VERIFY(banner.progressBar());
        QCOMPARE(QApplication::focusWidget(), banner.progressBar());
    }

    // Each whole percent changes the compact message: the banner and its bar stay, the bar's
    // spring runs from the old value and the message says the new one.
    void theNextPercentMovesTheBarInPlace()
    {
        MeetingsSetupStage stage;
        // Starts at 500,000,000 of 2,000,000,000 bytes, which is 25%. The report below raises it
        // to 520,000,000, which is 26%, the smallest step that changes the message.
        stage.modelsDownloading(500'000'000, 2'000'000'000);
        MeetingsHomeSetupBanner banner(stage.setup(), true);
        banner.show();
        // QPointer turns null when its widget is deleted, so these two tell a banner updated in
        // place from one that was rebuilt.
        QPointer<QHBanner> box = banner.banner();
        QPointer<QHProgressBar> bar = banner.progressBar();
        QVERIFY(box && bar);
        stage.modelsReport(520'000'000, 2'000'000'000);
        // Runs the pending deleteLater() calls now. A replaced banner or bar would otherwise still
        // be alive at the next check and the rebuild would go unnoticed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(box && bar);
        QCOMPARE(banner.banner(), box.data());
        QCOMPARE(box->message(), QStringLiteral("Downloading for meeting notes… 26%"));
        // The value is already the new one while the animation is still running: value() gives the
        // target, not the position drawn at this moment.
        QCOMPARE(bar->value(), 0.26);
        QVERIFY(bar->runningAnimation());
    }

    void failedDownloadTriesAgain()
    {
        MeetingsSetupStage stage;
        stage.modelsFailed(false);
        MeetingsHomeSetupBanner banner(stage.setup(), false);
        QCOMPARE(stage.setup().models().kind, Kind::Failed);
        QCOMPARE(banner.actionButton()->text(), QStringLiteral("Try Again"));
        QVERIFY(banner.banner()->detail());
        banner.actionButton()->click();
        // Staging the failure already counts as one download, so a single press of Try Again
        // brings the count to two.
        QCOMPARE(stage.downloads, 2);
    }

    void systemAudioAllowsAndThenWaits()
    {
        MeetingsSetupStage stage;
        // With the models in place the system audio is the next thing missing, so the banner's
        // action turns from Download to Allow….
        stage.modelsReady();
        MeetingsHomeSetupBanner banner(stage.setup(), true);
        QCOMPARE(banner.actionButton()->text(), QStringLiteral("Allow…"));
        banner.actionButton()->click();
        QCOMPARE(stage.probes, 1);
        QCOMPARE(stage.setup().systemAudio(), MeetingsSetup::SystemAudio::Checking);
        // The spinner takes the button's place while the check runs, which also leaves nothing to
        // press a second time.
        QTRY_VERIFY(banner.spinner());
        QVERIFY(!banner.actionButton());
    }

    void theModelsComeBeforeACheckingSystemAudio()
    {
        MeetingsSetupStage stage;
        stage.modelsReady();
        // The order matters: the check starts while the models are ready, and only then do they go
        // missing. Both conditions then hold at once, and the banner has to choose Download over
        // the spinner.
        stage.setup().checkSystemAudio();
        stage.modelsMissing(10);
        MeetingsHomeSetupBanner banner(stage.setup(), true);
        QVERIFY(banner.actionButton());
        QCOMPARE(banner.actionButton()->text(), QStringLiteral("Download"));
    }

    void setUpOpensTheSetupWhereOffered()
    {
        MeetingsSetupStage stage;
        stage.modelsMissing(10);
        // The third argument offers the setup. The same missing models that give Download
        // elsewhere now give Set Up….
        MeetingsHomeSetupBanner banner(stage.setup(), false, true);
        QSignalSpy opened(&banner, &MeetingsHomeSetupBanner::openSetup);
        QCOMPARE(banner.actionButton()->text(), QStringLiteral("Set Up…"));
        banner.actionButton()->click();
        QCOMPARE(opened.count(), 1);
        // The button only emits openSetup here. Starting a download as well would act before the
        // user has seen the setup.
        QCOMPARE(stage.downloads, 0);
    }

    void appearingReadsTheModels()
    {
        MeetingsSetupStage stage;
        stage.modelsReady();
        MeetingsHomeSetupBanner banner(stage.setup(), true);
        // Changed after the banner was built over ready models, so only a fresh reading when the
        // banner is shown can find the 42 missing bytes.
        stage.missingBytes = 42;
        banner.show();
        QTRY_COMPARE(stage.setup().models().kind, Kind::Missing);
        QCOMPARE(banner.actionButton()->text(), QStringLiteral("Download"));
    }
};

QTEST_MAIN(tst_MeetingsHomeSetupBanner)
#include "tst_MeetingsHomeSetupBanner.moc"

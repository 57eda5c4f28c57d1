#include "FakeInsertionServices.h"

#include "insertion/target/DictationTargetCapture.h"

#include "core/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::test;
using Decision = ContextPrivacyGate::Decision;

class tst_DictationTargetCapture : public QObject {
    Q_OBJECT
private:
    FakeAX ax;
    WritingContextPolicy policy;
    bool secureInput = false;
    bool trusted = true;
    QList<bool> screenBands;
    std::optional<QString> screenText;

    DictationTargetCapture::Services services()
    {
        DictationTargetCapture::Services s;
        s.ax = &ax;
        s.clock = &SystemClock::monotonic();
        s.wakeDelay = std::chrono::milliseconds(1);
        s.accessibilityTrusted = [this] { return trusted; };
        s.policy = [this] { return policy; };
        s.secureInputEnabled = [this] { return secureInput; };
        s.readScreenText = [this](qint32, std::optional<QRect>, bool bottom) -> QCoro::Task<std::optional<QString>> {
            screenBands << bottom;
            co_return screenText;
        };
        return s;
    }

    DictationTarget capture(const char *app, bool thorough = true)
    {
        DictationTargetCapture c(services());
        return QCoro::waitFor(c.capture({4242, app ? std::optional(QString::fromLatin1(app)) : std::nullopt}, thorough));
    }

private Q_SLOTS:
    void init()
    {
        ax.focusReads = {FocusRead::unavailable(AXErrorCode::CannotComplete)};
        ax.texts = {};
        ax.pageURL.reset();
        ax.focusCount = ax.textCount = ax.wakeCount = 0;
        ax.entering = {};
        policy = WritingContextPolicy{};
        secureInput = false;
        trusted = true;
        screenBands.clear();
        screenText.reset();
    }

    void untrustedReadsNothing()
    {
        trusted = false;
        bool called = false;
        DictationTargetCapture c(services());
        const auto t = QCoro::waitFor(c.capture({4242, QStringLiteral("org.gnome.Terminal")}, true,
                                                [&](bool read, const std::optional<FocusedField> &f) {
                                                    called = !read && !f;
                                                }));
        QVERIFY(called);
        QCOMPARE(ax.focusCount.load(), 0);
        QCOMPARE(t.destination.kind, DestinationKind::Terminal);
        QVERIFY(t.traceFields().contains(QStringLiteral("gate=none")));
    }

    // foot speaks no AT-SPI and may run under an id a window rule picked: its program names it.
    void terminalUnderAnIdOfItsOwn()
    {
        DictationTargetCapture c(services());
        const auto t = QCoro::waitFor(c.capture({4242, QStringLiteral("notes-term"), QStringLiteral("foot")}, true));
        QCOMPARE(t.destination.kind, DestinationKind::Terminal);
        QCOMPARE(t.application.applicationId, std::optional(QStringLiteral("notes-term")));
    }

    void allowedFieldGetsScrubbedContext()
    {
        ax.focusReads = {FocusRead::focused(textField(1, 30))};
        ax.texts = {QStringLiteral("token ghp_abcdefghijklmnopqrstuvwxyz0123 "), std::nullopt, QString()};
        const auto t = capture("thunderbird");
        QCOMPARE(t.contextGate, std::optional(Decision::Allowed));
        QVERIFY(t.context);
        QCOMPARE(t.context->before, QStringLiteral("token [redacted] "));
        QVERIFY(t.sharesContextWithAI);
        QCOMPARE(t.destination.kind, DestinationKind::Email);
    }

    void secureFieldIsNeverRead()
    {
        FocusedField f = textField(1, 8, "AXTextField");
        f.subrole = AXRole::SecureTextField;
        ax.focusReads = {FocusRead::focused(f)};
        const auto t = capture("firefox");
        QCOMPARE(t.contextGate, std::optional(Decision::SecureField));
        QCOMPARE(ax.textCount.load(), 0);
        QVERIFY(!t.context);
        QVERIFY(screenBands.isEmpty());
    }

    void signInPageKeepsItsHost()
    {
        ax.focusReads = {FocusRead::focused(textField(1, 8, "AXTextField"))};
        ax.pageURL = QUrl(QStringLiteral("https://ACCOUNTS.google.com/signin"));
        const auto t = capture("firefox");
        QCOMPARE(t.contextGate, std::optional(Decision::SignInPage));
        QCOMPARE(t.pageHost, std::optional(QStringLiteral("accounts.google.com")));
        QCOMPARE(ax.textCount.load(), 0);
    }

    void unreadableTerminalReadsTheBottomBand()
    {
        screenText = QStringLiteral("$ make");
        const auto t = capture("org.gnome.Terminal");
        QCOMPARE(screenBands, QList<bool>{true});
        QVERIFY(t.context);
        QCOMPARE(t.context->source, InsertionContext::Source::Screen);
        QCOMPARE(t.context->before, QStringLiteral("$ make"));
        QVERIFY(!t.context->startsField);
    }

    void screenNeedsSharing()
    {
        policy.sharesNearbyTextWithAI = false;
        screenText = QStringLiteral("text");
        const auto t = capture("org.gnome.Terminal");
        QVERIFY(screenBands.isEmpty());
        QVERIFY(!t.context);
        QCOMPARE(t.contextGate, std::optional(Decision::Allowed));
    }

    void unreadableBrowserHasNoDecision()
    {
        const auto t = capture("firefox");
        QVERIFY(!t.contextGate);
        QVERIFY(screenBands.isEmpty());
    }

    void chromiumIsWokenOnceInThoroughCaptures()
    {
        ax.focusReads = {FocusRead::unavailable(AXErrorCode::CannotComplete), FocusRead::focused(textField(3))};
        auto t = capture("google-chrome");
        QCOMPARE(ax.wakeCount.load(), 1);
        QVERIFY(t.field);
        ax.focusReads = {FocusRead::unavailable(AXErrorCode::CannotComplete)};
        ax.focusCount = 0;
        t = capture("google-chrome", false);
        QCOMPARE(ax.wakeCount.load(), 1); // a quick capture never wakes
        QCOMPARE(ax.focusCount.load(), 1);
    }
    // A read that does not come back (the accessibility thread held by other work, a walk through
    // a huge tree) holds no dictation: the capture goes on without it as after a time-out, makes
    // no further accessibility call, and the next capture, whose reads wait behind it, does too.
    void aReadThatDoesNotComeBackIsLeftBehind_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("stalled");
        QTest::addColumn<bool>("field");
        QTest::addColumn<bool>("fromScreen");
        QTest::newRow("focus, terminal") << "org.gnome.Terminal" << "readFocus" << false << true;
        QTest::newRow("focus, chromium") << "google-chrome" << "readFocus" << false << false;
        QTest::newRow("text near the caret") << "thunderbird" << "string" << true << true;
    }

    void aReadThatDoesNotComeBackIsLeftBehind()
    {
        QFETCH(QString, app);
        QFETCH(QString, stalled);
        QFETCH(bool, field);
        QFETCH(bool, fromScreen);
        ax.focusReads = {FocusRead::focused(textField(1, 30))};
        ax.texts = {QStringLiteral("typed "), QString(), QString()};
        screenText = QStringLiteral("seen on the screen");
        QSemaphore release;
        std::atomic<bool> held = false;
        ax.entering = [&](const char *read) {
            if (stalled != QLatin1String(read))
                return;
            held = true;
            release.tryAcquire(1, 10000); // a capture that waits for it fails here, never hangs
            held = false;
        };
        DictationTargetCapture::Services s = services();
        s.stepLimit = std::chrono::milliseconds(50);
        DictationTargetCapture c(s);
        std::optional<std::pair<bool, bool>> told; // read, field
        const auto first = QCoro::waitFor(c.capture({4242, app}, true, [&](bool read, const std::optional<FocusedField> &f) {
            told = {read, f.has_value()};
        }));
        const bool heldThroughFirst = held;
        const auto second = QCoro::waitFor(c.capture({4242, app}, true));
        const bool heldThroughSecond = held;
        release.release(2);

        QVERIFY(heldThroughFirst);
        QVERIFY(heldThroughSecond);
        QCOMPARE(told, std::optional(std::pair(true, field)));
        QCOMPARE(first.field.has_value(), field);
        QCOMPARE(ax.wakeCount.load(), 0);
        QCOMPARE(first.context.has_value(), fromScreen);
        if (fromScreen) {
            QCOMPARE(first.context->source, InsertionContext::Source::Screen);
            QCOMPARE(first.context->before, QStringLiteral("seen on the screen"));
        }
        QVERIFY(!second.field);
    }

    // An Electron application is told by the resources beside its executable, also when it runs
    // sandboxed (Flatpak) and names its executable as its own mount namespace sees it.
    void electronIsToldByItsResources_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<bool>("ownNamespace");
        QTest::addColumn<bool>("electron");
        QTest::newRow("app.asar") << "app.asar" << false << true;
        QTest::newRow("electron.asar") << "electron.asar" << false << true;
        QTest::newRow("no resources") << "" << false << false;
        QTest::newRow("sandboxed app.asar") << "app.asar" << true << true;
        QTest::newRow("sandboxed, no resources") << "" << true << false;
    }

    void electronIsToldByItsResources()
    {
        QFETCH(QString, resource);
        QFETCH(bool, ownNamespace);
        QFETCH(bool, electron);
        if (ownNamespace) {
            // A container without user namespaces cannot stand in for a sandbox.
            QProcess probe;
            probe.start(QStringLiteral("unshare"), {QStringLiteral("-Urm"), QStringLiteral("true")});
            if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
                QSKIP("user and mount namespaces are not available here");
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The installed files, and where the sandbox shows them: empty as the desktop sees it.
        const QString real = dir.filePath(QStringLiteral("real"));
        const QString shown = dir.filePath(QStringLiteral("shown"));
        QVERIFY(QDir().mkpath(real + QStringLiteral("/resources")) && QDir().mkpath(shown));
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), real + QStringLiteral("/app")));
        if (!resource.isEmpty()) {
            QFile marker(real + QStringLiteral("/resources/") + resource);
            QVERIFY(marker.open(QIODevice::WriteOnly));
        }
        QProcess process;
        const QString executable = (ownNamespace ? shown : real) + QStringLiteral("/app");
        if (ownNamespace)
            process.start(QStringLiteral("unshare"),
                          {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("mount --bind '%1' '%2' && exec '%2/app' 30").arg(real, shown)});
        else
            process.start(executable, {QStringLiteral("30")});
        QVERIFY2(process.waitForStarted(), "could not start the stand-in application (unshare needs user namespaces)");
        const QString exeLink = QStringLiteral("/proc/%1/exe").arg(process.processId());
        QTRY_COMPARE(QFileInfo(exeLink).symLinkTarget(), executable);
        QCOMPARE(DictationTargetCapture::isElectronApplication(qint32(process.processId())), electron);
        process.kill();
        process.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(tst_DictationTargetCapture)
#include "tst_DictationTargetCapture.moc"

// The service root's clipboard on a Wayland desktop: the headless sway of scripts/test-env
// (QUILLHAVEN_TEST_WAYLAND=sway), this process's windows on XWayland as the application's are, a
// Wayland-native GTK editor with the focus, and wl-copy and wl-paste as the other Wayland clients.
// Also what the hotkeys' Escape interceptor, seen through XWayland, says of the keys there.

#include "app/AppServices.h"
#include "app/HotkeyWiring.h"
#include "core/AppDefaults.h"
#include "dictation/controller/DictationPorts.h"
#include "input/HotkeyManager.h"
#include "insertion/paste/ClipboardLease.h"
#include "insertion/paste/InsertionResult.h"
#include "platform/wayland/SwayWindows.h"
#include "platform/x11/X11HotkeyListeners.h"
#include "testenv/TestEnvRelaunch.h"

#include "ScreenReaderCall.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <qcoro/qcorotask.h>

using namespace qh;

namespace {

// The Wayland clipboard as another client reads it; this thread goes on serving what it offers.
std::optional<QByteArray> waylandClipboard()
{
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    if (!QTest::qWaitFor([&] { return paste.state() == QProcess::NotRunning; }, 10000) || paste.exitCode() != 0)
        return std::nullopt;
    return paste.readAllStandardOutput();
}

std::optional<QString> focusedAppId()
{
    const auto socket = wayland::SwayWindows::socketPath(QProcessEnvironment::systemEnvironment());
    const auto focused = socket ? wayland::SwayWindows(*socket).focusedWindow(1000) : std::nullopt;
    return focused ? focused->appId : std::nullopt;
}

} // namespace

class tst_WaylandClipboardAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    QProcess m_editor;

private Q_SLOTS:
    void initTestCase()
    {
        // A machine without sway has no such session to test; main() ran the test here for that.
        if (qEnvironmentVariableIsEmpty("SWAYSOCK"))
            QSKIP("sway or Xwayland is not installed");
        for (const char *tool : {"wl-copy", "wl-paste"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Gtk', '3.0')")}) != 0)
            QSKIP("GTK 3 for Python is not installed");
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")),
                                                   QStringLiteral("org.quillhaven.Tests"));
        m_services = std::make_unique<AppServices>(*m_defaults, false);
        QVERIFY(m_services->clipboardLeases());
    }

    void cleanupTestCase()
    {
        m_services.reset();
        m_editor.kill();
        m_editor.waitForFinished();
    }

    // A dictation pastes into a Wayland-native editor with the focus, lending the session's
    // clipboard (data-control) for it; meanwhile a screen reader cuts words from one of our
    // fields over AT-SPI, which lands on XWayland's CLIPBOARD only: the compositor does not carry
    // it to Wayland clients while no X11 window has the focus. When the loan ends, a Wayland
    // client pastes the cut words, not the transcript nor what the user had copied before.
    void aScreenReadersCutReachesWaylandClientsWhenADictationsLoanEnds()
    {
        ClipboardLeaseManager *leases = m_services->clipboardLeases();
        QWidget window;
        auto *edit = new QLineEdit(QStringLiteral("Cut these words"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QString editor = QStringLiteral("quillhaven-gtk-editor.py");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        m_editor.setProcessEnvironment(environment);
        m_editor.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUILLHAVEN_GTK_EDITOR)});
        QVERIFY(QTest::qWaitFor([&] { return focusedAppId() == editor; }, 20000));

        QProcess copy;
        copy.start(QStringLiteral("wl-copy"), {QStringLiteral("what the user had copied")});
        QVERIFY(QTest::qWaitFor([&] { return waylandClipboard() == "what the user had copied"; }, 10000));
        // The hold outlasts the screen reader's call on a busy machine; the loan still ends by itself.
        ClipboardLease::Timing hold;
        hold.quietAfterRead = hold.minimumHoldAfterPost = hold.holdAfterEarlyReadOnly = hold.maximumHold = std::chrono::seconds(15);
        leases->setTiming(hold);
        std::optional<InsertionResult> result;
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            result = co_await m_services->dictationInserter()->insert(QStringLiteral("the dictated words"), {}, std::nullopt,
                                                                      QUuid::createUuid(), {});
        }());
        QVERIFY(result);
        QVERIFY(result->kind != InsertionResult::Kind::CopiedToClipboard); // pasted, through the loan
        QVERIFY(leases->hasPendingRestore());
        QCOMPARE(waylandClipboard(), std::optional<QByteArray>("the dictated words"));

        // The screen reader is another process on the accessibility bus.
        QVERIFY(qh::test::screenReaderEditsText(edit, QStringLiteral("CutText"), 0, 3));
        QCOMPARE(edit->text(), QStringLiteral(" these words"));
        QCOMPARE(focusedAppId(), std::optional(editor));

        QVERIFY(leases->hasPendingRestore());
        QTRY_VERIFY_WITH_TIMEOUT(!leases->hasPendingRestore(), 30000);
        QCOMPARE(waylandClipboard().value_or("nothing"), QByteArray("Cut"));
        copy.waitForFinished(5000);
    }

    // The interceptor the hotkey manager asks before the hands-free lock hint is the X11 one,
    // reading the active window over the services' X connection: keys typed into a
    // Wayland-native window never reach it, those into an X11 window do.
    void hotkeysKnowWhetherXWaylandSeesTheKeys()
    {
        HotkeyWiring *hotkeys = m_services->hotkeys();
        QVERIFY2(hotkeys->isAvailable(), qPrintable(hotkeys->unavailableReason()));
        const EscapeKeyIntercepting &escape = hotkeys->manager()->escapeInterceptor();
        QVERIFY(dynamic_cast<const X11EscapeInterceptor *>(&escape));

        const QString editorId = QStringLiteral("quillhaven-gtk-editor.py");
        QProcess editor;
        const auto closeEditor = qScopeGuard([&] {
            editor.kill();
            editor.waitForFinished();
        });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        editor.setProcessEnvironment(environment);
        editor.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUILLHAVEN_GTK_EDITOR)});
        QVERIFY(QTest::qWaitFor([&] { return focusedAppId() == editorId; }, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(!escape.seesKeysNow(), 10000);

        QWidget window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(focusedAppId() != editorId, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(escape.seesKeysNow(), 10000);
    }
};

// Outside sway the test hands itself to a run of scripts/test-env with its own compositor, where
// the machine has one.
int main(int argc, char *argv[])
{
    const bool swayInstalled = !QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty();
    if (swayInstalled && qEnvironmentVariableIsEmpty("SWAYSOCK") && qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_WAYLAND"))
        return qh::test::relaunchInTestEnv("sway", "tst_WaylandClipboardAppServices", argc, argv);
    // Our windows are X11 windows on XWayland, as the application's are; without sway the test
    // only skips, with no display at all.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("SWAYSOCK") ? "offscreen" : "xcb");
    QApplication app(argc, argv);
    tst_WaylandClipboardAppServices test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WaylandClipboardAppServices.moc"

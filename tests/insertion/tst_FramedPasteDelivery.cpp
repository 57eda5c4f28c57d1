// Delivery under a window manager that frames its windows (openbox): the root's children are the
// frames, and the applications' windows, with their process ids, are inside them.
#include "insertion/paste/PasteEngine.h"
#include "platform/atspi/AtspiAXClient.h"
#include "platform/clipboard/QtPasteboard.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XInputPermissions.h"
#include "platform/x11/XKeystrokePoster.h"
#include "platform/x11/XWindowSystem.h"

#include "core/Clock.h"

#include "../support/editor/TestEditorReads.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace qh;

namespace {

constexpr double kReadTimeout = 10.0;

bool hasWindowManager()
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                       XA_WINDOW, &type, &format, &items, &after, &data);
    const bool found = data && items == 1;
    if (data)
        XFree(data);
    XCloseDisplay(dpy);
    return found;
}

} // namespace

class tst_FramedPasteDelivery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(hasWindowManager(), "runs on a private desktop with openbox (insertion/tst_FramedPasteDelivery_openbox)");
        QVERIFY2(AtspiAXClient::isAvailable(), "the AT-SPI registry does not answer");
        m_x11 = x11::X11Connection::open();
        m_keys = std::make_unique<XKeystrokePoster>(m_x11, SystemClock::monotonic());
        QVERIFY2(m_keys->isAvailable(), "the X server offers no XTest or XKB");
        m_windows = std::make_unique<XWindowSystem>(m_x11, SystemClock::monotonic());
    }

    void cleanup()
    {
        if (m_editor) {
            m_editor->terminate();
            if (!m_editor->waitForFinished(5000))
                m_editor->kill();
            m_editor.reset();
        }
    }

    // Our own window in front at delivery (the user raised it during the dictation): the target
    // is brought back and the text lands in its field, not on the clipboard.
    void ownWindowInFrontGivesTheTargetBack()
    {
        const qint32 pid = startEditor();
        QVERIFY(pid > 0);
        const quint64 editorWindow = m_windows->activeWindow();
        QVERIFY(editorWindow);
        const auto target = test::focusedEditorTarget(m_ax, m_windows->frontmostApplication(), pid,
                                                      DestinationKind::Document, kReadTimeout);
        QVERIFY(target);

        QWidget own;
        own.resize(400, 300);
        own.show();
        own.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&own));
        QTRY_COMPARE_WITH_TIMEOUT(frontmostPid(), qint32(QCoreApplication::applicationPid()), 10000);

        QtPasteboard pasteboard(QGuiApplication::clipboard());
        ClipboardLeaseManager leases(pasteboard, SystemClock::monotonic());
        PasteEngineEnvironment env;
        env.workspace = m_windows.get();
        env.permissions = &m_permissions;
        env.ax = &m_ax;
        env.keystrokes = m_keys.get();
        env.clipboard = &leases;
        env.clock = &SystemClock::monotonic();
        PasteEngine engine(env);
        InsertionAttempt attempt;
        const QString transcript = QStringLiteral("back in the framed editor");
        const auto result = QCoro::waitFor(
            engine.insert(transcript, ContinuityHints::none(), target, QUuid::createUuid(), {}, attempt));
        QCOMPARE(attempt.reactivatedTarget, std::optional(true));
        QCOMPARE(result.logDescription(), QStringLiteral("confirmed route=cmd_v"));
        QCOMPARE(test::focusedEditorText(m_ax, pid, kReadTimeout), transcript);
        QTRY_VERIFY_WITH_TIMEOUT(!leases.hasPendingRestore(), 10000);

        // Its window is found inside its frame, for the screen-text reader's picture.
        const auto windows = m_windows->windowsOfProcess(pid);
        QVERIFY2(std::any_of(windows.cbegin(), windows.cend(), [&](const auto &w) { return w.first == editorWindow; }),
                 "the editor's own window is not among its process's windows");
    }

private:
    qint32 startEditor()
    {
        m_editor = std::make_unique<QProcess>();
        bool ready = false;
        QProcess *p = m_editor.get();
        connect(p, &QProcess::readyReadStandardOutput, this, [p, &ready] {
            if (p->readAllStandardOutput().contains("ready"))
                ready = true;
        });
        m_editor->start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), {});
        if (!m_editor->waitForStarted(5000))
            return -1;
        const qint32 pid = qint32(m_editor->processId());
        (void)QTest::qWaitFor([&] { return ready; }, 10000);
        disconnect(p, &QProcess::readyReadStandardOutput, this, nullptr);
        if (!ready)
            return -1;
        // The window manager gives a new window the focus.
        if (!QTest::qWaitFor([&] { return frontmostPid() == pid && m_ax.readFocus(pid, kReadTimeout).isFocused(); }, 10000))
            return -1;
        return pid;
    }

    qint32 frontmostPid()
    {
        const auto front = m_windows->frontmostApplication();
        return front ? front->processIdentifier : 0;
    }

    AtspiAXClient m_ax{QStringLiteral(".ax.framed")};
    XInputPermissions m_permissions{[] { return true; }, [] { return true; }};
    std::shared_ptr<x11::X11Connection> m_x11;
    std::unique_ptr<XKeystrokePoster> m_keys;
    std::unique_ptr<XWindowSystem> m_windows;
    std::unique_ptr<QProcess> m_editor;
};

QTEST_MAIN(tst_FramedPasteDelivery)
#include "tst_FramedPasteDelivery.moc"

// The Message Preview between the dictation controller and a chat, on the test desktop: the
// controller's stacked-messages port shows it over the test editor (its own process), the user
// corrects a bubble and sends, and the paste engine delivers the corrected messages into the
// editor, where AT-SPI reads them back.
#include "dictation/adapters/InsertionAdapters.h"
#include "insertion/context/ContextPrivacyGate.h"
#include "insertion/paste/PasteEngine.h"
#include "platform/atspi/AtspiAXClient.h"
#include "platform/clipboard/QtPasteboard.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XInputPermissions.h"
#include "platform/x11/XKeystrokePoster.h"
#include "platform/x11/XWindowSystem.h"
#include "ui/scratchpad/views/StackedMessagePreviewWindow.h"

#include "ScratchpadQuietDesktop.h"
#include "core/Clock.h"
#include "../../support/editor/TestEditorReads.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTextEdit>
#include <QtTest>

#include <qcoro/qcorotask.h>

using namespace qh;

namespace {

// The editor answers slowly on a busy machine; a read that times out would look unreadable.
constexpr double kReadTimeout = 10.0;

} // namespace

class tst_StackedMessagePreviewDelivery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariable("QUILLHAVEN_TEST_ENV") == QLatin1String("1"),
                 "this test drives another application: it only runs inside scripts/test-env");
        QVERIFY2(AtspiAXClient::isAvailable(), "the AT-SPI registry does not answer");
        m_x11 = x11::X11Connection::open();
        m_keys = std::make_unique<XKeystrokePoster>(m_x11, SystemClock::monotonic());
        QVERIFY2(m_keys->isAvailable(), "the X server offers no XTest or XKB");
        m_windows = std::make_unique<XWindowSystem>(m_x11, SystemClock::monotonic());
        m_pasteboard = std::make_unique<QtPasteboard>(QGuiApplication::clipboard());
        m_leases = std::make_unique<ClipboardLeaseManager>(*m_pasteboard, SystemClock::monotonic());
    }

    void cleanupTestCase()
    {
        if (m_editor) {
            m_editor->terminate();
            if (!m_editor->waitForFinished(5000))
                m_editor->kill();
        }
    }

    void anEditedBubbleReachesTheChat()
    {
        // The keyboard goes back to the chat through the window manager.
        if (qEnvironmentVariable("QUILLHAVEN_TEST_WM").isEmpty())
            QSKIP("needs a window manager; runs as scratchpad/tst_StackedMessagePreviewDelivery_openbox");
        const qint32 pid = startEditor();
        QVERIFY(pid > 0);
        const auto captured = captureTarget(pid);
        QVERIFY(captured);
        QGuiApplication::clipboard()->setText(QStringLiteral("user clipboard"));

        // The wiring of the application: the preview's Send goes to the route's sender (what the
        // controller does when it is idle), which pastes through the engine into the captured
        // target.
        PasteEngine engine(environment());
        std::optional<PasteEngine::MessagesResult> result;
        bool cancelled = false;
        test::QuietDesktop desktop;
        StackedMessagesRoute *routePtr = nullptr;
        StackedMessagePreviewWindow preview(
            desktop, nullptr,
            [&](QStringList messages, dictation::StackedMessagePreview shown) {
                (void)[](StackedMessagesRoute *route, QStringList messages, dictation::StackedMessagePreview shown,
                         std::optional<PasteEngine::MessagesResult> *result) -> QCoro::Task<void> {
                    auto sending = route->send(std::move(messages), shown.target, shown.operationId);
                    const auto sent = co_await std::move(sending);
                    *result = PasteEngine::MessagesResult{sent.sent, sent.total, sent.stop, sent.copied};
                }(routePtr, std::move(messages), std::move(shown), &result);
            },
            [&](QStringList) { cancelled = true; });
        StackedMessagesRoute::Parts parts;
        parts.send = [&](QStringList messages, DictationTarget target, std::optional<QUuid> operationId) {
            return [](PasteEngine *engine, QStringList messages, qh::DictationTarget target,
                      std::optional<QUuid> operationId) -> QCoro::Task<dictation::StackedMessages::SendResult> {
                auto sending = engine->sendMessages(std::move(messages), std::move(target), operationId);
                const PasteEngine::MessagesResult r = co_await std::move(sending);
                co_return dictation::StackedMessages::SendResult{r.sent, r.total, r.stop, r.copied};
            }(&engine, std::move(messages), std::move(target), operationId);
        };
        StackedMessagesRoute route(preview, std::move(parts));
        routePtr = &route;

        // The controller shows the messages through its port.
        dictation::StackedMessages &port = route;
        dictation::StackedMessagePreview shown;
        shown.id = QUuid::createUuid();
        shown.operationId = QUuid::createUuid();
        shown.messages = {QStringLiteral("Hi there."), QStringLiteral("The meeting moved to Friday."),
                          QStringLiteral("See you then.")};
        shown.target = *captured;
        QVERIFY(port.show(shown));
        QVERIFY(preview.panel());
        // The preview takes the keyboard from the chat.
        QTRY_VERIFY_WITH_TIMEOUT(preview.panel()->isActiveWindow(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(frontmostPid() != pid, 10000);

        // The user corrects the second bubble and sends with Ctrl+Return.
        QTextEdit *bubble = preview.view()->bubbles().at(1);
        bubble->setFocus();
        bubble->selectAll();
        QTest::keyClicks(bubble, QStringLiteral("The meeting moved to Monday."));
        QTest::keyClick(bubble, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!preview.panel());
        QVERIFY(!cancelled);

        // The keyboard goes back to the chat and each message lands there, Return after each.
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30000);
        QVERIFY2(*result == (PasteEngine::MessagesResult{3, 3, std::nullopt}),
                 qPrintable(QStringLiteral("sent %1 of %2, stopped: %3").arg(result->sent).arg(result->total).arg(result->stop.value_or(QStringLiteral("no")))));
        QCOMPARE(editorText(pid), QStringLiteral("Hi there.\nThe meeting moved to Monday.\nSee you then.\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_leases->hasPendingRestore(), 10000);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("user clipboard"));
    }

private:
    PasteEngineEnvironment environment()
    {
        PasteEngineEnvironment env;
        env.workspace = m_windows.get();
        env.permissions = &m_permissions;
        env.ax = &m_ax;
        env.keystrokes = m_keys.get();
        env.clipboard = m_leases.get();
        env.clock = &SystemClock::monotonic();
        return env;
    }

    qint32 frontmostPid()
    {
        const auto front = m_windows->frontmostApplication();
        return front ? front->processIdentifier : 0;
    }

    qint32 startEditor()
    {
        m_editor = std::make_unique<QProcess>();
        bool ready = false;
        QProcess *p = m_editor.get();
        connect(p, &QProcess::readyReadStandardOutput, this, [p, &ready] {
            if (p->readAllStandardOutput().contains("ready"))
                ready = true;
        });
        m_editor->start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), {QStringLiteral("--application-name"), QStringLiteral("test-chat")});
        if (!m_editor->waitForStarted(5000))
            return -1;
        const qint32 pid = qint32(m_editor->processId());
        (void)QTest::qWaitFor([&] { return ready; }, 10000);
        disconnect(p, &QProcess::readyReadStandardOutput, this, nullptr);
        if (!ready)
            return -1;
        // The window holds the focus and its field is reachable through AT-SPI.
        if (!QTest::qWaitFor([&] { return frontmostPid() == pid && m_ax.readFocus(pid, kReadTimeout).isFocused(); }, 10000))
            return -1;
        return pid;
    }

    // The focused field of the editor, as the controller captured it when the dictation began.
    std::optional<qh::DictationTarget> captureTarget(qint32 pid)
    {
        return test::focusedEditorTarget(m_ax, m_windows->frontmostApplication(), pid, DestinationKind::Chat, kReadTimeout);
    }

    QString editorText(qint32 pid) { return test::focusedEditorText(m_ax, pid, kReadTimeout); }

    AtspiAXClient m_ax{QStringLiteral(".ax.preview")};
    XInputPermissions m_permissions{[] { return true; }, [] { return true; }};
    std::shared_ptr<x11::X11Connection> m_x11;
    std::unique_ptr<XKeystrokePoster> m_keys;
    std::unique_ptr<XWindowSystem> m_windows;
    std::unique_ptr<QtPasteboard> m_pasteboard;
    std::unique_ptr<ClipboardLeaseManager> m_leases;
    std::unique_ptr<QProcess> m_editor;
};

QTEST_MAIN(tst_StackedMessagePreviewDelivery)
#include "tst_StackedMessagePreviewDelivery.moc"

// Delivery into a real application: the test editor runs as its own process on the test X server,
// AT-SPI reads it, XTest posts the keys and the X11 clipboard carries the text.
#include "insertion/context/ContextPrivacyGate.h"
#include "insertion/context/InsertionContext.h"
#include "insertion/context/WritingContextPreferences.h"
#include "insertion/target/DictationTargetCapture.h"
#include "insertion/paste/PasteEngine.h"
#include "platform/atspi/AtspiAXClient.h"
#include "platform/clipboard/QtPasteboard.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XInputPermissions.h"
#include "platform/x11/XKeystrokePoster.h"
#include "platform/x11/XScreenTextReader.h"
#include "platform/x11/XWindowSystem.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"

#include "../support/editor/EditorPicture.h"
#include "../support/editor/TestEditorReads.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <tesseract/baseapi.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#if QUILLHAVEN_TEST_XCOMPOSITE
#include <X11/extensions/Xcomposite.h>
#endif

#include <malloc.h>

using namespace qh;

namespace {

const QString kTestType = QStringLiteral("application/x-quillhaven-test");
const QByteArray kTestBytes = QByteArrayLiteral("\x01\x02 other format");
// The test's own AT-SPI reads (seconds): the editor answers slowly on a busy machine, and a read
// that times out would look like an unreadable field.
constexpr double kReadTimeout = 10.0;

// Counts the reads of text around the caret, to show that a password field is never read.
class CountingAX final : public AXProviding {
public:
    explicit CountingAX(AXProviding &inner) : m_inner(inner) {}
    std::atomic<int> textReads{0};
    FocusRead readFocus(qint32 pid, double t) override { return m_inner.readFocus(pid, t); }
    FocusRead focusedField(qint32 pid, double t) override { return m_inner.focusedField(pid, t); }
    MenuPasteResult pressMenuPaste(qint32 pid, double t) override { return m_inner.pressMenuPaste(pid, t); }
    CaretTexts string(const FocusedField &f, TextRange b, std::optional<TextRange> s, TextRange a, double t) override
    {
        ++textReads;
        return m_inner.string(f, b, s, a, t);
    }
    std::optional<QString> string(const FocusedField &f, TextRange r, double t) override
    {
        ++textReads;
        return m_inner.string(f, r, t);
    }
    std::optional<TextMetrics> readMetrics(const AXElement &e, double t) override { return m_inner.readMetrics(e, t); }
    std::optional<QUrl> webPageURL(const AXElement &e, double t) override { return m_inner.webPageURL(e, t); }
    bool enableManualAccessibility(qint32 pid, AppEngine e, double t) override
    {
        return m_inner.enableManualAccessibility(pid, e, t);
    }
    std::optional<MovableWindow> movableWindows(qint32 pid, double t) override { return m_inner.movableWindows(pid, t); }

private:
    AXProviding &m_inner;
};

// The real poster, made to fail at a chosen paste or Return.
class FailingKeys final : public KeystrokePosting {
public:
    explicit FailingKeys(KeystrokePosting &inner) : m_inner(inner) {}
    int failPasteAt = -1; // zero-based index of the paste that fails
    int failReturnAt = -1;
    bool swallowPastes = false; // report the paste as posted while the keys never reach the target
    QCoro::Task<ModifierWait> waitForModifierRelease() override { return m_inner.waitForModifierRelease(); }
    QCoro::Task<bool> postPaste(quint16 key, PasteChord chord) override
    {
        if (m_pastes++ == failPasteAt)
            co_return false;
        if (swallowPastes)
            co_return true;
        co_return co_await m_inner.postPaste(key, chord);
    }
    QCoro::Task<bool> postReturn() override
    {
        if (m_returns++ == failReturnAt)
            co_return false;
        co_return co_await m_inner.postReturn();
    }
    std::optional<PasteKeyResolution> resolvePasteKey() override { return m_inner.resolvePasteKey(); }

private:
    KeystrokePosting &m_inner;
    int m_pastes = 0;
    int m_returns = 0;
};

// The real poster, always pressing Ctrl+V: what stock xterm used to receive.
class ControlVKeys final : public KeystrokePosting {
public:
    explicit ControlVKeys(KeystrokePosting &inner) : m_inner(inner) {}
    QCoro::Task<ModifierWait> waitForModifierRelease() override { return m_inner.waitForModifierRelease(); }
    QCoro::Task<bool> postPaste(quint16 key, PasteChord) override { return m_inner.postPaste(key, PasteChord::ControlV); }
    QCoro::Task<bool> postReturn() override { return m_inner.postReturn(); }
    std::optional<PasteKeyResolution> resolvePasteKey() override { return m_inner.resolvePasteKey(); }

private:
    KeystrokePosting &m_inner;
};

// Stands in for a compositing window manager that copies each new clipboard as it appears: a
// client of its own, named by _NET_SUPPORTING_WM_CHECK, that reads the CLIPBOARD and PRIMARY
// every time their owner changes. Driven by the test's event loop, so its requests never wait
// on the owner's answers.
class WindowManagerReader {
public:
    WindowManagerReader()
        : m_dpy(XOpenDisplay(nullptr))
    {
        if (!m_dpy)
            return;
        const Window root = DefaultRootWindow(m_dpy);
        m_check = XInternAtom(m_dpy, "_NET_SUPPORTING_WM_CHECK", False);
        m_window = XCreateSimpleWindow(m_dpy, root, -10, -10, 1, 1, 0, 0, 0);
        m_into = XInternAtom(m_dpy, "QH_WM_COPY", False);
        m_utf8 = XInternAtom(m_dpy, "UTF8_STRING", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *value = nullptr;
        if (XGetWindowProperty(m_dpy, root, m_check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &value)
                == Success
            && value && count == 1)
            m_previous = *reinterpret_cast<unsigned long *>(value);
        if (value)
            XFree(value);
        XChangeProperty(m_dpy, root, m_check, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&m_window), 1);
        XChangeProperty(m_dpy, m_window, m_check, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&m_window), 1);
        int error = 0;
        if (!XFixesQueryExtension(m_dpy, &m_fixesEvent, &error))
            return;
        for (Atom selection : {XInternAtom(m_dpy, "CLIPBOARD", False), Atom(XA_PRIMARY)})
            XFixesSelectSelectionInput(m_dpy, m_window, selection, XFixesSetSelectionOwnerNotifyMask);
        XFlush(m_dpy);
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_dpy), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
        m_ready = true;
    }
    ~WindowManagerReader()
    {
        if (!m_dpy)
            return;
        m_notifier.reset();
        const Window root = DefaultRootWindow(m_dpy);
        if (m_previous)
            XChangeProperty(m_dpy, root, m_check, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&m_previous), 1);
        else
            XDeleteProperty(m_dpy, root, m_check);
        XDestroyWindow(m_dpy, m_window);
        XCloseDisplay(m_dpy);
    }
    Q_DISABLE_COPY_MOVE(WindowManagerReader)

    bool isReady() const { return m_ready; }
    // Whether the display already had a window manager, whose own reads this one now hides.
    bool replacedAWindowManager() const { return m_previous != 0; }
    int reads() const { return m_reads; }

private:
    void drain()
    {
        while (XPending(m_dpy)) {
            XEvent event;
            XNextEvent(m_dpy, &event);
            if (event.type == m_fixesEvent + XFixesSelectionNotify) {
                const auto &notify = reinterpret_cast<const XFixesSelectionNotifyEvent &>(event);
                if (notify.owner != None)
                    XConvertSelection(m_dpy, notify.selection, m_utf8, m_into, m_window, notify.selection_timestamp);
            } else if (event.type == SelectionNotify && event.xselection.property != None) {
                ++m_reads;
                XDeleteProperty(m_dpy, m_window, m_into);
            }
        }
        XFlush(m_dpy);
    }

    Display *m_dpy;
    Window m_window = None;
    Atom m_check = None;
    Atom m_into = None;
    Atom m_utf8 = None;
    unsigned long m_previous = 0;
    int m_fixesEvent = 0;
    int m_reads = 0;
    bool m_ready = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

class tst_PasteDelivery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariable("QUILLHAVEN_TEST_ENV") == QLatin1String("1"),
                 "this test drives other applications: it only runs inside scripts/test-env");
        QVERIFY2(AtspiAXClient::isAvailable(), "the AT-SPI registry does not answer");
        m_x11 = x11::X11Connection::open();
        m_keys = std::make_unique<XKeystrokePoster>(m_x11, SystemClock::monotonic());
        QVERIFY2(m_keys->isAvailable(), "the X server offers no XTest or XKB");
        // The test server's layout is a Latin one: the key that types "v" is in the current group.
        const auto key = m_keys->resolvePasteKey();
        QVERIFY(key);
        QVERIFY(!key->usedASCIICapableLayout);
        m_windows = std::make_unique<XWindowSystem>(m_x11, SystemClock::monotonic());
    }

    void init()
    {
        m_pasteboard = std::make_unique<QtPasteboard>(QGuiApplication::clipboard());
        m_leases = std::make_unique<ClipboardLeaseManager>(*m_pasteboard, SystemClock::monotonic());
        // The user's clipboard: text and a format of another kind.
        auto *data = new QMimeData;
        data->setText(QStringLiteral("user clipboard"));
        data->setData(kTestType, kTestBytes);
        QGuiApplication::clipboard()->setMimeData(data);
    }

    void cleanup()
    {
        for (auto &editor : m_editors) {
            editor->terminate();
            if (!editor->waitForFinished(5000))
                editor->kill();
        }
        m_editors.clear();
        m_leases.reset();
        m_pasteboard.reset();
    }

    void deliversVerifiesAndRestoresTheClipboard()
    {
        const qint32 pid = startEditor({});
        QVERIFY(pid > 0);
        const auto target = captureTarget(pid, DestinationKind::Document);
        QVERIFY(target);
        const QString transcript = QStringLiteral("Quillhaven test — ünïcödé 👋");

        PasteEngine engine(environment(m_ax, *m_keys));
        InsertionAttempt attempt;
        std::optional<PasteReceipt> receipt;
        const auto result = QCoro::waitFor(engine.insert(
            transcript, ContinuityHints::none(), target, QUuid::createUuid(),
            [&](const InsertionProgress &p) {
                if (p.receipt)
                    receipt = p.receipt;
            },
            attempt));
        QCOMPARE(result.logDescription(), QStringLiteral("confirmed route=cmd_v"));
        QCOMPARE(attempt.verification, std::optional(DeliveryVerification::Inserted));
        QCOMPARE(editorText(pid), transcript);
        QVERIFY(receipt);
        QCOMPARE(receipt->pastedText, transcript);
        QTRY_VERIFY_WITH_TIMEOUT(!m_leases->hasPendingRestore(), 10000);
        verifyUserClipboard();
    }

    void passwordFieldIsConcealedAndNeverRead()
    {
        const qint32 pid = startEditor({QStringLiteral("--password")});
        QVERIFY(pid > 0);
        CountingAX counting(m_ax);
        const auto target = captureTarget(pid, DestinationKind::Other, &counting);
        QVERIFY(target);
        QVERIFY(target->isSecureField());
        QCOMPARE(target->contextGate, std::optional(ContextPrivacyGate::Decision::SecureField));

        PasteEngine engine(environment(counting, *m_keys));
        InsertionAttempt attempt;
        const auto result = QCoro::waitFor(engine.insert(QStringLiteral("correct horse battery"), ContinuityHints::none(),
                                                         target, std::nullopt, {}, attempt));
        // The loan is still held: the clipboard marks the transcript for clipboard managers.
        const QMimeData *now = QGuiApplication::clipboard()->mimeData();
        QVERIFY(now);
        QCOMPARE(now->data(ClipboardLeaseManager::ConcealedType), QByteArrayLiteral("secret"));
        QVERIFY(!now->hasHtml());
        QCOMPARE(result.logDescription(), QStringLiteral("confirmed route=cmd_v"));
        QCOMPARE(counting.textReads.load(), 0);
        QVERIFY(attempt.continuityRules.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!m_leases->hasPendingRestore(), 10000);
        verifyUserClipboard();
    }

    void chunkedInsertionDeliversInOrder()
    {
        const qint32 pid = startEditor({QStringLiteral("--terminal")});
        QVERIFY(pid > 0);
        const auto target = captureTarget(pid, DestinationKind::Terminal);
        QVERIFY(target);
        const QString text = longText();
        PasteEngine engine(environment(m_ax, *m_keys));
        InsertionAttempt attempt;
        const auto result = QCoro::waitFor(engine.insert(text, ContinuityHints::none(), target, std::nullopt, {}, attempt));
        QCOMPARE(result.logDescription(), QStringLiteral("posted route=cmd_v"));
        QVERIFY(attempt.chunkCount.value_or(0) > 2);
        QCOMPARE(editorText(pid), text);
        QTRY_VERIFY_WITH_TIMEOUT(!m_leases->hasPendingRestore(), 10000);
        verifyUserClipboard();
    }

    // The pieces not delivered wait on the clipboard in place of the user's clipboard, and no
    // restore is due.
    void chunkedStopLeavesTheRestOnTheClipboard()
    {
        const qint32 pid = startEditor({QStringLiteral("--terminal")});
        QVERIFY(pid > 0);
        const auto target = captureTarget(pid, DestinationKind::Terminal);
        QVERIFY(target);
        const QString text = longText();
        FailingKeys keys(*m_keys);
        keys.failPasteAt = 2;
        PasteEngine engine(environment(m_ax, keys));
        InsertionAttempt attempt;
        const auto result = QCoro::waitFor(engine.insert(text, ContinuityHints::none(), target, std::nullopt, {}, attempt));
        QCOMPARE(result.reason, std::optional(InsertionResult::FallbackReason::PartialPaste));
        QVERIFY(result.undeliveredText);
        QCOMPARE(editorText(pid) + *result.undeliveredText, text);
        QVERIFY(result.undeliveredCopied);
        QVERIFY(!m_leases->hasPendingRestore());
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), *result.undeliveredText);
        QVERIFY(!data->hasFormat(ClipboardLeaseManager::ConcealedType));
    }

    void stackedMessagesAreSentInOrder()
    {
        const qint32 pid = startEditor({});
        QVERIFY(pid > 0);
        const auto target = captureTarget(pid, DestinationKind::Chat);
        QVERIFY(target);
        PasteEngine engine(environment(m_ax, *m_keys));
        const auto result = QCoro::waitFor(engine.sendMessages(
            {QStringLiteral("one"), QStringLiteral("two 👋"), QStringLiteral("three")}, *target, QUuid::createUuid()));
        QCOMPARE(result, (PasteEngine::MessagesResult{3, 3, std::nullopt}));
        QCOMPARE(editorText(pid), QStringLiteral("one\ntwo 👋\nthree\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_leases->hasPendingRestore(), 10000);
        verifyUserClipboard();
    }

    // The message whose Return failed sits unsent in the field; it and the ones after it wait on
    // the clipboard, one a line, in place of the user's clipboard, and no restore is due.
    void stackedStopLeavesTheUnsentOnTheClipboard()
    {
        const qint32 pid = startEditor({});
        QVERIFY(pid > 0);
        const auto target = captureTarget(pid, DestinationKind::Chat);
        QVERIFY(target);
        FailingKeys keys(*m_keys);
        keys.failReturnAt = 1;
        PasteEngine engine(environment(m_ax, keys));
        const auto result = QCoro::waitFor(engine.sendMessages(
            {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}, *target, std::nullopt));
        QCOMPARE(result, (PasteEngine::MessagesResult{1, 3, QStringLiteral("return_failed"), true}));
        QCOMPARE(editorText(pid), QStringLiteral("one\ntwo"));
        QVERIFY(!m_leases->hasPendingRestore());
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), QStringLiteral("two\nthree"));
        QVERIFY(!data->hasFormat(ClipboardLeaseManager::ConcealedType));
    }

    void focusMovedAwayIsNotPastedInto()
    {
        const qint32 first = startEditor({QStringLiteral("--report-changes")});
        QVERIFY(first > 0);
        const auto target = captureTarget(first, DestinationKind::Document);
        QVERIFY(target);
        const qint32 second = startEditor({QStringLiteral("--text"), QStringLiteral("other"),
                                           QStringLiteral("--application-name"), QStringLiteral("other-editor")});
        QVERIFY(second > 0);
        QTRY_VERIFY_WITH_TIMEOUT(frontmostPid() == second, 10000);

        PasteEngine engine(environment(m_ax, *m_keys));
        InsertionAttempt attempt;
        const auto result = QCoro::waitFor(engine.insert(QStringLiteral("Misdirected words."), ContinuityHints::none(),
                                                         target, std::nullopt, {}, attempt));
        QCOMPARE(result.reason, std::optional(InsertionResult::FallbackReason::TargetChanged));
        QCOMPARE(InsertionResult::reasonCode(*result.reason), QStringLiteral("target_changed"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Misdirected words."));
        QCOMPARE(editorText(second), QStringLiteral("other"));
        // A window without the focus may name no focused field over AT-SPI on a busy machine; the
        // editor's own report of text changes tells whether anything landed in it.
        const QString firstText = editorText(first);
        if (firstText != QStringLiteral("<unreadable>"))
            QCOMPARE(firstText, QString());
        QVERIFY(!editorOutput(first).contains("changed"));
    }

    void textAroundTheCaretUsesUtf16Ranges()
    {
        // Emoji with a skin tone (4 units, 2 characters) and a combining accent (2 characters).
        const QString text = QStringLiteral("Zoë 👋🏽 cafe\u0301 end");
        const qint32 pid = startEditor({QStringLiteral("--text"), text});
        QVERIFY(pid > 0);
        FocusRead read = FocusRead::unavailable(0);
        QTRY_VERIFY_WITH_TIMEOUT((read = m_ax.readFocus(pid, kReadTimeout)).field() && read.field()->metrics, 10000);
        const FocusedField field = *read.field();
        QCOMPARE(field.metrics->characterCount, qint64(text.size()));
        QCOMPARE(field.metrics->selectionLocation, qint64(text.size()));
        QCOMPARE(m_ax.string(field, TextRange{4, 4}, kReadTimeout), std::optional(QStringLiteral("👋🏽")));
        const auto texts = m_ax.string(field, TextRange{9, 5}, std::nullopt, TextRange{14, 4}, kReadTimeout);
        QCOMPARE(texts.before, std::optional(QStringLiteral("cafe\u0301")));
        QCOMPARE(texts.after, std::optional(QStringLiteral(" end")));

        const auto windows = InsertionContext::readWindows(*field.metrics);
        const auto context = InsertionContext::assemble(
            m_ax.string(field, windows.before, windows.selection, windows.after, kReadTimeout), *field.metrics, std::nullopt,
            DestinationKind::Document);
        QVERIFY(context);
        QCOMPARE(context->before, text);
        QVERIFY(context->startsField);
    }

    // "Never read text in" an application chosen by its desktop entry, whose window publishes no
    // desktop id (its id is its WM_CLASS, as for xterm or Chrome): its text is never read.
    void excludedByItsDesktopEntryIsNeverRead()
    {
        QTemporaryDir applications;
        QFile entry(applications.filePath(QStringLiteral("org.example.Editor.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Editor\nExec=quillhaven-test-editor\n"
                    "StartupWMClass=quillhaven-test-editor\n");
        entry.close();
        AppDefaults defaults(m_dir.filePath(QStringLiteral("writing.conf")), QStringLiteral("test"));
        WritingContextPreferences preferences(defaults);
        preferences.setApplicationDirs({applications.path()});
        preferences.exclude(QStringLiteral("org.example.Editor"));

        const qint32 pid = startEditor({QStringLiteral("--text"), QStringLiteral("my bank pin is 4321")});
        QVERIFY(pid > 0);
        const auto front = m_windows->frontmostApplication();
        QVERIFY(front);
        QCOMPARE(front->applicationId, std::optional(QStringLiteral("quillhaven-test-editor")));
        // Its program too, which names an excluded application or a password manager where the
        // window's class does not (correction learning and live dictation ask by it).
        QCOMPARE(front->program, std::optional(QFileInfo(QStringLiteral(QUILLHAVEN_TEST_EDITOR)).fileName()));
        CountingAX counting(m_ax);
        DictationTargetCapture::Services services;
        services.ax = &counting;
        services.clock = &SystemClock::monotonic();
        services.timeout = kReadTimeout;
        services.policy = [&] { return preferences.policy(true); };
        DictationTargetCapture capture(services);
        const DictationTarget target = QCoro::waitFor(capture.capture(*front, true));
        QVERIFY(target.field);
        QCOMPARE(target.contextGate, std::optional(ContextPrivacyGate::Decision::ExcludedApp));
        QVERIFY(!target.context);
        QVERIFY(!target.sharesContextWithAI);
        QCOMPARE(counting.textReads.load(), 0);
    }

    void unconsumedPasteIsRetriedThroughTheMenu_data()
    {
        QTest::addColumn<bool>("windowManagerReads");
        QTest::newRow("alone") << false;
        QTest::newRow("window manager copying each clipboard") << true;
    }

    void unconsumedPasteIsRetriedThroughTheMenu()
    {
        QFETCH(bool, windowManagerReads);
        std::optional<WindowManagerReader> wm;
        if (windowManagerReads) {
            wm.emplace();
            if (wm->replacedAWindowManager())
                QSKIP("a window manager of the desktop already copies each clipboard: the other row is its case");
            QVERIFY(wm->isReady());
        }
        const qint32 pid = startEditor({QStringLiteral("--menu")});
        QVERIFY(pid > 0);
        const auto target = captureTarget(pid, DestinationKind::Document);
        QVERIFY(target);
        FailingKeys keys(*m_keys);
        keys.swallowPastes = true;
        // The route is under test, not the editor's speed: a loaded machine can take longer than
        // the product's short menu timeout to walk the editor's menu bar.
        auto env = environment(m_ax, keys);
        env.timing.menuPressTimeout = kReadTimeout;
        PasteEngine engine(env);
        InsertionAttempt attempt;
        const auto result = QCoro::waitFor(engine.insert(QStringLiteral("Through the menu"), ContinuityHints::none(),
                                                         target, std::nullopt, {}, attempt));
        QVERIFY(attempt.menuPaste);
        QVERIFY(attempt.menuPaste->kind == MenuPasteResult::Kind::Pressed
                || attempt.menuPaste->kind == MenuPasteResult::Kind::Uncertain);
        QCOMPARE(result.logDescription(), QStringLiteral("confirmed route=menu_paste"));
        QTRY_COMPARE_WITH_TIMEOUT(editorText(pid), QStringLiteral("Through the menu"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_leases->hasPendingRestore(), 10000);
        verifyUserClipboard();
    }

    // Stock xterm binds no Ctrl+Shift+V and takes Ctrl+V as a literal ^V: the transcript goes
    // in with Shift+Insert through the PRIMARY selection, counted by the same lease, and the
    // user's clipboard and selection come back.
    void deliversIntoStockXterm_data()
    {
        QTest::addColumn<bool>("windowManagerReads");
        QTest::newRow("alone") << false;
        QTest::newRow("window manager copying each clipboard") << true;
    }

    void deliversIntoStockXterm()
    {
        QFETCH(bool, windowManagerReads);
        std::optional<WindowManagerReader> wm;
        if (windowManagerReads) {
            wm.emplace();
            if (wm->replacedAWindowManager())
                QSKIP("a window manager of the desktop already copies each clipboard: the other row is its case");
            QVERIFY(wm->isReady());
        }
        const QString received = m_dir.filePath(QStringLiteral("xterm-received"));
        const qint32 pid = startXterm(received);
        QVERIFY(pid > 0);
        QGuiApplication::clipboard()->setText(QStringLiteral("user selection"), QClipboard::Selection);
        const auto target = terminalTarget();
        QVERIFY(target);
        QCOMPARE(target->application.applicationId, std::optional(QStringLiteral("XTerm")));

        const QString transcript = QStringLiteral("echo Quillhaven in a terminal");
        PasteEngine engine(environment(m_ax, *m_keys));
        InsertionAttempt attempt;
        const auto result = QCoro::waitFor(engine.insert(transcript, ContinuityHints::none(), target,
                                                         QUuid::createUuid(), {}, attempt));
        QCOMPARE(result.logDescription(), QStringLiteral("posted route=cmd_v"));
        QCOMPARE(attempt.verification, std::optional(DeliveryVerification::Likely));
        QTRY_VERIFY_WITH_TIMEOUT(fileText(received).startsWith(transcript.toUtf8()), 10000);
        QVERIFY(!fileText(received).contains('\x16'));
        QTRY_VERIFY_WITH_TIMEOUT(!m_leases->hasPendingRestore(), 10000);
        verifyUserClipboard();
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("user selection"));
    }

    // The keys reached xterm as ^V and no client read the transcript: it did not land, so it
    // stays on the clipboard (and the selection) for the user, with the "couldn't paste" result.
    void unreadPasteKeepsTheTranscript_data()
    {
        QTest::addColumn<bool>("windowManagerReads");
        QTest::newRow("alone") << false;
        QTest::newRow("window manager copying each clipboard") << true;
    }

    void unreadPasteKeepsTheTranscript()
    {
        QFETCH(bool, windowManagerReads);
        std::optional<WindowManagerReader> wm;
        if (windowManagerReads) {
            wm.emplace();
            if (wm->replacedAWindowManager())
                QSKIP("a window manager of the desktop already copies each clipboard: the other row is its case");
            QVERIFY(wm->isReady());
        }
        const QString received = m_dir.filePath(QStringLiteral("xterm-received-v"));
        const qint32 pid = startXterm(received);
        QVERIFY(pid > 0);
        const auto target = terminalTarget();
        QVERIFY(target);

        const QString transcript = QStringLiteral("echo lost in the terminal");
        ControlVKeys keys(*m_keys);
        PasteEngine engine(environment(m_ax, keys));
        InsertionAttempt attempt;
        const auto result = QCoro::waitFor(engine.insert(transcript, ContinuityHints::none(), target,
                                                         QUuid::createUuid(), {}, attempt));
        QTRY_VERIFY_WITH_TIMEOUT(fileText(received).contains('\x16'), 10000);
        if (wm)
            QVERIFY(wm->reads() > 0);
        QCOMPARE(attempt.verification, std::optional(DeliveryVerification::NotConsumed));
        QCOMPARE(result.reason, std::optional(InsertionResult::FallbackReason::PasteNotConsumed));
        QVERIFY(!m_leases->hasPendingRestore());
        QCOMPARE(QGuiApplication::clipboard()->text().trimmed(), transcript);
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection).trimmed(), transcript);
    }

    void screenTextIsReadNearTheField()
    {
        const qint32 pid = startEditor({QStringLiteral("--text"), QStringLiteral("The quick brown fox jumps over the lazy dog")});
        QVERIFY(pid > 0);
        // Tesseract's first recognition loads its language data: more than the product's one
        // second on a busy machine.
        XScreenTextReader reader(*m_windows, SystemClock::monotonic(), std::chrono::seconds(60));
        const auto text = QCoro::waitFor(reader.text(pid, std::nullopt, false, {QStringLiteral("en")},
                                                     {QStringLiteral("Quillhaven")}));
        QVERIFY(text);
        QVERIFY2(text->contains(QStringLiteral("quick brown fox")), qPrintable(*text));
    }

    // A window that cannot be pictured (all of it off the screen, no compositor to keep its
    // pixels) gives no text, and the log says why.
    void anUnpicturableWindowIsLogged()
    {
        QRasterWindow window;
        window.setFlag(Qt::FramelessWindowHint);
        window.setGeometry(-5000, -5000, 200, 100);
        window.show();
        QTRY_VERIFY(m_windows->windowFrame(window.winId()).has_value());
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.platform.screentext.info=true"));
        const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Screen text unavailable: ")));
        XScreenTextReader reader(*m_windows, SystemClock::monotonic(), std::chrono::seconds(60));
        const auto text = QCoro::waitFor(reader.text(qint32(QCoreApplication::applicationPid()),
                                                     QRectF(-4950, -4950, 100, 20), false, {}, {}));
        QVERIFY(!text);
    }

    // A window partly off the left of the screen: its picture is in the window's own coordinates,
    // so the region near a field is cut from where the field is, not from further right.
    void aWindowPartlyOffTheScreenKeepsItsCoordinates()
    {
        class Halves final : public QRasterWindow {
        protected:
            void paintEvent(QPaintEvent *) override
            {
                QPainter painter(this);
                painter.fillRect(0, 0, width() / 2, height(), Qt::red);
                painter.fillRect(width() / 2, 0, width() - width() / 2, height(), Qt::blue);
            }
        };
        Halves window;
        window.setFlag(Qt::FramelessWindowHint);
        window.setGeometry(-150, 40, 400, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto frame = m_windows->windowFrame(window.winId());
        QVERIFY(frame);
        QCOMPARE(frame->left(), -150);
        QImage picture;
        QTRY_VERIFY((picture = m_windows->windowImage(window.winId())).size() == frame->size()
                    && picture.pixel(300, 60) == qRgb(0, 0, 255));
        QCOMPARE(picture.pixel(175, 60), qRgb(255, 0, 0));
        QCOMPARE(picture.pixel(60, 60), qRgb(255, 255, 255)); // off the screen
    }

    // The text near a field is read from the application's own windows at the ordinary level: a
    // splash screen (or a dock, a menu, a notification) of the same process over them is passed by.
    void windowsOfAProcessAreItsOrdinaryOnes()
    {
        QRasterWindow ordinary, splash;
        splash.setFlag(Qt::SplashScreen);
        ordinary.setGeometry(100, 100, 300, 200);
        splash.setGeometry(150, 150, 100, 100);
        ordinary.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ordinary));
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QList<quint64> ids;
        for (const auto &[id, frame] : m_windows->windowsOfProcess(qint32(QCoreApplication::applicationPid())))
            ids << id;
        QVERIFY(ids.contains(quint64(ordinary.winId())));
        QVERIFY(!ids.contains(quint64(splash.winId())));
    }

    // Where windows are composited (a compositing window manager, XWayland) each keeps pixels of
    // its own: the picture is the window's, not the window that covers part of it.
    void aCoveredWindowIsReadAsItIs()
    {
#if QUILLHAVEN_TEST_XCOMPOSITE
        Display *dpy = m_x11->display();
        XCompositeRedirectSubwindows(dpy, DefaultRootWindow(dpy), CompositeRedirectAutomatic);
        XSync(dpy, False);
        const auto unredirect = qScopeGuard([dpy] {
            XCompositeUnredirectSubwindows(dpy, DefaultRootWindow(dpy), CompositeRedirectAutomatic);
            XSync(dpy, False);
        });
        class Plain final : public QRasterWindow {
        public:
            explicit Plain(QColor colour) : m_colour(colour) {}
        protected:
            void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_colour); }
        private:
            QColor m_colour;
        };
        Plain below(Qt::red), above(Qt::blue);
        for (Plain *w : {&below, &above})
            w->setFlag(Qt::FramelessWindowHint);
        below.setGeometry(100, 100, 300, 200);
        above.setGeometry(150, 150, 100, 100);
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        above.show();
        QVERIFY(QTest::qWaitForWindowExposed(&above));
        above.raise();
        // The screen shows the blue window over the red one; the red window's picture is red.
        QImage picture;
        QTRY_VERIFY((picture = m_windows->windowImage(below.winId())).size() == QSize(300, 200)
                    && picture.pixel(10, 10) == qRgb(255, 0, 0));
        QCOMPARE(picture.pixel(100, 100), qRgb(255, 0, 0));
#else
        QSKIP("built without the X Composite extension's library");
#endif
    }

    // Tesseract's recognizer asks OpenMP for four threads, whose spinning made a reading beside a
    // busy machine take a minute: a reading runs on its caller's thread alone.
    void aReadingStartsNoThreadsOfItsOwn()
    {
        const QImage picture = test::editorPicture();
        const auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
        const qsizetype before = threads();
        const auto lines = XScreenTextReader::recognize(picture, {QStringLiteral("en")}, {}, 60000);
        QVERIFY(lines);
        const QString text = ScreenText::joinedText(*lines).value_or(QString());
        QVERIFY2(text.contains(QStringLiteral("brown fox")), qPrintable(text));
        QCOMPARE(threads(), before);
    }

    // Tesseract's process-wide cache of the dictionaries a reading loaded goes with the reading:
    // a dictation's one reading kept some 3.6 MB of heap for the rest of the process.
    void aReadingKeepsNoneOfItsData()
    {
        const auto lines = XScreenTextReader::recognize(test::editorPicture(), {QStringLiteral("en")}, {QStringLiteral("Quillhaven")}, 60000);
        QVERIFY(lines);
        const size_t kept = mallinfo2().uordblks;
        tesseract::TessBaseAPI::ClearPersistentCache();
        const size_t cached = kept - std::min(kept, size_t(mallinfo2().uordblks));
        QVERIFY2(cached < 256 * 1024, qPrintable(QStringLiteral("%1 KB still cached").arg(cached / 1024)));
    }

    // A reading lets go of the pages tesseract's code and tables took; the next reading, which
    // runs them again from the file, reads the same.
    void aReadingAfterAnotherReadsTheSame()
    {
        const QImage picture = test::editorPicture();
        const auto first = XScreenTextReader::recognize(picture, {QStringLiteral("en")}, {}, 60000);
        QVERIFY(first);
        const auto second = XScreenTextReader::recognize(picture, {QStringLiteral("en")}, {}, 60000);
        QVERIFY(second);
        const QString text = ScreenText::joinedText(*second).value_or(QString());
        QVERIFY2(text.contains(QStringLiteral("brown fox")), qPrintable(text));
        QCOMPARE(text, ScreenText::joinedText(*first).value_or(QString()));
    }

private:
    PasteEngineEnvironment environment(AXProviding &ax, KeystrokePosting &keys)
    {
        PasteEngineEnvironment env;
        env.workspace = m_windows.get();
        env.permissions = &m_permissions;
        env.ax = &ax;
        env.keystrokes = &keys;
        env.clipboard = m_leases.get();
        env.clock = &SystemClock::monotonic();
        return env;
    }

    // What an editor printed since it reported itself ready.
    QByteArray editorOutput(qint32 pid)
    {
        for (const auto &editor : m_editors) {
            if (qint32(editor->processId()) == pid)
                return editor->readAllStandardOutput();
        }
        return {};
    }

    qint32 startEditor(const QStringList &arguments)
    {
        auto editor = std::make_unique<QProcess>();
        bool ready = false;
        QProcess *p = editor.get();
        connect(p, &QProcess::readyReadStandardOutput, this, [p, &ready] {
            if (p->readAllStandardOutput().contains("ready"))
                ready = true;
        });
        editor->start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), arguments);
        if (!editor->waitForStarted(5000))
            return -1;
        const qint32 pid = qint32(editor->processId());
        m_editors.push_back(std::move(editor));
        (void)QTest::qWaitFor([&] { return ready; }, 10000);
        disconnect(p, &QProcess::readyReadStandardOutput, this, nullptr);
        if (!ready)
            return -1;
        // The window holds the focus and its field is reachable through AT-SPI.
        if (!QTest::qWaitFor([&] { return frontmostPid() == pid && m_ax.readFocus(pid, kReadTimeout).isFocused(); }, 10000))
            return -1;
        return pid;
    }

    // Stock xterm running a reader that writes what the terminal receives, byte for byte, to
    // `output`; it holds the keyboard focus (there is no window manager to give it).
    qint32 startXterm(const QString &output)
    {
        auto xterm = std::make_unique<QProcess>();
        xterm->start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("80x24+0+0"), QStringLiteral("-e"),
                                               QStringLiteral("sh"), QStringLiteral("-c"),
                                               QStringLiteral("stty raw -echo && exec cat > \"$0\""), output});
        if (!xterm->waitForStarted(5000)) {
            qWarning("xterm does not start: install the Debian package xterm");
            return -1;
        }
        const qint32 pid = qint32(xterm->processId());
        m_editors.push_back(std::move(xterm));
        // Each way out says which step failed: a loaded machine has failed here once, unexplained.
        if (!QTest::qWaitFor([&] { return QFile::exists(output); }, 10000)) {
            qWarning("xterm ran no shell within 10 s");
            return -1;
        }
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--pid"),
                                                 QString::number(pid)});
        if (!search.waitForFinished(10000)) {
            qWarning("xdotool found no window of xterm within 10 s");
            return -1;
        }
        const QByteArray window = search.readAllStandardOutput().split('\n').value(0).trimmed();
        if (window.isEmpty()) {
            qWarning("xdotool found no window of xterm (exit %d)", search.exitCode());
            return -1;
        }
        if (QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)})
            != 0) {
            qWarning("xdotool could not focus xterm's window %s", window.constData());
            return -1;
        }
        if (!QTest::qWaitFor([&] { return frontmostPid() == pid; }, 10000)) {
            qWarning("xterm's window was not frontmost within 10 s (frontmost pid %d)", int(frontmostPid()));
            return -1;
        }
        return pid;
    }

    // A terminal has no accessible field: the target is the application alone.
    std::optional<DictationTarget> terminalTarget()
    {
        const auto front = m_windows->frontmostApplication();
        if (!front)
            return std::nullopt;
        DictationTarget target;
        target.application = *front;
        const FocusRead read = FocusRead::unavailable(AXErrorCode::CannotComplete);
        target.destination = Destination::classify(front->applicationId, false, read, std::nullopt);
        target.contextGate = ContextPrivacyGate::evaluate(WritingContextPolicy{}, front->applicationId, std::nullopt,
                                                          nullptr, false);
        return target;
    }

    static QByteArray fileText(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    qint32 frontmostPid()
    {
        const auto front = m_windows->frontmostApplication();
        return front ? front->processIdentifier : 0;
    }

    std::optional<DictationTarget> captureTarget(qint32 pid, DestinationKind kind, AXProviding *ax = nullptr)
    {
        return test::focusedEditorTarget(ax ? *ax : m_ax, m_windows->frontmostApplication(), pid, kind, kReadTimeout);
    }

    QString editorText(qint32 pid) { return test::focusedEditorText(m_ax, pid, kReadTimeout); }

    static QString longText()
    {
        QStringList lines;
        for (int i = 1; i <= 30; ++i)
            lines << QStringLiteral("line %1: the quick brown fox jumps over the lazy dog").arg(i);
        return lines.join(u'\n');
    }

    void verifyUserClipboard()
    {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), QStringLiteral("user clipboard"));
        QCOMPARE(data->data(kTestType), kTestBytes);
        QVERIFY(!data->hasFormat(ClipboardLeaseManager::ConcealedType));
    }

    AtspiAXClient m_ax{QStringLiteral(".ax.delivery")};
    XInputPermissions m_permissions{[] { return true; }, [] { return true; }};
    std::shared_ptr<x11::X11Connection> m_x11;
    std::unique_ptr<XKeystrokePoster> m_keys;
    std::unique_ptr<XWindowSystem> m_windows;
    std::unique_ptr<QtPasteboard> m_pasteboard;
    std::unique_ptr<ClipboardLeaseManager> m_leases;
    std::vector<std::unique_ptr<QProcess>> m_editors;
    QTemporaryDir m_dir;
};

QTEST_MAIN(tst_PasteDelivery)
#include "tst_PasteDelivery.moc"

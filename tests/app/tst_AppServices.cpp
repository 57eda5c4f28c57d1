#include "ai/EnhancementService.h"
#include "app/AppServices.h"
#include "app/HotkeyWiring.h"
#include "app/SettingsWiring.h"
#include "app/ScratchpadWiring.h"
#include "audio/DictationSoundService.h"
#include "audio/codec/FFmpegLibrary.h"
#include "shell/FrontmostApplicationSource.h"
#include "input/HotkeyManager.h"
#include "input/InputPermissions.h"
#include "shell/PausedApps.h"
#include "audio/AudioInputManager.h"
#include "audio/RecordingController.h"
#include "audio/SystemAudioMuteService.h"
#include "core/AppDefaults.h"
#include "dictation/adapters/ClipboardDelivery.h"
#include "dictation/live/LiveDictationService.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "platform/dbus/AccessibilityBus.h"
#include "platform/dbus/LogindClient.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseOutputMuter.h"
#include "ai/SecretTokenProvider.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHLetterKeys.h"
#include "ui/design/overlays/QHMenuWindow.h"
#include "ui/main/settings/GeneralSettingsPane.h"
#include "ui/main/settings/SettingsPaneFactory.h"
#include "ui/main/settings/SettingsPermissions.h"
#include "insertion/paste/ClipboardLease.h"
#include "insertion/paste/PasteEngine.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/session/ScratchpadCopyWatch.h"
#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"
#include "ui/scratchpad/transforms/ScratchpadTransformsBar.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "scratchpad/session/ScratchpadSession.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/scratchpad/windows/ScratchpadWindowController.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/control/FloatingWidgetState.h"

#include "ScreenReaderCall.h"
#include "X11TestInput.h"
#include "../audio/PulseTestSupport.h"

#include <QAccessible>
#include <QClipboard>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace qh;

namespace {

QString pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool speakersMuted()
{
    return pactl({QStringLiteral("get-sink-mute"), QStringLiteral("speakers")}).contains(QStringLiteral("yes"));
}

// The test X server runs no window manager: the test names the active window itself (EWMH).
class ActiveWindowPublisher {
public:
    ActiveWindowPublisher() : m_display(XOpenDisplay(nullptr)) {}
    ~ActiveWindowPublisher()
    {
        if (m_display) {
            publish(0);
            XCloseDisplay(m_display);
        }
    }
    bool isValid() const { return m_display; }

    Window findByName(const QByteArray &name) { return find(DefaultRootWindow(m_display), name); }

    void publish(Window window)
    {
        unsigned long value = window;
        XChangeProperty(m_display, DefaultRootWindow(m_display), XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW,
                        32, PropModeReplace, reinterpret_cast<unsigned char *>(&value), 1);
        XSync(m_display, False);
    }

private:
    Window find(Window window, const QByteArray &name)
    {
        char *title = nullptr;
        if (XFetchName(m_display, window, &title) && title) {
            const bool match = name == title;
            XFree(title);
            if (match)
                return window;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(m_display, window, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i)
                found = find(children[i], name);
            if (children)
                XFree(children);
        }
        return found;
    }

    Display *m_display;
};

} // namespace

// The real service root in the desktop of scripts/test-env (Xvfb, D-Bus with AT-SPI, PulseAudio
// with "virtual_mic"): what it builds over the X server, logind and the sound server.
class tst_AppServices : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<platform::LogindClient> m_logind;
    std::unique_ptr<AppServices> m_services;
    QProcess m_player;
    QProcess m_editor;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("This test needs the test desktop: run it through scripts/test-env (DISPLAY is not set).");
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::recordings()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));

        // An earlier run muted the speakers for a dictation and ended without restoring them.
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        pactl({QStringLiteral("set-sink-mute"), QStringLiteral("speakers"), QStringLiteral("0")});
        m_player.start(QStringLiteral("paplay"), {QStringLiteral("--device=speakers"), QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav")});
        QVERIFY(m_player.waitForStarted());
        QTRY_VERIFY(!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}).trimmed().isEmpty());
        const QString journal = SystemAudioMuteService::journalPath(AppDirectories::applicationSupport());
        {
            auto connection = PulseConnection::create(QStringLiteral("Quillhaven tests"));
            QVERIFY2(connection.ok(), "PulseAudio is not reachable: run the test under scripts/test-env");
            SystemAudioMuteService crashed(std::make_shared<PulseOutputMuter>(*connection), [] { return true; }, journal);
            QCoro::waitFor(crashed.muteForDictation());
        }
        QVERIFY(speakersMuted());
        QVERIFY(QFile::exists(journal));

        // The test desktop has no login manager; the test tells the sleep notices itself.
        m_logind = std::make_unique<platform::LogindClient>(QDBusConnection::sessionBus());
        AppPlatform platform;
        platform.logind = m_logind.get();
        // Recognising a window's text takes longer than the product's one second on a busy machine.
        platform.screenTextTimeLimit = std::chrono::seconds(60);
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
    }

    void cleanupTestCase()
    {
        m_services.reset();
        m_player.kill();
        m_player.waitForFinished();
        m_editor.kill();
        m_editor.waitForFinished();
        pactl({QStringLiteral("set-sink-mute"), QStringLiteral("speakers"), QStringLiteral("0")});
    }

    void leftoverSystemAudioChangeIsUndone()
    {
        QTRY_VERIFY(!speakersMuted());
        QTRY_VERIFY(!QFile::exists(SystemAudioMuteService::journalPath(AppDirectories::applicationSupport())));
    }

    // FFmpeg's libraries cost every start about 90 ms and 28 MiB: they are opened only when a
    // meeting is recorded, compressed or played, never by the application's services starting.
    void startsWithoutFFmpeg()
    {
        QVERIFY(!ffmpeg::isLoaded());
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char *library : {"libavcodec", "libavformat", "libavutil", "libavfilter", "libswresample"})
            QVERIFY2(!mapped.contains(library), library);
    }

    void audioInputListsTheVirtualMicrophone()
    {
        QVERIFY(m_services->hasSoundServer());
        QVERIFY(m_services->recordingController());
        QStringList uids;
        for (const AudioInputDevice &device : m_services->audioInputManager()->availableDevices())
            uids << device.uid;
        QVERIFY2(uids.contains(QStringLiteral("virtual_mic")), qPrintable(uids.join(u',')));
        QVERIFY(m_services->audioInputManager()->systemDefaultDevice());
        QCOMPARE(m_services->audioInputManager()->systemDefaultDevice()->uid, QStringLiteral("virtual_mic"));
    }

    void recordingStopsWhenTheMachineSleeps()
    {
        std::optional<uint32_t> mic;
        for (const AudioInputDevice &device : m_services->audioInputManager()->availableDevices()) {
            if (device.uid == QStringLiteral("virtual_mic"))
                mic = device.id;
        }
        QVERIFY(mic);
        RecordingController *recording = m_services->recordingController();
        std::optional<Result<QString>> started;
        QCoro::waitFor([&]() -> QCoro::Task<void> { started.emplace(co_await recording->startRecording(*mic)); }());
        QVERIFY(started && started->ok());
        QVERIFY(recording->isRecording());
        QVERIFY((**started).startsWith(AppDirectories::recordings()));

        Q_EMIT m_logind->prepareForSleep(false); // a resume changes nothing
        QTest::qWait(50);
        QVERIFY(recording->isRecording());
        Q_EMIT m_logind->prepareForSleep(true);
        QTRY_VERIFY(!recording->isRecording());
        QVERIFY(QFile::exists(**started));
    }

    // The screens coming back from the screen saver is a wake for the widget, as the machine's
    // resume is: it looks again at where it belongs and whether it shows.
    void widgetWakesWithTheScreens()
    {
        QDBusConnection saver = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("screensaver"));
        const auto leave = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("screensaver")); });
        QVERIFY(saver.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        QSignalSpy refreshed(m_services->floatingWidget(), &widget::FloatingWidgetManager::visibilityRefreshed);
        const auto heardWake = [&] {
            return std::any_of(refreshed.cbegin(), refreshed.cend(),
                               [](const QList<QVariant> &args) { return args.first().toString() == u"wake"; });
        };
        const auto blankAndEnd = [&] {
            for (bool active : {true, false}) {
                QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                                 QStringLiteral("org.freedesktop.ScreenSaver"),
                                                                 QStringLiteral("ActiveChanged"));
                signal << active;
                saver.send(signal);
            }
        };
        // The application follows the name's new owner a moment after it is taken: tell it again.
        QTRY_VERIFY_WITH_TIMEOUT((blankAndEnd(), heardWake()), 10000);
    }

    void hotkeysFollowTheDictationKey()
    {
        HotkeyWiring *hotkeys = m_services->hotkeys();
        QVERIFY2(hotkeys->isAvailable(), qPrintable(hotkeys->unavailableReason()));
        QCOMPARE(hotkeys->unavailableReason(), QString());

        test::X11TestInput input;
        QVERIFY(input.isValid());
        QSignalSpy published(m_services->hotkeyManager(), &HotkeyGesturePublisher::gestureStatePublished);
        // The key listeners are installed shortly after start-up: a press before that is not seen.
        for (int attempt = 0; attempt < 20 && published.isEmpty(); ++attempt) {
            input.key("Control_R", true);
            (void)QTest::qWaitFor([&] { return !published.isEmpty(); }, 250);
            input.key("Control_R", false);
        }
        // Held, then given up as the stand-in controller starts no dictation.
        QVERIFY(!published.isEmpty());
        QCOMPARE(published.first().at(0).toBool(), true);
        QTRY_VERIFY(!m_services->hotkeyManager()->isDictationKeyPressed());
        QCOMPARE(published.last().at(0).toBool(), false);
    }

    // The composition gives the letter commands ("e" archives a task, "j" moves) the X server's
    // Latin keys: under Russian first, the E key's "у" is "e", its Caps Lock "У" is not, and the
    // keymap is read as it is now, not as it was when the services started.
    void letterCommandsTakeTheLatinKeysOfTheLayout()
    {
        constexpr QEvent::Type keyPress = QEvent::Type(6); // the key press event, its name taken by X11's macro
        constexpr quint32 keyE = 26;                       // the E key (evdev + 8)
        const auto restore = qScopeGuard([] { QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("us")}); });
        QCOMPARE(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("ru,us")}), 0);
        QVERIFY(isLetterCommand(QKeyEvent(keyPress, Qt::Key_unknown, {}, keyE, 0, 0, QStringLiteral(u"\u0443")), u'e'));
        QVERIFY(!isLetterCommand(QKeyEvent(keyPress, Qt::Key_unknown, {}, keyE, 0, 0, QStringLiteral(u"\u0443")), u'j'));
        QVERIFY(!isLetterCommand(QKeyEvent(keyPress, Qt::Key_unknown, {}, keyE, 0, 0, QStringLiteral(u"\u0423")), u'e'));
    }

    // The widget's Scratchpad button names the scratchpad's shortcut while one is in force.
    void widgetNamesTheScratchpadShortcut()
    {
        ScratchpadShortcutBinding &binding = m_services->scratchpadWiring()->feature()->preferences().shortcutBinding();
        const widget::FloatingWidgetState &state = m_services->floatingWidget()->state();
        // Shift+F9: no modifier the dictation key might hold.
        QVERIFY(binding.setShortcut(ScratchpadShortcut::of(0xffc6, ScratchpadShortcut::Shift)));
        QCOMPARE(state.scratchpadShortcutLabel(), std::optional<QString>(QStringLiteral("Shift+F9")));
        binding.disable();
        QCOMPARE(state.scratchpadShortcutLabel(), std::optional<QString>());
    }

    // The widget's Scratchpad button reaches the scratchpad, which is built after the widget: its
    // windows come up beside the pill, and a second press puts them away.
    void widgetScratchpadButtonTogglesTheScratchpad()
    {
        ScratchpadWindowManager *windows = m_services->scratchpadWiring()->windows();
        const auto hide = qScopeGuard([windows] { windows->hideWindows(); });
        QVERIFY(!windows->hasVisibleWindows());
        widget::FloatingWidgetState &state = m_services->floatingWidget()->state();
        state.toggleScratchpad(QRectF(0, 0, 40, 24));
        QTRY_VERIFY(windows->hasVisibleWindows());
        state.toggleScratchpad(QRectF(0, 0, 40, 24));
        QTRY_VERIFY(!windows->hasVisibleWindows());
    }

    // An AI answer copied in a note window while a dictation still lends the clipboard: the loan
    // ends at the copy, so nothing of it comes back later, and the answer stays on the clipboard.
    void aCopiedAnswerEndsADictationsClipboardLoan()
    {
        ClipboardLeaseManager *leases = m_services->clipboardLeases();
        QVERIFY(leases);
        ScratchpadWindowManager *windows = m_services->scratchpadWiring()->windows();
        windows->showWindows(std::nullopt);
        const auto hide = qScopeGuard([windows] { windows->hideWindows(); });
        ScratchpadWindowController *window = windows->windows().last();
        ScratchpadSession *session = window->model().activeSession();
        QVERIFY(session);
        session->setBottomBar(ScratchpadSession::BottomBar::Transforms);
        ScratchpadTransformsBar *bar = nullptr;
        QTRY_VERIFY((bar = window->panel().findChild<ScratchpadTransformsBar *>()));

        QGuiApplication::clipboard()->setText(QStringLiteral("what the user had copied"));
        const std::shared_ptr<ClipboardLease> lease = leases->lend(QStringLiteral("the dictated words"), std::nullopt, false);
        QVERIFY(lease);
        QVERIFY(leases->hasPendingRestore());
        bar->copy(QStringLiteral("The answer"));
        QCOMPARE(lease->finish(), std::optional(ClipboardLease::Finish::Superseded));
        QVERIFY(!leases->hasPendingRestore());
        lease->settle(ClipboardLease::Settlement::Delivered);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("The answer"));
        QVERIFY(window->model().notice());
        QCOMPARE(window->model().notice()->text, QStringLiteral("Copied to clipboard"));
    }

    // A note's own text copied while a dictation still lends the clipboard, by the Copy button
    // or by a copy of the selection: the loan ends at the copy, as for an answer, so the clipboard
    // from before the dictation never comes back over the note's words.
    void aCopiedNoteEndsADictationsClipboardLoan_data()
    {
        // How the words leave the note; a cut takes them out of it as well.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("cuts");
        QTest::newRow("the Copy button") << QStringLiteral("button") << false;
        QTest::newRow("the selection") << QStringLiteral("copy") << false;
        QTest::newRow("Ctrl+X") << QStringLiteral("ctrl-x") << true;
        QTest::newRow("Shift+Delete") << QStringLiteral("shift-delete") << true;
        QTest::newRow("the menu's Cut") << QStringLiteral("menu-cut") << true;
    }

    void aCopiedNoteEndsADictationsClipboardLoan()
    {
        QFETCH(QString, how);
        QFETCH(bool, cuts);
        ClipboardLeaseManager *leases = m_services->clipboardLeases();
        QVERIFY(leases);
        ScratchpadWindowManager *windows = m_services->scratchpadWiring()->windows();
        windows->showWindows(std::nullopt);
        const auto hide = qScopeGuard([windows] { windows->hideWindows(); });
        ScratchpadWindowController *window = windows->windows().last();
        ScratchpadSession *session = window->model().activeSession();
        QVERIFY(session);
        auto *editor = qobject_cast<ScratchpadEditorController *>(session->editor());
        QVERIFY(editor);
        ScratchpadTextView *text = editor->textView();
        if (!text->toPlainText().contains(QStringLiteral("Words of the note")))
            text->insertPlainText(QStringLiteral("Words of the note"));
        QVERIFY(!editor->isEmpty());
        text->selectAll();

        QGuiApplication::clipboard()->setText(QStringLiteral("what the user had copied"));
        const std::shared_ptr<ClipboardLease> lease = leases->lend(QStringLiteral("the dictated words"), std::nullopt, false);
        QVERIFY(lease);
        QVERIFY(leases->hasPendingRestore());
        if (how == QLatin1String("button")) {
            window->model().copyActiveNote();
        } else if (how == QLatin1String("copy")) {
            text->copySelection();
        } else if (how == QLatin1String("ctrl-x") || how == QLatin1String("shift-delete")) {
            // Straight to the note, as its window's key focus gets it (no shortcut of another
            // window left by an earlier case takes it first).
            constexpr QEvent::Type keyPress = QEvent::Type(6); // the key press event, its name taken by X11's macro
            QKeyEvent key(keyPress, how == QLatin1String("ctrl-x") ? Qt::Key_X : Qt::Key_Delete,
                          how == QLatin1String("ctrl-x") ? Qt::ControlModifier : Qt::ShiftModifier);
            QCoreApplication::sendEvent(text, &key);
        } else {
            bool performed = false;
            for (const QHMenuItem &item : text->contextMenuItems(QPoint(4, 4))) {
                if (const auto *action = std::get_if<QHMenuItem::Action>(&item.row); action && action->id == QLatin1String("cut")) {
                    QVERIFY(action->isEnabled);
                    action->perform();
                    performed = true;
                }
            }
            QVERIFY(performed);
        }
        QCOMPARE(text->toPlainText().contains(QStringLiteral("Words of the note")), !cuts);
        // A copy waits for its paste into another application to close the tab; words cut out
        // changed the note, so pasting them elsewhere leaves the tab open.
        ScratchpadCopyWatch *watch = m_services->scratchpadWiring()->copyWatch();
        QVERIFY(watch);
        QCOMPARE(watch->armed().has_value(), !cuts);
        QCOMPARE(lease->finish(), std::optional(ClipboardLease::Finish::Superseded));
        QVERIFY(!leases->hasPendingRestore());
        lease->settle(ClipboardLease::Settlement::Delivered);
        QVERIFY2(QGuiApplication::clipboard()->text().contains(QStringLiteral("Words of the note")),
                 qPrintable(QGuiApplication::clipboard()->text()));
        watch->disarm();
    }

    // A screen reader's Cut or Copy on one of our fields while a dictation lends the clipboard: over
    // AT-SPI, the toolkit's bridge takes the words out through the field's accessible text and
    // writes the toolkit's clipboard itself, past the clipboard that ends a loan first. The loan
    // still ends at that write: the clipboard from before never comes back over the cut words.
    void aScreenReadersCutOrCopyEndsADictationsClipboardLoan_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("field"); // what the field holds after
        QTest::newRow("CutText") << QStringLiteral("CutText") << QStringLiteral(" these words");
        QTest::newRow("CopyText") << QStringLiteral("CopyText") << QStringLiteral("Cut these words");
    }
    void aScreenReadersCutOrCopyEndsADictationsClipboardLoan()
    {
        QFETCH(QString, method);
        QFETCH(QString, field);
        ClipboardLeaseManager *leases = m_services->clipboardLeases();
        QVERIFY(leases);
        QWidget window;
        auto *edit = new QLineEdit(QStringLiteral("Cut these words"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QGuiApplication::clipboard()->setText(QStringLiteral("what the user had copied"));
        const std::shared_ptr<ClipboardLease> lease = leases->lend(QStringLiteral("the dictated words"), std::nullopt, false);
        QVERIFY(lease);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("the dictated words"));

        // The screen reader is another process on the accessibility bus.
        QVERIFY(qh::test::screenReaderEditsText(edit, method, 0, 3));
        QCOMPARE(edit->text(), field);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Cut"));
        leases->restoreNow(*lease);
        QCOMPARE(lease->finish(), std::optional(ClipboardLease::Finish::Superseded));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Cut"));
    }

    // Messages left in a closed Message Preview wait for a dictation's paste to give the
    // clipboard back: taking it from the loan would paste them in place of the dictated words.
    void closedMessagesWaitForADictationsClipboardLoan()
    {
        ClipboardLeaseManager *leases = m_services->clipboardLeases();
        QVERIFY(leases);
        QGuiApplication::clipboard()->setText(QStringLiteral("what the user had copied"));
        const std::shared_ptr<ClipboardLease> lease =
            leases->lend(QStringLiteral("the dictated words"), std::nullopt, false);
        QVERIFY(lease);
        m_services->dictationController()->copyStackedMessages(
            {QStringLiteral("See you at noon"), QStringLiteral("Bring the keys")});
        QVERIFY(!lease->finish());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("the dictated words"));
        lease->settle(ClipboardLease::Settlement::NotConsumed);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("See you at noon Bring the keys"));
        QCOMPARE(lease->finish(), std::optional(ClipboardLease::Finish::KeptTranscript));
    }

    // One of our own panels holds the keyboard (the Message Preview, whose bubbles the user edits):
    // a dictation goes into it by a paste, as into any other application's field, rather than
    // onto the clipboard.
    void aDictationIntoOurOwnPanelIsPasted()
    {
        QVERIFY(m_services->hasFieldInsertion());
        ScratchpadPanel panel(ScratchpadPanel::Role::MessagePreview, QSize(420, 380),
                              m_services->scratchpadWiring()->desktop());
        auto *bubble = new QTextEdit(&panel);
        auto *layout = new QVBoxLayout(&panel);
        layout->addWidget(bubble);
        panel.show();
        panel.activateWindow();
        bubble->setFocus();
        QTRY_VERIFY(panel.isActiveWindow() && bubble->hasFocus());

        std::optional<InsertionResult> result;
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            result = co_await m_services->dictationInserter()->insert(QStringLiteral("Sounds good."), {}, std::nullopt,
                                                                      QUuid::createUuid(), {});
        }());
        QVERIFY(result);
        QCOMPARE(result->kind, InsertionResult::Kind::PasteCommandPosted);
        QTRY_COMPARE(bubble->toPlainText(), QStringLiteral("Sounds good."));
    }

    // What a dictation takes for secure keyboard entry: another application's password field
    // with the keyboard (the test editor's, heard over the accessibility bus), nothing once a
    // plain field took the keyboard, and our own password field while our window has it.
    void aPasswordEntryWithTheKeyboardIsSecureInput()
    {
        QVERIFY(m_services->hasFieldInsertion());
        dictation::TargetCapture *targets = m_services->dictationTargets();
        std::vector<std::unique_ptr<QProcess>> editors;
        const auto stop = qScopeGuard([&] {
            for (auto &editor : editors) {
                editor->kill();
                editor->waitForFinished();
            }
        });
        const auto startEditor = [&](const QStringList &arguments) {
            editors.push_back(std::make_unique<QProcess>());
            QProcess &editor = *editors.back();
            editor.start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), arguments);
            QByteArray output;
            while (!output.contains("ready") && editor.waitForReadyRead(10000))
                output += editor.readAllStandardOutput();
            return output.contains("ready");
        };
        // The paste engine asks it too: a paste nobody took there, a message not to send.
        QVERIFY(m_services->pasteEngine());
        const auto pasteSees = [this] { return m_services->pasteEngine()->environment().isSecureEventInputEnabled(); };
        QVERIFY(!targets->secureInputEnabled());
        QVERIFY(!pasteSees());
        QVERIFY(startEditor({QStringLiteral("--password")}));
        QTRY_VERIFY_WITH_TIMEOUT(targets->secureInputEnabled(), 20000);
        QVERIFY(pasteSees());
        QVERIFY(startEditor({QStringLiteral("--text"), QStringLiteral("Plain words")}));
        QTRY_VERIFY_WITH_TIMEOUT(!targets->secureInputEnabled(), 20000);
        QVERIFY(!pasteSees());

        QLineEdit own;
        own.setEchoMode(QLineEdit::Password);
        own.show();
        own.activateWindow();
        own.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&own));
        QVERIFY(targets->secureInputEnabled());
        QVERIFY(pasteSees());
        // The instant path asks the same question before it opens a socket for the dictation.
        QVERIFY(m_services->liveDictation()->secureEventInput());
        own.setEchoMode(QLineEdit::Normal);
        QVERIFY(!targets->secureInputEnabled());
        QVERIFY(!m_services->liveDictation()->secureEventInput());
    }

    // An application that shares nothing over AT-SPI (here the test editor kept off the
    // accessibility bus): the start of a dictation reads the text near the caret from a picture of
    // its window.
    void aWindowWithoutAccessibleTextIsReadFromTheScreen()
    {
        QVERIFY(m_services->enhancementService()->isEnabled()); // sharing, and so the screen, needs it
        QProcess editor;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        editor.setProcessEnvironment(environment);
        editor.start(QStringLiteral(QUILLHAVEN_TEST_EDITOR),
                     {QStringLiteral("--text"), QStringLiteral("The quick brown fox jumps over the lazy dog")});
        const auto stop = qScopeGuard([&] {
            editor.kill();
            editor.waitForFinished();
        });
        QVERIFY(editor.waitForStarted());
        QByteArray output;
        while (!output.contains("ready") && editor.waitForReadyRead(10000))
            output += editor.readAllStandardOutput();
        QVERIFY2(output.contains("ready"), editor.readAllStandardError().constData());

        TargetApplication application;
        application.processIdentifier = qint32(editor.processId());
        application.applicationId = QStringLiteral("quillhaven-test-editor");
        // The editor says it is ready before its window is first painted: a dictation that starts
        // before then finds nothing on the screen, a later one the editor's words.
        const auto capture = [&] {
            return QCoro::waitFor(m_services->dictationTargets()->capture(application, true, {}));
        };
        DictationTarget target;
        QTRY_VERIFY_WITH_TIMEOUT((target = capture()).context, 20000);
        QVERIFY(!target.field);
        QCOMPARE(target.context->source, InsertionContext::Source::Screen);
        QVERIFY2(target.context->before.contains(QStringLiteral("quick brown fox")), qPrintable(target.context->before));

        // While a password entry has the keyboard nothing near the caret is read, not even from
        // the screen of a window whose focus cannot be read.
        QLineEdit password;
        password.setEchoMode(QLineEdit::Password);
        password.show();
        password.activateWindow();
        password.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&password));
        target = capture();
        QCOMPARE(target.contextGate, std::optional(ContextPrivacyGate::Decision::SecureInput));
        QVERIFY(!target.context);
        QVERIFY(!target.sharesContextWithAI);
    }

    void pausedAppsFollowTheFrontmostApplication()
    {
        ActiveWindowPublisher windows;
        QVERIFY(windows.isValid());
        m_editor.start(QStringLiteral(QUILLHAVEN_TEST_EDITOR));
        QVERIFY(m_editor.waitForStarted());
        QByteArray output;
        while (!output.contains("ready") && m_editor.waitForReadyRead(10000))
            output += m_editor.readAllStandardOutput();
        QVERIFY2(output.contains("ready"), m_editor.readAllStandardError().constData());
        Window editor = 0;
        QTRY_VERIFY((editor = windows.findByName("Quillhaven Test Editor")) != 0);

        FrontmostApplicationSource *frontmost = m_services->frontmostApplication();
        windows.publish(editor);
        const auto id = frontmost->frontmostApplicationId();
        QVERIFY(id && !id->isEmpty());

        // Pausing the editor while another application is in front, then switching to it.
        PausedApps *paused = m_services->pausedApps();
        windows.publish(0);
        QTRY_VERIFY(!frontmost->frontmostApplicationId());
        paused->add(*id);
        QVERIFY(!paused->isFrontmostPaused());
        QSignalSpy changes(paused, &PausedApps::frontmostPausedChanged);
        // The scratchpad's desktop reads the same X connection: it hears the same activation.
        std::vector<std::optional<qint32>> scratchpadHeard;
        const auto watch = m_services->scratchpadWiring()->desktop().watchActivations(
            [&](std::optional<qint32> pid) { scratchpadHeard.push_back(pid); });
        windows.publish(editor);
        QTRY_VERIFY(paused->isFrontmostPaused());
        QCOMPARE(changes.count(), 1);
        QTRY_VERIFY(!scratchpadHeard.empty());
        QCOMPARE(scratchpadHeard.back(), std::optional<qint32>(qint32(m_editor.processId())));

        paused->remove(*id);
        QVERIFY(!paused->isFrontmostPaused());
    }

    // The dictation key pressed over a paused application is held back for the press: the press
    // asks whether the frontmost application is paused as it is then, and the key comes to
    // nothing until its release. Unpaused, the same press is the dictation key's.
    void pausedApplicationTakesNoDictationKey()
    {
        HotkeyWiring *hotkeys = m_services->hotkeys();
        QVERIFY2(hotkeys->isAvailable(), qPrintable(hotkeys->unavailableReason()));
        ActiveWindowPublisher windows;
        QVERIFY(windows.isValid());
        // One editor window: the one an earlier case left goes.
        m_editor.kill();
        m_editor.waitForFinished();
        m_editor.start(QStringLiteral(QUILLHAVEN_TEST_EDITOR));
        QVERIFY(m_editor.waitForStarted());
        QByteArray output;
        while (!output.contains("ready") && m_editor.waitForReadyRead(10000))
            output += m_editor.readAllStandardOutput();
        QVERIFY2(output.contains("ready"), m_editor.readAllStandardError().constData());
        Window editor = 0;
        QTRY_VERIFY((editor = windows.findByName("Quillhaven Test Editor")) != 0);
        windows.publish(editor);
        FrontmostApplicationSource *frontmost = m_services->frontmostApplication();
        QTRY_VERIFY(frontmost->frontmostApplicationId().has_value());
        const QString id = *frontmost->frontmostApplicationId();

        HotkeyManager *manager = hotkeys->manager();
        using Physical = HotkeyGestureStateMachine::Physical;
        test::X11TestInput input;
        QVERIFY(input.isValid());
        // Unpaused: the press holds the key, until the stand-in controller gives it up (the
        // listeners are installed shortly after start-up).
        QSignalSpy unpaused(m_services->hotkeyManager(), &HotkeyGesturePublisher::gestureStatePublished);
        for (int attempt = 0; attempt < 20 && unpaused.isEmpty(); ++attempt) {
            input.key("Control_R", true);
            (void)QTest::qWaitFor([&] { return !unpaused.isEmpty(); }, 250);
            input.key("Control_R", false);
        }
        QVERIFY(!unpaused.isEmpty());
        QCOMPARE(unpaused.first().at(0).toBool(), true);
        QTRY_COMPARE(manager->gestureState().physical, Physical::Idle);

        PausedApps *paused = m_services->pausedApps();
        paused->add(id);
        const auto unpause = qScopeGuard([&] { paused->remove(id); });
        QSignalSpy published(m_services->hotkeyManager(), &HotkeyGesturePublisher::gestureStatePublished);
        input.key("Control_R", true);
        QTRY_COMPARE(manager->gestureState().physical, Physical::IgnoredUntilRelease);
        input.key("Control_R", false);
        QTRY_COMPARE(manager->gestureState().physical, Physical::Idle);
        QCOMPARE(published.count(), 0);
        QCOMPARE(m_services->dictationController()->phase(), DictationPhase::Idle);
    }

    void enhancementTakesItsTokenFromTheSecretStore()
    {
        QVERIFY(m_services->accessTokens());
        QCOMPARE(m_services->enhancementService()->authorization(), static_cast<AccessTokenProvider *>(m_services->accessTokens()));
    }

    void permissionsReportTheDesktop()
    {
        const InputPermissions::Snapshot snapshot = InputPermissions::currentSnapshot();
        QVERIFY(snapshot.postEventTrusted);
        QVERIFY(snapshot.listenEventTrusted);
        QVERIFY(snapshot.audioServerReachable);
        QVERIFY(snapshot.accessibilityTrusted);
    }

    // The Permissions section's Accessibility row, as the settings wiring builds it: with the
    // session's assistive technologies off, Allow switches them on and leaves no guidance.
    void permissionsSectionSwitchesAssistiveTechnologiesOn()
    {
        SettingsWiring wiring(*m_services, nullptr, {});
        QVERIFY(platform::setAccessibilityEnabled(false));
        const auto restore = qScopeGuard([] { platform::setAccessibilityEnabled(true); });
        // As the settings coming on screen read them again.
        wiring.services().permissions->refresh();
        GeneralSettingsPane pane(generalSettingsServices(wiring.services()));
        PermissionsSettingsSection *section = pane.permissions();
        QVERIFY(section->rowTitles().contains(QStringLiteral("Accessibility")));
        section->allowAccessibility();
        QCOMPARE(section->guidance(), std::nullopt);
        QCOMPARE(platform::accessibilityEnabled(), std::optional(true));
        QVERIFY(!section->rowTitles().contains(QStringLiteral("Accessibility")));
    }

    // Menus outside the windows (the floating widget's) and the open and save dialogs open in the
    // look the user chose, read as each opens; the test desktop itself is light.
    void menusAndDialogsOutsideWindowsTakeTheChosenLook_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << QStringLiteral("dark") << true;
        QTest::newRow("light") << QStringLiteral("light") << false;
        QTest::newRow("the desktop's") << QStringLiteral("system") << false;
    }
    void menusAndDialogsOutsideWindowsTakeTheChosenLook()
    {
        QFETCH(QString, choice);
        QFETCH(bool, dark);
        QVERIFY(!isDark(resolveAppearance(AppAppearance::system, SystemAppearance::shared().values())));
        m_defaults->setValue(QString::fromLatin1(AppAppearances::settingKey), choice);
        const auto restore = qScopeGuard([this] {
            QHMenuWindow::shared().close();
            m_defaults->remove(QString::fromLatin1(AppAppearances::settingKey));
        });
        QHMenuWindow &menus = QHMenuWindow::shared();
        QHMenuItem::Action hide;
        hide.id = QStringLiteral("hide");
        hide.title = QStringLiteral("Hide");
        menus.show({QHMenuItem{hide}}, QPoint(200, 200), [] {});
        QVERIFY(menus.popup(0));
        QCOMPARE(isDark(AppAppearanceAnchor::appearanceOf(menus.popup(0))), dark);
        // An open dialog made now: the toolkit's own in the chosen look, the desktop's for its own.
        QFileDialog dialog;
        AppAppearances::prepareDialog(dialog);
        QCOMPARE(dialog.testOption(QFileDialog::DontUseNativeDialog), choice != QStringLiteral("system"));
        QCOMPARE(isDark(AppAppearanceAnchor::appearanceOf(&dialog)), dark);
        QCOMPARE(dialog.palette().color(QPalette::Window).lightness() < 128, dark);
    }

    // The pointing-hand setting reaches windows that no window root hands it to: the menus
    // outside the windows (the widget's microphone menu, the editor's) and any window of its own.
    void windowsOutsideTheMainOnesFollowThePointerSetting()
    {
        const QString key = QHPointerPreference::settingsKey;
        const auto restore = qScopeGuard([this, key] {
            QHMenuWindow::shared().close();
            m_defaults->remove(key);
        });
        QWidget window;
        QWidget button(&window);
        QHPointerModifier::attach(&button);
        QVERIFY(QHPointerModifier::showsHand(&button));
        m_defaults->setValue(key, false);
        QVERIFY(!QHPointerModifier::showsHand(&button));
        QCOMPARE(button.testAttribute(Qt::WA_SetCursor) && button.cursor().shape() == Qt::PointingHandCursor, false);
        QHMenuWindow &menus = QHMenuWindow::shared();
        QHMenuItem::Action hide;
        hide.id = QStringLiteral("hide");
        hide.title = QStringLiteral("Hide");
        menus.show({QHMenuItem{hide}}, QPoint(200, 200), [] {});
        QVERIFY(menus.popup(0));
        QVERIFY(!env::value(menus.popup(0), qhPointerCursor));
        m_defaults->setValue(key, true);
        QVERIFY(QHPointerModifier::showsHand(&button));
    }

    void dictationCuesPlay()
    {
        // "message-new-instant" of the freedesktop theme lasts 1.025 s.
        const auto length = m_services->sounds()->playStartCue();
        QVERIFY(length);
        QVERIFY2(qAbs(*length - 1.025) < 0.01, qPrintable(QString::number(*length)));
    }

    void servicesShutDownCleanly()
    {
        QSignalSpy hotkeysGone(m_services->hotkeys(), &QObject::destroyed);
        QSignalSpy inputGone(m_services->audioInputManager(), &QObject::destroyed);
        QSignalSpy recordingGone(m_services->recordingController(), &QObject::destroyed);
        QSignalSpy pausedGone(m_services->pausedApps(), &QObject::destroyed);
        m_services->hotkeyManager()->releaseFnForTermination();
        m_services.reset();
        QCOMPARE(hotkeysGone.count(), 1);
        QCOMPARE(inputGone.count(), 1);
        QCOMPARE(recordingGone.count(), 1);
        QCOMPARE(pausedGone.count(), 1);
        // The key grabs went with them: another root can take the dictation key again.
        m_services = std::make_unique<AppServices>(*m_defaults, false);
        QVERIFY2(m_services->hotkeys()->isAvailable(), qPrintable(m_services->hotkeys()->unavailableReason()));
        m_services.reset();
    }

    // Assistive technologies off as the application starts, and turned on while it runs (the
    // permissions step's "Allow…"): dictations paste into fields all along, and the next one
    // reads the focused field without a restart; turned off again, nothing is read.
    void assistiveTechnologiesTurnedOnWhileRunningReachDictation()
    {
        QProcess editor;
        editor.start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), {QStringLiteral("--text"), QStringLiteral("Plain words")});
        const auto stop = qScopeGuard([&] {
            editor.kill();
            editor.waitForFinished();
            platform::setAccessibilityEnabled(true);
        });
        QByteArray output;
        while (!output.contains("ready") && editor.waitForReadyRead(10000))
            output += editor.readAllStandardOutput();
        QVERIFY(output.contains("ready"));
        QVERIFY(platform::setAccessibilityEnabled(false));
        AppServices services(*m_defaults, false);
        QVERIFY(services.hasFieldInsertion());
        QVERIFY(!dynamic_cast<dictation::ClipboardOnlyInserter *>(services.dictationInserter()));

        TargetApplication application;
        application.processIdentifier = qint32(editor.processId());
        application.applicationId = QStringLiteral("quillhaven-test-editor");
        const auto field = [&] {
            return QCoro::waitFor(services.dictationTargets()->capture(application, true, {})).field;
        };
        QVERIFY(!field());
        QVERIFY(platform::setAccessibilityEnabled(true));
        QTRY_VERIFY_WITH_TIMEOUT(field(), 20000);
        QVERIFY(platform::setAccessibilityEnabled(false));
        QVERIFY(!field());
    }

    // A screen reader on with IsEnabled off: the toolkits expose their fields for either switch,
    // so dictation reads the focused field then too, and the permissions say accessibility is on.
    void aScreenReaderAloneLetsDictationReadTheField()
    {
        const auto setScreenReader = [](bool on) {
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                               QStringLiteral("org.freedesktop.DBus.Properties"),
                                                               QStringLiteral("Set"));
            call << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled")
                 << QVariant::fromValue(QDBusVariant(QVariant(on)));
            return QDBusConnection::sessionBus().call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
        };
        QProcess editor;
        editor.start(QStringLiteral(QUILLHAVEN_TEST_EDITOR), {QStringLiteral("--text"), QStringLiteral("Plain words")});
        const auto stop = qScopeGuard([&] {
            editor.kill();
            editor.waitForFinished();
            setScreenReader(false);
            platform::setAccessibilityEnabled(true);
        });
        QByteArray output;
        while (!output.contains("ready") && editor.waitForReadyRead(10000))
            output += editor.readAllStandardOutput();
        QVERIFY(output.contains("ready"));
        // As a session starts whose screen reader was left on: the launcher takes the two
        // switches from their own settings, IsEnabled off (the desktop's default) and the screen
        // reader on. Turning the screen reader on also turns IsEnabled on, so it goes off after.
        QVERIFY(setScreenReader(true));
        QVERIFY(platform::setAccessibilityEnabled(false));
        QCOMPARE(platform::accessibilityEnabled(), std::optional(false));
        QCOMPARE(platform::accessibilityStatus(QStringLiteral("ScreenReaderEnabled")), std::optional(true));
        AppServices services(*m_defaults, false);

        TargetApplication application;
        application.processIdentifier = qint32(editor.processId());
        application.applicationId = QStringLiteral("quillhaven-test-editor");
        const auto field = [&] {
            return QCoro::waitFor(services.dictationTargets()->capture(application, true, {})).field;
        };
        QTRY_VERIFY_WITH_TIMEOUT(field(), 20000);
        QVERIFY(InputPermissions::currentSnapshot().accessibilityTrusted);
    }

    // A sound server that starts after the application (or comes back after a restart) is
    // found: its microphones are listed and recorded from, with nothing restarted by the user.
    void findsASoundServerThatComesLater()
    {
        test::PrivateSoundServer server(m_home.filePath(QStringLiteral("late-server")));
        server.serve();
        AppServices services(*m_defaults, false);
        QVERIFY(!services.hasSoundServer());
        QVERIFY(services.audioInputManager()->availableDevices().isEmpty());

        const auto listsTheMicrophone = [&] {
            const auto inputs = services.audioInputManager();
            return inputs->systemDefaultDevice() && inputs->systemDefaultDevice()->uid == QLatin1String("virtual_mic");
        };
        for (const char *when : {"started late", "started again"}) {
            QCOMPARE(server.start(), QString());
            QTRY_VERIFY2_WITH_TIMEOUT(listsTheMicrophone(), when, 20000);
            QVERIFY(services.hasSoundServer());
            std::optional<Result<QString>> started;
            QCoro::waitFor([&]() -> QCoro::Task<void> {
                started.emplace(co_await services.recordingController()->startRecording(services.audioInputManager()->systemDefaultDevice()->id));
            }());
            QVERIFY2(started && started->ok(), when);
            QVERIFY(QCoro::waitFor(services.recordingController()->stopRecording()));
            server.stop();
            QTRY_VERIFY2(services.audioInputManager()->availableDevices().isEmpty(), when);
        }
    }

    // The settings ask whether the sound server is reachable each time they open, and Home asks
    // too: the answer is the services' own connection's. A check that connected on its own
    // waited on the main thread for a server that takes connections without answering (one
    // started by its socket, still coming up after a restart): 5 s a check, twice for every
    // opening of the settings.
    void permissionCheckAsksTheServicesConnection()
    {
        test::PrivateSoundServer server(m_home.filePath(QStringLiteral("checked-server")));
        server.serve();
        QCOMPARE(server.start(), QString());
        AppServices services(*m_defaults, false);
        QVERIFY(services.hasSoundServer());
        // A connection made from now on would find no server.
        qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + m_home.filePath(QStringLiteral("nowhere/native"))));
        QVERIFY(InputPermissions::currentSnapshot().audioServerReachable);
        server.stop();
        QTRY_VERIFY(!InputPermissions::currentSnapshot().audioServerReachable);
    }

    void startsWithoutTheDesktopServices()
    {
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray pulse = qgetenv("PULSE_SERVER");
        qputenv("DISPLAY", ":9999");
        qputenv("PULSE_SERVER", QFile::encodeName(m_home.filePath(QStringLiteral("no-such-server"))));
        auto restore = qScopeGuard([&] {
            qputenv("DISPLAY", display);
            qputenv("PULSE_SERVER", pulse);
        });

        AppServices services(*m_defaults, false);
        // No X server: dictations name the application alone and end on the clipboard.
        QVERIFY(!services.hasFieldInsertion());
        QVERIFY(dynamic_cast<dictation::ApplicationOnlyTargets *>(services.dictationTargets()));
        QVERIFY(dynamic_cast<dictation::ClipboardOnlyInserter *>(services.dictationInserter()));
        QVERIFY(!services.writingContextPreferences());
        QVERIFY(!services.hotkeys()->isAvailable());
        QVERIFY(!services.hotkeys()->unavailableReason().isEmpty());
        QVERIFY(!services.hotkeyManager()->isDictationKeyPressed());
        QVERIFY(!services.hasSoundServer());
        QVERIFY(services.audioInputManager()->availableDevices().isEmpty());
        QVERIFY(!services.frontmostApplication()->frontmostApplicationId());
        QVERIFY(!services.pausedApps()->isFrontmostPaused());

        // Recording reports the missing microphone instead of failing hard.
        std::optional<Result<QString>> started;
        QCoro::waitFor([&]() -> QCoro::Task<void> { started.emplace(co_await services.recordingController()->startRecording(1)); }());
        QVERIFY(started && !started->ok());
        QVERIFY(!services.recordingController()->isRecording());

        const InputPermissions::Snapshot snapshot = InputPermissions::currentSnapshot();
        QVERIFY(!snapshot.postEventTrusted);
        QVERIFY(!snapshot.listenEventTrusted);
        QVERIFY(!snapshot.audioServerReachable);
        QVERIFY(!services.sounds()->playStartCue());
    }
};

QTEST_MAIN(tst_AppServices)
#include "tst_AppServices.moc"

// The dictation key's name as the service root, the settings and the main window compose them,
// on the display of scripts/test-env (the custom chord is an X11 global shortcut): with the custom
// option, a chord recorded or cleared in the General pane changes the pane's hint and Home's
// empty history together; with Fn chosen on a display where no key reports Fn, neither Home nor
// the welcome back names Fn.
#include "app/AppServices.h"
#include "app/HotkeyWiring.h"
#include "app/MainWindow.h"
#include "app/SettingsWiring.h"
#include "core/AppDefaults.h"
#include "input/HotkeyManager.h"
#include "platform/x11/X11InputObserver.h"
#include "shell/InteractiveTourController.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/lists/PageMessageView.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/main/home/HomePage.h"
#include "ui/main/settings/GeneralSettingsPane.h"
#include "ui/main/settings/SettingsModalView.h"
#include "ui/main/settings/ShortcutRecorder.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/main/shell/ModalOverlay.h"
#include "ui/onboarding/announcements/MainWindowAnnouncements.h"
#include "ui/onboarding/announcements/WhatsNewSheets.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

#include <X11/Xlib.h>

using namespace qh;

class tst_DictationKeyComposition : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<SettingsWiring> m_settings;
    std::unique_ptr<MainWindow> m_window;

    MainWindowView &view() const { return *m_window->content(); }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")),
                                                   QStringLiteral("org.quillhaven.Tests"));
        m_defaults->setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        m_defaults->setValue(InteractiveTourController::appTourVersionKey, 1);
        m_defaults->setValue(InteractiveTourController::meetingsTourVersionKey, 1);
        m_services = std::make_unique<AppServices>(*m_defaults, false);
        m_settings = std::make_unique<SettingsWiring>(*m_services, nullptr, [] {});
        m_window = std::make_unique<MainWindow>(*m_defaults, nullptr, m_services->announcementCenter());
        m_window->setSettingsWiring(m_settings.get());
        m_window->setServices(m_services.get());
        m_window->resize(MainWindow::defaultSize);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(m_window->content());
        QCoreApplication::processEvents();
        view().dismissModal();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_settings.reset();
        m_services.reset();
        m_defaults.reset();
    }

    void homeAndSettingsNameTheRecordedKey()
    {
        HotkeyManager *keys = m_services->hotkeys() ? m_services->hotkeys()->manager() : nullptr;
        QVERIFY(keys);
        NamedShortcuts *shortcuts = m_settings->services().shortcuts;
        QVERIFY2(shortcuts, "no display for the global shortcuts: run the test through scripts/test-env");
        const QString name = QString::fromLatin1(HotkeyManager::toggleShortcutName);
        shortcuts->clear(name);
        keys->setSelectedHotkey(HotkeyOption::Custom);
        view().setSelectedPage(SidebarPage::Home);
        HomePage *home = nullptr;
        QTRY_VERIFY((home = view().findChild<HomePage *>()) && home->isVisible());
        const auto homeText = [home] {
            return home->emptyView() ? home->emptyView()->emptyState()->message().value_or(QString()) : QString();
        };
        view().openGeneralSettings();
        auto *modal = view().findChild<SettingsModalView *>();
        QVERIFY(modal);
        QTRY_VERIFY(modal->isVisible());
        auto *pane = modal->pane() ? modal->pane()->findChild<GeneralSettingsPane *>() : nullptr;
        QVERIFY(pane);
        const QString unnamed = QStringLiteral("Dictate in any app and your transcripts appear here.");
        QCOMPARE(pane->keyHint(), QStringLiteral("No key chosen yet."));
        QCOMPARE(homeText(), unnamed);

        constexpr quint32 f9 = 0xffc6; // XK_F9: a function key needs no modifier
        QVERIFY(shortcuts->record(name, f9, 0));
        const QString chord = shortcuts->description(name).value_or(QString());
        QVERIFY(!chord.isEmpty());
        QCOMPARE(pane->keyHint(), QStringLiteral("Hold %1 and speak.").arg(chord));
        QCOMPARE(homeText(), QStringLiteral("Hold %1 and speak in any app. Your transcripts appear here.").arg(chord));

        shortcuts->clear(name);
        QCOMPARE(pane->keyHint(), QStringLiteral("No key chosen yet."));
        QCOMPARE(homeText(), unnamed);
    }

    // Fn where no key of the display reports it (the test display has none): Home's alert counts
    // it as no key, and neither the empty history under it nor the welcome back tells anyone to
    // hold Fn.
    void noPageNamesAnFnThatNoKeyReports()
    {
        HotkeyManager *keys = m_services->hotkeys() ? m_services->hotkeys()->manager() : nullptr;
        QVERIFY(keys);
        view().dismissModal();
        view().setSelectedPage(SidebarPage::Home);
        HomePage *home = nullptr;
        QTRY_VERIFY((home = view().findChild<HomePage *>()) && home->isVisible());
        keys->setSelectedHotkey(HotkeyOption::Fn);
        // Set up as the user would; the tap then finds no key that sends Fn.
        keys->authorizeFnSystemAction();
        QTRY_VERIFY_WITH_TIMEOUT(keys->fnMonitoringStatus().isFailed(FnHotkeyFailureReason::EventTapUnavailable), 20000);
        QVERIFY(home->emptyView());
        QTRY_COMPARE(home->emptyView()->emptyState()->message().value_or(QString()),
                     QStringLiteral("Dictate in any app and your transcripts appear here."));
        // The welcome back with nothing new names the key to hold: not Fn either.
        MainWindowAnnouncement welcome;
        welcome.kind = MainWindowAnnouncement::Kind::WelcomeBack;
        QVERIFY(view().modals().present(AppModal::of(AppModal::Kind::announcement, QVariant::fromValue(welcome))));
        auto *card = qobject_cast<WelcomeBackView *>(view().card());
        QVERIFY(card);
        QCOMPARE(card->message(),
                 QStringLiteral("Hold your dictation key in any app, talk, and let go. Your words are typed where the cursor is."));
        view().dismissModal();
        keys->setSelectedHotkey(HotkeyOption::RightControl);
    }
    // Under sway the dictation key comes from the user's own binding lines: they name the keysym
    // the key reports, so on a layout that makes the right Alt key AltGr the binding still fires.
    void swayBindingNamesTheKeyTheLayoutReports_data()
    {
        QTest::addColumn<bool>("altGrLayout");
        QTest::addColumn<QString>("keysym");
        QTest::newRow("right Alt reports Alt_R") << false << QStringLiteral("Alt_R");
        QTest::newRow("right Alt is AltGr") << true << QStringLiteral("ISO_Level3_Shift");
    }

    void swayBindingNamesTheKeyTheLayoutReports()
    {
        QFETCH(bool, altGrLayout);
        QFETCH(QString, keysym);
        HotkeyWiring *wiring = m_services->hotkeys();
        QVERIFY2(wiring && wiring->inputObserver(), "no display for the hotkeys: run the test through scripts/test-env");
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
        const auto close = qScopeGuard([dpy] { XCloseDisplay(dpy); });
        const int rightAlt = XKeysymToKeycode(dpy, XStringToKeysym("Alt_R"));
        QVERIFY(rightAlt > 0);
        int perCode = 0;
        KeySym *old = XGetKeyboardMapping(dpy, static_cast<KeyCode>(rightAlt), 1, &perCode);
        std::vector<KeySym> saved(old, old + perCode);
        XFree(old);
        if (altGrLayout) {
            KeySym altGr = XStringToKeysym("ISO_Level3_Shift");
            XChangeKeyboardMapping(dpy, rightAlt, 1, &altGr, 1);
            XSync(dpy, False);
        }
        const auto restore = qScopeGuard([&] {
            XChangeKeyboardMapping(dpy, rightAlt, perCode, saved.data(), 1);
            XSync(dpy, False);
            wiring->inputObserver()->sync();
        });
        wiring->inputObserver()->sync(); // the observer has read the layout

        const QByteArray session = qgetenv("XDG_SESSION_TYPE");
        const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("XDG_CURRENT_DESKTOP", "sway");
        const auto environment = qScopeGuard([&] {
            session.isNull() ? qunsetenv("XDG_SESSION_TYPE") : qputenv("XDG_SESSION_TYPE", session);
            desktop.isNull() ? qunsetenv("XDG_CURRENT_DESKTOP") : qputenv("XDG_CURRENT_DESKTOP", desktop);
        });
        wiring->manager()->setSelectedHotkey(HotkeyOption::RightOption);
        const auto back = qScopeGuard([wiring] { wiring->manager()->setSelectedHotkey(HotkeyOption::RightControl); });
        const QStringList lines = wiring->keyLayerStatus().bindingLines;
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.first().startsWith(QStringLiteral("bindsym --no-repeat %1 exec ").arg(keysym)), qPrintable(lines.first()));
        QVERIFY2(lines.last().startsWith(QStringLiteral("bindsym --release %1 exec ").arg(keysym)), qPrintable(lines.last()));
    }
};

QTEST_MAIN(tst_DictationKeyComposition)
#include "tst_DictationKeyComposition.moc"

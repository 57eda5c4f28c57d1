// The application's top-level windows as a screen reader's window list finds them over the
// accessibility bus: each a window ("frame"), named by the title the desktop shows. A plain
// QWidget top level would be a "filler", which window-title and window-list commands pass over.

#include "app/MainWindow.h"

#include "core/AppDefaults.h"
#include "dictation/controller/DictationPorts.h"
#include "scratchpad/session/ScratchpadInputFocus.h"
#include "ui/meetings/notepad/MeetingNotepadPanel.h"
#include "ui/onboarding/container/PermissionGuide.h"
#include "ui/scratchpad/views/StackedMessagePreviewWindow.h"
#include "ui/scratchpad/windows/ScratchpadPanel.h"
#include "ui/widget/control/FloatingWidgetManager.h"

#include "atspi/AtspiTestTree.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace qh;
using namespace qh::test;

namespace {

// A desktop on which nothing happens: the answers are constants and the watchers never call back,
// so a window under test sees no outside event.
class QuietDesktop final : public ScratchpadDesktopEvents {
public:
    // Time stands still at 1.
    double now() const override { return 1; }
    // Differs from ownProcess(), 7 against 8, so another application seems to be in front at any
    // moment.
    std::optional<qint32> frontmostProcess() const override { return 7; }
    qint32 ownProcess() const override { return 8; }
    std::optional<quint32> pasteKeycode() const override { return 55; }
    // The callback is dropped. The handle returned is still not null, as a caller may expect of a
    // watch that was set up.
    Watch watchMouseDowns(std::function<void(double)>) override { return std::make_shared<int>(); }
    Watch watchActivations(std::function<void(std::optional<qint32>)>) override { return std::make_shared<int>(); }
    Watch watchKeyPresses(std::function<void(const KeyStroke &)>) override { return std::make_shared<int>(); }
};

// Adds nothing: the base class's own behaviour is enough to build the floating widget's panel.
class PlainPlatform final : public widget::FloatingWidgetPlatform {};

// Selects in the test's switch which window a row builds.
enum class Window { Main, ScratchpadNote, MessagePreview, MeetingNotepad, FloatingWidget, PermissionGuide };

} // namespace

// The tests share no members; each builds its windows and their settings file afresh.
class tst_WindowReading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachWindowIsAFrameNamedByItsTitle_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<QString>("name");
        // The name serves twice: it is what the accessibility tree is asked for and what the
        // answer has to be.
        QTest::newRow("main window") << Window::Main << QStringLiteral("Quillhaven");
        QTest::newRow("scratchpad note") << Window::ScratchpadNote << QStringLiteral("Scratchpad");
        QTest::newRow("message preview") << Window::MessagePreview << QStringLiteral("Message Preview");
        QTest::newRow("meeting notepad") << Window::MeetingNotepad << QStringLiteral("Notepad");
        // Never focused, still a window a reader can find.
        QTest::newRow("floating widget") << Window::FloatingWidget << QStringLiteral("Quillhaven Widget");
        QTest::newRow("permission guide") << Window::PermissionGuide << QStringLiteral("Turn it on in Settings");
    }

    void eachWindowIsAFrameNamedByItsTitle()
    {
        QFETCH(Window, window);
        QFETCH(QString, name);
        QTemporaryDir dir;
        // The settings, desktop and platform are declared before the windows built with them, so
        // they are destroyed after them.
        AppDefaults defaults(dir.filePath(QStringLiteral("w.conf")), QStringLiteral("Test"));
        QuietDesktop desktop;
        PlainPlatform platform;
        // Holds the window for every row but the message preview, whose class is kept in a pointer
        // of its own and shows itself.
        std::unique_ptr<QWidget> shown;
        std::unique_ptr<StackedMessagePreviewWindow> preview;
        switch (window) {
        case Window::Main: shown = std::make_unique<MainWindow>(defaults); break;
        case Window::ScratchpadNote:
            shown = std::make_unique<ScratchpadPanel>(ScratchpadPanel::Role::Note, QSize(500, 420), desktop);
            break;
        case Window::MessagePreview:
            preview = std::make_unique<StackedMessagePreviewWindow>(desktop, &defaults, [](QStringList, dictation::StackedMessagePreview) {},
                                                                   [](QStringList) {});
            // show() reports whether the preview came up; if it did not, the row ends here and not
            // after the long wait below.
            QVERIFY(preview->show(dictation::StackedMessagePreview{QUuid::createUuid(), QUuid::createUuid(),
                                                                   {QStringLiteral("Hello")}, {}, std::nullopt}));
            break;
        case Window::MeetingNotepad: shown = std::make_unique<MeetingNotepadWindow>(); break;
        case Window::FloatingWidget: shown = std::make_unique<widget::FloatingWidgetPanel>(platform, false); break;
        case Window::PermissionGuide: shown = std::make_unique<PermissionGuidePanel>(); break;
        }
        // Null only in the message preview's row.
        if (shown)
            shown->show();
        std::pair<QString, QString> read;
        // The expression is evaluated again on each try and stores its result, so `read` holds the
        // last answer: role first, name second. An empty role means not found yet. Events are
        // handled between the tries, for up to 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((read = readOwnWindow(name)).first.size() > 0, 15000);
        // A "filler" also has a role and ends the wait above, so it is this comparison that
        // rejects it.
        QCOMPARE(read.first, QStringLiteral("frame"));
        QCOMPARE(read.second, name);
    }

    // Minimised, a window is named by its icon text, which the toolkit leaves empty: the window
    // list would read no name for it.
    void aMinimisedWindowKeepsItsTitle()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("w.conf")), QStringLiteral("Test"));
        MainWindow window(defaults);
        window.show();
        // The window is shown and exposed before it is minimised, so the change starts from an
        // ordinary window on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setWindowState(Qt::WindowMinimized);
        // Without this check a window that stayed open would pass below and show nothing about
        // minimised ones.
        QVERIFY(window.isMinimized());
        std::pair<QString, QString> read;
        // The title is what the window is asked for by, so one that lost its name should not turn
        // up within the 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((read = readOwnWindow(QStringLiteral("Quillhaven"))).first.size() > 0, 15000);
        QCOMPARE(read.first, QStringLiteral("frame"));
    }
};

// Supplies main(): it creates the application object and runs the slots above.
QTEST_MAIN(tst_WindowReading)
#include "tst_WindowReading.moc"

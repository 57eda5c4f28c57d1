// The widget's window under a window manager: above a focused full-screen window, with its drag
// overlay above it.
#include "doubles/FixedDictation.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WidgetPlatform.h"

#include "doubles/FixedMeetingCoordinator.h"
#include "doubles/FixedMeetingNotepad.h"
#include "core/Clock.h"
#include "shell/DictationActivity.h"
#include "ui/widget/control/FloatingWidgetManager.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <X11/Xlib.h>

using namespace qh;

namespace {

// The root's child that holds `w`: the window itself, or the window manager's frame around it.
Window topOf(Display *dpy, Window w)
{
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, w, &root, &parent, &children, &n))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return w;
        w = parent;
    }
}

// Where a window stands among the root's children, bottom first; -1 when it is not there.
int stackIndex(Display *dpy, Window w)
{
    const Window top = topOf(dpy, w);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n))
        return -1;
    int found = -1;
    for (unsigned int i = 0; i < n; ++i) {
        if (children[i] == top)
            found = int(i);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

class tst_X11PanelOverFullScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void widgetStaysAboveAFocusedFullScreenWindow()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X11 platform");
        auto platform = std::make_shared<x11::X11WidgetPlatform>(x11::X11Connection::open(), [] { return false; });
        FixedDictation controller; // idle throughout
        ManualClock clock;
        widget::FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        deps.clock = &clock;
        deps.onboarding = widget::WidgetOnboardingPresence::completed;
        deps.platform = platform;
        widget::FloatingWidgetManager manager(std::move(deps));
        QWidget *panel = manager.panel();
        QTRY_VERIFY(panel->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(panel));

        // A video or a slide show: full screen and focused, raised by the window manager.
        QWidget full;
        full.showFullScreen();
        full.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&full));
        QTRY_VERIFY(QApplication::activeWindow() == &full);
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
        const Window panelWindow = Window(panel->winId());
        const Window fullWindow = Window(full.winId());
        QTRY_VERIFY(stackIndex(dpy, fullWindow) >= 0);
        // The widget shows itself again (a dictation starting) and must be seen over it.
        manager.refreshVisibility(QStringLiteral("dictation shown"));
        QTRY_VERIFY2(stackIndex(dpy, panelWindow) > stackIndex(dpy, fullWindow), "the widget is behind the full-screen window");

        // Dragging: a refresh meanwhile raises the widget, and the overlay stays above it.
        const QPoint centre = panel->geometry().center();
        manager.beginDrag(QPointF(centre));
        QVERIFY(manager.dragOverlay());
        QVERIFY(QTest::qWaitForWindowExposed(manager.dragOverlay()));
        const Window overlayWindow = Window(manager.dragOverlay()->winId());
        manager.showLocalNotice(WidgetNotification::hiddenForAnHour());
        QTRY_VERIFY2(stackIndex(dpy, overlayWindow) > stackIndex(dpy, panelWindow), "the drag overlay is below the widget");
        QVERIFY(stackIndex(dpy, panelWindow) > stackIndex(dpy, fullWindow));
        manager.cancelDrag();
        XCloseDisplay(dpy);
    }

    // The outline of where the notepad will open stays below the widget, even over it.
    void notepadPreviewStaysBelowTheWidget()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X11 platform");
        auto platform = std::make_shared<x11::X11WidgetPlatform>(x11::X11Connection::open(), [] { return false; });
        FixedDictation controller; // idle throughout
        ManualClock clock;
        widget::FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        deps.clock = &clock;
        deps.onboarding = widget::WidgetOnboardingPresence::completed;
        deps.platform = platform;
        widget::FloatingWidgetManager manager(std::move(deps));
        QWidget *panel = manager.panel();
        QTRY_VERIFY(panel->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        widget::FixedMeetingCoordinator meetings;
        widget::FixedMeetingNotepad notepad;
        notepad.frame = panel->geometry().adjusted(-40, -300, 40, -20); // its foot behind the widget
        manager.bindMeetings(&meetings, &notepad, {});
        manager.state().previewNotepad(true);
        QWidget *preview = manager.notepadPreview().panel();
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
        QTRY_VERIFY2(stackIndex(dpy, Window(panel->winId())) > stackIndex(dpy, Window(preview->winId())),
                     "the notepad preview covers the widget");
        XCloseDisplay(dpy);
    }
};

QTEST_MAIN(tst_X11PanelOverFullScreen)
#include "tst_X11PanelOverFullScreen.moc"

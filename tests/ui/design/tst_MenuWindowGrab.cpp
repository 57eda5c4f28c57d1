// The menu window on a real X server (scripts/test-env's Xvfb): its popup grab closes it on a
// click elsewhere, and the X input focus stays with the window that had it throughout.
#include "ui/design/overlays/QHMenuWindow.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

using namespace qh;

namespace {

struct DisplayCloser {
    void operator()(Display *d) const { XCloseDisplay(d); }
};

// A connection of the test's own, as another client would see the server.
class XProbe {
public:
    XProbe()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    bool isOpen() const { return m_display != nullptr; }
    Window focus() const
    {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(m_display.get(), &w, &revert);
        return w;
    }
    // Gives the keyboard focus to `window`, as a compositor's X window manager does when the
    // user activates a window X11 knows nothing of (a Wayland-native one).
    void setFocus(Window window)
    {
        XSetInputFocus(m_display.get(), window, RevertToPointerRoot, CurrentTime);
        XFlush(m_display.get());
    }
    // A window of this client's own: another application's, as the server sees it.
    Window makeWindow()
    {
        const Window w = XCreateSimpleWindow(m_display.get(), DefaultRootWindow(m_display.get()), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(m_display.get(), w);
        XSync(m_display.get(), False);
        return w;
    }
    void click(QPoint global, unsigned button)
    {
        XTestFakeMotionEvent(m_display.get(), -1, global.x(), global.y(), CurrentTime);
        XTestFakeButtonEvent(m_display.get(), button, True, CurrentTime);
        XTestFakeButtonEvent(m_display.get(), button, False, CurrentTime);
        XFlush(m_display.get());
    }

private:
    std::unique_ptr<Display, DisplayCloser> m_display;
};

// Counts the presses that reach it.
class PressCounter final : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

} // namespace

class tst_MenuWindowGrab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aClickElsewhereClosesAndTheFocusStays_data()
    {
        QTest::addColumn<unsigned>("button");
        QTest::newRow("left") << 1u;
        QTest::newRow("right") << 3u;
    }
    void aClickElsewhereClosesAndTheFocusStays()
    {
        QFETCH(unsigned, button);
        XProbe x;
        QVERIFY2(x.isOpen(), "no X display");

        // The user's window, an editor with the keyboard focus.
        QWidget editor;
        editor.setGeometry(40, 40, 400, 300);
        auto *field = new QLineEdit(&editor);
        field->setGeometry(10, 10, 380, 30);
        auto *target = new PressCounter(&editor);
        target->setGeometry(100, 100, 200, 180);
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        field->setFocus();
        const Window editorWindow = Window(editor.winId());
        QTRY_COMPARE(x.focus(), editorWindow);

        QHMenuWindow menu;
        int closed = 0;
        const QList<QHMenuItem> items{
            QHMenuItem{QHMenuItem::Action{"hide", "Hide for an hour", {}, {}, {}, false, true, [] {}}},
            QHMenuItem{QHMenuItem::Action{"settings", "Settings", {}, {}, {}, false, true, [] {}}}};
        menu.show(items, QPoint(600, 300), [&] { ++closed; });
        QHMenuWindowPopup *popup = menu.popup(0);
        QVERIFY(popup);
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QTest::qWait(100); // let the popup's grab settle on the server
        QCOMPARE(x.focus(), editorWindow);

        x.click(editor.mapToGlobal(QPoint(200, 200)), button);
        QTRY_VERIFY_WITH_TIMEOUT(!menu.isOpen(), 10000);
        QCOMPARE(closed, 1);
        QTest::qWait(100);
        QCOMPARE(closed, 1);
        // The click only closes the menu: it reaches nothing under it.
        QCOMPARE(target->presses, 0);
        QCOMPARE(x.focus(), editorWindow);
    }

    // A click in a Wayland-native window reaches no X client, not even through the popup's grab:
    // what XWayland's clients see of it is the compositor's window manager taking the keyboard
    // focus from the window that had it. The menu goes with that focus.
    void theFocusGoingElsewhereCloses_data()
    {
        QTest::addColumn<int>("to"); // 0: the pointer's root (wlroots), 1: none, 2: another client's window (mutter, KWin)
        QTest::newRow("pointer root") << 0;
        QTest::newRow("none") << 1;
        QTest::newRow("another client's window") << 2;
    }
    void theFocusGoingElsewhereCloses()
    {
        QFETCH(int, to);
        XProbe x;
        QVERIFY2(x.isOpen(), "no X display");
        QWidget editor;
        editor.setGeometry(40, 40, 400, 300);
        auto *field = new QLineEdit(&editor);
        field->setGeometry(10, 10, 380, 30);
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        field->setFocus();
        const Window editorWindow = Window(editor.winId());
        QTRY_COMPARE(x.focus(), editorWindow);
        const Window elsewhere = to == 0 ? Window(PointerRoot) : to == 1 ? Window(None) : x.makeWindow();

        QHMenuWindow menu;
        int closed = 0;
        menu.show({QHMenuItem{QHMenuItem::Action{"hide", "Hide for an hour", {}, {}, {}, false, true, [] {}}}},
                  QPoint(600, 300), [&] { ++closed; });
        QVERIFY(QTest::qWaitForWindowExposed(menu.popup(0)));
        QTest::qWait(300); // the popup's grab settled, and whatever focus events it brought
        QVERIFY(menu.isOpen());

        x.setFocus(elsewhere);
        QTRY_VERIFY_WITH_TIMEOUT(!menu.isOpen(), 5000);
        QTest::qWait(100);
        QCOMPARE(closed, 1);
    }
};

QTEST_MAIN(tst_MenuWindowGrab)
#include "tst_MenuWindowGrab.moc"

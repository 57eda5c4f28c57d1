// The floating widget's window under the headless sway of scripts/test-env
// (QUILLHAVEN_TEST_WAYLAND=sway), through XWayland as the application runs there.
#include "doubles/FixedDictation.h"
#include "platform/wayland/CompositorDesktop.h"
#include "platform/wayland/SwayWindows.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WidgetPlatform.h"
#include "testenv/TestEnvRelaunch.h"
#include "shell/DictationActivity.h"
#include "ui/design/overlays/QHMenuWindow.h"
#include "ui/widget/control/FloatingWidgetManager.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <memory>

#include <wayland-client.h>

using namespace qh;

namespace {

QByteArray swaymsg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("swaymsg"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The window sway manages for a title, as `swaymsg -t get_tree` has it.
std::optional<QJsonObject> managedWindow(const QJsonObject &node, const QString &title)
{
    if (node.value(QStringLiteral("name")).toString() == title)
        return node;
    for (const char *key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node.value(QLatin1String(key)).toArray()) {
            if (auto found = managedWindow(child.toObject(), title))
                return found;
        }
    }
    return std::nullopt;
}

// The presses the panel takes, in global coordinates, and its releases.
class PressRecorder final : public QObject {
public:
    std::vector<QPoint> presses;
    int releases = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            presses.push_back(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        else if (event->type() == QEvent::MouseButtonRelease)
            ++releases;
        return false;
    }
};

// The compositor's own pointer: headless sway has no pointer device, so a virtual one
// (zwlr_virtual_pointer_v1) is made. Only the requests used here are described, in the protocol's
// order: motion, motion_absolute, button, axis, frame.
extern "C" {
const wl_interface *const noTypes[5] = {};
const wl_message pointerRequests[] = {{"motion", "uff", const_cast<const wl_interface **>(noTypes)},
                                      {"motion_absolute", "uuuuu", const_cast<const wl_interface **>(noTypes)},
                                      {"button", "uuu", const_cast<const wl_interface **>(noTypes)},
                                      {"axis", "uuf", const_cast<const wl_interface **>(noTypes)},
                                      {"frame", "", const_cast<const wl_interface **>(noTypes)}};
const wl_interface virtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 5, pointerRequests, 0, nullptr};
const wl_interface *const createTypes[] = {&wl_seat_interface, &virtualPointerInterface};
const wl_message managerRequests[] = {{"create_virtual_pointer", "?on", const_cast<const wl_interface **>(createTypes)}};
const wl_interface virtualPointerManagerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 1, managerRequests, 0, nullptr};
}

class VirtualPointer {
public:
    VirtualPointer() : m_display(wl_display_connect(nullptr))
    {
        if (!m_display)
            return;
        wl_registry *registry = wl_display_get_registry(m_display);
        static const wl_registry_listener listener{
            [](void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
                auto *self = static_cast<VirtualPointer *>(data);
                if (qstrcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat)
                    self->m_seat = static_cast<wl_proxy *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
                else if (qstrcmp(interface, virtualPointerManagerInterface.name) == 0)
                    self->m_manager = static_cast<wl_proxy *>(wl_registry_bind(registry, name, &virtualPointerManagerInterface, 1));
            },
            [](void *, wl_registry *, uint32_t) {}};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip(m_display);
        if (m_manager)
            m_pointer = wl_proxy_marshal_constructor(m_manager, 0, &virtualPointerInterface, m_seat, nullptr);
        wl_display_roundtrip(m_display);
    }
    ~VirtualPointer()
    {
        if (m_display)
            wl_display_disconnect(m_display);
    }
    bool isMade() const { return m_pointer != nullptr; }

    // The left button pressed at a point of the compositor's layout, `extent` its size, the
    // pointer coming from the layout's corner as a hand would bring it.
    void press(QPoint at, QSize extent)
    {
        for (const QPoint point : {QPoint(), at}) {
            wl_proxy_marshal(m_pointer, 1, m_time += 16, uint32_t(point.x()), uint32_t(point.y()),
                             uint32_t(extent.width()), uint32_t(extent.height()));
            wl_proxy_marshal(m_pointer, 4);
        }
        button(WL_POINTER_BUTTON_STATE_PRESSED);
    }
    void release() { button(WL_POINTER_BUTTON_STATE_RELEASED); }

private:
    wl_display *m_display;
    wl_proxy *m_seat = nullptr;
    wl_proxy *m_manager = nullptr;
    wl_proxy *m_pointer = nullptr;
    uint32_t m_time = 0;

    void button(wl_pointer_button_state state)
    {
        constexpr uint32_t leftButton = 0x110; // BTN_LEFT
        wl_proxy_marshal(m_pointer, 2, m_time += 16, leftButton, uint32_t(state));
        wl_proxy_marshal(m_pointer, 4);
        wl_display_roundtrip(m_display);
    }
};

bool swaymsgSucceeds(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("swaymsg"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// XWayland's screen for a sway output: XWayland names its screens its own way, so by the output's
// place in the layout.
QScreen *screenOfOutput(const QString &name)
{
    const QJsonArray outputs = QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_outputs")})).array();
    for (const QJsonValue &value : outputs) {
        const QJsonObject output = value.toObject();
        if (output.value(QStringLiteral("name")).toString() != name)
            continue;
        const QJsonObject rect = output.value(QStringLiteral("rect")).toObject();
        const QRect geometry(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                             rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
        for (QScreen *screen : QGuiApplication::screens()) {
            if (screen->geometry() == geometry)
                return screen;
        }
    }
    return nullptr;
}

std::unique_ptr<wayland::CompositorDesktopWatch> swayWatch()
{
    return std::make_unique<wayland::SwayDesktopWatch>(qEnvironmentVariable("SWAYSOCK"));
}

bool seatHasPointer()
{
    const QJsonArray seats = QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_seats")})).array();
    return !seats.isEmpty() && (seats.first().toObject().value(QStringLiteral("capabilities")).toInt() & WL_SEAT_CAPABILITY_POINTER);
}

} // namespace

class tst_WaylandWidgetPanel : public QObject {
    Q_OBJECT
    std::unique_ptr<VirtualPointer> m_pointer;
    QSize m_layout;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("SWAYSOCK"),
                 "no sway compositor: run under QUILLHAVEN_TEST_WAYLAND=sway scripts/test-env");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_pointer = std::make_unique<VirtualPointer>();
        QVERIFY2(m_pointer->isMade(), "sway offers no virtual pointer");
        QTRY_VERIFY_WITH_TIMEOUT(seatHasPointer(), 10000);
        // XWayland's root is the compositor's layout.
        m_layout = QGuiApplication::primaryScreen()->virtualSize();
    }

    // Where the placement puts the panel, sway shows it: it does not manage the window (which it
    // would float in the middle of the screen and keep there), and a click on the pill where the
    // panel was moved while shown, as after a drag, lands on it. One click only: after a first
    // click headless sway's virtual pointer no longer reaches a moved XWayland window.
    void panelStandsWherePlaced()
    {
        x11::X11WidgetPlatform platform(x11::X11Connection::open(), [] { return false; });
        widget::FloatingWidgetPanel panel(platform, true);
        PressRecorder recorder;
        panel.installEventFilter(&recorder);
        const QSize size(widget::FloatingWidgetPanel::width, widget::FloatingWidgetPanel::height);
        // The pill at the bottom centre of the screen.
        const QPoint bottomCentre((m_layout.width() - size.width()) / 2, m_layout.height() - size.height());
        const QRect pill(190, 120, 80, 30);
        panel.move(bottomCentre);
        platform.setInputShape(&panel, {pill});
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        const QJsonObject tree = QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")})).object();
        QVERIFY(!tree.isEmpty());
        const auto managed = managedWindow(tree, panel.windowTitle());
        QVERIFY2(!managed, qPrintable(QStringLiteral("sway manages the panel at %1")
                                          .arg(QString::fromUtf8(QJsonDocument(managed ? managed->value(QStringLiteral("rect")).toObject()
                                                                                     : QJsonObject())
                                                                     .toJson(QJsonDocument::Compact)))));

        // Dragged toward the top right, far from the middle.
        const QPoint dragged(m_layout.width() - size.width() - 20, 60);
        panel.move(dragged);
        // The compositor's own pointer clicks the pill there, again until the press lands: sway
        // learns of the move from XWayland after us.
        const QPoint target = dragged + pill.center();
        bool landed = false;
        for (int attempt = 0; attempt < 50 && !landed; ++attempt) {
            m_pointer->press(target, m_layout);
            landed = QTest::qWaitFor([&] { return !recorder.presses.empty(); }, 200);
            m_pointer->release();
        }
        QVERIFY(landed);
        QCOMPARE(recorder.presses, std::vector<QPoint>{target});
        QTRY_COMPARE_WITH_TIMEOUT(recorder.releases, 1, 5000);
        // A press lands on the panel without taking the keyboard from where it was.
        QVERIFY(!panel.isActiveWindow());
    }

    // XWayland's pointer moves only over X11 windows, and over none here: the widget goes to the
    // output sway gives the focus, as when the pointer crosses to another display over native
    // windows, and back.
    void followsTheFocusedOutput()
    {
        QVERIFY(swaymsgSucceeds({QStringLiteral("create_output")}));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 2, 10000);
        QScreen *first = screenOfOutput(QStringLiteral("HEADLESS-1"));
        QScreen *second = screenOfOutput(QStringLiteral("HEADLESS-2"));
        QVERIFY2(first && second && first != second, "XWayland's screens are not sway's outputs");
        QVERIFY(swaymsgSucceeds({QStringLiteral("focus output HEADLESS-1")}));

        FixedDictation controller; // idle throughout
        widget::FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        deps.platform = std::make_shared<x11::X11WidgetPlatform>(x11::X11Connection::open(), [] { return false; }, swayWatch());
        widget::FloatingWidgetManager manager(std::move(deps));
        const auto placedOn = [&manager](QScreen *screen) {
            return screen->geometry().contains(manager.panel()->geometry());
        };
        QTRY_VERIFY_WITH_TIMEOUT(placedOn(first), 10000);
        QVERIFY(manager.isCursorTracking());

        QVERIFY(swaymsgSucceeds({QStringLiteral("focus output HEADLESS-2")}));
        QTRY_VERIFY_WITH_TIMEOUT(placedOn(second), 10000);
        QVERIFY(swaymsgSucceeds({QStringLiteral("focus output HEADLESS-1")}));
        QTRY_VERIFY_WITH_TIMEOUT(placedOn(first), 10000);
    }

    // A native window going full screen and back, and its activation, each run a placement pass.
    void nativeWindowsRunPasses()
    {
        x11::X11WidgetPlatform platform(x11::X11Connection::open(), [] { return false; }, swayWatch());
        QStringList reasons;
        platform.watchDesktop([&reasons](const QString &reason) { reasons << reason; });

        QProcess editor;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        editor.setProcessEnvironment(environment);
        editor.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUILLHAVEN_GTK_EDITOR)});
        const auto stop = qScopeGuard([&editor] {
            editor.kill();
            editor.waitForFinished(5000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(reasons.contains(QStringLiteral("app activation")), 20000);
        const QString window = QStringLiteral("[app_id=\"quillhaven-gtk-editor.py\"] ");
        for (const char *state : {"enable", "disable"}) {
            reasons.clear();
            QVERIFY(swaymsgSucceeds({window + QStringLiteral("fullscreen ") + QLatin1String(state)}));
            QTRY_VERIFY_WITH_TIMEOUT(reasons.contains(QStringLiteral("presentation options changed")), 10000);
        }
    }

    // The widget's menu opens while a native window keeps the keyboard (the widget never takes
    // it). A click in another native window, or another workspace, reaches no X11 client and no
    // grab of the menu's: the compositor's word of the activation closes the menu.
    void theMenuClosesWhenTheCompositorMovesOn_data()
    {
        QTest::addColumn<bool>("click"); // else another workspace
        QTest::addColumn<bool>("focusedWindow"); // the click is in the native window with the keyboard
        QTest::newRow("another native window clicked") << true << false;
        QTest::newRow("another workspace") << false << false;
        // A click in a native window with no word from the compositor: only the menu's clear room
        // over its screen hears of it.
        QTest::newRow("a native window clicked, the compositor silent") << true << true;
    }
    void theMenuClosesWhenTheCompositorMovesOn()
    {
        QFETCH(bool, click);
        QFETCH(bool, focusedWindow);
        FixedDictation controller; // idle throughout
        QHMenuWindow menu;
        if (focusedWindow) {
            // As the application sets it up in a Wayland session, where everything is composited.
            menu.setDesktopComposites([] { return true; });
            menu.setCoversScreen([] { return true; });
        }
        widget::FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        // Without the compositor's word of activations, as under GNOME: what the menu hears of a
        // click is its own.
        deps.platform = std::make_shared<x11::X11WidgetPlatform>(x11::X11Connection::open(), [] { return false; },
                                                                 focusedWindow ? nullptr : swayWatch());
        deps.menuWindow = &menu;
        widget::FloatingWidgetManager manager(std::move(deps));

        std::vector<std::unique_ptr<QProcess>> natives;
        const auto stop = qScopeGuard([&natives] {
            for (const auto &process : natives) {
                process->kill();
                process->waitForFinished(5000);
            }
            swaymsgSucceeds({QStringLiteral("workspace 1")});
        });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        for (const char *script : {QUILLHAVEN_GTK_EDITOR, QUILLHAVEN_GTK_STATES}) {
            natives.push_back(std::make_unique<QProcess>());
            natives.back()->setProcessEnvironment(environment);
            natives.back()->start(QStringLiteral("/usr/bin/python3"), {QString::fromUtf8(script)});
        }
        const auto rectOf = [](const QString &title) -> std::optional<QRect> {
            const QJsonObject tree = QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")})).object();
            const auto node = managedWindow(tree, title);
            if (!node)
                return std::nullopt;
            const QJsonObject r = node->value(QStringLiteral("rect")).toObject();
            return QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                         r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt());
        };
        const QString editorTitle = QStringLiteral("Quillhaven GTK test editor");
        const QString otherTitle = QStringLiteral("Quillhaven GTK states");
        QTRY_VERIFY_WITH_TIMEOUT(rectOf(editorTitle) && rectOf(otherTitle), 20000);
        QVERIFY(swaymsgSucceeds({QStringLiteral("[title=\"%1\"] focus").arg(editorTitle)}));
        QTest::qWait(500); // the launches' and the focus's activations told and gone

        // At the editor's top left, clear of the other window.
        const QRect editor = *rectOf(editorTitle);
        manager.showMenu(QPointF(editor.topLeft() + QPoint(40, 40)));
        QVERIFY(menu.isOpen());
        QVERIFY(manager.state().isMenuOpen());
        QTest::qWait(300);
        QVERIFY(menu.isOpen()); // nothing moved on: the menu stays

        if (click) {
            // The layout as it is now: an earlier case may have added an output.
            const QPoint at = focusedWindow ? rectOf(editorTitle)->bottomRight() - QPoint(30, 30) : rectOf(otherTitle)->center();
            m_pointer->press(at, QGuiApplication::primaryScreen()->virtualSize());
            m_pointer->release();
        } else {
            QVERIFY(swaymsgSucceeds({QStringLiteral("workspace 2")}));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!menu.isOpen(), 10000);
        QVERIFY(!manager.state().isMenuOpen());
    }

    // sway's own bar keeps a zone at the bottom of its output that no X11 window stands for, and
    // XWayland publishes no work area: the widget goes down only to the top of the bar.
    void staysAboveTheCompositorsBar()
    {
        QVERIFY(swaymsgSucceeds({QStringLiteral("focus output HEADLESS-1")}));
        QVERIFY(swaymsgSucceeds({QStringLiteral("bar qhbar position bottom")}));
        const auto hideBar = qScopeGuard([] { swaymsgSucceeds({QStringLiteral("bar qhbar mode invisible")}); });
        const wayland::SwayWindows sway(qEnvironmentVariable("SWAYSOCK"));
        std::optional<wayland::SwayOutputArea> area;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     for (const auto &each : sway.outputAreas(1000))
                                         if (each.name == QLatin1String("HEADLESS-1") && each.usable != each.rect)
                                             area = each;
                                     return area.has_value();
                                 }()),
                                 10000);
        const int barTop = area->usable.y() + area->usable.height();
        QVERIFY(barTop < area->rect.y() + area->rect.height());
        QScreen *screen = screenOfOutput(QStringLiteral("HEADLESS-1"));
        QVERIFY(screen);

        FixedDictation controller; // idle throughout
        widget::FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        deps.platform = std::make_shared<x11::X11WidgetPlatform>(x11::X11Connection::open(), [] { return false; }, swayWatch());
        widget::FloatingWidgetManager manager(std::move(deps));
        const auto panelBottom = [&manager] { const QRect g = manager.panel()->geometry(); return g.y() + g.height(); };
        QTRY_VERIFY_WITH_TIMEOUT(screen->geometry().contains(manager.panel()->geometry()), 10000);
        QCOMPARE(panelBottom(), barTop);
    }
};

// Outside sway the test hands itself to a run of scripts/test-env with its own compositor.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("SWAYSOCK") && qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_WAYLAND"))
        return qh::test::relaunchInTestEnv("sway", "tst_WaylandWidgetPanel", argc, argv);
    // The application picks XWayland under a Wayland compositor.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    tst_WaylandWidgetPanel test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WaylandWidgetPanel.moc"

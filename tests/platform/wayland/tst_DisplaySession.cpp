/*
 * Checks, row by row, how a set of environment variables is turned into a session type, a desktop
 * name and a Qt platform choice. Qt Test runs each slot once per row of the slot with the same
 * name plus "_data", and QFETCH finds a column by its name and type, so both slots of a pair must
 * change together. A row writes its environment as one short string, which envOf turns into the
 * object handed to the detection function. Results are compared as text codes, and no state passes
 * from one row to the next.
 */
#include "platform/wayland/DisplaySession.h"

#include <QSet>
#include <QTest>

using namespace qh::wayland;

namespace {

// "K=V;K=V" → an environment holding exactly those variables.
QProcessEnvironment envOf(const QString &spec)
{
    QProcessEnvironment env;
    // Empty parts are skipped, so an empty spec gives an environment without variables, as the
    // "nothing at all" row needs.
    for (const QString &pair : spec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Splits at the first '=', so a value may hold more of them, but not a ';'. Every entry
        // needs an '=': without one, eq is -1 and the whole text becomes both name and value.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        env.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return env;
}

} // namespace

class tst_DisplaySession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sessionType_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wayland session type") << "XDG_SESSION_TYPE=wayland" << "wayland";
        QTest::newRow("type is not case sensitive") << "XDG_SESSION_TYPE=Wayland" << "wayland";
        QTest::newRow("GNOME: DISPLAY for XWayland does not make it X11")
            << "XDG_SESSION_TYPE=wayland;DISPLAY=:0;WAYLAND_DISPLAY=wayland-0" << "wayland";
        QTest::newRow("compositor started by hand: socket only") << "WAYLAND_DISPLAY=wayland-1" << "wayland";
        QTest::newRow("tty session with a compositor socket") << "XDG_SESSION_TYPE=tty;WAYLAND_DISPLAY=wayland-1"
                                                              << "wayland";
        // The value is a single space: the variable is set, yet must not count as a socket, so
        // DISPLAY decides.
        QTest::newRow("blank socket name counts as none") << "WAYLAND_DISPLAY= ;DISPLAY=:1" << "x11";
        QTest::newRow("x11 session") << "XDG_SESSION_TYPE=x11;DISPLAY=:0" << "x11";
        QTest::newRow("startx without a session type") << "DISPLAY=:0" << "x11";
        QTest::newRow("nothing at all") << "" << "none";
        QTest::newRow("tty without display") << "XDG_SESSION_TYPE=tty" << "none";
    }
    void sessionType()
    {
        QFETCH(QString, env);
        QFETCH(QString, expected);
        QCOMPARE(sessionTypeCode(detectSessionType(envOf(env))), expected);
    }

    void desktop_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ubuntu's list") << "XDG_CURRENT_DESKTOP=ubuntu:GNOME" << "gnome";
        QTest::newRow("plasma") << "XDG_CURRENT_DESKTOP=KDE" << "kde";
        QTest::newRow("sway by name") << "XDG_CURRENT_DESKTOP=sway" << "sway";
        QTest::newRow("sway by its socket") << "SWAYSOCK=/run/user/1000/sway-ipc.sock" << "sway";
        QTest::newRow("hyprland by signature") << "HYPRLAND_INSTANCE_SIGNATURE=abc" << "hyprland";
        QTest::newRow("niri") << "XDG_CURRENT_DESKTOP=niri" << "niri";
        QTest::newRow("cosmic") << "XDG_CURRENT_DESKTOP=COSMIC" << "cosmic";
        QTest::newRow("river is wlroots") << "XDG_CURRENT_DESKTOP=river" << "wlroots";
        // The list is read from the left: X-Custom is passed over, then KDE is taken before GNOME
        // is reached.
        QTest::newRow("first known name wins") << "XDG_CURRENT_DESKTOP=X-Custom:KDE:GNOME" << "kde";
        QTest::newRow("unknown") << "XDG_CURRENT_DESKTOP=XFCE" << "other";
    }
    void desktop()
    {
        QFETCH(QString, env);
        QFETCH(QString, expected);
        QCOMPARE(desktopCode(detectDesktop(envOf(env))), expected);
    }

    void qtPlatform_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QStringList>("sockets");
        QTest::addColumn<QString>("expected");
        // The one socket reported as present in the rows that use it; it belongs to display :0.
        const QStringList x0{QStringLiteral("/tmp/.X11-unix/X0")};
        QTest::newRow("wayland with XWayland: xcb")
            << "XDG_SESSION_TYPE=wayland;WAYLAND_DISPLAY=wayland-0;DISPLAY=:0" << x0 << "xcb";
        QTest::newRow("screen number in DISPLAY")
            << "XDG_SESSION_TYPE=wayland;WAYLAND_DISPLAY=wayland-0;DISPLAY=:0.0" << x0 << "xcb";
        // Display :3 would need a socket X3, and only X0 is present.
        QTest::newRow("DISPLAY left over but no server: wayland")
            << "XDG_SESSION_TYPE=wayland;WAYLAND_DISPLAY=wayland-0;DISPLAY=:3" << x0 << "wayland";
        QTest::newRow("no XWayland: wayland") << "XDG_SESSION_TYPE=wayland;WAYLAND_DISPLAY=wayland-0" << x0
                                              << "wayland";
        QTest::newRow("garbage DISPLAY: wayland")
            << "XDG_SESSION_TYPE=wayland;WAYLAND_DISPLAY=wayland-0;DISPLAY=nonsense" << x0 << "wayland";
        // With a host before the colon, xcb is expected although no local socket exists.
        QTest::newRow("remote X display is taken at its word")
            << "WAYLAND_DISPLAY=wayland-0;DISPLAY=otherhost:10" << QStringList() << "xcb";
        // An empty expected value means that no platform is chosen; the same variables without
        // QT_QPA_PLATFORM give xcb in the first row.
        QTest::newRow("user's own choice wins")
            << "XDG_SESSION_TYPE=wayland;WAYLAND_DISPLAY=wayland-0;DISPLAY=:0;QT_QPA_PLATFORM=wayland" << x0 << "";
        QTest::newRow("x11 session: Qt decides") << "XDG_SESSION_TYPE=x11;DISPLAY=:0" << x0 << "";
        QTest::newRow("no session: Qt decides") << "" << x0 << "";
    }
    void qtPlatform()
    {
        QFETCH(QString, env);
        QFETCH(QStringList, sockets);
        QFETCH(QString, expected);
        // Stands in for the file system, so the result does not depend on X servers running on the
        // test machine.
        const QSet<QString> present(sockets.begin(), sockets.end());
        const PlatformChoice choice =
            chooseQtPlatform(envOf(env), [&](const QString &path) { return present.contains(path); });
        QCOMPARE(choice.platform, expected);
        // A reason is required in every row, also where the platform stays empty.
        QVERIFY(!choice.reason.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_DisplaySession)
#include "tst_DisplaySession.moc"

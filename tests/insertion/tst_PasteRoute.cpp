/*
 * Checks the two choices PasteRoutes makes from a set of capabilities: how the paste chord is
 * posted and how the clipboard is written. Both tests are table driven, pairing a desktop from the
 * helpers below with the expected route code. The chord also depends on whether the focused window
 * belongs to X11, and that test checks the missing-route hint too.
 */
#include "insertion/paste/PasteRoute.h"

#include <QTest>

using namespace qh;

// Lets the type be a column of test data. The macro specialises a Qt template, so it stays at
// global scope with the qualified name.
Q_DECLARE_METATYPE(qh::PasteCapabilities)

namespace {

// What each desktop offers, as the probes find it there.
PasteCapabilities x11Desktop() { return {false, true, false, false, false, true}; }
// The initialisers are positional, so moving a field in PasteCapabilities silently changes these
// rows. The fourth value alone separates this desktop from gnomeNoPortal().
PasteCapabilities gnome() { return {true, true, false, true, false, true}; }       // Mutter + XWayland, portal
PasteCapabilities gnomeNoPortal() { return {true, true, false, false, false, true}; }
PasteCapabilities kde() { return {true, true, false, true, true, true}; }          // KWin: data-control, portal
PasteCapabilities sway() { return {true, true, true, false, true, true}; }         // wlroots + XWayland
PasteCapabilities swayNoXWayland() { return {true, false, true, false, true, false}; }
PasteCapabilities bareCompositor() { return {true, false, false, false, false, false}; }

} // namespace

class tst_PasteRoute : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chord_data()
    {
        QTest::addColumn<PasteCapabilities>("caps");
        QTest::addColumn<int>("focusedIsX11"); // 1 yes, 0 no, -1 unknown
        QTest::addColumn<QString>("expected");
        QTest::newRow("x11 desktop") << x11Desktop() << 1 << "xtest";
        QTest::newRow("x11 desktop, focus unknown") << x11Desktop() << -1 << "xtest";
        QTest::newRow("x11 without XTest") << PasteCapabilities{false, false, false, false, false, true} << 1 << "none";
        QTest::newRow("gnome, XWayland window") << gnome() << 1 << "xtest";
        QTest::newRow("gnome, native window") << gnome() << 0 << "remote_desktop";
        // XTest is available here too, yet an unknown focus must not choose it; on the plain X11
        // desktop the same unknown focus still gives xtest.
        QTest::newRow("gnome, focus unknown: not XTest") << gnome() << -1 << "remote_desktop";
        QTest::newRow("gnome without portal, native") << gnomeNoPortal() << 0 << "none";
        QTest::newRow("gnome without portal, XWayland") << gnomeNoPortal() << 1 << "xtest";
        QTest::newRow("kde, native window") << kde() << 0 << "remote_desktop";
        QTest::newRow("kde, XWayland window") << kde() << 1 << "xtest";
        QTest::newRow("sway, native window") << sway() << 0 << "virtual_keyboard";
        QTest::newRow("sway, XWayland window") << sway() << 1 << "xtest";
        QTest::newRow("sway without XWayland") << swayNoXWayland() << -1 << "virtual_keyboard";
        QTest::newRow("compositor offering nothing") << bareCompositor() << -1 << "none";
    }
    void chord()
    {
        QFETCH(PasteCapabilities, caps);
        QFETCH(int, focusedIsX11);
        QFETCH(QString, expected);
        // Turns -1 into a default-constructed value, which keeps "unknown" apart from "no": 0
        // gives false and 1 gives true.
        const FocusedIsX11 focused = focusedIsX11 < 0 ? FocusedIsX11() : FocusedIsX11(focusedIsX11 == 1);
        QCOMPARE(chordRouteCode(PasteRoutes::chordRoute(caps, focused)), expected);
        // A hint is shown exactly when nothing can post.
        QCOMPARE(PasteRoutes::missingRouteHint(caps, focused).isEmpty(), expected != u"none");
    }

    void clipboard_data()
    {
        QTest::addColumn<PasteCapabilities>("caps");
        QTest::addColumn<QString>("expected");
        QTest::newRow("x11 desktop") << x11Desktop() << "toolkit";
        QTest::newRow("gnome: XWayland's clipboard") << gnome() << "toolkit";
        // kde() sets the last value just as gnome() does, so this row also proves that
        // data-control wins over the toolkit when both are offered.
        QTest::newRow("kde: data-control") << kde() << "data_control";
        QTest::newRow("sway: data-control") << sway() << "data_control";
        QTest::newRow("sway without XWayland") << swayNoXWayland() << "data_control";
        QTest::newRow("qt wayland only, no data-control") << bareCompositor() << "none";
    }
    void clipboard()
    {
        QFETCH(PasteCapabilities, caps);
        QFETCH(QString, expected);
        QCOMPARE(clipboardRouteCode(PasteRoutes::clipboardRoute(caps)), expected);
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_PasteRoute)
#include "tst_PasteRoute.moc"

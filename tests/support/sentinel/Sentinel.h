#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What the user holds survives every change: a process-wide watcher over the running
// application. It fails when, while its window stays open and not by the user's own action, a
// widget is deleted or hidden that holds the keyboard focus, is pressed, is under the pointer
// showing its hover, owns an open menu, popover or tooltip, or is what the accessibility bus last
// reported focused; when a painted list drops the row under the pointer or the row the reader is
// on (its accessible interface deleted while the list stays); and when a selected text is set
// again and its selection is lost; and when a shown widget tells the accessibility bus its name or
// description again with the same text it last told (a reader on it hears it at each refresh). A fault names the view that did it (the nearest of our widgets
// that stays, above what went) and the route that led there: the signals and the events being
// delivered, a single-shot timer with the delivery that started it.
//
// A removal is a fault whoever started it: a toggle the user pressed that remakes the toggle loses
// their focus as surely as a publish does. Only the pointer's hover may go with the control that
// the user's own click or key was being delivered to (a button that ends its own step). A test
// that takes something away on purpose (a card closed by its own button, a row the user deletes)
// says so with an Allowance. The kit's overlays
// (menus, popovers, dialog and popup cards, toasts) count as windows: one closing with what it held
// is no fault. Nothing here links the design kit: its popovers are read from their signals, its
// menus and tooltips from their windows, so the same watcher runs in the tests and, as a plugin,
// inside the real application (SentinelPlugin.cpp).
namespace qh::sentinel {

struct Fault {
    QString view;    // the class of the view that removed it (or whose text lost its selection)
    QString removed; // what went: the widget's class, name or text
    QString held;    // what the user held there ("the keyboard focus, a press")
    QString how;     // "deleted", "hidden", "its row's accessible interface deleted", …
    QString route;   // what was being delivered
    QString text() const;
};

// Installs the watcher once (main thread, a QApplication built); `report` receives each fault that
// no allowance, capture or known-faults line takes.
void install(std::function<void(const Fault &)> report);
bool isInstalled();
// Turns accessibility on as a screen reader would (Qt tells the bus nothing while it is off), so
// that what the bus would be told is watched in every test. Until a reader really comes on the bus
// (the platform's bridge turns it on) the events go no further than the sentinel; one that leaves
// does not turn it off again. The application under the end-to-end harness leaves this to its
// reader.
void hearAccessibility();
// Whether the bus events go on to the platform's bridge (they do unless hearAccessibility turned
// accessibility on and no reader has come since).
bool forwardsToPlatform();
// Names the test function running, for a route that is a direct call (QTest::currentTestFunction).
void setTestFunctionSource(const char *(*current)());

// Lines "<view class> <test> <why>" (# comments): faults still to mend. A fault of that view in that
// test (QUILLHAVEN_TEST_CLASS) is counted, not reported.
void loadKnownFaults(const QString &path);
// Told of each line the first time a fault meets it (a process whose lines another reads).
void setKnownFaultMetHandler(std::function<void(const QString &line)> met);
// The lines of the current test that were never met (a whole run of a test meets them all).
QStringList knownFaultsNotMet();
// The lines of the current test that were met.
QStringList knownFaultsMet();
// Lines met in another process (the application under the end-to-end harness), by their text.
void noteKnownFaultMet(const QString &line);

// A test that takes something away on purpose says so where it does it: within the scope no
// removal is a fault. The reason is for the reader of the test.
class Allowance {
public:
    explicit Allowance(const char *reason);
    ~Allowance();
    Allowance(const Allowance &) = delete;
    Allowance &operator=(const Allowance &) = delete;
};

// An allowance held in another process (the end-to-end test over the application it drives): asked
// as something the user held goes.
void setAllowanceSource(std::function<bool()> allowed);

// Collects the faults found within its scope instead of reporting them (the sentinel's own tests).
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;
    const QList<Fault> &faults() const;
    QString texts() const; // one a line, for a failure message
    void clear();
};

} // namespace qh::sentinel

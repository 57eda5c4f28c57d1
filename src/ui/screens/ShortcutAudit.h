#pragma once

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace qh::shortcut_audit {

// The key shortcuts of our windows as Qt's shortcut map weighs them, to find the keys it drops:
// when two enabled shortcuts match one key at the focus, Qt runs neither of them ("ambiguous"),
// and a key of a view that a card covers acts on something the user cannot reach. A shortcut is
// a QShortcut or a QAction with keys; whether its context applies at the focus follows Qt's
// own rules (WindowShortcut, WidgetWithChildrenShortcut, WidgetShortcut, ApplicationShortcut; a
// hidden or disabled owner never applies). Main thread; for the tests and the screens' check.

struct Binding {
    QPointer<QObject> shortcut; // a QShortcut or a QAction
    QKeySequence key;
    Qt::ShortcutContext context = Qt::WindowShortcut;
    QPointer<QWidget> view;     // the widget through which it applies here
    QString describe() const;
};

// Every enabled binding of the application that applies with the focus where it is now.
QList<Binding> applying();
// The bindings of `key` among them.
QList<Binding> applying(const QKeySequence &key);
// Whether the focus widget takes `key` itself before any shortcut sees it (it accepts the key's
// ShortcutOverride, as a text field does for Ctrl+A).
bool focusTakes(const QKeySequence &key);
// The keys named in the tooltips of `window`'s shown controls ("Search (Ctrl+F)"), leaving out
// the controls a card covers.
QList<QKeySequence> keysNamedInTooltips(const QWidget *window);

struct Options {
    // Also require each key a tooltip of the window names to reach exactly one shortcut from
    // every focus (or to be taken by the focused control): for whole windows, where what a
    // tooltip promises must work; a screen of one fragment may name a key its page carries.
    bool namedKeysReach = false;
};

// What is wrong with the focus where it is now: keys two applying bindings share that the focus
// widget does not take, bindings of views a card covers, and (with `namedKeysReach`) named keys
// that reach nothing or more than one shortcut.
QStringList problemsHere(const QWidget *window, const Options &options = {});

// Activates `window`, puts the focus on each of its shown widgets that take focus in turn and
// on none, and gives the problems found at each, naming the focus. Focusing is real input
// (a field that closes when it loses focus closes), so the window ends as the walk left it.
QStringList walk(QWidget *window, const Options &options = {});

} // namespace qh::shortcut_audit

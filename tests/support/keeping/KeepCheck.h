#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace qh::keep_check {

// Holds views to keeping what the user is doing in a row while their model publishes a change
// that leaves the row's item in place. A row of the table names a view and the change; its scene
// builds the view, shown, and names what a user can hold in one of its rows. The check builds the
// scene once for each thing named, holds it, publishes, lets deferred deletions run, and asks
// whether it is still held: the press still down and ending in a click, the menu still open, the
// focus still in the row, the same text still selected. A view that remakes its rows fails.
struct Scene {
    std::shared_ptr<void> keep;    // what the view stands on (stores, models): it outlives the view
    std::shared_ptr<QWidget> root; // the shown window that holds the view
    QPointer<QWidget> pressed;     // a row's control, pressed and held across the change
    // Opens a menu or picker anchored in a row; the second says whether it is still open.
    std::function<bool()> openMenu;
    std::function<bool()> menuIsOpen;
    QPointer<QWidget> focused;     // a row's widget that takes the keyboard
    QPointer<QWidget> selectable;  // a row's text (QLabel, QLineEdit, QTextEdit, QPlainTextEdit)
    std::function<void()> publish; // the model change
};

struct Row {
    const char *view;
    const char *change;
    std::function<Scene()> scene;
};

enum class Hold { Press, Menu, Focus, Selection };

// Builds the row's scene for one thing held and checks it; empty when kept, else what was lost.
// A scene that names no such thing passes.
QString check(const Row &row, Hold hold);
// Every thing the scene names; empty or the faults, one a line.
QString check(const Row &row);

// The table's rows as the test's data: one column "row" holding the index into `rows`.
void addRows(const QList<Row> &rows);

// A window of `size` holding `view` in a margin of 20, shown and exposed.
std::shared_ptr<QWidget> window(QWidget *view, QSize size);

} // namespace qh::keep_check

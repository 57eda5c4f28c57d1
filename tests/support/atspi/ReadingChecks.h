#pragma once

// What a screen reader hears of a window, and the checks that it hears it once and in words:
// the showing elements of an AT-SPI subtree as one list (each with its parent and children in
// the list, so that neighbours and parts can be compared), and the findings of each check, one
// sentence a finding. ui_screens/tst_ScreenReading holds the catalogue's screens to them, the
// end-to-end tests the composed application's windows.

#include "atspi/AtspiTestTree.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace qh::test {

// One showing element of a screen's windows, as the bus reports it.
struct Heard {
    QString role;
    QString name;
    bool focusable = false;
    // Read-only text that has no name of its own is heard by its text (an answer, a note).
    QString text;
    QString description;
    // Where it is: the names and roles of the elements above it, for a failure's message.
    QString path;
    QRect extents; // on the screen
    int parent = -1; // its place in the list the walk made; siblings follow one another there
    int children = 0; // its showing children
    // A control's named actions: what a reader offers beside pressing it ("Close tab").
    QStringList actions;
};

// The roles of elements that a user presses, picks or types into.
bool isControlRole(const QString &role);
// Containers that take the keyboard for keys of their own and need no name of their own.
bool isContainerRole(const QString &role);
// The words a reader says for an element: its name, else its text.
QString wordsOf(const Heard &h);

// Every showing element under `root` (an application's windows, or one window); a hidden
// element's subtree is left out, as a screen reader leaves it.
QList<Heard> heardIn(AtspiAccessible *root);

// Names whose parts were joined with doubled punctuation ("?." "!." ".." ".,").
QStringList joinedPunctuation(const QList<Heard> &heard);
// Text heard twice in a row: a name its description repeats, a words-only part saying its
// parent's name again, two neighbours saying the same.
QStringList heardTwice(const QList<Heard> &heard);
// Words-only elements that stop in the middle of their sentence ("Press Enter or").
QStringList brokenSentences(const QList<Heard> &heard);
// Parts of a control with nothing to say (an avatar, a tile left in a row).
QStringList silentLeaves(const QList<Heard> &heard);
// All four, in that order.
QStringList readingFindings(const QList<Heard> &heard);

} // namespace qh::test

#pragma once

#include <QStringList>

class QWidget;

// The keys that views take in their own keyPressEvent, which Qt's shortcut map (and so the
// shortcut audit) never sees: a list's arrows, a page's Home and End. A key the focus leaves
// goes up to its parents, and when one of them is a view that a card lies over, the key acts
// under the card. Which views a card lies over is read from what lies where, not from the
// kit's "covered" flag (the flag is what a mend sets; a check that trusts it passes the view
// the mend forgot): a view is under a card when a shown sibling stacked above it, or above one
// of its ancestors, takes the pointer and holds its whole rectangle; a view that holds such a
// card over some of its own content is under it too (its own keys act on that content).
namespace qh::key_reach {

// Whether a card of `window` lies over `view`, by the rule above; the card, or null.
bool underCard(const QWidget *view, const QWidget *window);
const QWidget *cardOver(const QWidget *view, const QWidget *window);

// With the focus where it is now (or on none), presses each of the keys that views take
// themselves (the arrows, Home, End, Page Up and Page Down; not Return, Escape, Space or
// Delete, which act) and names each view under a card that takes a key it reaches (a key the
// covered view leaves goes on up), and each shortcut that applies here of a view under a card.
// Only the cards shown before the keys count (Down may open a menu).
QStringList keysUnderCardsHere(QWidget *window);

// Puts the focus on each shown control of `window` that takes focus and is under no card, and
// on none, and gives what keysUnderCardsHere finds at each, naming the focus; told once each.
QStringList walk(QWidget *window);

} // namespace qh::key_reach

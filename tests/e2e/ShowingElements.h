#pragma once

// What the real application shows on screen, read and driven through AT-SPI as a user's
// assistive technology would: hidden pages stay in the tree, only showing elements count. Shared
// by the tests that walk its pages.

#include "atspi/AtspiTestTree.h"

#include <QString>

#include <functional>
#include <vector>

namespace qh::test {

class DictationHarness;

using ElementMatch = std::function<bool(AtspiAccessible *node, const QString &name)>;

// The showing elements of the application with `pid` that `match` accepts (at most `limit`),
// breadth-first and bounded so that a broken tree cannot hang the test. The floating notepad is
// left out: it stays on screen after a meeting ends, and its own tabs and lines are not the
// window's.
std::vector<Accessible> showingElements(qint64 pid, const ElementMatch &match, size_t limit = 1);
Accessible showingElement(qint64 pid, const ElementMatch &match);

// The role and name of every showing element of the window titled `window` (all windows when
// empty), one a line, for a failure's message.
QString shownNames(const DictationHarness &harness, const QString &window = QStringLiteral("Quillhaven"));

// Presses the showing element named `name` that has an action; false when none took it within
// the time.
bool pressShowing(const DictationHarness &harness, const QString &name, int timeoutMs);

// Replaces the text of the showing editable element named `name` (a hidden page's field of the
// same name stays as it is); false when none holds it within the time.
bool setShowingText(const DictationHarness &harness, const QString &name, const QString &text, int timeoutMs);

// Whether the showing tab titled `title` is the selected one.
bool tabSelected(qint64 pid, const QString &title);

} // namespace qh::test

#pragma once

// Reading and driving other processes' windows through AT-SPI, as the tests that run real
// programs need it: a held accessible object, its name, role, states, actions, text and extents,
// an application found by its process, and bounded breadth-first walks of the tree, so that a
// broken or endless tree cannot hang a test. Every reader tolerates a null answer from the bus.

#include <QRect>
#include <QString>
#include <QStringList>

#include <atspi/atspi.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qh::test {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using Accessible = GObjectPtr<AtspiAccessible>;

// A hold of our own on `node` (which stays the caller's).
Accessible retained(AtspiAccessible *node);

QString nameOf(AtspiAccessible *node);
// The role as AT-SPI spells it ("push button", "page tab").
QString roleNameOf(AtspiAccessible *node);

// The states read afresh: a cached set misses the changes no listener of ours was told of.
GObjectPtr<AtspiStateSet> statesOf(AtspiAccessible *node);
bool hasState(AtspiAccessible *node, AtspiStateType state);

QStringList actionNames(AtspiAccessible *node);
// Runs the action named `action`, or the first one when it is empty; false when there is none.
bool perform(AtspiAccessible *node, const QString &action = {});

// The whole text of the element; nothing when it has no text or the read fails.
std::optional<QString> textOf(AtspiAccessible *node);
// Where the element is on the screen; empty when it has no extents.
QRect extentsOf(AtspiAccessible *node);

// The applications on the bus whose process is `pid`, from the registry's list read afresh (it
// changes while a test waits).
std::vector<Accessible> applicationsOfProcess(qint64 pid);
Accessible applicationOfProcess(qint64 pid);
// The child at `index` of `node`, its cached children forgotten first.
Accessible childAt(AtspiAccessible *node, int index);
// The application's top-level window named `title`, read afresh.
Accessible windowNamed(AtspiAccessible *application, const QString &title);
// The role and name of this process's top-level window named `title`, as another process reads
// them; empty when the bus has none of that name. The walk runs on a thread of its own while
// this one answers the bus.
std::pair<QString, QString> readOwnWindow(const QString &title);

// How far a walk goes: at most `nodes` elements looked at, `children` of each.
struct WalkBounds {
    int nodes = 3000;
    int children = 200;
};

enum class Visit {
    Descend, // go on into this element's children
    Skip,    // leave its children out
    Stop,    // end the walk
};

// Breadth-first from `roots` (depth 0), until `visit` stops it or the bounds are reached.
void walkTree(std::vector<Accessible> roots, const std::function<Visit(AtspiAccessible *node, int depth)> &visit,
              WalkBounds bounds = {});
void walkTree(AtspiAccessible *root, const std::function<Visit(AtspiAccessible *node, int depth)> &visit,
              WalkBounds bounds = {});

// The first element below `root` (the root itself left out) that `match` accepts.
Accessible findDescendant(AtspiAccessible *root, const std::function<bool(AtspiAccessible *)> &match, WalkBounds bounds = {});
// The first element below `root` named `name`.
Accessible findNamed(AtspiAccessible *root, const QString &name, WalkBounds bounds = {});

} // namespace qh::test

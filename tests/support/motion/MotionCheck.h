#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHMotion.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>


namespace qh {

class QHAnimator;
class QHHoverTracker;

// Holds views to the animations they promise. A row names a view, the change that starts the
// animation, its curve and duration, what moves and its reduce-motion form; its scene builds the
// view at rest and makes the change. The check makes the change once with motion and once under
// reduce motion and looks at two things: which of the kit's animations (QHAnimator) run in the
// view just after it, and whether the view's picture just after it is already the settled one.
// Settling ends the animations without time passing, so a view whose own clock keeps moving (a
// spinner) must run on a ManualClock for its pictures to compare.
// A view that sets its state without animating fails the second even when something in it
// animates (a hover tracker whose progress nobody reads), and so does a view of which one part
// of the change snaps while another animates: every pixel that the change moves must still be
// where it was just after the change (under reduce motion, where what moves is put in place
// at once, only the first). A part that may snap (a text that is replaced) is named by the
// row's `snaps`, in the coordinates of the picture. A change whose reduce-motion form puts it
// in place at once (Instant) must then be drawn at once: nothing of the kit's runs and the
// picture just after it is the settled one. Where another part of the view fades with it, the
// scene's `runs` names the row's own animators and the row's `snaps` the fading part.
namespace motion_check {

struct Scene {
    std::shared_ptr<void> keep;     // what the view stands on (stores, models): it outlives the view
    std::shared_ptr<QWidget> root;  // the shown window that holds the view
    QPointer<QWidget> moves;        // the widget whose picture shows the change; the root if empty
    // The animators that drive the row's own part, where the view has others that may run with
    // the same curve (a caption's phrase and its sheen); every one in the root if empty.
    QList<QPointer<QHAnimator>> runs = {};
    // The same, where the change itself brings the part that holds them (a card that a result
    // brings): asked for just after the change.
    std::function<QList<const QHAnimator *>()> brought = {};
    // More of the parts that the change may draw at once, where only the built view knows them.
    QList<QRect> snaps = {};
    std::function<void()> change;   // the user's action or the state change
    std::function<void()> settle;   // ends what the kit's animations do not drive (optional)
    // The clock the view runs on, for a transient row: the check moves it through the transient.
    ManualClock *clock = nullptr;
};

struct Row {
    const char *view;
    const char *trigger;
    QHAnimation animation;
    const char *moves;
    QHReducedMotion reduced;
    std::function<Scene()> scene;
    // A reduce-motion form that is none of the policies' (a shorter curve of its own).
    std::optional<QHAnimation> reducedAnimation = std::nullopt;
    // The parts of the picture that the change may draw at once (none unless said).
    QList<QRect> snaps = {};
    // A change promised without animation (an instant hover): none of the kit's animations runs
    // in the view and the picture just after the change is already the settled one, with or
    // without reduce motion. `animation` and `reduced` are then not read.
    bool atOnce = false;
    // The animation is a turn that repeats on a frame timeline (a spinner), not one of the kit's
    // animators: its frame timeline must tick after the change with motion and stand still where
    // the reduce-motion form is none. Its pictures are not compared: a turn never settles.
    bool timeline = false;
    // The animation is a transient (a one-time ripple): its picture just after the change and
    // once it is over are the same, so the check moves the scene's clock through it instead.
    // With motion the row's animation starts, the frames differ from that first picture
    // throughout its duration and are back to it, nothing running, soon after. Where the
    // reduce-motion form is none, nothing runs and nothing is drawn.
    bool transient = false;
};

struct Observation {
    QList<QHAnimation> running; // the kit's animations running in the view just after the change
    bool changed = false;       // the settled picture differs from the one before the change
    bool drawnAtOnce = false;   // the picture just after the change is already the settled one
    // The pixels that still move after the change, outside the allowed parts: a part that
    // animates where it should be put in place at once.
    int unsettled = 0;
    QRect unsettledArea;
    // The pixels that the change moves and that have already left where they were just after it:
    // a part of the change that snaps while another part animates (a row's fill set at once
    // beside its fading button, or a button gone at once from over a fill that fades out). An
    // animation starts where the view was, so none of its pixels has moved then.
    int snapped = 0;
    QRect snappedArea;
    int ticking = 0;            // the frame timelines drawing frames in the view just after the change
};

// Makes the scene's change (under reduce motion or not) and watches it settle.
// The pixels outside `allowed` are counted in `snapped` and `unsettled`.
Observation observe(const Scene &scene, bool reduceMotion, const QList<QRect> &allowed = {});
// Empty when what was seen keeps the row's promise; otherwise what breaks it.
QString verdict(const Row &row, const Observation &seen, bool reduceMotion);
// Builds the row's scene twice and checks both forms; empty or the first fault.
QString check(const Row &row);

// "spring 0.07905 s, damping 1", "curve (0.25, 0.1, 0.25, 1) 0.2 s".
QString describe(const QHAnimation &animation);

// The table's rows as the test's data: one column "row" holding the index into `rows`.
void addRows(const QList<Row> &rows);

// A window of `size` holding `view` in a margin of 20, shown and exposed, the keyboard in none
// of its controls.
std::shared_ptr<QWidget> window(QWidget *view, QSize size);
// The hover tracker that a widget made for itself.
QHHoverTracker *hoverTracker(QWidget *widget);

} // namespace motion_check

} // namespace qh

#include "motion/MotionCheck.h"

#include "ui/design/controls/QHFrameTimeline.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHAnimator.h"

#include <QApplication>
#include <QPainter>
#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qh::motion_check {

namespace {

QList<QHAnimator *> animators(QWidget *root)
{
    return root ? root->findChildren<QHAnimator *>() : QList<QHAnimator *>{};
}

QImage picture(QWidget *widget)
{
    return widget ? widget->grab().toImage() : QImage();
}

void flush()
{
    // Layouts and queued rebuilds, not timers: no animation moves on here.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

bool anyRunning(QWidget *root)
{
    for (QHAnimator *animator : animators(root))
        if (animator->isRunning())
            return true;
    return false;
}

// Brings every animation in the view to its end without time passing (static rendering ends
// every animation at its target), so that what moves with the clock on its own (a spinner's
// turn) is drawn as it was just after the change. What runs on after that (an animation that
// repeats) is the scene's own settle to end.
void settle(const Scene &scene)
{
    QWidget *root = scene.root.get();
    for (int round = 0; round < 4 && (round == 0 || anyRunning(root)); ++round) {
        flush();
        env::set(root, qhStaticRendering, true);
        flush();
        env::set(root, qhStaticRendering, false);
    }
    flush();
    if (scene.settle)
        scene.settle();
    flush();
}

QString list(const QList<QHAnimation> &animations)
{
    QStringList names;
    for (const QHAnimation &animation : animations)
        names << describe(animation);
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral("; "));
}

} // namespace

QString describe(const QHAnimation &a)
{
    QString text;
    switch (a.kind) {
    case QHAnimation::Kind::TimingCurve:
        text = QStringLiteral("curve (%1, %2, %3, %4) %5 s")
                   .arg(a.curve.x1)
                   .arg(a.curve.y1)
                   .arg(a.curve.x2)
                   .arg(a.curve.y2)
                   .arg(a.duration);
        break;
    case QHAnimation::Kind::Linear:
        text = QStringLiteral("linear %1 s").arg(a.duration);
        break;
    case QHAnimation::Kind::Spring:
        text = QStringLiteral("spring %1 s, damping %2").arg(a.response).arg(a.dampingFraction);
        break;
    case QHAnimation::Kind::InterpolatingSpring:
        text = QStringLiteral("spring mass %1, stiffness %2, damping %3").arg(a.mass).arg(a.stiffness).arg(a.damping);
        break;
    }
    if (a.delay > 0)
        text += QStringLiteral(" after %1 s").arg(a.delay);
    return text;
}

namespace {

// Two pixels that the eye cannot tell apart: the same picture drawn through another path (an
// offscreen picture blended over a fill) rounds a channel by a step or two.
bool alike(QRgb a, QRgb b)
{
    constexpr int tolerance = 3;
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// A picture of the widget that shows the change, and where it stood in its window then: a view
// that grows (a panel that opens, a list that lengthens) is drawn larger after the change, and
// one that grows upward or leftward also moves, so the pictures are laid over one another where
// the window has them.
struct Shot {
    QImage image;
    QPoint origin; // the picture's top left in the window, in device pixels
    double ratio = 1;

    // The pixel at `window` (device pixels in the window), or nothing where the picture has none.
    const QRgb *at(QPoint window) const
    {
        const QPoint p = window - origin;
        if (p.x() < 0 || p.y() < 0 || p.x() >= image.width() || p.y() >= image.height())
            return nullptr;
        return reinterpret_cast<const QRgb *>(image.constScanLine(p.y())) + p.x();
    }
    // The nearest pixel that the picture has: what a grown band stood on before it was there
    // (the view's own ground at its old edge).
    QRgb nearest(QPoint window) const
    {
        const QPoint p = window - origin;
        return reinterpret_cast<const QRgb *>(image.constScanLine(std::clamp(p.y(), 0, image.height() - 1)))
            [std::clamp(p.x(), 0, image.width() - 1)];
    }
};

Shot shot(QWidget *widget)
{
    Shot s;
    if (!widget)
        return s;
    const QImage grabbed = picture(widget);
    s.ratio = grabbed.devicePixelRatio();
    s.image = grabbed.convertToFormat(QImage::Format_ARGB32);
    const QPoint inWindow = widget->mapTo(widget->window(), QPoint());
    s.origin = QPoint(int(std::lround(inWindow.x() * s.ratio)), int(std::lround(inWindow.y() * s.ratio)));
    return s;
}

bool isAllowed(const QList<QRect> &allowed, QPoint at)
{
    return std::any_of(allowed.begin(), allowed.end(), [&](const QRect &r) { return r.contains(at); });
}

// Counts the pixels that the change moves (they differ from `before` in `end`) and that have
// already left where they were just after it, in `atStart`. Every animation starts where the view
// was, so just after the change the picture is the one before it: a part that differs there was
// set at once, whether it landed on its end (a fill set beside a fading button) or on something
// between (a button gone at once from over a fill that fades out, where the pixel is neither the
// fill before nor the bare row after). Where the view has grown, the band it grew by had nothing
// before: the part may move into it (the view's edge still short of it just after the change,
// or the band starting from the ground at the view's old edge), but what the band shows at once
// snapped, and so does anything in the old area, whatever the band does.
void countSnapped(Observation &seen, const Shot &before, const Shot &atStart, const Shot &end, const QList<QRect> &allowed)
{
    if (before.image.isNull() || atStart.image.isNull() || end.image.isNull())
        return;
    for (int y = 0; y < end.image.height(); ++y) {
        const auto *el = reinterpret_cast<const QRgb *>(end.image.constScanLine(y));
        for (int x = 0; x < end.image.width(); ++x) {
            const QPoint window = end.origin + QPoint(x, y);
            const QRgb *s = atStart.at(window);
            if (!s)
                continue; // the view's edge has yet to reach it: the part moves into it
            const QRgb *b = before.at(window);
            const QRgb was = b ? *b : before.nearest(window);
            if (alike(was, el[x]) || alike(was, *s))
                continue;
            const QPoint at(int(x / end.ratio), int(y / end.ratio));
            if (isAllowed(allowed, at))
                continue;
            ++seen.snapped;
            seen.snappedArea |= QRect(at, QSize(1, 1));
        }
    }
}

// Counts the pixels outside `allowed` that differ between just after the change and settled,
// and those the view has grown into and did not have just after it (its size still moves).
void countUnsettled(Observation &seen, const Shot &atStart, const Shot &end, const QList<QRect> &allowed)
{
    if (atStart.image.isNull() || end.image.isNull())
        return;
    for (int y = 0; y < end.image.height(); ++y) {
        const auto *el = reinterpret_cast<const QRgb *>(end.image.constScanLine(y));
        for (int x = 0; x < end.image.width(); ++x) {
            const QRgb *s = atStart.at(end.origin + QPoint(x, y));
            if (s && alike(*s, el[x]))
                continue;
            const QPoint at(int(x / end.ratio), int(y / end.ratio));
            if (isAllowed(allowed, at))
                continue;
            ++seen.unsettled;
            seen.unsettledArea |= QRect(at, QSize(1, 1));
        }
    }
}

} // namespace

Observation observe(const Scene &scene, bool reduceMotion, const QList<QRect> &allowed)
{
    Observation seen;
    QWidget *root = scene.root.get();
    QWidget *moves = scene.moves ? scene.moves.data() : root;
    settle(scene);
    env::set(root, qhReduceMotion, reduceMotion);
    Shot before = shot(moves);
    scene.change();
    flush();
    QList<const QHAnimator *> watched;
    for (const QPointer<QHAnimator> &animator : scene.runs)
        if (animator)
            watched.append(animator.data());
    if (scene.brought)
        watched += scene.brought();
    if (scene.runs.isEmpty() && !scene.brought)
        for (QHAnimator *animator : animators(root))
            watched.append(animator);
    for (const QHAnimator *animator : watched)
        if (animator->isRunning() && animator->runningAnimation())
            seen.running.append(*animator->runningAnimation());
    for (QHFrameTimeline *timeline : root->findChildren<QHFrameTimeline *>())
        seen.ticking += timeline->isTicking() ? 1 : 0;
    Shot atStart = shot(moves);
    settle(scene);
    Shot end = shot(moves);
    // A view of one size throughout is compared in its own coordinates, wherever its window
    // moved it (a list whose rows above it changed).
    if (before.image.size() == end.image.size() && atStart.image.size() == end.image.size())
        before.origin = atStart.origin = end.origin = QPoint();
    seen.changed = before.image != end.image;
    seen.drawnAtOnce = atStart.image == end.image;
    // Under reduce motion what moved is put in place at once and only fades remain, so a part
    // may snap there by design.
    if (seen.changed && !seen.drawnAtOnce && !reduceMotion)
        countSnapped(seen, before, atStart, end, allowed);
    if (!seen.drawnAtOnce)
        countUnsettled(seen, atStart, end, allowed);
    // QH_MOTION_DUMP=PREFIX: the part that snapped, before, just after and settled, one above
    // the other, for the one who reads the fault.
    if (!qEnvironmentVariableIsEmpty("QH_MOTION_DUMP") && seen.snapped > 0) {
        static int n = 0;
        const QRect area = seen.snappedArea.adjusted(-40, -20, 40, 20) & QRect(QPoint(), end.image.size());
        QImage sheet(area.width(), area.height() * 3 + 8, QImage::Format_ARGB32);
        sheet.fill(Qt::magenta);
        QPainter painter(&sheet);
        int y = 0;
        for (const Shot *image : {&before, &atStart, &end}) {
            painter.drawImage(QPoint(0, y), image->image.copy(area.translated(end.origin - image->origin)));
            y += area.height() + 4;
        }
        painter.end();
        sheet.scaled(sheet.size() * 3).save(qEnvironmentVariable("QH_MOTION_DUMP") + QString::number(++n) + ".png");
    }
    return seen;
}

QString verdict(const Row &row, const Observation &seen, bool reduceMotion)
{
    const QString form = reduceMotion ? QStringLiteral(" under reduce motion") : QString();
    if (row.timeline) {
        const bool turns = QHMotion::resolveImperative(row.animation, row.reduced, reduceMotion).has_value();
        if (turns && seen.ticking == 0)
            return QStringLiteral("no frame timeline ticks%1").arg(form);
        if (!turns && seen.ticking > 0)
            return QStringLiteral("a frame timeline still ticks%1").arg(form);
        return {};
    }
    if (!seen.changed)
        return QStringLiteral("the change draws nothing new%1: the scene does not reach the state").arg(form);
    if (row.atOnce) {
        if (!seen.running.isEmpty())
            return QStringLiteral("the change animates%1 where it is drawn at once; running: %2").arg(form, list(seen.running));
        if (!seen.drawnAtOnce)
            return QStringLiteral("the change is not drawn at once%1").arg(form);
        return {};
    }
    const std::optional<QHAnimation> expected = reduceMotion && row.reducedAnimation
                                                    ? row.reducedAnimation
                                                    : QHMotion::resolveImperative(row.animation, row.reduced, reduceMotion);
    if (!expected) {
        // Put in place at once: nothing that the row watches runs, and only the parts the row
        // names (another part's fade, beside animators the row does not watch) may still move.
        if (seen.running.contains(row.animation))
            return QStringLiteral("%1 still runs%2").arg(describe(row.animation), form);
        if (!seen.running.isEmpty())
            return QStringLiteral("the change animates%1 where it is put in place at once; running: %2")
                .arg(form, list(seen.running));
        if (seen.unsettled > 0) {
            const QRect &a = seen.unsettledArea;
            return QStringLiteral("the change is not drawn at once%1: %2 pixels in (%3, %4) %5x%6 still move (running: %7)")
                .arg(form)
                .arg(seen.unsettled)
                .arg(a.x())
                .arg(a.y())
                .arg(a.width())
                .arg(a.height())
                .arg(list(seen.running));
        }
        return {};
    }
    if (!seen.running.contains(*expected))
        return QStringLiteral("no %1 starts%2; running: %3").arg(describe(*expected), form, list(seen.running));
    if (seen.drawnAtOnce)
        return QStringLiteral("the view draws its new state at once%1 (running: %2)").arg(form, list(seen.running));
    if (seen.snapped > 0) {
        const QRect &a = seen.snappedArea;
        return QStringLiteral("part of the change is drawn at once%1 while the rest animates: %2 pixels in "
                              "(%3, %4) %5x%6 (running: %7)")
            .arg(form)
            .arg(seen.snapped)
            .arg(a.x())
            .arg(a.y())
            .arg(a.width())
            .arg(a.height())
            .arg(list(seen.running));
    }
    return {};
}

namespace {

// Moves the scene's clock to `at` seconds after the change and draws what the view shows then.
QImage frameAt(const Scene &scene, QWidget *moves, double &now, double at)
{
    scene.clock->advance(std::chrono::microseconds(qint64(std::llround((at - now) * 1e6))));
    now = at;
    for (QHAnimator *animator : animators(scene.root.get()))
        animator->tick();
    flush();
    return picture(moves);
}

// A transient row's form: with `reduceMotion`, or without.
QString checkTransient(const Row &row, const Scene &scene, bool reduceMotion)
{
    const QString form = reduceMotion ? QStringLiteral(" under reduce motion") : QString();
    if (!scene.clock)
        return QStringLiteral("a transient's scene gives no clock");
    QWidget *root = scene.root.get();
    QWidget *moves = scene.moves ? scene.moves.data() : root;
    env::set(root, qhReduceMotion, reduceMotion);
    flush();
    scene.change();
    flush();
    QList<QHAnimation> running;
    for (QHAnimator *animator : animators(root))
        if (animator->isRunning() && animator->runningAnimation())
            running.append(*animator->runningAnimation());
    const QImage start = picture(moves);
    const std::optional<QHAnimation> expected = reduceMotion && row.reducedAnimation
                                                    ? row.reducedAnimation
                                                    : QHMotion::resolveImperative(row.animation, row.reduced, reduceMotion);
    // Odd eighths of the length: never the seam between two passes, where a ring that starts
    // over is invisible again.
    const double length = (expected ? *expected : row.animation).totalDuration();
    if (!std::isfinite(length))
        return QStringLiteral("%1 never ends: a transient does").arg(describe(expected ? *expected : row.animation));
    double now = 0;
    if (!expected) {
        if (!running.isEmpty())
            return QStringLiteral("the transient runs%1 where nothing should; running: %2").arg(form, list(running));
        for (const double eighth : {1, 3, 5, 7})
            if (frameAt(scene, moves, now, length * eighth / 8) != start)
                return QStringLiteral("the view draws something%1 where nothing should run").arg(form);
        return {};
    }
    if (!running.contains(*expected))
        return QStringLiteral("no %1 starts%2; running: %3").arg(describe(*expected), form, list(running));
    for (const double eighth : {1, 3, 5, 7})
        if (frameAt(scene, moves, now, length * eighth / 8) == start)
            return QStringLiteral("nothing is drawn %1 s into the transient%2").arg(length * eighth / 8).arg(form);
    const double after = length * 1.25;
    const QImage end = frameAt(scene, moves, now, after);
    if (anyRunning(root) || end != start)
        return QStringLiteral("the transient still draws %1 s after it began%2, past its %3 s").arg(after).arg(form).arg(length);
    return {};
}

} // namespace

QString check(const Row &row)
{
    if (row.transient) {
        for (const bool reduceMotion : {false, true}) {
            const Scene scene = row.scene();
            if (!scene.root || !scene.change)
                return QStringLiteral("the row has no scene");
            if (const QString fault = checkTransient(row, scene, reduceMotion); !fault.isEmpty())
                return fault;
        }
        return {};
    }
    for (const bool reduceMotion : {false, true}) {
        const Scene scene = row.scene();
        if (!scene.root || !scene.change)
            return QStringLiteral("the row has no scene");
        const QString fault = verdict(row, observe(scene, reduceMotion, row.snaps + scene.snaps), reduceMotion);
        if (!fault.isEmpty())
            return fault;
    }
    return {};
}

void addRows(const QList<Row> &rows)
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < rows.size(); ++i)
        QTest::newRow(qPrintable(QStringLiteral("%1: %2 (%3)")
                                     .arg(QLatin1String(rows[i].view), QLatin1String(rows[i].trigger), QLatin1String(rows[i].moves))))
            << i;
}

std::shared_ptr<QWidget> window(QWidget *view, QSize size)
{
    auto root = std::make_shared<QWidget>();
    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(view);
    layout->addStretch(1);
    root->resize(size);
    root->show();
    if (!QTest::qWaitForWindowExposed(root.get()))
        return {};
    // A shown window hands the keyboard to its first control, which changes how some views look
    // at rest (a focused row shows its fill): a scene that wants the keyboard somewhere says so.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    flush();
    return root;
}

QHHoverTracker *hoverTracker(QWidget *widget)
{
    return widget ? widget->findChild<QHHoverTracker *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace qh::motion_check

// The design kit's controls held to the motion they promise, each driven through its widget.
#include "motion/MotionCheck.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHCollapsible.h"
#include "ui/design/controls/QHColorFade.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHSegmentedControl.h"
#include "ui/design/controls/QHSwitch.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/design/tokens/QHAnimator.h"

#include <QLabel>
#include <QTest>

using namespace qh;
using namespace qh::motion_check;

namespace {

// Wraps one view in a window and records the change that sets it moving. The keep argument can own
// anything, since a shared_ptr<void> still runs the right deleter; here it holds the manual clock
// that the view was given by reference. Views built without a clock leave it empty.
Scene scene(QWidget *view, QSize size, std::function<void()> change, std::shared_ptr<void> keep = {})
{
    Scene s;
    s.keep = std::move(keep);
    s.root = window(view, size);
    s.moves = view;
    s.change = std::move(change);
    return s;
}

// The ids run from 1 while buttons() is indexed from 0, so a row that selects 3 names an id and
// one that hovers at(1) names a position. The hover rows pass that same position as the label, so
// the fade read belongs to the button being hovered.
QList<QHTab> threeTabs()
{
    return {QHTab{1, QStringLiteral("Notes"), {}, {}, {}}, QHTab{2, QStringLiteral("Transcript"), {}, {}, {}},
            QHTab{3, QStringLiteral("Tasks"), {}, {}, {}}};
}

QList<QHSegment> threeSegments()
{
    return {QHSegment{1, QStringLiteral("Day")}, QHSegment{2, QStringLiteral("Week")}, QHSegment{3, QStringLiteral("Month")}};
}

// A hovered label's colour fades on the same spring as the button's hover tracker, which no
// one draws from: a label's row reads that label's colour fade alone.
template <typename Buttons>
QList<QPointer<QHAnimator>> labelFade(const Buttons &buttons, int label)
{
    // The default label of -1 gives an empty list, which is what the selection rows use.
    if (label < 0 || label >= buttons.size())
        return {};
    // Only a fade directly under the button counts, so one nested deeper is not picked up. If
    // there is none, the list still has one entry, a null pointer, which is different from the
    // empty list above.
    const auto *fade = buttons.at(label)->template findChild<QHColorFade *>(QString(), Qt::FindDirectChildrenOnly);
    return {fade ? fade->template findChild<QHAnimator *>() : nullptr};
}

// Builds the tabs on a clock of their own with id 1 selected, so choosing 3 is a real change. The
// change is copied into the scene because it runs after this function has returned.
Scene tabs(const std::function<void(QHTabs &)> &change, int label = -1)
{
    auto clock = std::make_shared<ManualClock>();
    auto *view = new QHTabs(threeTabs(), 1, nullptr, *clock);
    Scene s = scene(view, {420, 100}, [view, change] { change(*view); }, clock);
    s.runs = labelFade(view->buttons(), label);
    return s;
}

// Works as tabs() does, again starting on id 1: choosing 2 moves the thumb, and the hover row uses
// position 2, which is not the selected segment.
Scene segments(const std::function<void(QHSegmented &)> &change, int label = -1)
{
    auto clock = std::make_shared<ManualClock>();
    auto *view = new QHSegmented(threeSegments(), 1, nullptr, *clock);
    Scene s = scene(view, {360, 90}, [view, change] { change(*view); }, clock);
    s.runs = labelFade(view->buttons(), label);
    return s;
}

// The accordion's height is put in place at once under reduce motion while its content fades
// in: the height's row watches the height's animator alone (the first the view makes).
Scene collapsible(QHCollapsible::Style style, bool heightOnly = false)
{
    auto clock = std::make_shared<ManualClock>();
    auto *content = new QLabel(QStringLiteral("Folded away until asked for"));
    // Gives the folded content a known height of 60, the same height as the area that the
    // accordion's height row lists in the table.
    content->setMinimumHeight(60);
    // The view starts closed, so setExpanded(true) has something to animate.
    auto *view = new QHCollapsible(content, false, style, nullptr, *clock);
    Scene s = scene(view, {360, 140}, [view] { view->setExpanded(true); }, clock);
    // Children are listed in the order they were added to the view, so value(0) is right only
    // while the height's animator is added before its siblings. With no animator at all value(0)
    // gives null rather than reading past the end.
    if (heightOnly)
        s.runs = {view->findChildren<QHAnimator *>(QString(), Qt::FindDirectChildrenOnly).value(0)};
    return s;
}

// The table is made on the first call and lives until the program ends, so the reference stays
// good. Its rows hold functions that build widgets, not widgets, so nothing is built until a row's
// function is run.
const QList<Row> &rows()
{
    // A row reads: the control, what happens to it, the animation it should follow, what moves,
    // how it behaves under reduce motion, and how to build the scene. Two rows add a list of areas
    // at the end. The accordion has two rows for one opening, because its height is Instant under
    // reduce motion while its content's opacity is Fade.
    static const QList<Row> table{
        {"tabs", "another tab is chosen", QHMotion::spring150(), "the underline and the labels' colours", QHReducedMotion::Fade,
         [] { return tabs([](QHTabs &view) { view.setSelection(3); }); }},
        {"tabs", "the pointer enters a tab", QHMotion::spring150(), "the tab label's colour", QHReducedMotion::Fade,
         [] { return tabs([](QHTabs &view) { view.buttons().at(1)->findChild<QHHoverTracker *>()->setHovered(true); }, 1); }},
        {"segmented control", "another segment is chosen", QHMotion::spring150(), "the thumb and the labels' colours",
         QHReducedMotion::Fade, [] { return segments([](QHSegmented &view) { view.setSelection(2); }); }},
        {"segmented control", "the pointer enters a segment", QHMotion::spring150(), "the segment label's colour",
         QHReducedMotion::Fade,
         [] { return segments([](QHSegmented &view) { view.buttons().at(2)->findChild<QHHoverTracker *>()->setHovered(true); }, 2); }},
        {"collapsible, accordion", "it opens", QHCollapsible::heightAnimation(QHCollapsible::Style::accordion),
         "its height", QHReducedMotion::Instant, [] { return collapsible(QHCollapsible::Style::accordion, true); },
         // The content, fading in over the height put in place at once.
         std::nullopt, {QRect(0, 0, 320, 60)}},
        {"collapsible, accordion", "it opens", QHCollapsible::opacityAnimation(QHCollapsible::Style::accordion),
         "its content's opacity", QHReducedMotion::Fade, [] { return collapsible(QHCollapsible::Style::accordion); }},
        {"collapsible, reveal", "it opens", QHMotion::collapsibleGlide(), "its height and opacity", QHReducedMotion::Fade,
         [] { return collapsible(QHCollapsible::Style::reveal); }},
        {"button", "the pointer enters", QHMotion::spring400(), "the fill", QHReducedMotion::Keep,
         [] {
             // The button takes no clock here, so the scene has nothing to keep. The tracker is
             // set directly, which gives the hover change without moving a real pointer.
             auto *view = new QHButton(QStringLiteral("Continue"), QHButtonStyle{QHButtonStyle::Variant::secondary});
             return scene(view, {200, 80}, [view] { hoverTracker(view)->setHovered(true); });
         }},
        {"icon button, row action", "the pointer enters", QHMotion::ease150(), "the fill", QHReducedMotion::Keep,
         [] {
             auto *view = new QHIconButton(QHIconName::ellipsis, QStringLiteral("More"),
                                           {QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::sm});
             return scene(view, {120, 80}, [view] { hoverTracker(view)->setHovered(true); });
         },
         // The whole button dims to 0.8 at once, as the style has it: the icon's ink.
         std::nullopt, {QRect(4, 4, 16, 16)}},
        {"chip, pill", "the pointer enters", QHAnimation::spring(0.07905, 1), "the fill", QHReducedMotion::Fade,
         [] {
             auto *view = new QHChip(QHChip::Look::pill, QStringLiteral("Make it shorter"));
             return scene(view, {200, 80}, [view] { hoverTracker(view)->setHovered(true); });
         }},
        // A filed meeting's chip at rest is its glyph alone; the pointer brings the fill and the
        // solid outline on the hover's spring, which reduce motion leaves as it is.
        {"chip, folder", "the pointer enters", QHMotion::spring150(), "the fill and the outline", QHReducedMotion::Keep,
         [] {
             auto *view = new QHChip(QHChip::Role::folder, QString());
             // The folder is set before the scene is built, so the hover is the only change the
             // scene makes.
             view->setFolder({true, QHIconName::folder, QHColor::neutral600, QStringLiteral("Planning"), {}});
             return scene(view, {200, 80}, [view] { hoverTracker(view)->setHovered(true); });
         }},
        {"switch", "it is turned on", QHMotion::ease100(), "the track's colour", QHReducedMotion::Keep,
         [] {
             auto *view = new QHSwitch(QStringLiteral("Use my calendar"));
             return scene(view, {260, 80}, [view] { view->setChecked(true); });
         }},
    };
    return table;
}

} // namespace

class tst_KitMotion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Names the rows from the same table that motion() indexes, so the number fetched there stands
    // for the same entry.
    void motion_data() { addRows(rows()); }
    void motion()
    {
        QFETCH(int, row);
        // The check returns the fault as text, and an empty text is a pass.
        const QString fault = check(rows().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_KitMotion)
#include "tst_KitMotion.moc"

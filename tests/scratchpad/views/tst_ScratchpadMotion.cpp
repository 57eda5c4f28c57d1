// The animations of the scratchpad window's rail, top bar and note card, each driven through its view.
#include "motion/MotionCheck.h"

#include "ui/design/controls/QHHoverTracker.h"
#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/editor/ScratchpadEditorParts.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"
#include "ui/scratchpad/views/ScratchpadContentCard.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadNotesList.h"
#include "ui/scratchpad/views/ScratchpadTopBar.h"
#include "ui/scratchpad/views/ScratchpadViewsWorld.h"
#include "ui/scratchpad/views/ScratchpadWindowView.h"

#include <QTest>

using namespace qh;
using namespace qh::motion_check;

namespace {

const QDateTime fixedNow(QDate(2026, 3, 2), QTime(10, 0));

ScratchpadBlocks text(const QString &t)
{
    return {ScratchpadBlock::paragraph({{ScratchpadRun(t)}})};
}

Scene noteRow()
{
    auto clock = std::make_shared<ManualClock>();
    auto *row = new ScratchpadNoteRow(nullptr, *clock);
    ScratchpadNote note;
    note.id = QUuid::createUuid();
    note.title = QStringLiteral("Groceries");
    note.document = ScratchpadDocument{text(QStringLiteral("pears, apples"))};
    row->setNote(note, QString(), false, fixedNow);
    Scene scene;
    scene.keep = clock;
    scene.root = window(row, {320, 120});
    scene.moves = row;
    scene.change = [row] { hoverTracker(row)->setHovered(true); };
    return scene;
}

// The top bar with two tabs, the second one active; the change hovers a part of the first.
Scene topBar(const std::function<QWidget *(ScratchpadTab *)> &hovered)
{
    struct Parts {
        ManualClock clock;
        ScratchpadViewsWorld world{clock, [] { return fixedNow; }};
    };
    auto parts = std::make_shared<Parts>();
    parts->world.services.motionClock = &parts->clock;
    for (int i = 0; i < 2; ++i)
        parts->world.open(parts->world.addNote(QStringLiteral("Tab %1").arg(i), text(QStringLiteral("x")), i));
    auto *bar = new ScratchpadTopBar(&parts->world.model, parts->world.services, {}, {});
    bar->setWindowWidth(720);
    Scene scene;
    scene.keep = parts;
    scene.root = window(bar, {760, 100});
    if (!scene.root || bar->tabStrip()->tabs().size() != 2)
        return {};
    ScratchpadTab *tab = bar->tabStrip()->tabs().first();
    QWidget *target = hovered(tab);
    scene.moves = tab;
    scene.change = [target] { hoverTracker(target)->setHovered(true); };
    return scene;
}

// A note's card; the change drags images over its editor.
Scene imagesDraggedOver()
{
    struct Parts {
        ManualClock clock;
        ScratchpadViewsWorld world{clock, [] { return fixedNow; }};
    };
    auto parts = std::make_shared<Parts>();
    parts->world.services.motionClock = &parts->clock;
    ScratchpadSession *session = parts->world.open(parts->world.addNote(QStringLiteral("Note"), text(QStringLiteral("Hello"))));
    auto *card = new ScratchpadContentCard(session, &parts->world.model, parts->world.services);
    card->setFixedSize(452, 376);
    ScratchpadTextView *view = qobject_cast<ScratchpadEditorController *>(session->editor())->textView();
    Scene scene;
    scene.keep = parts;
    scene.root = window(card, {500, 420});
    scene.moves = card;
    scene.change = [view] { view->onImageDrag(true); };
    return scene;
}

// A note's card; the change moves the pointer onto its paragraph, under which the hover fill
// fades in.
Scene hoverFillShown()
{
    struct Parts {
        ManualClock clock;
        ScratchpadViewsWorld world{clock, [] { return fixedNow; }};
    };
    auto parts = std::make_shared<Parts>();
    parts->world.services.motionClock = &parts->clock;
    ScratchpadSession *session = parts->world.open(parts->world.addNote(QStringLiteral("Note"), text(QStringLiteral("Hello there"))));
    auto *card = new ScratchpadContentCard(session, &parts->world.model, parts->world.services);
    card->setFixedSize(452, 376);
    ScratchpadTextView *view = qobject_cast<ScratchpadEditorController *>(session->editor())->textView();
    const ScratchpadHoverFill &fill = view->hoverFill();
    Scene scene;
    scene.keep = parts;
    scene.root = window(card, {500, 420});
    if (fill.alpha() != 0 || !view->hoverRect(QPoint(40, 20)))
        return {};
    scene.moves = view;
    scene.change = [view] { view->updateHover(QPoint(40, 20)); };
    return scene;
}

// A window beside which the rail stands (wide enough, tall enough for its full layout), closed;
// the change is Ctrl+E.
Scene railToggled()
{
    struct Parts {
        ManualClock clock;
        ScratchpadViewsWorld world{clock, [] { return fixedNow; }};
        QObject panel;
    };
    auto parts = std::make_shared<Parts>();
    parts->world.open(parts->world.addNote(QStringLiteral("Note"), text(QStringLiteral("Hello"))));
    auto *view = new ScratchpadWindowView(&parts->world.model, &parts->panel, parts->world.services, parts->clock, {}, {});
    view->setFixedSize(500, 420);
    Scene scene;
    scene.keep = parts;
    scene.root = window(view, {540, 460});
    if (view->isRailOpen())
        return {};
    scene.moves = view;
    scene.change = [view] { view->toggleRail(); };
    return scene;
}

const QList<Row> &rows()
{
    static const QList<Row> table{
        // Its Pin and Delete buttons and their divider (on the group's leading edge) are drawn at
        // once while the fill springs: a part that snaps, named here until the row fades them too.
        {"scratchpad note row", "the pointer enters", QHMotion::spring150(), "the row's fill", QHReducedMotion::Fade, noteRow,
         std::nullopt, {QRect(222, 6, 44, 24)}},
        {"scratchpad tab", "the pointer enters an inactive tab", QHMotion::spring150(),
         "the tab's fill, its title's colour and its close button", QHReducedMotion::Fade,
         [] { return topBar([](ScratchpadTab *tab) { return tab; }); }},
        {"scratchpad tab's close button", "the pointer enters", QHMotion::ease150(), "the x's colour",
         QHReducedMotion::Keep, [] {
             return topBar([](ScratchpadTab *tab) {
                 // Shown first: an inactive tab shows its close button only while hovered.
                 hoverTracker(tab)->setHovered(true);
                 return static_cast<QWidget *>(tab->closeButton());
             });
         }},
        {"scratchpad icon button", "the pointer enters", QHMotion::spring150(), "the square's fill and the icon's colour",
         QHReducedMotion::Fade,
         [] {
             auto *button = new ScratchpadIconButton(QHIconName::bold, QStringLiteral("Bold"));
             Scene scene;
             scene.root = window(button, {80, 80});
             scene.moves = button;
             scene.change = [button] { hoverTracker(button)->setHovered(true); };
             return scene;
         }},
        {"scratchpad note's drop overlay", "images are dragged over the note", QHMotion::ease200(),
         "the overlay's opacity", QHReducedMotion::Fade, imagesDraggedOver},
        // The rail's own controls take their open layout (titles, the search field) at once,
        // named here until they fade in with the slide.
        {"scratchpad window's rail", "Ctrl+E opens it", QHMotion::scratchpadRail(), "the rail's width and the note beside it",
         QHReducedMotion::Fade, railToggled, std::nullopt, {QRect(0, 0, 173, 420)}},
        {"scratchpad note's hover fill", "the pointer moves onto a paragraph", QHAnimation::linear(0.12), "the fill's opacity",
         QHReducedMotion::Instant, hoverFillShown},
    };
    return table;
}

} // namespace

class tst_ScratchpadMotion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void motion_data() { addRows(rows()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = check(rows().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_ScratchpadMotion)
#include "tst_ScratchpadMotion.moc"

// The window's shell as it moves: the modal layer's cards coming, going and replacing each other,
// and the sidebar's hover, collapse and "New" badge; with the layer's keeping of its card.
#include "ui/main/shell/ModalOverlay.h"
#include "ui/main/shell/SidebarView.h"

#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHMotion.h"

#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

// A card that shows where it is: a filled rectangle with a button and a field.
QWidget *filledCard(const QColor &fill)
{
    // The card has no parent here, so whoever calls this must hand it on. The layer rows pass it
    // to setCard, directly or through layered().
    auto *card = new QWidget;
    card->setFixedSize(300, 160);
    // A plain child widget doesn't paint its own background, so without auto-fill the Window
    // colour set below would not show and the two cards' different fills could not be told apart.
    card->setAutoFillBackground(true);
    QPalette palette = card->palette();
    palette.setColor(QPalette::Window, fill);
    card->setPalette(palette);
    auto *column = new QVBoxLayout(card);
    column->addWidget(new QPushButton(QStringLiteral("Done"), card));
    column->addWidget(new QLineEdit(QStringLiteral("a word"), card));
    return card;
}

// The page under the layer, and the layer over it with `shown` up (none: empty).
struct Layered {
    // Both are plain pointers, so copying a Layered copies no widget and destroying one deletes
    // nothing; the widgets outlive the struct.
    QWidget *content = nullptr;
    ModalLayer *layer = nullptr;
};

// With null, setCard is not called at all, so the layer starts with no card rather than with one
// taken away.
Layered layered(QWidget *shown)
{
    Layered l;
    l.content = new QWidget;
    l.content->setMinimumSize(600, 380);
    l.layer = new ModalLayer(l.content);
    if (shown)
        l.layer->setCard(shown);
    return l;
}

// The first card goes in before the window is made, so its arrival is not part of the change under
// test. `change` runs later, when the check calls it, and is then the only step that touches the
// layer.
motion_check::Scene layerScene(QWidget *shown, std::function<void(ModalLayer *)> change)
{
    const Layered l = layered(shown);
    motion_check::Scene scene;
    scene.root = motion_check::window(l.content, {640, 420});
    // The layer's pointer is copied into the lambda because `l` is gone by the time the change
    // runs.
    scene.change = [layer = l.layer, change] { change(layer); };
    return scene;
}

const QList<motion_check::Row> &layerMotion()
{
    using motion_check::Row;
    // Built once, on the first call. A row holds a function rather than a scene, so its widgets
    // are created only when that row's function is called, and each call starts from new ones.
    static const QList<Row> table{
        {"modal layer", "a card comes", QHMotion::spring150(), "the scrim and the card, growing from 0.9 as it fades in",
         QHReducedMotion::Fade, [] { return layerScene(nullptr, [](ModalLayer *l) { l->setCard(filledCard(Qt::darkCyan)); }); }},
        {"modal layer", "the card is closed", QHMotion::spring150(), "the card shrinking and fading out, the scrim with it",
         QHReducedMotion::Fade, [] { return layerScene(filledCard(Qt::darkCyan), [](ModalLayer *l) { l->setCard(nullptr); }); }},
        {"modal layer", "another card takes its place", QHMotion::spring150(), "the old card leaving as the new one comes",
         QHReducedMotion::Fade,
         [] { return layerScene(filledCard(Qt::darkCyan), [](ModalLayer *l) { l->setCard(filledCard(Qt::darkMagenta)); }); }},
    };
    return table;
}

// A card's button held, its field focused and its text selected while the window sets the same
// card again (its modal published anew): the card stays the one shown.
const QList<keep_check::Row> &layerKeeping()
{
    static const QList<keep_check::Row> table{
        {"modal layer", "the card shown is set again", [] {
             // The pointer is kept because publishing must pass this very card again. A second
             // filledCard() would test replacement instead, which the motion table covers.
             QWidget *card = filledCard(Qt::darkCyan);
             const Layered l = layered(card);
             keep_check::Scene scene;
             scene.root = keep_check::window(l.content, {640, 420});
             scene.pressed = card->findChild<QPushButton *>();
             // One field serves as both the focused and the selectable widget; the text given to
             // it in filledCard() is what there is to select.
             scene.focused = scene.selectable = card->findChild<QLineEdit *>();
             ModalLayer *layer = l.layer;
             scene.publish = [layer, card] { layer->setCard(card); };
             return scene;
         }},
    };
    return table;
}

// The sidebar expanded in a window; `prepare` sets it up before it is shown.
motion_check::Scene sidebarScene(std::function<void(SidebarView *)> prepare, std::function<void(SidebarView *)> change)
{
    auto *sidebar = new SidebarView(nullptr);
    sidebar->setMinimumHeight(560);
    // An empty std::function throws when called, so `prepare` may be null, as several rows pass
    // it. `change` gets no such test and must be given.
    if (prepare)
        prepare(sidebar);
    motion_check::Scene scene;
    scene.root = motion_check::window(sidebar, {320, 620});
    scene.change = [sidebar, change] { change(sidebar); };
    return scene;
}

const QList<motion_check::Row> &sidebarMotion()
{
    using motion_check::Row;
    static const QList<Row> table{
        {"sidebar row", "the pointer enters", QHMotion::spring150(), "the row's fill", QHReducedMotion::Fade, [] {
             motion_check::Scene scene = sidebarScene(nullptr, [](SidebarView *s) {
                 // Hover is set on the row's tracker directly, so the scene does not depend on
                 // where the real pointer is.
                 motion_check::hoverTracker(s->pageRow(SidebarPage::Dictionary))->setHovered(true);
             });
             return scene;
         }},
        {"sidebar row", "the pointer leaves", QHMotion::spring150(), "the row's fill going", QHReducedMotion::Fade, [] {
             // The row is hovered in the prepare step, before the window exists, which leaves the
             // change only the leaving to do.
             return sidebarScene(
                 [](SidebarView *s) { motion_check::hoverTracker(s->pageRow(SidebarPage::Dictionary))->setHovered(true); },
                 [](SidebarView *s) { motion_check::hoverTracker(s->pageRow(SidebarPage::Dictionary))->setHovered(false); });
         }},
        {"sidebar", "collapsed", QHMotion::spring150(), "the column narrowing to 60 as the titles fade", QHReducedMotion::Fade,
         [] { return sidebarScene(nullptr, [](SidebarView *s) { s->setCollapsed(true); }); }},
        {"sidebar", "expanded", QHMotion::spring150(), "the column widening back as the titles come", QHReducedMotion::Fade,
         [] {
             // Collapsing first makes the later setCollapsed(false) a real change of state.
             return sidebarScene([](SidebarView *s) { s->setCollapsed(true); }, [](SidebarView *s) { s->setCollapsed(false); });
         }},
        {"sidebar's New badge", "it appears", QHAnimation::spring(0.237, 0.5).delayed(0.4),
         "the badge nodding upright from -8 degrees and 0.85", QHReducedMotion::Instant, [] {
             return sidebarScene(nullptr, [](SidebarView *s) { s->setNewBadges({toRawValue(SidebarPage::Dictionary)}); });
         },
         // The badge comes with the page's new feature at once, tilted; then it nods.
         std::nullopt, {QRect(170, 200, 50, 34)}},
    };
    return table;
}

} // namespace

// Each table-driven test is a pair: the _data slot adds the rows and the slot of the same name
// runs once for each. Both must read the same table, since what passes between them is an index
// into it.
class ShellMotionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The leading :: is needed: inside the class, plain layerMotion() would find the slot, which
    // returns nothing, and not the table function it shares a name with.
    void layerMotion_data() { motion_check::addRows(::layerMotion()); }
    void layerMotion()
    {
        QFETCH(int, row);
        // The check returns a description of what went wrong, and an empty string means the row
        // passed; the text becomes the failure message.
        const QString fault = motion_check::check(::layerMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    void layerKeeping_data() { keep_check::addRows(::layerKeeping()); }
    void layerKeeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(::layerKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    // A card's shadow takes the window's look when it changes while the card is up.
    void aCardsShadowFollowsTheWindowsLook()
    {
        const Layered l = layered(nullptr);
        // Owns the content to the end of the test, early returns from a failed QVERIFY included.
        // It is declared before the anchor, so the anchor, which was given this widget, is
        // destroyed first.
        std::unique_ptr<QWidget> content(l.content);
        env::set(l.content, qhStaticRendering, true);
        AppAppearanceAnchor anchor(l.content);
        QWidget *card = filledCard(Qt::darkCyan);
        // Set before setCard so that the radius is already on the card when the layer receives it.
        card->setProperty(ModalLayer::shadowRadiusProperty, 12.0);
        l.layer->setCard(card);
        l.content->show();
        auto *shadow = l.layer->findChild<QHShadowBackdrop *>();
        // Returns from the test if no backdrop was found, before the pointer is used below.
        QVERIFY(shadow);
        // Checking light first shows that the dark found afterwards came from the change of
        // choice, with the same backdrop still in use.
        QCOMPARE(shadow->appearance(), QHAppearance::light);
        anchor.setChoice(AppAppearance::dark);
        QCOMPARE(shadow->appearance(), QHAppearance::dark);
    }

    void sidebarMotion_data() { motion_check::addRows(::sidebarMotion()); }
    void sidebarMotion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(::sidebarMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(ShellMotionTest)
#include "tst_ShellMotion.moc"

#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/editor/ScratchpadEditorView.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"
#include "keeping/KeepCheck.h"
#include "ui/scratchpad/views/ScratchpadContentCard.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/scratchpad/views/ScratchpadNotices.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/overlays/QHMenuPanel.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/scratchpad/views/ScratchpadRail.h"
#include "ui/scratchpad/views/ScratchpadTopBar.h"
#include "ui/scratchpad/views/ScratchpadViewsWorld.h"
#include "ui/scratchpad/views/ScratchpadWindowView.h"
#include "ui/scratchpad/views/ScratchpadNotesList.h"
#include "core/StoredJson.h"
#include <QDir>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "ui/design/tokens/Environment.h"

using namespace qh;

namespace {

struct ViewFixture {
    ManualClock clock;
    ScratchpadViewsWorld world{clock, [] { return QDateTime(QDate(2026, 3, 2), QTime(10, 0)); }};
    QObject panel;
    ScratchpadWindowView view{&world.model, &panel, world.services, clock, {}, {}};

    explicit ViewFixture(QSize size, bool reduceMotion = false)
    {
        env::set(&view, qhReduceMotion, reduceMotion);
        view.resize(size);
        view.show();
    }

    // Runs the window's motion to its end (fades end with it; a test waits for them to show).
    void settle()
    {
        clock.advance(std::chrono::seconds(1));
        QTRY_VERIFY(!view.isRailSliding() && !view.topBar()->tabStrip()->isGliding());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

enum class RailAction { ToggleSidebar, ShowButton, SearchButton };

// A wide window, its rail open, over two tabs: the note being written in, its formatting bar
// shown, and another. The change closes the other tab (from its own tab, or as another window
// takes it), or renames the note from its tab. The window's views keep what the user holds in
// the tab that stays.
const QList<keep_check::Row> &windowKeeping()
{
    enum class Held { Card, Rail, Tabs };
    const auto scene = [](Held held, bool rename) {
        auto f = std::make_shared<ViewFixture>(QSize(920, 660));
        const QUuid other = f->world.open(f->world.addNote(QStringLiteral("Other"), {ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("b"))}})}))->id();
        ScratchpadSession *note = f->world.open(f->world.addNote(QStringLiteral("Note"), {ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("Hello there"))}})}));
        note->setBottomBar(ScratchpadSession::BottomBar::Formatting);
        ScratchpadSidebarToggle::post(&f->panel);
        ScratchpadWindowView *view = &f->view;
        keep_check::Scene scene;
        scene.keep = f;
        if (!QTest::qWaitForWindowExposed(view))
            return scene;
        f->clock.advance(std::chrono::seconds(1));
        (void)QTest::qWaitFor([view] { return !view->isRailSliding() && !view->topBar()->tabStrip()->isGliding(); });
        scene.root = std::shared_ptr<QWidget>(f, view);
        ScratchpadContentCard *card = view->card();
        ScratchpadRail *rail = view->rail();
        ScratchpadTabStrip *strip = view->topBar()->tabStrip();
        switch (held) {
        case Held::Card: {
            QWidget *bar = card ? card->bottomBar() : nullptr;
            scene.pressed = bar ? bar->findChild<QAbstractButton *>() : nullptr;
            ScratchpadTextView *text = qobject_cast<ScratchpadEditorController *>(note->editor())->textView();
            scene.focused = text;
            scene.selectable = text;
            break;
        }
        case Held::Rail:
            scene.pressed = rail->control(ScratchpadRail::Control::Formatting);
            if (QLineEdit *search = rail->searchField()) {
                search->setText(QStringLiteral("no"));
                scene.focused = search;
                scene.selectable = search;
            }
            break;
        case Held::Tabs:
            for (ScratchpadTab *tab : strip->tabs())
                if (tab->isActive())
                    scene.pressed = tab->closeButton();
            break;
        }
        ScratchpadWindowModel *model = &f->world.model;
        QPointer<ScratchpadSession> renamed = note;
        scene.publish = [model, other, renamed, rename] {
            if (!rename)
                model->closeSession(other);
            else if (renamed)
                renamed->rename(QStringLiteral("Renamed"));
        };
        return scene;
    };
    static const QList<keep_check::Row> table{
        {"scratchpad window's note card", "another tab is closed", [scene] { return scene(Held::Card, false); }},
        {"scratchpad window's note card", "the note is renamed", [scene] { return scene(Held::Card, true); }},
        {"scratchpad window's rail", "another tab is closed", [scene] { return scene(Held::Rail, false); }},
        {"scratchpad window's tab strip", "another tab is closed", [scene] { return scene(Held::Tabs, false); }},
        {"scratchpad window's tab strip", "the note is renamed", [scene] { return scene(Held::Tabs, true); }},
    };
    return table;
}

} // namespace

Q_DECLARE_METATYPE(RailAction)

class tst_ScratchpadWindowView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keeping_data() { keep_check::addRows(windowKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(windowKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void railWidthsAndOverlay_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("rail");
        QTest::addColumn<bool>("overlay");
        QTest::newRow("387") << 387.0 << 168.0 << true;
        QTest::newRow("388") << 388.0 << 168.0 << false;
        QTest::newRow("500") << 500.0 << 173.0 << false;
        QTest::newRow("920") << 920.0 << 248.0 << false;
    }
    void railWidthsAndOverlay()
    {
        QFETCH(double, width);
        QFETCH(double, rail);
        QFETCH(bool, overlay);
        QCOMPARE(ScratchpadWindowView::openRailWidth(width), rail);
        QCOMPARE(ScratchpadWindowView::overlayMode(width), overlay);
    }

    void wideWindowInsetsByTheSavedRail()
    {
        ViewFixture f({500, 420});
        QCOMPARE(f.view.leadingInset(), 48.0);
        ScratchpadSidebarToggle::post(&f.panel);
        QVERIFY(f.view.isRailOpen());
        QCOMPARE(f.view.leadingInset(), 173.0);
        QVERIFY(f.view.rail()->isOpen());
        f.settle();
        QCOMPARE(f.view.rail()->width(), 173);
        // Another window's toggle is not ours.
        QObject other;
        ScratchpadSidebarToggle::post(&other);
        QVERIFY(f.view.isRailOpen());
    }

    // The rail slides from Ctrl+E and the tall layout's buttons, with the shorter ease-out under
    // reduce motion; the compact buttons and a drawer's scrim change it at once.
    void railMotion_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<RailAction>("action");
        QTest::addColumn<bool>("slides");
        QTest::newRow("ctrl+e") << QSize(500, 420) << false << RailAction::ToggleSidebar << true;
        QTest::newRow("ctrl+e, reduce motion") << QSize(500, 420) << true << RailAction::ToggleSidebar << true;
        QTest::newRow("tall show button") << QSize(500, 420) << false << RailAction::ShowButton << true;
        QTest::newRow("tall search button") << QSize(500, 420) << false << RailAction::SearchButton << true;
        QTest::newRow("drawer by ctrl+e") << QSize(360, 420) << false << RailAction::ToggleSidebar << true;
        QTest::newRow("compact show button") << QSize(500, 250) << false << RailAction::ShowButton << false;
        QTest::newRow("compact search button") << QSize(500, 250) << false << RailAction::SearchButton << false;
    }
    void railMotion()
    {
        QFETCH(QSize, size);
        QFETCH(bool, reduceMotion);
        QFETCH(RailAction, action);
        QFETCH(bool, slides);
        ViewFixture f(size, reduceMotion);
        f.world.open(std::nullopt);
        const bool overlay = ScratchpadWindowView::overlayMode(size.width());
        const int open = int(ScratchpadWindowView::openRailWidth(size.width()));
        QCOMPARE(f.view.rail()->isCompact(), !slides);
        switch (action) {
        case RailAction::ToggleSidebar:
            ScratchpadSidebarToggle::post(&f.panel);
            break;
        case RailAction::ShowButton:
            f.view.rail()->control(ScratchpadRail::Control::Toggle)->click();
            break;
        case RailAction::SearchButton:
            f.view.rail()->control(ScratchpadRail::Control::Search)->click();
            break;
        }
        QVERIFY(f.view.isRailOpen());
        QCOMPARE(f.view.isRailSliding(), slides);
        if (slides) {
            // It starts shut, and the shorter curve is over before the usual one.
            QCOMPARE(f.view.rail()->width(), 48);
            f.clock.advance(std::chrono::milliseconds(130));
            QTRY_VERIFY(f.view.railOpening() > 0.9);
            QCOMPARE(f.view.isRailSliding(), !reduceMotion);
            f.settle();
        }
        QCOMPARE(f.view.railOpening(), 1.0);
        QCOMPARE(f.view.rail()->width(), open);
        QCOMPARE(f.view.card()->geometry().left(), overlay ? 48 : open);
        if (overlay) {
            // The scrim shuts the drawer at once.
            f.view.scrim()->click();
            QVERIFY(!f.view.isRailSliding());
        } else {
            f.view.rail()->control(ScratchpadRail::Control::Toggle)->click();
            QCOMPARE(f.view.isRailSliding(), slides);
            f.settle();
        }
        QCOMPARE(f.view.rail()->width(), 48);
        QCOMPARE(f.view.card()->geometry().left(), 48);
    }

    // Tabs glide to their places when one moves, comes or goes; a new tab fades in and a closed
    // one out. Under reduce motion all of it happens at once.
    void tabMotion_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduce motion") << true;
    }
    void tabMotion()
    {
        QFETCH(bool, reduceMotion);
        ViewFixture f({920, 660}, reduceMotion);
        QList<QUuid> ids;
        for (int i = 0; i < 3; ++i) {
            ScratchpadSession *session = f.world.open(std::nullopt);
            QVERIFY(session);
            ids.append(session->id());
        }
        f.settle();
        ScratchpadTabStrip *strip = f.view.topBar()->tabStrip();
        const auto placed = [&] {
            for (ScratchpadTab *tab : strip->tabs())
                if (!tab->session() || tab->geometry() != strip->tabFrame(tab->session()->id()) || scratchpadOpacity(tab) != 1.0)
                    return false;
            return true;
        };
        QTRY_VERIFY(placed());

        // The first tab dragged past the last one's middle.
        QVERIFY(strip->tabFrame(ids.at(2)));
        const QRect last = *strip->tabFrame(ids.at(2));
        QVERIFY(!strip->drag(ids.at(0), {300, 0}, {QRectF(last).center().x() + 1, 10}));
        QCOMPARE(f.world.model.sessions().last()->id(), ids.at(0));
        QCOMPARE(strip->isGliding(), !reduceMotion);
        QCOMPARE(placed(), reduceMotion);
        f.settle();
        QTRY_VERIFY(placed());

        // A closed tab fades out where it stood; the others close up.
        QPointer<ScratchpadTab> closing = strip->tabs().first();
        QVERIFY(closing && closing->session());
        f.world.model.closeSession(closing->session()->id());
        QTRY_COMPARE(strip->tabs().size(), 2);
        QCOMPARE(closing && closing->isVisible(), !reduceMotion);
        f.settle();
        QVERIFY(!closing);
        QTRY_VERIFY(placed());

        // A new tab fades in.
        f.view.topBar()->newTab();
        QCOMPARE(strip->tabs().size(), 3);
        QCOMPARE(scratchpadOpacity(strip->tabs().last()) < 1.0, !reduceMotion);
        f.settle();
        QTRY_VERIFY(placed());
    }

    // The top bar's notice and the card's failure notice fade in, and out when they go; a notice
    // replaced by another fades out beside the new one. Reduce motion keeps a short fade.
    void noticesFade()
    {
        ViewFixture f({500, 420});
        f.world.open(std::nullopt);
        ScratchpadTopBar *bar = f.view.topBar();
        f.world.model.showNotice(QStringLiteral("Copied to clipboard"), false);
        QPointer<ScratchpadNoticeView> copied = bar->noticeView();
        QVERIFY(copied);
        QCOMPARE(scratchpadOpacity(copied), 0.0);
        f.clock.advance(std::chrono::milliseconds(300));
        QTRY_COMPARE(scratchpadOpacity(copied), 1.0);

        f.world.model.showNotice(QStringLiteral("Note deleted"), false);
        QCOMPARE(bar->noticeView()->notice().text, QStringLiteral("Note deleted"));
        QVERIFY(copied); // still fading out
        f.clock.advance(std::chrono::milliseconds(300));
        QTRY_VERIFY(!copied);
        QTRY_COMPARE(scratchpadOpacity(bar->noticeView()), 1.0);

        // A failed save: the card's notice comes and goes the same way.
        f.world.sessions().failSaves = true;
        QTest::keyClicks(qobject_cast<ScratchpadEditorController *>(f.view.card()->session()->editor())->textView(), QStringLiteral("x"));
        f.view.card()->session()->flush();
        QTRY_COMPARE(f.view.card()->notices().size(), 1);
        QPointer<ScratchpadNoteFailureNotice> failure = f.view.card()->notices().first();
        QVERIFY(scratchpadOpacity(failure) < 1.0);
        f.clock.advance(std::chrono::milliseconds(300));
        QTRY_COMPARE(scratchpadOpacity(failure), 1.0);
        f.world.sessions().failSaves = false;
        failure->retryButton()->click();
        QTRY_VERIFY(f.view.card()->notices().isEmpty());
        QVERIFY(failure);
        f.clock.advance(std::chrono::milliseconds(300));
        QTRY_VERIFY(!failure);
    }

    // The top bar's notice (a copy, a refused transform) and the card's failure notice never take
    // the focus: each is heard as it turns up, once.
    void noticesAreHeard()
    {
        ViewFixture f({500, 420});
        f.world.open(std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QSignalSpy said(QHAnnouncer::of(f.view.window()), &QHAnnouncer::announced);
        const QString refused = QStringLiteral("The AI declined this transform.");
        f.world.model.showNotice(refused, true);
        QTRY_COMPARE(said.size(), 1);
        QCOMPARE(said.last().first().toString(), refused);
        f.world.model.showNotice(QStringLiteral("Copied to clipboard"), false);
        QTRY_COMPARE(said.size(), 2);
        QCOMPARE(said.last().first().toString(), QStringLiteral("Copied to clipboard"));

        f.world.sessions().failSaves = true;
        QTest::keyClicks(qobject_cast<ScratchpadEditorController *>(f.view.card()->session()->editor())->textView(), QStringLiteral("x"));
        f.view.card()->session()->flush();
        QTRY_COMPARE(said.size(), 3);
        QCOMPARE(said.last().first().toString(), ScratchpadNoteFailureNotice::message(ScratchpadNoteFailureNotice::Operation::Save));
        QCoreApplication::processEvents();
        QCOMPARE(said.size(), 3);
    }

    // A note whose deletion failed is told beside its row in the notes list and, when it is the
    // note of the window's tab, on the card above it too: a screen reader hears it once.
    void failedDeleteIsHeardOnce_data()
    {
        QTest::addColumn<bool>("inFront");
        QTest::newRow("the note in front: card and list") << true;
        QTest::newRow("another note: the list alone") << false;
    }
    void failedDeleteIsHeardOnce()
    {
        QFETCH(bool, inFront);
        ViewFixture f({920, 660});
        const auto note = [&f](const QString &title) {
            return f.world.addNote(title, {ScratchpadBlock::paragraph({{ScratchpadRun(title)}})});
        };
        const QUuid other = note(QStringLiteral("Other"));
        const QUuid shown = note(QStringLiteral("Shown"));
        f.world.open(shown);
        ScratchpadSidebarToggle::post(&f.panel);
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        f.settle();
        QVERIFY(f.view.rail()->notesList());
        const QUuid failing = inFront ? shown : other;
        // Its files cannot be taken away: the deletion fails and the note comes back.
        QVERIFY(QDir().mkpath(f.world.root() + QStringLiteral("/notes/") + json::uuidText(failing) + QStringLiteral(".deleting/blocker")));
        QSignalSpy said(QHAnnouncer::of(f.view.window()), &QHAnnouncer::announced);
        f.world.library().remove(failing, {});
        QTRY_COMPARE(f.view.rail()->notesList()->notices(failing).size(), 1);
        QTRY_COMPARE(f.view.card()->notices().size(), inFront ? 1 : 0);
        QTRY_COMPARE(said.size(), 1);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().first().toString(), ScratchpadNoteFailureNotice::message(ScratchpadNoteFailureNotice::Operation::Delete));
    }

    void narrowWindowDrawer()
    {
        ViewFixture f({360, 420});
        f.world.open(std::nullopt);
        f.view.setRailOpen(true); // a drawer: the window's own state
        QVERIFY(f.view.drawerShown());
        QCOMPARE(f.view.leadingInset(), 48.0);
        QVERIFY(f.view.scrim()->isVisible());
        // Assistive technologies see neither the scrim nor the note under the open drawer.
        const auto reads = [&f](QObject *object) {
            QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&f.view);
            for (int i = 0; i < window->childCount(); ++i) {
                if (window->child(i)->object() == object)
                    return true;
            }
            return false;
        };
        QVERIFY(f.view.card());
        QVERIFY(!reads(f.view.card()));
        QVERIFY(!reads(f.view.scrim()));
        QVERIFY(reads(f.view.rail()));
        f.view.scrim()->click();
        QVERIFY(!f.view.drawerShown());
        QVERIFY(reads(f.view.card()));
        QVERIFY(f.view.drawerOpen().has_value());
        // Widening out of overlay mode forgets the drawer.
        f.view.resize(500, 420);
        QTRY_VERIFY(!f.view.drawerOpen().has_value());
    }

    // The window is a rounded card on the see-through panel that hosts it: nothing fills what
    // lies outside its corners, the rail at the bottom-left one included, with the rail closed,
    // open beside the note or open as a drawer.
    void theWindowKeepsItsRoundedCorners_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("open");
        QTest::newRow("closed") << QSize(500, 420) << false;
        QTest::newRow("open beside the note") << QSize(500, 420) << true;
        QTest::newRow("open as a drawer") << QSize(360, 420) << true;
    }
    void theWindowKeepsItsRoundedCorners()
    {
        QFETCH(QSize, size);
        QFETCH(bool, open);
        ManualClock clock;
        ScratchpadViewsWorld world{clock, [] { return QDateTime(QDate(2026, 3, 2), QTime(10, 0)); }};
        QObject panelId;
        QWidget panel;
        panel.setAttribute(Qt::WA_TranslucentBackground);
        panel.resize(size);
        auto *view = new ScratchpadWindowView(&world.model, &panelId, world.services, clock, {}, {}, &panel);
        view->resize(size);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        view->setRailOpen(open);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        panel.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        const int right = size.width() - 1;
        const int bottom = size.height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(2, bottom - 2), QPoint(right, bottom)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        // The window itself, the rail's column included, is still filled inside its corners.
        QCOMPARE(qAlpha(image.pixel(2, bottom - 20)), 255);
        QCOMPARE(qAlpha(image.pixel(20, 2)), 255);
    }

    void cardFollowsTheActiveTab()
    {
        ViewFixture f({500, 420});
        QVERIFY(!f.view.card());
        ScratchpadSession *first = f.world.open(std::nullopt);
        QCOMPARE(f.view.card()->session(), first);
        QPointer<ScratchpadContentCard> firstCard = f.view.card();
        ScratchpadSession *second = f.world.open(std::nullopt);
        QCOMPARE(f.view.card()->session(), second);
        QVERIFY(!firstCard); // a fresh card for each tab
        // Back to the first tab: its editor's text view survived the card that showed it.
        f.world.model.activate(first->id());
        QCOMPARE(f.view.card()->session(), first);
        QVERIFY(f.view.card()->editorView()->isAncestorOf(qobject_cast<ScratchpadEditorController *>(first->editor())->textView()));
        QCOMPARE(f.view.card()->geometry().left(), 48);
    }

    // While another window is dragged over this one, the faded tab that shows where it would
    // join is only drawn: the strip's reader tree holds the tabs, not that picture.
    void theMergePlaceholderIsNoReaderStop()
    {
        ViewFixture f({500, 420});
        f.world.open(std::nullopt);
        f.world.model.setMergeCandidate(QStringLiteral("Groceries"));
        f.settle();
        const QList<ScratchpadTab *> tabs = f.view.topBar()->tabStrip()->tabs();
        QCOMPARE(tabs.size(), 1);
        QWidget *row = tabs.first()->parentWidget();
        QList<QObject *> drawn;
        for (QWidget *child : row->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (!qobject_cast<ScratchpadTab *>(child) && child->isVisible())
                drawn << child;
        QCOMPARE(drawn.size(), 1);
        QAccessibleInterface *strip = QAccessible::queryAccessibleInterface(row);
        QVERIFY(strip);
        QList<QObject *> heard;
        for (int i = 0; i < strip->childCount(); ++i)
            heard << strip->child(i)->object();
        QVERIFY(heard.contains(tabs.first()));
        QVERIFY(!heard.contains(drawn.first()));
    }

    // The test desktop has no window manager, so none takes the move over: dragging the bar's
    // empty part still carries the window with the pointer, and the release lets it go.
    void theBarMovesTheWindowWhereNoWindowManagerDoes()
    {
        ViewFixture f({500, 420});
        f.world.open(std::nullopt);
        f.settle();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        ScratchpadTopBar *bar = f.view.topBar();
        std::optional<QPoint> empty;
        for (int x = bar->width() / 2; x < bar->width() && !empty; ++x)
            if (!bar->childAt(x, bar->height() / 2))
                empty = QPoint(x, bar->height() / 2);
        QVERIFY(empty);
        const QPoint start = f.view.pos();
        const QPointF pressedAt = bar->mapToGlobal(QPointF(*empty));
        const auto send = [bar](QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
            QMouseEvent event(type, bar->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(bar, &event);
        };
        send(QEvent::MouseButtonPress, pressedAt, Qt::LeftButton);
        send(QEvent::MouseMove, pressedAt + QPointF(30, 20), Qt::LeftButton);
        QCOMPARE(f.view.pos(), start + QPoint(30, 20));
        send(QEvent::MouseMove, pressedAt + QPointF(-15, 45), Qt::LeftButton);
        QCOMPARE(f.view.pos(), start + QPoint(-15, 45));
        send(QEvent::MouseButtonRelease, pressedAt + QPointF(-15, 45), Qt::NoButton);
        send(QEvent::MouseMove, pressedAt + QPointF(60, 60), Qt::NoButton);
        QCOMPARE(f.view.pos(), start + QPoint(-15, 45));
    }

    void aTabThatLeavesKeepsItsText()
    {
        ViewFixture f({500, 420});
        ScratchpadSession *first = f.world.open(std::nullopt);
        f.world.open(std::nullopt); // the first tab's editor view waits in the window
        QPointer<ScratchpadTextView> text = qobject_cast<ScratchpadEditorController *>(first->editor())->textView();
        // The tab moves to another window: its text view is let go, not deleted with our views.
        std::unique_ptr<ScratchpadSession> moved = f.world.model.removeSession(first->id());
        QVERIFY(text);
        QVERIFY(!text->parent());
        // A tab that closes takes its text view with it.
        moved.reset();
        QVERIFY(!text);
    }
    // A double click on a tab, as the desktop delivers it (press, release, press, double click,
    // release), selects the tab and leaves its title in the rename field with the keyboard, the
    // note beside it shown: the last release does not take the keyboard back to the note.
    void aDoubleClickLeavesTheTabRenaming_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("the active tab") << true;
        QTest::newRow("another tab") << false;
    }
    void aDoubleClickLeavesTheTabRenaming()
    {
        QFETCH(bool, active);
        ViewFixture f({700, 420});
        f.world.open(f.world.addNote(QStringLiteral("Plans"), {ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("a"))}})}));
        f.world.open(f.world.addNote(QStringLiteral("Ideas"), {ScratchpadBlock::paragraph({{ScratchpadRun(QStringLiteral("b"))}})}));
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        f.view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.view));
        f.settle();
        const QList<ScratchpadTab *> tabs = f.view.topBar()->tabStrip()->tabs();
        ScratchpadTab *tab = active ? tabs.last() : tabs.first();
        QCOMPARE(tab->isActive(), active);
        const QPoint at(12, tab->height() / 2);
        const auto send = [tab, at](QEvent::Type type) {
            const bool release = type == QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, tab->mapToGlobal(at), Qt::LeftButton, release ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(tab, &event);
        };
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
            send(type);
        QCoreApplication::processEvents();
        QCOMPARE(f.world.model.activeID(), std::optional(tab->session()->id()));
        QCOMPARE(f.world.model.renamingID(), std::optional(tab->session()->id()));
        QVERIFY(tab->renameField());
        QTRY_VERIFY(tab->renameField()->hasFocus());
        QCOMPARE(tab->renameField()->text(), tab->title());
    }
    // The note's menu holds the keyboard while it is open and gives it back to the note however it
    // closes, so the next keys are typed into the note and not into a button of the window.
    void theNotesMenuGivesTheKeyboardBack_data()
    {
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("after"); // the note's text once "d" is typed
        QTest::newRow("Escape") << QStringLiteral("escape") << QStringLiteral("abcd");
        QTest::newRow("an item chosen") << QStringLiteral("select-all") << QStringLiteral("d");
        QTest::newRow("a click beside it") << QStringLiteral("click") << QStringLiteral("abcd");
    }
    void theNotesMenuGivesTheKeyboardBack()
    {
        QFETCH(QString, close);
        QFETCH(QString, after);
        ViewFixture f({500, 420});
        ScratchpadSession *session = f.world.open(std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        f.view.activateWindow();
        ScratchpadTextView *text = qobject_cast<ScratchpadEditorController *>(session->editor())->textView();
        text->setFocus();
        QTRY_VERIFY(text->hasFocus());
        text->insertPlainText(QStringLiteral("abc"));
        const QPoint at(40, 14);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, text->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(text->viewport(), &menu);
        QHMenuPanel *panel = nullptr;
        QTRY_VERIFY((panel = qobject_cast<QHMenuPanel *>(QApplication::focusWidget())));
        if (close == QLatin1String("escape")) {
            QTest::keyClick(panel, Qt::Key_Escape);
        } else if (close == QLatin1String("select-all")) {
            for (int i = 0; i < 8 && panel->highlighted() != close; ++i)
                QTest::keyClick(panel, Qt::Key_Down);
            QCOMPARE(panel->highlighted(), std::optional<QString>(close));
            QTest::keyClick(panel, Qt::Key_Return);
        } else {
            auto *layer = f.view.findChild<QHPopoverLayer *>();
            QVERIFY(layer);
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(layer->width() - 4, layer->height() - 4));
        }
        QTRY_VERIFY(!QApplication::focusWidget() || !qobject_cast<QHMenuPanel *>(QApplication::focusWidget()));
        QTRY_VERIFY2(text->hasFocus(), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("d"));
        QCOMPARE(text->toPlainText(), after);
    }
};

QTEST_MAIN(tst_ScratchpadWindowView)
#include "tst_ScratchpadWindowView.moc"

#include "ui/design/overlays/QHContextMenuRegistry.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHEffectsCenter.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverPlacement.h"
#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/design/overlays/QHMenuPanel.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QPointer>
#include <QElapsedTimer>
#include <QTest>

using namespace qh;

Q_DECLARE_METATYPE(QHPopoverPlacementMode)
Q_DECLARE_METATYPE(QHPopoverSide)

namespace {

// Popover content of a fixed size.
class Box final : public QWidget {
public:
    Box(QSize size, QWidget *parent)
        : QWidget(parent)
        , m_size(size)
    {
    }
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

QHPopoverPresentation::ContentBuilder box(QSize size)
{
    return [size](QWidget *parent) { return new Box(size, parent); };
}

// A window whose content carries an overlay host, with a button under the popovers.
struct Window {
    QWidget content;
    QHOverlayHost *host;
    QPushButton *button;
    QPushButton *opener;

    Window()
    {
        content.resize(800, 600);
        env::set(&content, qhStaticRendering, true);
        host = new QHOverlayHost(&content);
        button = new QPushButton(QStringLiteral("under"), &content);
        button->setGeometry(600, 500, 100, 30);
        opener = new QPushButton(QStringLiteral("opener"), &content);
        opener->setGeometry(100, 100, 120, 30);
        content.show();
    }
};

// A real click through the window, delivered to whatever lies under the point.
void click(QWidget &window, QPoint at)
{
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
}

} // namespace

class tst_OverlayHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The confetti layer only draws: the window's accessibility tree has no element for it, so a
    // screen reader meets no unnamed panel over the content (the other layers are hidden while
    // they hold nothing), and a point under it is the content's.
    void theConfettiLayerIsNoPartOfTheAccessibilityTree()
    {
        Window w;
        auto *layer = w.content.findChild<QHEffectsLayer *>();
        QVERIFY(layer && layer->isVisible());
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&w.content);
        QVERIFY(window);
        QStringList unnamed;
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface *child = window->child(i);
            QVERIFY(child && child->object() != layer);
            if (!child->state().invisible && child->role() == QAccessible::Client
                && child->text(QAccessible::Name).isEmpty() && child->childCount() == 0)
                unnamed << QString::fromLatin1(child->object()->metaObject()->className());
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
        QAccessibleInterface *under = window->childAt(w.button->mapToGlobal(w.button->rect().center()).x(),
                                                      w.button->mapToGlobal(w.button->rect().center()).y());
        QVERIFY(under);
        QCOMPARE(under->object(), w.button);
    }

    void placement_data()
    {
        QTest::addColumn<QSizeF>("bounds");
        QTest::addColumn<QHPopoverPlacementMode>("mode");
        QTest::addColumn<QRectF>("anchor");
        QTest::addColumn<double>("ideal");  // content's ideal width, or fixed width when negative
        QTest::addColumn<double>("height");
        QTest::addColumn<QRectF>("frame");

        const QSizeF b(800, 600);
        const auto leading = QHPopoverPlacementMode::anchored(QHPopoverAlignment::Leading);
        const auto trailing = QHPopoverPlacementMode::anchored(QHPopoverAlignment::Trailing);
        const auto submenu = QHPopoverPlacementMode::submenu();
        const auto point = QHPopoverPlacementMode::point();
        QTest::newRow("anchored below") << b << leading << QRectF(100, 100, 120, 30) << 0.0 << 200.0
                                        << QRectF(100, 134, 160, 200);
        QTest::newRow("anchored flips above") << b << leading << QRectF(100, 500, 120, 30) << 0.0 << 200.0
                                              << QRectF(100, 296, 160, 200);
        QTest::newRow("trailing") << b << trailing << QRectF(100, 100, 120, 30) << 0.0 << 200.0
                                  << QRectF(60, 134, 160, 200);
        QTest::newRow("x clamps to the margin") << b << leading << QRectF(700, 100, 80, 30) << -160.0 << 50.0
                                                << QRectF(632, 134, 160, 50);
        QTest::newRow("anchored takes the anchor's width") << b << leading << QRectF(10, 10, 400, 30) << 0.0 << 50.0
                                                           << QRectF(10, 44, 400, 50);
        QTest::newRow("submenu right") << b << submenu << QRectF(300, 200, 200, 28) << 180.0 << 150.0
                                       << QRectF(508, 194, 180, 150);
        QTest::newRow("submenu flips left") << b << submenu << QRectF(600, 200, 190, 28) << 180.0 << 150.0
                                            << QRectF(412, 194, 180, 150);
        QTest::newRow("submenu sits on the bottom margin") << b << submenu << QRectF(100, 540, 100, 28) << 180.0
                                                           << 150.0 << QRectF(208, 442, 180, 150);
        QTest::newRow("point flips both ways") << b << point << QRectF(780, 590, 0, 0) << 200.0 << 100.0
                                               << QRectF(580, 490, 200, 100);
        QTest::newRow("ideal 120.2 widens to 160") << b << point << QRectF(10, 10, 0, 0) << 120.2 << 10.0
                                                   << QRectF(10, 10, 160, 10);
        QTest::newRow("ideal 300 narrows to 280") << b << point << QRectF(10, 10, 0, 0) << 300.0 << 10.0
                                                  << QRectF(10, 10, 280, 10);
        QTest::newRow("ideal 200.1 rounds up") << b << point << QRectF(10, 10, 0, 0) << 200.1 << 10.0
                                               << QRectF(10, 10, 201, 10);
        QTest::newRow("too big: right and top margins win") << QSizeF(300, 300) << point << QRectF(0, 0, 0, 0)
                                                            << -400.0 << 400.0 << QRectF(-108, 8, 400, 400);
    }
    void placement()
    {
        QFETCH(QSizeF, bounds);
        QFETCH(QHPopoverPlacementMode, mode);
        QFETCH(QRectF, anchor);
        QFETCH(double, ideal);
        QFETCH(double, height);
        QFETCH(QRectF, frame);
        const std::optional<double> width = ideal < 0 ? std::optional<double>(-ideal) : std::nullopt;
        QCOMPARE(QHPopoverPlacement::place(bounds, anchor, mode, width, qMax(ideal, 0.0), [height](double) { return height; }),
                 frame);
    }

    // A third-level menu that has to open on the left of its row stands where the placement
    // puts every submenu, beside its row, also where that lies over the root menu's last rows:
    // the layer places each level by the table alone (the widget's microphone menu at the
    // screen's right edge: "Other Devices" in the second level).
    void aDeepSubmenuStandsBesideItsRow()
    {
        Window w;
        QHPopoverCenter *center = w.host->popovers();
        const auto presentation = [](QRectF anchor, QHPopoverPlacementMode mode, QSize size, const char *key) {
            QHPopoverPresentation p;
            p.id = QUuid::createUuid();
            p.anchor = anchor;
            p.placement = mode;
            p.content = box(size);
            if (key)
                p.key = QString::fromLatin1(key);
            return p;
        };
        const QHPopoverPresentation root
            = presentation(QRectF(200, 120, 0, 0), QHPopoverPlacementMode::point(), QSize(192, 270), nullptr);
        const QHPopoverPresentation second = presentation(QRectF(206, 207, 180, 36), QHPopoverPlacementMode::submenu(),
                                                          QSize(275, 200), "microphone");
        const QHPopoverPresentation third = presentation(QRectF(400, 378, 275, 36), QHPopoverPlacementMode::submenu(),
                                                         QSize(160, 84), "other");
        center->present(root);
        center->openSubmenu(second, 1);
        center->openSubmenu(third, 2);
        QTRY_COMPARE(center->frames().value(root.id), QRectF(200, 120, 192, 270));
        QCOMPARE(center->frames().value(second.id), QRectF(394, 201, 275, 200));
        // Flipped to the left of its row (683 + 160 would pass the right margin), 6 above it.
        QCOMPARE(center->frames().value(third.id), QRectF(232, 372, 160, 84));
    }

    void layersStackOverTheContent()
    {
        Window w;
        auto *late = new QWidget(&w.content); // added after the host: the layers stay on top
        late->show();
        QTRY_VERIFY(w.content.children().indexOf(w.host->popoverLayer()) > w.content.children().indexOf(late));
        const QObjectList children = w.content.children();
        QVERIFY(children.indexOf(w.host->effectsLayer()) < children.indexOf(w.host->popoverLayer()));
        QCOMPARE(w.host->popoverLayer()->geometry(), w.content.rect());
        QCOMPARE(env::value(late, qhContextMenus), w.host->contextMenus());
        QCOMPARE(QHOverlayHost::popoversOf(late), w.host->popovers());
        w.content.resize(500, 400);
        QCOMPARE(w.host->popoverLayer()->geometry(), QRect(0, 0, 500, 400));
        QCOMPARE(w.host->effectsLayer()->geometry(), QRect(0, 0, 500, 400));
    }

    // A dialog that comes while a popover shows goes beneath it: popovers always lie over the
    // dialog layer, so a menu opened from a dialog is never drawn under its scrim.
    void aDialogComesBeneathAShownPopover()
    {
        Window w;
        QHPopoverAnchor anchor(w.opener, QHPopoverAlignment::Leading, 200.0, box(QSize(200, 100)));
        anchor.setAllowsOutsideInteraction(true);
        anchor.setPresented(true);
        QHPopoverPanelFrame *panel = w.host->popoverLayer()->panel(anchor.id());
        QVERIFY(panel);
        QHDialogCenter::Dialog dialog;
        dialog.title = QStringLiteral("Delete this folder?");
        w.host->dialogs()->present(dialog);
        QVERIFY(w.host->dialogLayer()->isVisible());
        const QObjectList children = w.content.children();
        QVERIFY(children.indexOf(w.host->dialogLayer()) < children.indexOf(w.host->popoverLayer()));
        const auto onPanel = [&] {
            QWidget *hit = w.content.childAt(panel->geometry().center());
            return hit == panel || panel->isAncestorOf(hit);
        };
        QVERIFY(onPanel());
        // The next dialog of the queue, too.
        QHDialogCenter::Dialog next;
        next.title = QStringLiteral("Then this one");
        w.host->dialogs()->present(next);
        w.host->dialogs()->dismiss();
        QCOMPARE(w.host->dialogs()->current()->id, next.id);
        QVERIFY(onPanel());
    }

    void clickOutsideDismissesUnlessOutsideInteraction_data()
    {
        QTest::addColumn<bool>("outside");
        QTest::newRow("click catcher") << false;
        QTest::newRow("outside interaction") << true;
    }
    void clickOutsideDismissesUnlessOutsideInteraction()
    {
        QFETCH(bool, outside);
        Window w;
        QHPopoverAnchor anchor(w.opener, QHPopoverAlignment::Leading, 200.0, box(QSize(200, 100)));
        anchor.setAllowsOutsideInteraction(outside);
        QSignalSpy clicked(w.button, &QPushButton::clicked);
        anchor.setPresented(true);
        QHPopoverPanelFrame *panel = w.host->popoverLayer()->panel(anchor.id());
        QVERIFY(panel);
        QCOMPARE(panel->frame(), QRectF(100, 134, 200, 100));
        QCOMPARE(w.host->popovers()->frames().value(anchor.id()), panel->frame());

        click(w.content, QPoint(150, 180)); // inside the panel
        QVERIFY(anchor.isPresented());
        click(w.content, QPoint(650, 515)); // on the button under the layer
        QCOMPARE(clicked.count(), outside ? 1 : 0);
        QCOMPARE(anchor.isPresented(), outside);

        if (outside) {
            // Toggling the flag while shown changes the behaviour at once.
            anchor.setAllowsOutsideInteraction(false);
            QCOMPARE(w.content.childAt(650, 515), w.host->popoverLayer());
            click(w.content, QPoint(650, 515));
            QVERIFY(!anchor.isPresented());
        }
    }

    void escapeAndASecondAnchorClose()
    {
        Window w;
        QHPopoverAnchor first(w.opener, QHPopoverAlignment::Leading, std::nullopt, box(QSize(100, 80)));
        QHPopoverAnchor second(w.button, QHPopoverAlignment::Trailing, std::nullopt, box(QSize(100, 80)));
        first.setPresented(true);
        second.setPresented(true);
        QVERIFY(!first.isPresented());
        QCOMPARE(w.host->popovers()->current()->id, second.id());
        // Above the button near the bottom, lined up with its trailing edge.
        QCOMPARE(w.host->popoverLayer()->panel(second.id())->frame(), QRectF(540, 416, 160, 80));
        QCOMPARE(w.host->popovers()->current()->side, QHPopoverSide::Above);

        QTest::keyClick(w.host->popoverLayer(), Qt::Key_Escape);
        QVERIFY(second.isPresented()); // one turn of the event loop later
        QTRY_VERIFY(!second.isPresented());
        QVERIFY(!w.host->popovers()->current());
        QTRY_VERIFY(!w.host->popoverLayer()->isVisible());
    }

    // Escape pressed while the keyboard is still in the page (the panel took no focus) closes a
    // popover that lies over the page; one that lets the page work on leaves the key to the page.
    void escapeFromThePage_data()
    {
        QTest::addColumn<bool>("outsideInteraction");
        QTest::newRow("over the page") << false;
        QTest::newRow("beside the working page") << true;
    }
    void escapeFromThePage()
    {
        QFETCH(bool, outsideInteraction);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        w.opener->setFocus();
        QHPopoverAnchor anchor(w.opener, QHPopoverAlignment::Leading, std::nullopt, box(QSize(100, 80)));
        anchor.setAllowsOutsideInteraction(outsideInteraction);
        anchor.setPresented(true);
        QTest::keyClick(w.content.windowHandle(), Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), w.opener);
        QCoreApplication::processEvents();
        QCOMPARE(anchor.isPresented(), outsideInteraction);
    }

    void anchorFollowsItsViewAndClosesWhenHidden()
    {
        Window w;
        QHPopoverAnchor anchor(w.opener, QHPopoverAlignment::Leading, std::nullopt, box(QSize(100, 80)));
        anchor.setPresented(true);
        w.opener->move(50, 60);
        QCOMPARE(w.host->popovers()->current()->anchor, QRectF(50, 60, 120, 30));
        QTRY_COMPARE(w.host->popoverLayer()->panel(anchor.id())->frame().topLeft(), QPointF(50, 94));
        w.opener->hide();
        QVERIFY(!anchor.isPresented());
        QVERIFY(!w.host->popovers()->current());
    }

    // Nested in a column that the window's layout centres: widening the window moves the
    // column, not the view in it, and the menu goes along.
    void anchorFollowsItsViewWhenAnAncestorMoves()
    {
        Window w;
        auto *column = new QWidget(&w.content);
        auto *centring = new QHBoxLayout(&w.content);
        centring->setContentsMargins(0, 0, 0, 0);
        centring->addStretch(1);
        centring->addWidget(column);
        centring->addStretch(1);
        column->setFixedSize(300, 200);
        auto *inner = new QWidget(column);
        inner->setGeometry(20, 40, 260, 100);
        auto *view = new QPushButton(QStringLiteral("in the column"), inner);
        view->setGeometry(10, 10, 120, 30);
        w.content.resize(800, 600);
        QTRY_COMPARE(column->x(), 250);
        QHPopoverAnchor anchor(view, QHPopoverAlignment::Leading, std::nullopt, box(QSize(100, 80)));
        anchor.setPresented(true);
        QCOMPARE(w.host->popovers()->current()->anchor, QRectF(280, 250, 120, 30));
        w.content.resize(1000, 600);
        QTRY_COMPARE(column->x(), 350);
        QTRY_COMPARE(w.host->popovers()->current()->anchor, QRectF(380, 250, 120, 30));
        QTRY_COMPARE(w.host->popoverLayer()->panel(anchor.id())->frame().topLeft(), QPointF(380, 284));
        // A parent between them moving takes it along as well.
        inner->move(0, 0);
        QCOMPARE(w.host->popovers()->current()->anchor, QRectF(360, 210, 120, 30));
        anchor.setPresented(false);
        // Closed, it no longer listens to them.
        column->move(0, 0);
        QVERIFY(!w.host->popovers()->current());
    }

    void panelsRevealOnceTheirSideIsKnown()
    {
        Window w;
        env::set(&w.content, qhStaticRendering, false);
        env::set(&w.content, qhReduceMotion, true);
        QHPopoverAnchor anchor(w.opener, QHPopoverAlignment::Leading, std::nullopt, box(QSize(100, 80)));
        anchor.setPresented(true);
        QHPopoverPanelFrame *panel = w.host->popoverLayer()->panel(anchor.id());
        QVERIFY(panel->isRevealed());
        QTRY_COMPARE(panel->revealProgress(), 1.0);
        QCOMPARE(panel->geometry().topLeft(), QPoint(100, 134));

        // Static rendering: in place and opaque from the first frame.
        env::set(&w.content, qhStaticRendering, true);
        anchor.setPresented(false);
        anchor.setPresented(true);
        panel = w.host->popoverLayer()->panel(anchor.id());
        QCOMPARE(panel->revealProgress(), 1.0);
    }

    // Closing slides a panel 4 points back toward its anchor whichever side it opened on: up
    // for one below its anchor, down for one above.
    void closedPanelsSlideTowardTheirAnchor_data()
    {
        QTest::addColumn<bool>("nearTheBottom");
        QTest::addColumn<QHPopoverSide>("side");
        QTest::addColumn<int>("shift");
        QTest::newRow("below") << false << QHPopoverSide::Below << -4;
        QTest::newRow("above") << true << QHPopoverSide::Above << 4;
    }
    void closedPanelsSlideTowardTheirAnchor()
    {
        QFETCH(bool, nearTheBottom);
        QFETCH(QHPopoverSide, side);
        QFETCH(int, shift);
        Window w;
        env::set(&w.content, qhStaticRendering, false);
        QHPopoverAnchor anchor(nearTheBottom ? w.button : w.opener, QHPopoverAlignment::Leading, std::nullopt,
                               box(QSize(100, 80)));
        anchor.setPresented(true);
        QPointer<QHPopoverPanelFrame> panel = w.host->popoverLayer()->panel(anchor.id());
        QTRY_COMPARE(panel->revealProgress(), 1.0);
        QCOMPARE(w.host->popovers()->current()->side, side);
        const int shown = panel->geometry().top();
        anchor.setPresented(false);
        // Its last frames stand at the full shift, never beyond it nor the other way.
        int last = shown;
        while (panel) {
            const int top = panel->geometry().top();
            QVERIFY(shift < 0 ? top <= shown && top >= shown + shift : top >= shown && top <= shown + shift);
            last = top;
            // Each step it takes, until it goes.
            QVERIFY(QTest::qWaitFor([&] { return !panel || panel->geometry().top() != top; }, 5000));
        }
        QVERIFY(!panel);
        QVERIFY(last != shown);
    }

    // A menu open in a window that is minimised while another window is active is open again
    // when the window comes back, and a reader is told neither that it closed nor that it opened
    // anew: to a reader, as to the eye, it stayed.
    void menusOutlastTheirWindowBeingMinimised_data()
    {
        QTest::addColumn<bool>("context");
        QTest::newRow("a button's menu") << false;
        QTest::newRow("a context menu") << true;
    }
    void menusOutlastTheirWindowBeingMinimised()
    {
        QFETCH(bool, context);
        Window w;
        w.content.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.content));
        QHPopoverAnchor anchor(w.opener, QHPopoverAlignment::Leading, std::nullopt, {});
        anchor.setMenu([] {
            return QHPopoverPresentation::Menu{{QHMenuItem{QHMenuItem::Action{QStringLiteral("a"), QStringLiteral("A"), {}, {}, {}, false, true, [] {}}}},
                                               0, false, std::nullopt};
        });
        bool contextShown = false;
        if (context) {
            QHContextMenuRegion::attach(w.opener, [] {
                return QList<QHMenuItem>{QHMenuItem{QHMenuItem::Action{QStringLiteral("b"), QStringLiteral("B"), {}, {}, {}, false, true, [] {}}}};
            }, [&contextShown](bool shown) { contextShown = shown; });
            QHContextMenuRegion::doAccessibleAction(w.opener, QHContextMenuRegion::showMenuActionName());
            QVERIFY(contextShown);
        } else {
            anchor.setPresented(true);
        }
        const auto isOpen = [&] { return context ? contextShown : anchor.isPresented(); };
        QVERIFY(w.host->popovers()->current());
        const QUuid shownId = w.host->popovers()->current()->id;
        QPointer<QHPopoverPanelFrame> panel = w.host->popoverLayer()->panel(shownId);
        QVERIFY(panel);
        auto *menu = qobject_cast<QHMenuPanel *>(panel->content());
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());

        test::AccessibilityEvents heard;
        w.content.setWindowState(Qt::WindowMinimized);
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        w.content.setWindowState(Qt::WindowNoState);
        w.content.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.content));

        QVERIFY(isOpen());
        QVERIFY(w.host->popovers()->current());
        QCOMPARE(w.host->popovers()->current()->id, shownId);
        QCOMPARE(w.host->popoverLayer()->panel(shownId), panel.data());
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!heard.heard(menu, QAccessible::PopupMenuEnd));
        QVERIFY(!heard.heard(menu, QAccessible::PopupMenuStart));

        // Its window closed to the tray is a real hide: the menu closes, a reader hears so, and
        // the owner knows it, so the window comes back with nothing lit as if still open.
        w.content.hide();
        QVERIFY(!w.host->popovers()->current());
        QVERIFY(!isOpen());
        QTRY_VERIFY(heard.heard(menu, QAccessible::PopupMenuEnd));
        w.content.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.content));
        QVERIFY(!isOpen());
        QVERIFY(!w.host->popovers()->current());
    }

    // A closed panel slides back toward its anchor and fades; the window takes clicks at once,
    // and the layer goes when the panel has.
    void closedPanelsSlideBackAndFade()
    {
        Window w;
        env::set(&w.content, qhStaticRendering, false);
        QHPopoverAnchor anchor(w.opener, QHPopoverAlignment::Leading, std::nullopt, box(QSize(100, 80)));
        anchor.setPresented(true);
        QPointer<QHPopoverPanelFrame> panel = w.host->popoverLayer()->panel(anchor.id());
        QTRY_COMPARE(panel->revealProgress(), 1.0);
        const QPoint shown = panel->geometry().topLeft();
        anchor.setPresented(false);
        QVERIFY(panel);
        QVERIFY(panel->isLeaving());
        QVERIFY(w.host->popoverLayer()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_VERIFY(!panel || panel->geometry().top() < shown.y());
        QTRY_VERIFY_WITH_TIMEOUT(!panel, 5000);
        QTRY_VERIFY(!w.host->popoverLayer()->isVisible());

        // Under reduce motion it fades where it stands.
        env::set(&w.content, qhReduceMotion, true);
        anchor.setPresented(true);
        panel = w.host->popoverLayer()->panel(anchor.id());
        QTRY_COMPARE(panel->revealProgress(), 1.0);
        anchor.setPresented(false);
        QVERIFY(panel && panel->isLeaving());
        bool faded = false;
        QElapsedTimer guard;
        guard.start();
        while (panel && guard.elapsed() < 5000) {
            QCOMPARE(panel->geometry().topLeft(), shown);
            const qreal progress = panel->revealProgress();
            faded = faded || progress < 1;
            // Each frame of the fade, until it goes.
            QVERIFY(QTest::qWaitFor([&] { return !panel || panel->revealProgress() != progress; }, 5000));
        }
        QVERIFY(!panel);
        QVERIFY(faded);
    }
};

QTEST_MAIN(tst_OverlayHost)
#include "tst_OverlayHost.moc"

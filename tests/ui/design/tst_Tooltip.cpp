#include "ui/design/overlays/TooltipPresenter.h"

#include "ui/design/controls/TooltipRegions.h"

#include "ui/design/tokens/Environment.h"

#include <QHelpEvent>
#include <QPushButton>
#include <QShortcut>
#include <QWheelEvent>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;
using Plan = TooltipScheduler::Plan;

Q_DECLARE_METATYPE(TooltipScheduler::Plan)

namespace {

// A window with three neighbouring controls, each with a standard tooltip on one presenter.
struct Window {
    ManualClock clock;
    TooltipPresenter presenter{clock};
    QWidget window;
    QList<QPushButton *> controls;

    Window()
    {
        window.setGeometry(100, 100, 600, 400);
        for (int i = 0; i < 3; ++i) {
            auto *b = new QPushButton(QStringLiteral("c%1").arg(i), &window);
            b->setGeometry(200 + i * 60, 200, 50, 30);
            TooltipModifier::attach(b, {QStringLiteral("Tip %1").arg(i), std::nullopt}, TooltipDelay::standard,
                                    TooltipStyle::standard, &presenter);
            controls << b;
        }
        window.show();
        window.activateWindow();
    }
    // Active, with the pointer in the window away from the controls.
    bool ready()
    {
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        leave();
        return true;
    }
    void enter(int i) { QTest::mouseMove(window.windowHandle(), controls[i]->geometry().center()); }
    void leave() { QTest::mouseMove(window.windowHandle(), QPoint(20, 20)); }
};

// A widget that paints two parts with tooltips of their own, a badge (at once) and a mark (after
// the wait), and a gap between them with none; it counts the toolkit's tooltip requests that
// reach it.
class PaintedParts final : public QWidget {
public:
    static constexpr QRect badge{10, 10, 40, 20};
    static constexpr QRect mark{200, 10, 30, 20};
    int toolkitTooltips = 0;
    QString badgeText = QStringLiteral("Learned");

    std::optional<TooltipRegions::Region> regionAt(const QPoint &point) const
    {
        if (badge.contains(point))
            return TooltipRegions::Region{badge, {badgeText, std::nullopt}, TooltipDelay::immediate};
        if (mark.contains(point))
            return TooltipRegions::Region{mark, {QStringLiteral("Imported"), std::nullopt}};
        return std::nullopt;
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip)
            ++toolkitTooltips;
        return QWidget::event(event);
    }
};

struct PaintedWindow {
    ManualClock clock;
    TooltipPresenter presenter{clock};
    QWidget window;
    PaintedParts *parts = new PaintedParts;
    TooltipRegions *regions;

    PaintedWindow()
    {
        window.setGeometry(100, 100, 600, 400);
        parts->setParent(&window);
        parts->setGeometry(100, 200, 300, 40);
        regions = TooltipRegions::attach(parts, [this](const QPoint &p) { return parts->regionAt(p); }, &presenter);
        window.show();
        window.activateWindow();
    }
    bool ready()
    {
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        QTest::mouseMove(window.windowHandle(), QPoint(20, 20));
        return true;
    }
    void pointAt(const QPoint &inParts) { QTest::mouseMove(window.windowHandle(), parts->mapTo(&window, inParts)); }
    int panelCentreX() const { return presenter.panel()->geometry().center().x(); }
    int globalCentreX(const QRect &part) const { return parts->mapToGlobal(part.center()).x(); }
};

} // namespace

class tst_Tooltip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void schedulerPlans_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("sinceHiddenMs"); // -1: never hidden
        QTest::addColumn<bool>("switching");
        QTest::addColumn<Plan>("plan");
        const int standard = int(TooltipDelay::standard);
        const int immediate = int(TooltipDelay::immediate);
        QTest::newRow("cold standard waits") << standard << -1 << false << Plan{500ms, false};
        QTest::newRow("cold immediate fades in") << immediate << -1 << false << Plan{0ms, false};
        QTest::newRow("switching is instant") << standard << -1 << true << Plan{0ms, true};
        QTest::newRow("0.25 s after hiding: instant") << standard << 250 << false << Plan{0ms, true};
        QTest::newRow("0.35 s after hiding: cold again") << standard << 350 << false << Plan{500ms, false};
    }
    void schedulerPlans()
    {
        QFETCH(int, delay);
        QFETCH(int, sinceHiddenMs);
        QFETCH(bool, switching);
        QFETCH(Plan, plan);
        TooltipScheduler scheduler;
        const Duration now = 10s;
        if (sinceHiddenMs >= 0)
            scheduler.lastHidden = now - std::chrono::milliseconds(sinceHiddenMs);
        QCOMPARE(scheduler.plan(TooltipDelay(delay), now, switching), plan);
    }

    void panelOrigin_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<int>("style");
        QTest::addColumn<QPoint>("origin");
        // Window (100, 100, 600 × 400) on a 1000 × 800 screen; panel 100 × 30.
        const int standard = int(TooltipStyle::standard);
        QTest::newRow("centred above") << QRect(300, 300, 50, 30) << standard << QPoint(275, 265);
        QTest::newRow("header below") << QRect(300, 300, 50, 30) << int(TooltipStyle::header) << QPoint(275, 335);
        QTest::newRow("top of the screen: below") << QRect(300, 10, 50, 30) << standard << QPoint(275, 45);
        QTest::newRow("near the window's left: 8 inside") << QRect(100, 300, 20, 30) << standard << QPoint(108, 265);
        QTest::newRow("near the window's right: 8 inside") << QRect(680, 300, 20, 30) << standard << QPoint(592, 265);
    }
    void panelOrigin()
    {
        QFETCH(QRect, anchor);
        QFETCH(int, style);
        QFETCH(QPoint, origin);
        QCOMPARE(TooltipPresenter::panelOrigin(anchor, QRect(100, 100, 600, 400), QRect(0, 0, 1000, 800),
                                               QSize(100, 30), TooltipStyle(style)),
                 origin);
        // A panel wider than the window less 16 starts at the left limit.
        QCOMPARE(TooltipPresenter::panelOrigin(anchor, QRect(100, 100, 600, 400), QRect(0, 0, 1000, 800),
                                               QSize(590, 30), TooltipStyle(style))
                     .x(),
                 108);
    }

    void bubbleWrapsAt350AndKeepsItsKeycap()
    {
        const TooltipContent shortText{QStringLiteral("Copy"), QStringLiteral("Ctrl+C")};
        const TooltipContent longText{QStringLiteral("A long explanation of what this control does ").repeated(6),
                                      QStringLiteral("Ctrl+Shift+K")};
        const QSizeF small = TooltipBubble::fittingSize(shortText, TooltipStyle::standard);
        const QSizeF wrapped = TooltipBubble::fittingSize(longText, TooltipStyle::standard);
        QVERIFY(small.width() < 350);
        QCOMPARE(small.height(), 20.0 + 24);
        QVERIFY(wrapped.width() <= 350);
        QVERIFY(wrapped.height() >= 3 * 20 + 24);
        // Header bubbles are more compact.
        QCOMPARE(TooltipBubble::fittingSize(shortText, TooltipStyle::header).height(), 20.0 + 12);
    }

    void restingShowsAfterTheWaitAndNeighboursSwitchAtOnce()
    {
        Window w;
        QVERIFY(w.ready());
        w.enter(0);
        w.clock.advance(499ms);
        QVERIFY(!w.presenter.isShowing());
        w.clock.advance(1ms);
        QVERIFY(w.presenter.isShowing());
        QVERIFY(!w.presenter.shownInstantly()); // fades in
        QWidget *panel = w.presenter.panel();
        QVERIFY(panel->windowFlags() & Qt::ToolTip);
        QVERIFY(panel->isVisible());
        QCOMPARE(w.presenter.bubble()->content().text, QString("Tip 0"));

        w.enter(1); // the neighbour: at once, without a fade, the same window
        QCOMPARE(w.presenter.bubble()->content().text, QString("Tip 1"));
        QVERIFY(w.presenter.shownInstantly());
        QCOMPARE(w.presenter.panel(), panel);
        QCOMPARE(w.presenter.panelOpacity(), 1.0);
        QVERIFY(qAbs(panel->geometry().center().x() - w.controls[1]->mapToGlobal(w.controls[1]->rect().center()).x()) <= 1);
    }

    // A control that cannot be used now still says why: its tooltip shows over it disabled.
    void aDisabledControlStillShowsItsTooltip()
    {
        Window w;
        QVERIFY(w.ready());
        w.controls[0]->setEnabled(false);
        w.enter(0);
        w.clock.advance(500ms);
        QVERIFY(w.presenter.isShowing());
        QCOMPARE(w.presenter.bubble()->content().text, QString("Tip 0"));
        w.leave();
        w.clock.advance(500ms);
        QVERIFY(!w.presenter.isShowing());
    }

    void leavingAndComingBack()
    {
        Window w;
        QVERIFY(w.ready());
        w.enter(0);
        w.clock.advance(500ms);
        w.leave();
        w.clock.advance(150ms);
        w.enter(0); // back within the grace: it stays up
        w.clock.advance(1s);
        QVERIFY(w.presenter.isShowing());

        w.leave();
        w.clock.advance(200ms);
        QVERIFY(!w.presenter.isShowing());
        w.clock.advance(50ms);
        w.enter(2); // 0.25 s after it went: at once
        QVERIFY(w.presenter.isShowing());
        QVERIFY(w.presenter.shownInstantly());

        w.leave();
        w.clock.advance(200ms + 350ms);
        w.enter(1); // 0.35 s after: the full wait again
        QVERIFY(!w.presenter.isShowing());
        w.clock.advance(500ms);
        QVERIFY(w.presenter.isShowing());
    }

    void aClickDismissesUntilThePointerLeaves()
    {
        Window w;
        QVERIFY(w.ready());
        w.enter(0);
        w.clock.advance(500ms);
        QVERIFY(w.presenter.isShowing());
        QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, w.controls[0]->geometry().center());
        QVERIFY(!w.presenter.isShowing());
        w.clock.advance(2s);
        QVERIFY(!w.presenter.isShowing());
        w.leave();
        w.clock.advance(1s);
        w.enter(0);
        w.clock.advance(500ms);
        QVERIFY(w.presenter.isShowing());

        // A click during the wait cancels that showing the same way.
        w.enter(1);
        w.leave();
        w.clock.advance(1s);
        w.enter(1);
        QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, w.controls[1]->geometry().center());
        w.clock.advance(1s);
        QVERIFY(!w.presenter.isShowing());
    }

    void keysAndScrollsDismissLikeAClick_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("a plain key") << int(Qt::Key_A) << int(Qt::NoModifier);
        // The tooltip shows the control's shortcut: pressing it hides the tooltip and still runs it.
        QTest::newRow("a shortcut's chord") << int(Qt::Key_K) << int(Qt::ControlModifier);
        QTest::newRow("a scroll") << 0 << 0;
    }
    void keysAndScrollsDismissLikeAClick()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Window w;
        int shortcutRuns = 0;
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &w.window);
        QObject::connect(shortcut, &QShortcut::activated, &w.window, [&] { ++shortcutRuns; });
        QVERIFY(w.ready());
        w.enter(0);
        w.clock.advance(500ms);
        QVERIFY(w.presenter.isShowing());
        const QPoint at = w.controls[0]->geometry().center();
        if (key) {
            QTest::keyClick(w.window.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        } else {
            QWheelEvent wheel(at, w.window.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(w.window.windowHandle(), &wheel);
        }
        QVERIFY(!w.presenter.isShowing());
        QCOMPARE(shortcutRuns, modifiers ? 1 : 0);
        // Dismissed: the same control shows nothing until the pointer has left it.
        w.clock.advance(2s);
        QVERIFY(!w.presenter.isShowing());
    }

    void aControlThatGoesTakesItsTooltip()
    {
        Window w;
        QVERIFY(w.ready());
        w.enter(0);
        w.clock.advance(500ms);
        QVERIFY(w.presenter.isShowing());
        delete w.controls.takeFirst();
        QVERIFY(!w.presenter.isShowing());
        QTRY_VERIFY(!w.presenter.panel()->isVisible());
    }

    void bubbleGrowsInFromTheEdgeFacingItsControl_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("staticRendering");
        QTest::addColumn<bool>("grows");
        const int header = int(TooltipStyle::header);
        QTest::newRow("header grows") << header << false << false << true;
        QTest::newRow("standard grows") << int(TooltipStyle::standard) << false << false << true;
        QTest::newRow("reduce motion: full size at once") << header << true << false << false;
        QTest::newRow("static rendering: full size at once") << header << false << true << false;
    }
    void bubbleGrowsInFromTheEdgeFacingItsControl()
    {
        QFETCH(int, style);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, staticRendering);
        QFETCH(bool, grows);
        ManualClock clock;
        QWidget host;
        env::set(&host, qhReduceMotion, reduceMotion);
        env::set(&host, qhStaticRendering, staticRendering);
        auto *bubble = new TooltipBubble({QStringLiteral("Search"), std::nullopt}, TooltipStyle(style), &host, true, clock);
        bubble->resize(bubble->sizeHint());
        host.show();
        QCOMPARE(bubble->scale(), grows ? TooltipBubble::initialScale : 1.0);
        const double facing = TooltipStyle(style) == TooltipStyle::header ? 0.0 : bubble->height();
        QCOMPARE(bubble->scaleAnchor(), QPointF(bubble->width() / 2.0, facing));
        clock.advance(1s);
        QTRY_COMPARE(bubble->scale(), 1.0);
    }

    void presenterScalesOnlyHeadersShownAfterAWait()
    {
        Window w;
        auto *header = new QPushButton(QStringLiteral("h"), &w.window);
        header->setGeometry(200, 60, 50, 30);
        header->show();
        TooltipModifier::attach(header, {QStringLiteral("Header"), std::nullopt}, TooltipDelay::standard,
                                TooltipStyle::header, &w.presenter);
        w.controls << header;
        QVERIFY(w.ready());
        w.enter(3);
        w.clock.advance(500ms);
        QVERIFY(w.presenter.isShowing());
        QCOMPARE(w.presenter.bubble()->style(), TooltipStyle::header);
        QVERIFY(w.presenter.bubble()->scalesIn());
        w.enter(1); // switching: instant, so no growth
        QVERIFY(!w.presenter.bubble()->scalesIn());
        w.enter(3);
        QVERIFY(w.presenter.shownInstantly());
        QVERIFY(!w.presenter.bubble()->scalesIn());
    }

    // Parts a widget paints get tooltips of their own: placed at the part, timed by each part's
    // delay, switching between parts as between controls; the toolkit's own never shows there.
    void paintedPartsHaveTheirOwnTooltips()
    {
        PaintedWindow w;
        QVERIFY(w.ready());
        w.pointAt(PaintedParts::badge.center());
        QVERIFY(w.presenter.isShowing()); // the badge's delay is immediate
        QCOMPARE(w.presenter.bubble()->content().text, QStringLiteral("Learned"));
        QVERIFY(qAbs(w.panelCentreX() - w.globalCentreX(PaintedParts::badge)) <= 1);

        // Along the widget onto the mark: the tooltip moves there at once.
        w.pointAt(PaintedParts::mark.center());
        QCOMPARE(w.presenter.bubble()->content().text, QStringLiteral("Imported"));
        QVERIFY(w.presenter.shownInstantly());
        QVERIFY(qAbs(w.panelCentreX() - w.globalCentreX(PaintedParts::mark)) <= 1);
        // Moving within the part keeps it.
        w.pointAt(PaintedParts::mark.center() + QPoint(5, 0));
        QCOMPARE(w.presenter.showCount(), 2);

        // The gap between the parts has none: it goes after the mark's grace.
        w.pointAt(QPoint(120, 20));
        QVERIFY(w.presenter.isShowing());
        w.clock.advance(TooltipPresenter::hideGrace);
        QVERIFY(!w.presenter.isShowing());

        // The toolkit's tooltip request is swallowed.
        QHelpEvent help(QEvent::ToolTip, PaintedParts::badge.center(), w.parts->mapToGlobal(PaintedParts::badge.center()));
        QCoreApplication::sendEvent(w.parts, &help);
        QCOMPARE(w.parts->toolkitTooltips, 0);

        // What a part says is asked again when the widget changes under a still pointer.
        w.pointAt(PaintedParts::badge.center());
        QCOMPARE(w.presenter.bubble()->content().text, QStringLiteral("Learned"));
        w.parts->badgeText = QStringLiteral("Learned yesterday");
        w.regions->refresh();
        QCOMPARE(w.presenter.bubble()->content().text, QStringLiteral("Learned yesterday"));

        // The widget hiding takes the tooltip with it.
        w.parts->hide();
        QVERIFY(!w.presenter.isShowing());
    }

    // A tooltip that follows a state: emptied, it hides and shows nothing until it has a text.
    void contentEmptiedShowsNothing()
    {
        Window w;
        QVERIFY(w.ready());
        w.enter(0);
        w.clock.advance(500ms);
        QVERIFY(w.presenter.isShowing());
        TooltipModifier::set(w.controls[0], {QString(), std::nullopt});
        QVERIFY(!w.presenter.isShowing());
        w.leave();
        w.clock.advance(1s);
        w.enter(0);
        w.clock.advance(1s);
        QVERIFY(!w.presenter.isShowing());
        QVERIFY(w.controls[0]->accessibleDescription().isEmpty());
        TooltipModifier::set(w.controls[0], {QStringLiteral("Back"), std::nullopt});
        QCOMPARE(TooltipModifier::of(w.controls[0])->content().text, QStringLiteral("Back"));
        w.leave();
        w.clock.advance(1s);
        w.enter(0);
        w.clock.advance(500ms);
        QCOMPARE(w.presenter.bubble()->content().text, QStringLiteral("Back"));
    }

    void emptyTextAttachesNothing()
    {
        QPushButton b;
        QVERIFY(!TooltipModifier::attach(&b, {QString(), std::nullopt}));
        QVERIFY(b.accessibleDescription().isEmpty());
        QPushButton c;
        QVERIFY(TooltipModifier::attach(&c, {QStringLiteral("Record"), QStringLiteral("Ctrl+R")}));
        QCOMPARE(c.accessibleDescription(), QString("Record"));
    }

    // A tooltip is the control's description, unless it says the control's name again: then a
    // reader would hear the name twice.
    void aTooltipThatSaysTheNameDescribesNothing()
    {
        QPushButton named(QStringLiteral("Close"));
        TooltipModifier::attach(&named, {QStringLiteral("Close"), std::nullopt});
        QCOMPARE(named.accessibleDescription(), QString());
        QPushButton icon;
        icon.setAccessibleName(QStringLiteral("Sort"));
        TooltipModifier *sort = TooltipModifier::attach(&icon, {QStringLiteral("Sort"), std::nullopt});
        QCOMPARE(icon.accessibleDescription(), QString());
        sort->setContent({QStringLiteral("Sort by date"), std::nullopt});
        QCOMPARE(icon.accessibleDescription(), QStringLiteral("Sort by date"));
    }
};

QTEST_MAIN(tst_Tooltip)
#include "tst_Tooltip.moc"

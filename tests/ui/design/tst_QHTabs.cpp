#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

using namespace qh;

namespace {

// The row in a column 30 px in from the window's edges, as wide as the column or, followed by a
// stretch, only as wide as its tabs.
struct Row {
    enum class Width { column, tabs };
    QWidget root;
    QHTabs *tabs;
    explicit Row(const QStringList &titles, const QVariant &selection, Width width = Width::column)
    {
        QList<QHTab> list;
        for (const QString &title : titles)
            list.append(QHTab{title.toLower(), title, {}, {}, {}});
        tabs = new QHTabs(list, selection);
        env::set(&root, qhStaticRendering, true);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(30, 30, 30, 30);
        auto *line = new QHBoxLayout;
        line->addItem(tabs->layoutItem());
        if (width == Width::tabs)
            line->addStretch(1);
        layout->addLayout(line);
        layout->addStretch();
        root.resize(500, 160);
        root.show();
    }
    ~Row() { QTest::mouseMove(&root, QPoint(1, 1)); }
    QHTabButton *button(int i) const { return tabs->buttons().at(i); }
    QRect title(int i) const { return button(i)->titleRect().toAlignedRect().translated(button(i)->mapTo(&root, QPoint())); }
};

} // namespace

class tst_QHTabs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arrowKeysStepWithoutWrapping_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("expected");
        const QStringList three{"Notes", "Transcript", "Tasks"};
        QTest::newRow("right") << three << "notes" << int(Qt::Key_Right) << "transcript";
        QTest::newRow("left") << three << "tasks" << int(Qt::Key_Left) << "transcript";
        QTest::newRow("right on the last") << three << "tasks" << int(Qt::Key_Right) << "tasks";
        QTest::newRow("left on the first") << three << "notes" << int(Qt::Key_Left) << "notes";
        QTest::newRow("down does nothing") << three << "notes" << int(Qt::Key_Down) << "notes";
        QTest::newRow("one tab") << QStringList{"Only"} << "only" << int(Qt::Key_Right) << "only";
        QTest::newRow("no matching tab") << three << "missing" << int(Qt::Key_Right) << "missing";
    }
    void arrowKeysStepWithoutWrapping()
    {
        QFETCH(QStringList, titles);
        QFETCH(QString, selection);
        QFETCH(int, key);
        QFETCH(QString, expected);
        Row row(titles, selection);
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        row.tabs->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row.tabs, Qt::Key(key));
        QCOMPARE(row.tabs->selection().toString(), expected);
        QCOMPARE(row.tabs->underlineRect().has_value(), expected != QLatin1String("missing"));
    }

    // Tab and Backtab bring the keyboard to the row with the kit's ring round the selected tab,
    // where the arrows step from; the ring follows the arrows and stays inside the row, clear of
    // the underline. A click that focused the row shows none.
    void theKeyboardSeesWhereItIs_data()
    {
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<bool>("ring");
        QTest::newRow("tab") << Qt::TabFocusReason << true;
        QTest::newRow("backtab") << Qt::BacktabFocusReason << true;
        QTest::newRow("click") << Qt::MouseFocusReason << false;
    }
    void theKeyboardSeesWhereItIs()
    {
        QFETCH(Qt::FocusReason, reason);
        QFETCH(bool, ring);
        Row row({"Notes", "Transcript", "Tasks"}, QStringLiteral("notes"));
        row.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&row.root));
        row.tabs->clearFocus();
        QVERIFY(!row.tabs->focusRing());
        if (reason == Qt::MouseFocusReason)
            QTest::mouseClick(row.button(0), Qt::LeftButton, {}, row.button(0)->rect().center());
        else
            row.tabs->setFocus(reason);
        QTRY_VERIFY(row.tabs->hasFocus());
        QCOMPARE(bool(row.tabs->focusRing()), ring);
        if (!ring)
            return;
        const auto title = [&](int i) { return row.button(i)->titleRect().translated(row.button(i)->pos()); };
        QRectF around = *row.tabs->focusRing();
        QVERIFY(QRectF(row.tabs->rect()).contains(around));
        QVERIFY(around.contains(title(0).adjusted(1, 0, 0, 0)));
        QVERIFY(around.bottom() < row.tabs->underlineTarget()->top());
        QTest::keyClick(row.tabs, Qt::Key_Right);
        QCOMPARE(row.tabs->selection().toString(), QStringLiteral("transcript"));
        around = *row.tabs->focusRing();
        QVERIFY(around.contains(title(1)));
        QVERIFY(!around.intersects(title(0)) && !around.intersects(title(2)));
        const QImage drawn = row.tabs->grab().toImage();
        row.tabs->clearFocus();
        QVERIFY(!row.tabs->focusRing());
        QVERIFY(row.tabs->grab().toImage() != drawn);
    }

    void clickSelectsAndUnderlineFollowsTheTitle()
    {
        Row row({"Notes", "Transcript", "Tasks"}, QStringLiteral("notes"));
        // A click gives focus only in the active window; without a window manager nothing
        // activates a shown window by itself.
        row.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&row.root));
        // The first title starts at the column's edge; the underline spans the title only.
        QCOMPARE(row.title(0).left(), 30);
        QSignalSpy changed(row.tabs, &QHTabs::selectionChanged);
        QTest::mouseClick(row.button(2), Qt::LeftButton, {}, row.button(2)->rect().center());
        QCOMPARE(row.tabs->selection().toString(), QStringLiteral("tasks"));
        QCOMPARE(changed.count(), 1);
        QTRY_COMPARE(row.tabs->underlineRect(), row.tabs->underlineTarget());
        const QRectF title = row.button(2)->titleRect().translated(row.button(2)->pos());
        QCOMPARE(row.tabs->underlineRect()->left(), title.left());
        QCOMPARE(row.tabs->underlineRect()->width(), title.width());
        // It covers the divider's pixel (43) and the one below.
        QCOMPARE(row.tabs->underlineRect()->top(), 43.0);
        // Clicking focuses the row, so the arrows work after a click.
        QVERIFY(row.tabs->hasFocus());
    }

    // The whole drawn tab is the tab's to click and hover: the padding before the first title,
    // which reaches past the column's edge, and the padding after the last, where the row is
    // only as wide as its tabs.
    void theWholeTabTakesThePointer_data()
    {
        QTest::addColumn<bool>("asWideAsItsTabs");
        QTest::addColumn<int>("tab");
        QTest::newRow("before the first title") << false << 0;
        QTest::newRow("before the first title, row as wide as its tabs") << true << 0;
        QTest::newRow("after the last title, row as wide as its tabs") << true << 2;
    }
    void theWholeTabTakesThePointer()
    {
        QFETCH(bool, asWideAsItsTabs);
        QFETCH(int, tab);
        Row row({"Notes", "Transcript", "Tasks"}, QStringLiteral("transcript"), asWideAsItsTabs ? Row::Width::tabs : Row::Width::column);
        row.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&row.root));
        // 8 px into the tab's 12-px padding, level with the title.
        const QRect title = row.title(tab);
        const QPoint point(tab == 0 ? title.left() - 8 : title.right() + 8, title.center().y());
        // Through the window, as the desktop's pointer comes: the window finds the widget under
        // it. From the window's corner first, so that the move to `point` is a move.
        QWindow *window = row.root.windowHandle();
        QTest::mouseMove(window, QPoint(1, 1));
        QTest::mouseMove(window, point);
        QTRY_VERIFY(row.button(tab)->isHovered());
        QCOMPARE(&row.button(tab)->labelColor(), &QHColor::neutral600);
        QTest::mouseClick(window, Qt::LeftButton, {}, point);
        QCOMPARE(row.tabs->selection().toString(), row.button(tab)->tab().value.toString());
    }

    void hoverColoursAndTheLeaveRule()
    {
        Row row({"Notes", "Transcript", "Tasks"}, QStringLiteral("notes"));
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        QCOMPARE(&row.button(1)->labelColor(), &QHColor::neutral500);
        QTest::mouseMove(row.button(1), row.button(1)->rect().center());
        QTRY_VERIFY(row.button(1)->isHovered());
        QCOMPARE(&row.button(1)->labelColor(), &QHColor::neutral600);
        QCOMPARE(row.button(1)->displayedColor(QHAppearance::light), QHColor::neutral600.resolve(QHAppearance::light));
        QTest::mouseMove(row.button(0), row.button(0)->rect().center());
        QTRY_VERIFY(row.button(0)->isHovered());
        QVERIFY(!row.button(1)->isHovered());
        // The selected tab stays foreground under the pointer.
        QCOMPARE(&row.button(0)->labelColor(), &QHColor::foreground);
        QTest::mouseMove(&row.root, QPoint(1, 1));
        QTRY_VERIFY(!row.tabs->hovered().has_value());
    }

    // Moving from one tab to the next ends with the entered tab hovered, whichever of the leave
    // and the enter comes first: leaving clears only the tab's own value.
    void movingBetweenTabsHoversTheEnteredOne_data()
    {
        QTest::addColumn<bool>("enterFirst");
        QTest::newRow("leave, then enter") << false;
        QTest::newRow("enter, then leave") << true;
    }
    void movingBetweenTabsHoversTheEnteredOne()
    {
        QFETCH(bool, enterFirst);
        Row row({"Notes", "Transcript", "Tasks"}, QStringLiteral("notes"));
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        const auto tracker = [&](int i) { return row.button(i)->findChild<QHHoverTracker *>(QStringLiteral("hover")); };
        QVERIFY(tracker(1) && tracker(2));
        tracker(1)->setHovered(true);
        QCOMPARE(row.tabs->hovered(), std::optional<QVariant>(QStringLiteral("transcript")));
        if (enterFirst) {
            tracker(2)->setHovered(true);
            tracker(1)->setHovered(false);
        } else {
            tracker(1)->setHovered(false);
            tracker(2)->setHovered(true);
        }
        QCOMPARE(row.tabs->hovered(), std::optional<QVariant>(QStringLiteral("tasks")));
        QCOMPARE(&row.button(2)->labelColor(), &QHColor::neutral600);
        QCOMPARE(&row.button(1)->labelColor(), &QHColor::neutral500);
        tracker(2)->setHovered(false);
        QVERIFY(!row.tabs->hovered());
    }

    // A pointer that leaves while the label still fades toward its hover colour turns it back
    // from the colour on screen: the label never flashes to the full hover colour first.
    void hoverColourTurnsBackFromWhereItIs()
    {
        ManualClock clock;
        QWidget root;
        auto *tabs = new QHTabs({QHTab{1, QStringLiteral("Notes"), {}, {}, {}}, QHTab{2, QStringLiteral("Tasks"), {}, {}, {}}},
                                1, &root, clock);
        root.resize(300, 80);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QHTabButton *tab = tabs->buttons().at(1);
        auto *hover = tab->findChild<QHHoverTracker *>(QStringLiteral("hover"));
        QVERIFY(hover);
        const auto step = [&](int ms) {
            clock.advance(std::chrono::milliseconds(ms));
            for (QHAnimator *animator : tabs->findChildren<QHAnimator *>())
                animator->tick();
        };
        const QColor rest = QHColor::neutral500.resolve(QHAppearance::light);
        const QColor hovered = QHColor::neutral600.resolve(QHAppearance::light);
        QCOMPARE(tab->displayedColor(QHAppearance::light), rest);
        hover->setHovered(true);
        QCOMPARE(tab->displayedColor(QHAppearance::light), rest);
        step(20);
        const QColor between = tab->displayedColor(QHAppearance::light);
        QVERIFY(between != rest && between != hovered);
        hover->setHovered(false);
        QCOMPARE(tab->displayedColor(QHAppearance::light), between);
        step(1000);
        QCOMPARE(tab->displayedColor(QHAppearance::light), rest);
    }

    // Disabled tabs keep their rest colours at half opacity and answer no hover.
    void disabledTabsAreFaded()
    {
        Row row({"Notes", "Transcript", "Tasks"}, QStringLiteral("notes"));
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        const QImage rest = row.tabs->grab().toImage();
        row.tabs->setEnabled(false);
        const QImage disabled = row.tabs->grab().toImage();
        QVERIFY(disabled != rest);
        QTest::mouseMove(row.button(1), row.button(1)->rect().center());
        QCOMPARE(&row.button(1)->labelColor(), &QHColor::neutral500);
        QCOMPARE(row.tabs->grab().toImage(), disabled);
    }

    void countAndBadgeLayOutAfterTheTitle()
    {
        QHTabs tabs({QHTab{1, QStringLiteral("Tasks"), QStringLiteral("New"), {}, QStringLiteral("12")}}, 1);
        QHTabButton *button = tabs.buttons().first();
        QHTabs plain({QHTab{1, QStringLiteral("Tasks"), {}, {}, {}}}, 1);
        QVERIFY(button->sizeHint().width() > plain.buttons().first()->sizeHint().width() + 6 + 14);
        QCOMPARE(button->titleRect(), plain.buttons().first()->titleRect());
        QCOMPARE(button->sizeHint().height(), 44);
        // The badge is the kit's light brand badge, 14 px after the count, centred on the title.
        auto *badge = button->findChild<QHBadge *>();
        QVERIFY(badge);
        QCOMPARE(badge->text(), QStringLiteral("New"));
        QCOMPARE(badge->variant(), QHBadge::Variant::brandLight);
        const double countWidth = QHTextLayout(QStringLiteral("12"), QHTextStyle::body).idealWidth();
        QCOMPARE(badge->x(), int(std::lround(button->titleRect().right() + 6 + countWidth + 14)));
        QCOMPARE(QRectF(badge->geometry()).center().y(), button->titleRect().center().y());
        QCOMPARE(button->sizeHint().width(), int(std::ceil(badge->geometry().right() + 1 + 12)));
    }

    void aLeadingViewStandsBeforeTheTitle()
    {
        QHTab live{1, QStringLiteral("Transcript"), {}, {}, {}};
        live.leadingView = [](QWidget *parent) {
            auto *view = new QWidget(parent);
            view->setFixedSize(10, 13);
            return view;
        };
        QHTabs tabs({live}, 1);
        QHTabButton *button = tabs.buttons().first();
        QWidget *view = button->leadingView();
        QVERIFY(view);
        QCOMPARE(view->parentWidget(), button);
        QVERIFY(view->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(view->x(), 12);
        QCOMPARE(button->titleRect().left(), 12.0 + 10 + 6);
        QVERIFY(qAbs(QRectF(view->geometry()).center().y() - button->titleRect().center().y()) <= 0.5);
    }

    void accessibleAsPageTabs()
    {
        Row row({"Notes", "Tasks"}, QStringLiteral("notes"));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(row.tabs);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::PageTabList);
        QCOMPARE(list->childCount(), 2);
        QAccessibleInterface *tasks = list->child(1);
        QCOMPARE(tasks->role(), QAccessible::PageTab);
        QCOMPARE(tasks->text(QAccessible::Name), QStringLiteral("Tasks"));
        QVERIFY(!tasks->state().selected);
        tasks->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(row.tabs->selection().toString(), QStringLiteral("tasks"));
        QVERIFY(tasks->state().selected);
        QVERIFY(!list->child(0)->state().selected);
    }

    // While the row holds the keyboard a reader is on its selected tab: told so as the keyboard
    // arrives and again as the arrows (or the owner) choose another; a row without the
    // keyboard moves no reader's focus.
    void aReaderIsOnTheSelectedTab()
    {
        test::AccessibilityEvents heard;
        Row row({"Notes", "Transcript", "Tasks"}, QStringLiteral("notes"));
        row.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&row.root));
        row.tabs->clearFocus();
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(row.tabs);
        const auto tab = [&](int i) { return QAccessible::queryAccessibleInterface(row.button(i)); };
        heard.clear();
        row.tabs->setSelection(QStringLiteral("tasks"));
        QCoreApplication::processEvents();
        QVERIFY(heard.objects(QAccessible::Focus).isEmpty());
        QVERIFY(!tab(2)->state().focused);

        row.tabs->setSelection(QStringLiteral("notes"));
        row.tabs->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(heard.objects(QAccessible::Focus).value(heard.objects(QAccessible::Focus).size() - 1),
                     static_cast<QObject *>(row.button(0)));
        QCOMPARE(list->focusChild(), tab(0));
        QVERIFY(tab(0)->state().focused && !tab(1)->state().focused);
        heard.clear();
        QTest::keyClick(row.tabs, Qt::Key_Right);
        QCOMPARE(heard.objects(QAccessible::Focus), QList<QObject *>{row.button(1)});
        QCOMPARE(list->focusChild(), tab(1));
        QVERIFY(tab(1)->state().focused && !tab(0)->state().focused);
        heard.clear();
        row.tabs->setSelection(QStringLiteral("tasks"));
        QCOMPARE(heard.objects(QAccessible::Focus), QList<QObject *>{row.button(2)});

        row.tabs->clearFocus();
        QVERIFY(!tab(2)->state().focused);
        QVERIFY(list->focusChild() != tab(2));
    }

    // A page's hairline runs across its host on the row's own hairline, behind the row, and
    // follows the row and the host; with no row it lies along the host's bottom edge.
    void aPagesHairlineFollowsItsRow()
    {
        Row row({"Notes", "Transcript"}, QStringLiteral("notes"));
        QVERIFY(QTest::qWaitForWindowExposed(&row.root));
        auto *hairline = new QHTabsHairline(&row.root);
        QWidget *divider = nullptr;
        for (QWidget *child : row.root.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child != row.tabs)
                divider = child;
        QVERIFY(divider);
        const auto expect = [&](int y) { return QRect(0, y, row.root.width(), 1); };
        QCOMPARE(divider->geometry(), expect(row.root.height() - 1));

        hairline->setTabs(row.tabs);
        QCOMPARE(divider->geometry(), expect(30 + QHTabs::hairlineY()));
        // Behind the row: the underline is drawn over it.
        const QObjectList children = row.root.children();
        QVERIFY(children.indexOf(divider) < children.indexOf(row.tabs));

        row.root.layout()->setContentsMargins(30, 50, 30, 30);
        row.root.resize(620, 200);
        QTRY_COMPARE(divider->geometry(), expect(50 + QHTabs::hairlineY()));
        QCOMPARE(divider->width(), 620);
    }
};

QTEST_MAIN(tst_QHTabs)
#include "tst_QHTabs.moc"

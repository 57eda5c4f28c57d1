/*
 * Drives a real list page window with mouse, keyboard and accessibility calls and checks what it
 * draws, selects and emits. Each test builds a Page, whose model feeds the view, then calls show()
 * before sending input, because focus needs an active window. Input goes to the list widget in its
 * own coordinates; results are read from the view's selection, its signals and grabbed pixels. The
 * signals are requests: the tests record them and leave the model as it is, so row ids can still
 * be looked up after a delete. Checks that wait use the QTRY macros, while plain ones demand the
 * result at once.
 */
#include "ui/design/tokens/Environment.h"
#include "ui/design/lists/ListPageView.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "sentinel/Sentinel.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

using namespace qh;

namespace {

QList<ListPageEntry> words(int count)
{
    QList<ListPageEntry> out;
    // Five zero-padded digits make text order equal to creation order, so row 12 is "word 00012";
    // the search test counts on that pattern. Dates run one second apart, starting at midnight.
    for (int i = 0; i < count; ++i)
        out.append({QUuid::createUuid(), QStringLiteral("word %1").arg(i, 5, 10, QLatin1Char('0')), QString(),
                    QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i)});
    return out;
}

// A window showing one list page, alphabetical (the entries' given order), static rendering.
struct Page {
    // Declared first because the initializer below it takes its address. The host and the view are
    // children of this widget, which deletes them.
    QWidget root;
    QHOverlayHost *host = new QHOverlayHost(&root);
    ListPageModel model;
    ListPageView *view;
    explicit Page(int rows, int height = 700)
    {
        env::set(&root, qhStaticRendering, true);
        // The model has its order and rows before the view is built on it, so the view starts out
        // filled.
        model.setSortOrder(ListSortOrder::alphabetical);
        model.setEntries(words(rows));
        view = new ListPageView(&model,
                                {QStringLiteral("Dictionary"), QStringLiteral("Add a word (Ctrl+N)"),
                                 QStringLiteral("%1 words").arg(rows), std::nullopt, QStringLiteral("Search words"),
                                 QStringLiteral("No words match your search."), false},
                                &root);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        root.resize(1000, height);
    }
    void show()
    {
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // A widget reports hasFocus() only in the active window, so the focus checks, and the
        // click rules that depend on focus, need the window activated here.
        QApplication::setActiveWindow(&root);
        QTRY_VERIFY(root.isActiveWindow());
    }
    QHBorderedList *list() const { return view->list(); }
    // In the list's own coordinates, so the point fits events sent to the list, not to the window.
    QPoint rowCentre(int row) const { return list()->rowRect(row).center().toPoint(); }
    // Looks up the order as it is now. After a search or new entries the same number can mean
    // another entry, so an id needed later must be taken beforehand.
    QUuid id(int row) const { return model.order().at(row); }
    QSet<QUuid> ids(std::initializer_list<int> rows) const
    {
        QSet<QUuid> out;
        for (int r : rows)
            out.insert(id(r));
        return out;
    }
    // What the window shows at a point of the list.
    QColor pixel(const QPoint &at) const
    {
        // Grabs the whole window, so a translucent row fill is seen blended over what lies behind
        // it. grab() is not const, hence the cast.
        return const_cast<QWidget &>(root).grab().toImage().pixelColor(list()->mapTo(&root, at));
    }
};

} // namespace

class tst_ListPageView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Dividers stand between rows, never after the last; the border goes round them all.
    void dividersAndHeight_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    void dividersAndHeight()
    {
        QFETCH(int, rows);
        Page page(rows);
        page.show();
        QHBorderedList *list = page.list();
        const int h = int(list->rowHeight());
        QCOMPARE(h, 52);
        // One divider pixel between neighbours: three rows make 3 * 52 + 2 = 158, and one row
        // makes 52.
        QCOMPARE(list->height(), rows * h + rows - 1);
        const QImage image = list->grab().toImage();
        const QColor border = QHColor::border.resolve(QHAppearance::light);
        int dividers = 0;
        // Walks down the middle column and leaves out the first and last pixel rows, because the
        // border has the dividers' colour and would be counted with them.
        for (int y = 1; y < image.height() - 1; ++y) {
            if (image.pixelColor(image.width() / 2, y) == border)
                ++dividers;
        }
        QCOMPARE(dividers, rows - 1);
        // The border: the middle of the left edge and of the bottom edge.
        QCOMPARE(image.pixelColor(0, image.height() / 2), border);
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 1), border);
    }

    // Of ten thousand rows only those in view are drawn.
    void paintsOnlyVisibleRows()
    {
        Page page(10000, 600);
        page.show();
        // Full height is laid out whatever is painted: 520000 for the rows plus 9999 dividers.
        QCOMPARE(page.list()->height(), 10000 * 52 + 9999);
        QTRY_VERIFY(page.list()->paintedRowCount() > 0);
        // A row with its divider takes 53 pixels, so 600 / 53 gives 11 whole rows; the 2 allows
        // for rows cut off at the top and bottom, 13 in all.
        QVERIFY(page.list()->paintedRowCount() <= 600 / 53 + 2);
        QScrollBar *bar = page.view->pageLayout()->scrollArea()->verticalScrollBar();
        // The far end must be as cheap as the top: jumping there may not paint the rows passed
        // over.
        bar->setValue(bar->maximum());
        QTRY_VERIFY(page.list()->paintedRowCount() <= 600 / 53 + 2);
    }

    void hoverShowsActionsAndSelectionWins()
    {
        Page page(3);
        page.show();
        QSignalSpy edits(page.view, &ListPageView::editRequested);
        QSignalSpy deletes(page.view, &ListPageView::deleteRequested);
        QTest::mouseMove(page.list(), page.rowCentre(1));
        QTRY_COMPARE(page.list()->hoveredRow(), std::optional<qsizetype>(1));
        QVERIFY(page.list()->editButton()->isVisible());
        QCOMPARE(page.list()->editButton()->accessibleName(), QStringLiteral("Edit"));
        QCOMPARE(page.list()->deleteButton()->accessibleName(), QStringLiteral("Delete"));
        QVERIFY(qAbs(page.list()->editButton()->geometry().center().y() - page.rowCentre(1).y()) <= 1);
        // QRect::right() is the last pixel inside the rectangle, one less than the true edge, so
        // the extra 1 makes this the real gap of 8.
        QCOMPARE(page.list()->width() - page.list()->deleteButton()->geometry().right() - 1, 8);
        const QColor cursor = QHColor::rowCursor.resolve(QHAppearance::light);
        const QColor background = QHColor::background.resolve(QHAppearance::light);
        // Sampled 4 pixels from the left edge at the height of the row's middle. The fill may
        // still be on its way in, so the check is repeated.
        QTRY_VERIFY(page.pixel(QPoint(4, page.rowCentre(1).y())) != background);
        QVERIFY(cursor.alphaF() > 0);
        QTest::mouseClick(page.list()->editButton(), Qt::LeftButton);
        QCOMPARE(edits.count(), 1);
        QCOMPARE(edits.first().first().toUuid(), page.id(1));
        QTest::mouseMove(page.list(), page.rowCentre(1));
        QTest::mouseClick(page.list()->deleteButton(), Qt::LeftButton);
        QCOMPARE(deletes.count(), 1);
        // A delete carries a list of ids even for one row, while an edit carries a single id.
        QCOMPARE(deletes.first().first().value<QList<QUuid>>(), QList<QUuid>{page.id(1)});
        // Selected and hovered: the selected fill, actions still shown.
        QTest::mouseMove(page.list(), page.rowCentre(1));
        QTest::mouseClick(page.list(), Qt::LeftButton, {}, page.rowCentre(1));
        QCOMPARE(page.view->selection().ids, page.ids({1}));
        const QColor selectedFill = QHColor::rowSelected.resolve(QHAppearance::light);
        // Ordinary source-over blending of one channel: a half-opaque 0 over 200 gives 100. The
        // checks below allow a difference of 1 for rounding.
        const auto over = [&](int top, int bottom) {
            return qRound(top * selectedFill.alphaF() + bottom * (1 - selectedFill.alphaF()));
        };
        const QColor expectedFill(over(selectedFill.red(), background.red()), over(selectedFill.green(), background.green()),
                                  over(selectedFill.blue(), background.blue()));
        // Waiting on red lets the fill settle first; green and blue are then read together from a
        // single grab.
        QTRY_VERIFY(qAbs(page.pixel(QPoint(4, page.rowCentre(1).y())).red() - expectedFill.red()) <= 1);
        const QColor shown = page.pixel(QPoint(4, page.rowCentre(1).y()));
        QVERIFY(qAbs(shown.green() - expectedFill.green()) <= 1 && qAbs(shown.blue() - expectedFill.blue()) <= 1);
        QVERIFY(page.list()->editButton()->isVisible());
        // Leaving the list hides them.
        QTest::mouseMove(&page.root, QPoint(2, 2));
        QTRY_VERIFY(!page.list()->hoveredRow());
        QTRY_VERIFY(!page.list()->editButton()->isVisible());
    }

    // The edit and delete buttons come and go with the row's hover fill: they fade in on the
    // hovered row and, once the pointer has left the list, fade out there taking no clicks.
    void hoverActionsFadeWithTheRow()
    {
        Page page(3);
        page.show();
        QHBorderedList *list = page.list();
        // A button with no effect, or with a disabled one, is painted in full, so that counts as
        // opacity 1.
        const auto opacity = [](QWidget *button) {
            auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
            return effect && effect->isEnabled() ? effect->opacity() : 1.0;
        };
        // Sets the hover directly, without a pointer, so the state right after the change can be
        // checked before any event is handled.
        list->setHoveredRow(1);
        for (QWidget *button :
             {static_cast<QWidget *>(list->editButton()), static_cast<QWidget *>(list->deleteButton())}) {
            // Shown and clickable from the start although still at opacity 0: the fade must not
            // delay a quick click.
            QVERIFY(button->isVisible());
            QCOMPARE(opacity(button), 0.0);
            QVERIFY(!button->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
        // Waits for the edit button alone; the plain check after it then proves that both buttons
        // fade in step.
        QTRY_COMPARE(opacity(list->editButton()), 1.0);
        QCOMPARE(opacity(list->deleteButton()), 1.0);
        list->setHoveredRow(std::nullopt);
        // Right after the hover ends the buttons are still shown, still in row 1 and partly
        // opaque, but mouse events already pass through them. Hiding follows once the fade is
        // over.
        QVERIFY(list->deleteButton()->isVisible());
        QVERIFY(opacity(list->deleteButton()) > 0.0);
        QVERIFY(list->deleteButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(qAbs(list->deleteButton()->geometry().center().y() - page.rowCentre(1).y()) <= 1);
        QTRY_VERIFY(!list->deleteButton()->isVisible());
        QVERIFY(!list->editButton()->isVisible());
        // Hovered again, the buttons take clicks.
        list->setHoveredRow(2);
        // The flag set by the fade-out must be taken off again, or the buttons would look active
        // on row 2 and ignore clicks.
        QVERIFY(!list->editButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // The rows published again under a still pointer (a word learned meanwhile, one saved, the
    // same rows): the row under the pointer stays hovered, its actions with it, and they act on
    // the row shown there.
    void hoverStaysUnderTheStillPointer_data()
    {
        QTest::addColumn<int>("added");   // entries added before the hovered one
        QTest::addColumn<int>("removed"); // entries removed from the end
        QTest::addColumn<std::optional<qsizetype>>("hovered");
        QTest::newRow("same rows") << 0 << 0 << std::optional<qsizetype>(1);
        // The position under the pointer stays 1, but the entry there is now the one that was in
        // row 0.
        QTest::newRow("a row added above") << 1 << 0 << std::optional<qsizetype>(1);
        // Two of three rows go, so row 1 no longer exists and nothing is left to hover.
        QTest::newRow("the hovered row gone") << 0 << 2 << std::optional<qsizetype>();
    }
    void hoverStaysUnderTheStillPointer()
    {
        QFETCH(int, added);
        QFETCH(int, removed);
        QFETCH(std::optional<qsizetype>, hovered);
        Page page(3);
        page.show();
        // From another row first: a move to where the last row's pointer stood is no move.
        QTest::mouseMove(page.list(), page.rowCentre(0));
        QTest::mouseMove(page.list(), page.rowCentre(1));
        QTRY_COMPARE(page.list()->hoveredRow(), std::optional<qsizetype>(1));
        QList<ListPageEntry> entries = page.model.entries();
        for (int i = 0; i < added; ++i)
            entries.prepend({QUuid::createUuid(), QStringLiteral("a word %1").arg(i), QString(), QDateTime()});
        // Shrinking a QList drops elements from its end, so the prepended entries stay.
        entries.resize(entries.size() - removed);
        {
            // Filled just for the case where the hover is meant to vanish. The block ends the
            // allowance straight after the model changes, before the checks.
            std::optional<sentinel::Allowance> allow;
            if (!hovered)
                allow.emplace("the row under the pointer is deleted, and its hover goes with it");
            page.model.setEntries(entries);
        }
        // No waiting here: the hover must be right as soon as setEntries() returns, with no mouse
        // move to correct it.
        QCOMPARE(page.list()->hoveredRow(), hovered);
        QCOMPARE(page.list()->deleteButton()->isVisible(), hovered.has_value());
        if (!hovered)
            return;
        QSignalSpy deletes(page.view, &ListPageView::deleteRequested);
        QTest::mouseClick(page.list()->deleteButton(), Qt::LeftButton);
        QCOMPARE(deletes.count(), 1);
        // The id is looked up after the change, so this is the entry now in row 1, not the one
        // first hovered.
        QCOMPARE(deletes.first().first().value<QList<QUuid>>(), QList<QUuid>{page.id(1)});
    }

    // A row published above the pressed one, between the press on its edit or delete button and
    // the release, moves another row under the buttons: the release acts on no row, neither the
    // pressed one (no longer under the pointer) nor the one that slid under it.
    void aRowActionPressedAsRowsMoveActsOnNone_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("delete") << true;
        QTest::newRow("edit") << false;
    }
    void aRowActionPressedAsRowsMoveActsOnNone()
    {
        QFETCH(bool, deleting);
        Page page(3);
        page.show();
        QTest::mouseMove(page.list(), page.rowCentre(0));
        QTest::mouseMove(page.list(), page.rowCentre(1));
        QTRY_COMPARE(page.list()->hoveredRow(), std::optional<qsizetype>(1));
        QSignalSpy edits(page.view, &ListPageView::editRequested);
        QSignalSpy deletes(page.view, &ListPageView::deleteRequested);
        // The list has one edit and one delete button that move to the hovered row, so this
        // pointer stays good when the rows change under it.
        QHIconButton *button = deleting ? page.list()->deleteButton() : page.list()->editButton();
        const QPoint at = button->rect().center();
        QTest::mousePress(button, Qt::LeftButton, {}, at);
        // The new first entry pushes the pressed row from 1 to 2 and brings the former row 0 under
        // the button, all before the release.
        QList<ListPageEntry> entries = page.model.entries();
        entries.prepend({QUuid::createUuid(), QStringLiteral("a word"), QString(), QDateTime()});
        page.model.setEntries(entries);
        QTest::mouseRelease(button, Qt::LeftButton, {}, at);
        // Both counts must be zero in both cases: the release may neither go through nor turn into
        // the other action.
        QCOMPARE(deletes.count(), 0);
        QCOMPARE(edits.count(), 0);
        // The next press and release on the same spot acts on the row now there.
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
        QCOMPARE(deleting ? deletes.count() : edits.count(), 1);
        if (deleting)
            QCOMPARE(deletes.first().first().value<QList<QUuid>>(), QList<QUuid>{page.id(1)});
        else
            QCOMPARE(edits.first().first().toUuid(), page.id(1));
    }

    // A wheel or a key scrolls the rows under a resting pointer, which sends no move: the hover,
    // and the edit and delete buttons with it, go to the row now under the pointer, and Delete
    // there deletes that row, not the one scrolled away.
    void hoverFollowsAScrollUnderTheStillPointer()
    {
        // Forty rows take 40 * 52 + 39 = 2119 pixels, well over the window's 500, so there is room
        // to scroll.
        Page page(40, 500);
        page.show();
        QScrollArea *area = page.view->pageLayout()->scrollArea();
        QTest::mouseMove(page.list(), page.rowCentre(0));
        QTest::mouseMove(page.list(), page.rowCentre(1));
        QTRY_COMPARE(page.list()->hoveredRow(), std::optional<qsizetype>(1));
        // Taken as a screen position before scrolling: the list moves under it while the point
        // stays where it is.
        const QPoint pointer = page.list()->mapToGlobal(page.rowCentre(1));
        // Three rows and their dividers further down.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + 3 * 53);
        // Checks the geometry first: 3 * 53 = 159 pixels bring row 4 to where row 1 was. If this
        // fails, the scroll is at fault and not the hover.
        QCOMPARE(page.list()->rowAt(page.list()->mapFromGlobal(pointer)), std::optional<qsizetype>(4));
        QCOMPARE(page.list()->hoveredRow(), std::optional<qsizetype>(4));
        QVERIFY(page.list()->deleteButton()->isVisible());
        QVERIFY(page.list()->rowRect(4).contains(page.list()->deleteButton()->geometry().center()));
        QSignalSpy deletes(page.view, &ListPageView::deleteRequested);
        QTest::mouseClick(page.list()->deleteButton(), Qt::LeftButton);
        QCOMPARE(deletes.count(), 1);
        QCOMPARE(deletes.first().first().value<QList<QUuid>>(), QList<QUuid>{page.id(4)});
    }

    // A click on a row's edit or delete button is a click on that row as well, by the same
    // rules (the modifiers held, whether the list had the focus), and then the button's action.
    void aRowActionClicksItsRowToo()
    {
        Page page(4);
        page.show();
        QSignalSpy edits(page.view, &ListPageView::editRequested);
        QSignalSpy deletes(page.view, &ListPageView::deleteRequested);
        QTest::mouseClick(page.list(), Qt::LeftButton, {}, page.rowCentre(0));
        QCOMPARE(page.view->selection().ids, page.ids({0}));
        // Takes the button's getter as a member pointer, so one helper serves both actions. The
        // pointer first goes to a different row, 1 for row 0 and 0 for the others, to make the
        // next move a real one.
        const auto clickAction = [&](int row, QHIconButton *(QHBorderedList::*button)() const, Qt::KeyboardModifiers mods) {
            QTest::mouseMove(page.list(), page.rowCentre(row == 0 ? 1 : 0));
            QTest::mouseMove(page.list(), page.rowCentre(row));
            QTRY_COMPARE(page.list()->hoveredRow(), std::optional<qsizetype>(row));
            QTest::mouseClick((page.list()->*button)(), Qt::LeftButton, mods);
        };
        clickAction(2, &QHBorderedList::editButton, {});
        QCOMPARE(edits.count(), 1);
        QCOMPARE(edits.last().first().toUuid(), page.id(2));
        QCOMPARE(page.view->selection().ids, page.ids({2}));
        // The anchor moves as well, so a later Shift-click would extend from the row whose button
        // was pressed.
        QCOMPARE(page.view->selection().anchor, std::optional<QUuid>(page.id(2)));
        // Ctrl adds row 0 to the selection, and the edit is still sent.
        clickAction(0, &QHBorderedList::editButton, Qt::ControlModifier);
        QCOMPARE(page.view->selection().ids, page.ids({0, 2}));
        QCOMPARE(edits.count(), 2);
        // Into a list without the focus a click is plain whatever is held.
        page.list()->clearFocus();
        clickAction(3, &QHBorderedList::deleteButton, Qt::ControlModifier);
        // Had Ctrl counted, rows 0 and 2 would still be selected. The press also gives the list
        // the focus, which changes how the next Ctrl-click is read.
        QCOMPARE(page.view->selection().ids, page.ids({3}));
        QVERIFY(page.list()->hasFocus());
        QCOMPARE(deletes.count(), 1);
        QCOMPARE(deletes.last().first().value<QList<QUuid>>(), QList<QUuid>{page.id(3)});
        // The list has had the focus since that press: a Ctrl-click now adds to the selection.
        QTest::mouseClick(page.list(), Qt::LeftButton, Qt::ControlModifier, page.rowCentre(0));
        QCOMPARE(page.view->selection().ids, page.ids({0, 3}));
    }

    void clicks_data()
    {
        QTest::addColumn<QList<int>>("rows");
        // One entry for each click, matched by position with the rows; the flags are stored as int
        // so that a plain QList<int> can hold them.
        QTest::addColumn<QList<int>>("modifiers");
        QTest::addColumn<QList<int>>("selected");
        const int ctrl = int(Qt::ControlModifier);
        const int shift = int(Qt::ShiftModifier);
        QTest::newRow("plain") << QList<int>{2} << QList<int>{0} << QList<int>{2};
        QTest::newRow("Ctrl into an unfocused list is plain") << QList<int>{2} << QList<int>{ctrl} << QList<int>{2};
        QTest::newRow("the only selected row, clicked again in the focused list, clears") << QList<int>{2, 2} << QList<int>{0, 0}
                                                                      << QList<int>{};
        QTest::newRow("Ctrl adds") << QList<int>{1, 3} << QList<int>{0, ctrl} << QList<int>{1, 3};
        // The first click sets the anchor at row 1, and Shift on row 3 takes in row 2 between
        // them. In the next case Ctrl+Shift leaves row 2 out, so it makes no range.
        QTest::newRow("Shift extends from the anchor") << QList<int>{1, 3} << QList<int>{0, shift} << QList<int>{1, 2, 3};
        QTest::newRow("Ctrl+Shift toggles") << QList<int>{1, 3} << QList<int>{0, ctrl | shift} << QList<int>{1, 3};
    }
    void clicks()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QList<int>, modifiers);
        QFETCH(QList<int>, selected);
        Page page(5);
        page.show();
        for (qsizetype i = 0; i < rows.size(); ++i)
            QTest::mouseClick(page.list(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers.at(i)),
                              page.rowCentre(rows.at(i)));
        QSet<QUuid> expected;
        for (int r : selected)
            expected.insert(page.id(r));
        QCOMPARE(page.view->selection().ids, expected);
        QVERIFY(page.list()->hasFocus());
        // The toolbar's count must follow the selection; the cast matches its type, as QCOMPARE
        // wants both sides alike.
        QCOMPARE(page.view->toolbar()->selectionCount(), qint64(selected.size()));
    }

    void keys_data()
    {
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QList<int>>("selected");
        // The row expected to open, or -1 when no open request may be sent.
        QTest::addColumn<int>("opened");
        QTest::newRow("down moves") << 1 << QList<int>{Qt::Key_Down, Qt::Key_Down} << QList<int>{3} << -1;
        // From row 1 down to 2 and 3, then up to 2.
        QTest::newRow("j and k move") << 1 << QList<int>{Qt::Key_J, Qt::Key_J, Qt::Key_K} << QList<int>{2} << -1;
        // Row 4 is the last of five, and Down there neither wraps round nor clears the selection.
        QTest::newRow("down stops at the end") << 4 << QList<int>{Qt::Key_Down} << QList<int>{4} << -1;
        QTest::newRow("escape clears") << 2 << QList<int>{Qt::Key_Escape} << QList<int>{} << -1;
        QTest::newRow("return opens") << 2 << QList<int>{Qt::Key_Return} << QList<int>{2} << 2;
    }
    void keys()
    {
        QFETCH(int, clicked);
        QFETCH(QList<int>, keys);
        QFETCH(QList<int>, selected);
        QFETCH(int, opened);
        Page page(5);
        page.show();
        QSignalSpy opens(page.view, &ListPageView::openRequested);
        // The click gives the keys their starting row and also the focus.
        QTest::mouseClick(page.list(), Qt::LeftButton, {}, page.rowCentre(clicked));
        for (int key : keys)
            QTest::keyClick(page.list(), Qt::Key(key));
        QSet<QUuid> expected;
        for (int r : selected)
            expected.insert(page.id(r));
        QCOMPARE(page.view->selection().ids, expected);
        QCOMPARE(opens.count(), opened < 0 ? 0 : 1);
        if (opened >= 0)
            QCOMPARE(opens.first().first().toUuid(), page.id(opened));
    }

    // Delete hands the rows to the page and selects the nearest row that stays.
    void deleteKeySelectsTheNextRow()
    {
        Page page(5);
        page.show();
        QSignalSpy deletes(page.view, &ListPageView::deleteRequested);
        // Rows 3 and 4 are the last two, so nothing follows them and the nearest row that stays is
        // 2, above.
        QTest::mouseClick(page.list(), Qt::LeftButton, {}, page.rowCentre(3));
        QTest::mouseClick(page.list(), Qt::LeftButton, Qt::ShiftModifier, page.rowCentre(4));
        QTest::keyClick(page.list(), Qt::Key_Delete);
        QCOMPARE(deletes.count(), 1);
        // The ids come in row order. The model still holds both rows here, which is why id() can
        // name them.
        QCOMPARE(deletes.first().first().value<QList<QUuid>>(), (QList<QUuid>{page.id(3), page.id(4)}));
        QCOMPARE(page.view->selection().ids, page.ids({2}));
    }

    // Typing in the search narrows the rows, drops hidden rows from the selection for good and
    // shows the no-results card when nothing matches.
    void searchStates()
    {
        Page page(20);
        page.show();
        QTest::mouseClick(page.list(), Qt::LeftButton, {}, page.rowCentre(3));
        QTest::mouseClick(page.list(), Qt::LeftButton, Qt::ControlModifier, page.rowCentre(12));
        // Kept now, because the filter below changes which row has number 12.
        const QUuid twelve = page.id(12);
        QHExpandingSearchField *search = page.view->toolbar()->searchField();
        QTest::mouseClick(search->magnifierButton(), Qt::LeftButton);
        QTRY_VERIFY(search->isFieldFocused());
        QTest::keyClicks(search->editor(), QStringLiteral("0001"));
        QCOMPARE(page.model.rowCount(), 11); // 00001 and 00010 to 00019
        QCOMPARE(page.view->contentState(), ListContentState::rows);
        // Row 3, "word 00003", has no "0001" in it and drops out; "word 00012" stays selected.
        QCOMPARE(page.view->selection().ids, QSet<QUuid>{twelve});
        QVERIFY(page.list()->isVisible());
        QTest::keyClicks(search->editor(), QStringLiteral("x"));
        QCOMPARE(page.view->contentState(), ListContentState::noResults);
        QVERIFY(page.view->selection().ids.isEmpty());
        // With nothing selected the toolbar has no delete button at all, so the pointer itself is
        // null.
        QVERIFY(!page.view->toolbar()->deleteButton());
        QVERIFY(page.view->noResults()->isVisible());
        QVERIFY(!page.list()->isVisible());
        QCOMPARE(page.view->noResults()->message(), QStringLiteral("No words match your search."));
        // Escape in the field clears the search, and the 20 rows return.
        QTest::keyClick(search->editor(), Qt::Key_Escape);
        QCOMPARE(page.model.rowCount(), 20);
        // Rows that dropped out stay deselected.
        QVERIFY(page.view->selection().ids.isEmpty());
        QVERIFY(page.list()->isVisible());
        // Down in the field moves the focus into the list.
        QTest::mouseClick(search->magnifierButton(), Qt::LeftButton);
        QTRY_VERIFY(search->isFieldFocused());
        QTest::keyClick(search->editor(), Qt::Key_Down);
        QTRY_VERIFY(page.list()->hasFocus());
    }

    void saveBlockedBanner()
    {
        Page page(2);
        page.show();
        // The banner exists only while saves are blocked; before and after, the getter returns
        // null.
        QVERIFY(!page.view->saveBlockedBanner());
        page.view->setSavesBlocked(true);
        ListSaveBlockedBanner *banner = page.view->saveBlockedBanner();
        QVERIFY(banner);
        QCOMPARE(banner->tone(), QHBannerTone::error);
        QCOMPARE(banner->message(), QStringLiteral("Your Dictionary couldn\u2019t be read, so changes here aren\u2019t saved. "
                                                   "Restart Quillhaven to try again."));
        QVERIFY(!banner->detail());
        QVERIFY(!banner->accessory());
        QTRY_VERIFY(banner->isVisible());
        // The banner's place is known once the layout has run, so the check waits for it to sit
        // above the list.
        QTRY_VERIFY(banner->geometry().bottom() < page.list()->geometry().top());
        page.view->setSavesBlocked(false);
        QVERIFY(!page.view->saveBlockedBanner());
    }

    void pageMessageReplacesTheRows()
    {
        Page page(3);
        page.show();
        // Raised by the message's action, which holds it by reference, to show that one click runs
        // the action once.
        int retried = 0;
        page.view->setPageMessage(ListPageView::PageMessage{QHIconName::triangleAlert, QStringLiteral("Couldn’t load"),
                                                            QStringLiteral("Try again."), QStringLiteral("Retry"),
                                                            [&] { ++retried; }});
        // Tests the pointer before using it, as the condition may be tried several times until the
        // message shows.
        QTRY_VERIFY(page.view->pageMessage() && page.view->pageMessage()->isVisible());
        QVERIFY(!page.list()->isVisible());
        QTest::mouseClick(page.view->pageMessage()->actionButton(), Qt::LeftButton);
        QCOMPARE(retried, 1);
        // Taking the message away must bring the rows back without the entries being set again.
        page.view->setPageMessage(std::nullopt);
        QVERIFY(!page.view->pageMessage());
        QVERIFY(page.list()->isVisible());
    }

    void rowsForAssistiveTechnology()
    {
        Page page(4);
        page.show();
        // Replaces the four rows by two, one with a detail and one without, so the spoken name can
        // be checked on a known pair.
        page.model.setEntries({{QUuid::createUuid(), QStringLiteral("said"), QStringLiteral("written"), QDateTime()},
                               {QUuid::createUuid(), QStringLiteral("word"), QString(), QDateTime()}});
        QTest::mouseClick(page.list(), Qt::LeftButton, {}, page.rowCentre(1));
        // Qt's accessibility cache owns the interfaces, so none are deleted here.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(page.list());
        QCOMPARE(list->role(), QAccessible::List);
        // Named after its page, so a reader moving into it hears whose rows they are.
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Dictionary"));
        QAccessibleInterface *first = list->child(0);
        QCOMPARE(first->role(), QAccessible::ListItem);
        // Text and detail are joined by an arrow, so both are read out as one name.
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("said \u2192 written"));
        QVERIFY(!first->state().selected);
        QVERIFY(list->child(1)->state().selected);
        // child() and indexOfChild() must agree, or a reader would announce the wrong position.
        QCOMPARE(list->indexOfChild(list->child(1)), 1);
        // Pressing through the accessibility interface works like a plain click: row 0 replaces
        // row 1 in the selection.
        first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(page.view->selection().ids, page.ids({0}));
    }
};

// Widgets need a full QApplication, which this main creates when the test links Qt Widgets.
QTEST_MAIN(tst_ListPageView)
#include "tst_ListPageView.moc"

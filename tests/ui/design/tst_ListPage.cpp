/*
 * Holds the parts of a list page to what they show, do and tell a screen reader: header, toolbar,
 * text and page layout. Most toolbar and header tests put one widget into a window that also has
 * an overlay host, show it, then act through clicks and keys and read the callbacks, signals and
 * accessible interface. The toolbar is also run through the keeping check, to see that its Delete
 * button survives a growing selection. Where a change travels through the event loop or a layout,
 * the tests wait for it instead of reading at once.
 */
#include "ui/design/tokens/Environment.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/overlays/QHMenuPanel.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHExpandingSearchField.h"

#include "keeping/KeepCheck.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace {

// A window with an overlay host, so that the sort menu can show.
struct Window {
    // Declared first because the layout and the host are built with it as their parent. It also
    // owns them, so neither is deleted by hand.
    QWidget root;
    QVBoxLayout *layout = new QVBoxLayout(&root);
    QHOverlayHost *host = new QHOverlayHost(&root);
    explicit Window(int width = 900)
    {
        env::set(&root, qhStaticRendering, true);
        layout->setContentsMargins(20, 20, 20, 20);
        root.resize(width, 500);
    }
    // Call this after adding the widgets under test. The stretch goes in last and takes the spare
    // height, so a toolbar above it keeps its own height, which summaryHelp() checks to be 32.
    void show()
    {
        layout->addStretch();
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // Window shortcuts and keyboard focus work only in the active window, so the tests that
        // use them depend on this and on the wait that follows.
        QApplication::setActiveWindow(&root);
        QTRY_VERIFY(root.isActiveWindow());
    }
};

// Presses at the middle of the widget's own area, so the widget must already be laid out.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// The toolbar with two rows selected, its Delete button held and focused, while the selection
// grows by a row.
const QList<keep_check::Row> &toolbarKeeping()
{
    static const QList<keep_check::Row> table{
        {"list toolbar", "another row is selected", [] {
             auto *toolbar = new ListToolbar(QStringLiteral("3 words"), std::nullopt, QStringLiteral("Search words"));
             // The Delete button exists only while something is selected, so the count must be set
             // before the scene asks for the button.
             toolbar->setSelectionCount(2);
             keep_check::Scene scene;
             scene.root = keep_check::window(toolbar, {600, 120});
             scene.pressed = scene.focused = toolbar->deleteButton();
             // Growing from 2 to 3 changes the button's text from "Delete 2" to "Delete 3". The
             // toolbar must do that on the same button, as a new one would lose the press and the
             // focus.
             scene.publish = [toolbar] { toolbar->setSelectionCount(3); };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_ListPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Uses the table that keeping() indexes, so the row number means the same entry in both.
    void keeping_data() { keep_check::addRows(toolbarKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(toolbarKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    void headerButtonsAndShortcuts_data()
    {
        QTest::addColumn<bool>("withImport");
        QTest::newRow("add and import") << true;
        QTest::newRow("add only") << false;
    }
    void headerButtonsAndShortcuts()
    {
        QFETCH(bool, withImport);
        Window w;
        int added = 0;
        int imported = 0;
        // The lambda is wrapped in std::function because a bare lambda and nullptr have no common
        // type for the conditional. In the "add only" case the result is an empty function, and
        // the header must then have no import button.
        auto *header = new ListPageHeader(QStringLiteral("Dictionary"), QStringLiteral("Add a word (Ctrl+N)"),
                                          [&] { ++added; }, withImport ? std::function<void()>([&] { ++imported; }) : nullptr);
        w.layout->addWidget(header);
        w.show();
        QCOMPARE(header->importButton() != nullptr, withImport);
        QCOMPARE(header->addButton()->text(), QStringLiteral("Add new"));
        QAccessibleInterface *title = QAccessible::queryAccessibleInterface(header->titleView());
        QCOMPARE(title->role(), QAccessible::Heading);
        QCOMPARE(title->text(QAccessible::Name), QStringLiteral("Dictionary"));
        click(header->addButton());
        // The key goes to the window and not to the button, so it can only arrive as a shortcut.
        // With the click before it, that makes 2.
        QTest::keyClick(&w.root, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(added, 2);
        if (withImport)
            click(header->importButton());
        // Ctrl+O is pressed in both cases. With import, the click and the shortcut give 2; without
        // it the shortcut must do nothing and the count stays 0.
        QTest::keyClick(&w.root, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(imported, withImport ? 2 : 0);
        QCOMPARE(header->addButton()->accessibleDescription(), QStringLiteral("Add a word (Ctrl+N)"));
    }

    void summaryHelp_data()
    {
        QTest::addColumn<std::optional<QString>>("help");
        QTest::newRow("with help") << std::optional<QString>(QStringLiteral("Words you taught Quillhaven"));
        QTest::newRow("without help") << std::optional<QString>();
    }
    void summaryHelp()
    {
        QFETCH(std::optional<QString>, help);
        Window w;
        auto *toolbar = new ListToolbar(QStringLiteral("12 words"), help, QStringLiteral("Search words"));
        w.layout->addWidget(toolbar);
        w.show();
        // The info mark depends on whether help was given at all, so the column holds an optional
        // and not just a string.
        QCOMPARE(toolbar->showsSummaryInfo(), help.has_value());
        QAccessibleInterface *summary = QAccessible::queryAccessibleInterface(toolbar->summaryGroup());
        QCOMPARE(summary->text(QAccessible::Name), QStringLiteral("12 words"));
        QCOMPARE(summary->text(QAccessible::Description), help.value_or(QString()));
        // The summary is read as one thing: its help is in the description, and no child is
        // offered to step into.
        QCOMPARE(summary->childCount(), 0);
        QCOMPARE(toolbar->height(), 32);
    }

    void selectionSwapsSearchForDelete_data()
    {
        QTest::addColumn<qint64>("count");
        // The cast matters, because a data column takes exactly the type it was declared with and
        // a plain 0 is an int.
        QTest::newRow("none") << qint64(0);
        QTest::newRow("one") << qint64(1);
        QTest::newRow("many") << qint64(12);
    }
    // Follows one selection there and back. With 0 the toolbar must stay as it was; with 1 or 12
    // the search group hides, Delete takes its place and the keyboard focus, and going back to 0
    // undoes both.
    void selectionSwapsSearchForDelete()
    {
        QFETCH(qint64, count);
        Window w;
        auto *toolbar = new ListToolbar(QStringLiteral("3 words"), std::nullopt, QStringLiteral("Search words"));
        int deletes = 0;
        toolbar->onDeleteSelection = [&] { ++deletes; };
        w.layout->addWidget(toolbar);
        w.show();
        // Taken after the window is shown, when the layout has placed the group, and before the
        // selection changes, so that it can be compared afterwards.
        const QRect searchPlace = toolbar->searchAndSortGroup()->geometry();
        // A keyboard on the search button follows the swap to Delete and back.
        QWidget *magnifier = toolbar->searchField()->magnifierButton();
        magnifier->setFocus(Qt::TabFocusReason);
        QVERIFY(magnifier->hasFocus());
        toolbar->setSelectionCount(count);
        QCOMPARE(toolbar->deleteButton() != nullptr, count > 0);
        // Hiding a focused widget would otherwise pass the focus to some other widget or to none,
        // and a keyboard user would lose their place.
        QCOMPARE(QApplication::focusWidget(), count > 0 ? static_cast<QWidget *>(toolbar->deleteButton()) : magnifier);
        QCOMPARE(toolbar->searchAndSortGroup()->isVisible(), count == 0);
        // The hidden group keeps its place.
        QCOMPARE(toolbar->searchAndSortGroup()->geometry(), searchPlace);
        if (count > 0) {
            QCOMPARE(toolbar->deleteButton()->text(), QStringLiteral("Delete %1").arg(count));
            QCOMPARE(toolbar->selectionActions()->accessibleName(), QStringLiteral("Selection actions"));
            // Maps the right edge of the button and of the toolbar into the window and compares
            // them, so Delete must end flush with the toolbar however deeply it is nested.
            QCOMPARE(toolbar->deleteButton()->window()->mapFromGlobal(toolbar->deleteButton()->mapToGlobal(
                         QPoint(toolbar->deleteButton()->width(), 0))).x(),
                     toolbar->window()->mapFromGlobal(toolbar->mapToGlobal(QPoint(toolbar->width(), 0))).x());
            click(toolbar->deleteButton());
            QCOMPARE(deletes, 1);
            // A click where the magnifier sat does not open the search.
            QTest::mouseClick(toolbar, Qt::LeftButton, {}, QPoint(searchPlace.left() + 10, 16));
            QVERIFY(!toolbar->isSearching());
            // With nothing selected the button is gone from the toolbar, not just hidden, and the
            // focus returns to the magnifier that had it before.
            toolbar->setSelectionCount(0);
            QVERIFY(!toolbar->deleteButton());
            QVERIFY(toolbar->searchAndSortGroup()->isVisible());
            QCOMPARE(QApplication::focusWidget(), magnifier);
        }
    }

    // One long walk through the search field in which each step starts from the state the last one
    // left, so the order of the blocks matters. It opens the field by click and by Ctrl+F, and
    // closes it by magnifier, Escape and loss of focus.
    void searchFieldOpensTypesAndCloses()
    {
        Window w;
        auto *toolbar = new ListToolbar(QStringLiteral("3 words"), std::nullopt, QStringLiteral("Search words"));
        int movedDown = 0;
        toolbar->onMoveDown = [&] { ++movedDown; };
        // Made before any typing, so that the signal for the last letter is among those caught.
        QSignalSpy text(toolbar, &ListToolbar::searchTextChanged);
        w.layout->addWidget(toolbar);
        w.show();
        QHExpandingSearchField *search = toolbar->searchField();
        QCOMPARE(search->magnifierButton()->accessibleName(), QStringLiteral("Search words"));
        QCOMPARE(search->magnifierButton()->accessibleDescription(), QStringLiteral("Search (Ctrl+F)"));
        QCOMPARE(search->expandedWidth(), 200.0);
        click(search->magnifierButton());
        QVERIFY(search->isSearching());
        // The field is open at once, but the focus may come a moment later, so only the focus is
        // waited for.
        QTRY_VERIFY(search->isFieldFocused());
        QCOMPARE(search->magnifierButton()->accessibleName(), QStringLiteral("Close search"));
        // The open field widens the search group, which stays at the toolbar's trailing edge.
        QTRY_COMPARE(toolbar->searchAndSortGroup()->geometry().right(), toolbar->width() - 1);
        // The field alone opens to 200, so a group that also holds buttons has to end up wider
        // than that.
        QTRY_VERIFY(toolbar->searchAndSortGroup()->width() > 200);
        QTest::keyClicks(search->editor(), QStringLiteral("cab"));
        // Reads the last signal: each one carries the whole text so far, so after three letters it
        // is "cab" and not "b".
        QCOMPARE(text.last().first().toString(), QStringLiteral("cab"));
        // The down arrow is pressed in the editor, yet must reach the toolbar's onMoveDown, so
        // that a user can go on from the search to what lies below.
        QTest::keyClick(search->editor(), Qt::Key_Down);
        QCOMPARE(movedDown, 1);
        // The clear button empties the text and keeps the focus in the field.
        QVERIFY(search->clearButton()->isEnabled());
        click(search->clearButton());
        QCOMPARE(search->text(), QString());
        QVERIFY(search->isSearching());
        QVERIFY(search->isFieldFocused());
        // With no text left there is nothing to clear, so the button turns itself off while the
        // field stays open.
        QVERIFY(!search->clearButton()->isEnabled());
        // The magnifier on an empty field closes it.
        click(search->magnifierButton());
        QVERIFY(!search->isSearching());
        // The group narrows again after the field has closed, so its width is waited for.
        QTRY_VERIFY(toolbar->searchAndSortGroup()->width() < 100);
        // Ctrl+F opens it again; Escape closes and empties it.
        QTest::keyClick(&w.root, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(search->isSearching());
        QTRY_VERIFY(search->isFieldFocused());
        QTest::keyClicks(search->editor(), QStringLiteral("zz"));
        // A single Escape has to do both things: close the field and drop the "zz" typed into it.
        QTest::keyClick(search->editor(), Qt::Key_Escape);
        QVERIFY(!search->isSearching());
        QCOMPARE(search->text(), QString());
        // The magnifier on a field holding text only focuses it.
        click(search->magnifierButton());
        QTest::keyClicks(search->editor(), QStringLiteral("q"));
        // Takes the focus away first, so that the next click has something to give back. The field
        // still holds "q", so it stays open meanwhile.
        search->magnifierButton()->setFocus();
        click(search->magnifierButton());
        QVERIFY(search->isSearching());
        QTRY_VERIFY(search->isFieldFocused());
        // Leaving an empty field closes it; leaving one with text does not.
        toolbar->sortButton()->setFocus();
        // The "q" is still there, so losing the focus must not close the field.
        QVERIFY(search->isSearching());
        search->setFieldFocused(true);
        // Removes the "q", the field's only letter, so the next loss of focus finds it empty and
        // closes it.
        QTest::keyClick(search->editor(), Qt::Key_Backspace);
        toolbar->sortButton()->setFocus();
        QTRY_VERIFY(!search->isSearching());
    }

    void sortMenu_data()
    {
        QTest::addColumn<ListSortOrder>("current");
        QTest::addColumn<int>("choose");
        QTest::addColumn<ListSortOrder>("expected");
        // The number is the row's place in the menu panel, where row 0 is the header. Row 2 is
        // therefore oldest first and row 3 alphabetical.
        QTest::newRow("oldest to alphabetical") << ListSortOrder::oldestFirst << 3 << ListSortOrder::alphabetical;
        QTest::newRow("newest to oldest") << ListSortOrder::newestFirst << 2 << ListSortOrder::oldestFirst;
    }
    void sortMenu()
    {
        QFETCH(ListSortOrder, current);
        QFETCH(int, choose);
        QFETCH(ListSortOrder, expected);
        Window w;
        auto *toolbar = new ListToolbar(QStringLiteral("3 words"), std::nullopt, QStringLiteral("Search words"));
        // Listens from before the current order is set, and the first signal must still carry the
        // chosen order. That holds only if setSortOrder is silent here and the menu's choice is
        // what signals.
        QSignalSpy changed(toolbar, &ListToolbar::sortOrderChanged);
        w.layout->addWidget(toolbar);
        w.show();
        toolbar->setSortOrder(current);
        QAccessibleInterface *sort = QAccessible::queryAccessibleInterface(toolbar->sortButton());
        QCOMPARE(sort->text(QAccessible::Name), QStringLiteral("Sort"));
        QCOMPARE(sort->text(QAccessible::Value), listSortOrderTitle(current));
        click(toolbar->sortButton());
        QVERIFY(toolbar->isSorting());
        // The button must look active for as long as its menu is open, and go back when it closes.
        QVERIFY(toolbar->sortButton()->buttonStyle().isActive);
        QHMenuPanel *panel = nullptr;
        // The inner brackets hold an assignment: the search is repeated until the panel has
        // appeared in the popover layer, and the pointer found is then used below.
        QTRY_VERIFY((panel = w.host->popoverLayer()->findChild<QHMenuPanel *>()));
        // One header and three orders.
        QCOMPARE(panel->items().size(), 4);
        QCOMPARE(panel->items().first().id(), QStringLiteral("header.Sort by"));
        // Starts at 1 to step over the header, so menu row i stands for order i - 1. Exactly the
        // row of the current order may be marked as selected.
        for (int i = 1; i < 4; ++i) {
            const auto &choice = std::get<QHMenuItem::Choice>(panel->items().at(i).row);
            QCOMPARE(choice.id, listSortOrderTitle(allListSortOrders[std::size_t(i - 1)]));
            QCOMPARE(choice.isSelected, allListSortOrders[std::size_t(i - 1)] == current);
        }
        // A row's rect can be empty until the panel is laid out, and a click at the centre of an
        // empty rect would miss the row.
        QTRY_VERIFY(panel->isVisible() && !panel->rowRect(choose).isEmpty());
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->rowRect(choose).center().toPoint());
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().value<ListSortOrder>(), expected);
        QCOMPARE(toolbar->sortOrder(), expected);
        // The menu closes after the choice has been reported, so this is waited for separately.
        QTRY_VERIFY(!toolbar->isSorting());
        QVERIFY(!toolbar->sortButton()->buttonStyle().isActive);
    }

    // The order is the sort button's value: a reader on the button hears it change, whether the
    // menu or the page changed it, and hears nothing when it stays.
    void aReaderHearsTheOrderChange()
    {
        // Starts listening before the toolbar is built, which is why what it hears during the
        // building has to be cleared below.
        test::AccessibilityEvents heard;
        ListToolbar toolbar(QStringLiteral("3 words"), std::nullopt, QStringLiteral("Search words"));
        toolbar.resize(600, 32);
        toolbar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
        heard.clear(); // the bubble's words set as the button is made
        // The same order is set twice on purpose. The first call must be heard and the second must
        // not, so one event is expected where two calls were made.
        toolbar.setSortOrder(ListSortOrder::oldestFirst);
        toolbar.setSortOrder(ListSortOrder::oldestFirst);
        QCOMPARE(QAccessible::queryAccessibleInterface(toolbar.sortButton())->text(QAccessible::Value), QStringLiteral("Oldest first"));
        QCOMPARE(QAccessible::queryAccessibleInterface(toolbar.sortButton())->text(QAccessible::Description), QStringLiteral("Oldest first"));
        QList<std::pair<QObject *, QVariant>> changes;
        // Other kinds of event may come as well, so only value changes are kept, each with the
        // object it came from.
        for (const auto &e : heard.events())
            if (e.type == QAccessible::ValueChanged)
                changes.append({e.object, e.value});
        // Comparing the whole list checks the sender, the new value and that there was just one
        // change.
        QCOMPARE(changes, (QList<std::pair<QObject *, QVariant>>{{toolbar.sortButton(), QStringLiteral("Oldest first")}}));
        // The bus drops a button's value: it hears the description change instead.
        QCOMPARE(heard.objects(QAccessible::DescriptionChanged).count(toolbar.sortButton()), 1);
    }

    // A text is read as it shows, or as its owner names it when what it shows is not enough.
    void aTextIsReadByItsNameOrWhatItShows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("heard");
        // An empty name means that none was given, so the shown text is read.
        QTest::newRow("what it shows") << "" << "05:07";
        QTest::newRow("named") << "Taking notes \u00B7 05:07" << "Taking notes \u00B7 05:07";
    }
    void aTextIsReadByItsNameOrWhatItShows()
    {
        QFETCH(QString, name);
        QFETCH(QString, heard);
        // The text is never shown, as its accessible interface can be read without a window.
        ListText time(QStringLiteral("05:07"), QHTextStyle::caption, QHColor::neutral600);
        time.setAccessibleName(name);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&time);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::StaticText);
        QCOMPARE(accessible->text(QAccessible::Name), heard);
    }

    void pageLayoutColumn_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("margin");
        // The column is centred, so the margin is half of what it leaves over: (700 - 620) / 2 =
        // 40, (1000 - 800) / 2 = 100 and (2000 - 1000) / 2 = 500.
        QTest::newRow("700") << 700 << 620 << 40;
        QTest::newRow("1000") << 1000 << 800 << 100;
        QTest::newRow("2000") << 2000 << 1000 << 500;
    }
    void pageLayoutColumn()
    {
        QFETCH(int, width);
        QFETCH(int, column);
        QFETCH(int, margin);
        ListPageLayout page;
        env::set(&page, qhStaticRendering, true);
        auto *header = new ListText(QStringLiteral("Header"), QHTextStyle::pageTitle, QHColor::foreground);
        auto *content = new ListText(QStringLiteral("Body"), QHTextStyle::body, QHColor::foreground);
        page.setHeader(header);
        page.setContent(content);
        page.resize(width, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The header starts 40 from the top, is 32 high and spans the whole column.
        QCOMPARE(header->geometry(), QRect(margin, 40, column, 32));
        QCOMPARE(content->geometry().left(), margin);
        QCOMPARE(content->width(), column);
        // The scrolled part begins under the header after a gap of 24: 40 + 32 + 24 = 96. The
        // header is above it and so does not scroll away.
        QCOMPARE(page.scrollArea()->geometry().top(), 40 + 32 + 24);
        // The scrolled content ends 40 px below the content.
        QCOMPARE(page.scrollArea()->widget()->height(), content->height() + 40);
    }
};

// The test class is declared in a .cpp file, so the code moc makes for its Q_OBJECT has to be
// included after it.
QTEST_MAIN(tst_ListPage)
#include "tst_ListPage.moc"

/*
 * Checks the selection rules of a list, first on the selection value alone and then through the
 * keyboard handlers that drive it. The table tests write a selection as text, turn it into a value
 * with parse, act on it and compare the text that describe gives back. The handler tests keep the
 * selection in a local variable that the handler changes in place, so they can look at it directly
 * after each key or click. A handler is given its row order before it receives input, because
 * moving, ranges and deletion are worked out from that order. The last test covers a handler that
 * drives a single optional id instead of a set with an anchor.
 */
#include "ui/design/lists/ListKeyboardNavigation.h"
#include "ui/design/lists/ListSelection.h"

#include <QKeyEvent>
#include <QTest>

using namespace qh;
using Selection = ListSelection<QString>;

// Test tables carry their cells through Qt's meta-type system, so the enum is declared to it for
// the "kind" column of click_data.
Q_DECLARE_METATYPE(ListClick)

namespace {

// Rows are single letters: "ABCDE" is the order A, B, C, D, E.
QList<QString> rows(const QString &letters)
{
    QList<QString> out;
    for (QChar c : letters)
        out.append(QString(c));
    return out;
}

// "BD/B": B and D selected with the anchor on B; "BD/-": no anchor.
Selection parse(const QString &text)
{
    Selection s;
    const QString ids = text.section(QLatin1Char('/'), 0, 0);
    const QString anchor = text.section(QLatin1Char('/'), 1, 1);
    for (const QString &id : rows(ids))
        s.ids.insert(id);
    // Just a dash means no anchor. A text without a slash would give an anchor that is an empty
    // string, which is not the same as none, so a fixture has to keep its slash even when no row
    // is selected.
    if (anchor != QLatin1String("-"))
        s.anchor = anchor;
    return s;
}

// The inverse of parse, except that the ids come back sorted: a set has no order of its own, so
// "DB/D" reads "BD/D" afterwards. Expected texts must therefore list their ids alphabetically.
QString describe(const Selection &s)
{
    QList<QString> ids(s.ids.cbegin(), s.ids.cend());
    std::sort(ids.begin(), ids.end());
    return ids.join(QString()) + QLatin1Char('/') + s.anchor.value_or(QStringLiteral("-"));
}

// The text is given apart from the key code because the two can disagree: with caps lock on, Key_J
// arrives without a modifier but with the text "J".
QKeyEvent key(int code, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
{
    return QKeyEvent(QEvent::KeyPress, code, mods, text);
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data".
class tst_ListSelection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void click_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("row");
        QTest::addColumn<ListClick>("kind");
        QTest::addColumn<QString>("after");
        using K = ListClick;
        // Clicking the sole selected row takes the anchor away along with the selection. With B
        // and C selected, the same click on C in the next row leaves C selected.
        QTest::newRow("plain on the only selected row clears") << "B/B" << "B" << K::Plain << "/-";
        QTest::newRow("plain on one of several keeps it alone") << "BC/B" << "C" << K::Plain << "C/C";
        QTest::newRow("plain selects") << "/-" << "A" << K::Plain << "A/A";
        QTest::newRow("command adds") << "B/B" << "D" << K::Command << "BD/D";
        // The removed row is still the anchor, so a later shift click can start from it: the last
        // row of this table goes from "/B" to BCD by shift-clicking D.
        QTest::newRow("command removes, anchor stays on it") << "B/B" << "B" << K::Command << "/B";
        QTest::newRow("shift without anchor") << "/-" << "C" << K::Shift << "C/C";
        // The click test displays A to E, so Z has no position to draw a range from. The click
        // then acts as if there were no anchor, and C becomes the new one.
        QTest::newRow("shift with a hidden anchor") << "/Z" << "C" << K::Shift << "C/C";
        QTest::newRow("shift on the anchor") << "BCD/B" << "B" << K::Shift << "B/B";
        QTest::newRow("shift above the anchor") << "D/D" << "B" << K::Shift << "BCD/D";
        // The range is drawn again from the anchor B, so C and D drop out and A to B remains. The
        // anchor does not move to the clicked row, which lets further shift clicks pivot around
        // the same place.
        QTest::newRow("shift replaces the range") << "BCD/B" << "A" << K::Shift << "AB/B";
        QTest::newRow("shift after a deselecting command") << "/B" << "D" << K::Shift << "BCD/B";
    }
    void click()
    {
        QFETCH(QString, before);
        QFETCH(QString, row);
        QFETCH(ListClick, kind);
        Selection s = parse(before);
        s.click(row, kind, rows(QStringLiteral("ABCDE")));
        QTEST(describe(s), "after");
    }

    void clickKindFromModifiers()
    {
        QCOMPARE(classifyListClick(Qt::NoModifier), ListClick::Plain);
        QCOMPARE(classifyListClick(Qt::ShiftModifier), ListClick::Shift);
        QCOMPARE(classifyListClick(Qt::ControlModifier), ListClick::Command);
        // With both modifiers held, Command wins and no range is drawn. Qt reports the Command key
        // of macOS as ControlModifier by default.
        QCOMPARE(classifyListClick(Qt::ControlModifier | Qt::ShiftModifier), ListClick::Command);
    }

    void move_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty order") << "" << "/-" << 1 << "/-";
        // With nothing selected, a move enters the list from the end it comes from: down lands on
        // the first row, up on the last.
        QTest::newRow("nothing selected, down") << "ABCDE" << "/-" << 1 << "A/A";
        QTest::newRow("nothing selected, up") << "ABCDE" << "/-" << -1 << "E/E";
        QTest::newRow("last stays") << "ABCDE" << "E/E" << 1 << "E/E";
        QTest::newRow("first stays") << "ABCDE" << "A/A" << -1 << "A/A";
        // The step starts at the anchor C and lands on D. Starting at the last selected row, D,
        // would give E instead.
        QTest::newRow("several collapse from the anchor") << "ABCDE" << "BCD/C" << 1 << "D/D";
        // B is the anchor but is not selected, so it does not count as the starting point. The
        // move starts at E, the last selected row, and ends on D; from B it would have ended on A.
        QTest::newRow("unselected anchor: from the last selected") << "ABCDE" << "DE/B" << -1 << "D/D";
    }
    void move()
    {
        QFETCH(QString, order);
        QFETCH(QString, before);
        QFETCH(int, step);
        Selection s = parse(before);
        s.move(step, rows(order));
        QTEST(describe(s), "after");
    }

    void nextAfterDeletion_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("next"); // empty: none
        // C rather than E shows that the search goes on from the first deleted row, B, and not
        // from the last, D.
        QTest::newRow("gap") << "BD/B" << "C";
        // No row is left below D and E, so the choice falls back to the nearest remaining row
        // above them.
        QTest::newRow("at the end") << "DE/D" << "C";
        QTest::newRow("everything") << "ABCDE/A" << "";
        QTest::newRow("first row") << "A/A" << "B";
        // Z is not among the displayed rows, so there is no position to search from and the result
        // is none.
        QTest::newRow("nothing displayed selected") << "Z/Z" << "";
    }
    void nextAfterDeletion()
    {
        QFETCH(QString, before);
        QFETCH(QString, next);
        const auto found = parse(before).nextAfterDeletion(rows(QStringLiteral("ABCDE")));
        QCOMPARE(found.value_or(QString()), next);
    }

    void prune()
    {
        Selection s = parse(QStringLiteral("BCD/B"));
        s.prune(rows(QStringLiteral("CDE")));
        // B is not in the new order, so it leaves the selection and the anchor goes with it; no
        // other row takes over as anchor.
        QCOMPARE(describe(s), QStringLiteral("CD/-"));
        // Rows hidden by a search stay deselected when it is cleared.
        s.prune(rows(QStringLiteral("ABCDE")));
        QCOMPARE(describe(s), QStringLiteral("CD/-"));
        // An unselected anchor that is still shown stays.
        Selection t = parse(QStringLiteral("/B"));
        t.prune(rows(QStringLiteral("AB")));
        QCOMPARE(describe(t), QStringLiteral("/B"));
        // The ids come out in the order of the rows passed in, whatever order they were selected
        // in.
        QCOMPARE(parse(QStringLiteral("DB/B")).orderedIDs(rows(QStringLiteral("ABCDE"))), rows(QStringLiteral("BD")));
    }

    void keys_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("calls"); // callbacks run, e.g. "delete:DE"
        // Qt Test checks that a cell has the type of its column, so enum values are turned into
        // int here and back into flags in keys().
        const int none = Qt::NoModifier;
        QTest::newRow("empty list: up") << "" << "/-" << int(Qt::Key_Up) << none << "" << true << "/-" << "";
        // Consumed means that handleKey returned true, which it does here although there is no row
        // to move to.
        QTest::newRow("empty list: j still consumed") << "" << "/-" << int(Qt::Key_J) << none << "j" << true << "/-" << "";
        QTest::newRow("down from nothing") << "ABCDE" << "/-" << int(Qt::Key_Down) << none << "" << true << "A/A" << "";
        QTest::newRow("up from nothing") << "ABCDE" << "/-" << int(Qt::Key_Up) << none << "" << true << "E/E" << "";
        QTest::newRow("j moves down") << "ABCDE" << "B/B" << int(Qt::Key_J) << none << "j" << true << "C/C" << "";
        QTest::newRow("k moves up") << "ABCDE" << "B/B" << int(Qt::Key_K) << none << "k" << true << "A/A" << "";
        QTest::newRow("shift+j passed on") << "ABCDE" << "B/B" << int(Qt::Key_J) << int(Qt::ShiftModifier) << "J"
                                           << false << "B/B" << "";
        QTest::newRow("ctrl+k passed on") << "ABCDE" << "B/B" << int(Qt::Key_K) << int(Qt::ControlModifier) << "\x0b"
                                          << false << "B/B" << "";
        // No modifier tells this case apart from a plain j, so the text has to decide. Matching on
        // the key code alone would move the selection to C.
        QTest::newRow("j under caps lock passed on") << "ABCDE" << "B/B" << int(Qt::Key_J) << none << "J" << false
                                                     << "B/B" << "";
        QTest::newRow("shift+down passed on") << "ABCDE" << "B/B" << int(Qt::Key_Down) << int(Qt::ShiftModifier) << ""
                                              << false << "B/B" << "";
        QTest::newRow("left does nothing") << "ABCDE" << "B/B" << int(Qt::Key_Left) << none << "" << false << "B/B"
                                           << "";
        QTest::newRow("return with one") << "ABCDE" << "C/C" << int(Qt::Key_Return) << none << "\r" << true << "C/C"
                                         << "return:C";
        // Return acts on a single selected row. With two it runs no callback, leaves the selection
        // alone and lets the key go on.
        QTest::newRow("return with two passed on") << "ABCDE" << "BC/B" << int(Qt::Key_Return) << none << "\r" << false
                                                   << "BC/B" << "";
        QTest::newRow("space hands rows in list order") << "ABCDE" << "DB/D" << int(Qt::Key_Space) << none << " "
                                                        << true << "BD/D" << "space:BD";
        QTest::newRow("space with nothing passed on") << "ABCDE" << "/-" << int(Qt::Key_Space) << none << " " << false
                                                      << "/-" << "";
        QTest::newRow("escape clears") << "ABCDE" << "BC/B" << int(Qt::Key_Escape) << none << "" << true << "/-" << "";
        // An anchor alone is not a selection: Escape finds nothing to clear, passes the key on and
        // keeps the anchor.
        QTest::newRow("escape with nothing passed on") << "ABCDE" << "/B" << int(Qt::Key_Escape) << none << "" << false
                                                       << "/B" << "";
        // The callback receives D and E while the selection moves to C, the row nextAfterDeletion
        // gives. The callback here just records the ids, so the handler makes that move by itself,
        // without waiting for a new order.
        QTest::newRow("delete the last rows") << "ABCDE" << "DE/D" << int(Qt::Key_Delete) << none << "" << true << "C/C"
                                              << "delete:DE";
        QTest::newRow("delete every row") << "ABC" << "ABC/A" << int(Qt::Key_Delete) << none << "" << true << "/-"
                                          << "delete:ABC";
        QTest::newRow("backspace deletes as delete does") << "ABCDE" << "DE/D" << int(Qt::Key_Backspace) << none << "\b"
                                                         << true << "C/C" << "delete:DE";
        QTest::newRow("shift+backspace passed on") << "ABCDE" << "C/C" << int(Qt::Key_Backspace) << int(Qt::ShiftModifier)
                                                   << "\b" << false << "C/C" << "";
    }
    void keys()
    {
        QFETCH(QString, order);
        QFETCH(QString, before);
        QFETCH(int, code);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        Selection selection = parse(before);
        QStringList calls;
        // The handler works on this very variable, so the variable must outlive it and can be read
        // directly after the key.
        ListSelectionKeyboard<QString> keyboard(selection);
        keyboard.onReturn = [&calls](const QString &id) { calls << QStringLiteral("return:") + id; };
        keyboard.onSpace = [&calls](const QList<QString> &ids) { calls << QStringLiteral("space:") + ids.join(QString()); };
        keyboard.onDelete = [&calls](const QList<QString> &ids) {
            calls << QStringLiteral("delete:") + ids.join(QString());
        };
        // Setting the order also prunes the selection, so a row's "before" must name ids of its
        // "order" or they would be gone before the key arrives.
        keyboard.setOrder(rows(order));
        const QKeyEvent event = key(code, Qt::KeyboardModifiers(modifiers), text);
        QTEST(keyboard.handleKey(event), "consumed");
        QTEST(describe(selection), "after");
        // Comparing the joined list also catches a callback that ran twice, or a second one that
        // ran along with the expected one.
        QTEST(calls.join(QLatin1Char(' ')), "calls");
    }

    void keysWithoutCallbacksPassOn()
    {
        Selection selection = parse(QStringLiteral("C/C"));
        ListSelectionKeyboard<QString> keyboard(selection);
        keyboard.setOrder(rows(QStringLiteral("ABCDE")));
        // One row is selected, so Return and Space would act if they had a callback. Without one
        // they must not be swallowed, or the key would be lost to whoever else handles it.
        QVERIFY(!keyboard.handleKey(key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"))));
        QVERIFY(!keyboard.handleKey(key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "))));
        QCOMPARE(describe(selection), QStringLiteral("C/C"));
    }

    void anchorChangesScrollAndOrderChangesPrune()
    {
        Selection selection;
        QStringList scrolled;
        ListSelectionKeyboard<QString> keyboard(selection);
        keyboard.scrollTo = [&scrolled](const QString &id) { scrolled << id; };
        keyboard.setOrder(rows(QStringLiteral("ABCDEFGH")));
        keyboard.click(QStringLiteral("B"), ListClick::Plain);
        keyboard.click(QStringLiteral("H"), ListClick::Command);
        // Deselecting a row far down still scrolls to it: it is the anchor now.
        keyboard.click(QStringLiteral("H"), ListClick::Command);
        keyboard.click(QStringLiteral("G"), ListClick::Command);
        // B and G are selected with the anchor on G, so Down collapses the selection to H and
        // scrolls there. The list below has H once before G although H was clicked twice: the
        // second click left the anchor where it was.
        keyboard.handleKey(key(Qt::Key_Down));
        QCOMPARE(scrolled, rows(QStringLiteral("BHGH")));

        // Typing a search narrows the order: rows that drop out are deselected for good.
        keyboard.click(QStringLiteral("B"), ListClick::Command);
        QCOMPARE(describe(selection), QStringLiteral("BH/B"));
        // B is both selected and the anchor, and it drops out of the order. H stays selected but
        // does not become the anchor.
        keyboard.setOrder(rows(QStringLiteral("CH")));
        QCOMPARE(describe(selection), QStringLiteral("H/-"));
        keyboard.setOrder(rows(QStringLiteral("ABCDEFGH")));
        QCOMPARE(describe(selection), QStringLiteral("H/-"));
        // The four scrolls above plus the click on B make five. Losing the anchor through a new
        // order scrolls nowhere.
        QCOMPARE(scrolled.size(), 5);
    }

    void singleSelectionNavigation()
    {
        std::optional<QString> selected;
        QStringList calls;
        // The handler writes to the test's own optional, which the test also sets directly in
        // places, so it must cope with an id that is not among its rows.
        ListKeyboardNavigation<QString> nav(selected);
        nav.onDelete = [&calls](const QString &id) { calls << id; };
        nav.onReturn = [&calls](const QString &id) { calls << QStringLiteral("open ") + id; };

        nav.setIds({});
        selected = QStringLiteral("A");
        QVERIFY(nav.handleKey(key(Qt::Key_Down)));
        QVERIFY(!selected); // an empty list clears it

        nav.setIds(rows(QStringLiteral("ABC")));
        QVERIFY(nav.handleKey(key(Qt::Key_Up)));
        QCOMPARE(selected, QStringLiteral("C"));
        QVERIFY(nav.handleKey(key(Qt::Key_Down)));
        QCOMPARE(selected, QStringLiteral("C"));
        // This handler moves with the arrows alone; j, Escape and Space pass on, unlike in the
        // handler for several rows.
        QVERIFY(!nav.handleKey(key(Qt::Key_J, Qt::NoModifier, QStringLiteral("j"))));
        QVERIFY(!nav.handleKey(key(Qt::Key_Escape)));
        QVERIFY(!nav.handleKey(key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "))));
        QVERIFY(nav.handleKey(key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"))));

        // Deleting the last row selects the one before; the only row leaves nothing.
        QVERIFY(nav.handleKey(key(Qt::Key_Delete)));
        QCOMPARE(selected, QStringLiteral("B"));
        nav.setIds(rows(QStringLiteral("AB")));
        // A has a row below it, so deleting it selects B, the following row, where deleting C at
        // the end had to go back to B.
        nav.select(QStringLiteral("A"));
        nav.handleKey(key(Qt::Key_Delete));
        QCOMPARE(selected, QStringLiteral("B"));
        nav.setIds(rows(QStringLiteral("B")));
        nav.handleKey(key(Qt::Key_Delete));
        QVERIFY(!selected);
        // The callback gets the id of the deleted row, not of the row selected in its place: C was
        // deleted while the selection went to B.
        QCOMPARE(calls, (QStringList{QStringLiteral("open C"), QStringLiteral("C"), QStringLiteral("A"),
                                     QStringLiteral("B")}));

        // New rows keep the selection only while it is still shown.
        selected = QStringLiteral("B");
        nav.setIds(rows(QStringLiteral("BC")));
        QCOMPARE(selected, QStringLiteral("B"));
        nav.setIds(rows(QStringLiteral("C")));
        QVERIFY(!selected);
    }
};

// No application object is created, as nothing here opens a window. The moc output is included
// below because the class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(tst_ListSelection)
#include "tst_ListSelection.moc"

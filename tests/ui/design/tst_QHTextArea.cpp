/*
 * Checks the text area at two levels. The character limit is first tested as a plain function on
 * strings, which returns the ranges to remove after an insertion. The other tests put an area into
 * a shown Form and send keys, pastes and replacement texts to it, then read the text, the counter,
 * the signals and the measured lines. Whether a text is set before or after the window shows
 * matters: a text set before stays whole even over the limit, while later changes are cut.
 * Counting is by grapheme cluster, whereas cursor positions and ranges are in UTF-16 units.
 */
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/controls/QHTextArea.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace qh;
using Ranges = std::vector<std::pair<int, int>>;

namespace {

// A window with one area five lines high. The area starts without a parent and passes to root
// through addWidget(), so root deletes it.
struct Form {
    QWidget root;
    QHTextArea *area;
    // Without a limit the area has no counter, so counter() is null; a limit of 0 is still a limit
    // and has one.
    explicit Form(std::optional<int> limit, const QString &initial = {})
        : area(new QHTextArea(QStringLiteral("Replacement"), QStringLiteral("Type the replacement"), 5, limit))
    {
        env::set(&root, qhStaticRendering, true);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(area);
        // Set before show(), so an initial text over the limit is kept until the first change.
        area->setText(initial);
        root.resize(360, 220);
        root.show();
        area->editor()->setFocus();
    }
    // textCursor() returns a copy, so the moved cursor has to be set back to take effect. Moving
    // it also drops any selection.
    void caretAt(int position)
    {
        QTextCursor cursor = area->editor()->textCursor();
        cursor.setPosition(position);
        area->editor()->setTextCursor(cursor);
    }
};

// Three emoji of two UTF-16 units with two joiners between them: 8 units that count as one. The
// offsets 8 and 16 in the rows below follow from this.
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character

} // namespace

class tst_QHTextArea : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The text is given as it stands after the change; `at` and `length` mark the inserted piece
    // within it, in UTF-16 units.
    void overflowDropsTheInsertedEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("within the limit") << "abc" << 1 << 1 << 3 << "abc";
        // Eight characters against a limit of 6: the last two of the inserted 1234 go, and cd
        // behind them stays.
        QTest::newRow("paste in the middle keeps the tail") << "ab1234cd" << 2 << 4 << 6 << "ab12cd";
        QTest::newRow("typing at the limit is refused") << "abXcd" << 2 << 1 << 4 << "abcd";
        // Four clusters, one too many. The inserted one is e with a combining accent, two units
        // long, and it goes as a whole.
        QTest::newRow("grapheme clusters count once") << QString(family + "e\u0301" + family + family) << 8 << 2 << 3
                                                      << QString(family + family + family);
        // Four characters against 3: the second inserted family goes with all its 8 units, not
        // just the few that a count by units would take.
        QTest::newRow("emoji are never split") << QString("ab" + family + family) << 2 << 16 << 3
                                               << QString("ab" + family);
        QTest::newRow("limit zero empties") << "abc" << 0 << 3 << 0 << "";
        QTest::newRow("owner's whole text is cut at its end") << "abcdefgh" << 0 << 8 << 5 << "abcde";
        // Nine characters against 5. Dropping the inserted X still leaves eight, so fgh goes from
        // the end as well: two separate ranges.
        QTest::newRow("text over the limit before the change: insertion and end go")
            << "abcXdefgh" << 3 << 1 << 5 << "abcde";
        // Without X seven characters remain and four more must go, so the cut starts at d, ahead
        // of where X was inserted.
        QTest::newRow("over before, cut falls before the insertion") << "abcdeXfg" << 5 << 1 << 3 << "abc";
    }
    void overflowDropsTheInsertedEnd()
    {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(int, length);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QString result = text;
        const Ranges ranges = QHCharacterLimit::overflow(text, at, length, limit);
        // Removing from the back keeps the earlier offsets valid. In abcXdefgh the ranges are X at
        // 3 and fgh at 6; with X removed first, offset 6 would point at g and f would stay.
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
            result.remove(it->first, it->second);
        QCOMPARE(result, expected);
        QVERIFY(QHCharacterLimit::count(result) <= limit);
    }

    // Eight characters plus six pasted make 14, four over the limit of 10, so only 12 of the
    // pasted 123456 stays.
    void pasteOverTheLimitKeepsTextAfterTheCaret()
    {
        Form form(10);
        QVERIFY(QTest::qWaitForWindowExposed(&form.root));
        form.area->setText(QStringLiteral("abcdefgh"));
        form.caretAt(3);
        QApplication::clipboard()->setText(QStringLiteral("123456"));
        QTest::keyClick(form.area->editor(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form.area->text(), QStringLiteral("abc12defgh"));
        QCOMPARE(form.area->counter()->text(), QStringLiteral("10/10"));
        QCOMPARE(form.area->counter()->accessibleName(), QStringLiteral("10 of 10 characters"));
        // The cut belongs to the paste: one undo brings back the text as it was.
        QTest::keyClick(form.area->editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form.area->text(), QStringLiteral("abcdefgh"));
        // Typing at the limit adds nothing; the tail stays.
        QTest::keyClicks(form.area->editor(), QStringLiteral("xyz"));
        // After the undo there is room for two more characters, so the third one typed is refused.
        QCOMPARE(form.area->text().size(), 10);
        QVERIFY(form.area->text().endsWith(QStringLiteral("defgh")));
    }

    void textOverTheLimitAtFirstShowStaysUntilItChanges()
    {
        Form form(5, QStringLiteral("abcdefgh"));
        QVERIFY(QTest::qWaitForWindowExposed(&form.root));
        QCOMPARE(form.area->text(), QStringLiteral("abcdefgh"));
        QCOMPARE(form.area->counter()->text(), QStringLiteral("8/5"));
        form.caretAt(8);
        // Deleting counts as a change too. Seven characters are left with nothing inserted to
        // drop, so two go from the end and five remain.
        QTest::keyClick(form.area->editor(), Qt::Key_Backspace);
        QCOMPARE(form.area->text(), QStringLiteral("abcde"));
        QCOMPARE(form.area->counter()->text(), QStringLiteral("5/5"));
    }

    void ctrlReturnSubmitsOtherReturnsBreakLines_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("submits");
        QTest::newRow("Return") << int(Qt::NoModifier) << false;
        QTest::newRow("Shift+Return") << int(Qt::ShiftModifier) << false;
        QTest::newRow("Alt+Return") << int(Qt::AltModifier) << false;
        QTest::newRow("Meta+Return") << int(Qt::MetaModifier) << false;
        QTest::newRow("Alt+Shift+Return") << int(Qt::AltModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Enter on the keypad") << int(Qt::KeypadModifier) << false;
        QTest::newRow("Ctrl+Return") << int(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl+Shift+Return") << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
    }
    // A submitting key must leave the text alone: the area is still empty after it, while the
    // other combinations add exactly one line break.
    void ctrlReturnSubmitsOtherReturnsBreakLines()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, submits);
        Form form(std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(&form.root));
        QSignalSpy submitted(form.area, &QHTextArea::submitted);
        QTest::keyClick(form.area->editor(), Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(submitted.count(), submits ? 1 : 0);
        QCOMPARE(form.area->text(), submits ? QString() : QStringLiteral("\n"));
    }

    // Ctrl+Return is the area's own even where the card around it has a Ctrl+Return shortcut
    // (the skill editor's Save): in the area the area submits, elsewhere in the card the card's runs.
    void ctrlReturnInTheAreaComesBeforeTheCardsShortcut()
    {
        Form form(std::nullopt);
        auto *other = new QLineEdit(&form.root);
        form.root.layout()->addWidget(other);
        auto *cardKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), &form.root);
        // Limits the shortcut to focus within root, which covers both the area and the line edit.
        cardKey->setContext(Qt::WidgetWithChildrenShortcut);
        QSignalSpy card(cardKey, &QShortcut::activated);
        QSignalSpy submitted(form.area, &QHTextArea::submitted);
        // Shortcuts run only in the active window. Without activation the area's half would pass
        // without proving anything, as the card's shortcut could not have run.
        form.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form.root));
        form.area->editor()->setFocus();
        QTest::keyClick(form.area->editor(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(card.count(), 0);
        // The same key with the focus elsewhere in the card now reaches the shortcut, which shows
        // that it worked all along and that the area had kept the key from it.
        other->setFocus();
        QTest::keyClick(other, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(card.count(), 1);
        QCOMPARE(submitted.count(), 1);
    }

    void boxCounterAndPlaceholder()
    {
        Form form(std::nullopt);
        // The area takes the keyboard only in the active window.
        form.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form.root));
        QCOMPARE(form.area->box()->height(), 120);
        QCOMPARE(form.area->height(), 120); // no counter, no gap
        QVERIFY(!form.area->counter());
        // The box is 20 px per line plus 20: 5 lines give 120, 10 lines give 220. A limit adds 24
        // px below the box for the counter, hence 244. These heights hold without showing the
        // area.
        QHTextArea ten(QStringLiteral("R"), QString(), 10, 4000);
        QCOMPARE(ten.box()->height(), 220);
        QCOMPARE(ten.height(), 244);
        QVERIFY(form.area->showsPlaceholder());
        // A single space is text as well and hides the placeholder.
        QTest::keyClick(form.area->editor(), Qt::Key_Space);
        QVERIFY(!form.area->showsPlaceholder());
        // Focus from the keyboard and hover both thicken the border.
        QCOMPARE(form.area->borderWidth(), 2.0);
        // Focus is dropped and the thin border awaited first, so that the thick border further
        // down can come from hover alone.
        form.area->editor()->clearFocus();
        QTRY_COMPARE(form.area->borderWidth(), 1.0);
        QTest::mouseMove(form.area->box(), QPoint(4, 4));
        QTRY_VERIFY(form.area->isHovered());
        QCOMPARE(form.area->borderWidth(), 2.0);
        QTest::mouseMove(&form.root, QPoint(1, 1));
        QTRY_VERIFY(!form.area->isHovered());
    }

    // Lines are 20 high, so a box of five lines shows exactly five: the sixth starts below it.
    void theBoxShowsItsNumberOfLines()
    {
        Form form(std::nullopt, QStringLiteral("1\n2\n3\n4\n5\n6"));
        QVERIFY(QTest::qWaitForWindowExposed(&form.root));
        QHTextAreaEditor *editor = form.area->editor();
        // Maps a height in the viewport to a block number. Block and line are the same here
        // because the paragraphs are too short to wrap.
        const auto lineAt = [editor](int y) { return editor->cursorForPosition(QPoint(4, y)).blockNumber(); };
        const int height = editor->viewport()->height();
        QCOMPARE(height, 100);
        QCOMPARE(lineAt(0), 0);
        // The viewport's last pixel row, y = 99, still belongs to the fifth line, which has number
        // 4.
        QCOMPARE(lineAt(height - 1), 4);
        // Tops are relative to the viewport and shift when it scrolls, so only differences between
        // two of them are compared.
        const auto topOf = [editor](int line) {
            QTextCursor cursor(editor->document()->findBlockByNumber(line));
            return editor->cursorRect(cursor).top();
        };
        QCOMPARE(topOf(5) - topOf(4), 20);
        QCOMPARE(topOf(4) - topOf(0), 80);
        // The text's letters stand where the placeholder's do.
        const QTextLine first = editor->document()->firstBlock().layout()->lineAt(0);
        // Valid only while the editor is not scrolled: the line's own position is added to the
        // editor's top without any scroll offset.
        const double baseline = editor->geometry().top() + first.y() + first.ascent();
        QVERIFY(std::abs(baseline - (10 + QHTextStyle::body.textShift() + QFontMetricsF(QHTextStyle::body.font()).ascent())) < 0.5);
        // The sixth line scrolls, under the kit's bar.
        QVERIFY(!editor->verticalScrollBar()->isVisible());
        auto *bar = editor->findChild<QHScrollBar *>();
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        // Lines typed after the last one are 20 high as well, an empty one among them.
        form.caretAt(int(form.area->text().size()));
        // The first Return opens the empty block 6 and the second block 7, which takes the 8. From
        // block 5 to block 7 is then two lines, 40 px.
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("8"));
        QCOMPARE(form.area->text(), QStringLiteral("1\n2\n3\n4\n5\n6\n\n8"));
        QCOMPARE(topOf(7) - topOf(5), 40);
    }

    // The typed text and the counter take the window's look when it changes while the area is
    // on screen, not only when it is first shown: dark text on the dark box cannot be read.
    void textAndCounterFollowTheWindowsLook()
    {
        Form form(200, QStringLiteral("abc"));
        QVERIFY(QTest::qWaitForWindowExposed(&form.root));
        // Declared after the form, so it is destroyed before the window it was given.
        AppAppearanceAnchor anchor(&form.root);
        anchor.setChoice(AppAppearance::light);
        // Reads both palettes anew at each call. The comparisons do not poll, so the new colours
        // must be in place when setChoice() returns.
        const auto ink = [&] {
            return std::pair{form.area->editor()->palette().color(QPalette::Text),
                             form.area->counter()->palette().color(QPalette::WindowText)};
        };
        QCOMPARE(ink(), std::pair(QHColor::foreground.resolve(QHAppearance::light),
                                  QHColor::foregroundTertiary.resolve(QHAppearance::light)));
        anchor.setChoice(AppAppearance::dark);
        QCOMPARE(ink(), std::pair(QHColor::foreground.resolve(QHAppearance::dark),
                                  QHColor::foregroundTertiary.resolve(QHAppearance::dark)));
        // Back to light as well, so a change that works in one direction only would be caught.
        anchor.setChoice(AppAppearance::light);
        QCOMPARE(ink(), std::pair(QHColor::foreground.resolve(QHAppearance::light),
                                  QHColor::foregroundTertiary.resolve(QHAppearance::light)));
    }

    // The owner replacing the text once the area is on screen is held to the limit as typing
    // is: the first `limit` characters of its text stay, whatever the area held before.
    void theOwnersTextIsCutToTheLimit_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("owners");
        QTest::addColumn<QString>("expected");
        QTest::newRow("from empty") << QString() << "abcdefgh" << "abcde";
        QTest::newRow("over a shorter text") << "xy" << "abcdefgh" << "abcde";
        QTest::newRow("over a text at the limit") << "vwxyz" << "abcdefgh" << "abcde";
        QTest::newRow("within the limit stays whole") << "vwxyz" << "abc" << "abc";
        // Seven clusters against 5: family, accented e, family, a and b stay, 20 UTF-16 units in
        // all.
        QTest::newRow("grapheme clusters count once") << QString()
                                                      << QString(family + "e\u0301" + family + "abc" + family)
                                                      << QString(family + "e\u0301" + family + "ab");
    }
    void theOwnersTextIsCutToTheLimit()
    {
        QFETCH(QString, before);
        QFETCH(QString, owners);
        QFETCH(QString, expected);
        Form form(5, before);
        QVERIFY(QTest::qWaitForWindowExposed(&form.root));
        // Created after the form, so the signal for the initial text is not among those recorded.
        QSignalSpy changed(form.area, &QHTextArea::textChanged);
        form.area->setText(owners);
        QCOMPARE(form.area->text(), expected);
        QCOMPARE(form.area->counter()->text(), QStringLiteral("%1/5").arg(QHCharacterLimit::count(expected)));
        QVERIFY(!changed.isEmpty());
        // Only the last signal is checked: however many come, the final one must carry the text
        // already cut.
        QCOMPARE(changed.last().first().toString(), expected);
    }

    // Zero is a real limit, not the absence of one: what is typed disappears again and the counter
    // reads 0/0.
    void limitZeroEmptiesEveryChange()
    {
        Form form(0);
        QVERIFY(QTest::qWaitForWindowExposed(&form.root));
        QTest::keyClicks(form.area->editor(), QStringLiteral("ab"));
        QCOMPARE(form.area->text(), QString());
        QCOMPARE(form.area->counter()->text(), QStringLiteral("0/0"));
    }
};

// Supplies main() with the application object. The moc output is included below it because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_QHTextArea)
#include "tst_QHTextArea.moc"

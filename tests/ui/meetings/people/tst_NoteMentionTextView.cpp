/*
 * Drives a NoteMentionTextView as a note list would and checks the text, mention spans, undo
 * history, focus reports and owner callbacks that result. The helper Line fills a NoteMentionLine
 * with recording callbacks, hands it to the view through configure(), and offers shortcuts for
 * moving the caret and sending keys. A change comes back through the write callback, which stores
 * it and configures the view again, so typing also tests how the view takes its own echo. A field
 * changed on the line reaches the view only at the next configure(). Mention positions are
 * character offsets counted from zero.
 */
#include "FakePasteboard.h"
#include "PeopleFixture.h"
#include "design/AccessibilityEvents.h"

#include "ui/design/tokens/QHColor.h"
#include "ui/meetings/people/MeetingMentionClipboard.h"
#include "ui/meetings/people/NoteMentionTextView.h"

#include <QAction>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QTextBlock>

using namespace qh;
using namespace qh::test;

namespace {

// One fixed style for the fixture. The tests look at strike-out and colour, never at the font or
// line height set here.
QHTextStyle body()
{
    QHTextStyle s;
    s.spec = QHFontSpec{QHFontFamily::figtree, 15, 400, false, {}};
    s.lineHeight = 20;
    return s;
}

// Turns spans into strings such as "4:Ana", in their given order, so a failed comparison prints
// something readable. Target and isExplicit are left out; a test that cares about them has to
// check them itself.
QStringList describe(const std::vector<MeetingMentionSpan> &spans)
{
    QStringList out;
    for (const auto &s : spans)
        out << QStringLiteral("%1:%2").arg(s.location).arg(s.label);
    return out;
}

// A note line over a real meeting, with its callbacks recorded.
struct Line {
    // The order of these members matters, since they are destroyed in reverse: the view goes
    // before the pasteboard it was given a pointer to and before the document, and the document
    // goes before the meeting that opened it.
    PeopleMeeting m;
    std::unique_ptr<MeetingDocument> doc = m.open();
    FakePasteboard board;
    NoteMentionTextView view{&board};
    NoteMentionLine line;
    // Text and spans of the last write only. Both stay empty until the view writes something, so a
    // test that expects an untouched line asks the view itself, through currentText() and value().
    QString written;
    std::vector<MeetingMentionSpan> writtenSpans;
    std::vector<MeetingMentionQuery> queries;
    int submits = 0;
    QList<int> moves;
    int removals = 0;
    // What removeEmpty and move answer to the view: whether the owner acted on the key.
    bool ownerTakes = true;

    // With withDocument false the line gets a null document, the case in which an at sign must
    // open no picker. Everything is filled in before the first configure(), so the view starts
    // with the text, spans and callbacks together.
    explicit Line(const QString &text = {}, std::vector<MeetingMentionSpan> spans = {}, bool withDocument = true)
    {
        line.document = withDocument ? doc.get() : nullptr;
        line.text = text;
        line.spans = std::move(spans);
        line.style = body();
        line.write = [this](const QString &t, const std::vector<MeetingMentionSpan> &s) {
            written = t;
            writtenSpans = s;
            // The owner feeds every change back, as the note list does.
            line.text = t;
            line.spans = s;
            // Must come after text and spans are stored: configuring earlier would hand the view
            // its old text and take back the edit just made. This runs inside the view's own write
            // call, so each write leads to a nested configure().
            configure();
        };
        line.submit = [this] { ++submits; };
        line.removeEmpty = [this] {
            ++removals;
            return ownerTakes;
        };
        line.move = [this](int d) {
            moves << d;
            return ownerTakes;
        };
        configure();
        view.resize(400, 40);
    }
    // Hands the current line to the view along with a callback that only records the query. It
    // shows no picker and never reports one closed, so the view goes on counting the picker as
    // open after the first query.
    void configure()
    {
        view.configure(line, [this](NoteMentionTextView &v, const MeetingMentionQuery &q) {
            queries.push_back(q);
            Q_UNUSED(v);
        });
    }
    void caret(int at)
    {
        // textCursor() returns a copy, so moving it does nothing until setTextCursor() puts it
        // back.
        QTextCursor c = view.textCursor();
        c.setPosition(at);
        view.setTextCursor(c);
    }
    void select(int from, int to)
    {
        QTextCursor c = view.textCursor();
        // The first call sets the anchor and the second moves only the caret, which therefore ends
        // at `to`.
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        view.setTextCursor(c);
    }
    // Sends a separate key press for each character straight to the view. The line needs neither
    // focus nor a visible window for this, and joining the presses into one undo step is left to
    // the view.
    void type(const QString &text) { QTest::keyClicks(&view, text); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&view, k, m); }
};

// The right-click menu's entry `name` ("edit-copy"), or none.
QAction *menuEntry(QMenu &menu, const char *name)
{
    // Looks only at the menu's own entries, not into submenus, and the first match wins. The
    // result is null when nothing matches, so a test checks it before use where a missing entry
    // should fail cleanly.
    for (QAction *action : menu.actions())
        if (action->objectName() == QLatin1String(name))
            return action;
    return nullptr;
}

// An explicit mention of speaker S1 whose label is three characters long: ana(4) covers offsets 4
// to 6, and offset 7 is just past its end.
MeetingMentionSpan ana(qint64 at)
{
    return {at, QStringLiteral("Ana"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), true};
}

} // namespace

class tst_NoteMentionTextView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before every test function and every data row. Without it, a mention
    // copied in one test would still be remembered when a later one pastes the same words.
    void init() { MeetingMentionClipboard::shared().forget(); }

    void typingAroundAMention_data()
    {
        // Qt Test calls the _data function first, then the test once per row. QFETCH finds a
        // column by its name, and the values streamed into a row must match the declared types in
        // order.
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("spans");
        // The mention covers 4 to 6 of "Ask Ana now". Offset 4 is still outside it, so the x
        // pushes it to 5; offset 7 is outside on the other side and moves nothing; only an offset
        // strictly between, such as 5, breaks the label and drops the span.
        QTest::newRow("just before shifts it") << 4 << "x" << QStringList{"5:Ana"};
        QTest::newRow("at its end leaves it") << 7 << "x" << QStringList{"4:Ana"};
        QTest::newRow("inside removes it") << 5 << "x" << QStringList{};
        QTest::newRow("far after") << 11 << "!" << QStringList{"4:Ana"};
    }
    void typingAroundAMention()
    {
        QFETCH(int, at);
        QFETCH(QString, typed);
        QFETCH(QStringList, spans);
        Line l(QStringLiteral("Ask Ana now"), {ana(4)});
        l.caret(at);
        l.type(typed);
        // The same spans are expected from the owner's side and the view's, and the written text
        // must equal the shown text: a difference would mean the echo changed something.
        QCOMPARE(describe(l.writtenSpans), spans);
        QCOMPARE(describe(l.view.value().spans), spans);
        QCOMPARE(l.written, l.view.currentText());
    }

    void typingInsideAMentionStartsANewUndoStep()
    {
        Line l(QStringLiteral("Ask Ana"), {ana(4)});
        l.caret(0);
        l.type(QStringLiteral("So "));
        // "So " moved the mention from 4 to 7, where it covers 7 to 9, so offset 8 lies between
        // its A and n.
        l.caret(8);
        l.type(QStringLiteral("x"));
        QVERIFY(l.view.value().spans.empty());
        // The first undo takes back only the x and brings the span back with the text. Had the x
        // joined the earlier typing, this one undo would have removed "So " as well.
        l.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(l.view.currentText(), QStringLiteral("So Ask Ana"));
        QCOMPARE(describe(l.view.value().spans), QStringList{"7:Ana"});
        l.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(l.view.currentText(), QStringLiteral("Ask Ana"));
        // Checked on the owner's side: an undo is written out like any other edit, with the span
        // back at its first place.
        QCOMPARE(describe(l.writtenSpans), QStringList{"4:Ana"});
    }

    // Undo takes back a run of typing, or a run of deleting, as one step, as the desktop's text
    // fields do. In `script` '<' is Backspace, '>' Delete, '^' puts the caret at the start, '~'
    // is an undo, '{' selects the third and fourth characters; `undone` is the text after each
    // further undo, to the empty line.
    void runsOfEditsUndoAsOneStep_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("undone");
        QTest::newRow("backspaces") << "hello<<<" << QStringList{"hello", ""};
        QTest::newRow("forward deletes") << "hello^>>" << QStringList{"hello", ""};
        // The edits run helo, hel, hello. Typing and deleting never share a step, so the undos
        // give "hel", then "helo", then the empty line.
        QTest::newRow("typing after deleting") << "helo<lo" << QStringList{"hel", "helo", ""};
        QTest::newRow("deleting after typing") << "hello world<<<<<" << QStringList{"hello world", ""};
        // Edits after an undo start afresh: the second Backspace joins nothing that came before.
        QTest::newRow("across an undo") << "abc<~<" << QStringList{"abc", ""};
        // A selection made between two deletions starts a step of its own, as a caret moved does.
        QTest::newRow("a deleted selection") << "hello<{<" << QStringList{"hell", "hello", ""};
    }
    void runsOfEditsUndoAsOneStep()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, undone);
        Line l;
        for (const QChar c : script) {
            if (c == u'<')
                l.key(Qt::Key_Backspace);
            else if (c == u'>')
                l.key(Qt::Key_Delete);
            else if (c == u'^')
                l.caret(0);
            else if (c == u'~')
                l.key(Qt::Key_Z, Qt::ControlModifier);
            else if (c == u'{')
                l.select(2, 4);
            else
                l.type(QString(c));
        }
        for (const QString &text : undone) {
            l.key(Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(l.view.currentText(), text);
        }
        // Nothing may be left over, so a row has to list every step its script made.
        QVERIFY(!l.view.history().canUndo());
    }

    void undoAndRedoAnInsertedMention()
    {
        Line l(QStringLiteral("Hi @an"));
        l.caret(6);
        const MeetingMentionSpan doz{0, QStringLiteral("Doz"), MeetingMentionTarget::forContact(QUuid::createUuid()), true};
        // The range {3, 3} is a start and a length, covering "@an", and the span's location counts
        // from the start of the inserted text. Location 0 therefore becomes 3 in the line, and the
        // caret lands after the trailing space at 3 + 4 = 7.
        l.view.insert(QStringLiteral("Doz "), {3, 3}, {doz});
        QCOMPARE(l.view.currentText(), QStringLiteral("Hi Doz "));
        QCOMPARE(describe(l.writtenSpans), QStringList{"3:Doz"});
        QCOMPARE(l.view.textCursor().position(), 7);
        l.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(l.view.currentText(), QStringLiteral("Hi @an"));
        QVERIFY(l.writtenSpans.empty());
        l.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(l.view.currentText(), QStringLiteral("Hi Doz "));
        QCOMPARE(describe(l.writtenSpans), QStringList{"3:Doz"});
        // Neither undo nor redo looks for a query.
        QVERIFY(l.queries.empty());
    }

    void atSignQuery_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("query");
        QTest::newRow("at the start") << "" << "@" << true << "";
        QTest::newRow("after a space") << "Hi " << "@an" << true << "an";
        QTest::newRow("after (") << "(" << "@" << true << "";
        QTest::newRow("after [") << "[" << "@b" << true << "b";
        QTest::newRow("after {") << "{" << "@" << true << "";
        QTest::newRow("after a letter") << "mail" << "@" << false << "";
        QTest::newRow("after a digit") << "4" << "@" << false << "";
        // The limit counts the characters after the sign, not the sign itself: 64 still make a
        // query, one more makes none.
        QTest::newRow("64 after the sign") << "" << "@" + QString(64, u'a') << true << QString(64, u'a');
        QTest::newRow("65 after the sign") << "" << "@" + QString(65, u'a') << false << "";
        // In the rows where nothing is found the query column is only a filler, since the test
        // reads it only after a match.
        QTest::newRow("a space ends it") << "" << "@an " << false << "";
    }
    void atSignQuery()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(bool, found);
        QFETCH(QString, query);
        // The query as the text stands: typed all at once, looked for once.
        const QString text = before + typed;
        // The selection is an empty one at the end of the text, which is where the caret stands
        // after typing.
        const auto pending = MeetingMentions::pendingQuery(text, {text.size(), 0});
        QCOMPARE(pending.has_value(), found);
        if (found) {
            QCOMPARE(pending->query, query);
            // The range takes in the sign while the query leaves it out: for "Hi @an" the range is
            // {3, 3} and the query "an".
            QCOMPARE(pending->range, (MeetingTextRange{before.size(), typed.size()}));
        }
    }

    void typingAtSignOpensThePickerOnce()
    {
        Line l(QStringLiteral("Hi "));
        l.caret(3);
        l.type(QStringLiteral("@"));
        QCOMPARE(l.queries.size(), size_t(1));
        // The query carries the whole line's text, the range of the sign alone, and an empty
        // search string, since nothing follows the sign yet.
        QCOMPARE(l.queries.at(0), (MeetingMentionQuery{QStringLiteral("Hi @"), {3, 1}, QString()}));
        QVERIFY(l.view.showingPicker());
        // While the picker is open, typing finds no new query.
        l.type(QStringLiteral("a"));
        QCOMPARE(l.queries.size(), size_t(1));
    }

    void noQueryWithoutDocumentOrDuringComposition()
    {
        Line bare(QString(), {}, false);
        bare.type(QStringLiteral("@"));
        QVERIFY(bare.queries.empty());

        Line l;
        // A preedit string only: the sign is shown while composing but is not yet part of the
        // text.
        QInputMethodEvent composing(QStringLiteral("@"), {});
        QCoreApplication::sendEvent(&l.view, &composing);
        QVERIFY(l.queries.empty());
        QInputMethodEvent partly(QStringLiteral("x"), {});
        // Here the sign is committed while "x" is still being composed. The composition has not
        // ended, so the view must go on waiting.
        partly.setCommitString(QStringLiteral("@"));
        QCoreApplication::sendEvent(&l.view, &partly);
        QVERIFY(l.queries.empty());
    }

    void copyAndPasteInTheApp()
    {
        Line l(QStringLiteral("Ask Ana now"), {ana(4)});
        l.select(0, 7);
        l.key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(l.board.text, std::optional<QString>("Ask Ana"));
        // The added space makes the text 12 characters long, so the paste starts at 12 and the
        // copied mention, 4 into the copied text, lands at 16.
        l.caret(11);
        l.type(QStringLiteral(" "));
        l.key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(l.view.currentText(), QStringLiteral("Ask Ana now Ask Ana"));
        QCOMPARE(describe(l.writtenSpans), QStringList({"4:Ana", "16:Ana"}));
        QVERIFY(std::all_of(l.writtenSpans.begin(), l.writtenSpans.end(), [](const auto &s) { return s.isExplicit; }));
        // The pasted mention is undone in one step with its text.
        l.key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(l.view.currentText(), QStringLiteral("Ask Ana now "));
        QCOMPARE(describe(l.writtenSpans), QStringList{"4:Ana"});
    }

    // A cut whose text the clipboard would not take removes nothing, by the keys or the menu:
    // the words would be on neither the line nor the clipboard.
    void aCutTheClipboardRefusesKeepsTheText_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("keys") << false;
        QTest::newRow("menu") << true;
    }
    void aCutTheClipboardRefusesKeepsTheText()
    {
        QFETCH(bool, byMenu);
        Line l(QStringLiteral("Ask Ana now"), {ana(4)});
        // Set before the cut, so the write to the pasteboard fails at the moment the view would
        // remove the words.
        l.board.refusesText = true;
        l.select(0, 7);
        if (byMenu) {
            std::unique_ptr<QMenu> menu(l.view.contextMenu());
            QAction *cut = menuEntry(*menu, "edit-cut");
            QVERIFY(cut);
            cut->trigger();
        } else {
            l.key(Qt::Key_X, Qt::ControlModifier);
        }
        QCOMPARE(l.view.currentText(), QStringLiteral("Ask Ana now"));
        QCOMPARE(describe(l.view.value().spans), QStringList{"4:Ana"});
        // An empty history shows that the text was never removed, rather than removed and put
        // back.
        QVERIFY(!l.view.history().canUndo());
        // A clipboard that takes it again: the cut goes through.
        l.board.refusesText = false;
        // The same selection is still in place, as the refused cut left it alone, so no new
        // select() is needed.
        l.key(Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(l.view.currentText(), QStringLiteral(" now"));
        QCOMPARE(l.board.text, std::optional<QString>("Ask Ana"));
    }

    // The right-click menu does what the keys do: Copy keeps the mention for a paste here, and
    // Undo and Redo walk the line's own history.
    void theRightClickMenuCopiesMentionsAndUndoes()
    {
        Line l(QStringLiteral("Ask Ana now"), {ana(4)});
        l.select(0, 7);
        // The caller owns the menu that contextMenu() returns, hence the unique_ptr here and the
        // reset() before each later step.
        std::unique_ptr<QMenu> menu(l.view.contextMenu());
        QAction *copy = menuEntry(*menu, "edit-copy");
        QVERIFY(copy && copy->isEnabled());
        QVERIFY(!menuEntry(*menu, "edit-undo")->isEnabled());
        copy->trigger();
        QCOMPARE(l.board.text, std::optional<QString>("Ask Ana"));
        l.caret(11);
        l.type(QStringLiteral(" "));
        // A new menu is built after each edit so that its entries are judged against the line as
        // it now stands. The reset deletes the previous menu, so entries are looked up again.
        menu.reset(l.view.contextMenu());
        menuEntry(*menu, "edit-paste")->trigger();
        QCOMPARE(l.view.currentText(), QStringLiteral("Ask Ana now Ask Ana"));
        QCOMPARE(describe(l.writtenSpans), QStringList({"4:Ana", "16:Ana"}));

        menu.reset(l.view.contextMenu());
        QAction *undo = menuEntry(*menu, "edit-undo");
        QVERIFY(undo && undo->isEnabled());
        QVERIFY(!menuEntry(*menu, "edit-redo")->isEnabled());
        undo->trigger();
        QCOMPARE(l.view.currentText(), QStringLiteral("Ask Ana now "));
        QCOMPARE(describe(l.writtenSpans), QStringList{"4:Ana"});
        menu.reset(l.view.contextMenu());
        QAction *redo = menuEntry(*menu, "edit-redo");
        QVERIFY(redo && redo->isEnabled());
        redo->trigger();
        QCOMPARE(describe(l.writtenSpans), QStringList({"4:Ana", "16:Ana"}));
    }

    void pasteFromElsewhereIsPlain()
    {
        Line l(QStringLiteral("Ask Ana"), {ana(4)});
        l.select(4, 7);
        l.key(Qt::Key_C, Qt::ControlModifier);
        l.board.writeText(QStringLiteral("Ana")); // another application wrote the same text
        l.caret(7);
        l.key(Qt::Key_V, Qt::ControlModifier);
        // The words equal the copied ones, yet the paste brings no second span: matching text
        // alone does not make it a mention. The first Ana stays because the paste goes in at its
        // end, offset 7.
        QCOMPARE(l.view.currentText(), QStringLiteral("Ask AnaAna"));
        QCOMPARE(describe(l.writtenSpans), QStringList{"4:Ana"});
    }

    void multiLinePasteReachesTheOwner()
    {
        Line l(QStringLiteral("Ana"), {ana(0)});
        l.select(0, 3);
        l.key(Qt::Key_C, Qt::ControlModifier);
        l.board.writeText(QStringLiteral("one\ntwo"));
        l.caret(3);
        l.key(Qt::Key_V, Qt::ControlModifier);
        // The line break is passed on inside the text, not dropped or turned into a space, so the
        // owner can decide what to do with several lines. The mention before the paste keeps its
        // span.
        QCOMPARE(l.written, QStringLiteral("Anaone\ntwo"));
        QCOMPARE(describe(l.writtenSpans), QStringList{"0:Ana"});
    }

    void keysGoToTheOwnerFirst()
    {
        Line l(QStringLiteral("ab"));
        l.caret(1);
        l.key(Qt::Key_Return);
        QCOMPARE(l.submits, 1);
        QCOMPARE(l.view.currentText(), QStringLiteral("ab"));
        // Up at offset 0 gives -1 and Down at offset 2, the end, gives 1. Down from offset 1 adds
        // nothing to the list, because the caret is not at an end. The caret is set before each
        // key so that no step depends on the one before.
        l.caret(0);
        l.key(Qt::Key_Up);
        l.caret(2);
        l.key(Qt::Key_Down);
        l.caret(1);
        l.key(Qt::Key_Down);
        QCOMPARE(l.moves, QList<int>({-1, 1}));

        Line empty;
        empty.key(Qt::Key_Backspace);
        QCOMPARE(empty.removals, 1);
        // With a character to delete, Backspace belongs to the text and the owner is not asked.
        Line full(QStringLiteral("x"));
        full.caret(1);
        full.key(Qt::Key_Backspace);
        QCOMPARE(full.removals, 0);
        QCOMPARE(full.written, QString());
    }

    // Tab and Shift+Tab leave the line for the next or previous field and Escape ends its
    // editing: none of them puts a character in, and the owner hears the line lose focus.
    void tabAndEscapeLeaveTheLine_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focusedAfter"); // object name; empty: nothing in the window
        // Keys and modifiers are cast to int because the columns are declared as int, and the test
        // casts them back. Shift+Tab is sent as Key_Backtab, the key Qt reports for it.
        QTest::newRow("tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << "after";
        QTest::newRow("shift tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "before";
        QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << "";
    }
    void tabAndEscapeLeaveTheLine()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, focusedAfter);
        QWidget window; // made first: the fixture's view leaves it before it goes
        Line l(QStringLiteral("ab"));
        QList<bool> focus;
        l.line.focus = [&focus](bool gained) { focus << gained; };
        // The focus callback was added after Line's constructor had configured the view, so the
        // line has to be handed over again.
        l.configure();
        auto *column = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        before->setObjectName(QStringLiteral("before"));
        column->addWidget(before);
        // The layout makes the window the view's parent. The view is a member of Line and not a
        // heap object, so it must be gone before the window deletes its children.
        column->addWidget(&l.view);
        auto *after = new QLineEdit(&window);
        after->setObjectName(QStringLiteral("after"));
        column->addWidget(after);
        window.show();
        // Keyboard focus is only given in an active window, so the test waits for it before asking
        // for focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        l.view.setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(l.view.hasFocus());
        // Waits for the report instead of reading it at once, as it may arrive through the event
        // loop after the focus change itself.
        QTRY_COMPARE(focus, QList<bool>({true}));
        l.caret(1);
        QTest::keyClick(&l.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(l.view.currentText(), QStringLiteral("ab"));
        QVERIFY(!l.view.hasFocus());
        QWidget *now = QApplication::focusWidget();
        // After Escape no widget holds the focus, and the null pointer is read as the empty name
        // in the row.
        QCOMPARE(now ? now->objectName() : QString(), focusedAfter);
        QTRY_COMPARE(focus, QList<bool>({true, false}));
    }

    // Only the bare arrows at the line's ends go to the owner: Shift with them extends the
    // selection in this line (to nothing at an end), and the keypad's arrows are the arrows.
    void modifiedArrowsStayInTheLine_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QList<int>>("moves");
        QTest::newRow("shift up at the start") << int(Qt::Key_Up) << 0 << int(Qt::ShiftModifier) << QList<int>{};
        QTest::newRow("shift down at the end") << int(Qt::Key_Down) << 2 << int(Qt::ShiftModifier) << QList<int>{};
        QTest::newRow("keypad up at the start") << int(Qt::Key_Up) << 0 << int(Qt::KeypadModifier) << QList<int>{-1};
        QTest::newRow("keypad down at the end") << int(Qt::Key_Down) << 2 << int(Qt::KeypadModifier) << QList<int>{1};
    }
    void modifiedArrowsStayInTheLine()
    {
        QFETCH(int, key);
        QFETCH(int, at);
        QFETCH(int, modifiers);
        QFETCH(QList<int>, moves);
        Line l(QStringLiteral("ab"));
        l.caret(at);
        l.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // An empty list means the owner was not asked at all. For the keypad rows the direction
        // must be the same as for the ordinary arrows.
        QCOMPARE(l.moves, moves);
        QCOMPARE(l.view.currentText(), QStringLiteral("ab"));
    }

    // Deleting in an empty line asks the owner to remove it only for the plain delete (Shift
    // held or not); a word deletion is the text's own and finds nothing to delete.
    void deleteInAnEmptyLineGoesToTheOwner_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("removals");
        QTest::newRow("plain") << int(Qt::NoModifier) << 1;
        QTest::newRow("shift") << int(Qt::ShiftModifier) << 1;
        QTest::newRow("ctrl deletes a word") << int(Qt::ControlModifier) << 0;
    }
    void deleteInAnEmptyLineGoesToTheOwner()
    {
        QFETCH(int, modifiers);
        QFETCH(int, removals);
        Line empty;
        empty.key(Qt::Key_Backspace, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(empty.removals, removals);
        QCOMPARE(empty.view.currentText(), QString());
    }

    // The line stops being edited only when the keyboard leaves it for something else in its
    // window: another window taking over, or a menu opening over it, leaves the caret where it was.
    void focusLossReachesTheOwnerOnlyWhenTheLineLosesIt_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("reported");
        QTest::newRow("another window is activated") << int(Qt::ActiveWindowFocusReason) << false;
        QTest::newRow("a menu opens over the line") << int(Qt::PopupFocusReason) << false;
        QTest::newRow("tab to the next field") << int(Qt::TabFocusReason) << true;
        QTest::newRow("click elsewhere") << int(Qt::MouseFocusReason) << true;
        QTest::newRow("focus taken by code") << int(Qt::OtherFocusReason) << true;
    }
    void focusLossReachesTheOwnerOnlyWhenTheLineLosesIt()
    {
        QFETCH(int, reason);
        QFETCH(bool, reported);
        Line l(QStringLiteral("Ask Ana"), {ana(4)});
        QList<bool> focus;
        l.line.focus = [&focus](bool gained) { focus << gained; };
        l.configure();
        // The focus events are made by hand, so each reason can be tried without opening a second
        // window or a menu.
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(&l.view, &in);
        QCoreApplication::processEvents();
        QCOMPARE(focus, QList<bool>({true}));
        QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
        QApplication::sendEvent(&l.view, &out);
        // Lets anything queued run first. Without this, a late report would go unseen and the rows
        // that expect none would pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(focus, reported ? QList<bool>({true, false}) : QList<bool>({true}));
    }

    void completedLinesAreStruckThrough()
    {
        Line l(QStringLiteral("Done"));
        l.line.completed = true;
        l.configure();
        QTextCursor c(l.view.document());
        // A cursor's charFormat() describes the character before it, so position 1 reads the
        // format of the first letter.
        c.setPosition(1);
        QVERIFY(c.charFormat().fontStrikeOut());
        QCOMPARE(c.charFormat().foreground().color(), QHColor::neutral500.resolve(QHAppearance::light));
        // The format for the next typed character is separate from that of the text already there,
        // so both are checked, when the line is completed and when it is open again.
        QVERIFY(l.view.currentCharFormat().fontStrikeOut());
        l.line.completed = false;
        l.configure();
        c.setPosition(1);
        QVERIFY(!c.charFormat().fontStrikeOut());
        QCOMPARE(c.charFormat().foreground().color(), QHColor::foreground.resolve(QHAppearance::light));
        QVERIFY(!l.view.currentCharFormat().fontStrikeOut());
    }

    // Emptied and typed again, or changed from outside, a completed line keeps its look.
    void aCompletedLineKeepsItsLookForNewText()
    {
        Line l(QStringLiteral("Done"));
        l.line.completed = true;
        l.configure();
        // Deleting all four letters leaves no character whose format new text could take over, so
        // the strike-out on the x has to come from the line's completed state.
        l.select(0, 4);
        l.key(Qt::Key_Backspace);
        l.type(QStringLiteral("x"));
        QCOMPARE(l.written, QStringLiteral("x"));
        QTextCursor c(l.view.document());
        c.setPosition(1);
        QVERIFY(c.charFormat().fontStrikeOut());
        QCOMPARE(c.charFormat().foreground().color(), QHColor::neutral500.resolve(QHAppearance::light));
        // The text goes through empty here as well, this time from the owner's side, before new
        // words arrive.
        l.line.text = QString();
        l.configure();
        l.line.text = QStringLiteral("Again");
        l.configure();
        // Replacing the text has moved this cursor, so it is put back after the first letter
        // before its format is read.
        c.setPosition(1);
        QVERIFY(c.charFormat().fontStrikeOut());
        QCOMPARE(c.charFormat().foreground().color(), QHColor::neutral500.resolve(QHAppearance::light));
    }

    void anUpdateWithTheSameTextKeepsHistoryAndCaret()
    {
        Line l(QStringLiteral("abc"));
        l.caret(3);
        l.type(QStringLiteral("d"));
        l.caret(2);
        // The write callback already stored "abcd" in the line, so this passes the same text
        // again. The caret at 2 differs from the end, where a replaced text might leave it, and
        // the typed d must still be undoable.
        l.configure();
        QCOMPARE(l.view.textCursor().position(), 2);
        QVERIFY(l.view.history().canUndo());
    }

    // The owner configures the line again after every change it writes: a reader in the line
    // hears its placeholder again only when the placeholder itself changes, not at each key.
    void thePlaceholderIsToldOnlyWhenItChanges_data()
    {
        QTest::addColumn<bool>("newPlaceholder");
        QTest::addColumn<int>("told");
        QTest::newRow("typing") << false << 0;
        QTest::newRow("a new placeholder") << true << 1;
    }
    void thePlaceholderIsToldOnlyWhenItChanges()
    {
        QFETCH(bool, newPlaceholder);
        QFETCH(int, told);
        test::AccessibilityEvents events;
        Line l;
        l.line.placeholder = QStringLiteral("Add a note");
        l.configure();
        l.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&l.view));
        // Drops what the first placeholder and the showing of the view announced, so that only
        // later events are counted.
        events.clear();
        if (newPlaceholder) {
            l.line.placeholder = QStringLiteral("Add a task");
            l.configure();
        } else {
            // Each key that is written configures the line again with the same placeholder, and
            // none of these rounds may announce it.
            l.type(QStringLiteral("ok"));
            QCOMPARE(l.written, QStringLiteral("ok"));
        }
        QCOMPARE(events.objects(QAccessible::DescriptionChanged).count(&l.view), told);
        QCOMPARE(l.view.accessibleDescription(), *l.line.placeholder);
    }

    void relinkReplacesTheMention()
    {
        Line l(QStringLiteral("Ask Ana"), {ana(4)});
        const MeetingPerson bo{QUuid::createUuid(), QStringLiteral("Bo Li"), std::nullopt};
        // The index counts runs of the line, not characters: "Ask " is run 0 and the mention is
        // run 1. Run 0 is refused and leaves the text alone, and so is index 5 below, which is
        // past the last run.
        QVERIFY(!l.view.relink(0, bo)); // a plain run
        QVERIFY(l.view.relink(1, bo));
        QCOMPARE(l.view.currentText(), QStringLiteral("Ask Bo Li"));
        QCOMPARE(l.writtenSpans.size(), size_t(1));
        // The mention pointed at a speaker before and now points at the contact, so the target is
        // replaced together with the label.
        QCOMPARE(l.writtenSpans.at(0).target, MeetingMentionTarget::forContact(bo.id));
        QVERIFY(!l.view.relink(5, bo));
    }
};

// Supplies main() with an application object, which widgets need. As the Q_OBJECT class is
// declared in this .cpp, the code moc generates for it is included below, after the class.
QTEST_MAIN(tst_NoteMentionTextView)
#include "tst_NoteMentionTextView.moc"

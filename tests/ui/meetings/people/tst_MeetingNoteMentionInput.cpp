/*
 * Types into a note line with simulated key events and checks the text and mention spans it hands
 * back, when it switches from its text view to the drawn text, and how choosing a person replaces
 * a typed @ query. Most tests build an Editor, which sets up a line over a meeting document and
 * catches what the line writes in two fields. Choosing a person is asynchronous, so the tests
 * await the answer before they read those fields. Span locations count characters from the start
 * of the line.
 */
#include "FakePasteboard.h"
#include "PeopleFixture.h"

#include "ui/meetings/people/MeetingMentionText.h"
#include "ui/meetings/people/MeetingNoteMentionInput.h"
#include "ui/meetings/people/MeetingPersonPicker.h"
#include "ui/meetings/people/PeopleText.h"

#include "keeping/KeepCheck.h"

using namespace qh;
using namespace qh::test;

namespace {

// The line height of 20 set here is the number the empty line's height is checked against below.
QHTextStyle body()
{
    QHTextStyle s;
    s.spec = QHFontSpec{QHFontFamily::figtree, 15, 400, false, {}};
    s.lineHeight = 20;
    return s;
}

// Declaration order matters: the contact is added before the document opens, and the input comes
// last so that it is destroyed first, while the document, the clock and the fields its write
// callback fills still exist.
struct Editor {
    PeopleMeeting m;
    MeetingPerson doz = m.addContact(QStringLiteral("Doz"));
    std::unique_ptr<MeetingDocument> doc = m.open();
    ManualClock clock;
    QString written;
    std::vector<MeetingMentionSpan> spans;
    std::unique_ptr<MeetingNoteMentionInput> input;

    // The write callback captures this, so an Editor must stay where it was built. The line starts
    // focused unless the caller says otherwise, which means the text view shows even when there
    // are mentions to draw.
    explicit Editor(const QString &text = {}, std::vector<MeetingMentionSpan> lineSpans = {}, bool focused = true, bool withDocument = true,
                    std::optional<QString> placeholder = {})
    {
        NoteMentionLine line;
        // The document is opened either way; only the line goes without it, which lets a test
        // check an input that has no people to offer.
        line.document = withDocument ? doc.get() : nullptr;
        line.text = text;
        line.spans = std::move(lineSpans);
        line.style = body();
        line.placeholder = placeholder;
        line.focused = focused;
        line.write = [this](const QString &t, const std::vector<MeetingMentionSpan> &s) {
            written = t;
            spans = s;
        };
        input = std::make_unique<MeetingNoteMentionInput>(line, clock);
        input->resize(400, 40);
    }
    NoteMentionTextView &view() { return *input->textView(); }
    // Moves the cursor to the end first, because a start text handed to the constructor would
    // otherwise leave the place of typing open. Each character arrives as its own key event, so
    // the line sees one edit per character.
    void typeAtEnd(const QString &text)
    {
        QTextCursor c = view().textCursor();
        c.movePosition(QTextCursor::End);
        view().setTextCursor(c);
        QTest::keyClicks(&view(), text);
    }
    // Starts from the line the input holds now, not from the one the Editor was built with, so
    // typed text, spans and the write callback survive and only the focus flag changes.
    void setFocused(bool focused)
    {
        NoteMentionLine line = input->line();
        line.focused = focused;
        input->setLine(line);
    }
};

// The span stores no length: the label gives it. In "Ask Person 1" the label "Person 1" begins at
// 4, after the four characters of "Ask ".
MeetingMentionSpan speakerSpan(qint64 at, const QString &label)
{
    return {at, label, MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), true};
}

// A line with a mention drawn, its text focused, while the meeting turns read-only: the text
// stays the one the keyboard is in.
const QList<keep_check::Row> &lineKeeping()
{
    // A static table, so the row numbers handed out by keeping_data() mean the same rows when
    // keeping() looks them up.
    static const QList<keep_check::Row> table{
        {"note mention line", "the line turns read-only", [] {
             auto e = std::make_shared<Editor>(QStringLiteral("Ask Person 1"), std::vector<MeetingMentionSpan>{speakerSpan(4, "Person 1")}, false);
             // The input is put into the scene's window, so the Editor must give up ownership or
             // it would be deleted twice. The Editor itself lives on through scene.keep, because
             // the input still uses its document, clock and write callback.
             MeetingNoteMentionInput *input = e->input.release();
             keep_check::Scene scene;
             scene.keep = e;
             scene.root = keep_check::window(input, {440, 100});
             // With no drawn text there is nothing to hold the focus, and the scene gets null
             // here.
             scene.focused = input->showsRenderedText() ? input->renderedText() : nullptr;
             // The guarded pointer turns null if the input is destroyed before publish runs, and
             // publish then does nothing.
             QPointer<MeetingNoteMentionInput> shown = input;
             scene.publish = [shown] {
                 if (!shown)
                     return;
                 NoteMentionLine line = shown->line();
                 line.editable = false;
                 shown->setLine(line);
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_MeetingNoteMentionInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The inputs here are never shown on screen, so visibility is asked relative to the input with
    // isVisibleTo(); isVisible() would be false for each child.
    void emptyLinesKeepOneLineAndShowThePlaceholder()
    {
        Editor withPlaceholder({}, {}, false, true, QStringLiteral("Add a note"));
        QVERIFY(withPlaceholder.input->sizingText()->isVisibleTo(withPlaceholder.input.get()));
        QCOMPARE(withPlaceholder.input->sizingText()->text(), QStringLiteral("Add a note"));
        Editor bare({}, {}, false);
        // With neither text nor placeholder the sizing text is one space. That keeps the height at
        // one line, 20, where an empty string could leave nothing to measure.
        QCOMPARE(bare.input->sizingText()->text(), QStringLiteral(" "));
        QCOMPARE(bare.input->heightForWidth(400), 20);
    }

    // The owners compare what they would hand the line with what it shows, and the line already
    // holds what was typed: the placeholder must follow the typing itself.
    void thePlaceholderFollowsTyping()
    {
        Editor e({}, {}, true, true, QStringLiteral("Add a note"));
        e.typeAtEnd(QStringLiteral("a"));
        QCOMPARE(e.written, QStringLiteral("a"));
        // Once something is typed the sizing text is hidden but goes on following the typed text,
        // so it can still measure the line.
        QVERIFY(!e.input->sizingText()->isVisibleTo(e.input.get()));
        QCOMPARE(e.input->sizingText()->text(), QStringLiteral("a"));
        QTest::keyClick(&e.view(), Qt::Key_Backspace);
        QCOMPARE(e.written, QString());
        QVERIFY(e.input->sizingText()->isVisibleTo(e.input.get()));
        QCOMPARE(e.input->sizingText()->text(), QStringLiteral("Add a note"));
    }

    // The drawn text needs three things at once: a line that isn't focused, a document, and a span
    // whose label matches its text. Each part below takes one of them away.
    void renderedOnlyWhenNotEditingAndWithMentions()
    {
        Editor e(QStringLiteral("Ask Person 1"), {speakerSpan(4, "Person 1")}, true);
        QVERIFY(!e.input->showsRenderedText());
        e.setFocused(false);
        QVERIFY(e.input->showsRenderedText());
        QVERIFY(e.input->renderedText());
        QCOMPARE(e.input->renderedText()->editHint(), QStringLiteral("Edit summary text"));

        Editor noDocument(QStringLiteral("Ask Person 1"), {speakerSpan(4, "Person 1")}, false, false);
        QVERIFY(!noDocument.input->showsRenderedText());
        // Typing @ raises no request either when the line has no document.
        noDocument.typeAtEnd(QStringLiteral(" @"));
        QVERIFY(!noDocument.input->request());

        // A span that no longer matches its text makes no mention run.
        Editor stale(QStringLiteral("Ask Person 1"), {speakerSpan(0, "Person 1")}, false);
        // At location 0 the eight characters are "Ask Pers", not the label "Person 1", so the line
        // holds no mention and stays in its text view.
        QVERIFY(!stale.input->showsRenderedText());
    }

    // A line that is only shown (no person can be chosen) still copies its selection to the
    // clipboard it was given, not to the toolkit's behind a dictation's loan.
    void aShownOnlyLineCopiesToItsClipboard()
    {
        PeopleMeeting m;
        const std::unique_ptr<MeetingDocument> doc = m.open();
        ManualClock clock;
        FakePasteboard clipboard;
        NoteMentionLine line;
        line.document = doc.get();
        line.text = QStringLiteral("Ask Person 1");
        line.spans = {speakerSpan(4, "Person 1")};
        line.style = body();
        line.focused = false;
        line.editable = false;
        MeetingNoteMentionInput input(line, clock, &clipboard);
        QVERIFY(input.renderedText());
        input.renderedText()->selectAll();
        QTest::keySequence(input.renderedText(), QKeySequence::Copy);
        QVERIFY(clipboard.text);
        // Only the plain text before the mention is compared, so this check leaves open how the
        // mention itself is copied.
        QVERIFY2(clipboard.text->startsWith(QStringLiteral("Ask ")), qPrintable(*clipboard.text));
    }

    void choosingAContactReplacesTheQuery_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("query");
        QTest::newRow("@ alone") << "" << "Hi @" << "";
        // The query is looked for after each edit: "@a" stood in the line already.
        QTest::newRow("@an") << "Hi @a" << "n" << "an";
    }
    // Both rows end in the same line: the @ and whatever query follows it are replaced by the name
    // and a space, so "Hi @" and "Hi @an" both become "Hi Doz ".
    void choosingAContactReplacesTheQuery()
    {
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(QString, query);
        Editor e(start);
        e.typeAtEnd(typed);
        QVERIFY(e.input->request());
        QCOMPARE(e.input->request()->query, query);
        // Made without a parent, so the test has to own the picker. It opens with the query
        // already typed in the line.
        std::unique_ptr<MeetingPersonPicker> picker(e.input->makePicker(nullptr));
        QCOMPARE(picker->model().query(), query);
        QVERIFY(await(e.input->mentionPerson(e.doz)));
        QCOMPARE(e.written, QStringLiteral("Hi Doz "));
        QCOMPARE(e.spans.size(), size_t(1));
        // "Hi " is three characters, so the mention starts at 3. The label covers 3 to 5, the
        // added space is at 6, and the cursor lands behind it at 7.
        QCOMPARE(e.spans.at(0).location, qint64(3));
        QCOMPARE(e.spans.at(0).label, QStringLiteral("Doz"));
        QVERIFY(e.spans.at(0).isExplicit);
        QCOMPARE(e.spans.at(0).target, MeetingMentionTarget::forContact(e.doz.id));
        QCOMPARE(e.view().textCursor().position(), 7);
        // While the picker is still open the text view shows.
        QVERIFY(!e.input->showsRenderedText());
        // The choice alone doesn't end the request; closing the picker does.
        e.input->closePicker();
        QVERIFY(!e.view().showingPicker());
        QVERIFY(!e.input->request());
    }

    // The request was raised for "@", and the "x" typed afterwards changes the text under it. The
    // choice then answers false and leaves both the typed text and the empty span list as they
    // were.
    void aLineThatChangedRefusesTheChoice()
    {
        Editor e;
        e.typeAtEnd(QStringLiteral("@"));
        QVERIFY(e.input->request());
        e.typeAtEnd(QStringLiteral("x"));
        QVERIFY(!await(e.input->mentionPerson(e.doz)));
        QCOMPARE(e.written, QStringLiteral("@x"));
        QVERIFY(e.spans.empty());
    }

    // With no transcript to take a name from, the speaker's ID serves as the label, and the usual
    // space follows it.
    void aSpeakerWithoutTranscriptIsNamedByItsID()
    {
        PeopleMeeting bare({}, false);
        auto doc = bare.open();
        ManualClock clock;
        std::vector<MeetingMentionSpan> spans;
        NoteMentionLine line;
        line.document = doc.get();
        line.style = body();
        line.focused = true;
        line.write = [&](const QString &, const std::vector<MeetingMentionSpan> &s) { spans = s; };
        MeetingNoteMentionInput input(line, clock);
        QTest::keyClicks(input.textView(), QStringLiteral("@"));
        QVERIFY(await(input.mentionSpeaker(QStringLiteral("S7"))));
        QCOMPARE(input.textView()->currentText(), QStringLiteral("S7 "));
        QCOMPARE(spans.at(0).target, MeetingMentionTarget::forSpeaker(QStringLiteral("S7")));
    }

    void closingGivesTheTextViewFocusBack()
    {
        Editor e;
        QWidget window;
        e.input->setParent(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        e.typeAtEnd(QStringLiteral("@"));
        // Takes the focus away first, so that finding it in the text view afterwards can only be
        // the work of closePicker().
        e.view().clearFocus();
        e.input->closePicker();
        QTRY_VERIFY(e.view().hasFocus());
        // A parent deletes its children, and the Editor owns the input too. The window was
        // declared later and goes first, so the input is taken out of it here.
        e.input->setParent(nullptr);
    }

    void aRenderedMentionCanBeRepointed()
    {
        Editor e(QStringLiteral("Ask Person 1"), {speakerSpan(4, "Person 1")}, false);
        // The line has a single span, so the 1 is no span index: the plain "Ask " stands before
        // the mention. Unlike a typed query, a re-pointed mention gets no space after it.
        QVERIFY(await(e.input->choose(1, e.doz)));
        QCOMPARE(e.written, QStringLiteral("Ask Doz"));
        QCOMPARE(e.spans.at(0).target, MeetingMentionTarget::forContact(e.doz.id));
    }

    // The owner finds the line already holding the re-pointed mention and hands nothing new:
    // the drawn text must still show the new name.
    void aRepointedMentionIsDrawnWithItsNewName()
    {
        Editor e(QStringLiteral("Ask Person 1"), {speakerSpan(4, "Person 1")}, false);
        QVERIFY(e.input->showsRenderedText());
        QVERIFY(await(e.input->choose(1, e.doz)));
        // The new drawing may come after the awaited answer, so the check retries while events are
        // processed.
        QTRY_COMPARE(e.input->renderedText()->text(), QStringLiteral("Ask Doz"));
        QVERIFY(e.input->showsRenderedText());
        QCOMPARE(e.input->renderedText()->runs().back().target, MeetingMentionTarget::forContact(e.doz.id));
    }

    void keeping_data() { keep_check::addRows(lineKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(lineKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

// The test class is declared in this source file, so the moc output has to be included after it
// for the Q_OBJECT code to be built.
QTEST_MAIN(tst_MeetingNoteMentionInput)
#include "tst_MeetingNoteMentionInput.moc"

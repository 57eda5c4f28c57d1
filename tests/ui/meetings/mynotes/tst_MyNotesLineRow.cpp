/*
 * Builds note rows and whole editors over fake meetings, then checks what they show, what the
 * keyboard reaches and what a screen reader hears. Tests of a single row make a draft line, wrap
 * it in inputs and hand those to the row, with no editor involved. Tests of order, placeholders
 * and drawing go through the editor, whose model changes the draft and whose rows are then read
 * back. The keeping tests run a table of scenes in which one row is pressed, focused and selected
 * while the draft changes around it.
 */
#include "MyNotesFixture.h"
#include "../people/FakePasteboard.h"
#include "keeping/KeepCheck.h"
#include "design/AccessibilityEvents.h"

#include "meetings/library/MeetingsLibrary.h"
#include "meetings/notes/MeetingSummaryProse.h"
#include "ui/design/lists/ListPage.h"
#include "ui/meetings/kit/CitationPills.h"
#include "ui/meetings/mynotes/MyNotesEditor.h"
#include "ui/meetings/mynotes/MyNotesEditorModel.h"
#include "ui/meetings/mynotes/MyNotesLineRow.h"
#include "ui/meetings/people/MeetingNoteMentionInput.h"
#include "ui/meetings/people/NoteMentionTextView.h"
#include "ui/design/controls/QHCheckbox.h"

#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using namespace qh;
using namespace qh::test;
using Kind = MeetingUserNote::Kind;

namespace {

// Has letters among its digits, so its upper-case and lower-case spellings differ; the lookup test
// for a lower-case id depends on that.
const QUuid noteID = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

// QUuid writes its hex digits in lower case, while the additions and the row's anchor are matched
// in upper case without braces, so ids pass through here before they are compared.
QString upper(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// AI notes whose additions are given as (line id, addition, sources).
Json notesWithAdditions(const std::vector<MeetingNotesPayload::UserNote> &additions)
{
    // The list of additions is replaced whole, so an empty argument gives notes that exist but add
    // to no line.
    MeetingNotesDocument d = aiNotesDocument(QStringLiteral("g1"), {});
    d.notes.userNotes = additions;
    return d.toJson();
}

// A null document gives a row without AI notes behind it, which is enough for tests of time,
// markers and layout. The commands are left unset here; a test that needs one sets it on the
// returned inputs.
MyNotesLineInputs inputsFor(const MeetingUserNotesDraft::Line &line, MeetingDocument *document, bool only = false)
{
    MyNotesLineInputs in;
    in.line = line;
    in.isOnlyLine = only;
    in.document = document;
    // Resolves the source "m0" and nothing else. Another source, such as "gone" in the pill test,
    // gets no cited line and therefore no pill.
    in.lookup = [](const QString &source) -> std::optional<MeetingCitedLine> {
        if (source == QLatin1String("m0"))
            return MeetingCitedLine{QStringLiteral("S1"), 0, QStringLiteral("Hi")};
        return std::nullopt;
    };
    return in;
}

// Each line made here carries the same id, so giving a row a second one counts as the same line
// changed, not as another line. Time, done and after stay optional because an absent value is a
// case of its own, apart from 0 or false.
MeetingUserNotesDraft::Line draftLine(const QString &text, std::optional<double> at, Kind kind = Kind::Text,
                                      std::optional<bool> done = std::nullopt, std::optional<bool> after = std::nullopt)
{
    MeetingUserNotesDraft::Line line;
    line.id = noteID;
    line.text = text;
    line.at = at;
    line.kind = kind;
    line.done = done;
    line.addedAfter = after;
    return line;
}

// The editor over a to-do and a note, the to-do's row held while the draft changes.
keep_check::Scene editorScene(std::function<void(MyNotesEditor &, NotesMeeting &)> change)
{
    // Members are built in this order and destroyed in reverse: the library takes the meeting's
    // store, people and clock, so the meeting has to come before it.
    struct Stands {
        NotesMeeting m{{userNote(QStringLiteral("Send the prints"), 10, Kind::Todo, false), userNote(QStringLiteral("Budget"), 20)}};
        FakePasteboard pasteboard;
        MeetingsLibrary library{*m.f.store, *m.f.people, m.f.clock};
    };
    // Shared so that the scene can hold it in keep: the editor is built on these objects and goes
    // on living after this function has returned.
    auto stands = std::make_shared<Stands>();
    auto *editor = new MyNotesEditor(*stands->m.document, {}, stands->m.f.clock, stands->pasteboard, stands->library);
    keep_check::Scene scene;
    scene.keep = stands;
    scene.root = keep_check::window(editor, {800, 400});
    // value(0) gives null for an editor without rows, where an index would assert; the scene then
    // has nothing to press or focus.
    MyNotesLineRow *held = editor->rows().value(0);
    scene.pressed = held ? held->checkbox() : nullptr;
    scene.focused = held ? held->input()->textView() : nullptr;
    scene.selectable = scene.focused;
    // The held line's words have the keyboard, as the scene says: the window would give it to
    // its first stop, the to-do's box, which a click does not focus.
    if (scene.focused)
        scene.focused->setFocus(Qt::OtherFocusReason);
    // The guarded pointer makes a late publish do nothing once the editor is gone. The meeting is
    // a plain pointer into the shared stands, so it is valid only while they are kept.
    scene.publish = [editor = QPointer<MyNotesEditor>(editor), meeting = &stands->m, change] {
        if (editor)
            change(*editor, *meeting);
    };
    return scene;
}

// The draft changes around a held row (another line written, the AI notes adding to another,
// another removed): the held row keeps its press, the focus and its selection.
const QList<keep_check::Row> &editorKeeping()
{
    // Holds functions, not scenes: a scene with its own meeting and editor is built when its
    // function is called, so one change can't leak into the next. The data slot and the test both
    // read this one table, which keeps their indexes in step.
    static const QList<keep_check::Row> table{
        {"my notes editor", "another line written", [] {
             // Row 0 is the held to-do, so the changes in this table aim at row 1.
             return editorScene([](MyNotesEditor &editor, NotesMeeting &) {
                 editor.model()->write(editor.rows().at(1)->inputs().line.id, QStringLiteral("Budget, capped"), {});
             });
         }},
        {"my notes editor", "the AI notes arriving with an addition to the other line", [] {
             return editorScene([](MyNotesEditor &editor, NotesMeeting &m) {
                 // The id goes in upper case because an addition in another case matches no line.
                 // The file is written first and the document loaded after it, since the load is
                 // what brings the notes to the editor. A failed write leaves this lambda before
                 // the load.
                 const QUuid other = editor.rows().at(1)->inputs().line.id;
                 const Json notes = notesWithAdditions({{upper(other), QStringLiteral("Finance agreed"), {QStringLiteral("m0")}}});
                 const Status written = m.f.call([&](MeetingStore &s) { return s.writeFile(notes, QStringLiteral("notes.json"), m.id); });
                 QVERIFY(written);
                 QCoro::waitFor(m.document->load());
             });
         }},
        {"my notes editor", "the other line emptied and removed", [] {
             return editorScene([](MyNotesEditor &editor, NotesMeeting &) {
                 const QUuid other = editor.rows().at(1)->inputs().line.id;
                 // The words go first and the line second, so the held row sees two changes: its
                 // neighbour emptied, then the draft shrinking to the held line alone.
                 editor.model()->write(other, QString(), {});
                 editor.model()->removeEmpty(other);
             });
         }},
    };
    return table;
}

} // namespace

// Qt Test runs the private slots one by one; a slot with a twin ending in _data runs once for each
// row of that twin. Tests build their own clock, pasteboard and meeting, so they share no state
// beyond the constant id, the scene table and the default locale.
class tst_MyNotesLineRow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before the other slots, so text formatted with the default locale is the same on every
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void timeLabel_data()
    {
        QTest::addColumn<std::optional<double>>("at");
        QTest::addColumn<std::optional<bool>>("after");
        QTest::addColumn<QString>("shown");
        // The after flag wins over a known time: 75 seconds would otherwise read 01:15.
        QTest::newRow("after the meeting, time known") << std::optional<double>(75) << std::optional<bool>(true) << "After";
        QTest::newRow("new empty line") << std::optional<double>() << std::optional<bool>() << "";
        // Seconds are cut, not rounded: 3599.9 becomes 3599, which is 59:59. Rounding would give
        // 3600 and tip the label into its hour form.
        QTest::newRow("just under an hour") << std::optional<double>(3599.9) << std::optional<bool>() << "59:59";
        // A flag of false acts like no flag, so the time shows. From 3600 seconds on the label
        // gains an hour part, written without a leading zero.
        QTest::newRow("one hour") << std::optional<double>(3600) << std::optional<bool>(false) << "1:00:00";
        QTest::newRow("cut toward zero") << std::optional<double>(75.9) << std::optional<bool>() << "01:15";
        // A time before the start is held at zero and gets no minus sign.
        QTest::newRow("negative") << std::optional<double>(-4) << std::optional<bool>() << "00:00";
    }
    // The label comes from a static function of the line alone, so no row or window is built.
    void timeLabel()
    {
        QFETCH(std::optional<double>, at);
        QFETCH(std::optional<bool>, after);
        QFETCH(QString, shown);
        QCOMPARE(MyNotesLineRow::timeText(draftLine(QStringLiteral("x"), at, Kind::Text, std::nullopt, after)), shown);
    }

    // The line's time is named by what it shows: a line given again with the same time (typed
    // into) tells a reader nothing of it, a new time is told once.
    void theTimeTellsOnlyANewTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("at");
        QTest::addColumn<int>("told");
        QTest::addColumn<QString>("heard");
        QTest::newRow("typed into, same time") << QStringLiteral("Send the deck today") << 10.0 << 0 << QStringLiteral("00:10");
        QTest::newRow("new time") << QStringLiteral("Send the deck") << 75.0 << 1 << QStringLiteral("01:15");
    }
    // Shows a row at 10 seconds, gives it the same line again with other words or another time,
    // and counts the name changes that the time label alone reports.
    void theTimeTellsOnlyANewTime()
    {
        QFETCH(QString, text);
        QFETCH(double, at);
        QFETCH(int, told);
        QFETCH(QString, heard);
        test::AccessibilityEvents events;
        ManualClock clock;
        FakePasteboard pasteboard;
        QWidget window;
        auto *row = new MyNotesLineRow(inputsFor(draftLine(QStringLiteral("Send the deck"), 10), nullptr), clock, pasteboard, &window);
        window.resize(600, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The label is found by its words, so this must happen before the new inputs: in the
        // second case it reads 01:15 afterwards and the search would miss it.
        ListText *time = nullptr;
        for (ListText *t : row->findChildren<ListText *>())
            if (t->text() == u"00:10")
                time = t;
        QVERIFY(time);
        // Drops what was reported while the window was built and shown; the count below then
        // covers setInputs alone.
        events.clear();
        row->setInputs(inputsFor(draftLine(text, at), nullptr));
        QCOMPARE(events.objects(QAccessible::NameChanged).count(time), told);
        QCOMPARE(QAccessible::queryAccessibleInterface(time)->text(QAccessible::Name), heard);
    }

    // A line made between two others (Return in the first) is Tabbed to in its place.
    void tabWalksTheLinesAsTheyRead()
    {
        NotesMeeting m({userNote(QStringLiteral("One"), 10), userNote(QStringLiteral("Three"), 20)});
        FakePasteboard pasteboard;
        MeetingsLibrary library(*m.f.store, *m.f.people, m.f.clock);
        QWidget window;
        auto *editor = new MyNotesEditor(*m.document, {}, m.f.clock, pasteboard, library, &window);
        window.resize(800, 400);
        window.show();
        QCOMPARE(editor->rows().size(), 2);
        // Held to show that the new line is inserted around the existing row: the same widget has
        // to turn up at index 2, not a rebuilt one.
        MyNotesLineRow *last = editor->rows()[1];
        editor->model()->submit(editor->rows()[0]->inputs().line.id);
        QCOMPARE(editor->rows().size(), 3);
        QCOMPARE(editor->rows()[2], last);
        // Gives the index of the row that contains the widget, or -1 for one outside the rows. A
        // row is not its own ancestor, so only the parts inside it count.
        const auto rowOf = [editor](QWidget *w) {
            for (int i = 0; i < editor->rows().size(); ++i)
                if (editor->rows()[i]->isAncestorOf(w))
                    return i;
            return -1;
        };
        // The focus chain is a ring, so the walk ends when it is back at the window. Neighbouring
        // stops in one row are folded: stops in rows 0, 0, 1, 2 give 0, 1, 2. A new row left at
        // the end of the chain would give 0, 2, 1 and fail.
        QList<int> rows;
        for (QWidget *w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&window) && rowOf(w) >= 0
                && (rows.isEmpty() || rows.last() != rowOf(w)))
                rows << rowOf(w);
        QCOMPARE(rows, (QList<int>{0, 1, 2}));
    }

    // The placeholder shows only in the draft's one empty line: a second line, even an empty
    // one, takes it away.
    void placeholderOnlyInTheOnlyEmptyLine()
    {
        NotesMeeting m;
        FakePasteboard pasteboard;
        MeetingsLibrary library(*m.f.store, *m.f.people, m.f.clock);
        MyNotesEditor editor(*m.document, {}, m.f.clock, pasteboard, library);
        // A meeting without notes still gets one empty row to write in.
        QCOMPARE(editor.rows().size(), 1);
        QCOMPARE(editor.rows()[0]->input()->line().placeholder, std::optional<QString>(MyNotesLineRow::placeholderText()));
        editor.model()->submit(editor.rows()[0]->inputs().line.id);
        QCOMPARE(editor.rows().size(), 2);
        // Neither row may have a placeholder, the first one included: it had one until the second
        // line came.
        for (MyNotesLineRow *row : editor.rows())
            QCOMPARE(row->input()->line().placeholder, std::nullopt);
    }

    // A line keeps its place in its row however its text is drawn: with its mentions, as plain
    // text, or as the placeholder of the one empty line.
    void linesStayLevelHoweverDrawn()
    {
        // The first row of ink in the row's input, from the top.
        const auto inkTop = [](MyNotesLineRow *row) {
            QWidget *input = row->input();
            QImage image(input->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            // Only the children are drawn, without the input's own background, so the white fill
            // stays behind the text and darker pixels can be read as ink.
            input->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 4; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) < 200)
                        return y;
            // Stands for no ink at all. The plain row is checked against it below, since two rows
            // that drew nothing would otherwise count as level.
            return -1;
        };
        const auto editorOf = [](NotesMeeting &m, FakePasteboard &pasteboard, MeetingsLibrary &library,
                                 QWidget &window) {
            auto *editor = new MyNotesEditor(*m.document, {}, m.f.clock, pasteboard, library, &window);
            window.resize(800, 400);
            editor->resize(800, 400);
            window.show();
            // Runs the waiting layout work at once, so the rows have their sizes before they are
            // drawn into an image.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return editor;
        };
        MeetingUserNote mentioned = userNote(QStringLiteral("Ask Hi about the prints"), 20);
        MeetingMentionSpan span;
        // Counted in characters from zero: "Ask " takes 0 to 3, so the name starts at 4.
        span.location = 4;
        span.label = QStringLiteral("Hi");
        span.target.speaker = QStringLiteral("S1");
        span.isExplicit = true;
        mentioned.mentions = {span};
        NotesMeeting m({userNote(QStringLiteral("Ask about the prints"), 10), mentioned,
                        userNote(QStringLiteral("Write your notes"), 30)});
        FakePasteboard pasteboard;
        MeetingsLibrary library(*m.f.store, *m.f.people, m.f.clock);
        QWidget window;
        MyNotesEditor *editor = editorOf(m, pasteboard, library, window);
        QCOMPARE(editor->rows().size(), 3);
        // Makes sure that the two rows really are drawn in different ways; without this the
        // comparison of heights could pass while proving nothing.
        QVERIFY(!editor->rows()[0]->input()->showsRenderedText());
        QVERIFY(editor->rows()[1]->input()->showsRenderedText());
        const int plain = inkTop(editor->rows()[0]);
        QVERIFY(plain >= 0);
        // One pixel of difference is allowed. Both texts start with "Ask", so the height of their
        // letters is comparable.
        QVERIFY(std::abs(inkTop(editor->rows()[1]) - plain) <= 1);

        NotesMeeting empty;
        QWidget emptyWindow;
        MyNotesEditor *blank = editorOf(empty, pasteboard, library, emptyWindow);
        QCOMPARE(blank->rows().size(), 1);
        QVERIFY(std::abs(inkTop(blank->rows()[0]) - inkTop(editor->rows()[2])) <= 1);
    }

    void markers_data()
    {
        // The kind travels as an int and is cast back in the test, which spares it a registration
        // as a test data type.
        QTest::addColumn<int>("kind");
        QTest::addColumn<std::optional<bool>>("done");
        QTest::addColumn<bool>("bullet");
        QTest::addColumn<bool>("checkbox");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("completed");
        QTest::newRow("text") << int(Kind::Text) << std::optional<bool>() << false << false << false << false;
        QTest::newRow("heading") << int(Kind::Heading) << std::optional<bool>() << false << false << false << false;
        QTest::newRow("bullet") << int(Kind::Bullet) << std::optional<bool>() << true << false << false << false;
        // A to-do without a done flag counts as open: it has its box, unchecked, and its words are
        // not drawn as completed.
        QTest::newRow("open to-do, no flag") << int(Kind::Todo) << std::optional<bool>() << false << true << false << false;
        QTest::newRow("done to-do") << int(Kind::Todo) << std::optional<bool>(true) << false << true << true << true;
    }
    void markers()
    {
        QFETCH(int, kind);
        QFETCH(std::optional<bool>, done);
        QFETCH(bool, bullet);
        QFETCH(bool, checkbox);
        QFETCH(bool, checked);
        QFETCH(bool, completed);
        ManualClock clock;
        FakePasteboard pasteboard;
        MyNotesLineRow row(inputsFor(draftLine(QStringLiteral("Send the deck"), 10, Kind(kind), done), nullptr), clock, pasteboard);
        QCOMPARE(row.bulletMarker() != nullptr, bullet);
        if (row.bulletMarker()) {
            // The bullet has to be marked invisible to accessibility, or a reader would stop at it
            // before the words.
            QAccessibleInterface *marker = QAccessible::queryAccessibleInterface(row.bulletMarker());
            QVERIFY2(marker && marker->state().invisible, "the bullet is decoration");
        }
        QCOMPARE(row.checkbox() != nullptr, checkbox);
        if (row.checkbox()) {
            QCOMPARE(row.checkbox()->isChecked(), checked);
            // The box carries the line's words as its text, so on its own it still says what it
            // ticks.
            QCOMPARE(row.checkbox()->text(), QStringLiteral("Send the deck"));
        }
        QCOMPARE(row.input()->line().completed, completed);
        // The object name is the same string that a pill sends as its anchor, so the two must
        // change together.
        QCOMPARE(row.objectName(), QStringLiteral("note-") + upper(noteID));
    }

    // A to-do's box takes 16 points of the line, as in every task list: its text starts 8 after
    // the visible box, which starts where the line's body does; the click target still reaches
    // 6 points past the box on both sides.
    void todoBoxTakesSixteenPointsOfTheLine()
    {
        ManualClock clock;
        FakePasteboard pasteboard;
        QWidget window;
        auto *row = new MyNotesLineRow(inputsFor(draftLine(QStringLiteral("Send the deck"), 10, Kind::Todo, false), nullptr),
                                       clock, pasteboard, &window);
        window.resize(600, 120);
        // No layout manages this row, so it is given its size by hand; positions are then measured
        // from its own corner.
        row->setGeometry(0, 0, 600, row->sizeHint().height());
        window.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QHCheckbox *box = row->checkbox();
        QVERIFY(box);
        // The visible mark is smaller than the widget around it, so its corner is taken in the
        // box's coordinates and mapped to the row's.
        const QRect mark(box->mapTo(row, box->markRect().topLeft().toPoint()), QSize(16, 16));
        const int bodyStart = 12 + 44 + 12; // the row's inset, the time column, the gap after it
        QCOMPARE(mark.left(), bodyStart);
        QCOMPARE(mark.top(), 4);
        // With the body at 12 + 44 + 12 = 68, the mark covers 68 to 83 and the words start at 68 +
        // 16 + 8 = 92.
        QCOMPARE(row->input()->mapTo(row, QPoint()).x(), mark.left() + 16 + 8);
        // childAt gives the topmost child, so the box must lie above its neighbours here. The
        // points tried are x = 63 and, as right() is the last pixel inside the mark, 83 + 5 = 88:
        // both outside the mark, and the second still short of the words at 92.
        QCOMPARE(row->childAt(mark.left() - 5, mark.center().y()), box);
        QCOMPARE(row->childAt(mark.right() + 5, mark.center().y()), box);
    }

    // A to-do's box shows and stands before its words: Tab reaches it first, and a screen reader
    // going through the line meets the time, then the box, then the words, as the line reads.
    // The box floats over the words for its wide click target, which must change none of this,
    // also for a line that becomes a to-do on screen as it is typed.
    void theBoxComesBeforeItsWords_data()
    {
        QTest::addColumn<bool>("later");
        QTest::newRow("a to-do from the start") << false;
        QTest::newRow("a line turned into a to-do") << true;
    }
    void theBoxComesBeforeItsWords()
    {
        QFETCH(bool, later);
        ManualClock clock;
        FakePasteboard pasteboard;
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        // The two fields around the row catch a box that jumps out of its row in the Tab order:
        // they have to stay the first and the last stop.
        auto *before = new QLineEdit(&window);
        column->addWidget(before);
        const MyNotesLineInputs todo = inputsFor(draftLine(QStringLiteral("Send the deck"), 10, Kind::Todo, false), nullptr);
        auto *row = new MyNotesLineRow(later ? inputsFor(draftLine(QStringLiteral("Send the deck"), 10), nullptr) : todo, clock,
                                       pasteboard, &window);
        column->addWidget(row);
        auto *after = new QLineEdit(&window);
        column->addWidget(after);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (later)
            row->setInputs(todo);
        QVERIFY(row->checkbox());
        // Waits, because a box made by setInputs in a window already on screen may be shown only
        // after events have run.
        QTRY_VERIFY(row->checkbox()->isVisibleTo(&window));
        QList<QWidget *> tabbed;
        for (QWidget *w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&window))
                tabbed << w;
        const qsizetype box = tabbed.indexOf(row->checkbox());
        // The stop for the words is a widget inside the input, not the input itself, so it is
        // found by ancestry.
        const auto words = std::find_if(tabbed.cbegin(), tabbed.cend(), [row](QWidget *w) { return row->input()->isAncestorOf(w); });
        QVERIFY(words != tabbed.cend());
        QCOMPARE(tabbed.first(), before);
        QCOMPARE(tabbed.last(), after);
        QVERIFY2(box >= 0 && box < words - tabbed.cbegin(), "Tab reaches the box before its words");
        QAccessibleInterface *line = QAccessible::queryAccessibleInterface(row);
        // Finds which accessible child of the row is the widget or contains it, because a part may
        // be wrapped in another widget. The index is its place in reading order; -1 means that a
        // reader can't reach it from the row.
        const auto placeOf = [line](QWidget *w) {
            for (int i = 0; i < line->childCount(); ++i) {
                auto *widget = qobject_cast<QWidget *>(line->child(i)->object());
                if (widget == w || (widget && widget->isAncestorOf(w)))
                    return i;
            }
            return -1;
        };
        const int time = placeOf(row->findChild<ListText *>());
        const int boxPlace = placeOf(row->checkbox());
        const int wordsPlace = placeOf(row->input());
        QVERIFY(time >= 0 && boxPlace >= 0 && wordsPlace >= 0);
        QVERIFY2(time < boxPlace && boxPlace < wordsPlace, "read as time, box, words");
        // Looking up a child's index has to undo fetching it by index, because readers move to the
        // next or previous part through both.
        QCOMPARE(line->indexOfChild(line->child(boxPlace)), boxPlace);
    }

    void checkboxTogglesThroughTheCommand()
    {
        ManualClock clock;
        FakePasteboard pasteboard;
        MyNotesLineInputs in = inputsFor(draftLine(QStringLiteral("Send"), 10, Kind::Todo, false), nullptr);
        int toggles = 0;
        in.toggle = [&toggles] { ++toggles; };
        MyNotesLineRow row(std::move(in), clock, pasteboard);
        // The signal is raised directly, without a mouse, so this covers only the way from the box
        // to the command. The mark must stay as the inputs gave it: done is still false in them.
        Q_EMIT row.checkbox()->toggleRequested();
        QCOMPARE(toggles, 1);
        QVERIFY2(!row.checkbox()->isChecked(), "the row changes nothing itself");
    }

    // Only an exact upper-case id matches, the first entry wins, and an empty addition is none.
    void additionLookup_data()
    {
        // The two lists run in parallel: the addition at an index belongs to the id at that index,
        // so they need equal lengths.
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("additions");
        QTest::addColumn<QString>("shown");
        const QString id = upper(noteID);
        QTest::newRow("first of two") << QStringList{id, id} << QStringList{"First", "Second"} << "First";
        QTest::newRow("lower case matches nothing") << QStringList{id.toLower()} << QStringList{"Lower"} << "";
        // The search stops at the first entry with the id even though it is empty, so "Later" is
        // not used in its place.
        QTest::newRow("empty first entry") << QStringList{id, id} << QStringList{"", "Later"} << "";
        QTest::newRow("other line") << QStringList{upper(QUuid::createUuid())} << QStringList{"Other"} << "";
    }
    void additionLookup()
    {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, additions);
        QFETCH(QString, shown);
        std::vector<MeetingNotesPayload::UserNote> entries;
        for (qsizetype i = 0; i < ids.size(); ++i)
            entries.push_back({ids[i], additions[i], {QStringLiteral("m0")}});
        NotesMeeting m({}, notesWithAdditions(entries));
        ManualClock clock;
        FakePasteboard pasteboard;
        MyNotesLineRow row(inputsFor(draftLine(QStringLiteral("Budget"), 10), m.document.get()), clock, pasteboard);
        const auto entry = MyNotesLineRow::addition(*m.document, noteID);
        // No entry and an entry with empty text both compare as an empty string here; either way
        // the row must show no addition.
        QCOMPARE(entry ? entry->addition : QString(), shown);
        QCOMPARE(row.additionRow() != nullptr, !shown.isEmpty());
        if (row.additionRow())
            QCOMPARE(row.additionRow()->accessibleName(), QStringLiteral("Added by the notes: ") + shown);
    }

    void additionTextNamesSpeakersOrDropsTheMarker()
    {
        // Text that starts with the marker is read with escapes: the marker goes and \{ becomes {.
        // Without a transcript there is no speaker to name, so {{S1}} stays as written.
        const QString marked = MeetingSummaryProse::marker + QStringLiteral("{{S1}} said \\{ok");
        NotesMeeting withTranscript({}, notesWithAdditions({}));
        QVERIFY(!MyNotesLineRow::additionText(*withTranscript.document, QStringLiteral("{{S1}} agreed")).contains(QLatin1String("{{")));
        NotesMeeting noTranscript({}, notesWithAdditions({}), false);
        QCOMPARE(MyNotesLineRow::additionText(*noTranscript.document, marked), QStringLiteral("{{S1}} said {ok"));
        QCOMPARE(MyNotesLineRow::additionText(*noTranscript.document, QStringLiteral("as {{S1}} said")), QStringLiteral("as {{S1}} said"));
    }

    void pillsSendTheLineAnchor()
    {
        // Names two sources, of which the lookup knows only "m0": the other is dropped and gets no
        // dead pill.
        NotesMeeting m({}, notesWithAdditions({{upper(noteID), QStringLiteral("Finance agreed"), {QStringLiteral("m0"), QStringLiteral("gone")}}}));
        ManualClock clock;
        FakePasteboard pasteboard;
        MyNotesLineInputs in = inputsFor(draftLine(QStringLiteral("Budget"), 10), m.document.get());
        QStringList cites;
        // Source and anchor are joined into one string, so a single comparison covers both values
        // and the number of calls.
        in.onCite = [&cites](const QString &source, const QString &anchor) { cites << source + QLatin1Char('|') + anchor; };
        MyNotesLineRow row(std::move(in), clock, pasteboard);
        QVERIFY(row.pills());
        QCOMPARE(row.pills()->buttons().size(), 1);
        row.pills()->buttons().front()->click();
        QCOMPARE(cites, QStringList{QStringLiteral("m0|note-") + upper(noteID)});
    }

    // A reader hears the addition once, as what the notes added: its text is no element of its
    // own anywhere below it, and its pill stays a part that can be pressed.
    void additionIsOneElementForReaders()
    {
        NotesMeeting m({}, notesWithAdditions({{upper(noteID), QStringLiteral("Finance agreed"), {QStringLiteral("m0")}}}));
        ManualClock clock;
        FakePasteboard pasteboard;
        MyNotesLineRow row(inputsFor(draftLine(QStringLiteral("Budget"), 10), m.document.get()), clock, pasteboard);
        QAccessibleInterface *addition = QAccessible::queryAccessibleInterface(row.additionRow());
        QVERIFY(addition);
        QCOMPARE(addition->role(), QAccessible::StaticText);
        QCOMPARE(addition->text(QAccessible::Name), QStringLiteral("Added by the notes: Finance agreed"));
        // The pill is the only child; the words of the addition are already in its name and would
        // be heard again as a second one.
        QCOMPARE(addition->childCount(), 1);
        QAccessibleInterface *pill = addition->child(0);
        QVERIFY(pill);
        QCOMPARE(pill->object(), row.pills()->buttons().front());
        QCOMPARE(addition->indexOfChild(pill), 0);
        QVERIFY(pill->actionInterface() && pill->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Walks everything under the addition level by level, so a repeated text is found however
        // deep it sits.
        QList<QAccessibleInterface *> below{pill};
        while (!below.isEmpty()) {
            QAccessibleInterface *node = below.takeFirst();
            QVERIFY2(!node->text(QAccessible::Name).contains(QLatin1String("Finance agreed")), "the text is heard twice");
            for (int i = 0; i < node->childCount(); ++i)
                below << node->child(i);
        }
    }

    void keeping_data() { keep_check::addRows(editorKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        // The check answers with a description of what was lost, or an empty string when press,
        // focus and selection all lasted; the text becomes the failure message.
        const QString fault = keep_check::check(editorKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_MyNotesLineRow)
#include "tst_MyNotesLineRow.moc"

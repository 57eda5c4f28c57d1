/*
 * Checks the notes tab in two forms: fed whole sets of inputs through its constructor or
 * setInputs, and fed by a live notepad that it follows. The helpers at the top build inputs and
 * read back what the rows show, so most tests compare plain text, object names or pixels. Two
 * notes are shared as constants, and copies of them keep their ids, which lets a test change a
 * note and still find its row. Scenes for the keeping check are rows of a static table, picked by
 * index. The main function runs both test classes under one application.
 */
#include "../people/FakePasteboard.h"
#include "MyNotesFixture.h"
#include "keeping/KeepCheck.h"

#include "ui/meetings/mynotes/LiveNotesTab.h"
#include "ui/meetings/mynotes/MyNotesEditor.h"
#include "ui/meetings/mynotes/MyNotesTab.h"
#include "ui/meetings/mynotes/NotesText.h"

#include "meetings/notes/MeetingNotepad.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/meetings/kit/CitationPills.h"

#include <QApplication>
#include <QPainter>

#include <QSignalSpy>
#include <QPointer>
#include <QTest>

using namespace qh;
using namespace qh::test;
using Kind = MeetingUserNote::Kind;

namespace {

// Texts are numbered from 1, so a test can tell which entries were listed and in what order. With
// both counts 0 the result is still a previous meeting, with a date and no entries.
MeetingsLibrary::LastTime lastTime(int tasks, int questions)
{
    MeetingsLibrary::LastTime last;
    last.meetingID = QUuid::createUuid();
    last.date = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
    for (int i = 0; i < tasks; ++i)
        last.tasks << QStringLiteral("Task %1").arg(i + 1);
    for (int i = 0; i < questions; ++i)
        last.questions << QStringLiteral("Question %1").arg(i + 1);
    return last;
}

// Reads the lines in the order of rows(), so one comparison checks both order and text. Each row
// must hold a "noteLine" child, as the result of the lookup is used without a test.
QStringList shownLines(const MyNotesTab &tab)
{
    QStringList out;
    for (QWidget *row : tab.rows())
        out << row->findChild<NotesText *>(QStringLiteral("noteLine"))->text();
    return out;
}

// Whether a card's corners are the design system's continuous curve, not quarter circles: where
// the two shapes differ, the card is drawn as the continuous one.
bool hasContinuousCorners(QWidget *card, double radius)
{
    // A fixed size well above twice the radius keeps the sampled corner apart from the other
    // three: with radius 12 the loop below reads a 24 by 24 square of a 300 by 120 card.
    card->resize(300, 120);
    // Drawn without a background, so what the card leaves out stays transparent.
    QImage drawn(card->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before alpha values are read
    // from it.
    drawn.fill(Qt::transparent);
    card->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // Paints the reference outline at the card's size with antialiasing. The fill is opaque, so
    // the alpha of an edge pixel is how much of it the outline covers.
    const auto shape = [&](QHCornerStyle style) {
        QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(QHShapeTokens::roundedRect(QRectF(card->rect()), radius, style), Qt::black);
        return image;
    };
    const QImage continuous = shape(QHCornerStyle::continuous);
    const QImage circular = shape(QHCornerStyle::circular);
    int compared = 0;
    // Only the top left corner is sampled.
    for (int y = 0; y < 2 * radius; ++y) {
        for (int x = 0; x < 2 * radius; ++x) {
            const int expected = qAlpha(continuous.pixel(x, y));
            // Pixels where the two outlines are less than 64 apart in alpha can't tell one shape
            // from the other and are passed over.
            if (std::abs(expected - qAlpha(circular.pixel(x, y))) < 64)
                continue;
            ++compared;
            // The tolerance of 24 has to stay well below the 64 above. A pixel that passes is
            // within 24 of the continuous outline, and so at least 40 away from the circular one.
            if (std::abs(qAlpha(drawn.pixel(x, y)) - expected) > 24)
                return false;
        }
    }
    // If no pixel told the shapes apart, nothing was proved, so that counts as a failure and not
    // as a pass.
    return compared > 0;
}

// Tests find rows by the ids of these two notes, and a changed copy keeps its id, so the tab can
// take it for the same note. Their times, 10 and 20, leave room for a note at 5 to sort before
// both.
const MeetingUserNote kBudget = userNote(QStringLiteral("Budget"), 10);
const MeetingUserNote kTimeline = userNote(QStringLiteral("Timeline"), 20);

// The addition is tied to Budget whatever notes are passed, so a caller that wants it shown must
// include that note.
MyNotesTab::Inputs notesInputs(std::vector<MeetingUserNote> notes)
{
    MyNotesTab::Inputs in;
    in.notes = std::move(notes);
    in.additions = {{kBudget.id.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("Finance agreed"), {QStringLiteral("m0")}}};
    // Every citation resolves to the same line, so the pill does not depend on a transcript.
    in.lookup = [](const QString &) { return std::optional<MeetingCitedLine>(MeetingCitedLine{QStringLiteral("S1"), 5, QStringLiteral("ok")}); };
    in.lastTime = lastTime(1, 1);
    return in;
}

// The tab over Budget (with what the AI added, and its pill) and Timeline; Budget's row held.
keep_check::Scene notesScene(MyNotesTab::Inputs next)
{
    auto *tab = new MyNotesTab(notesInputs({kBudget, kTimeline}));
    keep_check::Scene scene;
    scene.root = keep_check::window(tab, {700, 500});
    scene.selectable = tab->noteText(kBudget.id);
    // A tab without pills leaves the pressed button unset instead of reading the front of an empty
    // list.
    if (auto *pills = tab->findChild<MeetingCitationPills *>(); pills && !pills->buttons().empty())
        scene.pressed = pills->buttons().front();
    // The tab is held by a QPointer, since the closure may be called after the tab is gone; it
    // then does nothing. The next inputs are captured by value, because the parameter ends with
    // this function.
    scene.publish = [tab = QPointer<MyNotesTab>(tab), next] {
        if (tab)
            tab->setInputs(next);
    };
    return scene;
}

// The notes change around a held row: its text stays selected and its pill pressed.
const QList<keep_check::Row> &notesKeeping()
{
    // Built once and kept for the whole run, so the index given to a test row still names the same
    // entry when the test looks it up. Each entry holds a function, so no widget is made while the
    // table is being built.
    static const QList<keep_check::Row> table{
        {"my notes tab", "another note changed and one added before it", [] {
             // The copy keeps Timeline's id, so this is a change to a note and not a new one.
             // Agenda at 5 sorts before Budget at 10, which moves the held row from first to
             // second place.
             MeetingUserNote timeline = kTimeline;
             timeline.text = QStringLiteral("Timeline moved");
             return notesScene(notesInputs({userNote(QStringLiteral("Agenda"), 5), kBudget, timeline}));
         }},
        {"my notes tab", "the other note removed", [] { return notesScene(notesInputs({kBudget})); }},
    };
    return table;
}

} // namespace

class tst_MyNotesTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The captions asserted below hold an English month name, as in "Mar 5", so locale and
        // time zone are fixed. Both settings are process-wide and still hold when the second class
        // runs.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qputenv("TZ", "UTC");
    }

    void hintAndCard_data()
    {
        QTest::addColumn<bool>("withLastTime");
        QTest::newRow("no previous meeting") << false;
        QTest::newRow("with a previous meeting") << true;
    }
    void hintAndCard()
    {
        // Neither case has notes, so the hint must be there in both; only the recap block depends
        // on the column.
        QFETCH(bool, withLastTime);
        MyNotesTab::Inputs in;
        if (withLastTime)
            in.lastTime = lastTime(1, 0);
        MyNotesTab tab(std::move(in));
        QVERIFY(tab.hint());
        QCOMPARE(tab.hint()->text(), MyNotesTab::hintText());
        QVERIFY(tab.rows().isEmpty());
        QCOMPARE(tab.lastTimeBlock() != nullptr, withLastTime);
    }

    // Sorted by time (equal times in their given order), with the kind's prefix; the done flag
    // strikes through notes of every kind.
    void notesInTimeOrderWithMarkers()
    {
        // The notes are handed over out of order, so the expected list can't come from the input
        // order. The two at 75.9 tie, and First stays ahead of Tied because it was given first.
        const MeetingUserNote later = userNote(QStringLiteral("Later"), 3600);
        const MeetingUserNote first = userNote(QStringLiteral("First at 75"), 75.9, Kind::Bullet);
        const MeetingUserNote tied = userNote(QStringLiteral("Tied"), 75.9, Kind::Todo);
        // 3599 and 3600 stand on both sides of the hour, where the shown time goes from "59:59" to
        // "1:00:00".
        const MeetingUserNote doneTodo = userNote(QStringLiteral("Done"), 3599, Kind::Todo, true);
        const MeetingUserNote doneBullet = userNote(QStringLiteral("Struck bullet"), 4000, Kind::Bullet, true);
        const MeetingUserNote heading = userNote(QStringLiteral("Budget"), 5000, Kind::Heading);
        MyNotesTab::Inputs in;
        in.notes = {later, first, tied, doneTodo, doneBullet, heading};
        MyNotesTab tab(std::move(in));
        QCOMPARE(shownLines(tab), (QStringList{QStringLiteral("- First at 75"), QStringLiteral("[ ] Tied"), QStringLiteral("[x] Done"),
                                               QStringLiteral("Later"), QStringLiteral("- Struck bullet"), QStringLiteral("Budget")}));
        QCOMPARE(tab.rows()[0]->objectName(), QStringLiteral("note-") + first.id.toString(QUuid::WithoutBraces).toUpper());
        // What each kind of note should look like: struck when done, bold when a heading.
        struct Look {
            QUuid id;
            bool struck;
            bool bold;
        };
        for (const Look &look : {Look{tied.id, false, false}, Look{doneTodo.id, true, false}, Look{doneBullet.id, true, false},
                                 Look{heading.id, false, true}}) {
            NotesText *text = tab.noteText(look.id);
            QVERIFY(text);
            QCOMPARE(text->isStruck(), look.struck);
            // Compares addresses, not colour values: a struck note must refer to the neutral500
            // token itself, and one not struck must refer to something else.
            QCOMPARE(&text->color() == &QHColor::neutral500, look.struck);
            QCOMPARE(text->font().weight() >= QFont::Bold, look.bold);
        }
        // Times are looked up by the note's text, so these checks don't depend on row positions.
        // The first ListText in a row has to be its time.
        QHash<QString, QString> times;
        for (QWidget *row : tab.rows())
            times.insert(row->findChild<NotesText *>(QStringLiteral("noteLine"))->text(),
                         row->findChildren<ListText *>().front()->text());
        QCOMPARE(times.value(QStringLiteral("[x] Done")), QStringLiteral("59:59"));
        QCOMPARE(times.value(QStringLiteral("Later")), QStringLiteral("1:00:00"));
        // 75.9 seconds shows as 01:15: the fraction is dropped, as rounding to 76 would give
        // 01:16.
        QCOMPARE(times.value(QStringLiteral("- First at 75")), QStringLiteral("01:15"));
    }

    void recapItemsAndCaption_data()
    {
        QTest::addColumn<int>("tasks");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("listedTasks");
        QTest::addColumn<int>("listedQuestions");
        QTest::addColumn<QString>("caption");
        // Seven tasks are cut to five and four questions to three, but the caption counts all
        // seven tasks and leaves the questions out.
        QTest::newRow("many of both") << 7 << 4 << 5 << 3 << "Mar 5 · 7 open tasks";
        // Without tasks the caption counts the questions instead.
        QTest::newRow("questions only") << 0 << 2 << 0 << 2 << "Mar 5 · 2 open questions";
    }
    void recapItemsAndCaption()
    {
        QFETCH(int, tasks);
        QFETCH(int, questions);
        QFETCH(int, listedTasks);
        QFETCH(int, listedQuestions);
        QFETCH(QString, caption);
        const auto last = lastTime(tasks, questions);
        const auto items = LastTimeBlock::items(last);
        QCOMPARE(int(items.size()), listedTasks + listedQuestions);
        for (int i = 0; i < int(items.size()); ++i) {
            // Tasks are listed first. In the first case index 5 is the first question, numbered 5
            // - 5 + 1 = 1.
            const bool isTask = i < listedTasks;
            QCOMPARE(items[size_t(i)].first, isTask ? QHIconName::square : QHIconName::circleQuestionMark);
            QCOMPARE(items[size_t(i)].second, isTask ? QStringLiteral("Task %1").arg(i + 1) : QStringLiteral("Question %1").arg(i - listedTasks + 1));
        }
        QCOMPARE(LastTimeBlock(last).caption(), caption);
    }

    // A note's time stands on the baseline of the note's first line.
    void timeSharesTheNotesBaseline()
    {
        MyNotesTab::Inputs in;
        in.notes = {userNote(QStringLiteral("Travel is most of it"), 140)};
        MyNotesTab tab(std::move(in));
        tab.resize(600, 200);
        tab.show();
        // Delivers the waiting layout requests now, so the row has its final geometry before it is
        // rendered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget *row = tab.rows().front();
        QImage image(row->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        row->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The lowest row of ink between two columns: neither "02:20" nor the note has a descender.
        const auto inkBottom = [&image](int from, int to) {
            // Scans upwards, so the first dark pixel found lies on the lowest inked row. Nothing
            // dark in the columns gives -1.
            for (int y = image.height() - 1; y >= 0; --y)
                for (int x = from; x < to; ++x)
                    if (qGray(image.pixel(x, y)) < 200)
                        return y;
            return -1;
        };
        // The time's column runs from x 12 to 56, and the note's text starts after a further gap
        // of 12, at 68.
        const int time = inkBottom(12, 12 + 44);
        // Without this check two blank columns would both give -1 and pass as sharing a baseline.
        QVERIFY(time >= 0);
        QVERIFY2(std::abs(inkBottom(12 + 44 + 12, image.width()) - time) <= 1, qPrintable(QString::number(time)));
    }

    // The recap card and the editor's offer to update the summary round their corners as the
    // design system does.
    void cardsHaveContinuousCorners()
    {
        LastTimeBlock block(lastTime(1, 0));
        QVERIFY(hasContinuousCorners(&block, 12));
        // The editor is declared after the meeting, pasteboard and library it is given, so it is
        // destroyed before them.
        NotesMeeting m;
        FakePasteboard pasteboard;
        MeetingsLibrary library(*m.f.store, *m.f.people, m.f.clock);
        MyNotesEditor editor(*m.document, {}, m.f.clock, pasteboard, library);
        QVERIFY(hasContinuousCorners(editor.findChild<QWidget *>(QStringLiteral("rewriteOffer")), 12));
    }

    // The offer's text keeps at least 8 clear of its button beside the row's 12 each side: it
    // wraps at the width the row leaves it, not 12 wider.
    void theOffersTextKeepsItsRoomFromTheButton()
    {
        NotesMeeting m;
        FakePasteboard pasteboard;
        MeetingsLibrary library(*m.f.store, *m.f.people, m.f.clock);
        // In a window of its own, closed with all it holds.
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *editor = new MyNotesEditor(*m.document, {}, m.f.clock, pasteboard, library, &window);
        column->addWidget(editor);
        window.resize(700, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *offer = editor->findChild<QWidget *>(QStringLiteral("rewriteOffer"));
        QVERIFY(offer);
        // Shown by hand, so the test need not bring about the state in which the editor makes its
        // offer.
        offer->show();
        auto *words = offer->findChild<NotesText *>();
        auto *update = offer->findChild<QHButton *>();
        QVERIFY(words && update);
        // 32 is the row's 12 on each side plus the 8 kept clear. The comparison is retried because
        // the layout settles in the event loop.
        QTRY_COMPARE(update->x() - (words->x() + words->width()), 32);
    }

    void additionCitesWithTheNoteAnchor()
    {
        const MeetingUserNote note = userNote(QStringLiteral("Budget"), 10);
        const QString id = note.id.toString(QUuid::WithoutBraces).toUpper();
        MyNotesTab::Inputs in;
        in.notes = {note};
        // Two additions differ in the case of their key. The lower-case one comes first, yet the
        // text shown must be that of the key matching the id's upper-case form.
        in.additions = {{id.toLower(), QStringLiteral("Lower case"), {}}, {id, QStringLiteral("Finance agreed"), {QStringLiteral("m0")}}};
        in.lookup = [](const QString &) { return std::optional<MeetingCitedLine>(MeetingCitedLine{QStringLiteral("S1"), 5, QStringLiteral("ok")}); };
        MyNotesTab tab(std::move(in));
        QWidget *addition = tab.rows()[0]->findChild<QWidget *>(QStringLiteral("addition"));
        QVERIFY(addition);
        QCOMPARE(addition->findChild<NotesText *>()->text(), QStringLiteral("Finance agreed"));
        // The signal carries the cited line's id and then an anchor, which is "note-" and the
        // note's id, the same form as a row's object name.
        QSignalSpy cited(&tab, &MyNotesTab::cited);
        addition->findChild<MeetingCitationPills *>()->buttons().front()->click();
        QCOMPARE(cited.count(), 1);
        QCOMPARE(cited[0][0].toString(), QStringLiteral("m0"));
        QCOMPARE(cited[0][1].toString(), QStringLiteral("note-") + id);
    }

    void keeping_data() { keep_check::addRows(notesKeeping()); }
    void keeping()
    {
        // The index refers to the same static table that supplied the data rows. An empty answer
        // from the check means that it passed.
        QFETCH(int, row);
        const QString fault = keep_check::check(notesKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Changed in place, the tab reads as one made afresh from the same notes: each note's text in
    // time order, what the AI added, the recap, the hint only without notes.
    void changedInPlaceReadsAsMadeAfresh()
    {
        MyNotesTab tab(notesInputs({kBudget, kTimeline}));
        // Budget stays the same note by its id but becomes a finished to-do, so both its prefix
        // and its strike-through must change in place.
        MeetingUserNote budget = kBudget;
        budget.done = true;
        budget.kind = Kind::Todo;
        // Given out of order on purpose: by time the rows are Agenda at 5, Budget at 10 and
        // Timeline at 20, which is why Timeline is looked up at index 2 below.
        MyNotesTab::Inputs next = notesInputs({kTimeline, userNote(QStringLiteral("Agenda"), 5), budget});
        // The addition moves from Budget to Timeline, so Budget's old pills have to go while new
        // ones appear elsewhere.
        next.additions = {{kTimeline.id.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("Moved to May"), {QStringLiteral("m1")}}};
        tab.setInputs(next);
        // Widgets dropped with deleteLater stay children until this event is delivered, and would
        // be counted among the pills below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MyNotesTab fresh(next);
        QCOMPARE(shownLines(tab), shownLines(fresh));
        QCOMPARE(tab.noteText(budget.id)->isStruck(), true);
        QCOMPARE(tab.findChildren<MeetingCitationPills *>().size(), 1);
        QVERIFY(!tab.rows()[0]->findChild<QWidget *>(QStringLiteral("addition")));
        QCOMPARE(tab.rows()[2]->findChild<QWidget *>(QStringLiteral("addition"))->findChild<NotesText *>()->text(),
                 QStringLiteral("Moved to May"));
        QVERIFY(tab.lastTimeBlock() && !tab.hint());
        // Empty inputs must bring the hint back and take away rows and recap. The tab itself is
        // never shown, so visibility is asked relative to it.
        tab.setInputs({});
        QVERIFY(tab.hint() && tab.hint()->isVisibleTo(&tab) && tab.rows().isEmpty() && !tab.lastTimeBlock());
    }
};

// The live form mirrors the notepad's usable lines.
class tst_LiveNotesTab : public QObject {
    Q_OBJECT
private:
    // A notepad whose time the test sets. The notepad refers to the fixture's store and clock, so
    // it is declared after them, and its time callback captures this object, which must therefore
    // stay where it was made.
    struct Live {
        LibraryFixture f;
        QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(10, 0), QTimeZone::utc());
        MeetingNotepad notepad{*f.store, f.clock, [this] { return now; }};
        Live() { notepad.start(QUuid::createUuid(), now, QStringLiteral("Weekly")); }
        // Types a line `seconds` into the meeting; answers its id.
        QUuid type(const QString &text, int seconds, std::optional<QUuid> after = std::nullopt)
        {
            // Counted from the start of the meeting and not from the last call, so a later call
            // may go back in time.
            now = QDateTime(QDate(2026, 12, 15), QTime(10, 0), QTimeZone::utc()).addSecs(seconds);
            // Without `after` the text goes into the last line and replaces what was there. With
            // it a new line is inserted, and the id given must be one the notepad accepts, as the
            // result is used unchecked.
            QUuid line = after ? *notepad.insertLine(*after) : notepad.lines().back().id;
            notepad.setText(text, line);
            return line;
        }
    };

private Q_SLOTS:
    void notepadLinesAsNotes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("struck");
        QTest::newRow("asterisk bullet") << "* Agenda" << "- Agenda" << false;
        QTest::newRow("upper-case ticked box") << "[X] Sent" << "[x] Sent" << true;
        QTest::newRow("heading") << "# Budget" << "Budget" << false;
        // A marker with no text after it makes no empty bullet: the marker itself is shown,
        // without its trailing space.
        QTest::newRow("marker alone") << "- " << "-" << false;
    }
    void notepadLinesAsNotes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, struck);
        Live live;
        live.type(typed, 30);
        // Made after the typing, so this covers what the tab reads at the start; the next test
        // covers what it follows later.
        LiveNotesTab tab(live.notepad, std::nullopt);
        QCOMPARE(shownLines(*tab.notes()), QStringList{shown});
        QCOMPARE(tab.notes()->rows()[0]->findChild<NotesText *>(QStringLiteral("noteLine"))->isStruck(), struck);
    }

    void followsTheNotepadInTimeOrder()
    {
        Live live;
        LiveNotesTab tab(live.notepad, lastTime(1, 0));
        QVERIFY(tab.notes()->hint());
        QVERIFY(tab.notes()->lastTimeBlock());
        live.type(QStringLiteral("   "), 5); // blank: no note
        QVERIFY(tab.notes()->hint());
        // Fills the line left blank at 5 seconds. It must count as written at 300: with 5 as its
        // time it would sort ahead of the line typed at 120.
        const QUuid first = live.type(QStringLiteral("Late line"), 300);
        const QUuid second = live.type(QStringLiteral("Earlier line"), 120, first);
        Q_UNUSED(second);
        QCOMPARE(shownLines(*tab.notes()), (QStringList{QStringLiteral("Earlier line"), QStringLiteral("Late line")}));
        QVERIFY(!tab.notes()->hint());
    }

    // A blank line (and a save) publishes the notepad but leaves its notes: the rows stay, with
    // a selection in one; a changed line is shown.
    void rowsStayWhileTheNotesDo()
    {
        Live live;
        const QUuid first = live.type(QStringLiteral("Budget agreed"), 30);
        LiveNotesTab tab(live.notepad, std::nullopt);
        // value(0) gives null for an empty list, so a missing row fails the next check instead of
        // crashing.
        QPointer<QWidget> row = tab.notes()->rows().value(0);
        QVERIFY(row);
        live.type(QStringLiteral("   "), 60, first);
        // A row that had been replaced through deleteLater would be destroyed here and the
        // QPointer would turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(row);
        // Being alive is not enough: the same widget must also still be the tab's row.
        QCOMPARE(tab.notes()->rows().value(0), row.data());
        live.notepad.setText(QStringLiteral("Budget agreed, with a cap"), first);
        QCOMPARE(shownLines(*tab.notes()), QStringList{QStringLiteral("Budget agreed, with a cap")});
    }

    void openButtonAsksEachTime()
    {
        Live live;
        LiveNotesTab tab(live.notepad, std::nullopt);
        QSignalSpy asked(&tab, &LiveNotesTab::openNotepadRequested);
        tab.openButton()->click();
        tab.openButton()->click();
        QCOMPARE(asked.count(), 2);
        QCOMPARE(tab.openButton()->text(), QStringLiteral("Open in Notepad"));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        tst_MyNotesTab tab;
        // qExec returns 0 only when nothing failed, and combining the results with a bitwise or
        // keeps a failure in the first class from being hidden by the second.
        status |= QTest::qExec(&tab, argc, argv);
    }
    {
        tst_LiveNotesTab live;
        status |= QTest::qExec(&live, argc, argv);
    }
    return status;
}

#include "tst_MyNotesTab.moc"

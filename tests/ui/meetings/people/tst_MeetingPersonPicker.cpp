/*
 * Checks the person picker at two levels: its model, for matching, order and list height, and the
 * widget, for keys, focus, accessibility and its list, add and edit faces. The picker is set up
 * through Options, whose select callbacks are coroutines answering true or false: true closes the
 * picker, false leaves it open and marked as failed. Tests that need to look at the picker during
 * an action let the callback sleep for a millisecond, so the action is still running when the call
 * returns. The contacts come from a temporary meeting and are mostly added before its document is
 * opened.
 */
#include "PeopleFixture.h"
#include "keeping/KeepCheck.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/meetings/people/PeopleText.h"
#include "ui/meetings/people/MeetingPersonForm.h"
#include "ui/meetings/people/MeetingPersonPicker.h"
#include "design/AccessibilityEvents.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QAccessible>
#include <QVBoxLayout>
#include <QApplication>

#include <qcoro/qcorotimer.h>

using namespace qh;
using namespace qh::test;

namespace {

// Gives the titles in the order the rows are listed, with the row for adding a contact last, so a
// test can compare the whole list at once.
QStringList titles(const MeetingPersonPicker &picker)
{
    QStringList out;
    for (const auto *row : picker.rows())
        out << row->title();
    return out;
}

// Setting the speaker action is what makes the picker list speakers; without it they are left out
// even if the meeting has a transcript. Both actions succeed at once.
MeetingPersonPicker::Options listing(bool speakers)
{
    MeetingPersonPicker::Options o;
    if (speakers)
        o.onSelectSpeaker = [](QString) -> QCoro::Task<bool> { co_return true; };
    o.onSelect = [](MeetingPerson) -> QCoro::Task<bool> { co_return true; };
    return o;
}

// The document is declared after its meeting, so it is destroyed before it.
struct PickerScene {
    PeopleMeeting m;
    std::unique_ptr<MeetingDocument> doc;
};

const QList<keep_check::Row> &pickerKeeping()
{
    static const QList<keep_check::Row> table{
        {"person picker", "another contact is added", [] {
             auto p = std::make_shared<PickerScene>();
             p->m.addContact(QStringLiteral("Ana"));
             p->m.addContact(QStringLiteral("Bo"));
             p->doc = p->m.open();
             // The picker is handed to the window without an owner here, while scene.keep holds
             // the meeting and document it refers to.
             auto *picker = new MeetingPersonPicker(*p->doc, listing(true));
             keep_check::Scene scene;
             scene.keep = p;
             scene.root = keep_check::window(picker, {360, 420});
             const auto rows = picker->rows();
             // Looked up by title because speakers are listed ahead of the contacts, so Ana's
             // index depends on the transcript.
             const auto ana = std::find_if(rows.begin(), rows.end(), [](auto *r) { return r->title() == QStringLiteral("Ana"); });
             scene.pressed = ana == rows.end() ? nullptr : *ana;
             if (!scene.pressed)
                 scene.root.reset(); // no row to hold: the check fails
             // A plain pointer is enough: scene.keep holds the shared owner.
             scene.publish = [s = p.get()] {
                 s->m.addContact(QStringLiteral("Cy"));
                 // Runs the event loop until the document has read the contacts again, so Cy is
                 // loaded when publish returns.
                 QCoro::waitFor(s->doc->load());
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_MeetingPersonPicker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fixes the default locale, so results that depend on it don't change with the machine's
    // settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Text and query are both folded before comparison, and the query may match anywhere in the
    // text.
    void matching_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        QTest::newRow("empty query") << "Zoë" << "" << true;
        // Both sides fold to plain lower case: "zoe el" is found at the start of "zoe elan".
        QTest::newRow("lower case, no accents") << "Zoë Élan" << "zoe el" << true;
        QTest::newRow("accents in the query") << "Zoe" << "ZOË" << true;
        // U+FF41 is the full-width letter a, which has to match the ordinary one.
        QTest::newRow("full width") << "Ana" << "\uFF41na" << true;
        // A space is a character to look for, and "Ana" has none. Trimming would turn it into the
        // empty query, which matches.
        QTest::newRow("spaces are not trimmed") << "Ana" << " " << false;
        // Found in the middle: Mar-ian-ne.
        QTest::newRow("inside a word") << "Marianne" << "ian" << true;
        QTest::newRow("no match") << "Ana" << "bo" << false;
    }
    void matching()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, matches);
        QCOMPARE(MeetingPersonPickerModel::matches(text, query), matches);
    }

    // Five contacts are added but three are listed. Lu is left out because a speaker already
    // stands for her, and Cy because he is the current person.
    void emptyQueryListsSpeakersThenSortedContacts()
    {
        PeopleMeeting m;
        const MeetingPerson linked = m.addContact(QStringLiteral("Linked Lu"), QStringLiteral("lu@example.com"));
        m.addContact(QStringLiteral("item 10"));
        m.addContact(QStringLiteral("Item 9"));
        const MeetingPerson current = m.addContact(QStringLiteral("Current Cy"));
        m.addContact(QStringLiteral("bea"));
        // S2 was merged into S1, which is bound to Lu: the merge is followed first.
        MeetingEdits bound;
        // Binds S1 to Lu and merges S2 into S1, so both lead to the same contact. The edits have
        // to be written before the document opens.
        bound.speakerContacts.insert(QStringLiteral("S1"), linked.id);
        bound.merges.insert(QStringLiteral("S2"), QStringLiteral("S1"));
        m.writeEdits(bound);
        auto doc = m.open();

        MeetingPersonPickerModel model(*doc, true, current);
        const QStringList speakers = model.matchingSpeakers();
        QVERIFY(!speakers.isEmpty());
        QCOMPARE(speakers, doc->speakerNames()->ordered());
        QStringList people;
        for (const auto &p : model.matchingPeople())
            people << p.name;
        // Case is ignored and digits compare as numbers, so "Item 9" comes before "item 10";
        // comparing character by character would put the 1 first.
        QCOMPARE(people, QStringList({"bea", "Item 9", "item 10"}));
        const auto rows = model.choices();
        QCOMPARE(rows.back(), MeetingPersonChoice::addRow());
        // The speakers, three contacts and the row for adding one, which comes last.
        QCOMPARE(rows.size(), size_t(speakers.size() + 3 + 1));

        // The linked contact's address finds its speaker.
        model.setQuery(QStringLiteral("lu@exa"));
        // Neither the speaker's ID nor the linked name contains "lu@exa"; it matches through the
        // contact's address. Lu herself stays out of the people list, or she would be offered
        // twice.
        QVERIFY(model.matchingSpeakers().contains(QStringLiteral("S1")));
        QVERIFY(model.matchingPeople().empty());
    }

    // The speaker list is empty for two separate reasons: the first model isn't allowed to offer
    // speakers, and the second may but has a meeting without a transcript.
    void withoutSpeakerActionNoSpeakersAreListed()
    {
        PeopleMeeting m;
        auto doc = m.open();
        MeetingPersonPickerModel model(*doc, false, std::nullopt);
        QVERIFY(model.matchingSpeakers().isEmpty());
        PeopleMeeting bare({}, false);
        auto empty = bare.open();
        MeetingPersonPickerModel noTranscript(*empty, true, std::nullopt);
        QVERIFY(noTranscript.matchingSpeakers().isEmpty());
    }

    void listHeight_data()
    {
        QTest::addColumn<int>("contacts");
        QTest::addColumn<QString>("query");
        QTest::addColumn<double>("height");
        // With no contact matching, the section header goes as well, leaving a single row of 44.
        QTest::newRow("nothing matches: the add row") << 3 << "zzz" << 44.0;
        // Three contacts and the add row make 4 × 44 = 176, and the section header adds 28, which
        // gives 204.
        QTest::newRow("three contacts") << 3 << "" << 44.0 * 4 + 28;
        // Uncapped this would be 10 × 44 + 28 = 468, so the limit of 260 applies.
        QTest::newRow("capped") << 9 << "" << 260.0;
    }
    void listHeight()
    {
        QFETCH(int, contacts);
        QFETCH(QString, query);
        QFETCH(double, height);
        PeopleMeeting m({}, false);
        for (int i = 0; i < contacts; ++i)
            m.addContact(QStringLiteral("Person %1").arg(i));
        auto doc = m.open();
        MeetingPersonPickerModel model(*doc, false, std::nullopt);
        model.setQuery(query);
        QCOMPARE(model.listHeight(), height);
    }

    // A row is as high as its label (40 points, with or without a subtitle) and a section
    // header as its one line (20): the list's fixed height leaves any rest below them.
    void rowsAndHeadersTakeTheirOwnHeight()
    {
        PeopleMeeting m;
        m.addContact(QStringLiteral("Ana"), QStringLiteral("ana@example.com"));
        m.addContact(QStringLiteral("Bo"));
        auto doc = m.open();
        // The speaker action is set, so both sections and both headers are present.
        MeetingPersonPicker picker(*doc, listing(true));
        picker.resize(300, 500);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QCOMPARE(picker.rows().size(), 3 + 2 + 1); // three speakers, two contacts, the add row
        for (const auto *row : picker.rows())
            QCOMPARE(row->height(), 40);
        int headers = 0;
        for (const auto *text : picker.findChildren<PeopleText *>()) {
            if (text->text() == QStringLiteral("In this meeting") || text->text() == QStringLiteral("Contacts")) {
                QCOMPARE(text->height(), 20);
                ++headers;
            }
        }
        // Without this count the test would pass even if no header had been found and measured.
        QCOMPARE(headers, 2);
    }

    // There are three rows, Ana, Bo and the add row, so the selection ranges from 0 to 2 and stops
    // at either end instead of wrapping round.
    void arrowKeysStayInsideTheList()
    {
        PeopleMeeting m({}, false);
        m.addContact(QStringLiteral("Ana"));
        m.addContact(QStringLiteral("Bo"));
        auto doc = m.open();
        MeetingPersonPicker picker(*doc, listing(false));
        const auto texts = picker.findChildren<PeopleText *>();
        const auto header = std::find_if(texts.begin(), texts.end(), [](PeopleText *t) { return t->text() == QStringLiteral("Contacts"); });
        QVERIFY(header != texts.end());
        // The section title is announced as a heading, so a reader can tell it from the rows that
        // can be chosen.
        QCOMPARE(QAccessible::queryAccessibleInterface(*header)->role(), QAccessible::Heading);
        auto *editor = picker.searchField()->editor();
        QTest::keyClick(editor, Qt::Key_Up);
        QCOMPARE(picker.model().selected(), 0);
        QTest::keyClick(editor, Qt::Key_Down);
        QTest::keyClick(editor, Qt::Key_Down);
        QTest::keyClick(editor, Qt::Key_Down);
        // Three presses but only two steps: 0 to 1, 1 to 2, and the third stays at 2.
        QCOMPARE(picker.model().selected(), 2);
        QVERIFY(picker.rows().at(2)->isSelected());
        QVERIFY(!picker.rows().at(0)->isSelected());
        // Typing puts the selection back on the first row.
        QTest::keyClicks(editor, QStringLiteral("a"));
        QCOMPARE(picker.model().selected(), 0);
        // "a" filters out Bo. The add row isn't filtered and stays whatever the query is.
        QCOMPARE(titles(picker), QStringList({"Ana", "Add new contact"}));
    }

    // The keyboard stays in the search field, so the selected row is all that moves: a reader
    // must find it selected and hear it become so.
    void aReaderHearsWhichRowTheKeysSelect()
    {
        PeopleMeeting m({}, false);
        m.addContact(QStringLiteral("Ana"));
        m.addContact(QStringLiteral("Bo"));
        auto doc = m.open();
        MeetingPersonPicker picker(*doc, listing(false));
        // Created before the key press, so that the events it causes are recorded.
        test::AccessibilityEvents told;
        const auto rows = picker.rows();
        // Asks for the state anew on each call, because the accessible state is a snapshot taken
        // when it is read.
        const auto selected = [](QWidget *row) { return QAccessible::queryAccessibleInterface(row)->state().selected; };
        QVERIFY(QAccessible::queryAccessibleInterface(rows.at(0))->state().selectable);
        QVERIFY(selected(rows.at(0)));
        QVERIFY(!selected(rows.at(1)));

        QTest::keyClick(picker.searchField()->editor(), Qt::Key_Down);
        QVERIFY(!selected(rows.at(0)));
        QVERIFY(selected(rows.at(1)));
        // Both halves are needed: one event for the row that became selected and one for the row
        // that no longer is.
        QVERIFY(told.heard(rows.at(1), QAccessible::SelectionAdd));
        QVERIFY(told.heard(rows.at(0), QAccessible::SelectionRemove));
        // The press a reader makes on a row still chooses it.
        QCOMPARE(QAccessible::queryAccessibleInterface(rows.at(2))->role(), QAccessible::Button);
        // Row 2 is the add row, so pressing it through the accessibility interface opens the form,
        // just as choosing it would.
        QAccessible::queryAccessibleInterface(rows.at(2))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(picker.face(), MeetingPersonPicker::Face::adding);
    }

    // With no match the add row is the only one and therefore the selected one, so Return chooses
    // it. The query goes into the name field exactly as typed, with its two trailing spaces.
    void returnOnNoMatchOpensTheAddFormWithTheQuery()
    {
        PeopleMeeting m({}, false);
        m.addContact(QStringLiteral("Ana"));
        auto doc = m.open();
        MeetingPersonPicker picker(*doc, listing(false));
        QTest::keyClicks(picker.searchField()->editor(), QStringLiteral("Dozie  "));
        QCOMPARE(picker.listHeight(), 44);
        QTest::keyClick(picker.searchField()->editor(), Qt::Key_Return);
        QCOMPARE(picker.face(), MeetingPersonPicker::Face::adding);
        QCOMPARE(picker.form()->name(), QStringLiteral("Dozie  "));
        picker.form()->cancelButton()->click();
        QCOMPARE(picker.face(), MeetingPersonPicker::Face::list);
    }

    // The same choice is made three times: once to start an action that fails, once while that
    // action runs, and once more after the answer has been switched to succeed.
    void oneActionAtATimeAndFailureStaysOpen()
    {
        PeopleMeeting m({}, false);
        m.addContact(QStringLiteral("Ana"));
        auto doc = m.open();
        int closes = 0;
        int calls = 0;
        int interactions = 0;
        bool answer = false;
        MeetingPersonPicker::Options o;
        o.onSelect = [&](MeetingPerson) -> QCoro::Task<bool> {
            ++calls;
            // Suspends the action, so choose() returns with it unfinished. Without the pause it
            // could end inside the call, and the second choice would no longer meet a running one.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            co_return answer;
        };
        o.onClose = [&] { ++closes; };
        o.onInteract = [&] { ++interactions; };
        MeetingPersonPicker picker(*doc, o);
        const auto ana = picker.rows().at(0)->choice();
        picker.choose(ana);
        QVERIFY(picker.isSaving());
        // Refused while the first action runs, so calls stays at 1. It still counts as an
        // interaction, which is why that counter reaches 2.
        picker.choose(ana);
        QCOMPARE(calls, 1);
        QTRY_VERIFY(!picker.isSaving());
        QVERIFY(picker.hasFailed());
        // A failed action must leave the picker open, so the user can try again.
        QCOMPARE(closes, 0);
        QCOMPARE(interactions, 2);
        answer = true;
        picker.choose(ana);
        // The old failure is cleared as soon as the new action starts, before its answer is known.
        QVERIFY(!picker.hasFailed());
        QTRY_COMPARE(closes, 1);
    }

    // Return on the selected row disables the card while the link is stored: that row stays
    // filled meanwhile, so the user still sees which one is being saved.
    void theChosenRowStaysFilledWhileItSaves()
    {
        PeopleMeeting m({}, false);
        m.addContact(QStringLiteral("Ana"));
        m.addContact(QStringLiteral("Bo"));
        auto doc = m.open();
        MeetingPersonPicker::Options o;
        o.onSelect = [](MeetingPerson) -> QCoro::Task<bool> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            co_return false;
        };
        MeetingPersonPicker picker(*doc, o);
        picker.resize(320, 400);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        const auto rows = picker.rows();
        // Beside the texts, near the trailing edge: the fill or the card beneath.
        const auto ink = [](QWidget *row) { return row->grab().toImage().pixelColor(row->width() - 4, row->height() / 2); };
        // The first row is selected from the start, so it shows the fill, and the second shows the
        // card beneath. The pixel is taken 4 in from the right edge, at half height.
        const QColor filled = ink(rows.at(0));
        const QColor resting = ink(rows.at(1));
        // If the two colours were equal, the comparisons further down would prove nothing.
        QVERIFY(filled != resting);

        QTest::keyClick(picker.searchField()->editor(), Qt::Key_Return);
        QVERIFY(picker.isSaving());
        // The row really is disabled at this point, so the colour compared next is that of a
        // disabled row.
        QVERIFY(!rows.at(0)->isEnabled());
        QCOMPARE(ink(rows.at(0)), filled);
        QCOMPARE(ink(rows.at(1)), resting);
        // Lets the action end while the picker and the document still exist.
        QTRY_VERIFY(!picker.isSaving());
    }

    // The card is disabled while an action runs; the keyboard stays in the picker meanwhile
    // (Escape still closes it) and is back in the search field when the action fails.
    void theKeyboardStaysInThePickerWhileAnActionRuns()
    {
        PeopleMeeting m({}, false);
        m.addContact(QStringLiteral("Ana"));
        m.addContact(QStringLiteral("Bo"));
        auto doc = m.open();
        int closes = 0;
        MeetingPersonPicker::Options o;
        o.onSelect = [](MeetingPerson) -> QCoro::Task<bool> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            co_return false;
        };
        o.onClose = [&] { ++closes; };
        // Asks the picker to take the focus itself; the line edit above it would otherwise be a
        // candidate for it.
        o.focusSearch = true;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLineEdit(&window)); // something else in the window to take the keyboard
        auto *picker = new MeetingPersonPicker(*doc, o, &window);
        layout->addWidget(picker);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget *field = picker->searchField()->editor();
        QTRY_COMPARE(QApplication::focusWidget(), field);

        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(picker->isSaving());
        QWidget *holder = QApplication::focusWidget();
        // The focus may rest on the picker or on something inside it. A null holder, meaning the
        // focus was lost, fails first and keeps isAncestorOf() from being asked about null.
        QVERIFY(holder && (holder == picker || picker->isAncestorOf(holder)));
        QTest::keyClick(holder, Qt::Key_Escape);
        // The callback only counts, so the picker outlives its own close request and the rest of
        // the action can be watched.
        QCOMPARE(closes, 1);

        QTRY_VERIFY(!picker->isSaving());
        QVERIFY(picker->hasFailed());
        // No retry: the focus has to be back by the time isSaving() turns false.
        QCOMPARE(QApplication::focusWidget(), field);
        // Having the focus isn't quite enough, so a key is sent to show that the field handles
        // keys again; the selection moves from 0 to 1.
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(picker->model().selected(), 1);
    }

    // The keyboard follows the faces: from the search field into the add form's name field, and
    // back to the search field when the form is cancelled, with a click or with Escape.
    void theKeyboardFollowsTheFormInAndOut_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel clicked") << false;
        QTest::newRow("Escape") << true;
    }
    void theKeyboardFollowsTheFormInAndOut()
    {
        QFETCH(bool, escape);
        PeopleMeeting m({}, false);
        m.addContact(QStringLiteral("Ana"));
        auto doc = m.open();
        MeetingPersonPicker::Options o = listing(false);
        o.onClose = [] {};
        o.focusSearch = true;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLineEdit(&window));
        auto *picker = new MeetingPersonPicker(*doc, o, &window);
        layout->addWidget(picker);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget *field = picker->searchField()->editor();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // "Dozie" matches no contact, so Return opens the add form, as it does for any query
        // without a match.
        QTest::keyClicks(field, QStringLiteral("Dozie"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(picker->face(), MeetingPersonPicker::Face::adding);
        // The form is asked for only once the adding face is up.
        QWidget *name = picker->form()->nameField()->editor();
        QTRY_COMPARE(QApplication::focusWidget(), name);
        if (escape)
            QTest::keyClick(name, Qt::Key_Escape);
        else
            picker->form()->cancelButton()->click();
        // Escape in the form goes back one step, to the list, just as Cancel does.
        QCOMPARE(picker->face(), MeetingPersonPicker::Face::list);
        QCOMPARE(QApplication::focusWidget(), field);
    }

    // The options are left bare: no current person and no actions. The title is then shown, there
    // is nothing to unlink or edit, and the transcript's speakers aren't listed because the
    // speaker action is missing.
    void titleOnlyForAnUnlinkedSpeakerMenu()
    {
        PeopleMeeting m;
        auto doc = m.open();
        MeetingPersonPicker::Options bare;
        MeetingPersonPicker picker(*doc, bare);
        QVERIFY(!picker.unlinkButton());
        QVERIFY(!picker.editButton());
        QVERIFY(picker.findChildren<PeopleText *>().size() > 0);
        // Collects over all the texts, because the position of the title among the picker's
        // children isn't fixed here.
        bool title = false;
        for (auto *text : picker.findChildren<PeopleText *>())
            title |= text->text() == QStringLiteral("Who is this?");
        QVERIFY(title);
        QCOMPARE(titles(picker), QStringList({"Add new contact"}));
    }

    // The current contact isn't offered as a choice, since it is already the one linked; it is
    // reached through the edit button, which opens the form filled with its name.
    void editButtonOpensTheEditFormOfTheCurrentContact()
    {
        PeopleMeeting m({}, false);
        const MeetingPerson ana = m.addContact(QStringLiteral("Ana"));
        auto doc = m.open();
        auto o = listing(false);
        o.currentPerson = ana;
        MeetingPersonPicker picker(*doc, o);
        QCOMPARE(titles(picker), QStringList({"Add new contact"}));
        picker.editButton()->click();
        QCOMPARE(picker.face(), MeetingPersonPicker::Face::editing);
        QCOMPARE(picker.form()->name(), QStringLiteral("Ana"));
    }

    // A contact added while the picker is open is listed without replacing the other rows: a
    // press on one of them still ends in its choice.
    void keeping_data() { keep_check::addRows(pickerKeeping()); }
    // The row is an index into the table. check() gives back a description of what went wrong, and
    // an empty one means the row passed.
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(pickerKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_MeetingPersonPicker)
#include "tst_MeetingPersonPicker.moc"

#include "TaskFixtures.h"
#include "motion/MotionCheck.h"

#include "core/Clock.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHCheckbox.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/meetings/tasks/TaskDatePicker.h"
#include "ui/design/overlays/QHOverlayHost.h"

#include <QCalendarWidget>
#include "ui/meetings/tasks/TaskRow.h"
#include "ui/meetings/tasks/TaskViewKit.h"
#include "ui/meetings/kit/CitationPills.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTest>

using namespace qh;
using namespace qh::test;
using library::TaskItem;
using Origin = TaskItem::Origin::Kind;

namespace {

struct Calls {
    QStringList renames;
    QList<ListClick> selects;
    int toggles = 0;
    bool editing = false;
};

TaskRowInputs inputs(const TaskItem &task, Calls &calls, bool withMeeting = true)
{
    TaskRowInputs in;
    in.task = task;
    in.meetingTitle = QStringLiteral("Weekly sync");
    in.isEditing = calls.editing;
    in.setEditing = [&calls](bool e) { calls.editing = e; };
    in.onRename = [&calls](const QString &t) { calls.renames << t; };
    in.onSelect = [&calls](ListClick c) { calls.selects << c; };
    in.onToggle = [&calls] { ++calls.toggles; };
    if (withMeeting)
        in.onOpenMeeting = [] {};
    in.onOpenSource = [] {};
    return in;
}

QStringList ids(const QList<QHMenuItem> &items)
{
    QStringList out;
    for (const auto &item : items)
        out << item.id();
    return out;
}

// A task row of a meeting's own list (no meeting link, whose underline follows the pointer at
// once) at rest in a window, hovered first when `hovered`; the change is the scene's.
motion_check::Scene rowScene(bool hovered, const std::function<void(TaskRow &)> &change)
{
    auto clock = std::make_shared<ManualClock>();
    TaskRowInputs in;
    in.task = task("k", "Call Bo");
    auto *row = new TaskRow(in, *clock);
    motion_check::Scene scene;
    scene.keep = clock;
    scene.root = motion_check::window(row, {420, 80});
    scene.moves = row;
    if (hovered)
        motion_check::hoverTracker(row)->setHovered(true);
    scene.change = [row, change] { change(*row); };
    return scene;
}

const QList<motion_check::Row> &taskRowMotion()
{
    using motion_check::Row;
    static const QList<Row> table{
        {"task row", "the pointer enters", QHMotion::ease150(), "the hover fill and the More button", QHReducedMotion::Keep,
         [] { return rowScene(false, [](TaskRow &row) { motion_check::hoverTracker(&row)->setHovered(true); }); }},
        {"task row", "the pointer leaves", QHMotion::ease150(), "the hover fill and the More button", QHReducedMotion::Keep,
         [] { return rowScene(true, [](TaskRow &row) { motion_check::hoverTracker(&row)->setHovered(false); }); }},
    };
    return table;
}

} // namespace

class tst_TaskRow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Tab from the field before stands on a chevron button ("Mine", a section's), which wears the
    // kit's ring there; a click's focus draws none. Both of its looks.
    void chevronButtonsWearTheRingOnlyFromTheKeyboard()
    {
        for (const QHButtonStyle &style : {QHButtonStyle{QHButtonStyle::Variant::ghost, QHButtonStyle::Size::sm},
                                           QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm}}) {
            QWidget window;
            auto *row = new QHBoxLayout(&window);
            auto *before = new QLineEdit;
            row->addWidget(before);
            auto *button = tasks::chevronButton(QStringLiteral("Mine"), style, 6);
            row->addWidget(button);
            window.show();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            const QImage rest = button->grab().toImage();
            button->setFocus(Qt::MouseFocusReason);
            QVERIFY(button->hasFocus() && !button->showsFocusRing());
            QCOMPARE(button->grab().toImage(), rest);

            before->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(before, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), button);
            QVERIFY(button->showsFocusRing());
            QVERIFY(button->grab().toImage() != rest);
        }
    }
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // A row's facts are named by their words: runs given again at a refresh (the same, or only
    // restyled) tell a reader nothing, new words are told once.
    void aFactTellsOnlyNewWords_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("restyled");
        QTest::addColumn<int>("told");
        QTest::newRow("same runs") << QStringLiteral("Tomorrow") << false << 0;
        QTest::newRow("restyled") << QStringLiteral("Tomorrow") << true << 0;
        QTest::newRow("new words") << QStringLiteral("Friday") << false << 1;
    }
    void aFactTellsOnlyNewWords()
    {
        QFETCH(QString, words);
        QFETCH(bool, restyled);
        QFETCH(int, told);
        test::AccessibilityEvents events;
        QWidget window;
        auto *fact = new tasks::TaskFactButton(&window);
        fact->setRuns({{QStringLiteral("Due"), QHTextStyle::caption}, {QStringLiteral("Tomorrow"), QHTextStyle::caption}});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        events.clear();
        fact->setRuns({{QStringLiteral("Due"), QHTextStyle::caption}, {words, restyled ? QHTextStyle::body : QHTextStyle::caption}});
        QCOMPARE(events.objects(QAccessible::NameChanged).count(fact), told);
        QCOMPARE(QAccessible::queryAccessibleInterface(fact)->text(QAccessible::Name), QStringLiteral("Due ") + words);
    }

    void rename_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("new text, trimmed") << QStringLiteral("  Call Ana \n") << false << QStringList{"Call Ana"};
        QTest::newRow("same text") << QStringLiteral("Call Bo") << false << QStringList();
        QTest::newRow("same text with spaces") << QStringLiteral("  Call Bo  ") << false << QStringList();
        QTest::newRow("spaces only") << QStringLiteral("   ") << false << QStringList();
        QTest::newRow("escape") << QStringLiteral("Other") << true << QStringList();
    }
    void rename()
    {
        QFETCH(QString, typed);
        QFETCH(bool, escape);
        QFETCH(QStringList, reported);
        ManualClock clock;
        Calls calls;
        TaskRow row(inputs(task("k", "Call Bo"), calls), clock);
        row.show();
        row.title()->onClick(Qt::NoModifier);
        QVERIFY(calls.editing);
        row.setInputs(inputs(task("k", "Call Bo"), calls));
        QVERIFY(row.isRenaming());
        QCOMPARE(row.renameField()->toPlainText(), QStringLiteral("Call Bo"));
        row.renameField()->setPlainText(typed);
        QKeyEvent key(QEvent::KeyPress, escape ? Qt::Key_Escape : Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(row.renameField(), &key);
        row.commitRename(); // the focus loss that follows commits nothing more
        QCOMPARE(calls.renames, reported);
        QVERIFY(!calls.editing && !row.isRenaming());
    }

    // The parent ending the rename (another task's rename started) keeps what was typed, by the
    // same rules as Return; the row is given the ended state before the rename is reported.
    void renameEndedByTheParent_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("new text, trimmed") << QStringLiteral(" Call Ana ") << QStringList{"Call Ana"};
        QTest::newRow("same text") << QStringLiteral("Call Bo") << QStringList();
        QTest::newRow("spaces only") << QStringLiteral("  ") << QStringList();
    }
    void renameEndedByTheParent()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, reported);
        ManualClock clock;
        Calls calls;
        TaskRow row(inputs(task("k", "Call Bo"), calls), clock);
        row.show();
        row.title()->onClick(Qt::NoModifier);
        row.setInputs(inputs(task("k", "Call Bo"), calls));
        QVERIFY(row.isRenaming());
        row.renameField()->setPlainText(typed);
        calls.editing = false;
        row.setInputs(inputs(task("k", "Call Bo"), calls));
        QVERIFY(!row.isRenaming());
        QVERIFY(calls.renames.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(calls.renames, reported);
    }

    // Focus moving elsewhere in the window commits the rename; another window becoming active, or
    // a menu opening over the row, leaves it open with what was typed.
    void renameOutlivesLeavingTheWindow_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("commits");
        QTest::newRow("another view of the window") << int(Qt::MouseFocusReason) << true;
        QTest::newRow("tab") << int(Qt::TabFocusReason) << true;
        QTest::newRow("another window") << int(Qt::ActiveWindowFocusReason) << false;
        QTest::newRow("a menu") << int(Qt::PopupFocusReason) << false;
    }
    void renameOutlivesLeavingTheWindow()
    {
        QFETCH(int, reason);
        QFETCH(bool, commits);
        ManualClock clock;
        Calls calls;
        TaskRow row(inputs(task("k", "Call Bo"), calls), clock);
        row.show();
        row.title()->onClick(Qt::NoModifier);
        row.setInputs(inputs(task("k", "Call Bo"), calls));
        QVERIFY(row.isRenaming());
        row.renameField()->setPlainText(QStringLiteral("Call Ana"));
        QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
        QApplication::sendEvent(row.renameField(), &out);
        QCoreApplication::processEvents();
        QCOMPARE(calls.renames, commits ? QStringList{"Call Ana"} : QStringList());
        QCOMPARE(row.isRenaming(), !commits);
        if (!commits)
            QCOMPARE(row.renameField()->toPlainText(), QStringLiteral("Call Ana"));
    }

    // The rename field carries a style sheet, which takes it off its window's palette: it still
    // writes and selects in the look's colours, not black on the dark look.
    void renameFieldTakesTheLooksColours()
    {
        ManualClock clock;
        Calls calls;
        TaskRow row(inputs(task("k", "Call Bo"), calls), clock);
        AppAppearanceAnchor::pinAppearance(&row, QHAppearance::dark);
        row.show();
        row.title()->onClick(Qt::NoModifier);
        row.setInputs(inputs(task("k", "Call Bo"), calls));
        QVERIFY(row.isRenaming());
        const QPalette palette = row.renameField()->palette();
        QCOMPARE(palette.color(QPalette::Text), QHColor::foreground.resolve(QHAppearance::dark));
        QCOMPARE(palette.color(QPalette::Highlight), QHColor::rowSelected.resolve(QHAppearance::dark));
        QCOMPARE(palette.color(QPalette::HighlightedText), QHColor::foreground.resolve(QHAppearance::dark));
    }

    // The rename field writes in the title's own 16-point style, lines 24 points apart: the text
    // a rename starts from, a line pasted after it, and a text put in whole (pasted over all).
    void renameFieldKeepsTheTitlesLineHeight_data()
    {
        QTest::addColumn<QString>("put");
        QTest::addColumn<QString>("typed");
        QTest::newRow("the task's text") << QString() << QString();
        QTest::newRow("a line pasted on") << QString() << QStringLiteral("\nthen Ana");
        QTest::newRow("put in whole") << QStringLiteral("Call Bo\nand Ana") << QString();
    }
    void renameFieldKeepsTheTitlesLineHeight()
    {
        QFETCH(QString, put);
        QFETCH(QString, typed);
        ManualClock clock;
        Calls calls;
        TaskRow row(inputs(task("k", "Call Bo"), calls), clock);
        row.resize(420, 80);
        row.show();
        row.title()->onClick(Qt::NoModifier);
        row.setInputs(inputs(task("k", "Call Bo"), calls));
        auto *field = row.renameField();
        QVERIFY(field);
        if (!put.isEmpty())
            field->setPlainText(put);
        if (!typed.isEmpty()) {
            field->moveCursor(QTextCursor::End);
            field->insertPlainText(typed);
        }
        QTextDocument *document = field->document();
        int blocks = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next(), ++blocks)
            QCOMPARE(document->documentLayout()->blockBoundingRect(block).height(), 24.0 * block.layout()->lineCount());
        QCOMPARE(blocks, put.isEmpty() && typed.isEmpty() ? 1 : 2);
    }

    void textClicksWithModifiersSelect()
    {
        ManualClock clock;
        Calls calls;
        TaskRow row(inputs(task("k", "Call Bo"), calls), clock);
        row.title()->onClick(Qt::ControlModifier);
        row.title()->onClick(Qt::ControlModifier | Qt::ShiftModifier);
        row.title()->onClick(Qt::ShiftModifier);
        QCOMPARE(calls.selects, (QList<ListClick>{ListClick::Command, ListClick::Command, ListClick::Shift}));
        QVERIFY(!calls.editing);
    }

    // Real clicks: on the row's free space it selects; on the text it renames unless Ctrl or
    // Shift is held; on the check box with Ctrl it selects instead of ticking.
    void clicksThroughTheWindow()
    {
        ManualClock clock;
        Calls calls;
        TaskItem t = task("k", "Call Bo");
        t.origin.kind = Origin::User;
        TaskRow row(inputs(t, calls), clock);
        row.resize(600, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QTest::mouseClick(&row, Qt::LeftButton, Qt::NoModifier, QPoint(590, 50));
        // "Added by you" is words, not a control: clicks on it fall through to the row.
        QWidget *words = row.sourceElement();
        QVERIFY(words && words->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTest::mouseClick(row.checkbox(), Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(calls.toggles, 0);
        QTest::mouseClick(row.title(), Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(calls.selects, (QList<ListClick>{ListClick::Plain, ListClick::Command, ListClick::Shift}));
        QVERIFY(!calls.editing);
        QTest::mouseClick(row.checkbox(), Qt::LeftButton);
        QCOMPARE(calls.toggles, 1);
        QTest::mouseClick(row.title(), Qt::LeftButton);
        QVERIFY(calls.editing);
    }

    // The task's check box is the summary's: a 16-point box at the row's inset, 12 before the
    // text, whose 28-point target reaches over the text's edge.
    void theCheckboxIsTheSmallTaskBox()
    {
        ManualClock clock;
        Calls calls;
        TaskRow row(inputs(task("k", "Call Bo"), calls), clock);
        row.resize(600, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        auto *box = qobject_cast<QHCheckbox *>(row.checkbox());
        QVERIFY(box);
        QCOMPARE(box->size(), QHCheckbox::Size::Small);
        const QRect mark = box->markRect().toRect().translated(box->mapTo(&row, QPoint(0, 0)));
        QCOMPARE(mark.size(), QSize(16, 16));
        QCOMPARE(mark.left(), 10);
        QCOMPARE(row.title()->mapTo(&row, QPoint(0, 0)).x() - (mark.left() + mark.width()), 12);
        // Through the window, so the widget under the point takes the click.
        QTest::mouseClick(row.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(mark.left() + mark.width() + 4, mark.center().y()));
        QCOMPARE(calls.toggles, 1);
        QVERIFY(!calls.editing);
    }

    // Stacked over the text, the box is the row's last child widget; a reader still meets it
    // first, where it stands.
    void theCheckboxIsReadFirst()
    {
        ManualClock clock;
        Calls calls;
        TaskRow row(inputs(task("k", "Call Bo"), calls), clock);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QAccessibleInterface *item = QAccessible::queryAccessibleInterface(&row);
        QVERIFY(item && item->childCount() > 1);
        QAccessibleInterface *first = item->child(0);
        QCOMPARE(first, QAccessible::queryAccessibleInterface(row.checkbox()));
        QCOMPARE(item->indexOfChild(first), 0);
        QCOMPARE(first->parent(), item);
    }

    // The row is the one element a reader lands on as the keys move through the list: it says
    // whether the task is done, as its box does, and a tick from anywhere is heard as it lands.
    void theRowSaysWhetherTheTaskIsDone()
    {
        test::AccessibilityEvents heard;
        ManualClock clock;
        Calls calls;
        TaskItem open = task("k", "Call Bo");
        TaskRow row(inputs(open, calls), clock);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QAccessibleInterface *item = QAccessible::queryAccessibleInterface(&row);
        QVERIFY(item->state().checkable);
        QVERIFY(!item->state().checked);
        TaskItem done = open;
        done.isDone = true;
        row.setInputs(inputs(done, calls));
        QVERIFY(item->state().checked);
        row.setInputs(inputs(done, calls)); // the same task again: nothing to hear
        row.setInputs(inputs(open, calls));
        QVERIFY(!item->state().checked);
        QCOMPARE(heard.stateChanges([](const QAccessible::State &s) { return bool(s.checked); }).count(&row), 2);
    }

    // The time pill keeps its name while the row is given its task again (marked done, a
    // refresh): a reader on it does not hear it again.
    void theTimePillIsNotToldAgainUnchanged_data()
    {
        QTest::addColumn<bool>("done");
        QTest::newRow("marked done") << true;
        QTest::newRow("given again") << false;
    }
    void theTimePillIsNotToldAgainUnchanged()
    {
        QFETCH(bool, done);
        test::AccessibilityEvents events;
        ManualClock clock;
        Calls calls;
        TaskItem said = task("k", "Call Bo");
        said.sourceStart = 65.9;
        said.source = QStringLiteral("m1");
        TaskRow row(inputs(said, calls), clock);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        auto *pill = row.findChild<CitationPillButton *>();
        QVERIFY(pill);
        events.clear();
        TaskItem again = said;
        again.isDone = done;
        row.setInputs(inputs(again, calls));
        QCOMPARE(events.objects(QAccessible::NameChanged).count(pill), 0);
        QCOMPARE(pill->accessibleName(), QStringLiteral("Said at 01:05, show in the transcript"));
    }

    // The text tells a reader it edits the task; it is a button that does, pressed as clicked.
    void readerPressesTheTextToRename()
    {
        ManualClock clock;
        Calls calls;
        TaskRow row(inputs(task("k", "Call Bo"), calls), clock);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QAccessibleInterface *text = QAccessible::queryAccessibleInterface(row.title());
        QVERIFY(text);
        QCOMPARE(text->role(), QAccessible::Button);
        QCOMPARE(text->text(QAccessible::Name), QStringLiteral("Call Bo"));
        QCOMPARE(text->text(QAccessible::Description), QStringLiteral("Edits the task"));
        QAccessibleActionInterface *actions = text->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(calls.editing);
        QVERIFY(calls.selects.isEmpty());
    }

    void facts_data()
    {
        QTest::addColumn<TaskItem>("item");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("source");
        const auto make = [](auto edit) {
            TaskItem t = task("k", "Task");
            edit(t);
            return t;
        };
        QTest::newRow("nobody") << make([](TaskItem &) {}) << "No owner" << "";
        QTest::newRow("named") << make([](TaskItem &t) { t.owner = "Ana"; t.ownerToken = "S1"; }) << "Ana" << "";
        QTest::newRow("token without name") << make([](TaskItem &t) { t.ownerToken = "S1"; }) << "" << "";
        QTest::newRow("mine without name") << make([](TaskItem &t) { t.isMine = true; }) << "" << "";
        QTest::newRow("time") << make([](TaskItem &t) { t.sourceStart = 65.9; t.source = "m1"; }) << "No owner" << "01:05";
        QTest::newRow("hour") << make([](TaskItem &t) { t.sourceStart = 3600; t.source = "m1"; }) << "No owner" << "1:00:00";
        QTest::newRow("notes without time") << make([](TaskItem &t) { t.source = "m1"; }) << "No owner" << "";
        QTest::newRow("by hand") << make([](TaskItem &t) { t.origin.kind = Origin::User; }) << "No owner" << "Added by you";
        QTest::newRow("from notes") << make([](TaskItem &t) { t.origin.kind = Origin::UserNote; }) << "No owner" << "From your notes";
    }
    void facts()
    {
        QFETCH(TaskItem, item);
        QFETCH(QString, owner);
        QFETCH(QString, source);
        ManualClock clock;
        Calls calls;
        TaskRow row(inputs(item, calls), clock);
        QCOMPARE(row.ownerText().value_or(QString()), owner);
        QCOMPARE(row.sourceText().value_or(QString()), source);
    }

    // Where a task came from, when it is words and not the time pill, is read as words: a reader
    // is not told of a button that does nothing. The owner and the day stay buttons that open
    // their menus.
    void theSourceWordsAreNoButton_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("words");
        QTest::newRow("added by hand") << int(Origin::User) << "Added by you";
        QTest::newRow("from my notes") << int(Origin::UserNote) << "From your notes";
    }
    void theSourceWordsAreNoButton()
    {
        QFETCH(int, origin);
        QFETCH(QString, words);
        ManualClock clock;
        Calls calls;
        TaskItem item = task("k", "Task");
        item.origin.kind = Origin(origin);
        TaskRow row(inputs(item, calls), clock);
        QWidget *source = row.sourceElement();
        QVERIFY(source);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(source);
        QCOMPARE(face->role(), QAccessible::StaticText);
        QCOMPARE(face->text(QAccessible::Name), words);
        QVERIFY(!face->actionInterface() || face->actionInterface()->actionNames().isEmpty());
        QCOMPARE(QAccessible::queryAccessibleInterface(row.ownerElement())->role(), QAccessible::Button);
    }

    // The row is one element for a screen reader: it hears the facts as they are drawn, in their
    // order, with the words that tell an overdue or doubtful day and the time pill's own label.
    void readerHearsTheFactsAsDrawn_data()
    {
        QTest::addColumn<TaskItem>("item");
        QTest::addColumn<QString>("heard");
        const auto make = [](auto edit) {
            TaskItem t = task("k", "Task", QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::systemTimeZone()));
            edit(t);
            return t;
        };
        QTest::newRow("overdue") << make([](TaskItem &t) {
            t.dueDay = "2026-03-11";
            t.dueSetByUser = true;
        }) << "Task, No owner, Overdue · %1, From Weekly sync";
        QTest::newRow("check date") << make([](TaskItem &t) { t.dueDay = "2026-03-09"; })
                                    << "Task, No owner, %1 · Check date, From Weekly sync";
        QTest::newRow("time pill") << make([](TaskItem &t) {
            t.owner = "Ana";
            t.ownerToken = "S1";
            t.sourceStart = 65.9;
            t.source = "m1";
        }) << "Task, Ana, Said at 01:05, show in the transcript, From Weekly sync";
    }
    void readerHearsTheFactsAsDrawn()
    {
        QFETCH(TaskItem, item);
        QFETCH(QString, heard);
        ManualClock clock(QDateTime(QDate(2026, 3, 12), QTime(9, 0), QTimeZone::systemTimeZone()));
        Calls calls;
        TaskRow row(inputs(item, calls), clock);
        const auto label = row.dueLabel();
        const QString expected = label ? heard.arg(label->text) : heard;
        QCOMPARE(QAccessible::queryAccessibleInterface(&row)->text(QAccessible::Name), expected);
    }

    void menus()
    {
        ManualClock clock;
        Calls calls;
        TaskItem t = task("k", "Task");
        t.source = QStringLiteral("m1");
        t.ownerToken = QStringLiteral("S1");
        std::vector<library::Voice> voices{{QStringLiteral("S0"), QStringLiteral("You"), true}, {QStringLiteral("S1"), QStringLiteral("Ana"), false}};
        TaskRowInputs in = inputs(t, calls);
        in.voices = voices;
        TaskRow row(in, clock);
        QCOMPARE(ids(row.taskMenuItems()), (QStringList{"done", "edit", "assign", "day", "archive", "source", "open", "divider.delete", "delete"}));
        const auto owners = row.ownerMenuItems();
        QCOMPARE(ids(owners), (QStringList{"header.Assign to", "voice-S0", "voice-S1", "nobody"}));
        QVERIFY(std::get<QHMenuItem::Choice>(owners[2].row).isSelected);
        QVERIFY(!std::get<QHMenuItem::Choice>(owners[3].row).isSelected);
        const auto days = row.dayMenuItems();
        QCOMPARE(ids(days), (QStringList{"header.Date", "today", "tomorrow", "next-week", "pick", "divider.none", "none"}));
        QVERIFY(std::get<QHMenuItem::Choice>(days[6].row).isSelected); // no day, no phrase

        // Without the meeting: no link, no menu item, no accessibility action.
        in = inputs(t, calls, false);
        in.onOpenSource = {};
        row.setInputs(in);
        QCOMPARE(ids(row.taskMenuItems()), (QStringList{"done", "edit", "assign", "day", "archive", "divider.delete", "delete"}));
        QVERIFY(!row.meetingLinkText());
        QCOMPARE(row.actionNames(), (QStringList{"Mark as Done", "Edit", "Archive", "Delete"}));
        // Assistive technology sees one list item carrying the actions, and a check box.
        QAccessibleInterface *item = QAccessible::queryAccessibleInterface(&row);
        QVERIFY(item && item->actionInterface());
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->actionInterface()->actionNames(), row.actionNames() + QStringList{QStringLiteral("Show Menu")});
        item->actionInterface()->doAction(QStringLiteral("Mark as Done"));
        QCOMPARE(calls.toggles, 1);
        QAccessibleInterface *box = QAccessible::queryAccessibleInterface(row.checkbox());
        QCOMPARE(box->role(), QAccessible::CheckBox);
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Task"));
        QCOMPARE(row.moreOpacity(), 0.0);
        TaskRowInputs selected = in;
        selected.isSelected = true;
        row.setInputs(selected);
        QCOMPARE(row.moreOpacity(), 1.0);
    }

    // The "More" button stays lit while its menu is open, the pointer gone into the menu, and
    // goes back to rest when the menu closes.
    void moreButtonIsActiveWhileItsMenuIsOpen()
    {
        ManualClock clock;
        Calls calls;
        QWidget window;
        window.resize(700, 500);
        QHOverlayHost host(&window, clock);
        auto *row = new TaskRow(inputs(task("k", "Call Bo"), calls), clock, &window);
        row->setGeometry(0, 0, 600, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!row->moreButton()->buttonStyle().isActive);
        row->moreButton()->click();
        QTRY_VERIFY(row->showsMenu());
        QVERIFY(row->moreButton()->buttonStyle().isActive);
        QVERIFY(row->moreButton()->isHighlighted());
        row->setShowsMenu(false);
        QTRY_VERIFY(!row->showsMenu());
        QVERIFY(!row->moreButton()->buttonStyle().isActive);
    }

    // The hover fill and the "More" button ease in and out together with the pointer.
    void motion_data() { motion_check::addRows(taskRowMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(taskRowMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A row left on screen past midnight (or through a night's suspend) draws the new day's
    // label, not the one worked out when the list was built.
    void theDayLabelFollowsMidnight_data()
    {
        QTest::addColumn<QString>("dueDay");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("drawnAgain");
        QTest::newRow("tomorrow becomes today") << "2026-03-13" << "Tomorrow" << "Today" << true;
        QTest::newRow("today becomes overdue") << "2026-03-12" << "Today" << "Overdue · Yesterday" << true;
        QTest::newRow("not drawn again") << "2026-03-13" << "Tomorrow" << "Today" << false;
    }
    void theDayLabelFollowsMidnight()
    {
        QFETCH(QString, dueDay);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, drawnAgain);
        ManualClock clock(QDateTime(QDate(2026, 3, 12), QTime(23, 0), QTimeZone::systemTimeZone()));
        Calls calls;
        TaskItem t = task("k", "Task");
        t.dueDay = dueDay;
        t.dueSetByUser = true;
        TaskRow row(inputs(t, calls), clock);
        row.resize(420, 80);
        row.show();
        const auto shown = [&row] {
            auto *day = qobject_cast<tasks::TaskFactButton *>(row.dayElement());
            return day ? day->plainText() : QString();
        };
        QCOMPARE(shown(), before);
        clock.advance(std::chrono::hours(2));
        if (drawnAgain)
            (void)row.grab();
        QCoreApplication::processEvents();
        QCOMPARE(shown(), after);
        QCOMPARE(shown(), row.dueLabel()->state == TaskDueLabel::State::overdue ? "Overdue · " + row.dueLabel()->text
                                                                                : row.dueLabel()->text);
    }

    void datePickerStartsAtTheTasksDay()
    {
        ManualClock clock(QDateTime(QDate(2026, 3, 12), QTime(9, 0), QTimeZone::systemTimeZone()));
        Calls calls;
        TaskItem t = task("k", "Task");
        TaskRow row(inputs(t, calls), clock);
        QCOMPARE(row.datePickerStart(), QDate(2026, 3, 12));
        t.dueDay = QStringLiteral("2026-04-02");
        row.setInputs(inputs(t, calls));
        QCOMPARE(row.datePickerStart(), QDate(2026, 4, 2));
        t.dueDay = QStringLiteral("someday");
        row.setInputs(inputs(t, calls));
        QCOMPARE(row.datePickerStart(), QDate(2026, 3, 12));

        QList<QDate> picked;
        TaskDatePicker picker(QDate(2026, 4, 2), QDate(2026, 3, 12), [&](const QDate &d) { picked << d; });
        picker.show();
        QTest::keyClick(picker.calendar(), Qt::Key_Return);
        QCOMPARE(picked, QList<QDate>{QDate(2026, 4, 2)});
        picker.calendar()->setSelectedDate(QDate(2026, 4, 9));
        picker.setButton()->click();
        QCOMPARE(picked.last(), QDate(2026, 4, 9));
        QCOMPARE(picker.setButton()->text(), QStringLiteral("Set Date"));
    }

    // The days are drawn: a reader hears them as the cells of a table, each by its whole date,
    // today said as today and the chosen day selected, its cell focused while the calendar has
    // the keyboard; pressing a cell chooses its day.
    void monthCalendarSaysItsDays()
    {
        TaskDatePicker picker(QDate(2026, 4, 2), QDate(2026, 4, 8), [](const QDate &) {});
        picker.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        TaskMonthCalendar *calendar = picker.calendar();
        calendar->setFocus();
        QTRY_VERIFY(calendar->hasFocus());
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(calendar);
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->role(), QAccessible::Table);
        QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Date"));
        QCOMPARE(table->text(QAccessible::Value), QStringLiteral("Thursday, April 2, 2026"));
        QAccessibleTableInterface *grid = table->tableInterface();
        QCOMPARE(grid->columnCount(), 7);
        QCOMPARE(grid->rowCount(), 6);
        QCOMPARE(grid->columnDescription(0), QStringLiteral("Sunday"));
        // The week on show starts on Sunday 29 March.
        const auto cell = [&](const QDate &day) {
            const qint64 index = calendar->firstShownDay().daysTo(day);
            return grid->cellAt(int(index / 7), int(index % 7));
        };
        QAccessibleInterface *chosen = cell(QDate(2026, 4, 2));
        QCOMPARE(chosen->role(), QAccessible::Cell);
        QCOMPARE(chosen->text(QAccessible::Name), QStringLiteral("Thursday, April 2, 2026"));
        QVERIFY(chosen->state().selected && chosen->state().focused);
        QCOMPARE(table->focusChild(), chosen);
        QCOMPARE(grid->selectedCells(), QList<QAccessibleInterface *>{chosen});
        QAccessibleInterface *today = cell(QDate(2026, 4, 8));
        QCOMPARE(today->text(QAccessible::Name), QStringLiteral("Wednesday, April 8, 2026, today"));
        QVERIFY(!today->state().selected);
        QCOMPARE(cell(QDate(2026, 3, 29))->text(QAccessible::Name), QStringLiteral("Sunday, March 29, 2026"));
        QCOMPARE(table->indexOfChild(today), table->indexOfChild(chosen) + 6);
        QCOMPARE(today->parent(), table);

        QTest::keyClick(calendar, Qt::Key_Right);
        QVERIFY(!chosen->state().selected);
        QCOMPARE(table->focusChild()->text(QAccessible::Name), QStringLiteral("Friday, April 3, 2026"));
        today->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(calendar->selectedDate(), QDate(2026, 4, 8));
        QVERIFY(today->state().selected && today->state().focused);
        // Another month: the same cells hold its days.
        QTest::keyClick(calendar, Qt::Key_PageDown);
        QCOMPARE(table->focusChild()->text(QAccessible::Name), QStringLiteral("Friday, May 8, 2026"));
        QCOMPARE(table->text(QAccessible::Value), QStringLiteral("Friday, May 8, 2026"));
    }

    // The date picker stands in its popover as a card, and casts the shadow the row's day menu
    // beside it casts.
    void datePickerCastsTheMenusShadow_data()
    {
        QTest::addColumn<bool>("picker");
        QTest::newRow("day menu") << false;
        QTest::newRow("date picker") << true;
    }
    void datePickerCastsTheMenusShadow()
    {
        QFETCH(bool, picker);
        ManualClock clock(QDateTime(QDate(2026, 3, 12), QTime(9, 0), QTimeZone::systemTimeZone()));
        Calls calls;
        QWidget window;
        window.resize(700, 500);
        QHOverlayHost host(&window, clock);
        auto *row = new TaskRow(inputs(task("k", "Call Bo"), calls), clock, &window);
        row->setGeometry(0, 0, 600, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (picker)
            row->setShowsDatePicker(true);
        else
            row->setShowsDayMenu(true);
        QHPopoverPanelFrame *frame = nullptr;
        QTRY_VERIFY((frame = host.popoverLayer()->findChild<QHPopoverPanelFrame *>()) && frame->content());
        QCOMPARE(bool(qobject_cast<TaskDatePicker *>(frame->content())), picker);
        QVERIFY(!frame->shadowMargins().isNull());
    }

    // A screen reader opens the row's menu as the right button does, through "Show Menu".
    void assistiveTechnologyOpensTheMenu()
    {
        ManualClock clock(QDateTime(QDate(2026, 3, 12), QTime(9, 0), QTimeZone::systemTimeZone()));
        Calls calls;
        QWidget window;
        window.resize(700, 500);
        QHOverlayHost host(&window, clock);
        auto *row = new TaskRow(inputs(task("k", "Call Bo"), calls), clock, &window);
        row->setGeometry(0, 0, 600, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface *item = QAccessible::queryAccessibleInterface(row);
        QVERIFY(item && item->actionInterface());
        QVERIFY(item->actionInterface()->actionNames().contains(QStringLiteral("Show Menu")));
        item->actionInterface()->doAction(QStringLiteral("Show Menu"));
        QVERIFY(host.popovers()->current() && host.popovers()->current()->menu);
        QCOMPARE(calls.toggles, 0);
    }

    // The calendar is the design system's own: the month with the kit's chevrons, weeks from
    // the locale's first day, a click or the arrows choose a day, and nothing is picked before
    // Set Date.
    void monthCalendarPicksDays()
    {
        QList<QDate> picked;
        TaskDatePicker picker(QDate(2026, 4, 2), QDate(2026, 3, 12), [&](const QDate &d) { picked << d; });
        picker.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        picker.show();
        TaskMonthCalendar *calendar = picker.calendar();
        QVERIFY(!calendar->findChild<QCalendarWidget *>() && !picker.findChild<QCalendarWidget *>());
        QCOMPARE(calendar->monthTitle(), QStringLiteral("April 2026"));
        QCOMPARE(calendar->previousButton()->iconName(), QHIconName::chevronLeft);
        QCOMPARE(calendar->nextButton()->iconName(), QHIconName::chevronRight);
        // In the United States the week starts on Sunday: 29 March is the first day on show.
        QCOMPARE(calendar->firstShownDay(), QDate(2026, 3, 29));
        QTest::keyClick(calendar, Qt::Key_Down);
        QTest::keyClick(calendar, Qt::Key_Right);
        QCOMPARE(calendar->selectedDate(), QDate(2026, 4, 10));
        QTest::keyClick(calendar, Qt::Key_PageDown);
        QCOMPARE(calendar->selectedDate(), QDate(2026, 5, 10));
        QCOMPARE(calendar->monthTitle(), QStringLiteral("May 2026"));
        calendar->previousButton()->click();
        QCOMPARE(calendar->shownMonth(), QDate(2026, 4, 1));
        QTest::mouseClick(calendar, Qt::LeftButton, {}, calendar->dayRect(QDate(2026, 4, 18)).center());
        QCOMPARE(calendar->selectedDate(), QDate(2026, 4, 18));
        QVERIFY(picked.isEmpty());
        QTest::keyClick(calendar, Qt::Key_Enter);
        QCOMPARE(picked, QList<QDate>{QDate(2026, 4, 18)});
    }
};

QTEST_MAIN(tst_TaskRow)
#include "tst_TaskRow.moc"

#include "SummaryFixture.h"
#include "keeping/KeepCheck.h"

#include "meetings/library/MeetingPeopleStore.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHCollapsible.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/meetings/kit/CitationPills.h"
#include "ui/meetings/kit/MeetingNotesCopies.h"
#include "ui/meetings/people/MeetingMentionButton.h"
#include "ui/meetings/people/MeetingMentionHit.h"
#include "ui/meetings/people/MeetingMentionInteraction.h"
#include "ui/meetings/people/MeetingMentionText.h"
#include "ui/meetings/summary/MeetingSummaryTab.h"
#include "ui/meetings/summary/MeetingSummaryText.h"
#include "ui/meetings/summary/SummaryBlocks.h"
#include "ui/design/controls/QHCheckbox.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QLayout>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace qh;
using namespace qh::test;

namespace {

const QUuid noteID = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

// Notes with every kind of section; the AI wrote the user note's identifier in lower case.
Json fullNotes()
{
    MeetingNotesDocument d = aiNotesDocument(QStringLiteral("g1"), {QStringLiteral("Send the deck"), QStringLiteral("Book the room")});
    auto &n = d.notes;
    n.gist = QStringLiteral("Launch moves to May.");
    n.meetingType = QStringLiteral("planning");
    n.decisions = {{QStringLiteral("Ship in May"), {QStringLiteral("m0")}, {}}, {QString(), {}, {}}};
    MeetingNotesPayload::Section topic;
    topic.heading = QStringLiteral("Budget");
    topic.bullets = {{QStringLiteral("Costs <b>rose</b>"), {}, {QStringLiteral("Mostly travel")}}};
    topic.firstSource = QStringLiteral("m0");
    topic.lastSource = QStringLiteral("m10000");
    MeetingNotesPayload::Section empty;
    n.sections = {topic, empty};
    n.keyFacts = {{QString(), QStringLiteral("10k"), {}}};
    n.quotes = {{QStringLiteral("S1"), QStringLiteral("We can do it"), QStringLiteral("m10000")}};
    n.participants = {{QStringLiteral("S1"), QString(), {}}};
    n.risks = {{QStringLiteral("Vendor delay"), {}, {}}};
    n.userNotes = {{noteID.toString(QUuid::WithoutBraces).toLower(), QStringLiteral("Written against a lower-case id"), {}},
                   {noteID.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("Confirmed by finance"), {}}};
    return d.toJson();
}

// The page's copies, counted.
struct Copies final : MeetingNotesCopies {
    int notes = 0;
    QStringList sections;
    void startCopyNotes() override { ++notes; }
    void startCopySection(const QString &id) override { sections << id; }
};

struct Tab {
    SummaryMeeting m;
    Copies copies;
    std::unique_ptr<MeetingSummaryTab> tab;
    explicit Tab(bool readOnly = false, bool stale = false, MeetingSummaryTab::NotesState state = {true, false}) : m(fullNotes(), stale)
    {
        MeetingUserNote note;
        note.id = noteID;
        note.at = 12;
        note.text = QStringLiteral("Budget");
        QVERIFY(QCoro::waitFor(m.document->saveUserNotes({note}, std::nullopt, QDateTime::currentDateTimeUtc())));
        MeetingSummaryTab::Services services{m.drafts, *m.f.store, m.f.clock, m.pasteboard, m.library, copies};
        services.now = [] {
            const QTimeZone zone("UTC");
            return ActionItemDueLabel::Now{QDateTime(QDate(2026, 10, 29), QTime(9, 0), zone), zone,
                                           QLocale(QLocale::English, QLocale::UnitedStates)};
        };
        if (readOnly) {
            m.f.call([this](MeetingStore &s) { s.markReadOnly(m.id); });
            QCoro::waitFor(m.document->load());
        }
        tab = std::make_unique<MeetingSummaryTab>(*m.document, std::move(services), state);
        tab->resize(960, 1600);
    }
    // The shown parts in the column's order (a part added later is the tab's last child).
    QStringList laidOut() const
    {
        QStringList ids;
        QLayout *column = tab->layout();
        for (int i = 0; column && i < column->count(); ++i)
            if (QWidget *w = column->itemAt(i)->widget(); w && !w->objectName().isEmpty() && !w->isHidden())
                ids << w->objectName();
        return ids;
    }
    QStringList sections() const
    {
        QStringList ids;
        for (QObject *child : tab->children())
            if (auto *w = qobject_cast<QWidget *>(child); w && !w->objectName().isEmpty() && !w->isHidden())
                ids << w->objectName();
        return ids;
    }
};

// Whether a shown row `id` has its box ticked.
bool ticked(const MeetingSummaryTab &tab, const QString &id)
{
    const auto rows = tab.findChildren<QWidget *>(id);
    return std::any_of(rows.begin(), rows.end(), [](QWidget *row) {
        auto *box = row->findChild<QHCheckbox *>();
        return row->isVisibleTo(row->window()) && box && box->isChecked();
    });
}

// Ticks the action item's task in the library, as the page does, and waits until the tab shows it.
void tickInLibrary(MeetingSummaryTab &tab, MeetingsLibrary &library, qsizetype index)
{
    const auto task = tab.task(index);
    if (!task)
        return;
    QCoro::waitFor(library.apply(MeetingTaskChange::done(true), {*task}));
    [[maybe_unused]] const bool shown = QTest::qWaitFor([&tab, index] { return ticked(tab, QStringLiteral("action-%1").arg(index)); });
}

const QList<keep_check::Row> &summaryKeeping()
{
    static const QList<keep_check::Row> table{
        {"summary tab", "another action item is ticked", [] {
             auto t = std::make_shared<Tab>();
             t->m.indexLibrary();
             [[maybe_unused]] const bool indexed = QTest::qWaitFor([&t] { return t->tab->task(0) && t->tab->task(1); });
             // The window owns the view; the rest of the tab's world outlives it.
             MeetingSummaryTab *tab = t->tab.release();
             keep_check::Scene scene;
             scene.keep = t;
             scene.root = keep_check::window(tab, {980, 1000});
             QWidget *row = tab->find(QStringLiteral("action-1"));
             scene.pressed = row ? row->findChild<QHCheckbox *>() : nullptr;
             scene.focused = scene.pressed;
             // The picker of the quoted speaker's mention, in a row the change leaves alone.
             QWidget *quote = tab->find(QStringLiteral("quote-0"));
             auto *hit = quote ? quote->findChild<MeetingMentionHit *>() : nullptr;
             QPointer<MeetingMentionButton> mention = hit ? hit->button() : nullptr;
             scene.openMenu = [mention] {
                 if (!mention || !mention->interaction())
                     return false;
                 mention->openPicker();
                 return mention->interaction()->isOpen();
             };
             scene.menuIsOpen = [mention] { return mention && mention->interaction() && mention->interaction()->isOpen(); };
             MeetingsLibrary *library = &t->m.library;
             scene.publish = [tab, library] { tickInLibrary(*tab, *library, 0); };
             return scene;
         }},
        {"summary section heading", "an action item is ticked", [] {
             auto t = std::make_shared<Tab>();
             t->m.indexLibrary();
             [[maybe_unused]] const bool indexed = QTest::qWaitFor([&t] { return t->tab->task(0) && t->tab->task(1); });
             MeetingSummaryTab *tab = t->tab.release();
             keep_check::Scene scene;
             scene.keep = t;
             scene.root = keep_check::window(tab, {980, 1000});
             // The heading of a section the tick leaves alone: its fold control held and focused.
             QWidget *section = tab->find(QStringLiteral("decisions"));
             auto *heading = section ? section->findChild<SummaryHeading *>() : nullptr;
             scene.pressed = heading ? heading->foldButton() : nullptr;
             scene.focused = scene.pressed;
             if (!scene.pressed)
                 scene.root.reset();
             MeetingsLibrary *library = &t->m.library;
             scene.publish = [tab, library] { tickInLibrary(*tab, *library, 0); };
             return scene;
         }},
    };
    return table;
}

// Notes of `topics` topics of one point each, citing the first line.
Json topicNotes(int topics)
{
    MeetingNotesDocument d = aiNotesDocument(QStringLiteral("g1"), {QStringLiteral("Send the deck")});
    for (int s = 0; s < topics; ++s) {
        MeetingNotesPayload::Section topic;
        topic.heading = QStringLiteral("Topic %1").arg(s);
        topic.bullets = {{QStringLiteral("Point %1").arg(s), {QStringLiteral("m0")}, {}}};
        topic.firstSource = QStringLiteral("m0");
        d.notes.sections.push_back(topic);
    }
    return d.toJson();
}

// Counts the objects given a parent anywhere (each widget built, each layout) while it lives.
struct ChildrenAdded final : QObject {
    int count = 0;
    ChildrenAdded() { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded)
            ++count;
        return false;
    }
};

} // namespace

class tst_MeetingSummaryTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sectionsComeInTheirFixedOrder()
    {
        Tab t;
        // Empty topics, participants without a summary and lists of empty texts take no space.
        QCOMPARE(t.sections(), (QStringList{QStringLiteral("summary-header"), QStringLiteral("lead"), QStringLiteral("next-steps"),
                                            QStringLiteral("decisions"), QStringLiteral("section-0"), QStringLiteral("key-facts"),
                                            QStringLiteral("quotes"), QStringLiteral("risks"), QStringLiteral("your-notes")}));
        QVERIFY(t.tab->find(QStringLiteral("decision-0")));
        QVERIFY(!t.tab->find(QStringLiteral("decision-1")));
        QVERIFY(t.tab->find(QStringLiteral("section-0-0-detail-0")));
        QVERIFY(t.tab->find(QStringLiteral("fact-0"))); // a value without a label still gets a row
        QVERIFY(!t.tab->find(QStringLiteral("participant-0")));
    }

    // A ticked to-do in Your Notes is drawn as any note with mentions is: the person's current
    // name, still usable, only struck through; activating it opens My Notes.
    void aTickedToDoKeepsItsMentions()
    {
        Tab t;
        MeetingUserNote todo;
        todo.id = noteID;
        todo.at = 12;
        todo.kind = MeetingUserNote::Kind::Todo;
        todo.done = true;
        todo.text = QStringLiteral("Ask Someone about it");
        MeetingMentionSpan span;
        span.location = 4;
        span.label = QStringLiteral("Someone");
        span.target = MeetingMentionTarget::forSpeaker(QStringLiteral("S1"));
        span.isExplicit = true;
        todo.mentions = {span};
        QVERIFY(QCoro::waitFor(t.m.document->saveUserNotes({todo}, std::nullopt, QDateTime::currentDateTimeUtc())));
        const QString id = QStringLiteral("your-note-") + noteID.toString(QUuid::WithoutBraces).toUpper();
        const auto shown = [&]() -> MeetingMentionText * {
            QWidget *row = t.tab->find(id);
            auto *text = row ? row->findChild<MeetingMentionText *>() : nullptr;
            return text && text->isStruck() ? text : nullptr;
        };
        QTRY_VERIFY(shown());
        MeetingMentionText *text = shown();
        const QString name = t.m.document->speakerNames()->mentionRun(span.target, span.label, true).text;
        QVERIFY(name != span.label);
        QCOMPARE(text->text(), QStringLiteral("Ask %1 about it").arg(name));
        QVERIFY(text->isInteractive());
        QSignalSpy opened(t.tab.get(), &MeetingSummaryTab::openMyNotesRequested);
        text->activate();
        QCOMPARE(opened.count(), 1);
    }

    // The AI wrote one addition against the note's id in lower case, then one in upper case: the
    // row follows its note with the upper-case one, as My Notes and the copied notes show it.
    void anAdditionFindsItsNoteByTheUpperCaseID()
    {
        Tab t;
        const QString id = QStringLiteral("your-note-") + noteID.toString(QUuid::WithoutBraces).toUpper();
        QVERIFY(t.tab->find(id));
        QWidget *addition = t.tab->find(id + QStringLiteral("-addition"));
        QVERIFY(addition);
        QVERIFY(addition->findChild<AIAdditionStyle *>());
        auto *text = addition->findChild<MeetingSummaryText *>();
        QVERIFY(text);
        QCOMPARE(text->inputs().display, QStringLiteral("Confirmed by finance"));
    }

    void theTopicPillCitesItsFirstLine()
    {
        Tab t;
        QSignalSpy cited(t.tab.get(), &MeetingSummaryTab::cited);
        SummaryHeading *heading = t.tab->heading(QStringLiteral("section-0"));
        QVERIFY(heading);
        auto *pill = heading->findChild<CitationPillButton *>();
        QVERIFY(pill);
        QCOMPARE(pill->text(), QStringLiteral("00:00–00:10"));
        pill->click();
        QCOMPARE(cited.count(), 1);
        QCOMPARE(cited[0][0].toString(), QStringLiteral("m0"));
        QCOMPARE(cited[0][1].toString(), QStringLiteral("section-0"));
    }

    void foldingOneSectionLeavesTheOthers()
    {
        Tab t;
        t.tab->toggleSection(QStringLiteral("decisions"));
        QVERIFY(t.tab->heading(QStringLiteral("decisions"))->isFolded());
        QVERIFY(!t.tab->heading(QStringLiteral("risks"))->isFolded());
        QVERIFY(!t.tab->find(QStringLiteral("decisions"))->findChild<QHCollapsible *>()->isExpanded());
        t.tab->toggleSection(QStringLiteral("decisions"));
        QVERIFY(!t.tab->heading(QStringLiteral("decisions"))->isFolded());
        QVERIFY(t.tab->find(QStringLiteral("decision-0")));
    }

    // The action item's box: 16 points at the row's inset, 12 before the title.
    void theActionBoxStandsAtTheRowsInset()
    {
        Tab t;
        t.tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.tab.get()));
        QWidget *row = t.tab->find(QStringLiteral("action-1"));
        auto *box = row->findChild<QHCheckbox *>();
        QVERIFY(box);
        const QRect mark = box->markRect().toRect().translated(box->mapTo(row, QPoint(0, 0)));
        QTRY_COMPARE(mark.left(), 12); // the row's own inset, as a bullet's marker
        auto *title = row->findChild<MeetingSummaryText *>();
        QVERIFY(title);
        QCOMPARE(title->mapTo(row, QPoint(0, 0)).x() - (mark.left() + mark.width()), 12);
    }

    // Read forward, an action item starts with its box, as it does on screen: a reader hears
    // "check box" first, not after the task, its owner and its day.
    void theActionBoxIsReadFirst()
    {
        Tab t;
        t.tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.tab.get()));
        QWidget *row = t.tab->find(QStringLiteral("action-1"));
        QVERIFY(row);
        QList<QAccessibleInterface *> named;
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface *child = node->child(i);
                if (!child)
                    continue;
                if (!child->text(QAccessible::Name).isEmpty())
                    named << child;
                walk(child);
            }
        };
        walk(QAccessible::queryAccessibleInterface(row));
        QVERIFY(named.size() > 1);
        QCOMPARE(named.first()->role(), QAccessible::CheckBox);
        QCOMPARE(named.first()->text(QAccessible::Name), QStringLiteral("Book the room"));
    }

    // A row's citation pills stand 8 points after the text they cite for.
    void thePillsFollowTheirText_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("decision") << QStringLiteral("decision-0");
        QTest::newRow("quote") << QStringLiteral("quote-0");
    }
    void thePillsFollowTheirText()
    {
        QFETCH(QString, row);
        Tab t;
        t.tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.tab.get()));
        QWidget *shown = t.tab->find(row);
        QVERIFY(shown);
        auto *pills = shown->findChild<MeetingCitationPills *>();
        QVERIFY(pills);
        const auto gap = [pills, shown] {
            const int left = pills->mapTo(shown, QPoint(0, 0)).x();
            int before = -1;
            for (auto *w : pills->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                const int right = w->mapTo(shown, QPoint(w->width(), 0)).x();
                if (w != pills && w->isVisible() && right <= left)
                    before = std::max(before, right);
            }
            return left - before;
        };
        QTRY_COMPARE(gap(), 8);
    }

    // The box takes clicks up to 6 points round what it draws, on every side: the rim before
    // it reaches past the row's own inset, over the row's edge.
    void theActionBoxTakesClicksRoundIt_data()
    {
        QTest::addColumn<QPoint>("offset"); // from the visible box's nearest edge
        QTest::newRow("before") << QPoint(-5, 0);
        QTest::newRow("after") << QPoint(5, 0);
        QTest::newRow("above") << QPoint(0, -5);
        QTest::newRow("below") << QPoint(0, 5);
    }
    void theActionBoxTakesClicksRoundIt()
    {
        QFETCH(QPoint, offset);
        Tab t;
        t.tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.tab.get()));
        QWidget *row = t.tab->find(QStringLiteral("action-1"));
        auto *box = row->findChild<QHCheckbox *>();
        QVERIFY(box);
        QSignalSpy toggled(t.tab.get(), &MeetingSummaryTab::actionToggleRequested);
        const QRect mark = box->markRect().toRect().translated(box->mapTo(t.tab.get(), QPoint(0, 0)));
        QPoint at = mark.center();
        if (offset.x() < 0)
            at.setX(mark.left() + offset.x());
        else if (offset.x() > 0)
            at.setX(mark.right() + offset.x());
        if (offset.y() < 0)
            at.setY(mark.top() + offset.y());
        else if (offset.y() > 0)
            at.setY(mark.bottom() + offset.y());
        // Through the window, so whatever widget stands under the point takes the click.
        QTest::mouseClick(t.tab->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled[0][0].value<qsizetype>(), qsizetype(1));
    }

    void toggleAskingForTheOppositeState()
    {
        Tab t;
        QSignalSpy toggled(t.tab.get(), &MeetingSummaryTab::actionToggleRequested);
        auto *box = t.tab->find(QStringLiteral("action-1"))->findChild<QHCheckbox *>();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Book the room"));
        Q_EMIT box->toggleRequested();
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled[0][0].value<qsizetype>(), qsizetype(1));
        QCOMPARE(toggled[0][1].toBool(), true);
    }

    // The bar along a quote is exactly as tall as the quote and its attribution.
    void theQuoteBarRunsAlongTheQuote()
    {
        Tab t;
        t.tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.tab.get()));
        QWidget *bar = t.tab->find(QStringLiteral("quote-0"))->findChild<QWidget *>(QStringLiteral("quote-bar"));
        QVERIFY(bar);
        QCOMPARE(bar->width(), 4);
        QTRY_COMPARE(bar->height(), bar->parentWidget()->height());
        QVERIFY(bar->height() > 28);
    }

    // Copy Notes and a section's Copy are the page's copies (which save the pending corrections
    // first and say so in a toast); the tab writes no clipboard of its own.
    void copiesAreThePages()
    {
        Tab t;
        QApplication::clipboard()->clear();
        t.tab->findChild<QHIconButton *>(QStringLiteral("copy-notes"))->click();
        Q_EMIT t.tab->heading(QStringLiteral("section-0"))->copyRequested();
        QCOMPARE(t.copies.notes, 1);
        QCOMPARE(t.copies.sections, QStringList{QStringLiteral("section-0")});
        QVERIFY(!QApplication::clipboard()->mimeData() || QApplication::clipboard()->text().isEmpty());
    }

    // An action item that became a task shows the task: ticked in the library, it redraws ticked
    // without the document changing.
    void aTaskTickedInTheLibraryRedraws()
    {
        Tab t;
        t.m.indexLibrary();
        QTRY_VERIFY(t.tab->task(0));
        const library::TaskItem task = *t.tab->task(0);
        QVERIFY(!t.tab->find(QStringLiteral("action-0"))->findChild<QHCheckbox *>()->isChecked());
        auto saving = t.m.library.apply(MeetingTaskChange::done(true), {task});
        QTRY_VERIFY(t.tab->find(QStringLiteral("action-0")) && t.tab->find(QStringLiteral("action-0"))->findChild<QHCheckbox *>()
                    && t.tab->find(QStringLiteral("action-0"))->findChild<QHCheckbox *>()->isChecked());
        // Done, its title is still the summary text that edits in place, struck through.
        auto *title = t.tab->find(QStringLiteral("action-0"))->findChild<MeetingSummaryText *>();
        QVERIFY(title);
        QVERIFY(!title->inputs().readOnly);
        QCOMPARE(title->inputs().color, &QHColor::taskDoneText);
        auto *shown = title->findChild<MeetingMentionText *>();
        QVERIFY(shown && shown->isStruck());
        QCoro::waitFor(saving);
    }

    // A task deleted in a task list takes its action item off the Summary at once, while the
    // library still saves it, and keeps it off once the library has read the meeting again: the
    // deletion is written by the library, so the page's document never hears of it.
    void anActionDeletedAsATaskLeavesAtOnce()
    {
        Tab t;
        t.m.indexLibrary();
        QTRY_VERIFY(t.tab->task(1));
        const library::TaskItem task = *t.tab->task(1);
        auto saving = t.m.library.apply(MeetingTaskChange::of(MeetingTaskChange::Kind::Deleted), {task});
        QVERIFY(t.tab->isDeleted(1));
        QTRY_VERIFY(!t.tab->find(QStringLiteral("action-1")));
        QCoro::waitFor(saving);
        QCoro::waitFor(t.m.library.refreshEdited(t.m.id));
        QVERIFY(!t.m.document->edits().deletedActions.contains(task.key));
        t.tab->rebuild();
        QVERIFY(t.tab->isDeleted(1));
        QVERIFY(!t.tab->find(QStringLiteral("action-1")));
        QVERIFY(t.tab->find(QStringLiteral("action-0")));
        QVERIFY(!t.tab->isDeleted(0));
    }

    // Notes written again are new items: until the library has read them, its tasks (of the
    // earlier notes) are nobody's here, so a row shows its own item and a tick goes to the edits.
    void tasksOfEarlierNotesAreNotTheNewItems()
    {
        Tab t;
        t.m.indexLibrary();
        QTRY_VERIFY(t.tab->task(0));
        t.m.rewriteNotes(aiNotes(QStringLiteral("g2"), {QStringLiteral("Call the printer")}));
        QCoro::waitFor(t.m.document->load());
        QTRY_VERIFY(t.tab->find(QStringLiteral("action-0")) && t.tab->find(QStringLiteral("action-0"))->findChild<QHCheckbox *>()
                    && t.tab->find(QStringLiteral("action-0"))->findChild<QHCheckbox *>()->text() == QStringLiteral("Call the printer"));
        QVERIFY(!t.tab->task(0));
    }

    void keeping_data() { keep_check::addRows(summaryKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(summaryKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Space on an action item's box ticks it through the library; the box stays, ticked, with
    // the keyboard focus, and its title is struck.
    void tickingAnItemKeepsTheFocusOnItsBox()
    {
        Tab t;
        t.m.indexLibrary();
        QTRY_VERIFY(t.tab->task(1));
        std::vector<QCoro::Task<void>> savings;
        connect(t.tab.get(), &MeetingSummaryTab::actionToggleRequested, t.tab.get(), [&t, &savings](qsizetype index, bool done) {
            if (const auto task = t.tab->task(index))
                savings.push_back(t.m.library.apply(MeetingTaskChange::done(done), {*task}));
        });
        t.tab->show();
        t.tab->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(t.tab.get()));
        QPointer<QHCheckbox> box = t.tab->find(QStringLiteral("action-1"))->findChild<QHCheckbox *>();
        box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Space);
        QTRY_VERIFY(ticked(*t.tab, QStringLiteral("action-1")));
        QVERIFY(box);
        QVERIFY(box->isChecked());
        QCOMPARE(QApplication::focusWidget(), box.data());
        QCOMPARE(t.tab->find(QStringLiteral("action-1"))->findChild<QHCheckbox *>(), box.data());
        auto *title = t.tab->find(QStringLiteral("action-1"))->findChild<MeetingSummaryText *>();
        QVERIFY(title);
        QCOMPARE(title->inputs().color, &QHColor::taskDoneText);
        // Ticked again, it asks to be undone from the state it now shows.
        QTest::keyClick(box, Qt::Key_Space);
        QTRY_VERIFY(!box->isChecked());
        QCOMPARE(QApplication::focusWidget(), box.data());
        for (auto &saving : savings)
            QCoro::waitFor(saving);
    }

    // A voice linked to a contact from the summary has the library read the meeting again, so
    // its digest names the voice at once.
    void aLinkedSpeakerReachesTheLibrary()
    {
        Tab t;
        t.m.indexLibrary();
        const MeetingPerson maria =
            t.m.f.people->sync([](MeetingPeopleStore &p) { return p.save(std::nullopt, QStringLiteral("Maria"), std::nullopt); }).value();
        QCoro::waitFor(t.m.document->load());
        // The store's notice of the new person reaches the document on a turn of its own, and
        // a load that meets it leaves the people to the reading that notice starts.
        const auto knowsMaria = [&] {
            const QList<MeetingPerson> &people = t.m.document->people();
            return std::any_of(people.begin(), people.end(), [&](const MeetingPerson &p) { return p.id == maria.id; });
        };
        QTRY_VERIFY(knowsMaria());
        MeetingMentionText *label = nullptr;
        for (auto *text : t.tab->find(QStringLiteral("quote-0"))->findChildren<MeetingMentionText *>())
            if (!text->hits().empty())
                label = text;
        QVERIFY(label);
        std::unique_ptr<MeetingMentionPanel> panel(label->hits().front()->makePanel(nullptr));
        QVERIFY(QCoro::waitFor(panel->select(maria)));
        const auto voices = t.m.library.digests().value(t.m.id).voices;
        QVERIFY2(std::any_of(voices.begin(), voices.end(), [](const library::Voice &v) { return v.label == QLatin1String("Maria"); }),
                 "the digest did not follow the link");
    }

    // A saved correction shows "Edited" beside the piece; the save's reload waits for the open
    // editor instead of closing it under the user.
    void aSavedEditIsMarkedOnceTheEditorCloses()
    {
        Tab t;
        const QString key = MeetingSummaryWiring::fieldKey(MeetingSummaryField::indexed(MeetingSummaryField::Kind::Decision, 0));
        auto *text = t.tab->findChild<MeetingSummaryText *>(key);
        QVERIFY(text);
        text->beginEditing();
        QVERIFY(text->isEditing());
        text->draft()->update(QStringLiteral("Ship in June"));
        QCoro::waitFor(text->draft()->flush());
        QCoro::waitFor(t.m.document->load());
        QCoreApplication::processEvents();
        QVERIFY(t.tab->rebuildPending());
        QVERIFY(text->isEditing()); // still the same editor
        text->endEditing(text->draft().get());
        QTRY_VERIFY(!t.tab->rebuildPending());
        QTRY_VERIFY(t.tab->findChild<MeetingSummaryText *>(key) && t.tab->findChild<MeetingSummaryText *>(key) != text);
        QStringList labels;
        for (auto *label : t.tab->find(QStringLiteral("decision-0"))->findChildren<SummaryLabel *>())
            labels << label->text();
        QCOMPARE(labels, QStringList{QStringLiteral("Edited")});
        QCOMPARE(t.m.stored().decisions[0].text, QStringLiteral("Ship in June"));
    }

    // A corrected quote is no longer the speaker's words: it reads as corrected, attributed to
    // the user's correction instead of the speaker, and carries no "Edited" mark of its own.
    void aCorrectedQuoteSaysWhoseWordsItIs()
    {
        Tab t;
        const QString key = MeetingSummaryWiring::fieldKey(MeetingSummaryField::indexed(MeetingSummaryField::Kind::Quote, 0));
        auto *text = t.tab->findChild<MeetingSummaryText *>(key);
        QVERIFY(text);
        text->beginEditing();
        QVERIFY(text->isEditing());
        text->draft()->update(QStringLiteral("We can do it by June"));
        QCoro::waitFor(text->draft()->flush());
        QCoro::waitFor(t.m.document->load());
        text->endEditing(text->draft().get());
        QTRY_VERIFY(!t.tab->rebuildPending());
        QTRY_VERIFY(t.tab->findChild<MeetingSummaryText *>(key) && t.tab->findChild<MeetingSummaryText *>(key) != text);
        QStringList labels;
        for (auto *label : t.tab->find(QStringLiteral("quote-0"))->findChildren<SummaryLabel *>())
            labels << label->text();
        QCOMPARE(labels, QStringList{QStringLiteral("User correction")});
        const QString speaker = t.m.document->makeSpeakerNames().name(QStringLiteral("S1"));
        for (auto *mention : t.tab->find(QStringLiteral("quote-0"))->findChildren<MeetingMentionText *>())
            QVERIFY2(mention->text() != speaker, "the corrected quote is still attributed to its speaker");
    }

    void aReadOnlyMeetingOnlyShows()
    {
        Tab t(true);
        QVERIFY(t.m.document->isReadOnly());
        // The topic heading is plain text, and no piece opens an editor.
        QVERIFY(!t.tab->heading(QStringLiteral("section-0"))->findChild<MeetingSummaryText *>());
        const auto texts = t.tab->findChildren<MeetingSummaryText *>();
        QVERIFY(!texts.isEmpty());
        for (MeetingSummaryText *text : texts) {
            text->beginEditing();
            QVERIFY(!text->isEditing());
        }
        QVERIFY(t.m.drafts.pending().empty());
    }

    void staleNotesOfferARewrite_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("editable") << false;
        QTest::newRow("read-only") << true;
    }

    void staleNotesOfferARewrite()
    {
        QFETCH(bool, readOnly);
        Tab t(readOnly, true);
        QCOMPARE(t.sections().mid(0, 3), (QStringList{QStringLiteral("summary-header"), QStringLiteral("stale-notice"), QStringLiteral("lead")}));
        QSignalSpy rewrite(t.tab.get(), &MeetingSummaryTab::rewriteRequested);
        auto *update = t.tab->find(QStringLiteral("stale-notice"))->findChild<QHButton *>();
        QVERIFY(update);
        QCOMPARE(update->text(), QStringLiteral("Update Summary"));
        QVERIFY(update->isEnabled());
        update->click();
        QCOMPARE(rewrite.count(), 1);
    }

    // The flexible space between the notice's words and its button has the row's 12 points on
    // both sides of its own 8: the words wrap 32 points short of the button, not 20.
    void theStaleNoticeKeepsItsWordsClearOfTheButton()
    {
        Tab t(false, true);
        t.tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.tab.get()));
        QWidget *notice = t.tab->find(QStringLiteral("stale-notice"));
        QVERIFY(notice);
        auto *words = notice->findChild<SummaryLabel *>();
        auto *update = notice->findChild<QHButton *>();
        QVERIFY(words && update);
        QCOMPARE(words->text(), QStringLiteral("You changed the transcript after these notes were written."));
        QTRY_COMPARE(update->x() - (words->x() + words->width()), 32);
    }

    // Stale notes offer to be written again only where that can start: not with AI notes off
    // or while a notes job is under way (the page shows the job then); while new notes are
    // written nothing can be edited. Once it can start, the offer comes and takes a press.
    void staleNotesWithoutARewriteNow_data()
    {
        QTest::addColumn<bool>("writing");
        QTest::newRow("AI notes off, or a job waiting") << false;
        QTest::newRow("new notes being written") << true;
    }

    void staleNotesWithoutARewriteNow()
    {
        QFETCH(bool, writing);
        Tab t(false, true, {false, writing});
        const auto update = [&t]() -> QHButton * {
            QWidget *notice = t.tab->find(QStringLiteral("stale-notice"));
            return notice ? notice->findChild<QHButton *>() : nullptr;
        };
        QCOMPARE(t.sections().mid(0, 2), (QStringList{QStringLiteral("summary-header"), QStringLiteral("lead")}));
        QVERIFY(!update());
        auto *overview = t.tab->findChild<MeetingSummaryText *>(MeetingSummaryWiring::fieldKey(MeetingSummaryField::overview()));
        QVERIFY(overview);
        overview->beginEditing();
        QCOMPARE(overview->isEditing(), !writing);
        if (overview->isEditing())
            overview->endEditing(overview->draft().get());
        QSignalSpy rewrite(t.tab.get(), &MeetingSummaryTab::rewriteRequested);
        t.tab->setNotesState({true, false});
        // The notice comes between the header and the lead, which stay.
        QCOMPARE(t.laidOut().mid(0, 3), (QStringList{QStringLiteral("summary-header"), QStringLiteral("stale-notice"), QStringLiteral("lead")}));
        QVERIFY(update() && update()->isEnabled());
        update()->click();
        QCOMPARE(rewrite.count(), 1);
        // A job that starts takes the offer away again.
        t.tab->setNotesState({false, false});
        QVERIFY(!update());
    }

    // Notes that grow part by part: the part that came is built, and what was shown stays, the
    // same widgets, none built again, however many rows there are.
    void aPartArrivingBuildsOnlyItsRows()
    {
        QMap<int, int> made;
        for (const int shown : {2, 30}) {
            SummaryMeeting m(topicNotes(shown));
            Copies copies;
            MeetingSummaryTab tab(*m.document, {m.drafts, *m.f.store, m.f.clock, m.pasteboard, m.library, copies}, {true, false});
            tab.resize(960, 1600);
            tab.show();
            QVERIFY(QTest::qWaitForWindowExposed(&tab));
            QList<QPointer<QWidget>> before;
            for (QWidget *w : tab.findChildren<QWidget *>())
                if (w->isVisibleTo(&tab))
                    before << w;
            m.rewriteNotes(topicNotes(shown + 1));
            {
                // Read without telling the tab, so that only the rebuild below is counted.
                const QSignalBlocker quiet(m.document.get());
                QCoro::waitFor(m.document->load());
            }
            ChildrenAdded added;
            tab.rebuild();
            made[shown] = added.count;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QWidget *arrived = tab.find(QStringLiteral("section-%1-0").arg(shown));
            QVERIFY(arrived && arrived->isVisibleTo(&tab));
            for (const QPointer<QWidget> &w : std::as_const(before))
                QVERIFY2(w && w->isVisibleTo(&tab), qPrintable(QStringLiteral("%1 of %2 topics went").arg(w ? w->objectName() : QStringLiteral("a widget")).arg(shown)));
        }
        QVERIFY(made[2] > 0);
        QCOMPARE(made[30], made[2]);
    }

    // A part that arrives while the tab shows is painted where it shows, as a part of the first
    // notes is: the new rows' own requests to be painted are not what paints them.
    void aPartArrivingIsPainted()
    {
        SummaryMeeting m(topicNotes(2));
        Copies copies;
        MeetingSummaryTab tab(*m.document, {m.drafts, *m.f.store, m.f.clock, m.pasteboard, m.library, copies}, {true, false});
        tab.resize(960, 1600);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        struct Painted final : QObject {
            QWidget *tab;
            QSet<QString> painted;
            explicit Painted(QWidget *tab) : tab(tab) { QCoreApplication::instance()->installEventFilter(this); }
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && watched->isWidgetType()) {
                    for (QWidget *w = static_cast<QWidget *>(watched); w && w != tab; w = w->parentWidget())
                        if (!w->objectName().isEmpty())
                            painted << w->objectName();
                }
                return false;
            }
        } paints(&tab);
        m.rewriteNotes(topicNotes(3));
        QCoro::waitFor(m.document->load());
        QTRY_VERIFY(tab.find(QStringLiteral("section-2-0")));
        QTRY_VERIFY(paints.painted.contains(QStringLiteral("section-2-0")));
    }

    // A topic whose own heading or citation changes is built again with the points it kept,
    // which show in it as before; the other topic stays as it was.
    void aRewrittenTopicShowsItsPoints_data()
    {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<bool>("cited");
        QTest::newRow("its heading") << QStringLiteral("Topic 0, costed") << false;
        QTest::newRow("its time") << QStringLiteral("Topic 0") << true;
    }
    void aRewrittenTopicShowsItsPoints()
    {
        QFETCH(QString, heading);
        QFETCH(bool, cited);
        SummaryMeeting m(topicNotes(2));
        Copies copies;
        MeetingSummaryTab tab(*m.document, {m.drafts, *m.f.store, m.f.clock, m.pasteboard, m.library, copies}, {true, false});
        tab.resize(960, 1600);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QPointer<QWidget> topic = tab.find(QStringLiteral("section-0"));
        QPointer<QWidget> other = tab.find(QStringLiteral("section-1"));
        QVERIFY(topic && other);
        MeetingNotesDocument d = MeetingNotesDocument::fromJson(topicNotes(2)).value();
        d.notes.sections[0].heading = heading;
        if (cited)
            d.notes.sections[0].lastSource = QStringLiteral("m10000");
        m.rewriteNotes(d.toJson());
        QCoro::waitFor(m.document->load());
        QTRY_VERIFY(!topic);
        QWidget *point = tab.find(QStringLiteral("section-0-0"));
        QVERIFY(point && point->isVisibleTo(&tab));
        QVERIFY(tab.find(QStringLiteral("section-0"))->isAncestorOf(point));
        const auto texts = point->findChildren<MeetingSummaryText *>();
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first()->inputs().display, QStringLiteral("Point 0"));
        QVERIFY(other && other->isVisibleTo(&tab));
    }

    // A row rewritten as the notes come keeps the pill the user holds: pressed and focused, it
    // is the same button after the rebuild, beside the new text.
    void aRewrittenPointKeepsItsPill_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sources");
        const QStringList one{QStringLiteral("m0")};
        const QStringList two{QStringLiteral("m0"), QStringLiteral("m10000")};
        QTest::newRow("a point's text changes") << QStringLiteral("section-0-0") << QStringLiteral("Point 0, costed") << one;
        QTest::newRow("a source joins a point") << QStringLiteral("section-0-0") << QStringLiteral("Point 0") << two;
        QTest::newRow("an action's title changes") << QStringLiteral("action-0") << QStringLiteral("Send the deck today") << one;
        QTest::newRow("a source joins an action") << QStringLiteral("action-0") << QStringLiteral("Send the deck") << two;
        QTest::newRow("a quote's text changes") << QStringLiteral("quote-0") << QStringLiteral("We ship in May") << one;
        QTest::newRow("a fact's value changes") << QStringLiteral("fact-0") << QStringLiteral("Twelve") << one;
        QTest::newRow("a source joins a fact") << QStringLiteral("fact-0") << QStringLiteral("Ten") << two;
        QTest::newRow("a participant's summary changes") << QStringLiteral("participant-0") << QStringLiteral("Led the review") << one;
    }
    void aRewrittenPointKeepsItsPill()
    {
        QFETCH(QString, row);
        QFETCH(QString, text);
        QFETCH(QStringList, sources);
        // Every kind of row that cites, each citing one line.
        auto notes = [](const QString &row, const QString &text, const QStringList &sources) {
            MeetingNotesDocument d = MeetingNotesDocument::fromJson(topicNotes(2)).value();
            MeetingNotesPayload &p = d.notes;
            p.actionItems[0].sources = {QStringLiteral("m0")};
            p.quotes = {{QStringLiteral("S0"), QStringLiteral("We ship in April"), QStringLiteral("m0")}};
            p.keyFacts = {{QStringLiteral("Seats"), QStringLiteral("Ten"), {QStringLiteral("m0")}}};
            p.participants = {{QStringLiteral("S0"), QStringLiteral("Ran the review"), {QStringLiteral("m0")}}};
            if (row == QLatin1String("section-0-0"))
                p.sections[0].bullets[0] = {text, sources, {}};
            else if (row == QLatin1String("action-0"))
                p.actionItems[0].text = text, p.actionItems[0].sources = sources;
            else if (row == QLatin1String("quote-0"))
                p.quotes[0].text = text;
            else if (row == QLatin1String("fact-0"))
                p.keyFacts[0].value = text, p.keyFacts[0].sources = sources;
            else if (row == QLatin1String("participant-0"))
                p.participants[0].summary = text, p.participants[0].sources = sources;
            return d.toJson();
        };
        SummaryMeeting m(notes({}, {}, {}));
        Copies copies;
        MeetingSummaryTab tab(*m.document, {m.drafts, *m.f.store, m.f.clock, m.pasteboard, m.library, copies}, {true, false});
        tab.resize(960, 1600);
        tab.show();
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        auto pillsOf = [&tab, row] {
            QWidget *shown = tab.find(row);
            return shown ? shown->findChild<MeetingCitationPills *>() : nullptr;
        };
        QVERIFY(pillsOf() && pillsOf()->buttons().size() == 1);
        QPointer<CitationPillButton> held = pillsOf()->buttons().first();
        held->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(held->hasFocus());
        QTest::mousePress(held, Qt::LeftButton, {}, held->rect().center());
        QVERIFY(held->isDown());

        m.rewriteNotes(notes(row, text, sources));
        QCoro::waitFor(m.document->load());
        const auto textShown = [&tab, row, text] {
            QWidget *shown = tab.find(row);
            if (!shown)
                return false;
            for (auto *t : shown->findChildren<MeetingSummaryText *>())
                if (t->isVisibleTo(&tab) && t->inputs().display.contains(text))
                    return true;
            return false;
        };
        QTRY_VERIFY(textShown() && pillsOf()->pills().size() == size_t(sources.size()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY2(held, "the pill was built again");
        QVERIFY(held->isDown() && held->hasFocus() && held->isVisible());
        QCOMPARE(pillsOf()->buttons().first(), held.data());
        QCOMPARE(pillsOf()->buttons().size(), sources.size());
        QTest::mouseRelease(held, Qt::LeftButton, {}, held->rect().center());
    }

    // A speaker named after the notes were written: every row citing their line says the new
    // name, though nothing else of the row changed.
    void aRenamedSpeakerRenamesThePills_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("a topic's point") << QStringLiteral("section-0-0");
        QTest::newRow("the second topic's point") << QStringLiteral("section-1-0");
        QTest::newRow("an action item") << QStringLiteral("action-0");
    }
    void aRenamedSpeakerRenamesThePills()
    {
        QFETCH(QString, row);
        MeetingNotesDocument d = MeetingNotesDocument::fromJson(topicNotes(2)).value();
        d.notes.actionItems[0].sources = {QStringLiteral("m0")};
        SummaryMeeting m(d.toJson());
        Copies copies;
        MeetingSummaryTab tab(*m.document, {m.drafts, *m.f.store, m.f.clock, m.pasteboard, m.library, copies}, {true, false});
        tab.resize(960, 1600);
        tab.show();
        auto spoken = [&tab, row] {
            QWidget *shown = tab.find(row);
            auto *pills = shown ? shown->findChild<MeetingCitationPills *>() : nullptr;
            return pills && pills->pills().size() == 1 ? pills->pills().front().accessibleName : QString();
        };
        QVERIFY(!spoken().isEmpty());
        QVERIFY(!spoken().contains(QStringLiteral("Maria")));

        QCoro::waitFor(m.document->renameSpeaker(QStringLiteral("S0"), QStringLiteral("Maria")));
        QTRY_VERIFY2(spoken().startsWith(QStringLiteral("Maria at ")), qPrintable(spoken()));
    }

    // Notes written again reach the tab before the library has read them: the library's tasks
    // of the earlier notes belong to no row here, so each row shows, and ticks, its own item.
    void aTaskOfEarlierNotesIsNoRowsTask()
    {
        Tab t;
        t.m.indexLibrary();
        QTRY_VERIFY(t.tab->task(0));
        QCoro::waitFor(t.m.library.apply(MeetingTaskChange::done(true), {*t.tab->task(0)}));
        QTRY_VERIFY(ticked(*t.tab, QStringLiteral("action-0")));
        t.m.rewriteNotes(aiNotes(QStringLiteral("g2"), {QStringLiteral("Book the room"), QStringLiteral("Send the deck")}));
        QCoro::waitFor(t.m.document->load());
        const auto title = [&t] {
            QWidget *row = t.tab->find(QStringLiteral("action-0"));
            auto *box = row ? row->findChild<QHCheckbox *>() : nullptr;
            return box ? box->text() : QString();
        };
        QTRY_COMPARE(title(), QStringLiteral("Book the room"));
        QVERIFY(!ticked(*t.tab, QStringLiteral("action-0")));
        QVERIFY(!t.tab->task(0));
    }

    // A note of several lines shows every line, whether it opens My Notes as a whole or keeps
    // its mentions to click.
    void aLongNoteShowsWhole_data()
    {
        QTest::addColumn<bool>("mention");
        QTest::newRow("plain") << false;
        QTest::newRow("with a mention") << true;
    }
    void aLongNoteShowsWhole()
    {
        QFETCH(bool, mention);
        Tab t;
        MeetingUserNote note;
        note.id = noteID;
        note.at = 12;
        note.text = QStringLiteral("Budget ").repeated(60).trimmed();
        if (mention) {
            MeetingMentionSpan span;
            span.label = QStringLiteral("Budget");
            span.target = MeetingMentionTarget::forSpeaker(QStringLiteral("S1"));
            span.isExplicit = true;
            note.mentions = {span};
        }
        QVERIFY(QCoro::waitFor(t.m.document->saveUserNotes({note}, std::nullopt, QDateTime::currentDateTimeUtc())));
        const QString id = QStringLiteral("your-note-") + noteID.toString(QUuid::WithoutBraces).toUpper();
        const auto shown = [&]() -> MeetingMentionText * {
            QWidget *row = t.tab->find(id);
            auto *text = row ? row->findChild<MeetingMentionText *>() : nullptr;
            return text && text->text().endsWith(QStringLiteral("Budget Budget")) && text->isInteractive() == mention ? text : nullptr;
        };
        QTRY_VERIFY(shown());
        t.tab->resize(480, 1600);
        t.tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.tab.get()));
        MeetingMentionText *text = shown();
        QTRY_VERIFY(text->width() < 480 && text->height() >= text->heightForWidth(text->width()));
        QVERIFY(text->height() > 2 * 28);
        // Nothing between the text and its row cuts it.
        for (QWidget *w = text; w != t.tab->find(id); w = w->parentWidget())
            QVERIFY2(w->parentWidget()->height() >= w->geometry().bottom(), w->parentWidget()->metaObject()->className());
        // A click on its last line, away from any mention, opens My Notes.
        QSignalSpy opened(t.tab.get(), &MeetingSummaryTab::openMyNotesRequested);
        QWidget *row = t.tab->find(id);
        const QPoint low(row->width() / 2, row->height() - 8);
        QWidget *under = row->childAt(low) ? row->childAt(low) : row;
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(row, low));
        QCOMPARE(opened.count(), 1);
    }

    // In a read-only meeting a note with a mention is a button, and a screen reader hears the
    // note as it shows: with the person's current name, not the name it was written with.
    void aNoteButtonIsNamedAsItReads()
    {
        Tab t;
        MeetingUserNote note;
        note.id = noteID;
        note.at = 12;
        note.text = QStringLiteral("Ask Someone about it");
        MeetingMentionSpan span;
        span.location = 4;
        span.label = QStringLiteral("Someone");
        span.target = MeetingMentionTarget::forSpeaker(QStringLiteral("S1"));
        span.isExplicit = true;
        note.mentions = {span};
        QVERIFY(QCoro::waitFor(t.m.document->saveUserNotes({note}, std::nullopt, QDateTime::currentDateTimeUtc())));
        t.m.f.call([&t](MeetingStore &s) { s.markReadOnly(t.m.id); });
        QCoro::waitFor(t.m.document->load());
        const QString id = QStringLiteral("your-note-") + noteID.toString(QUuid::WithoutBraces).toUpper();
        const auto button = [&]() -> QAbstractButton * {
            QWidget *row = t.tab->find(id);
            return row ? row->findChild<QAbstractButton *>() : nullptr;
        };
        QTRY_VERIFY(button());
        const QString shown = button()->findChild<MeetingMentionText *>()->text();
        QVERIFY(shown != note.text);
        QCOMPARE(button()->accessibleName(), shown);
    }

    // A to-do that opens My Notes as a whole is heard with its box: a reader tabbing onto the
    // button hears whether it is done, not only its words.
    void aToDoButtonSaysWhetherItIsDone_data()
    {
        // -1: the note's done flag is absent.
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("heard");
        QTest::newRow("done") << 1 << QStringLiteral("Done, Share the timeline");
        QTest::newRow("not done") << 0 << QStringLiteral("Not done, Share the timeline");
        QTest::newRow("never ticked") << -1 << QStringLiteral("Not done, Share the timeline");
    }
    void aToDoButtonSaysWhetherItIsDone()
    {
        QFETCH(int, flag);
        QFETCH(QString, heard);
        const std::optional<bool> done = flag < 0 ? std::nullopt : std::optional<bool>(flag == 1);
        Tab t;
        MeetingUserNote todo;
        todo.id = noteID;
        todo.at = 12;
        todo.kind = MeetingUserNote::Kind::Todo;
        todo.done = done;
        todo.text = QStringLiteral("Share the timeline");
        QVERIFY(QCoro::waitFor(t.m.document->saveUserNotes({todo}, std::nullopt, QDateTime::currentDateTimeUtc())));
        const QString id = QStringLiteral("your-note-") + noteID.toString(QUuid::WithoutBraces).toUpper();
        const auto button = [&]() -> QAbstractButton * {
            QWidget *row = t.tab->find(id);
            auto *text = row ? row->findChild<MeetingMentionText *>() : nullptr;
            return text && text->text() == todo.text && text->isStruck() == done.value_or(false) ? row->findChild<QAbstractButton *>() : nullptr;
        };
        QTRY_VERIFY(button());
        QCOMPARE(button()->accessibleName(), heard);
    }

    void theHeaderTellsReadingTimeAndType()
    {
        Tab t;
        QCOMPARE(t.tab->readingMinutes(), 1);
        QStringList texts;
        for (auto *label : t.tab->find(QStringLiteral("summary-header"))->findChildren<SummaryLabel *>())
            texts << label->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("1 min read"), QStringLiteral("•"), QStringLiteral("Planning")}));
    }
};

QTEST_MAIN(tst_MeetingSummaryTab)
#include "tst_MeetingSummaryTab.moc"

/*
 * Builds sample screens of the meeting summary tab and registers them by name and size in a
 * catalogue. Each builder starts from build(), which writes an invented meeting into a library of
 * its own, opens it as a document and puts the tab over it in a scrolling page. The variants then
 * fold sections, open the overview for editing or make a save fail before handing the page back.
 * Ids, dates and the time used for due labels are fixed, and a state that can't be reached is
 * reported through the context's fail().
 */
#include "ui/meetings/summary/SummaryScreens.h"

#include "core/StoredJson.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/meetings/kit/MeetingNotesCopies.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/meetings/summary/MeetingSummaryTab.h"
#include "ui/meetings/summary/MeetingSummaryText.h"
#include "ui/meetings/summary/SummaryNativeField.h"
#include "ui/screens/ScreenBackdrop.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QDir>
#include <QPainter>
#include <QVBoxLayout>

namespace qh {

namespace {

// The meeting page's content beside the sidebar: 1350 and 1200 wide windows less the sidebar.
constexpr QSize kWide(1110, 850);
// Both sizes leave the same 240 for the sidebar: 1350 - 1110 and 1200 - 960.
constexpr QSize kNarrow(960, 720);

// The order of the lines matters: sampleNotes cites them as m0 to m4, counted from zero, so m3 is
// the deck promised for Friday and m2 is the line quoted word for word. Moving or rewording a line
// means changing those sources too.
MeetingTranscript sampleTranscript()
{
    return screenTranscript({"S0", "S1", "S2"},
                            {{"S1", "The budget for the spring campaign is ten thousand."},
                             {"S0", "Travel is most of it this time."},
                             {"S2", "We can ship the landing page in May."},
                             {"S1", "I will send the deck on Friday."},
                             {"S2", "The vendor may be late with the prints."}},
                            0, 74);
}

MeetingNotesDocument sampleNotes(const QUuid &note)
{
    MeetingNotesDocument d;
    d.generation = QStringLiteral("g1");
    d.generatedAt = json::fromReferenceSeconds(800000000);
    auto &n = d.notes;
    n.language = QStringLiteral("en");
    n.meetingType = QStringLiteral("planning");
    n.title = QStringLiteral("Spring campaign budget");
    n.gist = QStringLiteral("The spring campaign launches in May on a budget of 10k.");
    // The names in double braces are speaker ids, and have to be among those sampleTranscript
    // lists.
    n.overview = QStringLiteral("{{S1}} walked through the budget, most of it travel. {{S2}} can ship the landing page in May; the "
                                "prints may be late.");
    // The two items cover both shapes: one with owner, due text, date and source, and one with
    // only a due text. The meeting is on Tuesday 2026-12-15, so the first item's "Friday" is
    // 2026-12-18.
    n.actionItems = {{std::nullopt, QStringLiteral("Send the campaign deck"), QStringLiteral("S1"), QStringLiteral("Friday"),
                      QStringLiteral("2026-12-18"), {QStringLiteral("m3")}},
                     {std::nullopt, QStringLiteral("Book the photo studio"), std::nullopt, QStringLiteral("next sprint"), std::nullopt, {}}};
    n.decisions = {{QStringLiteral("Launch the landing page in May"), {QStringLiteral("m2")}, {}}};
    MeetingNotesPayload::Section budget;
    budget.heading = QStringLiteral("Budget");
    budget.bullets = {{QStringLiteral("Ten thousand for the whole campaign"), {QStringLiteral("m0")},
                       {QStringLiteral("Travel takes most of it")}}};
    budget.firstSource = QStringLiteral("m0");
    budget.lastSource = QStringLiteral("m1");
    n.sections = {budget};
    n.keyFacts = {{QStringLiteral("Budget"), QStringLiteral("10k"), {QStringLiteral("m0")}}};
    n.quotes = {{QStringLiteral("S2"), QStringLiteral("We can ship the landing page in May."), QStringLiteral("m2")}};
    n.participants = {{QStringLiteral("S1"), QStringLiteral("Owned the budget and the deck."), {QStringLiteral("m0")}}};
    n.risks = {{QStringLiteral("The vendor may deliver the prints late"), {QStringLiteral("m4")}, {}}};
    // Carries the id of the user note that StoredMeeting saves, written without braces and in
    // upper case; the caller passes the same QUuid to both places so that the two belong together.
    n.userNotes = {{note.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("Finance confirmed the 10k."), {QStringLiteral("m0")}}};
    return d;
}

// Copies of the screens go nowhere.
class NoCopies final : public MeetingNotesCopies {
public:
    void startCopyNotes() override {}
    void startCopySection(const QString &) override {}
};

// The sample meeting in a library of its own, opened through the document, with the registry
// of its summary drafts, the meetings library and the clipboard the tab works with.
struct StoredMeeting {
    // The order of these members is a rule: store and meetings are initialised from library, so
    // library has to be declared first. Destruction runs the other way, so drafts and document go
    // before the library they came from.
    ScreenMeetingLibrary library;
    MeetingStore *store;
    MeetingsLibrary meetings;
    ScreenPasteboard pasteboard;
    NoCopies copies;
    std::unique_ptr<MeetingDocument> document;
    MeetingSummaryDrafts drafts;

    explicit StoredMeeting(Clock &clock)
        : library(clock), store(&library.store()), meetings(library.store(), library.people(), clock, QStringLiteral("Ada"))
    {
        MeetingRecord record;
        record.id = QUuid::createUuidV5(QUuid(), QStringLiteral("summary-screens"));
        record.startedAt = QDateTime(QDate(2026, 12, 15), QTime(10, 0), QTimeZone::utc());
        record.title = QStringLiteral("Spring campaign budget");
        record.phase = MeetingPhase::Ready;
        record.notes = MeetingNotesState::Ready;
        // A version 5 id is computed from its name, so each run gives the same one.
        const QUuid note = QUuid::createUuidV5(QUuid(), QStringLiteral("summary-screens-note"));
        // Both files have to be written before the open below, which reads the meeting by its
        // record's id.
        library.write(record, {{QStringLiteral("transcript.json"), sampleTranscript().toJson()},
                               {QStringLiteral("notes.json"), sampleNotes(note).toJson()}});
        document = library.open(record.id, MeetingSummaryWiring::documentHooks());
        MeetingUserNote mine;
        mine.id = note;
        mine.at = 20;
        mine.text = QStringLiteral("Ask finance about the budget");
        MeetingUserNote todo;
        todo.id = QUuid::createUuidV5(QUuid(), QStringLiteral("summary-screens-todo"));
        todo.at = 200;
        todo.kind = MeetingUserNote::Kind::Todo;
        todo.done = true;
        todo.text = QStringLiteral("Share the timeline");
        // Waits for the save to finish, so the notes are in place before a tab is built on the
        // document.
        QCoro::waitFor(document->saveUserNotes({mine, todo}, std::nullopt, QDateTime(QDate(2026, 12, 15), QTime(11, 0), QTimeZone::utc())));
    }
};

struct Built {
    ScreenBackdrop *page;
    MeetingSummaryTab *tab;
    std::shared_ptr<StoredMeeting> meeting;
    QVBoxLayout *column;
};

// The tab and its column are made inside the callback and handed out through the captured locals.
// Callers use both at once, so the callback has to have run by the time scrollingScreen returns.
Built build(ScreenContext &context)
{
    auto meeting = std::make_shared<StoredMeeting>(context.clock());
    MeetingSummaryTab *tab = nullptr;
    QVBoxLayout *column = nullptr;
    ScreenBackdrop *page = scrollingScreen(context.clock(), meeting, QMargins(28, 24, 28, 40), [&](QWidget *content, QVBoxLayout *c) {
        MeetingSummaryTab::Services services{meeting->drafts, *meeting->store, context.clock(), meeting->pasteboard, meeting->meetings,
                                             meeting->copies};
        // A fixed time, UTC and US English keep the due labels independent of the machine's clock,
        // zone and language.
        services.now = [] {
            return ActionItemDueLabel::Now{ScreenContext::fixedNow(), QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)};
        };
        tab = new MeetingSummaryTab(*meeting->document, std::move(services), {true, false}, content);
        c->addWidget(tab);
        column = c;
    });
    return {page, tab, meeting, column};
}

QWidget *summary(ScreenContext &context)
{
    return build(context).page;
}

QWidget *summaryFolded(ScreenContext &context)
{
    Built b = build(context);
    b.tab->toggleSection(QStringLiteral("next-steps"));
    // Sections are keyed by position from zero, and sampleNotes has a single one, "Budget". The
    // call flips the state, so a section that began folded would open here.
    b.tab->toggleSection(QStringLiteral("section-0"));
    return b.page;
}

QWidget *summaryEditing(ScreenContext &context)
{
    Built b = build(context);
    MeetingSummaryTab *tab = b.tab;
    // Editing takes focus, so it begins only once the page is shown; the work is queued here and
    // the page returned first.
    context.afterShown([tab, &context] {
        auto *text = tab->findChild<MeetingSummaryText *>(MeetingSummaryWiring::fieldKey(MeetingSummaryField::overview()));
        if (!text) {
            context.fail(QStringLiteral("no overview text"));
            return;
        }
        text->beginEditing();
        // beginEditing reports nothing here, so the presence of an editor is the test that it
        // worked.
        if (!text->editor()) {
            context.fail(QStringLiteral("the overview did not open for editing"));
            return;
        }
        text->editor()->textView()->moveCursor(QTextCursor::End);
    });
    return b.page;
}

QWidget *summarySaveFailure(ScreenContext &context)
{
    Built b = build(context);
    auto meeting = b.meeting;
    SummaryEditing editing{meeting->document.get(), &meeting->drafts, meeting->store, &context.clock(), &meeting->meetings};
    auto draft = editing.begin(MeetingSummaryField::overview());
    auto *status = new MeetingSummarySaveStatus(meeting->drafts, *meeting->document, meeting->pasteboard);
    // Index 0 puts the status above the tab, which build() had already added to this column.
    b.column->insertWidget(0, status);
    if (draft) {
        // A folder where the edits file goes: the write fails as a full disk would.
        const QString edits = meeting->store->meetingFile(meeting->document->id(), QStringLiteral("edits.json"));
        // The file has to go first, since mkpath can't make a folder where a file of that name
        // stands. The inner folder keeps "edits.json" from being empty, so it can't simply be
        // removed or replaced as an empty folder could.
        QFile::remove(edits);
        QDir().mkpath(edits + QStringLiteral("/inside"));
        draft->update(QStringLiteral("Maria walked through the budget; travel is most of it. The landing page ships in May."));
        // The update alone may not have reached the disk; waiting for the flush makes the outcome
        // known before failure() is asked below.
        QCoro::waitFor(draft->flush());
    }
    // A draft that never began and a save that went through both count as failing to show this
    // state; the page is still returned.
    if (!draft || !draft->failure())
        context.fail(QStringLiteral("the save did not fail"));
    return b.page;
}

} // namespace

// The functions themselves are passed, not pages, so one builder can serve two sizes, as summary
// does for the wide and narrow entries.
void registerSummaryScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("meeting-summary"), kWide, summary);
    catalogue.add(QStringLiteral("meeting-summary-narrow"), kNarrow, summary);
    catalogue.add(QStringLiteral("meeting-summary-folded"), kWide, summaryFolded);
    catalogue.add(QStringLiteral("meeting-summary-editing"), kNarrow, summaryEditing);
    catalogue.add(QStringLiteral("meeting-summary-save-failure"), kWide, summarySaveFailure);
}

} // namespace qh

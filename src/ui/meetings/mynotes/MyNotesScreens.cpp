#include "ui/meetings/mynotes/MyNotesScreens.h"

#include "core/StoredJson.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/meetings/mynotes/LiveNotesTab.h"
#include "ui/meetings/mynotes/MyNotesEditor.h"
#include "ui/meetings/mynotes/MyNotesEditorModel.h"
#include "ui/meetings/mynotes/MyNotesLineRow.h"
#include "ui/meetings/people/MeetingNoteMentionInput.h"
#include "ui/screens/ScreenBackdrop.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace qh {

namespace {

// The meeting page's content beside the sidebar: 1350 and 1200 wide windows less the sidebar.
constexpr QSize kWide(1110, 850);
constexpr QSize kNarrow(960, 720);

const QDateTime kStart(QDate(2026, 12, 15), QTime(10, 0), QTimeZone::utc());

QUuid fixedID(const char *name)
{
    return QUuid::createUuidV5(QUuid(), QString::fromLatin1(name));
}

MeetingTranscript sampleTranscript()
{
    return screenTranscript({"S0", "S1"},
                            {{"S1", "Finance signed off on ten thousand for the campaign."},
                             {"S0", "Then travel takes most of it."},
                             {"S1", "The studio can take us on the twelfth."}},
                            40, 130);
}

MeetingUserNote note(const char *id, double at, const QString &text, MeetingUserNote::Kind kind = MeetingUserNote::Kind::Text,
                     std::optional<bool> done = std::nullopt)
{
    MeetingUserNote n;
    n.id = fixedID(id);
    n.at = at;
    n.text = text;
    n.kind = kind;
    n.done = done;
    return n;
}

// A finished meeting of 42 minutes in a library of its own, opened through the document, with
// the meetings library and the clipboard the editor works with.
struct StoredMeeting {
    ScreenMeetingLibrary library;
    MeetingsLibrary meetings;
    ScreenPasteboard pasteboard;
    std::unique_ptr<MeetingDocument> document;

    StoredMeeting(Clock &clock, bool withNotes) : library(clock), meetings(library.store(), library.people(), clock, QStringLiteral("Ada"))
    {
        MeetingRecord record;
        record.id = fixedID("my-notes-screens");
        record.startedAt = kStart;
        record.title = QStringLiteral("Spring campaign budget");
        record.phase = MeetingPhase::Ready;
        record.notes = MeetingNotesState::Ready;
        record.durationSeconds = 2520;
        MeetingNotesDocument ai;
        ai.generation = QStringLiteral("g1");
        ai.generatedAt = json::fromReferenceSeconds(800000000);
        ai.notes.language = QStringLiteral("en");
        ai.notes.title = record.title.value_or(QString());
        ai.notes.userNotes = {{fixedID("budget").toString(QUuid::WithoutBraces).toUpper(),
                               QStringLiteral("{{S1}} said finance signed off on ten thousand."), {QStringLiteral("m0")}},
                              {fixedID("studio").toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("The studio is free on the twelfth."),
                               {QStringLiteral("m2")}}};
        MeetingEdits edits;
        edits.speakerNames.insert(QStringLiteral("S1"), QStringLiteral("Maria"));
        // Edited after the notes were written: the offer to update the summary shows.
        edits.userNotesEditedAt = kStart.addSecs(3600);
        std::vector<std::pair<QString, meetingjson::Json>> files{{QStringLiteral("transcript.json"), sampleTranscript().toJson()},
                                                                 {QStringLiteral("notes.json"), ai.toJson()}};
        if (withNotes) {
            files.emplace_back(QStringLiteral("edits.json"), edits.toJson());
            MeetingUserNote mention = note("mention", 410, QStringLiteral("Ask Maria about the prints"));
            MeetingMentionSpan span;
            span.location = 4;
            span.label = QStringLiteral("Maria");
            span.target.speaker = QStringLiteral("S1");
            span.isExplicit = true;
            mention.mentions = {span};
            std::vector<MeetingUserNote> notes{note("heading", 30, QStringLiteral("Budget"), MeetingUserNote::Kind::Heading),
                                               note("budget", 45, QStringLiteral("Ten thousand in total?"), MeetingUserNote::Kind::Bullet),
                                               note("travel", 170, QStringLiteral("Travel is most of it"), MeetingUserNote::Kind::Bullet),
                                               note("studio", 300, QStringLiteral("Book the photo studio"), MeetingUserNote::Kind::Todo, true),
                                               mention,
                                               note("deck", 3725, QStringLiteral("Send the deck to finance"), MeetingUserNote::Kind::Todo, false)};
            MeetingUserNote after = note("after", 2520, QStringLiteral("Follow up with the vendor next week"));
            after.addedAfter = true;
            notes.push_back(after);
            files.emplace_back(MeetingUserNote::fileName, MeetingUserNote::listToJson(notes));
        }
        library.write(record, files);
        document = library.open(record.id);
    }
};

// The page's ground with its scrolling column; the views go before what they show.
ScreenBackdrop *pageAround(ScreenContext &context, std::shared_ptr<void> keep, const std::function<QWidget *(QWidget *)> &content)
{
    return scrollingScreen(context.clock(), std::move(keep), QMargins(28, 24, 28, 40),
                           [&content](QWidget *inner, QVBoxLayout *column) { column->addWidget(content(inner)); });
}

MyNotesEditor *editorIn(QWidget *page)
{
    return page->findChild<MyNotesEditor *>();
}

QWidget *editorScreen(ScreenContext &context, bool withNotes)
{
    auto meeting = std::make_shared<StoredMeeting>(context.clock(), withNotes);
    MeetingDocument *document = meeting->document.get();
    StoredMeeting *stored = meeting.get();
    return pageAround(context, meeting, [&context, document, stored](QWidget *parent) {
        MeetingCitedLineLookup lookup = [document](const QString &source) -> std::optional<MeetingCitedLine> {
            const auto line = document->line(source);
            return line ? std::optional(MeetingCitedLine{line->speaker, line->start, line->text}) : std::nullopt;
        };
        auto *editor = new MyNotesEditor(*document, lookup, context.clock(), stored->pasteboard, stored->meetings, parent);
        editor->setCanRewrite(true);
        return editor;
    });
}

QWidget *empty(ScreenContext &context)
{
    return editorScreen(context, false);
}

QWidget *withNotes(ScreenContext &context)
{
    return editorScreen(context, true);
}

QWidget *editingMention(ScreenContext &context)
{
    QWidget *page = editorScreen(context, true);
    MyNotesEditor *editor = editorIn(page);
    context.afterShown([editor, &context] {
        MyNotesLineRow *row = editor->row(fixedID("mention"));
        if (!row) {
            context.fail(QStringLiteral("no line with a mention"));
            return;
        }
        editor->model()->focus(fixedID("mention"), true);
        NoteMentionTextView *view = row->input()->textView();
        if (!view) {
            context.fail(QStringLiteral("the line has no text view"));
            return;
        }
        view->setFocus();
        view->moveCursor(QTextCursor::End);
        // A second mention under way: the person picker opens on the query.
        QTest::keyClicks(view, QStringLiteral(" with @Ma"));
    });
    return page;
}

// The notepad of the meeting being recorded, with lines typed at several moments.
struct LiveMeeting {
    ScreenMeetingLibrary library;
    QDateTime now = kStart;
    std::unique_ptr<MeetingNotepad> notepad;

    explicit LiveMeeting(Clock &clock) : library(clock)
    {
        notepad = std::make_unique<MeetingNotepad>(library.store(), clock, [this] { return now; });
        notepad->start(fixedID("live-screens"), kStart, QStringLiteral("Spring campaign budget"));
        const std::vector<std::pair<int, const char *>> typed{{25, "# Budget"}, {62, "* Ten thousand in total?"},
                                                              {140, "Travel is most of it"}, {305, "[x] Book the photo studio"},
                                                              {410, "[ ] Send the deck to finance"}};
        QUuid line = notepad->lines().back().id;
        bool first = true;
        for (const auto &[seconds, text] : typed) {
            if (!first)
                line = *notepad->insertLine(line);
            first = false;
            now = kStart.addSecs(seconds);
            notepad->setText(QString::fromUtf8(text), line);
        }
    }
};

QWidget *live(ScreenContext &context)
{
    auto meeting = std::make_shared<LiveMeeting>(context.clock());
    MeetingsLibrary::LastTime last;
    last.meetingID = fixedID("last-time");
    last.date = QDateTime(QDate(2026, 12, 8), QTime(10, 0), QTimeZone::utc());
    last.tasks = {QStringLiteral("Draft the campaign brief"), QStringLiteral("Ask the vendor for a print quote")};
    last.questions = {QStringLiteral("Do we need a second photographer?")};
    MeetingNotepad *notepad = meeting->notepad.get();
    return pageAround(context, meeting, [notepad, last](QWidget *parent) { return new LiveNotesTab(*notepad, last, parent); });
}

} // namespace

void registerMyNotesScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("meeting-my-notes-empty"), kWide, empty);
    catalogue.add(QStringLiteral("meeting-my-notes-empty-narrow"), kNarrow, empty);
    catalogue.add(QStringLiteral("meeting-my-notes"), kWide, withNotes);
    catalogue.add(QStringLiteral("meeting-my-notes-narrow"), kNarrow, withNotes);
    catalogue.add(QStringLiteral("meeting-my-notes-mention"), kWide, editingMention);
    catalogue.add(QStringLiteral("meeting-my-notes-mention-narrow"), kNarrow, editingMention);
    catalogue.add(QStringLiteral("meeting-live-notes"), kWide, live);
    catalogue.add(QStringLiteral("meeting-live-notes-narrow"), kNarrow, live);
}

} // namespace qh

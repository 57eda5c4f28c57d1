/*
 * Builds the pages behind the catalogue entries for the transcript tab, the processing card and
 * the notes banners. registerTranscriptScreens pairs a name and a size with a builder that takes a
 * ScreenContext and returns a page. The tab builders start from sampleInputs and go through
 * tabScreen, except transcriptContact, which stores the sample in a library and lets the tab
 * follow the opened document. Builders that open something inside a row do it in afterShown and
 * report a missing row through context.fail. The card and banner builders fill plain status values
 * and hand them to cardSheet.
 */
#include "ui/meetings/transcript/TranscriptScreens.h"

#include "ai/AiAvailability.h"
#include "core/StoredJson.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/meetings/transcript/MeetingProcessingCard.h"
#include "ui/meetings/transcript/MeetingTranscriptTab.h"
#include "ui/meetings/transcript/TranscriptBubble.h"
#include "ui/meetings/transcript/TranscriptEditActions.h"
#include "ui/meetings/transcript/TranscriptRows.h"
#include "ui/screens/ScreenBackdrop.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qh {

namespace {

// The meeting page's content beside the sidebar: 1350 and 1200 wide windows less the sidebar.
constexpr QSize kWide(1110, 850);
// Both sizes leave 240 for the sidebar: 1350 - 240 = 1110 and 1200 - 240 = 960.
constexpr QSize kNarrow(960, 720);
// Left, top, right, bottom: the sides take 80 together, which leaves the tab at most 1030 of the
// wide size and 880 of the narrow one.
constexpr QMargins kColumnMargins(40, 24, 40, 40);

// Lays the lines end to end on a computed timeline, so ids, starts and ends come out the same on
// each run.
MeetingTranscript sampleTranscript()
{
    // The lines below use just these three speaker ids; a line by a new voice needs its id added
    // here too.
    MeetingTranscript t = screenTranscriptOfSpeakers({"S0", "S1", "S2"});
    // Other functions pick lines by position: 1 is playing, 3 removed, 5 reworded, 4 opens a run
    // of S2, and 6 is the one being edited. Inserting or reordering lines moves those choices, so
    // add new ones at the end or adjust the indexes.
    const std::vector<std::pair<const char *, const char *>> lines = {
        {"S1", "Okay, let's get started. The main thing today is the budget for the spring campaign."},
        {"S1", "Finance came back with a number that's lower than we hoped."},
        {"S0", "How much lower are we talking?"},
        {"S1", "About fifteen percent under what we asked for."},
        {"S2", "That changes the media plan quite a bit. We'd have to drop one of the three channels."},
        {"S2", "Probably the outdoor placements, they're the most expensive per impression."},
        {"S0", "Before we cut anything, can we look at the résumé of last year's results?"},
        {"S1", "Sure. Outdoor drove a lot of the awareness lift, so I'm hesitant to drop it."},
        {"S2", "Then the budget has to come from somewhere else. Maybe fewer video spots."},
        {"S0", "Let me draft two versions and we compare them on Thursday."},
        {"S1", "Great. Tom, can you send the numbers from the last campaign?"},
        {"S2", "Yes, I'll send them this afternoon."},
        {"S0", "And I'll book a room for Thursday morning."},
        {"S1", "Perfect. Anything else on the budget before we move on?"},
    };
    // Seconds from the start of the recording; holds the start of the line being built, then moves
    // on to the next.
    double at = 4;
    for (size_t i = 0; i < lines.size(); ++i) {
        MeetingTranscript::Utterance u;
        // The id is the start in milliseconds: 4 gives "m4000" and 8.5 gives "m8500". Starts are
        // multiples of half a second, so the cast drops nothing, and they rise from line to line,
        // so no two ids are alike. The edits are keyed by these ids.
        u.id = QStringLiteral("m%1").arg(qint64(at * 1000));
        u.speaker = QString::fromLatin1(lines[i].first);
        u.start = at;
        u.end = at + 3 + double(i % 4) * 2.5;
        // UTF-8 here, unlike the plain ASCII speaker ids, because one line holds accented letters
        // that Latin-1 decoding would garble.
        u.text = QString::fromUtf8(lines[i].second);
        t.utterances.push_back(u);
        at = u.end + 1.5;
    }
    return t;
}

// The speaker names are set either way; withEdits adds just the edits to single lines. Callers may
// change the result before passing it on, but must rebuild names if they touch the transcript's
// speakers or the edits.
MeetingTranscriptTab::Inputs sampleInputs(bool withEdits)
{
    MeetingTranscriptTab::Inputs in;
    in.transcript = sampleTranscript();
    in.edits.speakerNames.insert(QStringLiteral("S1"), QStringLiteral("Maria Lopez"));
    in.edits.speakerNames.insert(QStringLiteral("S2"), QStringLiteral("Tom Becker"));
    if (withEdits) {
        const auto &u = in.transcript.utterances;
        // Line edits are keyed by utterance id, not by position: u[3] is stored as "m25000". The
        // stored transcript keeps its line and text, and the edit lies over it.
        in.edits.removedUtterances.insert(u[3].id);
        in.edits.utteranceText.insert(u[5].id, QStringLiteral("Probably the outdoor placements, they cost the most per impression."));
        in.edits.utteranceSpeakers.insert(u[9].id, QStringLiteral("S0"));
    }
    // Built after the edits are filled in, since the names are worked out from the transcript and
    // the edits passed here.
    in.names.emplace(in.transcript, in.edits, QStringLiteral("Ada"), MeetingSpeakerNames::Labels::standard(), QList<MeetingPerson>{});
    in.canPlay = true;
    // Playback is named by utterance id too: this is the second line, "m8500".
    in.playing = in.transcript.utterances[1].id;
    in.nameSuggestions = {QStringLiteral("Maria Lopez"), QStringLiteral("Tom Becker"), QStringLiteral("Priya Raman"),
                          QStringLiteral("Jonas Berg")};
    // A name heard for a voice is kept apart from the name given in the edits, so S2 has both.
    in.heardNames.insert(QStringLiteral("S2"), QStringLiteral("Tom"));
    return in;
}

// The page goes back to the catalogue; the tab inside it is what the builders go on to drive. Both
// are plain pointers, and the tab lives in the page's content widget.
struct TabScreen {
    QWidget *page;
    MeetingTranscriptTab *tab;
};

// Takes the inputs by value and moves them into the tab, so callers read them back through
// tab->inputs() afterwards. An empty query leaves find untouched.
TabScreen tabScreen(ScreenContext &context, MeetingTranscriptTab::Inputs inputs, const QString &query = {})
{
    MeetingTranscriptTab *tab = nullptr;
    // Shared rather than a local object: the tab is built on *clipboard and outlives this
    // function, so the pointer is handed to scrollingScreen as well.
    auto clipboard = std::make_shared<ScreenPasteboard>();
    // The callback fills in `tab` through its reference capture and has to run before
    // scrollingScreen returns, because the lines below use the pointer. It moves the inputs out,
    // so it can run just once.
    ScreenBackdrop *page = scrollingScreen(context.clock(), clipboard, kColumnMargins, [&](QWidget *content, QVBoxLayout *column) {
        tab = new MeetingTranscriptTab(std::move(inputs), nullptr, {}, *clipboard, content, context.clock(),
                                       QLocale(QLocale::English, QLocale::UnitedStates));
        column->addWidget(tab);
    });
    if (!query.isEmpty())
        tab->setQuery(query);
    return {page, tab};
}

QWidget *transcriptFind(ScreenContext &context)
{
    auto screen = tabScreen(context, sampleInputs(true), QStringLiteral("budget"));
    // The query has to be set first, which tabScreen has done by now: stepping moves among its
    // matches.
    screen.tab->stepFind(true);
    return screen.page;
}

QWidget *transcriptFiltered(ScreenContext &context)
{
    auto in = sampleInputs(true);
    in.filter = QStringLiteral("S1");
    return tabScreen(context, std::move(in)).page;
}

// The other voices could not be told apart and nobody named them: one "Everyone else", and the
// notice that says so.
QWidget *transcriptVoicesTogether(ScreenContext &context)
{
    MeetingTranscriptTab::Inputs in = sampleInputs(false);
    in.transcript.speakersSeparated = false;
    // TranscriptRuns folds unseparated voices together when they share a name. With their names
    // gone S1 and S2 both fall back to the same one; leaving either name in place would keep them
    // apart.
    in.edits.speakerNames.clear();
    in.heardNames.clear();
    // Replaces the names sampleInputs built while S1 and S2 were still named; it has to follow the
    // changes above.
    in.names.emplace(in.transcript, in.edits, QStringLiteral("Ada"), MeetingSpeakerNames::Labels::standard(), QList<MeetingPerson>{});
    return tabScreen(context, std::move(in)).page;
}

// The sample with its edits, `open` applied to the bubble of line `index` once shown.
QWidget *bubbleScreen(ScreenContext &context, size_t index, const char *missing, void (*open)(TranscriptBubble &))
{
    auto screen = tabScreen(context, sampleInputs(true));
    // Read from the tab because the inputs were moved into it. The id is copied, so the callback
    // doesn't depend on a reference into the transcript.
    const QString line = screen.tab->inputs().transcript.utterances[index].id;
    MeetingTranscriptTab *tab = screen.tab;
    // Runs later, after this function has returned: its locals are captured by value, and just the
    // context, which belongs to the caller, by reference.
    context.afterShown([tab, line, missing, open, &context] {
        TranscriptLineRow *row = tab->row(line);
        if (!row || !row->bubble())
            return context.fail(QString::fromLatin1(missing));
        open(*row->bubble());
    });
    return screen.page;
}

QWidget *transcriptOriginal(ScreenContext &context)
{
    return bubbleScreen(context, 5, "the edited line has no bubble", [](TranscriptBubble &b) { b.setShowsOriginal(true); });
}

QWidget *transcriptEditing(ScreenContext &context)
{
    return bubbleScreen(context, 6, "the line has no bubble", [](TranscriptBubble &b) { b.startEditing(); });
}

QWidget *transcriptLineMenu(ScreenContext &context)
{
    return bubbleScreen(context, 5, "the line has no bubble", [](TranscriptBubble &b) { b.setShowsMenu(true); });
}

// The fifth line's run header once shown, with `open` applied to its speaker label.
QWidget *speakerLabelScreen(ScreenContext &context, bool edited, void (SpeakerLabel::*open)(bool))
{
    auto screen = tabScreen(context, sampleInputs(edited));
    MeetingTranscriptTab *tab = screen.tab;
    const QString line = tab->inputs().transcript.utterances[4].id;
    context.afterShown([tab, line, open, &context] {
        TranscriptLineRow *row = tab->row(line);
        // A missing row and a row whose header is absent or of another type all end as null here,
        // so the one check below covers them.
        auto *header = row ? qobject_cast<TranscriptRunHeader *>(row->header()) : nullptr;
        if (!header)
            return context.fail(QStringLiteral("the run has no header"));
        (header->label()->*open)(true);
    });
    return screen.page;
}

QWidget *transcriptRename(ScreenContext &context)
{
    return speakerLabelScreen(context, true, &SpeakerLabel::setRenaming);
}

QWidget *transcriptSpeakerMenu(ScreenContext &context)
{
    return speakerLabelScreen(context, false, &SpeakerLabel::setShowsMenu);
}

// The sample meeting stored in a library of its own and opened through the document, with
// Maria linked to a contact: the tab as the page wires it.
struct StoredMeeting {
    // Members are destroyed in reverse order: the actions, which were built on *document, go
    // before the document, and the document before the library it was opened from.
    ScreenMeetingLibrary library;
    std::unique_ptr<MeetingDocument> document;
    std::unique_ptr<TranscriptEditActions> actions;
    ScreenPasteboard clipboard;

    explicit StoredMeeting(Clock &clock) : library(clock)
    {
        // Saves a person without an existing id and returns the stored record, whose id the edits
        // need for the link.
        auto save = [this](const QString &name, const std::optional<QString> &email) {
            return library.people().sync([&](MeetingPeopleStore &p) { return p.save(std::nullopt, name, email); }).value();
        };
        const MeetingPerson maria = save(QStringLiteral("Maria Lopez"), QStringLiteral("maria@example.com"));
        // These two are saved just to be in the library as further people; their ids aren't
        // needed.
        save(QStringLiteral("Priya Raman"), QStringLiteral("priya@example.com"));
        save(QStringLiteral("Jonas Berg"), std::nullopt);
        MeetingRecord record;
        // A version 5 UUID is computed from its name, so the meeting gets the same id on each run,
        // where a random one would differ.
        record.id = QUuid::createUuidV5(QUuid(), QStringLiteral("transcript-screens"));
        record.startedAt = json::fromReferenceSeconds(800000000);
        record.title = QStringLiteral("Spring campaign budget");
        record.phase = MeetingPhase::Ready;
        // Just the transcript and the edits of the sample are stored below; its names,
        // suggestions, heard names and playing line stay behind.
        const MeetingTranscriptTab::Inputs sample = sampleInputs(true);
        MeetingEdits edits = sample.edits;
        // Links the voice to the saved person by id, on top of the name the sample already gives
        // it.
        edits.speakerContacts.insert(QStringLiteral("S1"), maria.id);
        // Must come before open, which finds the meeting by the record's id.
        library.write(record, {{QStringLiteral("transcript.json"), sample.transcript.toJson()},
                               {QStringLiteral("edits.json"), edits.toJson()}});
        document = library.open(record.id);
        actions = std::make_unique<TranscriptEditActions>(*document, TranscriptEditActions::UndoToast());
    }
};

QWidget *transcriptContact(ScreenContext &context)
{
    // Handed to scrollingScreen where tabScreen passes its clipboard: the tab works on this
    // object's document, actions and clipboard, so it has to outlive this function.
    auto meeting = std::make_shared<StoredMeeting>(context.clock());
    MeetingTranscriptTab *tab = nullptr;
    ScreenBackdrop *page = scrollingScreen(context.clock(), meeting, kColumnMargins, [&](QWidget *content, QVBoxLayout *column) {
        // Left almost empty on purpose of the route tested here: the transcript and the edits
        // reach the tab through follow(), not through the inputs.
        MeetingTranscriptTab::Inputs inputs;
        inputs.canPlay = true;
        tab = new MeetingTranscriptTab(std::move(inputs), nullptr, {}, meeting->clipboard, content, context.clock(),
                                       QLocale(QLocale::English, QLocale::UnitedStates));
        tab->follow(*meeting->document, *meeting->actions);
        column->addWidget(tab);
    });
    // The first line opens the first run whatever the edits say, so its row is the one sure to
    // carry a header.
    const QString line = meeting->document->transcript()->utterances.front().id;
    context.afterShown([tab, line, &context] {
        TranscriptLineRow *row = tab->row(line);
        auto *header = row ? qobject_cast<TranscriptRunHeader *>(row->header()) : nullptr;
        if (!header)
            return context.fail(QStringLiteral("the first run has no header"));
        header->label()->setAssigning(true);
    });
    return page;
}

// Sets just the fields that choose a card's state and leaves the rest at their defaults. The step
// is given for a meeting still being processed.
MeetingRecord record(MeetingPhase phase, MeetingNotesState notes, std::optional<MeetingProcessingStep> step = std::nullopt)
{
    MeetingRecord r;
    r.phase = phase;
    r.notes = notes;
    r.processingStep = step;
    return r;
}

// A banner's activity and the availability answer's reason it is shown with.
using Banner = std::pair<MeetingNotesService::Activity, QString>;

// Stacks the banners first and then the cards, in the order given; either list may be empty.
QWidget *cardSheet(ScreenContext &context, const std::vector<MeetingProcessingStatus> &states, const std::vector<Banner> &banners = {})
{
    // The page's clipboard, which the recap's selectable words copy to, as in the application.
    auto clipboard = std::make_shared<ScreenPasteboard>();
    auto *page = new ScreenBackdrop(QHColor::background, clipboard);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(40, 24, 40, 24);
    column->setSpacing(16);
    for (const auto &[activity, aiUnavailable] : banners)
        column->addWidget(new MeetingNotesRewriteStatus(activity, page, context.clock(), aiUnavailable));
    // Locale and time zone are fixed, so dates and times read the same on any machine.
    for (const auto &status : states)
        column->addWidget(new MeetingProcessingCard(status, page, context.clock(),
                                                    QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc(),
                                                    clipboard.get()));
    // Takes up the spare height below, so the cards keep to the top instead of spreading over the
    // page.
    column->addStretch(1);
    return page;
}

QWidget *cardProgress(ScreenContext &context)
{
    MeetingProcessingStatus transcribing;
    // Two stages in one sheet: here the transcript is still being made and the notes wait; below,
    // the transcript is ready and the notes are being written.
    transcribing.record = record(MeetingPhase::Processing, MeetingNotesState::Pending, MeetingProcessingStep::SeparatingVoices);
    MeetingProcessingStatus writing;
    writing.record = record(MeetingPhase::Ready, MeetingNotesState::Generating);
    writing.activity = MeetingNotesService::Activity{MeetingNotesService::Activity::Kind::Generating, {}, {}, {}};
    return cardSheet(context, {transcribing, writing});
}

QWidget *cardLive(ScreenContext &context)
{
    MeetingProcessingStatus live;
    live.record = record(MeetingPhase::Recording, MeetingNotesState::Pending);
    MeetingsLibrary::LastTime last;
    // In UTC like the zone cardSheet gives the cards, so ten o'clock is shown unshifted.
    last.date = QDateTime(QDate(2026, 12, 12), QTime(10, 0), QTimeZone::utc());
    last.tasks = {QStringLiteral("Send the revised media plan to finance"), QStringLiteral("Book the studio for the video shoot"),
                  QStringLiteral("Check outdoor placement rates for March")};
    last.questions = {QStringLiteral("Do we keep the radio spots in the spring campaign?")};
    live.lastTime = last;
    return cardSheet(context, {live});
}

QWidget *cardFailures(ScreenContext &context)
{
    MeetingProcessingStatus transcript;
    // The phase failed, so the notes never left Pending. In the next two the transcript is ready
    // and just the notes are held up.
    transcript.record = record(MeetingPhase::ProcessingFailed, MeetingNotesState::Pending);
    MeetingProcessingStatus notes;
    notes.record = record(MeetingPhase::Ready, MeetingNotesState::Failed);
    MeetingProcessingStatus offline;
    offline.record = record(MeetingPhase::Ready, MeetingNotesState::WaitingForConnection);
    return cardSheet(context, {transcript, notes, offline});
}

// The availability answer for a team's service whose certificate was refused.
const QString kRefusedCertificate = QStringLiteral(
    "The AI service at ai.example.org can’t be reached safely: its certificate isn’t signed by an authority this computer "
    "trusts. Check its certificate and trust it in Settings › AI Enhancement, or choose your team’s CA file there.");

// Failed writes that know why: the user's server refused its key (the service could not start)
// and a certificate refused in this run, both mended in Settings, which the cards open; and a
// model whose window holds no part of the meeting, which offers no Try Again.
QWidget *cardFailureReasons(ScreenContext &context)
{
    using A = MeetingNotesService::Activity;
    MeetingProcessingStatus refused;
    refused.record = record(MeetingPhase::Ready, MeetingNotesState::Failed);
    // The activity carries a short reason code, while aiUnavailable holds the full sentence for
    // the user.
    refused.activity = A{A::Kind::Failed, {}, QStringLiteral("unavailable"), std::nullopt};
    refused.aiUnavailable =
        QStringLiteral("Your server ai.example.org refused the key: set its key again in Settings › AI Enhancement.");
    refused.aiMendedInSettings = true;
    MeetingProcessingStatus certificate;
    // The same ready meeting with failed notes; the cards differ in their activity and
    // availability fields alone.
    certificate.record = refused.record;
    certificate.activity = A{A::Kind::Failed, {}, QStringLiteral("untrusted_certificate"), std::nullopt};
    certificate.aiUnavailable = kRefusedCertificate;
    certificate.aiMendedInSettings = true;
    MeetingProcessingStatus tooSmall;
    tooSmall.record = refused.record;
    // No availability text and no mended-in-Settings flag: the reason code is all this card has to
    // go on.
    tooSmall.activity = A{A::Kind::Failed, {}, QStringLiteral("context_too_small"), std::nullopt};
    return cardSheet(context, {refused, certificate, tooSmall});
}

QWidget *cardNoNotes(ScreenContext &context)
{
    MeetingProcessingStatus write;
    write.record = record(MeetingPhase::Ready, MeetingNotesState::NotRequested);
    write.canWriteNotes = true;
    // Copied after canWriteNotes is set, so a copy differs from the first card just in what is
    // assigned next.
    MeetingProcessingStatus off = write;
    off.notes = AIFeatureAvailability::offByUser;
    MeetingProcessingStatus little = write;
    // Notes stay allowed as a feature, but this meeting can't have them written.
    little.canWriteNotes = false;
    // No AI service in this copy: the reason it gives, whatever was said.
    MeetingProcessingStatus unreachable = write;
    unreachable.notes = AIFeatureAvailability::unavailable;
    unreachable.aiUnavailable = AiAvailability::reasonFor(AiAvailability::State::notConfigured);
    return cardSheet(context, {write, off, little, unreachable});
}

QWidget *rewriteBanners(ScreenContext &context)
{
    using A = MeetingNotesService::Activity;
    A failed{A::Kind::Failed, {}, QStringLiteral("unknown"), std::nullopt};
    // The last value is a time, given for this failure alone; the plain failure above has none.
    A retrying{A::Kind::Failed, {}, QStringLiteral("network"), QDateTime(QDate(2026, 12, 19), QTime(10, 5), QTimeZone::utc())};
    return cardSheet(context, {}, {{A{A::Kind::Generating, {}, {}, {}}, {}}, {failed, {}}, {retrying, {}},
                                   {A{A::Kind::WaitingForConnection, {}, {}, {}}, {}}});
}

// Banners that say why: a certificate refused in an earlier run (Settings, where it is trusted;
// no Try Again), a model whose window can't hold the meeting (no Try Again), and notes waiting
// for AI with the availability answer's reason.
QWidget *rewriteBannerReasons(ScreenContext &context)
{
    using A = MeetingNotesService::Activity;
    // The first two banners have a reason code and no availability text; the third is the reverse.
    return cardSheet(context, {},
                     {{A{A::Kind::Failed, {}, QStringLiteral("untrusted_certificate"), std::nullopt}, {}},
                      {A{A::Kind::Failed, {}, QStringLiteral("context_too_small"), std::nullopt}, {}},
                      {A{A::Kind::WaitingForAI, {}, {}, {}}, kRefusedCertificate}});
}

} // namespace

// A builder runs with a context the catalogue supplies; the names are its keys, so each must be
// different.
void registerTranscriptScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("meeting-transcript-find"), kWide, transcriptFind);
    // The same builder at the smaller size, to show how the find layout copes with less width.
    catalogue.add(QStringLiteral("meeting-transcript-find-narrow"), kNarrow, transcriptFind);
    catalogue.add(QStringLiteral("meeting-transcript-filtered"), kWide, transcriptFiltered);
    catalogue.add(QStringLiteral("meeting-transcript-voices-together"), kWide, transcriptVoicesTogether);
    catalogue.add(QStringLiteral("meeting-transcript-original"), kWide, transcriptOriginal);
    catalogue.add(QStringLiteral("meeting-transcript-editing"), kNarrow, transcriptEditing);
    catalogue.add(QStringLiteral("meeting-transcript-line-menu"), kWide, transcriptLineMenu);
    catalogue.add(QStringLiteral("meeting-transcript-speaker-menu"), kWide, transcriptSpeakerMenu);
    catalogue.add(QStringLiteral("meeting-transcript-rename"), kWide, transcriptRename);
    catalogue.add(QStringLiteral("meeting-transcript-contact"), kWide, transcriptContact);
    catalogue.add(QStringLiteral("meeting-processing-progress"), kNarrow, cardProgress);
    catalogue.add(QStringLiteral("meeting-processing-live"), kNarrow, cardLive);
    catalogue.add(QStringLiteral("meeting-processing-failures"), kNarrow, cardFailures);
    catalogue.add(QStringLiteral("meeting-processing-failure-reasons"), kNarrow, cardFailureReasons);
    catalogue.add(QStringLiteral("meeting-processing-no-notes"), kNarrow, cardNoNotes);
    catalogue.add(QStringLiteral("meeting-processing-rewrite"), kNarrow, rewriteBanners);
    catalogue.add(QStringLiteral("meeting-processing-rewrite-reasons"), kNarrow, rewriteBannerReasons);
}

} // namespace qh

#include "ui/meetings/pagetabs/MeetingPageScreens.h"

#include "core/StoredJson.h"
#include "meetings/calendar/MeetingCalendarEvent.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/coordinator/MeetingSession.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/store/MeetingStore.h"
#include "meetings/transcript/MeetingAudioPlayer.h"
#include "meetings/transcript/MeetingPlaybackEngine.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/folders/FolderMeetings.h"
#include "ui/meetings/folders/FolderPicker.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"
#include "ui/meetings/page/AudioPill.h"
#include "ui/meetings/page/MeetingComposer.h"
#include "ui/meetings/page/MeetingPageHeader.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "ui/meetings/page/MeetingTitleField.h"
#include "ui/meetings/page/RecordPill.h"
#include "ui/meetings/pagetabs/MeetingPageTabs.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPromise>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qh {

namespace {

constexpr QSize kWide(1110, 850);
constexpr QSize kNarrow(960, 720);

// Plays nothing; a recording of 42:10 stopped at 12:34.
class StillEngine final : public MeetingPlaybackEngine {
public:
    Outcome<Opened> open(const QString &) override { return {Opened{16000, qint64(2530) * 16000}, {}}; }
    void close() override {}
    void schedule(qint64, qint64, std::function<void()>) override {}
    void play() override {}
    void stopPlayer() override {}
    bool isRunning() const override { return false; }
    Outcome<bool> start() override { return {true, {}}; }
    void stop() override {}
    std::optional<qint64> playedFrames() const override { return std::nullopt; }
    void setRate(float) override {}
};

// A recording that captures nothing and never ends by itself: the coordinator of a live page
// records with it as it would with the real one.
class StillSession final : public MeetingSession {
public:
    explicit StillSession(Configuration configuration)
        : m_configuration(std::move(configuration))
    {}
    const Configuration &configuration() const override { return m_configuration; }
    QCoro::Task<Status> start() override { co_return Status{}; }
    QCoro::Task<void> pauseForDictation() override { co_return; }
    QCoro::Task<void> resumeAfterDictation() override { co_return; }
    QCoro::Task<MeetingCaptureJournal> stop(MeetingCaptureJournal::StopReason) override
    {
        co_return MeetingCaptureJournal{};
    }
    QCoro::Task<MeetingCaptureJournal> stopCapture(MeetingCaptureJournal::StopReason) override
    {
        co_return MeetingCaptureJournal{};
    }
    QCoro::Task<void> finishTranscription() override { co_return; }
    QCoro::Task<void> closeQueue() override { co_return; }
    QCoro::Task<void> pauseRecording() override { co_return; }
    QCoro::Task<Status> resumeRecording() override { co_return Status{}; }
    void holdTranscription() override {}
    void releaseTranscriptionLater() override {}
    std::optional<double> secondsSinceLastSpeech() const override { return 0.0; }
    int64_t transcribedWords() const override { return 0; }
    std::vector<MeetingSegmentRecord> orderedRecords() const override { return {}; }
    std::shared_ptr<AsyncStream<MeetingRecorder::Event>> events() const override { return m_events; }
    std::optional<MeetingRecorder::Levels> levels() const override { return std::nullopt; }
    std::shared_ptr<MeetingTranscriptionQueue> queue() const override { return {}; }

private:
    Configuration m_configuration;
    std::shared_ptr<AsyncStream<MeetingRecorder::Event>> m_events =
        std::make_shared<AsyncStream<MeetingRecorder::Event>>();
};

// The meeting being recorded for 12:34, by a coordinator over the still session, with the lines
// its notepad took so far.
struct LiveRecording {
    static constexpr int kRecorded = 754;
    DeferredMeetingProcessor processor;
    std::unique_ptr<MeetingCoordinator> coordinator;
    std::unique_ptr<MeetingNotepad> notepad;
    QDateTime typedAt;

    LiveRecording(MeetingStore &store, ManualClock &clock, const QString &title)
    {
        const QDateTime startedAt = ScreenContext::fixedNow().addSecs(-kRecorded);
        MeetingCoordinator::Dependencies deps;
        deps.store = &store;
        deps.processor = &processor;
        deps.makeSession = [](const MeetingSession::Configuration &configuration,
                              const std::optional<MicrophoneHolder> &) {
            return std::make_shared<StillSession>(configuration);
        };
        deps.now = [startedAt] { return startedAt; };
        deps.openURL = [](const QUrl &) { return true; };
        coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), clock);
        MeetingCalendarEvent event;
        event.identifier = QStringLiteral("spring-launch-plan");
        event.title = title;
        event.start = startedAt;
        event.end = startedAt.addSecs(3600);
        QCoro::waitFor(coordinator->start(
            std::nullopt, event, MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual)));
        if (!coordinator->snapshot())
            return;
        typedAt = startedAt;
        notepad = std::make_unique<MeetingNotepad>(store, clock, [this] { return typedAt; });
        notepad->start(coordinator->snapshot()->id, startedAt, title);
        const std::vector<std::pair<int, const char *>> typed{
            {40, "# Launch date"}, {95, "First week of April?"}, {260, "[ ] Write the announcement draft"}};
        QUuid line = notepad->lines().back().id;
        for (size_t i = 0; i < typed.size(); ++i) {
            if (i > 0)
                line = *notepad->insertLine(line);
            typedAt = startedAt.addSecs(typed[i].first);
            notepad->setText(QString::fromUtf8(typed[i].second), line);
        }
    }
};

struct Kind {
    MeetingPhase phase = MeetingPhase::Ready;
    bool transcript = true;
    bool notes = true;
    bool audio = true;
    // Without compressed audio: the raw tracks are kept in its place.
    bool keptTracks = false;
};

MeetingTranscript sampleTranscript()
{
    MeetingTranscript transcript;
    MeetingTranscript::Speaker self;
    self.id = QStringLiteral("S0");
    self.isSelf = true;
    MeetingTranscript::Speaker other;
    other.id = QStringLiteral("S1");
    MeetingTranscript::Speaker third;
    third.id = QStringLiteral("S2");
    transcript.speakers = {self, other, third};
    const std::vector<std::pair<QString, QString>> lines{
        {QStringLiteral("S1"), QStringLiteral("Let's start with the launch date. Are we still aiming for the first week of April?")},
        {QStringLiteral("S0"), QStringLiteral("Yes, if the store review goes through by the twentieth.")},
        {QStringLiteral("S2"), QStringLiteral("Design can hand over the final screens on Friday.")},
        {QStringLiteral("S1"), QStringLiteral("Good. Then the press kit is the only open item.")},
        {QStringLiteral("S0"), QStringLiteral("I'll write the announcement draft and share it on Monday.")},
        {QStringLiteral("S2"), QStringLiteral("Can we keep the pricing page as it is for now?")},
        {QStringLiteral("S1"), QStringLiteral("For the launch, yes. We revisit it in May with the numbers.")},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        MeetingTranscript::Utterance u;
        u.id = QStringLiteral("m%1").arg(i * 14000);
        u.speaker = lines[i].first;
        u.start = double(i) * 14;
        u.end = u.start + 12;
        u.text = lines[i].second;
        transcript.utterances.push_back(u);
    }
    return transcript;
}

meetingjson::Json sampleNotes()
{
    using Json = meetingjson::Json;
    Json payload = Json::object();
    payload["title"] = "Spring launch plan";
    payload["gist"] = "The launch stays in the first week of April.";
    payload["overview"] = "The team confirmed the April launch, pending the store review.";
    payload["actionItems"] = Json::array({Json{{"text", "Write the announcement draft"}, {"sources", Json::array()}}});
    payload["openQuestions"] = Json::array();
    payload["decisions"] = Json::array({Json{{"text", "Launch in the first week of April"}, {"sources", Json::array({"m0"})}}});
    payload["userNotes"] = Json::array();
    payload["sections"] = Json::array({Json{
        {"heading", "Launch date"},
        {"bullets", Json::array({Json{{"text", "The store review must be through by the twentieth"}, {"sources", Json::array({"m14000"})}},
                                 Json{{"text", "Design hands over the final screens on Friday"}, {"sources", Json::array({"m28000"})}}})}}});
    payload["language"] = "en";
    Json document = Json::object();
    document["version"] = 2;
    document["generation"] = "screens";
    document["generatedAt"] = 800000000;
    document["transcriptRevision"] = 0;
    document["notes"] = payload;
    return document;
}

// A meeting stored in a library of its own and opened through the document, with the library,
// summary drafts and clipboard its tabs stand on.
struct StoredMeeting {
    ScreenMeetingLibrary meetings;
    std::unique_ptr<MeetingsLibrary> library;
    MeetingSummaryDrafts drafts;
    ScreenPasteboard pasteboard;
    std::unique_ptr<MeetingDocument> document;
    ToastCenter toasts;
    QHDialogCenter dialogs;
    QUndoStack undoStack;
    // The meeting's questions, as the application gives every page while the AI service is in
    // reach; with `withChat`, one answered question citing three lines.
    std::shared_ptr<MeetingAskSession> ask;

    // The recording of a live page's meeting, which makes the page live.
    std::unique_ptr<LiveRecording> live;
    // The folders, the meeting filed in one, behind the page's folder chip.
    QTemporaryDir folderDir;
    std::unique_ptr<MeetingFolderStore> folderStore;
    std::unique_ptr<MeetingFolderLibrary> folders;
    std::unique_ptr<LibraryFolderMeetings> folderMeetings;

    StoredMeeting(ManualClock &clock, Kind kind, bool withChat) : meetings(clock), toasts(clock)
    {
        MeetingRecord record;
        record.id = QUuid::createUuidV5(QUuid(), QStringLiteral("page-screens"));
        if (kind.phase == MeetingPhase::Recording || kind.phase == MeetingPhase::Paused) {
            // The coordinator makes the record as it starts; the meeting is its own.
            live = std::make_unique<LiveRecording>(meetings.store(), clock, QStringLiteral("Spring launch plan"));
            if (live->coordinator->snapshot())
                record.id = live->coordinator->snapshot()->id;
        }
        record.startedAt = ScreenContext::fixedNow().addSecs(live ? -LiveRecording::kRecorded : -3 * 3600);
        record.durationSeconds = live ? 0 : 2530;
        record.title = QStringLiteral("Spring launch plan");
        record.phase = kind.phase;
        record.notes = kind.notes ? MeetingNotesState::Ready
                                  : (kind.phase == MeetingPhase::Ready ? MeetingNotesState::Generating : MeetingNotesState::Pending);
        record.audio = kind.audio ? MeetingAudioState::Compressed : MeetingAudioState::Uncompressed;
        record.app = MeetingApp{QString(), QStringLiteral("Meet"), QStringLiteral("meet")};
        if (kind.phase == MeetingPhase::Processing)
            record.processingStep = MeetingProcessingStep::Transcribing;
        std::vector<std::pair<QString, meetingjson::Json>> files;
        if (kind.transcript)
            files.emplace_back(QStringLiteral("transcript.json"), sampleTranscript().toJson());
        if (kind.notes)
            files.emplace_back(QStringLiteral("notes.json"), sampleNotes());
        meetings.write(record, files);
        if (kind.audio)
            meetings.store().sync([&](MeetingStore &s) {
                QFile audio(s.meetingFile(record.id, QStringLiteral("audio.m4a")));
                if (audio.open(QIODevice::WriteOnly))
                    audio.write("screens");
            });
        if (kind.keptTracks)
            meetings.store().sync([&](MeetingStore &s) {
                QFile track(s.meetingFile(record.id, QStringLiteral("microphone-0000.wav")));
                if (track.open(QIODevice::WriteOnly))
                    track.write("screens");
            });
        library = std::make_unique<MeetingsLibrary>(meetings.store(), meetings.people(), clock, QStringLiteral("Ada"));
        MeetingsLibrary::Hooks hooks;
        hooks.correctNotes = MeetingSummaryWiring::correctedNotes();
        library->setHooks(std::move(hooks));
        meetings.index(*library, true);
        document = meetings.open(record.id, MeetingSummaryWiring::documentHooks());
        folderStore = std::make_unique<MeetingFolderStore>(folderDir.filePath(QStringLiteral("folders.json")), clock);
        if (const auto launches = folderStore->sync([](MeetingFolderStore &s) {
                return s.createFolder(QStringLiteral("Launches"), QString(), {FolderIcon::Rocket, FolderColor::Orange});
            }))
            (void)folderStore->sync([&](MeetingFolderStore &s) { return s.setMeeting(record.id, launches->id, true); });
        folders = std::make_unique<MeetingFolderLibrary>(*folderStore);
        QCoro::waitFor(folders->load());
        folderMeetings = std::make_unique<LibraryFolderMeetings>(*library);
        ask = std::make_shared<MeetingAskSession>(MeetingAskSession::Scope::Meeting, record.id, MeetingAskSession::Dependencies{},
                                                  MeetingAskSession::SourceProvider{});
        if (!withChat)
            return;
        MeetingAskSession::Turn turn;
        turn.askedAt = ScreenContext::fixedNow();
        turn.question = QStringLiteral("What did I commit to?");
        const auto line = [&](const char *id) { return MeetingAskRequestBody::LineRef{record.id, QString::fromLatin1(id)}; };
        turn.segments = {{QStringLiteral("You said you would write the announcement draft and share it on Monday. "),
                          {line("m56000")}},
                         {QStringLiteral("The launch itself still depends on the store review going through by the twentieth, "
                                         "and design hands over the final screens on Friday."),
                          {line("m14000"), line("m28000")}}};
        turn.state.kind = MeetingAskTurn::State::Kind::Done;
        ask->mergeTurns({turn});
    }
};

class PageHolder final : public QWidget {
public:
    explicit PageHolder(std::shared_ptr<StoredMeeting> meeting) : m_meeting(std::move(meeting)) {}
    // The page goes before the meeting it shows.
    ~PageHolder() override { qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)); }

private:
    std::shared_ptr<StoredMeeting> m_meeting;
};

MeetingPageView *makePage(ScreenContext &context, QWidget *&top, Kind kind, std::optional<MeetingPageTab> tab, bool withChat = false)
{
    auto meeting = std::make_shared<StoredMeeting>(context.clock(), kind, withChat);
    auto *holder = new PageHolder(meeting);
    new QHOverlayHost(holder, context.clock());
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    MeetingPageServices services;
    services.toasts = &meeting->toasts;
    services.dialogs = &meeting->dialogs;
    services.undoStack = &meeting->undoStack;
    services.clock = &context.clock();
    MeetingPageTabServices tabs{*meeting->library, meeting->drafts, meeting->meetings.store()};
    if (meeting->live) {
        services.coordinator = meeting->live->coordinator.get();
        tabs.notepad = meeting->live->notepad.get();
    }
    MeetingPageTabs::install(services, tabs);
    services.makePlaybackEngine = [] { return std::make_unique<StillEngine>(); };
    // The chip the application puts beside the meeting's date.
    services.folderChip = [m = meeting.get()](const QUuid &id, QWidget *parent) -> QWidget * {
        return makeFolderChip(id, FolderActionsEnvironment{*m->folders, *m->folderMeetings, m->dialogs, m->toasts}, {}, parent);
    };
    services.navigation.canStep = [](int by) { return by < 0; };
    services.navigation.isCurrent = [] { return true; };
    services.askSession = [ask = meeting->ask](MeetingDocument &) { return ask; };
    // The recording's questions, as the application gives the page of the meeting it records.
    services.liveAskSession = [ask = meeting->ask](const QUuid &) { return ask; };
    auto *page = new MeetingPageView(*meeting->document, tab, services, meeting->pasteboard, holder);
    if (MeetingAudioPlayer *player = page->model().player())
        player->seek(754);
    layout->addWidget(page);
    top = holder;
    return page;
}

ScreenFactory pageScreen(Kind kind, std::optional<MeetingPageTab> tab, std::function<void(ScreenContext &, MeetingPageView *)> then = {},
                         bool withChat = false)
{
    return [kind, tab, then, withChat](ScreenContext &context) {
        QWidget *top = nullptr;
        MeetingPageView *page = makePage(context, top, kind, tab, withChat);
        if (then)
            then(context, page);
        return top;
    };
}

void clickAfterShown(ScreenContext &context, std::function<QAbstractButton *()> button)
{
    context.afterShown([button, &context] {
        QAbstractButton *target = button();
        if (!target)
            return context.fail(QStringLiteral("the button is missing"));
        target->click();
    });
}

QWidget *recordPills(ScreenContext &)
{
    auto *sheet = new QWidget;
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(24);
    using State = RecordPill::State;
    for (bool collapsed : {false, true}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(24);
        for (State state : {State::Recording, State::Paused, State::Finishing}) {
            auto *pill = new RecordPill(state, 3725, sheet);
            pill->setCollapsed(collapsed);
            row->addWidget(pill);
        }
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addStretch(1);
    return sheet;
}

} // namespace

void registerMeetingPageScreens(ScreenCatalogue &catalogue)
{
    const Kind finished;
    for (const auto &[suffix, size] : {std::pair{QString(), kWide}, std::pair{QStringLiteral("-narrow"), kNarrow}}) {
        catalogue.add(QStringLiteral("meeting-page-summary") + suffix, size, pageScreen(finished, MeetingPageTab::Summary));
        catalogue.add(QStringLiteral("meeting-page-transcript") + suffix, size,
                      pageScreen(finished, MeetingPageTab::Transcript, [](ScreenContext &, MeetingPageView *page) {
                          page->model().citeFrom(MeetingPageTab::Summary, QStringLiteral("overview"), QStringLiteral("m28000"));
                      }));
        catalogue.add(QStringLiteral("meeting-page-my-notes") + suffix, size, pageScreen(finished, MeetingPageTab::Thoughts));
        catalogue.add(QStringLiteral("meeting-page-tasks") + suffix, size, pageScreen(finished, MeetingPageTab::Tasks));
        catalogue.add(QStringLiteral("meeting-page-chat") + suffix, size,
                      pageScreen(
                          finished, MeetingPageTab::Summary,
                          [](ScreenContext &, MeetingPageView *page) { page->model().setShowsChat(true); },
                          true));
        catalogue.add(QStringLiteral("meeting-page-prompts") + suffix, size,
                      pageScreen(
                          finished, MeetingPageTab::Summary,
                          [](ScreenContext &context, MeetingPageView *page) {
                              context.afterShown([page] { page->composer()->setExpanded(true); });
                          },
                          true));
    }
    // Audio whose compression was not proven: its raw tracks are kept, and the page says so.
    const Kind kept{MeetingPhase::Ready, true, true, false, true};
    catalogue.add(QStringLiteral("meeting-page-audio-kept"), kWide, pageScreen(kept, MeetingPageTab::Summary));
    catalogue.add(QStringLiteral("meeting-page-audio-kept-narrow"), kNarrow, pageScreen(kept, MeetingPageTab::Tasks));
    catalogue.add(QStringLiteral("meeting-page-processing"), kWide,
                  pageScreen({MeetingPhase::Processing, false, false, false}, MeetingPageTab::Summary));
    catalogue.add(QStringLiteral("meeting-page-writing-notes"), kNarrow,
                  pageScreen({MeetingPhase::Ready, true, false, true}, MeetingPageTab::Summary));
    catalogue.add(QStringLiteral("meeting-page-failed"), kWide,
                  pageScreen({MeetingPhase::ProcessingFailed, true, false, true}, MeetingPageTab::Transcript));
    catalogue.add(QStringLiteral("meeting-page-live"), kWide,
                  pageScreen({MeetingPhase::Recording, false, false, false}, std::nullopt,
                             [](ScreenContext &, MeetingPageView *page) { page->showFixedPill(new RecordPill(RecordPill::State::Recording, 754)); }));
    catalogue.add(QStringLiteral("meeting-page-more-menu"), kWide,
                  pageScreen(finished, MeetingPageTab::Summary, [](ScreenContext &context, MeetingPageView *page) {
                      clickAfterShown(context, [page]() -> QAbstractButton * { return page->header()->moreButton(); });
                  }));
    catalogue.add(QStringLiteral("meeting-page-speed-menu"), kNarrow,
                  pageScreen(finished, MeetingPageTab::Transcript, [](ScreenContext &context, MeetingPageView *page) {
                      clickAfterShown(context, [page]() -> QAbstractButton * {
                          return page->audioPill() ? page->audioPill()->speedButton() : nullptr;
                      });
                  }));
    catalogue.add(QStringLiteral("meeting-page-rename"), kNarrow,
                  pageScreen(finished, MeetingPageTab::Summary, [](ScreenContext &context, MeetingPageView *page) {
                      context.afterShown([page] {
                          page->titleField()->setFocus();
                          page->titleField()->selectAll();
                          page->titleField()->insertPlainText(QStringLiteral("Spring launch plan, final review"));
                      });
                  }));
    catalogue.add(QStringLiteral("meeting-record-pills"), QSize(720, 240), recordPills);
}

} // namespace qh

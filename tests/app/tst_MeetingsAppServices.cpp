// The meetings feature as the application builds it: the whole service root, offscreen, over a
// generated library in a temporary data folder and the stand-in AI service. What a user does
// after a call: find a meeting as they type, delete one and take it back within the undo
// window (or let it go, with its folder membership), and ask the library a question answered
// with citations of the right lines; two windows saving the user's notes on one meeting; the
// tray's recent meetings; no deletion of everything while a meeting is still being written; the
// user's calendar addresses leaving out the events they declined.
#include "ai/EnhancementService.h"
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/MeetingsWiring.h"
#include "app/SystemWiring.h"
#include "dictation/live/LiveDictationService.h"
#include "shell/MenuBarManager.h"
#include "audio/SystemAudioMuteService.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/detection/MeetingAudioSnapshot.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/MeetingsSetup.h"
#include "meetings/library/MeetingFolderLibrary.h"
#include "meetings/library/MeetingFolderStore.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/notes/MeetingUserNote.h"
#include "meetings/processing/MeetingProcessor.h"
#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingSummaryField.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingChatStore.h"
#include "meetings/store/MeetingStore.h"
#include "speech/models/LocalModelStore.h"
#include "speech/models/MeetingModelStore.h"
#include "ui/tray/MeetingsMenuSection.h"
#include "ui/tray/TrayMenu.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/control/FloatingWidgetState.h"
#include "ui/main/home/HomePage.h"
#include "vocabulary/history/HistoryTranscript.h"
#include "ui/main/settings/MeetingsSettingsPane.h"
#include "ui/main/settings/MeetingsSetupBanner.h"

#include "aiservice/StandInAiService.h"

#include "../meetings/document/DocumentFixture.h"

#include "ui/meetings/ask/JoinSplitButton.h"
#include "ui/meetings/notepad/MeetingNotepadContainer.h"
#include "ui/meetings/notepad/MeetingNotepadDock.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include "ui/meetings/notepad/MeetingNotepadPanel.h"
#include "ui/widget/control/WidgetMeetingPorts.h"
#include "ui/widget/model/WidgetPresentation.h"
#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

namespace {

struct Generated {
    QString title;
    std::vector<std::pair<QString, QString>> lines;
};

// Twelve meetings of two speakers on everyday topics; one is about the budget.
std::vector<Generated> generatedLibrary()
{
    const QStringList topics{QStringLiteral("hiring"), QStringLiteral("roadmap"), QStringLiteral("launch"),
                             QStringLiteral("support"), QStringLiteral("design"), QStringLiteral("travel"),
                             QStringLiteral("security"), QStringLiteral("onboarding"), QStringLiteral("pricing"),
                             QStringLiteral("offsite"), QStringLiteral("migration")};
    std::vector<Generated> meetings;
    for (const QString &topic : topics) {
        meetings.push_back({QStringLiteral("Weekly %1").arg(topic),
                            {{QStringLiteral("S0"), QStringLiteral("Let us go through the %1 items.").arg(topic)},
                             {QStringLiteral("S1"), QStringLiteral("The %1 work is on track for next month.").arg(topic)},
                             {QStringLiteral("S0"), QStringLiteral("Good, then we meet again next week.")}}});
    }
    meetings.push_back({QStringLiteral("Finance sync"),
                        {{QStringLiteral("S0"), QStringLiteral("How much can we still spend this quarter?")},
                         {QStringLiteral("S1"), QStringLiteral("We cut the quarterly budget by ten percent.")},
                         {QStringLiteral("S0"), QStringLiteral("Then the budget for travel goes first.")}}});
    return meetings;
}

MeetingUserNote userNote(const QString &text, double at)
{
    MeetingUserNote note;
    note.id = QUuid::createUuid();
    note.at = at;
    note.text = text;
    return note;
}

QStringList texts(const QMenu &menu)
{
    QStringList out;
    for (QAction *a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
}

} // namespace

class tst_MeetingsAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<StandInAiService> m_aiService = std::make_unique<StandInAiService>();
    StandInAiService &m_ai = *m_aiService;
    ManualClock m_clock;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    QHash<QString, QUuid> m_ids; // by title
    QList<QUrl> m_opened;

    MeetingFeature *feature() const { return m_services->meetingsWiring()->feature(); }
    QString meetingsRoot() const { return QDir(AppDirectories::applicationSupport()).filePath(QStringLiteral("Meetings")); }

    bool contains(const std::vector<MeetingStore::IndexEntry> &entries, const QUuid &id) const
    {
        return std::any_of(entries.begin(), entries.end(), [&](const auto &e) { return e.id == id; });
    }

    void generate()
    {
        MeetingStore store(meetingsRoot(), m_clock);
        double startedAt = 800000000;
        for (const Generated &g : generatedLibrary()) {
            MeetingRecord record = readyRecord(g.title, startedAt);
            startedAt += 86400;
            MeetingNotesDocument notes = aiNotesDocument(QStringLiteral("g1"), {});
            notes.notes.overview = QStringLiteral("We talked about %1.").arg(g.title.toLower());
            store.sync([&](MeetingStore &s) {
                QDir().mkpath(s.meetingFolder(record.id));
                (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
                (void)s.writeFile(transcriptJson(g.lines), QStringLiteral("transcript.json"), record.id);
                (void)s.writeFile(notes.toJson(), QStringLiteral("notes.json"), record.id);
            });
            m_ids.insert(g.title, record.id);
        }
    }

    // Runs the event loop with the clock moving on (the waits between tries pass) until `done` holds.
    template<typename Done>
    bool advanceUntil(Done done)
    {
        for (int i = 0; i < 3000 && !done(); ++i) {
            QTest::qWait(10); // the transfers take their real time
            m_clock.advance(std::chrono::milliseconds(500));
        }
        return done();
    }

public Q_SLOTS:
    // Links the application asks the desktop to open.
    void openUrl(const QUrl &url) { m_opened << url; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_ai.start());
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("QUILLHAVEN_ENHANCEMENT_PROXY_URL", m_ai.baseUrl().toString().toUtf8());
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        QVERIFY(QDir().mkpath(meetingsRoot()));
        generate();
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        AppPlatform platform;
        platform.clock = &m_clock;
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        QVERIFY(m_services->meetingsWiring());
        QVERIFY(feature());
        QVERIFY(m_services->meetings()->hasAskService());

        MeetingsLibrary *library = feature()->library();
        QCoro::waitFor(library->refresh());
        QCOMPARE(int(library->entries().size()), int(m_ids.size()));
        QTRY_VERIFY_WITH_TIMEOUT(library->hasIndexed(), 20000);
        QVERIFY(m_services->meetings()->hasMeetings());
    }

    void cleanupTestCase()
    {
        // The whole root is torn down, as at quit: a token read still in flight at that moment
        // once left a reference count one short, which corrupted the heap here.
        m_services.reset();
        m_defaults.reset();
        m_aiService.reset();
    }

    // The onboarding's system-audio card and the sidebar's badge read the feature's one setup
    // state through the shell.
    void shellPortsAnswerOverTheSetup()
    {
        MeetingFeatureService *port = m_services->meetings();
        MeetingsSetup *setup = feature()->setup();
        const auto ready = [&] { return m_services->meetingsWiring()->setupReady(); };
        QVERIFY(port->systemAudio());
        QCOMPARE(*port->systemAudio(), MeetingFeatureService::SystemAudioState::needed);
        QCOMPARE(setup->systemAudio(), MeetingsSetup::SystemAudio::Needed);
        QVERIFY(!ready());
        QSignalSpy changed(port, &MeetingFeatureService::systemAudioChanged);
        feature()->preferences()->confirmSystemAudio(m_clock.wallNow());
        QTRY_COMPARE(*port->systemAudio(), MeetingFeatureService::SystemAudioState::confirmed);
        QCOMPARE(changed.count(), 1);
        port->checkSystemAudio(); // a confirmed permission is never checked again
        QCOMPARE(*port->systemAudio(), MeetingFeatureService::SystemAudioState::confirmed);
        QCOMPARE(ready(), setup->models().kind == MeetingsSetup::Models::Kind::Ready);
    }

    // The Meetings pane's banner reads the setup's models through the shell and starts its
    // download there; the port answers as the setup does.
    void shellPortCountsTheSetupModels()
    {
        MeetingFeatureService *port = m_services->meetings();
        MeetingsSetup *setup = feature()->setup();
        QCoro::waitFor(port->refreshSetupModels());
        QVERIFY(port->setupModels());
        using K = MeetingsSetup::Models::Kind;
        using P = MeetingFeatureService::SetupModels::Kind;
        const QHash<K, P> kinds{{K::Unknown, P::unknown}, {K::Missing, P::missing}, {K::Downloading, P::downloading},
                                {K::Failed, P::failed}, {K::Ready, P::ready}};
        QCOMPARE(port->setupModels()->kind, kinds.value(setup->models().kind));
        QVERIFY(port->setupModels()->kind != P::unknown); // counted
        QCOMPARE(port->setupNeedsAttention(), setup->needsAttention());
    }

    // A meeting notice on the widget keeps the dictation controller's cards and the instant
    // path away as a recording does, though no meeting records; its going frees them.
    void meetingNoticeOnTheWidgetCountsAsBusy()
    {
        LocalTranscriptionController *controller = m_services->dictationController();
        QVERIFY(controller);
        widget::FloatingWidgetManager *widget = m_services->floatingWidget();
        QVERIFY(widget);
        MeetingCoordinator *coordinator = feature()->coordinator();
        QCOMPARE(coordinator->state(), MeetingCoordinator::State::Idle);
        QVERIFY(!widget->state().meetingNotice());
        QVERIFY(!controller->isMeetingBusy());

        coordinator->showNotesReady(m_ids.value(QStringLiteral("Finance sync")), QStringLiteral("Finance sync"));
        QTRY_VERIFY(widget->state().meetingNotice());
        QCOMPARE(coordinator->state(), MeetingCoordinator::State::Idle);
        QVERIFY(controller->isMeetingBusy());

        QCoro::waitFor(coordinator->handle(meetings::MeetingNoticeAction::of(meetings::MeetingNoticeAction::Kind::Dismiss)));
        QTRY_VERIFY(!widget->state().meetingNotice());
        QVERIFY(!controller->isMeetingBusy());
    }

    // The widget's own card counts its 6 s on the application's clock, as the meeting notices
    // beside it do: held open while that clock stands, gone once it has moved past them.
    void widgetsOwnCardCountsOnTheApplicationsClock()
    {
        widget::FloatingWidgetManager *widget = m_services->floatingWidget();
        widget->showLocalNotice(WidgetNotification::hiddenForAnHour());
        QVERIFY(widget->state().localNotice());
        m_clock.advance(widget::FloatingWidgetManager::localNoticeDuration - std::chrono::seconds(1));
        QCoreApplication::processEvents();
        QVERIFY(widget->state().localNotice());
        m_clock.advance(std::chrono::seconds(2));
        QCoreApplication::processEvents();
        QVERIFY(!widget->state().localNotice());
    }

    // The widget's notepad is the real one: the pill and "Show Notepad" open it with the
    // keyboard, the hover outline takes its frame, and pinning and docking reach the settings.
    void widgetOpensTheMeetingNotepad()
    {
        widget::WidgetMeetingNotepad *port = m_services->meetingsWiring()->widgetNotepad();
        MeetingNotepadFeature *notepad = m_services->meetingsWiring()->notepadFeature();
        QVERIFY(port && notepad);
        MeetingNotepadPanel *panel = notepad->panel();
        QVERIFY(!panel->window());
        const QRect frame = port->presentationFrame();
        // The stored docked setting decides: the right-hand strip of the screen, else 500 × 640,
        // in either case clear of the floating widget's panel.
        const QRect screen = notepad_dock::clearOf(QGuiApplication::primaryScreen()->availableGeometry(),
                                                   m_services->floatingWidget()->panel()->geometry());
        QCOMPARE(frame, feature()->preferences()->notepadDocked() ? notepad_dock::dockFrame(screen)
                                                                  : notepad_dock::defaultFrame(screen));
        QVERIFY(panel->window() && !panel->window()->isVisible()); // built, not shown
        port->show(true);
        QVERIFY(panel->window()->isVisible());
        QCOMPARE(panel->focusRequest(), 1);
        QVERIFY(notepad->container());
        QCOMPARE(notepad->container()->statusNow().phase, MeetingNotepadStatus::Phase::Finished);

        notepad->container()->actions().togglePin();
        QVERIFY(feature()->preferences()->notepadPinned());
        notepad->container()->actions().dock();
        QVERIFY(feature()->preferences()->notepadDocked());
        QCOMPARE(port->presentationFrame(), panel->window()->geometry());
        QVERIFY(port->presentationFrame().width() >= 500);

        // A move by the user out of the dock undocks, and the setting follows.
        panel->window()->move(panel->window()->pos() + QPoint(-40, 0));
        QTRY_VERIFY(!feature()->preferences()->notepadDocked());
        notepad->container()->actions().togglePin();
        QVERIFY(!feature()->preferences()->notepadPinned());
        panel->window()->close();
    }

    // As-you-type search: the last word is a prefix; the match names its snippet.
    void searchFindsTheMeetingAsTheUserTypes()
    {
        MeetingsLibrary *library = feature()->library();
        const QUuid budget = m_ids.value(QStringLiteral("Finance sync"));
        QCoro::waitFor(library->search(QStringLiteral("quarterly budg")));
        QTRY_VERIFY(library->searchMatches().contains(budget));
        QCOMPARE(library->searchMatches().size(), 1);
        const auto &matches = library->searchMatches().value(budget);
        QVERIFY(!matches.empty());
        QVERIFY2(std::any_of(matches.begin(), matches.end(),
                             [](const auto &m) { return m.snippet.contains(QStringLiteral("budget"), Qt::CaseInsensitive); }),
                 "no snippet shows the word found");
        QCoro::waitFor(library->search(QString()));
        QTRY_VERIFY(library->searchMatches().isEmpty());
    }

    // The user rewrote the AI's overview of one meeting, and wrote a bullet whose place is gone
    // from the notes: the library's digest and its search read the summary as corrected, the
    // correction without a place included.
    void correctedSummaryIsWhatTheLibraryKnows()
    {
        MeetingsLibrary *library = feature()->library();
        const QUuid design = m_ids.value(QStringLiteral("Weekly design"));
        MeetingSummaryCorrection correction;
        correction.id = QUuid::createUuid();
        correction.generation = QStringLiteral("g1");
        correction.field = MeetingSummaryField::overview();
        correction.text = QStringLiteral("We chose the teal palette for the kiosk.");
        correction.originalText = QStringLiteral("We talked about weekly design.");
        correction.uniqueInOriginal = true;
        MeetingSummaryCorrection placeless = correction;
        placeless.id = QUuid::createUuid();
        placeless.field = MeetingSummaryField::bullet(4, 0);
        placeless.text = QStringLiteral("The saxophone quartet plays at the opening.");
        placeless.originalText = QStringLiteral("A bullet of a section the notes no longer have.");
        MeetingEdits edits;
        edits.summaryCorrections.push_back(correction);
        edits.summaryCorrections.push_back(placeless);
        QVERIFY(feature()->store()->sync([&](MeetingStore &s) { return s.writeFile(edits.toJson(), QStringLiteral("edits.json"), design); }));

        QCoro::waitFor(library->refresh());
        QTRY_VERIFY_WITH_TIMEOUT(library->digests().value(design).overview.value_or(QString()).contains(QStringLiteral("teal palette")), 10000);
        for (const QString &word : {QStringLiteral("kiosk"), QStringLiteral("saxophone")}) {
            QCoro::waitFor(library->search(word));
            QTRY_VERIFY2(library->searchMatches().contains(design), qPrintable(word));
        }
        QCoro::waitFor(library->search(QString()));
    }

    // A deleted meeting comes back within the undo window; one left in the trash past it is
    // removed for good, and the folders forget it.
    void deletionIsUndoneWithinTheWindow()
    {
        MeetingsLibrary *library = feature()->library();
        const QUuid travel = m_ids.value(QStringLiteral("Weekly travel"));
        QCoro::waitFor(library->deleteMeeting(travel));
        QCOMPARE(library->lastDeleted(), std::optional<QUuid>(travel));
        QVERIFY(!contains(library->entries(), travel));

        m_clock.advance(std::chrono::seconds(7));
        QCoro::waitFor(library->undoDelete());
        QTRY_VERIFY(contains(library->entries(), travel));
        QVERIFY(!library->lastDeleted());
        // The window that was running ends without touching the restored meeting.
        m_clock.advance(std::chrono::seconds(10));
        QTest::qWait(50);
        QVERIFY(QFileInfo::exists(feature()->store()->meetingFolder(travel)));
        QVERIFY(contains(library->entries(), travel));
    }

    void deletionPastTheWindowIsForGood()
    {
        MeetingsLibrary *library = feature()->library();
        const QUuid hiring = m_ids.value(QStringLiteral("Weekly hiring"));
        MeetingFolderStore *folders = feature()->folderStore();
        const auto made = folders->sync([&](MeetingFolderStore &s) { return s.createFolder(QStringLiteral("Team"), QString(), {}, hiring); });
        QVERIFY(made);
        QCoro::waitFor(feature()->folders()->load());
        QVERIFY(feature()->folders()->foldersByMeeting().contains(hiring));

        QSignalSpy purged(library, &MeetingsLibrary::purged);
        QCoro::waitFor(library->deleteMeeting(hiring));
        QVERIFY(!contains(library->entries(), hiring));
        m_clock.advance(MeetingsLibrary::kUndoWindow + std::chrono::seconds(1));
        QVERIFY(purged.wait(20000));
        const auto known = feature()->store()->sync([](MeetingStore &s) { return s.allMeetingIDs(); });
        QVERIFY(known);
        QVERIFY(!known->contains(hiring));
        QVERIFY(!feature()->folders()->foldersByMeeting().contains(hiring));
        QVERIFY(feature()->folders()->folder(made->id));
    }

    // A question about the whole library streams its answer from the stand-in service; the
    // citations resolve to the budget meeting's lines, and the chat is kept under "Chats".
    void libraryQuestionIsAnsweredWithCitations()
    {
        MeetingAskSession *session = feature()->libraryAsk();
        QVERIFY(session);
        QCoro::waitFor(session->load());
        // The small library goes to the service whole; the answer cites every line offered.
        m_ai.ask().citedLines = 100;
        QVERIFY(session->ask(QStringLiteral("What did we decide about the quarterly budget?")));
        QTRY_VERIFY_WITH_TIMEOUT(!session->turns().empty() && session->turns().back().state.kind != MeetingAskTurn::State::Kind::Answering,
                                 20000);
        QVERIFY2(m_ai.ask().lastViolation.isEmpty(), qPrintable(m_ai.ask().lastViolation));
        const MeetingAskTurn &turn = session->turns().back();
        QCOMPARE(turn.state.kind, MeetingAskTurn::State::Kind::Done);
        QVERIFY(!turn.answerText().trimmed().isEmpty());
        QVERIFY(!turn.cited.isEmpty());

        // Every citation ("<UUID>/<utterance id>") names a stored meeting and carries the very
        // line the transcript has under that id.
        const QUuid budget = m_ids.value(QStringLiteral("Finance sync"));
        QHash<QUuid, std::vector<std::pair<QString, QString>>> transcripts;
        for (const Generated &g : generatedLibrary())
            transcripts.insert(m_ids.value(g.title), g.lines);
        for (auto it = turn.cited.cbegin(); it != turn.cited.cend(); ++it) {
            const auto meeting = MeetingAskTurn::citedMeeting(it.key());
            QVERIFY2(meeting && transcripts.contains(*meeting), qPrintable(it.key()));
            QVERIFY(it.key().startsWith(json::uuidText(*meeting) + QLatin1Char('/')));
            const QString utterance = it.key().mid(37);
            QVERIFY2(utterance.startsWith(QLatin1Char('m')), qPrintable(it.key()));
            const size_t index = size_t(utterance.mid(1).toInt() / 10000);
            QVERIFY2(index < transcripts.value(*meeting).size(), qPrintable(it.key()));
            QCOMPARE(it.value().text, transcripts.value(*meeting)[index].second);
        }
        QVERIFY(std::any_of(turn.cited.keyBegin(), turn.cited.keyEnd(),
                            [&](const QString &key) { return MeetingAskTurn::citedMeeting(key) == budget; }));
        QVERIFY(turn.sourceMeetings().contains(budget));

        QTRY_VERIFY(session->chatID());
        const QString chatFile = feature()->chats()->path(*session->chatID());
        QTRY_VERIFY(QFileInfo::exists(chatFile));
        QVERIFY(chatFile.startsWith(QDir(meetingsRoot()).filePath(QStringLiteral("Chats"))));
    }

    // The calendar as the user connects it: an .ics file chosen makes the calendar connected and
    // its next meeting appear, an edit of the file is picked up at once, and notes taken during
    // an event are named after it, with the event's facts in the stored meeting.
    void calendarFromAnIcsFile()
    {
        MeetingFeatureService *port = m_services->meetings();
        QCOMPARE(port->calendarState(), MeetingFeatureService::CalendarState::notConnected);
        const QDateTime now = m_clock.wallNow();
        const auto at = [&](int minutes) { return now.addSecs(minutes * 60).toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); };
        const auto calendar = [&](const QString &reviewTitle) {
            return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\n"
                                  "BEGIN:VEVENT\r\nUID:sync-1\r\nDTSTART:%1\r\nDTEND:%2\r\nSUMMARY:Team sync\r\n"
                                  "ATTENDEE;CN=Ada:mailto:ada@example.com\r\nATTENDEE;CN=Bo:mailto:bo@example.com\r\n"
                                  "ATTENDEE;CN=Cy:mailto:cy@example.com\r\nEND:VEVENT\r\n"
                                  "BEGIN:VEVENT\r\nUID:review-1\r\nDTSTART:%3\r\nDTEND:%4\r\nSUMMARY:%5\r\n"
                                  "URL:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                .arg(at(-2), at(28), at(60), at(90), reviewTitle)
                .toUtf8();
        };
        const QString path = m_home.filePath(QStringLiteral("work.ics"));
        const auto write = [&](const QByteArray &bytes) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(bytes), bytes.size());
        };
        write(calendar(QStringLiteral("Design review")));

        QSignalSpy stateChanged(port, &MeetingFeatureService::calendarStateChanged);
        port->setCalendarSources({path});
        QCOMPARE(port->calendarSources(), QStringList{path});
        QVERIFY(stateChanged.count() >= 1);
        port->connectCalendar();
        QTRY_COMPARE(port->calendarState(), MeetingFeatureService::CalendarState::connected);
        QVERIFY(feature()->preferences()->calendarEnabled());
        NextMeetingSource *next = port->nextMeeting();
        QTRY_VERIFY(next->event().has_value());
        QCOMPARE(next->event()->title, QStringLiteral("Design review"));
        QCOMPARE(next->event()->link, QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")));

        // The file edited in place: the next meeting follows without waiting for its minute.
        write(calendar(QStringLiteral("Design review, moved")));
        QTRY_COMPARE_WITH_TIMEOUT(next->event() ? next->event()->title : QString(), QStringLiteral("Design review, moved"), 10000);

        // Notes taken now, by hand, belong to "Team sync" (the event without a meeting link), and
        // its facts go into the recording's record. (This host has no microphone to record with;
        // the recording itself is driven in the coordinator's tests and end to end.)
        MeetingCoordinator *coordinator = m_services->meetingsWiring()->coordinator();
        const auto event = QCoro::waitFor(coordinator->calendarEvent(std::nullopt, m_clock.wallNow()));
        QVERIFY(event);
        QCOMPARE(event->identifier, QStringLiteral("sync-1"));
        const QUuid id = QUuid::createUuid();
        QVERIFY(feature()->store()->sync([&](MeetingStore &st) -> Status {
            auto made = st.createMeeting(id, m_clock.wallNow(), std::nullopt);
            return made ? Status{} : Status(made.error());
        }));
        std::optional<Result<MeetingRecord>> applied;
        QCoro::waitFor([&]() -> QCoro::Task<void> { applied = co_await coordinator->applyCalendarEvent(event, std::nullopt, id); }());
        QVERIFY(applied && *applied);
        const auto record = feature()->store()->sync([&](MeetingStore &st) { return st.record(id); });
        QVERIFY(record);
        QCOMPARE(record->title, std::optional<QString>(QStringLiteral("Team sync")));
        QCOMPARE(record->calendarTitle, std::optional<QString>(QStringLiteral("Team sync")));
        QCOMPARE(record->calendarAttendeeCount, std::optional<qint64>(3));
        QCOMPARE(record->calendarID, std::optional<QString>(path));

        // Removing the file leaves nothing to read: no longer connected, no next meeting.
        port->setCalendarSources({});
        QTRY_COMPARE(port->calendarState(), MeetingFeatureService::CalendarState::denied);
        QTRY_VERIFY(!next->event().has_value());

        // The library as the later cases expect it: without this unfinished meeting.
        feature()->store()->sync([&](MeetingStore &s) { s.remove(id); });
        QCoro::waitFor(feature()->library()->refresh());
    }

    // Join on the Home page's next-meeting card goes through the coordinator, as the reminder
    // card's Join does: the link opens and the card on show closes.
    void homeJoinGoesThroughTheCoordinator()
    {
        MeetingFeatureService *port = m_services->meetings();
        const auto at = [&](int minutes) {
            return m_clock.wallNow().addSecs(minutes * 60).toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        };
        const QUrl link(QStringLiteral("https://meet.google.com/xyz-abcd-efg"));
        const QString path = m_home.filePath(QStringLiteral("join.ics"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\n"
                                      "BEGIN:VEVENT\r\nUID:plan-1\r\nDTSTART:%1\r\nDTEND:%2\r\nSUMMARY:Planning\r\n"
                                      "URL:%3\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                           .arg(at(20), at(50), link.toString())
                           .toUtf8());
        }
        port->setCalendarSources({path});
        port->connectCalendar();
        QTRY_VERIFY_WITH_TIMEOUT(port->nextMeeting()->event().has_value(), 10000);

        m_defaults->setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        MainWindow window(*m_defaults);
        window.setServices(m_services.get());
        // The window opens on Home, whose next-meeting card offers Join.
        const auto joinButton = [&]() -> QAbstractButton * {
            for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
                if (button->text() != QLatin1String("Join"))
                    continue;
                for (QObject *up = button->parent(); up; up = up->parent()) {
                    if (qstrcmp(up->metaObject()->className(), "qh::HomeNextMeetingCard") == 0)
                        return button;
                }
            }
            return nullptr;
        };
        QTRY_VERIFY(joinButton());

        MeetingCoordinator *coordinator = feature()->coordinator();
        coordinator->showNotesReady(m_ids.value(QStringLiteral("Weekly roadmap")), QStringLiteral("Weekly roadmap"));
        QVERIFY(coordinator->notice());
        m_opened.clear();
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        joinButton()->click();
        QTRY_COMPARE(m_opened, QList<QUrl>{link});
        QTRY_VERIFY(!coordinator->notice());
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        port->setCalendarSources({});
        QTRY_VERIFY(!port->nextMeeting()->event().has_value());
    }

    // Without field insertion no dictation lends the clipboard; a transcript copied on Home
    // still goes onto it, through the same clipboard as every other copy of the user's.
    void homeCopiesWithoutFieldInsertion()
    {
        QVERIFY(!m_services->clipboardLeases());
        m_defaults->setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        MainWindow window(*m_defaults);
        window.setServices(m_services.get());
        HomePage *home = nullptr;
        QTRY_VERIFY((home = window.findChild<HomePage *>()));
        HistoryTranscript transcript;
        transcript.id = QUuid::createUuid();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        home->copy(transcript, QStringLiteral("Dictated on Monday"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Dictated on Monday"));
    }

    // The meeting's page and its notepad each save the user's notes from what they last read.
    // A save over a file the other changed meanwhile keeps the other's work: the lines it added
    // and its edits of lines this one left alone.
    void staleUserNotesSaveKeepsTheOtherWindowsWork()
    {
        const QUuid id = m_ids.value(QStringLiteral("Weekly launch"));
        std::unique_ptr<MeetingDocument> page(feature()->openDocument(id));
        std::unique_ptr<MeetingDocument> notepad(feature()->openDocument(id));
        QCoro::waitFor(page->load());
        QCoro::waitFor(notepad->load());
        const auto stored = [&] {
            QStringList out;
            const auto file = feature()->store()->sync([&](MeetingStore &s) { return s.readFile(MeetingUserNote::fileName, id); });
            if (!file)
                return out;
            const auto notes = MeetingUserNote::listFromJson(*file);
            for (const MeetingUserNote &note : notes ? *notes : std::vector<MeetingUserNote>())
                out << note.text;
            return out;
        };

        QVERIFY(QCoro::waitFor(page->saveUserNotes({userNote(QStringLiteral("Ask about the venue"), 30)}, std::nullopt, m_clock.wallNow())));
        // The notepad still shows the empty notes it read.
        QVERIFY(notepad->userNotes().empty());
        QVERIFY(QCoro::waitFor(notepad->saveUserNotes({userNote(QStringLiteral("Send the slides"), 60)}, std::nullopt, m_clock.wallNow())));
        QCOMPARE(stored(), (QStringList{"Ask about the venue", "Send the slides"}));

        // Both read the merged notes; each edits another line, the notepad again from its old read.
        QCoro::waitFor(page->reloadUserNotes());
        QCoro::waitFor(notepad->reloadUserNotes());
        QCOMPARE(notepad->userNotes().size(), size_t(2));
        std::vector<MeetingUserNote> onPage = page->userNotes();
        onPage[0].text = QStringLiteral("Ask about the venue and the catering");
        QVERIFY(QCoro::waitFor(page->saveUserNotes(onPage, std::nullopt, m_clock.wallNow())));
        std::vector<MeetingUserNote> inNotepad = notepad->userNotes();
        inNotepad[1].text = QStringLiteral("Send the slides today");
        QVERIFY(QCoro::waitFor(notepad->saveUserNotes(inNotepad, std::nullopt, m_clock.wallNow())));
        QCOMPARE(stored(), (QStringList{"Ask about the venue and the catering", "Send the slides today"}));
    }

    // The tray's "Recent Meetings": the library's five newest in its order, then "All
    // Meetings…"; a deleted meeting leaves the menu and the next one moves up.
    void trayMenuListsTheRecentMeetings()
    {
        // No update check from this process.
        AppDefaults::shared().setValue(QStringLiteral("Quillhaven.AutomaticallyChecksForUpdates"), false);
        SystemWiring system(m_services.get(), nullptr, [] {});
        const auto recentMenu = [&] { return system.trayMenu()->menu()->findChild<QMenu *>(QStringLiteral("recentMeetings")); };
        system.trayMenu()->rebuild();
        QVERIFY(recentMenu());
        const QStringList newest{"Finance sync", "Weekly migration", "Weekly offsite", "Weekly pricing", "Weekly onboarding"};
        QCOMPARE(texts(*recentMenu()), (newest + QStringList{"—", "All Meetings…"}));
        QList<QUuid> ids;
        for (const auto &meeting : m_services->meetings()->recentMeetings())
            ids << meeting.id;
        QCOMPARE(ids.size(), 5);
        QCOMPARE(ids.first(), m_ids.value(QStringLiteral("Finance sync")));

        MeetingsLibrary *library = feature()->library();
        const QUuid finance = m_ids.value(QStringLiteral("Finance sync"));
        QCoro::waitFor(library->deleteMeeting(finance));
        const QStringList after = newest.mid(1) + QStringList{"Weekly security", "—", "All Meetings…"};
        QTRY_COMPARE(texts(*recentMenu()), after);
        QCoro::waitFor(library->undoDelete());
        QTRY_COMPARE(texts(*recentMenu()), (newest + QStringList{"—", "All Meetings…"}));
    }

    // The Home card's Join and the tray's both go through the coordinator, which opens only https
    // links to a known meeting page: the desktop is never asked to open another web page, a
    // file, a desktop entry or another program's link from a calendar.
    void joinsOpenOnlyHttpsLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("meeting page") << QStringLiteral("https://meet.google.com/xyz-abcd-efg") << true;
        QTest::newRow("other web page") << QStringLiteral("https://example.com/agenda") << false;
        QTest::newRow("plain http") << QStringLiteral("http://meet.google.com/xyz-abcd-efg") << false;
        QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("desktop entry") << QStringLiteral("file:///usr/share/applications/zoom.desktop") << false;
        QTest::newRow("another program") << QStringLiteral("zoommtg://zoom.us/join?confno=123456789") << false;
    }
    void joinsOpenOnlyHttpsLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        const QUrl url(link);
        // The test stands in for the desktop for every scheme of the rows.
        const QStringList schemes{QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file"),
                                  QStringLiteral("zoommtg")};
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "openUrl");
        const auto unset = qScopeGuard([&] {
            for (const QString &scheme : schemes)
                QDesktopServices::unsetUrlHandler(scheme);
        });
        // No update check from this process.
        AppDefaults::shared().setValue(QStringLiteral("Quillhaven.AutomaticallyChecksForUpdates"), false);
        m_defaults->setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        MainWindow window(*m_defaults);
        window.setServices(m_services.get());
        const auto homeCard = [&]() -> QWidget * {
            for (QWidget *widget : window.findChildren<QWidget *>()) {
                if (qstrcmp(widget->metaObject()->className(), "qh::HomeNextMeetingCard") == 0)
                    return widget;
            }
            return nullptr;
        };
        QTRY_VERIFY(homeCard());
        SystemWiring system(m_services.get(), nullptr, [] {});
        auto *tray = system.findChild<menubar::MeetingsMenuSource *>();
        QVERIFY(tray);

        m_opened.clear();
        // What the card's Join button does.
        QVERIFY(QMetaObject::invokeMethod(homeCard(), "join", Q_ARG(QUrl, url)));
        QCOMPARE(m_opened, opened ? QList<QUrl>{url} : QList<QUrl>{});
        tray->join(url);
        QCOMPARE(m_opened, opened ? (QList<QUrl>{url, url}) : QList<QUrl>{});
        QVERIFY(!feature()->coordinator()->joinRequest());
    }

    // "Join + Start" on a desktop where no web browser can open the link: the widget's card says
    // so, and its "Copy Link" puts the link on the clipboard to open by hand.
    void joinWithoutABrowserOffersTheLink()
    {
        // Nothing to open links with: no browser named, none on the path.
        QTemporaryDir emptyPath;
        const QByteArray path = qgetenv("PATH");
        const QByteArray browser = qgetenv("BROWSER");
        qputenv("PATH", QFile::encodeName(emptyPath.path()));
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", path);
            if (!browser.isEmpty())
                qputenv("BROWSER", browser);
        });
        const QUrl link(QStringLiteral("https://zoom.us/j/987654321"));
        MeetingCalendarEvent event;
        event.identifier = QStringLiteral("standup");
        event.title = QStringLiteral("Standup");
        event.start = QDateTime::currentDateTimeUtc();
        event.end = event.start.addSecs(900);
        event.link = link;
        event.meeting = MeetingCatalog::pageMatch(link);
        JoinSplitButton join(link, event, true, true, *feature()->coordinator());
        join.mainPart()->click();

        widget::WidgetMeetingCoordinator *port = m_services->meetingsWiring()->widgetCoordinator();
        QTRY_VERIFY(port->notice());
        const WidgetNotification card = meetingNoticeCard(*port->notice(), QDateTime::currentDateTime());
        QCOMPARE(card.title, QStringLiteral("The meeting link didn’t open"));
        QCOMPARE(card.actionTitle, std::optional<QString>(QStringLiteral("Copy Link")));
        QVERIFY(card.action && card.action->meeting);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        port->handle(*card.action->meeting);
        QCOMPARE(QGuiApplication::clipboard()->text(), link.toString());
        QVERIFY(!port->notice());
    }

    // A meeting still being processed is being written: "Delete All…" is off, and a deletion
    // asked for all the same leaves every meeting in place.
    void unfinishedMeetingHoldsOffDeletingEverything()
    {
        MeetingFeatureService *port = m_services->meetings();
        QVERIFY(!port->hasUnfinishedMeeting());
        MeetingRecord record = readyRecord(QStringLiteral("Being processed"), 700000000);
        record.phase = MeetingPhase::Processing;
        record.notes = MeetingNotesState::Pending;
        QVERIFY(feature()->store()->sync([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            return s.writeRecord(record.id, record);
        }));
        QSignalSpy changed(port, &MeetingFeatureService::libraryChanged);
        port->refreshLibrary();
        QTRY_VERIFY(port->hasUnfinishedMeeting());
        QVERIFY(changed.count() > 0);
        const qsizetype before = qsizetype(feature()->library()->entries().size());

        const DeletionResult refused = QCoro::waitFor(port->deleteAllMeetings());
        QVERIFY(!refused.ok());
        QVERIFY(QFileInfo::exists(feature()->store()->meetingFolder(record.id)));
        QVERIFY(QFileInfo::exists(feature()->store()->meetingFolder(m_ids.value(QStringLiteral("Weekly launch")))));
        QCoro::waitFor(feature()->library()->refresh());
        QCOMPARE(qsizetype(feature()->library()->entries().size()), before);

        record.phase = MeetingPhase::Ready;
        QVERIFY(feature()->store()->sync([&](MeetingStore &s) { return s.writeRecord(record.id, record); }));
        port->refreshLibrary();
        QTRY_VERIFY(!port->hasUnfinishedMeeting());
        feature()->store()->sync([&](MeetingStore &s) { s.remove(record.id); });
        QCoro::waitFor(feature()->library()->refresh());
    }

    // Calendar files don't mark which attendee is the user. Once the user gives their address in
    // the Meetings pane, an event they declined is no longer the next meeting (nor reminded of,
    // nor given to notes): the next one they go to takes its place at once.
    void declinedEventGoesOnceTheUserGivesTheirAddress()
    {
        MeetingFeatureService *port = m_services->meetings();
        const QDateTime now = m_clock.wallNow();
        const auto at = [&](int minutes) { return now.addSecs(minutes * 60).toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); };
        const QString path = m_home.filePath(QStringLiteral("invitations.ics"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\n"
                                      "BEGIN:VEVENT\r\nUID:pitch-1\r\nDTSTART:%1\r\nDTEND:%2\r\nSUMMARY:Vendor pitch\r\n"
                                      "URL:https://meet.google.com/abc-defg-hij\r\n"
                                      "ATTENDEE;CN=Me;PARTSTAT=DECLINED:mailto:me@example.com\r\n"
                                      "ATTENDEE;CN=Bo;PARTSTAT=ACCEPTED:mailto:bo@example.com\r\nEND:VEVENT\r\n"
                                      "BEGIN:VEVENT\r\nUID:review-2\r\nDTSTART:%3\r\nDTEND:%4\r\nSUMMARY:Design review\r\n"
                                      "URL:https://meet.google.com/xyz-abcd-efg\r\n"
                                      "ATTENDEE;CN=Me;PARTSTAT=ACCEPTED:mailto:me@example.com\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                           .arg(at(-2), at(30), at(20), at(50))
                           .toUtf8());
        }
        port->setCalendarSources({path});
        port->connectCalendar();
        QTRY_COMPARE(port->calendarState(), MeetingFeatureService::CalendarState::connected);
        NextMeetingSource *next = port->nextMeeting();
        const auto title = [&] { return next->event() ? next->event()->title : QString(); };
        // Nobody is the user yet: the declined pitch counts.
        QTRY_COMPARE(title(), QStringLiteral("Vendor pitch"));

        MeetingsSettingsPane::Services services;
        services.meetings = port;
        MeetingsSettingsPane pane(services);
        auto *field = pane.findChild<QWidget *>(QStringLiteral("calendarAddresses"));
        QVERIFY2(field, "no field for the user's addresses in the Meetings pane");
        auto *editor = field->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("Me@Example.com"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(port->calendarAddresses(), QStringList{QStringLiteral("me@example.com")});
        QTRY_COMPARE(title(), QStringLiteral("Design review"));

        port->setCalendarAddresses({});
        QTRY_COMPARE(title(), QStringLiteral("Vendor pitch"));
        port->setCalendarSources({});
        QTRY_VERIFY(!next->event().has_value());
    }

    // A recent meeting chosen in the tray opens its page and "All Meetings…" the meetings home,
    // both on the Meetings page; a question asked from outside opens the questions of its chat.
    void trayAndQuestionsOpenTheMeetingsPages()
    {
        AppDefaults::shared().setValue(QStringLiteral("Quillhaven.AutomaticallyChecksForUpdates"), false);
        SystemWiring system(m_services.get(), nullptr, [] {});
        system.trayMenu()->rebuild();
        QMenu *recent = system.trayMenu()->menu()->findChild<QMenu *>(QStringLiteral("recentMeetings"));
        QVERIFY(recent);
        const auto choose = [recent](const QString &text) {
            for (QAction *action : recent->actions()) {
                if (action->text() == text) {
                    action->trigger();
                    return true;
                }
            }
            return false;
        };
        MeetingsNavigator *navigator = feature()->navigator();
        MenuBarManager *menuBar = m_services->menuBarManager();
        menuBar->setPendingPageRequest(std::nullopt);

        QVERIFY(choose(QStringLiteral("Finance sync")));
        QCOMPARE(navigator->current(), MeetingsNavigator::Route::meeting(m_ids.value(QStringLiteral("Finance sync"))));
        QCOMPARE(menuBar->pendingPageRequest(), std::optional<SidebarPage>(SidebarPage::Meetings));
        QVERIFY(choose(QStringLiteral("All Meetings…")));
        QCOMPARE(navigator->routes().size(), size_t(1));
        QCOMPARE(navigator->current(), MeetingsNavigator::Route::home());

        m_services->meetings()->ask(QStringLiteral("Who owns the pricing follow-up?"));
        QCOMPARE(navigator->current().kind, MeetingsNavigator::Route::Kind::Ask);
    }

    // Connecting a calendar whose chosen files cannot be read sends the user to the Meetings
    // settings, where the files are chosen.
    void unreadableCalendarLeadsToTheMeetingsSettings()
    {
        SystemWiring system(m_services.get(), nullptr, [] {});
        MenuBarManager *menuBar = m_services->menuBarManager();
        menuBar->setPendingSettingsRequest(std::nullopt);
        MeetingFeatureService *port = m_services->meetings();
        port->setCalendarSources({m_home.filePath(QStringLiteral("gone.ics"))});
        port->connectCalendar();
        QTRY_COMPARE(port->calendarState(), MeetingFeatureService::CalendarState::denied);
        QCOMPARE(menuBar->pendingSettingsRequest(), std::optional<SettingsTab>(SettingsTab::Meetings));
        port->setCalendarSources({});
        menuBar->setPendingSettingsRequest(std::nullopt);
    }

    // Processing that ends a meeting (here it fails, the capture being gone) takes it out of
    // the unfinished ones without anyone refreshing the library: "Delete All…" is allowed again.
    void processedMeetingLeavesTheUnfinished()
    {
        MeetingFeatureService *port = m_services->meetings();
        MeetingRecord record = readyRecord(QStringLiteral("Cut off"), 690000000);
        record.phase = MeetingPhase::Processing;
        record.notes = MeetingNotesState::Pending;
        QVERIFY(feature()->store()->sync([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            return s.writeRecord(record.id, record);
        }));
        port->refreshLibrary();
        QTRY_VERIFY(port->hasUnfinishedMeeting());

        feature()->processor()->enqueue(record.id);
        QTRY_VERIFY(!port->hasUnfinishedMeeting());
        const auto stored = feature()->store()->sync([&](MeetingStore &s) { return s.record(record.id); });
        QVERIFY(stored);
        // Nothing of it reached the disk (no capture journal, no track): finished as an empty
        // recording, not failed at every Try Again.
        QCOMPARE(stored->phase, MeetingPhase::Ready);
        QCOMPARE(stored->durationSeconds, 0.0);
        feature()->store()->sync([&](MeetingStore &s) { s.remove(record.id); });
        QCoro::waitFor(feature()->library()->refresh());
    }

    // A call the user is in, recorded or not, stays audible through a dictation: the mute
    // service hears of the call as soon as the coordinator sees it, and of its end.
    void callInProgressStaysAudible()
    {
        using Reason = SystemAudioMuteService::AudibleReason;
        SystemAudioMuteService *mute = m_services->audioMuteService();
        MeetingCoordinator *coordinator = m_services->meetingsWiring()->coordinator();
        QVERIFY(mute && coordinator);
        QVERIFY(mute->audibleReasons().empty());
        MicrophoneHolder zoom;
        zoom.bundleID = QStringLiteral("zoom");
        zoom.app = {MeetingCatalog::Kind::Conferencing, MeetingCatalog::Service::Zoom};
        zoom.pid = 4242;
        zoom.mainPID = 4242;
        zoom.isRunningInput = true;
        MeetingAudioSnapshot inCall;
        inCall.isComplete = true;
        inCall.holders = {zoom};
        coordinator->holdersDidChange(inCall);
        QVERIFY(coordinator->callInProgress());
        QTRY_COMPARE(mute->audibleReasons(), std::set<Reason>{Reason::CallInProgress});
        // Nothing records, yet the call keeps dictations off the instant path.
        QCOMPARE(coordinator->state(), MeetingCoordinator::State::Idle);
        QVERIFY(m_services->liveDictation()->meetingBusy());

        MeetingAudioSnapshot callOver;
        callOver.isComplete = true;
        coordinator->holdersDidChange(callOver);
        QVERIFY(!coordinator->callInProgress());
        QTRY_VERIFY(mute->audibleReasons().empty());
        QVERIFY(!m_services->liveDictation()->meetingBusy());
        if (coordinator->notice())
            (void)coordinator->handle(meetings::MeetingNoticeAction::of(meetings::MeetingNoticeAction::Kind::Dismiss));
    }

    // Fetching the meeting models with no way to their host ends as a failed download the setup
    // can show and retry; the application stays up.
    void meetingModelDownloadThatCannotConnectFails()
    {
        // Nothing leaves this machine: every request goes through a closed local port.
        const QNetworkProxy before = QNetworkProxy::applicationProxy();
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
        const auto restore = qScopeGuard([before] { QNetworkProxy::setApplicationProxy(before); });
        // English is transcribed by the meeting model, so its pack is needed.
        m_services->enhancementService()->setSelectedLanguages({QStringLiteral("en")});
        MeetingsSetup *setup = feature()->setup();
        QCoro::waitFor(setup->refreshModels());
        QCOMPARE(setup->models().kind, MeetingsSetup::Models::Kind::Missing);

        setup->startModelDownload();
        QCOMPARE(setup->models().kind, MeetingsSetup::Models::Kind::Downloading);
        // The waits between tries run on the fixture's clock.
        QVERIFY(advanceUntil([&] { return setup->models().kind == MeetingsSetup::Models::Kind::Failed; }));
        QCOMPARE(setup->models().failure, MeetingsSetup::Models::Failure::Download);
        // Nothing arrived: the screens say the server was out of reach and what to do, not that
        // the download stopped before its end.
        QCOMPARE(setup->models().cause, ModelDownloadCause::ServerUnreachable);
        const auto shown = m_services->meetings()->setupModels();
        QVERIFY(shown);
        QCOMPARE(
            shown->failureAdvice,
            QStringLiteral("The download server can’t be reached. Check your connection or proxy, then try again."));
    }

    // A transfer that drops waits before the next try on the clock that counts the time asleep,
    // so a suspend during the wait does not hold the download back.
    void meetingModelRetryWaitCountsTheTimeAsleep()
    {
        // A proxy that opens the tunnel and closes it at once, a connection lost before any byte,
        // until it is told to hold its connections open.
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost));
        int connections = 0;
        bool dropping = true;
        connect(&proxy, &QTcpServer::newConnection, &proxy, [&] {
            while (QTcpSocket *socket = proxy.nextPendingConnection()) {
                ++connections;
                if (dropping)
                    connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                        socket->readAll();
                        socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
                        socket->disconnectFromHost();
                    });
            }
        });
        const QNetworkProxy before = QNetworkProxy::applicationProxy();
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
        const auto restore = qScopeGuard([before] { QNetworkProxy::setApplicationProxy(before); });
        m_services->enhancementService()->setSelectedLanguages({QStringLiteral("en")});
        MeetingsSetup *setup = feature()->setup();
        QCoro::waitFor(setup->refreshModels());
        QCOMPARE(setup->models().kind, MeetingsSetup::Models::Kind::Missing);
        const int sleeping = m_clock.pendingCount();
        setup->startModelDownload();
        // The wait is on the fixture's clock, the launch's boot clock, and only its moving on
        // brings the next try.
        QTRY_VERIFY_WITH_TIMEOUT(m_clock.pendingCount() > sleeping, 10000);
        dropping = false;
        const int tried = connections;
        m_clock.advance(std::chrono::minutes(2)); // longer than any wait between tries
        QTRY_VERIFY_WITH_TIMEOUT(connections > tried, 10000);
        QCOMPARE(setup->models().kind, MeetingsSetup::Models::Kind::Downloading);
        QCoro::waitFor(feature()->models()->cancel());
    }

    // Where the meeting model is offered, the Meetings pane says what meetings can do without it
    // and with which model, true to the dictation languages and the dictation model chosen.
    void theOfferNamesTheModelThatTranscribesWithoutIt()
    {
        MeetingFeatureService *port = m_services->meetings();
        MeetingsSetup *setup = feature()->setup();
        LocalModelStore *dictationModels = m_services->localModelStore();
        const auto detail = [&] {
            QCoro::waitFor(port->refreshSetupModels());
            return MeetingsSetupBannerContent::of(*port->setupModels(),
                                                  MeetingFeatureService::SystemAudioState::confirmed)
                .detail;
        };
        m_services->enhancementService()->setSelectedLanguages({QStringLiteral("en")});
        QVERIFY(!dictationModels->selectedModel());
        QCOMPARE(detail(),
                 QStringLiteral(
                     "Needed to take notes. A one-time download of 1.26 GB; after that it works without internet."));

        // "Balanced" on disk and chosen for dictation: it would take over meetings.
        const QString balanced = QStringLiteral("ggml-large-v3-turbo-q5_0");
        QFile file(QDir(dictationModels->modelsDirectory()).filePath(balanced + QStringLiteral(".bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("lmgg a dictation model");
        file.close();
        dictationModels->refreshAvailableModels();
        QVERIFY(dictationModels->select(*dictationModels->availableModel(balanced)).ok());
        QCOMPARE(setup->models().fallback, std::optional<QString>(QStringLiteral("Balanced")));
        QCOMPARE(detail(),
                 QStringLiteral("Needed to take notes. A one-time download of 1.26 GB; after that it works without "
                                "internet. Without the download, Balanced transcribes your meetings once you add a "
                                "dictation language it doesn’t cover, such as Japanese."));

        // An English-only model chosen for dictation transcribes no Japanese: the offer promises
        // nothing of it.
        const QString english = QStringLiteral("ggml-base.en");
        QFile englishFile(QDir(dictationModels->modelsDirectory()).filePath(english + QStringLiteral(".bin")));
        QVERIFY(englishFile.open(QIODevice::WriteOnly));
        englishFile.write("lmgg an English-only dictation model");
        englishFile.close();
        dictationModels->refreshAvailableModels();
        QVERIFY(dictationModels->select(*dictationModels->availableModel(english)).ok());
        QTRY_VERIFY(!setup->models().fallback);
        QCOMPARE(detail(),
                 QStringLiteral(
                     "Needed to take notes. A one-time download of 1.26 GB; after that it works without internet."));
        QVERIFY(dictationModels->select(*dictationModels->availableModel(balanced)).ok());
        QCOMPARE(setup->models().fallback, std::optional<QString>(QStringLiteral("Balanced")));
        QVERIFY(dictationModels->deleteModel(*dictationModels->availableModel(english)).ok());

        // With Japanese the dictation model transcribes meetings: nothing to download, nothing to say.
        m_services->enhancementService()->setSelectedLanguages({QStringLiteral("en"), QStringLiteral("ja")});
        QTRY_COMPARE(setup->models().kind, MeetingsSetup::Models::Kind::Ready);
        QVERIFY(!setup->models().fallback);
        QVERIFY(port->setupModels()->withoutDownload.isEmpty());

        QVERIFY(dictationModels->deleteModel(*dictationModels->availableModel(balanced)).ok());
        m_services->enhancementService()->setSelectedLanguages({QStringLiteral("en")});
    }

    // With no dictation model on disk and a language the meeting model leaves to it, a meeting
    // cannot be transcribed: the failure names the meeting's model, as a dictation's names its own.
    void meetingWithoutAnyModelSaysSo()
    {
        QVERIFY(!m_services->localModelStore()->selectedModel());
        m_services->enhancementService()->setSelectedLanguages({QStringLiteral("ja")});
        const auto restore = qScopeGuard([this] { m_services->enhancementService()->setSelectedLanguages({QStringLiteral("en")}); });
        std::optional<Result<std::shared_ptr<MeetingASREngine>>> made;
        auto waiting = [](QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> task, auto *out) -> QCoro::Task<void> {
            out->emplace(co_await std::move(task));
        }(feature()->makeEngine(), &made);
        QTRY_VERIFY(made.has_value());
        QVERIFY(!*made);
        QCOMPARE(made->error().code, QStringLiteral("model_unavailable"));
        QCOMPARE(made->error().message, QStringLiteral("meeting is not available. Try re-downloading it."));
    }

    // A dictation model that is on disk but does not load fails the meeting with the model's own
    // load error: its advice, and the file it names for the log.
    void meetingWithABrokenDictationModelSaysWhy()
    {
        LocalModelStore *dictationModels = m_services->localModelStore();
        QVERIFY(!dictationModels->selectedModel());
        const QString name = QStringLiteral("ggml-base");
        const QString path = QDir(dictationModels->modelsDirectory()).filePath(name + QStringLiteral(".bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("lmgg no weights follow");
        file.close();
        dictationModels->refreshAvailableModels();
        QVERIFY(dictationModels->select(*dictationModels->availableModel(name)).ok());
        m_services->enhancementService()->setSelectedLanguages({QStringLiteral("ja")});
        const auto restore = qScopeGuard([this, dictationModels, name] {
            m_services->enhancementService()->setSelectedLanguages({QStringLiteral("en")});
            if (const auto item = dictationModels->availableModel(name))
                (void)dictationModels->deleteModel(*item);
        });
        std::optional<Result<std::shared_ptr<MeetingASREngine>>> made;
        auto waiting = [](QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> task, auto *out) -> QCoro::Task<void> {
            out->emplace(co_await std::move(task));
        }(feature()->makeEngine(), &made);
        QTRY_VERIFY_WITH_TIMEOUT(made.has_value(), 10000);
        QVERIFY(!*made);
        QCOMPARE(made->error().code, QStringLiteral("model_load_failed"));
        QCOMPARE(made->error().message,
                 QStringLiteral("The selected model could not be loaded. Try re-downloading it or selecting a different model."));
        QVERIFY2(made->error().detail.contains(path), qPrintable(made->error().detail));
    }

    // Quitting while the meeting models download stops the transfer before the quit goes on;
    // the setup keeps it as a download to go on with, not a failure.
    void quitPausesTheMeetingModelDownload()
    {
        // A proxy that takes the connection and never answers: the transfer stays in flight.
        QTcpServer stall;
        QVERIFY(stall.listen(QHostAddress::LocalHost));
        const QNetworkProxy before = QNetworkProxy::applicationProxy();
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), stall.serverPort()));
        const auto restore = qScopeGuard([before] { QNetworkProxy::setApplicationProxy(before); });
        m_services->enhancementService()->setSelectedLanguages({QStringLiteral("en")});
        MeetingsSetup *setup = feature()->setup();
        QCoro::waitFor(setup->refreshModels());
        QCOMPARE(setup->models().kind, MeetingsSetup::Models::Kind::Missing);
        setup->startModelDownload();
        QTRY_VERIFY_WITH_TIMEOUT(stall.hasPendingConnections(), 10000);

        bool paused = false;
        m_services->meetings()->pauseModelDownloads([&paused] { paused = true; });
        QTRY_VERIFY_WITH_TIMEOUT(paused, 10000);
        // Nothing is left running: a cancel finds no transfer to stop, so the setup is not
        // told that the download ended.
        QCoro::waitFor(feature()->models()->cancel());
        QTest::qWait(200);
        QCOMPARE(setup->models().kind, MeetingsSetup::Models::Kind::Downloading);
    }
};

QTEST_MAIN(tst_MeetingsAppServices)
#include "tst_MeetingsAppServices.moc"

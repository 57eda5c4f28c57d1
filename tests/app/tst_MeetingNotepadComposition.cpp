// The meeting notepad and the ways notes start, as the application composes them: the real
// service root and main window over the sound server of scripts/test-env, a calendar file with
// overlapping events, no AI service. What a user does: "Take Notes" on an upcoming row and in a
// join button's menu, "Show Notepad" from the tray, "Allow…" on the widget's card and in the
// notepad, and a recording thrown away; what the notepad says about notes without an AI
// service; the meeting renamed on its page while it records, named so by the notepad and the
// widget's pill; and its last words kept by the ways out of the application.
#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/MeetingsWiring.h"
#include "app/SystemWiring.h"
#include "ai/EnhancementService.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/MeetingsSetup.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/notes/MeetingUserNote.h"
#include "meetings/store/MeetingStore.h"
#include "shell/InteractiveTourController.h"
#include "shell/MenuBarManager.h"
#include "shell/SystemSession.h"
#include "shell/TourModel.h"
#include "ui/tray/TrayMenu.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/controls/QHButton.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/ask/JoinSplitButton.h"
#include "ui/meetings/notepad/MeetingNotepadContainer.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include "ui/meetings/notepad/MeetingNotepadPanel.h"
#include "ui/meetings/notepad/MeetingNotepadView.h"
#include "ui/meetings/notepad/NotepadComposer.h"
#include "ui/meetings/page/MeetingPageModel.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "ui/meetings/page/RecordPill.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/meetings/upcoming/UpcomingRow.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/control/FloatingWidgetState.h"
#include "ui/widget/control/WidgetMeetingPorts.h"

#include "../audio/PulseTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

class tst_MeetingNotepadComposition : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<MainWindow> m_window;

    MeetingFeature *feature() const { return m_services->meetingsWiring()->feature(); }
    MeetingCoordinator *coordinator() const { return feature()->coordinator(); }
    MeetingNotepadPanel *panel() const { return m_services->meetingsWiring()->notepadFeature()->panel(); }

    // The upcoming row of an event on the meetings home, as the window shows it now.
    UpcomingRow *row(const QString &title) const
    {
        for (UpcomingRow *row : m_window->findChildren<UpcomingRow *>()) {
            if (row->event().event.title == title && row->isVisibleTo(m_window.get()))
                return row;
        }
        return nullptr;
    }

    // The calendar file, its events minutes from now: two overlapping ones without a link, and
    // one over both with a meeting link.
    void writeCalendar(const QString &path)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto at = [&](int minutes) { return now.addSecs(minutes * 60).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); };
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\n"
                                  "BEGIN:VEVENT\r\nUID:standup-1\r\nDTSTART:%1\r\nDTEND:%2\r\nSUMMARY:Standup\r\n"
                                  "ATTENDEE;CN=Ada:mailto:ada@example.com\r\nEND:VEVENT\r\n"
                                  "BEGIN:VEVENT\r\nUID:review-1\r\nDTSTART:%3\r\nDTEND:%4\r\nSUMMARY:Design review\r\n"
                                  "ATTENDEE;CN=Bo:mailto:bo@example.com\r\nATTENDEE;CN=Cy:mailto:cy@example.com\r\nEND:VEVENT\r\n"
                                  "BEGIN:VEVENT\r\nUID:planning-1\r\nDTSTART:%5\r\nDTEND:%6\r\nSUMMARY:Planning\r\n"
                                  "URL:https://meet.google.com/abc-defg-hij\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                       .arg(at(-10), at(20), at(-2), at(28), at(-3), at(40))
                       .toUtf8());
    }

    void stopNotes()
    {
        if (coordinator()->state() == MeetingCoordinator::State::Recording
            || coordinator()->state() == MeetingCoordinator::State::Paused)
            QCoro::waitFor(m_services->meetings()->coordinator()->stopByUser());
        QTRY_COMPARE_WITH_TIMEOUT(coordinator()->state(), MeetingCoordinator::State::Idle, 20000);
    }

    QUuid startByHand()
    {
        QCoro::waitFor(m_services->meetings()->coordinator()->startManually());
        [&] { QVERIFY(coordinator()->snapshot()); }();
        return coordinator()->snapshot() ? coordinator()->snapshot()->id : QUuid();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QH_REQUIRE_PULSE();
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qunsetenv("QUILLHAVEN_ENHANCEMENT_PROXY_URL"); // no AI service
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        m_defaults->setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        // The tours were taken: the window opens on what the test shows, not on a tour's page.
        m_defaults->setValue(InteractiveTourController::appTourVersionKey, 1);
        m_defaults->setValue(InteractiveTourController::meetingsTourVersionKey, 1);
        AppDefaults::shared().setValue(QStringLiteral("Quillhaven.AutomaticallyChecksForUpdates"), false);
        m_services = std::make_unique<AppServices>(*m_defaults, false, AppPlatform{});
        QVERIFY(m_services->meetingsWiring() && feature());
        // A language the meeting transcription pack does not cover: no download before a start.
        m_services->enhancementService()->setSelectedLanguages({QStringLiteral("tr")});
        m_services->meetings()->start();
        QTRY_VERIFY_WITH_TIMEOUT(feature()->library()->hasLoaded(), 20000);
        QTRY_COMPARE(feature()->setup()->models().kind, MeetingsSetup::Models::Kind::Ready);

        const QString calendar = m_home.filePath(QStringLiteral("work.ics"));
        writeCalendar(calendar);
        m_services->meetings()->setCalendarSources({calendar});
        m_services->meetings()->connectCalendar();
        QTRY_COMPARE(m_services->meetings()->calendarState(), MeetingFeatureService::CalendarState::connected);

        m_window = std::make_unique<MainWindow>(*m_defaults);
        m_window->setServices(m_services.get());
        m_window->show();
        // The content is built once the services are known: the Meetings page once it stands.
        const auto onMeetings = [&] {
            if (MainWindowView *content = m_window->content()) {
                content->setSelectedPage(SidebarPage::Meetings);
            }
            return m_window->content() && m_window->content()->selectedPage() == SidebarPage::Meetings;
        };
        QTRY_VERIFY(onMeetings());
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("Design review")), 10000);
    }

    void cleanup() { stopNotes(); }

    void cleanupTestCase()
    {
        m_window.reset();
        m_services.reset();
        m_defaults.reset();
    }

    // "Take Notes" on one of two overlapping events records that event, named after it with its
    // facts, and the row shows the recording's controls at once, not at the next minute.
    void takeNotesOnAnUpcomingRowRecordsThatEvent()
    {
        UpcomingRow *review = row(QStringLiteral("Design review"));
        QVERIFY(review);
        QCOMPARE(review->action(), UpcomingRow::Action::takeNotes);
        auto *button = qobject_cast<QAbstractButton *>(review->actionView());
        QVERIFY(button && button->isEnabled());
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(coordinator()->snapshot().has_value(), 10000);
        QCOMPARE(coordinator()->snapshot()->title, std::optional<QString>(QStringLiteral("Design review")));
        QTRY_COMPARE(row(QStringLiteral("Design review"))->action(), UpcomingRow::Action::recording);
        QCOMPARE(row(QStringLiteral("Standup"))->action(), UpcomingRow::Action::takeNotes);
        const QUuid id = coordinator()->snapshot()->id;
        const auto record = feature()->store()->sync([&](MeetingStore &st) { return st.record(id); });
        QVERIFY(record);
        QCOMPARE(record->calendarEventID, std::optional<QString>(QStringLiteral("review-1")));
        QCOMPARE(record->calendarAttendeeCount, std::optional<qint64>(2));
        // Without an AI model here the notes wait for one, and the notepad says so.
        MeetingNotepadContainer *container = m_services->meetingsWiring()->notepadFeature()->container();
        if (!container) {
            panel()->show(false);
            container = m_services->meetingsWiring()->notepadFeature()->container();
        }
        QVERIFY(container);
        QVERIFY(container->statusNow().notesExpected);
        QCOMPARE(container->view()->composer()->noticeText(),
                 QStringLiteral("The meeting ended. Its notes are written once AI can be used here."));
    }

    // "Take Notes" in the join button's menu ("More ways to join") takes notes of that event,
    // which overlaps both others, without opening its link.
    void takeNotesNowInTheJoinMenuRecordsThatEvent()
    {
        UpcomingRow *planning = row(QStringLiteral("Planning"));
        QVERIFY(planning);
        auto *join = qobject_cast<JoinSplitButton *>(planning->actionView());
        QVERIFY(join);
        const QList<QHMenuItem> items = join->menuItems();
        QCOMPARE(items.size(), 2);
        const auto &notes = std::get<QHMenuItem::Action>(items.at(1).row);
        QCOMPARE(notes.id, QStringLiteral("notes"));
        QVERIFY(notes.isEnabled);
        notes.perform();
        QTRY_VERIFY_WITH_TIMEOUT(coordinator()->snapshot().has_value(), 10000);
        QCOMPARE(coordinator()->snapshot()->title, std::optional<QString>(QStringLiteral("Planning")));
        QCOMPARE(coordinator()->meetingEventID(), std::optional<QString>(QStringLiteral("planning-1")));
        QTRY_COMPARE(row(QStringLiteral("Planning"))->action(), UpcomingRow::Action::recording);
        QCOMPARE(row(QStringLiteral("Design review"))->action(), UpcomingRow::Action::takeNotes);
    }

    // The tray's "Show Notepad" while a meeting records: the notepad in front, with the keyboard.
    // A recording's notepad counts its time by itself while shown, and a notepad put away and
    // shown again reads the time afresh (it does not tick while hidden).
    void theShownNotepadCountsTheRecordingsTime()
    {
        startByHand();
        panel()->show(false);
        MeetingNotepadContainer *container = m_services->meetingsWiring()->notepadFeature()->container();
        QVERIFY(container);
        QTRY_VERIFY_WITH_TIMEOUT(container->view()->status().recordedSeconds >= 1.5, 10000);
        panel()->orderOut();
        const double hidden = container->statusNow().recordedSeconds;
        QTest::qWait(1200);
        panel()->show(false);
        QVERIFY(container->view()->status().recordedSeconds >= hidden + 1);
    }

    // When the call ends, the notepad keeps its length: the clock stops where the recording did
    // rather than going back to 00:00.
    void theEndedCallKeepsItsLength()
    {
        startByHand();
        panel()->show(false);
        MeetingNotepadContainer *container = m_services->meetingsWiring()->notepadFeature()->container();
        QVERIFY(container);
        QTRY_VERIFY_WITH_TIMEOUT(container->view()->status().recordedSeconds >= 1.5, 10000);
        const double before = container->statusNow().recordedSeconds;
        stopNotes();
        QTRY_COMPARE(container->view()->status().phase, MeetingNotepadStatus::Phase::Finished);
        QVERIFY2(container->view()->status().recordedSeconds >= before,
                 qPrintable(QString::number(container->view()->status().recordedSeconds)));
    }

    void showNotepadFromTheTray()
    {
        startByHand();
        panel()->orderOut();
        SystemWiring system(m_services.get(), nullptr, [] {});
        system.trayMenu()->rebuild();
        QAction *show = system.trayMenu()->menu()->findChild<QAction *>(QStringLiteral("showNotepad"));
        QVERIFY(show);
        const qint64 requests = panel()->focusRequest();
        show->trigger();
        QVERIFY(panel()->window() && panel()->window()->isVisible());
        QCOMPARE(panel()->focusRequest(), requests + 1);
    }

    // "Allow…" for system audio, on the widget's card and in the notepad's warning, runs the
    // setup's system-audio check, as the meetings home's banner does, and closes the card.
    void allowRunsTheSystemAudioCheck()
    {
        MeetingsSetup *setup = feature()->setup();
        QCOMPARE(setup->systemAudio(), MeetingsSetup::SystemAudio::Needed);
        startByHand();
        QTRY_VERIFY(coordinator()->notice() && coordinator()->notice()->kind == meetings::MeetingNotice::Kind::SystemAudioCheck);
        QList<MeetingsSetup::SystemAudio> states;
        connect(setup, &MeetingsSetup::systemAudioChanged, this, [&] { states << setup->systemAudio(); });
        m_services->meetingsWiring()->widgetCoordinator()->handle(meetings::MeetingNoticeAction::of(meetings::MeetingNoticeAction::Kind::AllowSystemAudio));
        QTRY_VERIFY(!coordinator()->notice());
        QTRY_VERIFY(!states.isEmpty());
        QCOMPARE(states.first(), MeetingsSetup::SystemAudio::Checking);
        QTRY_VERIFY_WITH_TIMEOUT(setup->systemAudio() != MeetingsSetup::SystemAudio::Checking, 30000);

        // The notepad's "Allow…" takes the same way; a check heard once is not run again.
        panel()->show(false);
        MeetingNotepadContainer *container = m_services->meetingsWiring()->notepadFeature()->container();
        QVERIFY(container);
        coordinator()->present(meetings::MeetingNotice::of(meetings::MeetingNotice::Kind::SystemAudioCheck));
        const bool heard = setup->systemAudio() == MeetingsSetup::SystemAudio::Confirmed;
        states.clear();
        container->view()->allowButton()->click();
        QTRY_VERIFY(!coordinator()->notice());
        if (!heard) {
            QTRY_VERIFY(!states.isEmpty());
            QCOMPARE(states.first(), MeetingsSetup::SystemAudio::Checking);
        }
        disconnect(setup, nullptr, this, nullptr);
    }

    // A recording thrown away takes the notepad with it (and gives the call's window back). Nothing
    // is typed in it: notes would keep it.
    void discardingARecordingClosesTheNotepad()
    {
        const QUuid id = startByHand();
        panel()->show(false);
        QVERIFY(panel()->window()->isVisible());
        QCoro::waitFor(m_services->meetings()->coordinator()->stopByUser());
        // A recording of a few seconds goes by itself when nothing was said, else its card
        // offers "Discard".
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(feature()->store()->meetingFolder(id))
                                     || (coordinator()->notice()
                                         && coordinator()->notice()->kind == meetings::MeetingNotice::Kind::StartedByMistake),
                                 20000);
        if (coordinator()->notice())
            m_services->meetingsWiring()->widgetCoordinator()->handle(
                meetings::MeetingNoticeAction::forMeeting(meetings::MeetingNoticeAction::Kind::Discard, id));
        QTRY_VERIFY(!QFileInfo::exists(feature()->store()->meetingFolder(id)));
        QTRY_VERIFY(!panel()->window()->isVisible());
    }

    // Such a recording is kept when the user typed notes beside it: they stay with the meeting
    // until the user says otherwise (its card still asks whether it was started by mistake).
    void aShortRecordingWithTypedNotesIsKept()
    {
        const QUuid id = startByHand();
        MeetingNotepad *notepad = m_services->meetingsWiring()->notepadFeature()->notepad();
        QTRY_COMPARE(notepad->meetingID(), std::optional<QUuid>(id));
        (void)notepad->setText(QStringLiteral("Ask about the budget"), notepad->lines().front().id);
        QCoro::waitFor(m_services->meetings()->coordinator()->stopByUser());
        QTRY_VERIFY_WITH_TIMEOUT(
            coordinator()->state() == MeetingCoordinator::State::Idle && !coordinator()->isFinishing(id), 20000);
        QVERIFY2(QFileInfo::exists(feature()->store()->meetingFolder(id)), "the meeting went with the typed notes");
        QFile saved(feature()->store()->meetingFile(id, MeetingUserNote::fileName));
        QTRY_VERIFY(!notepad->hasPendingSave() && saved.exists());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("Ask about the budget"));
    }

    // The next meeting's start takes the notepad over while the last lines of this one are still
    // on their way to its folder (the store busy with something else): until they land they
    // count as this meeting's typed notes, which keep a short silent recording; then the file does.
    void linesOnTheirWayCountAsTypedNotes()
    {
        const QUuid id = startByHand();
        MeetingNotepad *notepad = m_services->meetingsWiring()->notepadFeature()->notepad();
        QTRY_COMPARE(notepad->meetingID(), std::optional<QUuid>(id));
        QSemaphore release;
        auto busy = feature()->store()->run([&release](MeetingStore &) { release.acquire(); });
        (void)notepad->setText(QStringLiteral("Ask about the budget"), notepad->lines().front().id);
        // What the next recording's start does to the notepad.
        notepad->start(QUuid::createUuid(), QDateTime::currentDateTimeUtc(), std::nullopt);
        const bool onTheirWay = coordinator()->holdsTypedNotes(id);
        release.release();
        QVERIFY2(onTheirWay, "lines on their way to the folder did not count as the meeting's notes");
        QTRY_VERIFY(QFileInfo::exists(feature()->store()->meetingFile(id, MeetingUserNote::fileName)));
        QVERIFY(coordinator()->holdsTypedNotes(id));
    }

    void notepadWordsTypedJustBeforeTheEndAreSaved_data()
    {
        QTest::addColumn<bool>("displayGone");
        QTest::newRow("the session manager asks, the meeting goes on") << false;
        QTest::newRow("the display goes") << true;
    }
    // Words typed in the notepad within its two-second save are on disk when the session manager
    // asks for unsaved work (after which it may end the session) and when the display goes (the
    // process then ends without running destructors). Last: the quit's steps stay done.
    void notepadWordsTypedJustBeforeTheEndAreSaved()
    {
        QFETCH(bool, displayGone);
        const QUuid id = startByHand();
        MeetingNotepad *notepad = m_services->meetingsWiring()->notepadFeature()->notepad();
        QTRY_COMPARE(notepad->meetingID(), std::optional<QUuid>(id));
        (void)notepad->setText(QStringLiteral("Ask about the budget"), notepad->lines().front().id);
        QVERIFY(notepad->hasPendingSave());
        const QString file = feature()->store()->meetingFile(id, MeetingUserNote::fileName);
        QVERIFY(!QFile::exists(file));

        SystemSession session;
        AppDelegate delegate(SystemClock::monotonic(), &session);
        delegate.menuBarManager = m_services->menuBarManager();
        delegate.transcriptionController = m_services->transcriptionController();
        delegate.meetingCoordinator = m_services->meetings()->coordinator();
        delegate.meetingFeature = m_services->meetings();
        delegate.modelStore = m_services->modelStore();
        if (displayGone) {
            delegate.terminateWithoutEventLoop();
            QVERIFY(!delegate.terminationAttempt());
        } else {
            delegate.saveForSession();
            QCOMPARE(coordinator()->state(), MeetingCoordinator::State::Recording);
        }
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY2(saved.readAll().contains("Ask about the budget"), "the typed line was lost");
        QVERIFY(!notepad->hasPendingSave());
    }
    // A call recorded without a title of its own is named after its application from the start,
    // and still when it ends: the notepad does not fall back to "Meeting" in between.
    void aCallWithoutATitleIsNamedAfterItsApp()
    {
        MeetingCandidate call;
        call.bundleID = QStringLiteral("zoom");
        call.service = MeetingCatalog::Service::Zoom;
        call.kind = MeetingCatalog::Kind::Conferencing;
        MeetingNotepad *notepad = m_services->meetingsWiring()->notepadFeature()->notepad();
        // The title the notepad holds at the moment it starts and at the moment it finishes.
        std::optional<QString> atStart, atFinish;
        bool started = false;
        const auto watching = connect(notepad, &MeetingNotepad::changed, this, [&] {
            if (!notepad->isFinished() && !started && notepad->meetingID() && coordinator()->snapshot()
                && *notepad->meetingID() == coordinator()->snapshot()->id) {
                started = true;
                atStart = notepad->title();
            } else if (started && notepad->isFinished() && !atFinish) {
                atFinish = notepad->title().value_or(QString());
            }
        });
        // The watcher holds this function's locals: gone with them, whatever fails.
        const auto unwatch = qScopeGuard([watching] { disconnect(watching); });
        QCoro::waitFor(coordinator()->start(call, std::nullopt,
                                            MeetingCoordinator::StartSource::of(MeetingCoordinator::StartSource::Kind::Manual)));
        QVERIFY(coordinator()->snapshot());
        QCOMPARE(coordinator()->snapshot()->appName, std::optional<QString>(QStringLiteral("Zoom")));
        QVERIFY(started);
        QCOMPARE(atStart, std::optional<QString>(QStringLiteral("Zoom")));
        stopNotes();
        QTRY_VERIFY(atFinish);
        // The recording takes the title of the calendar event it overlaps ("Design review") once
        // the calendar read lands; whether the notepad hears of it before the stop depends on the
        // machine's load (and the recording, short and silent, is then let go). At its end the
        // notepad holds the app's name or that title, never none.
        QVERIFY2(*atFinish == QStringLiteral("Zoom") || *atFinish == QStringLiteral("Design review"), qPrintable(*atFinish));
    }

    // A recording renamed on its page: the notepad and the widget's pill both take the new name
    // (the pill read the coordinator's snapshot, which kept the name it started with).
    void aRenameOnThePageNamesTheRecordingEverywhere()
    {
        const QUuid id = startByHand();
        panel()->show(false);
        MeetingNotepadContainer *container = m_services->meetingsWiring()->notepadFeature()->container();
        QVERIFY(container);
        QVERIFY(m_services->floatingWidget());
        widget::FloatingWidgetState &widget = m_services->floatingWidget()->state();
        const auto pillTitle = [&widget] { return widget.meetingPill() ? widget.meetingPill()->title : QStringLiteral("(no pill)"); };
        QTRY_VERIFY(widget.meetingPill().has_value());

        feature()->openMeeting(id);
        feature()->navigator()->open(MeetingsNavigator::Route::meeting(id, std::nullopt));
        MeetingPageView *page = nullptr;
        QTRY_VERIFY((page = m_window->findChild<MeetingPageView *>()) && page->isVisible());
        // Started by hand during two events: the calendar names it first, and every view says so.
        QTRY_VERIFY_WITH_TIMEOUT(coordinator()->snapshot() && coordinator()->snapshot()->title, 10000);
        const QString named = *coordinator()->snapshot()->title;
        QTRY_COMPARE(page->model().titleText(), named);
        QTRY_COMPARE(container->view()->titleText(), named);
        QTRY_COMPARE(pillTitle(), named);

        page->model().setEditedTitle(QStringLiteral("Roadmap sync"));
        QCoro::waitFor(page->model().commitTitle());
        QTRY_COMPARE(container->view()->titleText(), QStringLiteral("Roadmap sync"));
        QTRY_COMPARE(pillTitle(), QStringLiteral("Roadmap sync"));
        QCOMPARE(page->model().titleText(), QStringLiteral("Roadmap sync"));
    }

    // The page's record pill with its menu open while the notes are paused and resumed from
    // elsewhere (the notepad, the widget, the tray): the open menu offers what the recording
    // can do now, "Resume" while paused and "Pause" again once it runs, and its row does it.
    void theRecordPillsOpenMenuFollowsThePause()
    {
        const QUuid id = startByHand();
        feature()->openMeeting(id);
        feature()->navigator()->open(MeetingsNavigator::Route::meeting(id, std::nullopt));
        RecordPill *pill = nullptr;
        QTRY_VERIFY((pill = m_window->findChild<RecordPill *>()) && pill->isVisible());
        QHPopoverCenter *popovers = QHOverlayHost::popoversOf(pill);
        QVERIFY(popovers);
        const auto firstRow = [popovers]() -> QString {
            const auto &current = popovers->current();
            return current && current->menu && !current->menu->items.isEmpty() ? current->menu->items.first().id() : QString();
        };
        pill->toggleMenu();
        QCOMPARE(firstRow(), QStringLiteral("pause"));

        QCoro::waitFor(coordinator()->pause());
        QTRY_COMPARE(coordinator()->state(), MeetingCoordinator::State::Paused);
        QVERIFY(pill->showsMenu());
        QTRY_COMPARE(firstRow(), QStringLiteral("resume"));

        QCoro::waitFor(coordinator()->resume());
        QTRY_COMPARE(coordinator()->state(), MeetingCoordinator::State::Recording);
        QTRY_COMPARE(firstRow(), QStringLiteral("pause"));
        std::get<QHMenuItem::Action>(popovers->current()->menu->items.first().row).perform();
        QTRY_COMPARE(coordinator()->state(), MeetingCoordinator::State::Paused);
        popovers->dismiss();
        QVERIFY(!pill->showsMenu());
    }

    // The page's record pill, clicked: paused, it resumes the notes; running, it stops them.
    void theRecordPillsMainButtonResumesOrStops()
    {
        const QUuid id = startByHand();
        feature()->openMeeting(id);
        feature()->navigator()->open(MeetingsNavigator::Route::meeting(id, std::nullopt));
        RecordPill *pill = nullptr;
        QTRY_VERIFY((pill = m_window->findChild<RecordPill *>()) && pill->isVisible());

        QCoro::waitFor(coordinator()->pause());
        QTRY_COMPARE(coordinator()->state(), MeetingCoordinator::State::Paused);
        QTRY_COMPARE(pill->mainButton()->accessibleName(), QStringLiteral("Resume notes"));
        QTest::mouseClick(pill->mainButton(), Qt::LeftButton);
        QTRY_COMPARE(coordinator()->state(), MeetingCoordinator::State::Recording);

        QTRY_COMPARE(pill->mainButton()->accessibleName(), QStringLiteral("Stop notes"));
        QTest::mouseClick(pill->mainButton(), Qt::LeftButton);
        QTRY_VERIFY(coordinator()->state() != MeetingCoordinator::State::Recording);
        QVERIFY(coordinator()->state() != MeetingCoordinator::State::Paused);
    }

    // AI notes turned off in the settings while a question is typed in the notepad, then on
    // again: the same field says why it is off, then takes questions with the question still in it.
    void aiNotesTurnedOffKeepTheNotepadsQuestion()
    {
        startByHand();
        panel()->show(false);
        MeetingNotepadContainer *container = m_services->meetingsWiring()->notepadFeature()->container();
        QVERIFY(container);
        QTRY_VERIFY(container->view()->composer()->field());
        QPointer<NotepadComposer> composer = container->view()->composer();
        composer->field()->editor()->setPlainText(QStringLiteral("What did we decide?"));
        feature()->preferences()->setNotesWithAI(false);
        QTRY_COMPARE(container->view()->composer()->field()->placeholder(),
                     QStringLiteral("Turn on AI notes to ask about this meeting"));
        QCOMPARE(container->view()->composer(), composer.data());
        feature()->preferences()->setNotesWithAI(true);
        QTRY_COMPARE(composer->field()->placeholder(), QStringLiteral("Ask anything"));
        QCOMPARE(composer->field()->editor()->toPlainText(), QStringLiteral("What did we decide?"));
    }

    // Back from a live recording's page to the Meetings home: the home comes back on screen
    // with its lists while the recording goes on.
    void backFromALiveMeetingsPageShowsTheHome()
    {
        const QUuid id = startByHand();
        feature()->openMeeting(id);
        feature()->navigator()->open(MeetingsNavigator::Route::meeting(id, std::nullopt));
        MeetingPageView *page = nullptr;
        QTRY_VERIFY((page = m_window->findChild<MeetingPageView *>()) && page->isVisible());
        feature()->openMeeting(std::nullopt);
        feature()->navigator()->goHome();
        QTRY_VERIFY_WITH_TIMEOUT(row(QStringLiteral("Design review")), 10000);
        QCOMPARE(coordinator()->state(), MeetingCoordinator::State::Recording);
    }
};

QTEST_MAIN(tst_MeetingNotepadComposition)
#include "tst_MeetingNotepadComposition.moc"

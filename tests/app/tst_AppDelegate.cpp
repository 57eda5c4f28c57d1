#include "app/AppDelegate.h"
#include "shell/MainWindowPresenter.h"
#include "shell/ShellServices.h"
#include "shell/SystemSession.h"
#include "core/Clock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// Steps that finish when the test says so.
struct Pending {
    QList<Done> waiting;
    void finishAll()
    {
        const auto all = std::exchange(waiting, {});
        for (const auto &d : all)
            d();
    }
};

class SlowController final : public DictationControllerService {
public:
    Pending *pending = nullptr;
    int terminations = 0;
    DictationPhase phase() const override { return DictationPhase::Idle; }
    DeliveryState deliveryState() const override { return {}; }
    std::optional<RecordingNotice> recordingNotice() const override { return std::nullopt; }
    std::optional<RecordingNotice> processingNotice() const override { return std::nullopt; }
    std::optional<NoticeTimeline> feedbackTimeline() const override { return std::nullopt; }
    void prepareForTermination(Done done) override
    {
        ++terminations;
        if (pending)
            pending->waiting.append(std::move(done));
        else
            done();
    }
};

class Coordinator final : public MeetingCoordinatorService {
public:
    MeetingRecordingState value = MeetingRecordingState::Idle;
    MeetingRecordingState state() const override { return value; }
    void prepareForTermination(Done done) override { done(); }
};

class Meetings final : public MeetingFeatureService {
public:
    Coordinator *coordinatorObject = new Coordinator;
    bool pendingDraft = false;
    bool draftSaves = true;
    int shown = 0;
    ~Meetings() override { delete coordinatorObject; }
    MeetingCoordinatorService *coordinator() const override { return coordinatorObject; }
    NextMeetingSource *nextMeeting() const override { return nullptr; }
    void start() override {}
    bool hasPendingSummaryDrafts() const override { return pendingDraft; }
    std::function<void()> *heldFlush = nullptr; // set: the flush answers when the test says so
    void flushSummaryDrafts(std::function<void(bool)> done) override
    {
        if (heldFlush) {
            *heldFlush = [this, done] { done(!pendingDraft); };
            return;
        }
        if (draftSaves)
            pendingDraft = false;
        done(!pendingDraft);
    }
    void showFirstPendingDraft() override { ++shown; }
    void showNotepad() override {}
    void pauseModelDownloads(Done done) override { done(); }
};

class Pad final : public ScratchpadService {
public:
    bool unsaved = false;
    Pending *pending = nullptr;
    bool answersQueued = false; // as a write on another thread answers
    bool saveFails = false;     // a full disk: the note stays unsaved
    int saves = 0;
    int reveals = 0;
    bool hasUnsavedWork() const override { return unsaved; }
    void saveForTermination(Done done) override
    {
        ++saves;
        auto finish = [this, done] {
            unsaved = unsaved && saveFails;
            done();
        };
        if (pending)
            pending->waiting.append(finish);
        else if (answersQueued)
            QMetaObject::invokeMethod(this, finish, Qt::QueuedConnection);
        else
            finish();
    }
    void revealUnsavedWork() override { ++reveals; }
};

struct Fixture {
    ManualClock clock;
    SystemSession session;
    SlowController controller;
    Meetings meetings;
    Pad pad;
    AppDelegate delegate;
    int questions = 0;
    bool answer = true;

    explicit Fixture(Clock *realClock = nullptr) : delegate(realClock ? *realClock : clock, &session)
    {
        delegate.transcriptionController = &controller;
        delegate.meetingFeature = &meetings;
        delegate.meetingCoordinator = meetings.coordinatorObject;
        delegate.scratchpad = &pad;
        delegate.confirmQuitWhileTakingNotes = [this] {
            ++questions;
            return answer;
        };
    }
};

} // namespace

class tst_AppDelegate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { AppDelegate::relaunchRequested = false; }

    void withoutControllerQuitsNow()
    {
        ManualClock clock;
        AppDelegate delegate(clock, nullptr);
        QCOMPARE(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::Now);
        QVERIFY(!delegate.applicationShouldTerminateAfterLastWindowClosed());
    }

    void orderlyQuit()
    {
        Fixture f;
        QSignalSpy replies(&f.delegate, &AppDelegate::terminationReplied);
        QCOMPARE(f.delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::Later);
        QCOMPARE(f.delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::Later); // no second shutdown
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), true);
        QCOMPARE(f.controller.terminations, 1);
        QVERIFY(!f.delegate.terminationAttempt().has_value());
    }

    void cancelWhileTakingNotes()
    {
        Fixture f;
        f.meetings.coordinatorObject->value = MeetingRecordingState::Paused;
        f.answer = false;
        AppDelegate::relaunchRequested = true;
        QCOMPARE(f.delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::Cancel);
        QCOMPARE(f.questions, 1);
        QVERIFY(!AppDelegate::relaunchRequested);
        QVERIFY(!f.delegate.terminationAttempt().has_value());
    }

    // While the question is open its loop still runs the tray's Quit: that second request opens
    // no second question and starts no second shutdown, and the one answer reaches the listeners
    // (a "Cancel" too, so that a restart waiting for the quit is dropped).
    void secondQuitWhileAskingWaitsForTheAnswer_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("stop and quit") << true;
        QTest::newRow("cancel") << false;
    }

    void secondQuitWhileAskingWaitsForTheAnswer()
    {
        QFETCH(bool, stop);
        Fixture f;
        f.meetings.coordinatorObject->value = MeetingRecordingState::Recording;
        f.delegate.confirmQuitWhileTakingNotes = [&f, stop] {
            if (++f.questions == 1)
                f.delegate.requestQuit();
            return stop;
        };
        QSignalSpy replies(&f.delegate, &AppDelegate::terminationReplied);
        f.delegate.requestQuit();
        QCOMPARE(f.questions, 1);
        if (stop)
            QTRY_COMPARE(replies.count(), 1);
        else
            QCOMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), stop);
        QCOMPARE(f.controller.terminations, stop ? 1 : 0);
        QVERIFY(!f.delegate.terminationAttempt().has_value());
    }

    // The session ends while the question is open (its quit closes the question, which then
    // answers no "Stop"): the forced quit under way is the one answer, not a "stay running".
    void sessionEndWhileAskingIsTheOneAnswer()
    {
        Fixture f;
        f.meetings.coordinatorObject->value = MeetingRecordingState::Recording;
        f.delegate.confirmQuitWhileTakingNotes = [&f] {
            ++f.questions;
            f.session.markEnding();
            return false;
        };
        QSignalSpy replies(&f.delegate, &AppDelegate::terminationReplied);
        f.delegate.requestQuit();
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), true);
        QCOMPARE(f.questions, 1);
        QCOMPARE(f.controller.terminations, 1);
    }

    // The question opens over the window the quit came from, as its modal child, and Cancel
    // keeps the application running.
    void questionWhileTakingNotesOpensOverTheActiveWindow()
    {
        Fixture f;
        f.delegate.confirmQuitWhileTakingNotes = AppDelegate(f.clock, nullptr).confirmQuitWhileTakingNotes;
        f.meetings.coordinatorObject->value = MeetingRecordingState::Recording;
        QWidget window;
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget *parentSeen = nullptr;
        bool modalSeen = false;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            parentSeen = box->parentWidget();
            modalSeen = box->windowModality() != Qt::NonModal;
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QStringLiteral("Cancel"))
                    button->click();
        });
        QCOMPARE(f.delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::Cancel);
        QCOMPARE(parentSeen, &window);
        QVERIFY(modalSeen);
    }

    // The question went behind another window; the second Quit the user asks for brings it back.
    void secondQuitBringsTheQuestionForward()
    {
        Fixture f;
        f.delegate.confirmQuitWhileTakingNotes = AppDelegate(f.clock, nullptr).confirmQuitWhileTakingNotes;
        f.meetings.coordinatorObject->value = MeetingRecordingState::Recording;
        QWidget window;
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget other;
        other.resize(200, 200);
        QWidget *question = nullptr;
        bool broughtForward = false;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            question = QApplication::activeModalWidget();
            QTRY_VERIFY(QApplication::activeWindow() == question);
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
            other.activateWindow();
            QTRY_VERIFY2(QApplication::activeWindow() == &other,
                         QApplication::activeWindow() ? qPrintable(QApplication::activeWindow()->metaObject()->className()) : "none");
            f.delegate.requestQuit();
            QTRY_VERIFY(QApplication::activeWindow() == question);
            broughtForward = true;
            for (QAbstractButton *button : qobject_cast<QMessageBox *>(question)->buttons())
                if (button->text() == QStringLiteral("Cancel"))
                    button->click();
        });
        QTimer::singleShot(10000, [] { // a failed check above leaves the question open
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->reject();
        });
        QCOMPARE(f.delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::Cancel);
        QVERIFY(question);
        QVERIFY(broughtForward);
    }

    void slowServicesAreCutOffAfterTwoSeconds()
    {
        Fixture f;
        Pending pending;
        f.controller.pending = &pending;
        QSignalSpy replies(&f.delegate, &AppDelegate::terminationReplied);
        f.delegate.applicationShouldTerminate();
        QCoreApplication::processEvents();
        f.clock.advance(1999ms);
        QCOMPARE(replies.count(), 0);
        f.clock.advance(1ms);
        QCOMPARE(replies.count(), 1);
        pending.finishAll(); // late: answers nothing more
        QCOMPARE(replies.count(), 1);
    }

    void unsavedDraftKeepsApplicationOpen()
    {
        Fixture f;
        f.meetings.pendingDraft = true;
        f.meetings.draftSaves = false;
        AppDelegate::relaunchRequested = true;
        QSignalSpy replies(&f.delegate, &AppDelegate::terminationReplied);
        f.delegate.applicationShouldTerminate();
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), false);
        QCOMPARE(f.meetings.shown, 1);
        QVERIFY(!AppDelegate::relaunchRequested);
    }

    // A scratchpad note that cannot be saved keeps an ordinary quit from ending, with the note
    // on screen and a waiting restart dropped; at a session's end nothing keeps it open.
    void unsavedNoteKeepsApplicationOpen_data()
    {
        QTest::addColumn<bool>("sessionEnding");
        QTest::newRow("ordinary quit") << false;
        QTest::newRow("session ending") << true;
    }

    void unsavedNoteKeepsApplicationOpen()
    {
        QFETCH(bool, sessionEnding);
        Fixture f;
        f.pad.unsaved = true;
        f.pad.saveFails = true;
        AppDelegate::relaunchRequested = true;
        QSignalSpy replies(&f.delegate, &AppDelegate::terminationReplied);
        if (sessionEnding)
            f.session.markEnding();
        else
            f.delegate.applicationShouldTerminate();
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), sessionEnding);
        QVERIFY(f.pad.saves >= 1);
        QCOMPARE(f.pad.reveals, sessionEnding ? 0 : 1);
        if (!sessionEnding)
            QVERIFY(!AppDelegate::relaunchRequested);
    }

    // At logout or shutdown nothing asks and nothing keeps the application open, but the saves
    // finish (under the session's shutdown hold) instead of being cut off after 2 seconds.
    void sessionEndLetsSavesFinish()
    {
        Fixture f;
        f.meetings.coordinatorObject->value = MeetingRecordingState::Recording;
        f.pad.unsaved = true;
        Pending pending;
        f.pad.pending = &pending;
        QSignalSpy replies(&f.delegate, &AppDelegate::terminationReplied);
        f.session.markEnding(); // starts the forced quit
        QCOMPARE(f.questions, 0);
        QTRY_COMPARE(pending.waiting.size(), 1);
        f.clock.advance(5s);
        QCOMPARE(replies.count(), 0);
        QVERIFY(f.pad.unsaved);
        pending.finishAll();
        QCOMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), true);
        QVERIFY(!f.pad.unsaved);
    }

    // A forced quit waits for the user's work to be saved, but not for ever: a save that never
    // answers (a hung disk) must not keep the process past the session's end, where nothing of
    // the last steps would run.
    void sessionEndStopsWaitingForASaveThatNeverAnswers_data()
    {
        QTest::addColumn<bool>("draftsHang");
        QTest::newRow("notes save hangs") << false;
        QTest::newRow("drafts flush hangs") << true;
    }

    void sessionEndStopsWaitingForASaveThatNeverAnswers()
    {
        QFETCH(bool, draftsHang);
        Fixture f;
        Pending never;
        std::function<void()> heldFlush;
        if (draftsHang) {
            f.meetings.pendingDraft = true;
            f.meetings.heldFlush = &heldFlush;
        } else {
            f.pad.unsaved = true;
            f.pad.pending = &never;
        }
        QSignalSpy replies(&f.delegate, &AppDelegate::terminationReplied);
        f.session.markEnding();
        QTRY_VERIFY(draftsHang ? bool(heldFlush) : never.waiting.size() == 1);
        f.clock.advance(AppDelegate::forcedSaveLimit - 1ms);
        QCOMPARE(replies.count(), 0);
        f.clock.advance(1ms);
        QCOMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), true);
        QVERIFY(!f.delegate.terminationAttempt().has_value());
        // The save that answers after all changes nothing more.
        if (draftsHang)
            heldFlush();
        else
            never.finishAll();
        QCOMPARE(replies.count(), 1);
    }

    // A forced quit (logout, shutdown, a termination signal) whose other step never answers
    // ends 2 seconds after the steps began, or with the notes' save when that takes longer.
    void sessionEndCutsOffAStepThatNeverAnswers_data()
    {
        QTest::addColumn<bool>("notesSaveLate");
        QTest::newRow("notes saved at once") << false;
        QTest::newRow("notes saved past the deadline") << true;
    }

    void sessionEndCutsOffAStepThatNeverAnswers()
    {
        QFETCH(bool, notesSaveLate);
        Fixture f;
        Pending never;
        f.controller.pending = &never;
        f.pad.unsaved = true;
        Pending saving;
        if (notesSaveLate)
            f.pad.pending = &saving;
        QSignalSpy replies(&f.delegate, &AppDelegate::terminationReplied);
        f.session.markEnding();
        QTRY_COMPARE(f.controller.terminations, 1);
        f.clock.advance(1999ms);
        QCOMPARE(replies.count(), 0);
        f.clock.advance(notesSaveLate ? 3s : 1ms);
        if (notesSaveLate) {
            QCOMPARE(replies.count(), 0);
            QVERIFY(f.pad.unsaved);
            saving.finishAll();
        }
        QCOMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), true);
        QVERIFY(!f.pad.unsaved);
        QVERIFY(!f.delegate.terminationAttempt().has_value());
    }

    // The display is gone: the quit runs to its end through queued calls alone, forced (no
    // question while notes record, a draft that cannot be saved keeps nothing open), with the
    // notes saved.
    void displayGoneQuitsWithoutTheEventLoop()
    {
        Fixture f;
        f.meetings.coordinatorObject->value = MeetingRecordingState::Recording;
        f.meetings.pendingDraft = true;
        f.meetings.draftSaves = false;
        f.pad.unsaved = true;
        f.pad.answersQueued = true;
        QSignalSpy replies(&f.delegate, &AppDelegate::terminationReplied);
        f.delegate.terminateWithoutEventLoop();
        QCOMPARE(f.questions, 0);
        QCOMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), true);
        QCOMPARE(f.controller.terminations, 1);
        QVERIFY(!f.pad.unsaved);
        QCOMPARE(f.meetings.shown, 0);
    }

    // An ordinary quit under way when the display goes ends as a forced one: the unsaved draft
    // it would stay open for is not shown.
    void displayGoneEndsAQuitUnderWay()
    {
        Fixture f;
        f.meetings.pendingDraft = true;
        f.meetings.draftSaves = false;
        QSignalSpy replies(&f.delegate, &AppDelegate::terminationReplied);
        QCOMPARE(f.delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::Later);
        f.delegate.terminateWithoutEventLoop();
        QCOMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), true);
        QCOMPARE(f.meetings.shown, 0);
    }

    // No timer fires without the event loop: the steps' 2 seconds are read on the clock.
    void displayGoneCutsOffAStepThatNeverAnswers()
    {
        Fixture f(&SystemClock::monotonic());
        Pending never;
        f.controller.pending = &never;
        QSignalSpy replies(&f.delegate, &AppDelegate::terminationReplied);
        f.delegate.terminateWithoutEventLoop(30000);
        QCOMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), true);
        QCOMPARE(never.waiting.size(), 1);
    }

    // The session manager's save request: drafts and notes are saved before it returns, and
    // nothing quits.
    void sessionSaveRequestSavesBeforeItReturns()
    {
        Fixture f;
        f.meetings.pendingDraft = true;
        f.pad.unsaved = true;
        f.pad.answersQueued = true;
        QSignalSpy replies(&f.delegate, &AppDelegate::terminationReplied);
        f.delegate.saveForSession();
        QVERIFY(!f.meetings.pendingDraft);
        QVERIFY(!f.pad.unsaved);
        QCOMPARE(replies.count(), 0);
        QCOMPARE(f.controller.terminations, 0);
        QVERIFY(!f.delegate.terminationAttempt().has_value());
    }

    void lastStepsRelaunchWhenAsked()
    {
        Fixture f;
        int relaunches = 0;
        f.delegate.relaunch = [&] { ++relaunches; };
        f.delegate.applicationWillTerminate();
        QCOMPARE(relaunches, 0);
        AppDelegate::relaunchRequested = true;
        f.delegate.applicationWillTerminate();
        QCOMPARE(relaunches, 1);
    }

    // Started again while its window is up but under another one (or on another workspace):
    // nothing on the desktop activates the application for it, so the main window comes forward.
    // With no window up, one is shown.
    void reopenBringsTheMainWindowForward_data()
    {
        QTest::addColumn<bool>("mainWindowUp");
        QTest::newRow("window up but covered") << true;
        QTest::newRow("window closed") << false;
    }

    void reopenBringsTheMainWindowForward()
    {
        QFETCH(bool, mainWindowUp);
        Fixture f;
        QWidget main;
        main.setObjectName(QStringLiteral("main"));
        QWidget other;
        auto &presenter = MainWindowPresenter::shared();
        presenter.setMainWindow(&main);
        int opened = 0;
        presenter.installOpener([&] {
            ++opened;
            main.show();
            main.activateWindow();
        });
        if (mainWindowUp)
            main.show();
        other.show();
        other.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &other);

        f.delegate.applicationShouldHandleReopen(mainWindowUp);
        QTRY_COMPARE(QApplication::activeWindow(), &main);
        QCOMPARE(opened, mainWindowUp ? 0 : 1);
        presenter.setMainWindow(nullptr);
        presenter.installOpener(nullptr);
    }

    // Run from an AppImage, the process's own binary lies in a mount that is gone once the
    // process has ended: "Restart Quillhaven" starts the AppImage file instead.
    void restartStartsTheAppImage()
    {
        QTemporaryDir dir;
        const QString appImage = dir.filePath(QStringLiteral("Quillhaven.AppImage"));
        QFile file(appImage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(AppDelegate::restartExecutable(), QCoreApplication::applicationFilePath());
        qputenv("APPIMAGE", QFile::encodeName(appImage));
        const QString target = AppDelegate::restartExecutable();
        qunsetenv("APPIMAGE");
        QCOMPARE(target, appImage);
    }
};

QTEST_MAIN(tst_AppDelegate)
#include "tst_AppDelegate.moc"

#include "app/AppDelegate.h"

#include "shell/AppMover.h"
#include "shell/LaunchAtLogin.h"
#include "system/settings/PreferencesBackup.h"
#include "shell/SystemSession.h"
#include "shell/AppLogging.h"
#include "shell/MainWindowPresenter.h"
#include "core/Clock.h"
#include "core/EventWait.h"
#include "core/Logging.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace qh {

bool AppDelegate::relaunchRequested = false;

QString AppDelegate::quitQuestionTitle()
{
    return QCoreApplication::translate("AppDelegate", "Stop taking notes and quit?");
}

QString AppDelegate::quitQuestionText()
{
    return QCoreApplication::translate(
        "AppDelegate", "What was recorded so far is kept, and the notes are finished the next time you open Quillhaven.");
}

AppDelegate::AppDelegate(Clock &clock, SystemSession *session, QObject *parent)
    : QObject(parent), m_clock(clock), m_session(session)
{
    confirmQuitWhileTakingNotes = [] {
        // Over the window the quit came from: a question without a parent is a window of its own,
        // which a Wayland compositor may open behind it, leaving the quit waiting unseen.
        QMessageBox box(QApplication::activeWindow());
        box.setWindowModality(Qt::WindowModal);
        box.setText(quitQuestionTitle());
        box.setInformativeText(quitQuestionText());
        QPushButton *stop = box.addButton(QCoreApplication::translate("AppDelegate", "Stop and Quit"), QMessageBox::AcceptRole);
        box.addButton(QCoreApplication::translate("AppDelegate", "Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(stop);
        box.exec();
        return box.clickedButton() == stop;
    };
    relaunch = [] { AppMover::relaunch(restartExecutable()); };
    if (m_session)
        connect(m_session, &SystemSession::endingAnnounced, this, &AppDelegate::requestQuit);
}

AppDelegate::~AppDelegate() = default;

QString AppDelegate::restartExecutable()
{
    return LaunchAtLogin::runningExecutable();
}

bool AppDelegate::isSystemSessionEnding() const
{
    return m_session && m_session->isEnding();
}

void AppDelegate::requestQuit()
{
    switch (applicationShouldTerminate()) {
    case TerminateReply::Now:
        Q_EMIT terminationReplied(true);
        break;
    case TerminateReply::Cancel:
        // A restart waiting for this quit (an installed update) must not happen at a later one.
        Q_EMIT terminationReplied(false);
        break;
    case TerminateReply::Later:
        break;
    }
}

bool AppDelegate::isQuitForced() const
{
    return isSystemSessionEnding() || m_displayGone;
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    if (!transcriptionController)
        return TerminateReply::Now;
    if (m_attempt)
        return TerminateReply::Later;
    if (meetingCoordinator) {
        const auto state = meetingCoordinator->state();
        if ((state == MeetingRecordingState::Recording || state == MeetingRecordingState::Paused) && !isQuitForced()) {
            // The question's loop still runs the tray and the shortcuts: a second quit asked
            // meanwhile waits for its answer instead of opening another question, and brings the
            // question forward (it may have opened behind another application's window).
            if (m_asking) {
                if (QWidget *question = QApplication::activeModalWidget()) {
                    question->raise();
                    question->activateWindow();
                }
                return TerminateReply::Later;
            }
            m_asking = true;
            const bool stop = confirmQuitWhileTakingNotes();
            m_asking = false;
            // The session may have ended while the question was open (its quit also closes the
            // question): that quit is under way and answers for itself.
            if (m_attempt)
                return TerminateReply::Later;
            if (!stop) {
                relaunchRequested = false;
                return TerminateReply::Cancel;
            }
        }
    }
    const QUuid attempt = QUuid::createUuid();
    m_attempt = attempt;
    const bool forced = isQuitForced();
    qCInfo(lcApp).noquote() << QStringLiteral("quit_started forced=%1").arg(forced ? "true" : "false");

    QPointer<AppDelegate> self(this);
    QMetaObject::invokeMethod(
        this, [self, attempt, forced] { if (self) self->performTermination(attempt, forced); }, Qt::QueuedConnection);
    // An ordinary quit ends at the latest 2 seconds after it began. A forced one arms its bound
    // once the saves are done (runConcurrentSteps): they run to their end under the shutdown hold,
    // yet a save that never answers must not keep the process past the session's end.
    if (!forced) {
        m_deadlineAt = m_clock.now() + quitDeadline;
        m_deadlineForced = false;
        m_deadline = m_clock.callAfter(quitDeadline, this, [this, attempt] { deadlineReached(attempt, false); });
    } else {
        m_saveLimit = m_clock.callAfter(forcedSaveLimit, this, [this, attempt] {
            if (m_attempt != attempt)
                return;
            qCWarning(lcApp).noquote() << LogEvent(QStringLiteral("quit_save_limit"));
            finishTermination(attempt, true);
        });
    }
    return TerminateReply::Later;
}

void AppDelegate::saveDraftsThenNotes(bool forced, std::function<void(bool allSaved)> done)
{
    QPointer<AppDelegate> self(this);
    auto afterDrafts = [self, forced, done = std::move(done)](bool allSaved) {
        qCInfo(lcApp).noquote() << LogEvent(QStringLiteral("save_step"))
                                       .add(QStringLiteral("step"), QStringLiteral("summary_drafts"))
                                       .add(QStringLiteral("saved"), allSaved);
        if (!self)
            return;
        if (!allSaved && !forced) {
            done(false);
            return;
        }
        QPointer<ScratchpadService> pad = self->scratchpad;
        if (!pad || !pad->hasUnsavedWork()) {
            done(allSaved);
            return;
        }
        pad->saveForTermination([pad, allSaved, done] {
            const bool saved = !pad || !pad->hasUnsavedWork();
            qCInfo(lcApp).noquote() << LogEvent(QStringLiteral("save_step"))
                                           .add(QStringLiteral("step"), QStringLiteral("scratchpad_notes"))
                                           .add(QStringLiteral("saved"), saved);
            done(allSaved && saved);
        });
    };
    // Always through the flush: it also saves the editors whose save waits for a pause in typing.
    if (meetingFeature)
        meetingFeature->flushSummaryDrafts(std::move(afterDrafts));
    else
        afterDrafts(true);
}

void AppDelegate::performTermination(QUuid attempt, bool forced)
{
    QPointer<AppDelegate> self(this);
    // A forced quit saves the notes among the concurrent steps, whose bound waits for them.
    if (forced) {
        if (meetingFeature) {
            meetingFeature->flushSummaryDrafts([self, attempt](bool allSaved) {
                qCInfo(lcApp).noquote() << LogEvent(QStringLiteral("quit_step"))
                                               .add(QStringLiteral("step"), QStringLiteral("summary_drafts"))
                                               .add(QStringLiteral("saved"), allSaved);
                if (self && self->m_attempt == attempt)
                    self->runConcurrentSteps(attempt, true);
            });
            return;
        }
        runConcurrentSteps(attempt, true);
        return;
    }
    saveDraftsThenNotes(false, [self, attempt](bool allSaved) {
        if (!self || self->m_attempt != attempt)
            return;
        if (!allSaved) {
            self->finishTermination(attempt, false);
            return;
        }
        self->runConcurrentSteps(attempt, false);
    });
}

void AppDelegate::runConcurrentSteps(QUuid attempt, bool forced)
{
    QPointer<AppDelegate> self(this);
    auto remaining = std::make_shared<int>(1); // one for the launching loop itself
    auto stepDone = [self, attempt, forced, remaining] {
        if (--*remaining == 0 && self)
            self->finishTermination(attempt, forced);
    };
    auto launch = [&](const QString &step, auto *service, auto &&run) {
        if (!service)
            return;
        ++*remaining;
        run(service, Done([step, stepDone] {
            qCInfo(lcApp).noquote() << LogEvent(QStringLiteral("quit_step")).add(QStringLiteral("step"), step);
            stepDone();
        }));
    };
    // A forced quit's steps end 2 seconds from now at the latest, unless the scratchpad is still
    // saving then: a step that never answers must not keep the process past the session's end.
    std::shared_ptr<ForcedSteps> bound;
    if (forced) {
        bound = std::make_shared<ForcedSteps>();
        bound->saving = bool(scratchpad);
        m_forcedSteps = bound;
        m_deadlineAt = m_clock.now() + quitDeadline;
        m_deadlineForced = true;
        m_deadline = m_clock.callAfter(quitDeadline, this, [this, attempt] { deadlineReached(attempt, true); });
    }
    launch(QStringLiteral("dictation"), transcriptionController.data(),
           [](auto *s, Done d) { s->prepareForTermination(std::move(d)); });
    launch(QStringLiteral("meeting_notes"), meetingCoordinator.data(),
           [](auto *s, Done d) { s->prepareForTermination(std::move(d)); });
    launch(QStringLiteral("model_downloads"), modelStore.data(),
           [](auto *s, Done d) { s->pauseDownloadsForTermination(std::move(d)); });
    launch(QStringLiteral("meeting_model_downloads"), meetingFeature.data(),
           [](auto *s, Done d) { s->pauseModelDownloads(std::move(d)); });
    launch(QStringLiteral("scratchpad"), scratchpad.data(), [self, attempt, bound](auto *s, Done d) {
        s->saveForTermination([self, attempt, bound, d = std::move(d)] {
            if (bound)
                bound->saving = false;
            d();
            // The bound passed while the notes were saving: the other steps are cut off now.
            if (bound && bound->deadlinePassed && self && self->m_attempt == attempt)
                self->finishTermination(attempt, true);
        });
    });
    stepDone();
}

void AppDelegate::deadlineReached(QUuid attempt, bool forced)
{
    if (m_attempt != attempt)
        return;
    m_deadline.reset();
    m_deadlineAt.reset();
    if (forced && m_forcedSteps) {
        m_forcedSteps->deadlinePassed = true;
        if (m_forcedSteps->saving)
            return; // the scratchpad's save ends the quit
    }
    qCInfo(lcApp).noquote() << LogEvent(QStringLiteral("quit_deadline")).add(QStringLiteral("forced"), forced);
    finishTermination(attempt, forced);
}

void AppDelegate::finishTermination(QUuid attempt, bool forced)
{
    if (m_attempt != attempt)
        return;
    m_attempt.reset();
    m_deadline.reset();
    m_saveLimit.reset();
    m_deadlineAt.reset();
    m_forcedSteps.reset();
    // Without a display nothing may be shown, and nothing keeps the application open.
    forced = forced || m_displayGone;
    bool terminate = true;
    if (!forced && meetingFeature && meetingFeature->hasPendingSummaryDrafts()) {
        terminate = false;
        relaunchRequested = false;
        Q_EMIT terminationReplied(false);
        meetingFeature->showFirstPendingDraft();
    } else if (!forced && scratchpad && scratchpad->hasUnsavedWork()) {
        terminate = false;
        relaunchRequested = false;
        Q_EMIT terminationReplied(false);
        scratchpad->revealUnsavedWork();
    }
    qCInfo(lcApp).noquote() << LogEvent(QStringLiteral("quit_finished"))
                                   .add(QStringLiteral("forced"), forced)
                                   .add(QStringLiteral("terminate"), terminate);
    if (terminate)
        Q_EMIT terminationReplied(true);
}

void AppDelegate::terminateWithoutEventLoop(int limitMs)
{
    m_displayGone = true;
    if (!m_attempt && applicationShouldTerminate() != TerminateReply::Later)
        return;
    // The deadline's timer cannot fire here: the clock is read between the deliveries instead.
    deliverQueuedCallsUntil(
        [this] {
            if (m_attempt && m_deadlineAt && m_clock.now() >= *m_deadlineAt)
                deadlineReached(*m_attempt, m_deadlineForced);
            return !m_attempt;
        },
        limitMs);
}

void AppDelegate::saveForSession(int limitMs)
{
    auto finished = std::make_shared<bool>(false);
    saveDraftsThenNotes(true, [finished](bool) { *finished = true; });
    deliverQueuedCallsUntil([finished] { return *finished; }, limitMs);
}

void AppDelegate::applicationWillTerminate()
{
    if (PreferencesBackup *backup = PreferencesBackup::current())
        backup->flush();
    if (hotkeyManager)
        hotkeyManager->releaseFnForTermination();
    if (m_session)
        m_session->releaseShutdownHold();
    if (relaunchRequested && relaunch)
        relaunch();
}

void AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    auto &presenter = MainWindowPresenter::shared();
    // A main window that is up needs no new one, but nothing on the desktop activates the
    // application when it is started again: left alone, a window under others (or on another
    // workspace) would stay there. The presenter brings it forward as it is.
    const bool windowUp = hasVisibleWindows && presenter.mainWindow() && presenter.mainWindow()->isVisible()
                          && !presenter.mainWindow()->isMinimized();
    qCInfo(lcApp).noquote() << LogEvent(QStringLiteral("reopen")).add(QStringLiteral("window_up"), windowUp);
    QMetaObject::invokeMethod(&presenter, [] { MainWindowPresenter::shared().show(); }, Qt::QueuedConnection);
}

} // namespace qh

#include "moc_AppDelegate.cpp"

#include "app/AppDelegate.h"

#include "shell/AppMover.h"
#include "system/settings/PreferencesBackup.h"
#include "shell/SystemSession.h"
#include "shell/AppLogging.h"
#include "shell/MainWindowPresenter.h"
#include "core/Clock.h"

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
        QMessageBox box;
        box.setText(quitQuestionTitle());
        box.setInformativeText(quitQuestionText());
        QPushButton *stop = box.addButton(QCoreApplication::translate("AppDelegate", "Stop and Quit"), QMessageBox::AcceptRole);
        box.addButton(QCoreApplication::translate("AppDelegate", "Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(stop);
        box.exec();
        return box.clickedButton() == stop;
    };
    relaunch = [] { AppMover::relaunch(QCoreApplication::applicationFilePath()); };
    if (m_session)
        connect(m_session, &SystemSession::endingAnnounced, this, &AppDelegate::requestQuit);
}

AppDelegate::~AppDelegate() = default;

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
    case TerminateReply::Later:
    case TerminateReply::Cancel:
        break;
    }
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    if (!transcriptionController)
        return TerminateReply::Now;
    if (m_attempt)
        return TerminateReply::Later;
    if (meetingCoordinator) {
        const auto state = meetingCoordinator->state();
        if ((state == MeetingRecordingState::Recording || state == MeetingRecordingState::Paused)
            && !isSystemSessionEnding()) {
            if (!confirmQuitWhileTakingNotes()) {
                relaunchRequested = false;
                return TerminateReply::Cancel;
            }
            // The session may have ended while the question was open; that quit is under way.
            if (m_attempt)
                return TerminateReply::Later;
        }
    }
    const QUuid attempt = QUuid::createUuid();
    m_attempt = attempt;
    const bool forced = isSystemSessionEnding();
    qCInfo(lcApp).noquote() << QStringLiteral("quit_started forced=%1").arg(forced ? "true" : "false");

    QPointer<AppDelegate> self(this);
    QMetaObject::invokeMethod(
        this, [self, attempt, forced] { if (self) self->performTermination(attempt, forced); }, Qt::QueuedConnection);
    // At the session's end the saves run to their end under the shutdown hold; an ordinary quit
    // ends at the latest 2 seconds after it began.
    if (!forced)
        m_deadline = m_clock.callAfter(quitDeadline, this, [this, attempt, forced] { finishTermination(attempt, forced); });
    return TerminateReply::Later;
}

void AppDelegate::performTermination(QUuid attempt, bool forced)
{
    QPointer<AppDelegate> self(this);
    auto afterDrafts = [self, attempt, forced](bool allSaved) {
        if (!self || self->m_attempt != attempt)
            return;
        if (!allSaved && !forced) {
            self->finishTermination(attempt, false);
            return;
        }
        QPointer<ScratchpadService> pad = self->scratchpad;
        if (!forced && pad && pad->hasUnsavedWork()) {
            pad->saveForTermination([self, attempt, forced, pad] {
                if (!self || self->m_attempt != attempt)
                    return;
                if (pad && pad->hasUnsavedWork()) {
                    self->finishTermination(attempt, false);
                    return;
                }
                self->runConcurrentSteps(attempt, forced);
            });
            return;
        }
        self->runConcurrentSteps(attempt, forced);
    };
    if (meetingFeature && meetingFeature->hasPendingSummaryDrafts())
        meetingFeature->flushSummaryDrafts(afterDrafts);
    else
        afterDrafts(true);
}

void AppDelegate::runConcurrentSteps(QUuid attempt, bool forced)
{
    QPointer<AppDelegate> self(this);
    auto remaining = std::make_shared<int>(1); // one for the launching loop itself
    auto stepDone = [self, attempt, forced, remaining] {
        if (--*remaining == 0 && self)
            self->finishTermination(attempt, forced);
    };
    auto launch = [&](auto *service, auto &&run) {
        if (!service)
            return;
        ++*remaining;
        run(service, Done(stepDone));
    };
    launch(transcriptionController.data(), [](auto *s, Done d) { s->prepareForTermination(std::move(d)); });
    launch(meetingCoordinator.data(), [](auto *s, Done d) { s->prepareForTermination(std::move(d)); });
    launch(modelStore.data(), [](auto *s, Done d) { s->pauseDownloadsForTermination(std::move(d)); });
    launch(meetingFeature.data(), [](auto *s, Done d) { s->pauseModelDownloads(std::move(d)); });
    launch(scratchpad.data(), [](auto *s, Done d) { s->saveForTermination(std::move(d)); });
    stepDone();
}

void AppDelegate::finishTermination(QUuid attempt, bool forced)
{
    if (m_attempt != attempt)
        return;
    m_attempt.reset();
    m_deadline.reset();
    if (forced) {
        Q_EMIT terminationReplied(true);
        return;
    }
    if (meetingFeature && meetingFeature->hasPendingSummaryDrafts()) {
        relaunchRequested = false;
        Q_EMIT terminationReplied(false);
        meetingFeature->showFirstPendingDraft();
        return;
    }
    if (scratchpad && scratchpad->hasUnsavedWork()) {
        relaunchRequested = false;
        Q_EMIT terminationReplied(false);
        scratchpad->revealUnsavedWork();
        return;
    }
    Q_EMIT terminationReplied(true);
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
    if (hasVisibleWindows && presenter.mainWindow() && presenter.mainWindow()->isVisible()
        && !presenter.mainWindow()->isMinimized())
        return;
    QMetaObject::invokeMethod(&presenter, [] { MainWindowPresenter::shared().show(); }, Qt::QueuedConnection);
}

} // namespace qh

#include "moc_AppDelegate.cpp"

/*
 * Plays the dictation controller and the paused-apps model for hotkey tests: each fake holds its
 * state in public fields, and its setters emit the change signals that code under test listens to.
 * Writing a field directly changes the state silently. settle() then runs whatever those signals
 * queued.
 */
#pragma once

#include "input/FnHotkeyCoordinator.h"
#include "input/HotkeyInterfaces.h"

#include <QCoreApplication>
#include <QStringList>

namespace qh::test {

// A dictation controller that records what the hotkeys ask of it.
class FakeDictationController final : public DictationControlling {
    Q_OBJECT
public:
    DictationPhase currentPhase = DictationPhase::Idle;
    bool insertion = false;
    std::optional<QUuid> operation;
    bool acceptToggles = true;
    bool deferToggles = false;
    // Where a stop leaves the phase when its toggle is called: the real controller is
    // transcribing by then, and its toggle returns only when the run has ended.
    DictationPhase stopPhase = DictationPhase::Idle;
    // Filled only while deferToggles is set; the test calls it to end the toggle.
    std::function<void()> pendingToggleDone;
    int toggles = 0;
    QList<bool> cancels; // keepingRecording of each cancel
    int busyNotices = 0;
    int hintRequests = 0;
    bool hintShown = true;
    int hintDismissals = 0;

    DictationPhase phase() const override { return currentPhase; }
    bool insertionWorkInProgress() const override { return insertion; }
    std::optional<QUuid> currentOperationId() const override { return operation; }

    // The operation id is updated before the signal, so a slot sees the id that matches the new
    // phase. Recording creates one if none exists, Idle clears it, and other phases keep it.
    void setPhase(DictationPhase p)
    {
        if (p == currentPhase)
            return;
        currentPhase = p;
        if (p == DictationPhase::Recording && !operation)
            operation = QUuid::createUuid();
        if (p == DictationPhase::Idle)
            operation.reset();
        Q_EMIT phaseChanged();
    }
    void setInsertion(bool on)
    {
        insertion = on;
        Q_EMIT insertionWorkInProgressChanged();
    }

    void toggleRecording(std::function<void()> done) override
    {
        ++toggles;
        // From Idle this starts recording; from any other phase it goes to stopPhase. The phase
        // changes before done is called or stored.
        if (acceptToggles)
            setPhase(currentPhase == DictationPhase::Idle ? DictationPhase::Recording : stopPhase);
        if (deferToggles)
            pendingToggleDone = std::move(done);
        else
            done();
    }
    void cancelDictation(bool keepingRecording, std::function<void()> done) override
    {
        cancels.append(keepingRecording);
        // Emits nothing when already Idle, but done still runs, before this call returns.
        setPhase(DictationPhase::Idle);
        done();
    }
    void showStillBusyNotice() override { ++busyNotices; }
    bool showHandsFreeLockHint(const QString &, const QUuid &) override
    {
        // Counted even when the hint is then refused.
        ++hintRequests;
        return hintShown && currentPhase == DictationPhase::Recording;
    }
    void dismissHandsFreeLockHint() override { ++hintDismissals; }
};

class FakePausedApps final : public PausedAppsModel {
    Q_OBJECT
public:
    QSet<QString> ids;
    std::optional<QString> frontmost;
    QSet<QString> applicationIds() const override { return ids; }
    bool isFrontmostPaused() const override { return frontmost && ids.contains(*frontmost); }
    std::optional<QString> frontmostApplicationId() const override { return frontmost; }
    void setFrontmost(std::optional<QString> app)
    {
        frontmost = std::move(app);
        // Emitted even if the answer stays the same.
        Q_EMIT isFrontmostPausedChanged();
    }
};

// Lets queued work on the main thread run.
inline void settle()
{
    // Handling one event may queue another, hence the repeated passes. processEvents() does not
    // wait, so timers not yet due stay pending.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

} // namespace qh::test

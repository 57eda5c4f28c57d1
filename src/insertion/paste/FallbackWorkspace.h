#pragma once

#include "core/Clock.h"
#include "insertion/paste/InsertionTypes.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace qh {

// The frontmost application from the X server first, and where it sees none (in a Wayland
// session a Wayland client has the focus, which _NET_ACTIVE_WINDOW cannot show) from the
// compositor, at once: its application id, and its process where it tells one (sway's IPC).
// Where the compositor gave no process, the accessibility bus is walked for it, which waits on
// each application that is slow to answer; `lookUpFrontmostApplication` walks it on a thread of
// its own and resumes on the caller's. Activation goes to the compositor where it raises a
// window on request (sway's IPC), else to the X server; GNOME's compositor lets no client raise
// another, and KWin's scripts are not used for it.
class FallbackWorkspace final : public InsertionWorkspace {
public:
    using Reader = std::function<std::optional<TargetApplication>()>;
    // `compositor` runs on the caller's thread and answers at once. `accessibility` may wait on
    // other programs and is safe on any thread; none where the compositor's answer is the whole
    // one.
    FallbackWorkspace(InsertionWorkspace &primary, Reader compositor, Reader accessibility);
    ~FallbackWorkspace() override;

    std::optional<TargetApplication> frontmostApplication() override;
    std::optional<TargetApplication> frontmostApplicationAtOnce() override;
    QCoro::Task<std::optional<TargetApplication>> lookUpFrontmostApplication() override;
    // Where the bus is to be asked: `expected` alone, on a thread of its own (`setActiveCheck`);
    // it in front is the answer, and the bus's last answer from then on. Only when it is not in
    // front (or there is no check) the whole walk runs, as `lookUpFrontmostApplication`.
    QCoro::Task<std::optional<TargetApplication>> frontmostApplicationFor(TargetApplication expected) override;
    // Asks the accessibility bus whether a window of the given application is active, waiting on
    // that application alone; its description when it is. Safe on any thread.
    using ActiveCheck = std::function<std::optional<TargetApplication>(const TargetApplication &)>;
    void setActiveCheck(ActiveCheck check);
    QCoro::Task<bool> activate(qint32 processIdentifier, Duration timeout) override;
    // Asks the compositor to raise a window of a process, on the caller's thread and at once;
    // false when it refused. With it, an activation asks the compositor first and then looks
    // every 10 ms of `clock` whether the process is in front, until the time-out.
    using Raise = std::function<bool(qint32 processIdentifier)>;
    void setCompositorActivation(Raise raise, Clock &clock);
    // Whether anything beyond the X server is asked (a Wayland session).
    bool hasFallback() const { return bool(m_compositor) || bool(m_accessibility); }
    // The frontmost application as known now, never waiting: where the X server or the
    // compositor names it, their answer; else the accessibility bus's last answer, and a walk of
    // it starts on the lookup thread unless one runs. `onLookedUp` is told on the thread that
    // made the workspace when a walk's answer differs from the last one.
    std::optional<TargetApplication> frontmostApplicationKnown();
    // The frontmost application as a walk begun now finds it (what a dictation key press asks),
    // waiting for that walk at most `limit` on the caller's thread; past it, as known. Where the
    // X server or the compositor names it, their answer at once.
    std::optional<TargetApplication> frontmostApplicationFresh(Duration limit);
    void setLookedUpHandler(std::function<void()> onLookedUp);
    // Its application id and its program, once each.
    static QStringList namesOf(const std::optional<TargetApplication> &application);

    // The compositor's answer with the accessibility bus's process where the compositor gave
    // none; its application id wins, since the application tables go by it.
    static std::optional<TargetApplication> combine(const std::optional<TargetApplication> &compositor,
                                                    const std::optional<TargetApplication> &accessibility);

private:
    std::optional<TargetApplication> atOnce();
    // Has a walk begin after the walk that runs, if any; returns its number.
    quint64 askForWalk();
    void takeWalk();
    struct Walks;

    InsertionWorkspace &m_primary;
    Reader m_compositor;
    Reader m_accessibility;
    ActiveCheck m_activeCheck;
    Raise m_raise;
    Clock *m_clock = nullptr;
    std::unique_ptr<QThreadPool> m_lookups; // one thread: the walks run one at a time
    std::unique_ptr<QThreadPool> m_checks;  // a paste's check never queues behind a walk
    std::unique_ptr<QObject> m_home;        // where a walk's answer is taken in
    std::shared_ptr<Walks> m_walks;
    std::optional<TargetApplication> m_walked;
    std::function<void()> m_onLookedUp;
};

} // namespace qh

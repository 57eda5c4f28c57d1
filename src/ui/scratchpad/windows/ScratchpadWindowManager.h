#pragma once

#include "scratchpad/notes/ScratchpadPorts.h"
#include "scratchpad/session/ScratchpadPlacement.h"
#include "ui/scratchpad/windows/ScratchpadWindowController.h"
#include "ui/scratchpad/windows/ScratchpadWindowDrag.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qh {

class Clock;
class ScratchpadCopyWatch;
class ScratchpadSessionLibrary;
class ScratchpadWindowModel;
enum class ScratchpadOpenBehavior;
struct ScratchpadResumePoint;

// Owns every floating scratchpad window and decides, each time the scratchpad is asked for, which
// window to show, reuse or make: from the global shortcut and dictation (through the notes
// feature), the widget's button, the Scratchpad page and the notes list of a window. Keeps one
// spare window built ahead of use, defers an opening until the notes library has loaded, follows
// the last focused window, closes a copied tab once it was pasted elsewhere, and runs window drags
// (tabs pulled out, windows merged). Windows are hidden, never closed; a window whose last tab
// closes ends and is dropped. With "Resume last note", the first window of a launch brings back
// the note that was in front, where its window stood. Main thread; one per application.
class ScratchpadWindowManager final : public ScratchpadWindowManagerPort {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadWindowManager)
public:
    using Origin = ScratchpadPlacement::Origin;
    using Frame = std::optional<QRectF>;

    // What the manager uses of the notes layer.
    struct Notes {
        ScratchpadSessionLibrary *library = nullptr;
        std::function<bool()> isLoaded;
        std::function<QCoro::Task<void>()> loadIfNeeded;
        std::function<ScratchpadOpenBehavior()> openBehavior;
        // A pinned note became the active tab.
        std::function<void(const QUuid &)> pinnedActivated;
        // The note in front and its window's frame, told as they change and none once no
        // window is left; asked for when the first window of a launch opens (below).
        std::function<void(const std::optional<ScratchpadResumePoint> &)> remember;
        std::function<std::optional<ScratchpadResumePoint>()> resume;
    };
    struct Dependencies {
        Notes notes;
        ScratchpadWindowSystem *system = nullptr;
        ScratchpadDesktopEvents *desktop = nullptr;
        ScratchpadCopyWatch *copyWatch = nullptr; // optional
        // A note's text was copied (a selection or the Copy button); optional.
        std::function<void()> noteCopied;
        Clock *clock = nullptr;
        std::function<std::unique_ptr<ScratchpadWindowModel>()> makeModel;
        ScratchpadWindowController::EditorView editorView;
    };

    static constexpr Duration spareDelay = std::chrono::seconds(1);

    explicit ScratchpadWindowManager(Dependencies deps, QObject *parent = nullptr);
    ~ScratchpadWindowManager() override;

    // The notes layer, when it is made after the manager (the feature owns both).
    void setNotes(Notes notes) { m_deps.notes = std::move(notes); }
    // Set by the composition root: the root view of each new window.
    ScratchpadWindowController::MakeContent makeContent;
    // How a window is brought up; replaceable (tests).
    std::function<void(ScratchpadWindowController *, const Frame &)> presentHook;
    // The pointer in the placement coordinates.
    std::function<QPointF()> pointer;

    QList<ScratchpadWindowController *> windows() const { return m_controllers; }
    ScratchpadWindowController *spare() const { return m_spare.get(); }
    ScratchpadWindowController *lastFocused() const { return m_lastFocused; }
    bool hasVisibleWindows() const { return !visibleControllers().isEmpty(); }
    bool hasDeferredOpening() const { return m_deferred != 0; }

    void showWindows(const std::optional<Origin> &origin);
    void open(const QUuid &noteID, const std::optional<Origin> &origin);
    void toggle(const std::optional<Origin> &origin = std::nullopt);
    void hideWindows();
    void focusLastWindow();
    void openWhenLoaded(std::function<void()> action);
    ScratchpadSession *findSession(const QUuid &sessionID) const;
    void flushAllSessions();
    std::optional<std::pair<ScratchpadWindowController *, ScratchpadSession *>> openNewTab(ScratchpadWindowController *beside);
    ScratchpadWindowController *takeController();
    std::unique_ptr<ScratchpadWindowController> makeController();
    QRectF frame(ScratchpadWindowController *controller, const std::optional<Origin> &origin) const;
    ScratchpadWindowController *activeWindow() const;

    // Drags (tabs pulled out, windows moved by their only tab and merged).
    void detach(const QUuid &sessionID, ScratchpadWindowController *from);
    void beginDrag(ScratchpadWindowController *controller, QPointF offset);
    void endDrag();
    void dragMoved(ScratchpadWindowController *controller, QPointF point);
    void dragEnded(ScratchpadWindowController *controller, QPointF point);
    ScratchpadWindowController *mergeTarget(ScratchpadWindowController *dragged, QPointF point) const;
    QRectF detachedFrame(ScratchpadWindowController *controller, QPointF point) const;
    ScratchpadWindowDrag &dragState() { return m_drag; }

    // ScratchpadWindowManagerPort
    QList<ScratchpadWindowPort *> controllers() const override;
    bool hasSpare() const override { return m_spare != nullptr; }
    void makeSpare() override;
    quint64 deferredOpening() const override { return m_deferred; }
    void cancelDeferredOpening() override;
    quint64 deferOpening(std::function<void()> action) override;
    void showWindows() override { showWindows(std::nullopt); }
    void open(const QUuid &noteID) override { open(noteID, std::nullopt); }
    ScratchpadSessionPort *session(const QUuid &sessionID) const override;
    void flushAll() override { flushAllSessions(); }
    void focus() override { focusLastWindow(); }
    void hide() override { hideWindows(); }
    std::optional<std::pair<ScratchpadWindowPort *, ScratchpadSessionPort *>> openSession(ScratchpadWindowPort *beside) override;
    void present(ScratchpadWindowPort *window) override;
    ScratchpadWindowPort *activeController() const override { return activeWindow(); }

Q_SIGNALS:
    // Ctrl+E in a window: its view opens or closes the notes drawer.
    void toggleSidebar(QWidget *panel);
    void controllersChanged();
    // No window is on screen any more: the last one was hidden or closed.
    void putAway();

private:
    void presentWindow(ScratchpadWindowController *controller, const Frame &frame);
    // The window in front: the last focused one still listed, else the last one.
    ScratchpadWindowController *frontWindow() const;
    void rememberFront();
    std::optional<ScratchpadResumePoint> resumePoint() const;
    // The first window of a launch would bring a note back, but the notes are not in yet.
    bool resumeWaitsForNotes() const;
    QList<ScratchpadWindowController *> visibleWindows() const;
    ScratchpadWindowController *owner(const QUuid &sessionID) const;
    void pasted(const QUuid &sessionID, const QUuid &noteID);

    Dependencies m_deps;
    QList<ScratchpadWindowController *> m_controllers; // owned
    std::unique_ptr<ScratchpadWindowController> m_spare;
    QPointer<ScratchpadWindowController> m_lastFocused;
    quint64 m_deferred = 0;
    quint64 m_nextDeferred = 0;
    bool m_notesAwaited = false; // a wait for the notes has ended
    std::shared_ptr<void> m_spareRefill;
    ScratchpadWindowDrag m_drag;
};

} // namespace qh

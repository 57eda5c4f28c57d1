/*
 * Stands in for the screens, window stacking and note storage behind the window layer, so its
 * tests run without a real window manager. The fixture builds a manager whose dependencies are
 * pointers to its own members and lambdas that read them, so a test changes a plain field and the
 * manager sees the new value at its next call. What the manager does in return collects in lists
 * such as the activations and the presented frames.
 */
#pragma once

#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/session/ScratchpadCopyWatch.h"
#include "scratchpad/session/ScratchpadWindowModel.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"

#include "ScratchpadQuietDesktop.h"
#include "ScratchpadWindowFakes.h"

#include <QWidget>

// A desktop and a window system for the window layer's tests: one 1440 × 900 screen (a 25-point
// bar at the top), panels shown offscreen, the key panel being the one ordered front last.
namespace qh::test {

class FakeWindowSystem final : public ScratchpadWindowSystem {
public:
    // Coordinates grow upwards from the bottom left, so the bar shortens the usable height from
    // the top: 900 - 25 = 875.
    QList<Screen> screenList{{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875)}};
    QPointF mouse{300, 600};
    // The second number is the owning process: 70 differs from ownProcess() (8), so the window in
    // front at the start belongs to another application.
    std::optional<FrontWindow> front = FrontWindow{11, 70};
    bool active = true;
    bool ordinary = false;
    bool reduced = false;
    QList<quint64> stacking;
    QList<FrontWindow> activations;
    // Only ever compared, never dereferenced or owned.
    const QWidget *key = nullptr;

    QList<Screen> screens() const override { return screenList; }
    qreal mainBottom() const override { return 900; }
    QPointF pointer() const override { return mouse; }
    std::optional<FrontWindow> frontWindow() const override { return front; }
    qint32 ownProcess() const override { return 8; }
    bool applicationActive() const override { return active; }
    bool ordinaryWindowShowing() const override { return ordinary; }
    bool isAlive(const FrontWindow &) const override { return true; }
    void activate(const FrontWindow &f) override
    {
        // Another window takes the keyboard, so no panel is key until the next orderFront().
        activations.append(f);
        key = nullptr;
    }
    void orderFront(QWidget *panel) override
    {
        panel->show();
        key = panel;
    }
    void orderOut(QWidget *panel) override
    {
        panel->hide();
        if (key == panel)
            key = nullptr;
    }
    // The visibility check covers a panel hidden directly, without orderOut(), which leaves `key`
    // set.
    bool isKey(const QWidget *panel) const override { return panel == key && panel->isVisible(); }
    bool reduceMotion() const override { return reduced; }
    QList<quint64> stackingFrontToBack() const override { return stacking; }
};

// A manager over fake notes: sessions with hand-driven editors, a library that loads when told.
struct Windows {
    ManualClock clock;
    FakeLibrary library{clock};
    QuietDesktop desktop;
    FakeWindowSystem system;
    // Writes through the model's lambda raise it before returning it, so the first copy yields 41.
    qint64 changeCount = 40;
    ScratchpadCopyWatch copyWatch{desktop, [this] { return changeCount; }, clock};
    bool loaded = true;
    ScratchpadWake loadGate{&library};
    ScratchpadOpenBehavior behavior = ScratchpadOpenBehavior::ResumeLastNote;
    QList<QUuid> pinnedActivations;
    std::optional<ScratchpadResumePoint> resumePoint;
    QList<std::pair<ScratchpadWindowController *, std::optional<QRectF>>> presented;
    QHash<QUuid, SessionEditor *> editors;
    std::unique_ptr<ScratchpadWindowManager> manager;

    // The manager over `desktopSystem` when one is given, in place of `system`.
    explicit Windows(ScratchpadWindowSystem *desktopSystem = nullptr)
    {
        ScratchpadWindowManager::Dependencies deps;
        deps.notes.library = &library;
        deps.notes.isLoaded = [this] { return loaded; };
        // Tests the flag again after each wake, so a wake with `loaded` still false goes on
        // waiting.
        deps.notes.loadIfNeeded = [this]() -> QCoro::Task<void> {
            while (!loaded)
                co_await loadGate.next();
        };
        deps.notes.openBehavior = [this] { return behavior; };
        deps.notes.pinnedActivated = [this](const QUuid &id) { pinnedActivations.append(id); };
        deps.notes.remember = [this](const std::optional<ScratchpadResumePoint> &point) { resumePoint = point; };
        deps.notes.resume = [this] { return resumePoint; };
        // With a `desktopSystem` given, changing the fields of `system` no longer affects the
        // manager.
        deps.system = desktopSystem ? desktopSystem : &system;
        deps.desktop = &desktop;
        deps.copyWatch = &copyWatch;
        deps.clock = &clock;
        deps.makeModel = [this] {
            return std::make_unique<ScratchpadWindowModel>(
                &library, sessionMaker(library, clock, editors),
                [this](const QString &, const QString &) { return ++changeCount; }, clock);
        };
        manager = std::make_unique<ScratchpadWindowManager>(std::move(deps));
        // Copied before the hook is replaced: the wrapper records the call, then runs the
        // original, and would call itself without the copy.
        auto present = manager->presentHook;
        manager->presentHook = [this, present](ScratchpadWindowController *c, const std::optional<QRectF> &frame) {
            presented.append({c, frame});
            present(c, frame);
        };
    }
    // Runs before any member is destroyed, so the manager goes while all it points to still
    // exists.
    ~Windows() { manager.reset(); }

    void finishLoading()
    {
        // Set before the wake, or the waiting loop would find it false and sleep again.
        loaded = true;
        loadGate.notify();
    }
    ScratchpadWindowController *window(int i) const { return manager->windows().at(i); }
    int tabs(int i) const { return int(window(i)->model().sessions().size()); }
};

} // namespace qh::test

#pragma once

#include "core/Clock.h"
#include "scratchpad/session/ScratchpadInputFocus.h"

#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

// After a copy from a note, waits for that copy to be pasted into another application: Ctrl+V,
// Ctrl+Shift+V or Ctrl+Alt+Shift+V on the layout's "v" key, typed by the user (not posted by us),
// while the clipboard still holds the copy. Then it reports the tab once. It gives up when the
// clipboard changes, after 600 seconds, or when disarmed. The window manager owns the one watch.
// Main thread.
class ScratchpadCopyWatch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadCopyWatch)
public:
    struct Armed {
        qint64 changeCount = 0;
        QUuid sessionID;
        QUuid noteID;
        bool operator==(const Armed &) const = default;
    };

    static constexpr Duration expiry = std::chrono::seconds(600);

    ScratchpadCopyWatch(ScratchpadDesktopEvents &events, std::function<qint64()> changeCount, Clock &clock, QObject *parent = nullptr);
    ~ScratchpadCopyWatch() override;

    // Called once when the paste was seen: session id, note id.
    std::function<void(const QUuid &, const QUuid &)> onPasted;

    std::optional<Armed> armed() const { return m_armed; }
    void arm(qint64 changeCount, const QUuid &sessionID, const QUuid &noteID);
    void disarm();
    // Disarms when the armed copy came from that session (or when both are none).
    void disarm(const std::optional<QUuid> &sessionID);
    void handleKeyDown(const ScratchpadDesktopEvents::KeyStroke &press);

    // Whether a key press is the user's paste of the "v" key `pasteKey`.
    static bool isPaste(const ScratchpadDesktopEvents::KeyStroke &press, std::optional<quint32> pasteKey);
    // Whether its modifiers make a paste of whichever key (and it is not one we posted).
    static bool isPasteChord(const ScratchpadDesktopEvents::KeyStroke &press);

private:
    ScratchpadDesktopEvents &m_events;
    std::function<qint64()> m_changeCount;
    Clock &m_clock;
    std::optional<Armed> m_armed;
    ScratchpadDesktopEvents::Watch m_monitor;
    std::shared_ptr<void> m_expiry;
};

} // namespace qh

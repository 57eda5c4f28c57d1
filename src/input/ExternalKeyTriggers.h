#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace qh {

class Clock;

// The keys whose presses can come from outside the X server: a compositor binding running
// "quillhaven --action dictation-press", the D-Bus actions, or the GlobalShortcuts portal.
enum class ExternalTrigger { Dictation, Scratchpad, MeetingNotes };
// "dictation", "scratchpad", "meeting-notes".
QString externalTriggerCode(ExternalTrigger trigger);

// Where external presses came from last; what Settings names as the active layer.
enum class ExternalKeySource { None, Portal, CompositorBinding };
QString externalKeySourceCode(ExternalKeySource source);

// One press or release as the layer took it.
enum class ExternalKeyDelivery {
    Delivered,
    Repeat,  // a second press without a release (key repeat, GNOME's repeated Activated), dropped
    Unbound, // nothing listens for the key: the press must not be claimed as working
};
QString externalKeyDeliveryCode(ExternalKeyDelivery delivery);

// Hands presses and releases that arrive from outside to the key's handler (the hotkey manager,
// the scratchpad shortcut, the meeting-notes shortcut), at the clock's time. Repeated presses are
// dropped, and so is a release without its press (a binding firing on release only, a portal that
// restarted mid-press). A compositor runs the press and release bindings as two processes that
// race: a release that overtook its press (it came less than `reorderWindow` before) is kept, and
// the press that follows is delivered as a tap, so a quick tap never leaves the key held. A key
// whose handler goes while held gets no release: the next owner starts from up. Main thread.
class ExternalKeyTriggers final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExternalKeyTriggers)
public:
    using Handler = std::function<void(bool isDown, double time)>;
    static constexpr double reorderWindow = 1.0; // seconds

    explicit ExternalKeyTriggers(Clock &clock, QObject *parent = nullptr);
    ~ExternalKeyTriggers() override;

    void setHandler(ExternalTrigger trigger, Handler handler);
    bool hasHandler(ExternalTrigger trigger) const;
    bool isDown(ExternalTrigger trigger) const;

    ExternalKeyDelivery press(ExternalTrigger trigger, ExternalKeySource source);
    ExternalKeyDelivery release(ExternalTrigger trigger, ExternalKeySource source);
    // A one-shot key (a binding that can only fire once, GNOME's custom shortcuts): press then
    // release at once, which toggles a hold-or-toggle key.
    ExternalKeyDelivery tap(ExternalTrigger trigger, ExternalKeySource source);
    // The source went away (the portal restarted): every key it held is let go.
    void releaseAll(ExternalKeySource source);
    // While a new shortcut is being recorded the keys of the other shortcuts fire nothing (the
    // scratchpad's own is unbound then). A key held when they went quiet is still let go.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    bool isQuiet() const { return m_quiet; }

    ExternalKeySource lastSource() const { return m_lastSource; }

Q_SIGNALS:
    void lastSourceChanged(ExternalKeySource source);

private:
    struct Key {
        Handler handler;
        bool down = false;
        ExternalKeySource heldBy = ExternalKeySource::None;
        std::optional<double> earlyRelease; // when a release came without its press
    };
    Key &key(ExternalTrigger trigger) { return m_keys[static_cast<size_t>(trigger)]; }
    const Key &key(ExternalTrigger trigger) const { return m_keys[static_cast<size_t>(trigger)]; }
    double nowSeconds() const;
    void noteSource(ExternalKeySource source);

    Clock &m_clock;
    std::array<Key, 3> m_keys;
    ExternalKeySource m_lastSource = ExternalKeySource::None;
    bool m_quiet = false;
};

// Parses an action name: "dictation-press" → (Dictation, down), "scratchpad-release" →
// (Scratchpad, up), "meeting-notes" → (MeetingNotes, tap: no `isDown`). None for other names.
struct ExternalKeyAction {
    ExternalTrigger trigger;
    std::optional<bool> isDown; // none: a tap
    bool operator==(const ExternalKeyAction &) const = default;
};
std::optional<ExternalKeyAction> parseExternalKeyAction(const QString &name);

} // namespace qh

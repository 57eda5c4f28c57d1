#pragma once

#include "scratchpad/notes/ScratchpadShortcut.h"

#include <QObject>
#include <QRectF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qh {

class AppDefaults;
class Clock;
class ScratchpadAIService;
class ScratchpadLibrary;
class ScratchpadNoteStore;
class ScratchpadSessionPort;
class ScratchpadShortcutController;
class ScratchpadWindowManagerPort;

enum class ScratchpadOpenBehavior { ResumeLastNote, OpenInNewTab, OpenLastActivePinnedNote };
QString scratchpadOpenBehaviorRawValue(ScratchpadOpenBehavior behavior);
QString scratchpadOpenBehaviorTitle(ScratchpadOpenBehavior behavior);
QString scratchpadOpenBehaviorDetail(ScratchpadOpenBehavior behavior);

// Where the scratchpad was left: the note in front and the frame of its window (the window
// layer's y-up coordinates).
struct ScratchpadResumePoint {
    QUuid noteID;
    QRectF frame;
    bool operator==(const ScratchpadResumePoint &) const = default;
};

// The user's scratchpad settings, each written the moment it changes; owns the shortcut binding.
// Main thread.
class ScratchpadPreferences final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadPreferences)
public:
    static inline const QString openBehaviorKey = QStringLiteral("Quillhaven.Scratchpad.OpenBehavior");
    static inline const QString sidebarOpenKey = QStringLiteral("Quillhaven.Scratchpad.SidebarOpen");
    static inline const QString inWidgetKey = QStringLiteral("Quillhaven.Scratchpad.InWidget");
    static inline const QString lastActivePinnedNoteKey = QStringLiteral("Quillhaven.Scratchpad.LastActivePinnedNote");
    // The resume point: the note's upper-case UUID, and the frame as "x,y,width,height".
    static inline const QString lastNoteKey = QStringLiteral("Quillhaven.Scratchpad.LastNote");
    static inline const QString lastWindowFrameKey = QStringLiteral("Quillhaven.Scratchpad.LastWindowFrame");
    // What the shortcut dialog proposes when nothing was ever chosen: Alt+Super+N. A global grab
    // takes its key from every application, and Alt with a letter is an editor's menu mnemonic;
    // Super with Alt and N is among the default bindings of none of GNOME, KDE Plasma, Xfce, i3,
    // sway or Hyprland, and applications leave Super to the desktop. A shortcut stored earlier
    // (Alt+S too) stays as it is.
    static ScratchpadShortcut suggestedShortcut()
    {
        return ScratchpadShortcut::of(0x6e, ScratchpadShortcut::Alt | ScratchpadShortcut::Super);
    }

    ScratchpadPreferences(AppDefaults &defaults, ScratchpadHotkeyRegistering &registration, ScratchpadShortcutComponent &component,
                          QObject *parent = nullptr);
    ~ScratchpadPreferences() override;

    ScratchpadOpenBehavior openBehavior() const { return m_openBehavior; }
    void setOpenBehavior(ScratchpadOpenBehavior behavior);
    bool isSidebarOpen() const { return m_sidebarOpen; }
    void setSidebarOpen(bool open);
    bool showsWidgetButton() const { return m_showsWidgetButton; }
    void setShowsWidgetButton(bool shows);
    std::optional<QUuid> lastActivePinnedNote() const { return m_lastActivePinnedNote; }
    void setLastActivePinnedNote(const std::optional<QUuid> &note);
    // What "Resume last note" brings back once no window is left from before (after a relaunch);
    // none when the last window was closed. Not a setting the user sees: no change is announced.
    std::optional<ScratchpadResumePoint> resumePoint() const { return m_resumePoint; }
    void setResumePoint(const std::optional<ScratchpadResumePoint> &point);
    ScratchpadShortcutBinding &shortcutBinding() { return *m_binding; }

Q_SIGNALS:
    void changed();

private:
    AppDefaults &m_defaults;
    std::unique_ptr<ScratchpadShortcutBinding> m_binding;
    ScratchpadOpenBehavior m_openBehavior = ScratchpadOpenBehavior::ResumeLastNote;
    bool m_sidebarOpen = false;
    bool m_showsWidgetButton = false;
    std::optional<QUuid> m_lastActivePinnedNote;
    std::optional<ScratchpadResumePoint> m_resumePoint;
};

// Binds one dictation to one open tab.
struct ScratchpadDictationTicket {
    QUuid sessionID;
    QUuid noteID;
    bool continuesSentence = false;
    bool operator==(const ScratchpadDictationTicket &) const = default;
};

// The scratchpad's composition object: owns the note store, library, preferences and window
// layer, holds the AI service and the shortcut controller, and answers the questions that cross
// into the rest of the application: which note a dictation goes into, how its text gets there,
// whether work is unsaved at quit, and what the shortcut opens. Main thread.
class ScratchpadFeature final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadFeature)
public:
    struct Setup {
        QString root; // the "Scratchpad" folder
        AppDefaults *defaults = nullptr;
        ScratchpadHotkeyRegistering *registration = nullptr;
        ScratchpadShortcutComponent *component = nullptr;
        std::unique_ptr<ScratchpadWindowManagerPort> windows;
        Clock *clock = nullptr;
    };

    struct Context {
        QString before;
        QString after;
        bool startsNote = false;
        bool operator==(const Context &) const = default;
    };

    static constexpr int contextLength = 64;

    explicit ScratchpadFeature(Setup setup, QObject *parent = nullptr);
    ~ScratchpadFeature() override;

    ScratchpadNoteStore &store() const { return *m_store; }
    ScratchpadLibrary &library() const { return *m_library; }
    ScratchpadPreferences &preferences() const { return *m_preferences; }
    ScratchpadWindowManagerPort &windows() const { return *m_windows; }
    Clock &clock() const { return *m_clock; }
    ScratchpadAIService *ai() const { return m_ai; }
    void setAI(ScratchpadAIService *ai) { m_ai = ai; }
    ScratchpadShortcutController *shortcut() const { return m_shortcut; }
    void setShortcut(ScratchpadShortcutController *shortcut) { m_shortcut = shortcut; }
    // Whether text after `before` continues its sentence (the writing context's rule for documents).
    std::function<bool(const QString &before)> continuesSentence = [](const QString &) { return false; };

    QCoro::Task<void> warmUp();
    void openPreferredNote();
    std::optional<QUuid> pinnedNoteToOpen() const;
    void deleteNote(const QUuid &noteID, std::function<void()> then);
    void deleteAllNotes();
    bool hasUnsavedWork() const;
    QCoro::Task<void> flushForQuit();
    void revealUnsavedWork();

    std::optional<ScratchpadDictationTicket> dictationTicket();
    std::optional<ScratchpadDictationTicket> dictationTicket(ScratchpadSessionPort *session);
    Context dictationContext(const ScratchpadDictationTicket &ticket) const;
    bool deliverDictation(const QString &text, const ScratchpadDictationTicket &ticket);

private:
    void closeEverywhere(const QUuid &noteID);

    Clock *m_clock;
    std::unique_ptr<ScratchpadNoteStore> m_store;
    std::unique_ptr<ScratchpadLibrary> m_library;
    std::unique_ptr<ScratchpadPreferences> m_preferences;
    std::unique_ptr<ScratchpadWindowManagerPort> m_windows;
    ScratchpadAIService *m_ai = nullptr;
    ScratchpadShortcutController *m_shortcut = nullptr;
};

} // namespace qh

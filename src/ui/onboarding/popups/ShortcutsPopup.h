#pragma once

#include "ui/onboarding/popups/ReferenceCard.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

class ListText;
class NamedShortcuts;
class QHDialogCenter;
class ScratchpadShortcutBinding;
class ScratchpadShortcutPill;

// "Keyboard Shortcuts", as the main window's modal: the dictation key section, what works while
// dictating (with the way on to the voice commands), the meeting-notes shortcut's recorder with a
// warning when it is also the custom dictation shortcut, the scratchpad's shortcut in the pill of
// its page, and the window's, lists' and meetings' keys. Apart from the recorders and the pill it
// only displays. Keys are the main window's Linux keys.
class ShortcutsPopup final : public ReferenceCard {
    Q_OBJECT
public:
    static inline const QString notesShortcutName = QStringLiteral("toggleMeetingNotes");
    static inline const QString dictationShortcutName = QStringLiteral("toggleRecording");

    struct Services {
        NamedShortcuts *shortcuts = nullptr;
        // Whether the dictation key is the custom shortcut (not a key, Fn or none).
        std::function<bool()> customDictationKey;
        // The settings' dictation-key section, titled "Dictation"; none leaves it out.
        std::function<QWidget *(QWidget *)> dictationSection;
        // Told while the recorder waits for a chord, so that the keys typed do not dictate.
        std::function<void(bool)> onCapturing;
        // Shows a success toast.
        std::function<void(const QString &)> toast;
        // The scratchpad's shortcut; its pill opens the shortcut dialog through `dialogs`. None
        // leaves the scratchpad's section out.
        ScratchpadShortcutBinding *scratchpadShortcut = nullptr;
        QHDialogCenter *dialogs = nullptr;
        // The sidebar pages' titles in sidebar order.
        QStringList pageTitles;
        std::function<void()> onVoiceCommands;
        std::function<void()> onClose;
    };

    // The warning holds when the dictation key is the custom shortcut and both shortcuts are
    // recorded and the same.
    static bool conflicts(bool customKey, const std::optional<QString> &notes, const std::optional<QString> &dictation);

    explicit ShortcutsPopup(Services services, QWidget *parent = nullptr);
    // Re-reads both shortcuts and the dictation key (the presenter calls it when the key changes).
    void refresh();
    bool showsConflict() const;
    // The key rows as "title|key key …" (joiners included), for tests.
    QStringList keyRows() const;
    ScratchpadShortcutPill *scratchpadShortcutPill() const { return m_scratchpadPill; }

private:
    Services m_services;
    std::optional<QString> m_notes;
    ListText *m_conflict = nullptr;
    ScratchpadShortcutPill *m_scratchpadPill = nullptr;
};

} // namespace qh

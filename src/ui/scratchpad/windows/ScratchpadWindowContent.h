#pragma once

#include "ui/scratchpad/windows/ScratchpadWindowController.h"

#include <functional>
#include <memory>

namespace qh {

class AppDefaults;
class Clock;
class HotkeyManager;
class ScratchpadFeature;
class ScratchpadSessionLibrary;
class ScratchpadWindowManager;
class ScratchpadWindowModel;

// What a new note window is made of: its tabs' model, whose sessions edit with the editor
// controller and keep dropped or pasted images with the note, and its root view over the
// feature's library, preferences, AI transforms and the dictation key's name.
struct ScratchpadWindowContent {
    struct Models {
        // The stored notes "Scratchpad" folder, where the image views look their files up.
        QString root;
        // Looked up when a window is made: the sessions' library exists once the feature does.
        std::function<ScratchpadSessionLibrary *()> library;
        // Writes a note window's Copy to the toolkit's clipboard, whose change count the copy
        // watch reads.
        std::function<void(const QString &text, const QString &html)> writeClipboard;
        Clock &clock;
    };
    static std::function<std::unique_ptr<ScratchpadWindowModel>()> makeModels(Models models);
    // The editor controller's text view of a session.
    static QWidget *editorView(ScratchpadSession *session);

    struct Views {
        ScratchpadFeature &feature;
        ScratchpadWindowManager &windows;
        AppDefaults *defaults = nullptr;
        HotkeyManager *hotkeys = nullptr; // none: no dictation key is named
        // Text the user copies from an AI answer.
        std::function<bool(const QString &)> copyText;
        Clock &clock;
    };
    static ScratchpadWindowController::MakeContent makeViews(Views views);
};

} // namespace qh

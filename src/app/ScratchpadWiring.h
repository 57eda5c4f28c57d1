#pragma once

#include "shell/ShellServices.h"
#include "ui/widget/model/WidgetMetrics.h"
#include "ui/scratchpad/windows/ScratchpadWindowController.h"

#include <QObject>
#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace qh {

class AppDefaults;
class Clock;
class EnhancementService;
class HotkeyManager;
class LocalTranscriptionController;
class PersonalDictionaryStore;
class ScratchpadCopyWatch;
class ScratchpadDesktopEvents;
class ScratchpadFeature;
class SpellChecker;
class UserClipboard;
class ScratchpadWindowManager;
class ScratchpadWindowManagerPort;
class ExternalKeyTriggers;
class X11GlobalShortcuts;
class X11InputObserver;
namespace x11 { class X11Connection; }

// The scratchpad as the service root builds it: the feature over "Scratchpad" in the data folder,
// its AI service when the AI service's URL is set, its global shortcut as an exclusive X11 grab,
// the shortcut controller over the hotkey manager and the dictation controller, and the feature
// as the dictation controller's scratchpad receiver, and the floating note windows: their manager
// over the X11 desktop (focus taken and given back, clicks and keys elsewhere, stacking), whose
// root view comes from a factory; the spelling of every note, and the empty note's hint naming the
// dictation key. Main thread; lives as long as the service root.
class ScratchpadWiring final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadWiring)
public:
    struct Dependencies {
        QString dataDirectory;
        AppDefaults *defaults = nullptr;
        Clock *clock = nullptr;
        // The clock of the shortcut's press times (monotonic: it stands still in a sleep);
        // `clock` when unset.
        Clock *keyClock = nullptr;
        X11GlobalShortcuts *shortcuts = nullptr; // none without an X server
        ExternalKeyTriggers *externalKeys = nullptr; // the desktop's own bindings, the portal
        HotkeyManager *hotkeys = nullptr;
        LocalTranscriptionController *controller = nullptr;
        // Where the AI requests go (its service target) and whether they can.
        EnhancementService *enhancement = nullptr;
        QNetworkAccessManager *network = nullptr; // the session of the AI requests
        // False in a process that only hosts the test runner: its notes send nothing to the AI.
        bool sendsToAi = true;
        X11InputObserver *inputObserver = nullptr; // none without an X server
        std::shared_ptr<x11::X11Connection> x11; // the main thread's X server connection; none without one
        // The notes' spelling: the system checker, with the user's Dictionary taken as correct.
        // Without a checker nothing is underlined.
        const SpellChecker *spellChecker = nullptr;
        // The languages the notes are checked in, each with a dictionary; none: English.
        std::function<QStringList()> spellingLanguages;
        PersonalDictionaryStore *dictionary = nullptr;
        // Where an AI answer is copied: through the dictation's clipboard lease, or straight to
        // the clipboard without field insertion; none without a GUI application (no copies).
        UserClipboard *clipboard = nullptr;
    };

    explicit ScratchpadWiring(Dependencies dependencies, QObject *parent = nullptr);
    ~ScratchpadWiring() override;

    ScratchpadFeature *feature() const;
    // The shell's view of the scratchpad for the quit sequence.
    ScratchpadService *service() const;
    ScratchpadWindowManager *windows() const;
    // The desktop's clicks, keys and activations, which the note windows and the Message Preview watch.
    ScratchpadDesktopEvents &desktop() const;
    // The one watch that closes a copied note's tab once it was pasted elsewhere.
    ScratchpadCopyWatch *copyWatch() const;
    // The root view of each new note window; none: a plain card around the note.
    void setMakeContent(ScratchpadWindowController::MakeContent makeContent);
    // A note window is the active window: our posted keys would land in it, not in the target.
    bool noteHasKeyboard() const;
    // The Message Preview's panel on this desktop: an ordinary window on every desktop, kept
    // while another application is active, brought up and given the keyboard as a note window is.
    void configureMessagePreview(QWidget *panel) const;
    void presentMessagePreview(QWidget *panel) const;
    // The widget's Scratchpad button, `pill` in global coordinates.
    void toggleFromWidget(const QRectF &pill, WidgetEdge edge);

private:
    std::unique_ptr<ScratchpadWindowManagerPort> makeWindows(const Dependencies &deps);
    void connectWindows();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh

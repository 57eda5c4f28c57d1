#pragma once

#include "app/ShellServices.h"

#include <QObject>
#include <QString>

#include <memory>

namespace qh {

class AppDefaults;
class Clock;
class EnhancementService;
class AccessTokenProvider;
class HotkeyManager;
class LocalTranscriptionController;
class ScratchpadFeature;
class X11GlobalShortcuts;

// The scratchpad as the service root builds it: the feature over "Scratchpad" in the data folder,
// its AI service when the AI service's URL is set, its global shortcut as an exclusive X11 grab,
// the shortcut controller over the hotkey manager and the dictation controller, and the feature
// as the dictation controller's scratchpad receiver. Until the note windows land the window layer
// is a stand-in without windows. Main thread; lives as long as the service root.
class ScratchpadWiring final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadWiring)
public:
    struct Dependencies {
        QString dataDirectory;
        AppDefaults *defaults = nullptr;
        Clock *clock = nullptr;
        X11GlobalShortcuts *shortcuts = nullptr; // none without an X server
        HotkeyManager *hotkeys = nullptr;
        LocalTranscriptionController *controller = nullptr;
        EnhancementService *enhancement = nullptr;
        AccessTokenProvider *authorization = nullptr;
    };

    explicit ScratchpadWiring(Dependencies dependencies, QObject *parent = nullptr);
    ~ScratchpadWiring() override;

    ScratchpadFeature *feature() const;
    // The shell's view of the scratchpad for the quit sequence.
    ScratchpadService *service() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh

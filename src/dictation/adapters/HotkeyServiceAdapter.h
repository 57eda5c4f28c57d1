#pragma once

#include "shell/ShellServices.h"

#include <QPointer>

namespace qh {

class FnHotkeyCoordinator;
class HotkeyManager;

namespace dictation {

// The hotkey manager as the shell sees it (the quit sequence and the dictation activity): whether
// the dictation key is held, published on each change only, and the Fn key given back on the way
// out.
class HotkeyServiceAdapter final : public HotkeyService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeyServiceAdapter)
public:
    // `fn` is the X11 Fn coordinator, none without an X server.
    HotkeyServiceAdapter(HotkeyManager &manager, FnHotkeyCoordinator *fn, QObject *parent = nullptr);

    bool isDictationKeyPressed() const override { return m_pressed; }
    void releaseFnForTermination() override;

private:
    QPointer<HotkeyManager> m_manager;
    QPointer<FnHotkeyCoordinator> m_fn;
    bool m_pressed = false;
};

} // namespace dictation
} // namespace qh

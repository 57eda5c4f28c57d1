#pragma once

#include "scratchpad/notes/ScratchpadShortcut.h"

namespace qh {

class ExternalKeyTriggers;
class X11GlobalShortcuts;

// The scratchpad's shortcut as an exclusive grab among the named X11 shortcuts, and as the
// "scratchpad" key that the desktop's own bindings and the portal press in a Wayland session.
// Either may be missing (no X server; no external keys); both outlive this.
class X11ScratchpadHotkey final : public ScratchpadHotkeyRegistering {
public:
    X11ScratchpadHotkey(X11GlobalShortcuts *shortcuts, ExternalKeyTriggers *external);

    bool registerHotkey(const ScratchpadShortcut &shortcut, Receive receive) override;
    void unregister() override;

private:
    X11GlobalShortcuts *m_shortcuts;
    ExternalKeyTriggers *m_external;
};

// The named shortcuts, their switch, and the keys of the application's own actions.
class X11ScratchpadComponent final : public ScratchpadShortcutComponent {
public:
    // `shortcuts` (none without an X server) and `external` (the portal's and the desktop's
    // bindings' keys, if any) outlive this.
    explicit X11ScratchpadComponent(X11GlobalShortcuts *shortcuts, ExternalKeyTriggers *external = nullptr)
        : m_shortcuts(shortcuts), m_external(external)
    {
    }

    std::optional<ScratchpadShortcut> namedShortcut(const QString &name) const override;
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    // Whether an action of one of the application's widgets has the key as its shortcut.
    bool menuUses(const QString &character, quint32 flags) const override;

private:
    X11GlobalShortcuts *m_shortcuts;
    ExternalKeyTriggers *m_external;
    bool m_enabled = true;
};

} // namespace qh

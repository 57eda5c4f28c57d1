#pragma once

#include "scratchpad/notes/ScratchpadShortcut.h"

namespace qh {

// The desktop's hot keys for the scratchpad's shortcut as the screens (and view tests) have
// them: every combination is free unless `refused`, no other shortcut is named and no menu uses
// a key.
struct ScratchpadScreenHotkeys final : ScratchpadHotkeyRegistering, ScratchpadShortcutComponent {
    bool refused = false;
    bool registerHotkey(const ScratchpadShortcut &, Receive) override { return !refused; }
    void unregister() override {}
    std::optional<ScratchpadShortcut> namedShortcut(const QString &) const override { return std::nullopt; }
    bool isEnabled() const override { return true; }
    void setEnabled(bool) override {}
    bool menuUses(const QString &, quint32) const override { return false; }
};

} // namespace qh

#pragma once

#include "ui/main/settings/ShortcutRecorder.h"

namespace qh {

class X11GlobalShortcuts;

// The named shortcuts over the X11 ones the hotkeys listen to. A chord another client holds
// cannot be taken: it is tried once as an exclusive grab before it is stored.
class X11NamedShortcuts final : public NamedShortcuts {
public:
    // `shortcuts` outlives this.
    explicit X11NamedShortcuts(X11GlobalShortcuts &shortcuts) : m_shortcuts(shortcuts) {}

    std::optional<QString> description(const QString &name) const override;
    bool record(const QString &name, quint32 keysym, quint32 modifiers) override;
    void clear(const QString &name) override;

private:
    X11GlobalShortcuts &m_shortcuts;
};

} // namespace qh

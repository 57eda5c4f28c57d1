#pragma once

#include "insertion/paste/InsertionTypes.h"

#include <functional>

namespace qh {

// The frontmost application from the X server first, and where it sees none (in a Wayland
// session a Wayland client has the focus, which _NET_ACTIVE_WINDOW cannot show) from a second
// reader: AT-SPI's active application. Activation goes to the X server alone; a Wayland
// compositor lets no client raise another.
class FallbackWorkspace final : public InsertionWorkspace {
public:
    using Reader = std::function<std::optional<TargetApplication>()>;
    FallbackWorkspace(InsertionWorkspace &primary, Reader secondary);

    std::optional<TargetApplication> frontmostApplication() override;
    QCoro::Task<bool> activate(qint32 processIdentifier, Duration timeout) override;

private:
    InsertionWorkspace &m_primary;
    Reader m_secondary;
};

} // namespace qh

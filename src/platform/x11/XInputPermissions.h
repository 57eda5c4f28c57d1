#pragma once

#include "insertion/paste/InsertionTypes.h"

#include <functional>

namespace qh {

// What X11 lets us do: reading other applications needs the accessibility bus, posting keys
// needs XTest. Neither can be granted by a request from here; the request only looks again.
class XInputPermissions final : public InputPermissionProviding {
public:
    XInputPermissions(std::function<bool()> accessibilityAvailable, std::function<bool()> keystrokesAvailable)
        : m_ax(std::move(accessibilityAvailable)), m_keys(std::move(keystrokesAvailable))
    {
    }
    bool accessibilityTrusted() override { return m_ax && m_ax(); }
    bool postEventTrusted() override { return m_keys && m_keys(); }
    void requestPostEventAccess() override {}

private:
    std::function<bool()> m_ax;
    std::function<bool()> m_keys;
};

} // namespace qh

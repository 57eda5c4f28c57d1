#pragma once

#include "scratchpad/session/ScratchpadInputFocus.h"

#include <functional>

namespace qh {

// The desktop without an X server: nothing outside is observed, so no focus claim ends by itself
// and no copy is watched. `now` is the clock the real desktop's events carry.
class ScratchpadQuietDesktop final : public ScratchpadDesktopEvents {
public:
    explicit ScratchpadQuietDesktop(std::function<double()> now);
    double now() const override;
    std::optional<qint32> frontmostProcess() const override;
    qint32 ownProcess() const override;
    std::optional<quint32> pasteKeycode() const override;
    Watch watchMouseDowns(std::function<void(double)>) override;
    Watch watchActivations(std::function<void(std::optional<qint32>)>) override;
    Watch watchKeyPresses(std::function<void(const KeyStroke &)>) override;

private:
    std::function<double()> m_now;
};

} // namespace qh

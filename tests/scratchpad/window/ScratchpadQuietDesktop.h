/*
 * Gives fixed answers to desktop queries and destroys the handlers it receives, so the code under
 * test never gets an event from it.
 */
#pragma once

#include "scratchpad/session/ScratchpadInputFocus.h"

namespace qh::test {

// A desktop where nothing else happens: no clicks, activations or keys elsewhere.
class QuietDesktop final : public ScratchpadDesktopEvents {
public:
    double now() const override { return 1; }
    std::optional<qint32> frontmostProcess() const override { return 7; }
    qint32 ownProcess() const override { return 8; }
    std::optional<quint32> pasteKeycode() const override { return 55; }
    // The shared int is only a non-null token for the caller to hold; nothing is being watched.
    Watch watchMouseDowns(std::function<void(double)>) override { return std::make_shared<int>(); }
    Watch watchActivations(std::function<void(std::optional<qint32>)>) override { return std::make_shared<int>(); }
    Watch watchKeyPresses(std::function<void(const KeyStroke &)>) override { return std::make_shared<int>(); }
};

} // namespace qh::test

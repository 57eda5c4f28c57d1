#pragma once

#include "scratchpad/session/ScratchpadInputFocus.h"

#include <memory>

namespace qh {

class X11InputObserver;
namespace x11 { class X11Connection; }

// The scratchpad's view of the rest of an X11 desktop. Clicks and key presses come from the input
// observer's XInput2 raw events; a click counts only when none of the windows the server had the
// pointer in as the button went down is ours (a wheel turn never does), a key only while none of
// our windows has the focus. Our own posted keys carry the
// observer's XTEST mark. Activations are changes of the root window's _NET_ACTIVE_WINDOW, told
// by the shared connection's dispatch. Takes the observer's one press listener. Main thread.
class X11ScratchpadDesktop final : public ScratchpadDesktopEvents {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11ScratchpadDesktop)
public:
    using PasteKey = std::function<std::optional<quint32>()>;

    // Absent without a connection. `pasteKey` defaults to the key of keysym "v".
    static std::unique_ptr<X11ScratchpadDesktop> create(X11InputObserver &observer,
                                                        std::shared_ptr<x11::X11Connection> connection,
                                                        PasteKey pasteKey = {});
    ~X11ScratchpadDesktop() override;

    double now() const override;
    std::optional<qint32> frontmostProcess() const override;
    qint32 ownProcess() const override;
    std::optional<quint32> pasteKeycode() const override;
    Watch watchMouseDowns(std::function<void(double)> handler) override;
    Watch watchActivations(std::function<void(std::optional<qint32>)> handler) override;
    Watch watchKeyPresses(std::function<void(const KeyStroke &)> handler) override;

    struct Private;

private:
    X11ScratchpadDesktop(X11InputObserver &observer, std::unique_ptr<Private> d);
    void readActivations();
    X11InputObserver &m_observer;
    std::unique_ptr<Private> d;
};

} // namespace qh

#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

// What the input focus claim and the copy watch observe of the rest of the desktop. Times are
// seconds of one clock shared by now() and every reported event. Main thread: implementations
// deliver on it.
class ScratchpadDesktopEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    using Watch = std::shared_ptr<void>; // the watcher ends when the last copy goes

    struct KeyStroke {
        quint32 keycode = 0;
        Qt::KeyboardModifiers modifiers;
        bool posted = false; // sent by this application itself (the XTEST device)
        double time = 0;
    };

    virtual double now() const = 0;
    // The process of the active window, if any.
    virtual std::optional<qint32> frontmostProcess() const = 0;
    // This application's own process.
    virtual qint32 ownProcess() const = 0;
    // The key that types "v" in the current layout.
    virtual std::optional<quint32> pasteKeycode() const = 0;
    // Mouse buttons pressed over windows of other applications.
    virtual Watch watchMouseDowns(std::function<void(double time)> handler) = 0;
    // Another window became active; its process, if known.
    virtual Watch watchActivations(std::function<void(std::optional<qint32> process)> handler) = 0;
    // Key presses that go to other applications.
    virtual Watch watchKeyPresses(std::function<void(const KeyStroke &)> handler) = 0;
};

// The keyboard taken into one note panel, and given up by itself when the user goes back to
// another application: a click into it, or its activation (the application that was in front
// when the claim began may come back without ending it). Each panel owns one. Main thread.
class ScratchpadInputFocus final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadInputFocus)
public:
    explicit ScratchpadInputFocus(ScratchpadDesktopEvents &events, QObject *parent = nullptr);
    ~ScratchpadInputFocus() override;

    bool claimed() const { return m_claimed; }
    qint64 observedExternalInputs() const { return m_observedExternalInputs; }
    double claimedAt() const { return m_claimedAt; }
    std::optional<qint32> originalFront() const { return m_originalFront; }

    void claim();
    void release();

Q_SIGNALS:
    void claimedChanged(bool claimed);

private:
    void mouseDown(double time);
    void activated(std::optional<qint32> process);
    void endedByOutsideInput();

    ScratchpadDesktopEvents &m_events;
    bool m_claimed = false;
    qint64 m_observedExternalInputs = 0;
    double m_claimedAt = 0;
    std::optional<qint32> m_originalFront;
    ScratchpadDesktopEvents::Watch m_mouseMonitor;
    ScratchpadDesktopEvents::Watch m_activationObserver;
};

} // namespace qh

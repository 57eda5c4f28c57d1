#pragma once

#include "scratchpad/notes/ScratchpadPorts.h"
#include "ui/scratchpad/windows/ScratchpadWindowSystem.h"

#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QWidget;

namespace qh {

class ReachableWindow;
class ScratchpadDesktopEvents;
class ScratchpadPanel;
class ScratchpadSession;
class ScratchpadWindowManager;
class ScratchpadWindowModel;

// Runs one floating note window: owns its panel (role note, 500 × 420) with the root view that the
// manager's content factory builds, and its model (the tabs). Brings the window up on screen with
// the keyboard in the note, hides it, gives the keyboard back to the window that was active before
// it, switches its two sizes and handles its own keys. Keeps a shown window on the screens there
// are when they change. Tells the manager when it became key and when it ran empty. Main thread;
// the manager owns it.
class ScratchpadWindowController final : public ScratchpadWindowPort {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadWindowController)
public:
    using MakeContent = std::function<QWidget *(ScratchpadWindowController &)>;
    // The view that edits a session's note (its text view), if it has one.
    using EditorView = std::function<QWidget *(ScratchpadSession *)>;

    static constexpr QSizeF compactSize{500, 420};
    static constexpr QSizeF largeSize{920, 660};
    static constexpr qreal compactWidthLimit = 710;

    ScratchpadWindowController(std::unique_ptr<ScratchpadWindowModel> model, ScratchpadWindowSystem &system,
                               ScratchpadDesktopEvents &desktop, const MakeContent &makeContent, EditorView editorView = {},
                               QObject *parent = nullptr);
    ~ScratchpadWindowController() override;

    ScratchpadWindowModel &model() const { return *m_model; }
    ScratchpadPanel &panel() const { return *m_panel; }
    QPointer<ScratchpadWindowManager> manager;
    std::function<void(ScratchpadWindowController *)> onFocus;
    std::function<void(ScratchpadWindowController *)> onHide;
    std::function<void(ScratchpadWindowController *)> onEnd;
    std::optional<ScratchpadWindowSystem::FrontWindow> previousApp() const { return m_previousApp; }

    // The panel's frame in the placement coordinates (y up).
    QRectF frame() const;
    void setFrame(const QRectF &frame);

    void present(const std::optional<QRectF> &frame = std::nullopt);
    void toggleSize();
    void hide();
    void end();
    bool handleKey(QKeyEvent *event);
    void cancelTransform();
    void returnFocusToPreviousApp();
    // Puts the keyboard into the active note (now, or once its view is in the window).
    void focusActiveEditor();
    QWidget *editorViewOf(ScratchpadSession *session) const { return session && m_editorView ? m_editorView(session) : nullptr; }
    bool ended() const { return m_ended; }

    // ScratchpadWindowPort
    Role role() const override;
    bool isVisible() const override;
    bool isKeyWindow() const override;
    bool inputFocusClaimed() const override;
    QList<ScratchpadSessionPort *> sessions() const override;
    ScratchpadSessionPort *activeSession() const override;
    void removeSession(const QUuid &sessionID) override;

Q_SIGNALS:
    // Ctrl+E: the window view opens or closes its notes drawer.
    void toggleSidebarRequested(QWidget *panel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void becameKey();
    QWidget *activeEditorView() const;

    std::unique_ptr<ScratchpadWindowModel> m_model;
    ScratchpadWindowSystem &m_system;
    EditorView m_editorView;
    std::unique_ptr<ScratchpadPanel> m_panel;
    ReachableWindow *m_reach = nullptr; // the controller's child
    std::optional<ScratchpadWindowSystem::FrontWindow> m_previousApp;
    bool m_ended = false;
};

} // namespace qh

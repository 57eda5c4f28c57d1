#pragma once

#include "scratchpad/session/ScratchpadInputFocus.h"
#include "scratchpad/session/ScratchpadPanelKeys.h"

#include <QList>
#include <QMargins>
#include <QRect>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace qh {

// The frameless window of every scratchpad note window and of the Message Preview. Unlike the
// floating widget it takes the keyboard, since it holds an editor. Keys go first to the owner
// (`windowKeys`), then to the views, then to the standard edit actions; in a note panel every
// other Ctrl key is dropped there, except Ctrl+Q and Ctrl+, which reach the application. A click
// into a visible, active note panel claims the input focus. Closing only asks the owner to hide
// it. Without a frame from the window manager, the panel's outer few pixels resize it. The
// panel draws its own shadow in a clear room around its outline: window managers give a
// see-through, frameless window none. Its window is that outline grown by the room (the
// widget's contents margins); the platform leaves presses in the room to the windows under it,
// and placement reads the outline (`frame`). Main thread.
class ScratchpadPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadPanel)
public:
    enum class Role { Note, MessagePreview };
    static constexpr QSize minimumPanelSize{300, 200};
    // How far in from the panel's outline a press resizes it rather than reaching the content.
    static constexpr int resizeMargin = 5;

    ScratchpadPanel(Role role, QSize contentSize, ScratchpadDesktopEvents &desktop, QWidget *parent = nullptr);
    ~ScratchpadPanel() override;

    // The room the shadow takes on each side of the outline, in the light and the dark look alike.
    static QMargins shadowRoom();
    // The outline on screen, the window less the shadow's room; setting it moves the window.
    QRect frame() const;
    void setFrame(const QRect &frame);
    // The smallest outline the panel may be given (the window is larger by the room).
    void setMinimumFrameSize(QSize size);

    Role role() const { return m_role; }
    ScratchpadInputFocus &inputFocus() { return m_inputFocus; }

    // The owner's tab and window shortcuts; true only for a key it handled.
    std::function<bool(QKeyEvent *)> windowKeys;
    std::function<void()> onHideRequest;
    std::function<void()> onCancel;
    // Sends a standard edit action to the focused view; true when one took it.
    std::function<bool(ScratchpadPanelKeys::EditAction)> performEditAction;

    // The key's characters without modifiers, lower case ("v" for Ctrl+V).
    static QString baseCharacters(const QKeyEvent *event);
    // The panel's frame once the `edges` of `start` are dragged by `delta`, no smaller than the
    // minimum size; the opposite edges stay where they are.
    static QRect resizedFrame(const QRect &start, Qt::Edges edges, QPoint delta, QSize minimum);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool ownsWidget(QObject *object) const;
    bool sendEditAction(ScratchpadPanelKeys::EditAction action);
    void placeResizeGrips();
    void keepShadowFromInput();

    const Role m_role;
    ScratchpadInputFocus m_inputFocus;
    QList<QWidget *> m_grips;
    bool m_gripsQueued = false;
};

} // namespace qh

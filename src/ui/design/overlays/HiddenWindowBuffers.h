#pragma once

#include <QObject>

class QWidget;

namespace qh {

// Gives back the pixel buffer of every top-level window the application hides. Qt keeps a hidden
// window's backing store (on X11 a shared-memory image of the window's full size), so a put-away
// scratchpad panel, a closed meeting notepad and the menus and tooltips once opened held their
// pixels for as long as the process lived. A window's show repaints all of it anyway, so the only
// cost of giving the buffer back is making a new one at the next show.
//
// Installed on the application object; a window shown again before the event loop returns keeps
// its buffer. A window the desktop hid (minimised, another workspace) is left alone: it comes
// back with an expose only, which draws from the buffer.
class HiddenWindowBuffers final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HiddenWindowBuffers)
public:
    explicit HiddenWindowBuffers(QObject *parent = nullptr);
    ~HiddenWindowBuffers() override;

    // The buffer of a window that is hidden, given back now; nothing for a visible one.
    static void release(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace qh

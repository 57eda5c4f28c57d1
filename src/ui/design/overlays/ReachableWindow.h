#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>

class QScreen;
class QWidget;

namespace qh {

// Where a window that comes back to a saved place may stand. Screens come and go between two
// showings (a monitor unplugged, a laptop off its dock) and so do panels, so a saved frame is a
// wish: a window whose header (its top strip, with the title and the buttons it is moved and
// closed by) is off every screen cannot be got back, least of all a frameless one. Pure.
namespace reachable_frame {

// The frame on the screens whose available areas are `areas`, in Qt's global coordinates with the
// primary screen first. It stays as it is while its top `header` pixels lie within the areas and
// it is no taller than the area it overlaps most. Otherwise it goes onto that area (the earlier
// one on a tie; the nearest when it overlaps none): no larger than the area, nor smaller than
// `minimum`, and moved inside it, its top-left corner first when it cannot fit. Without areas the
// frame stays as it is.
QRect fit(const QRect &frame, const QList<QRect> &areas, int header, const QSize &minimum = {});

// The available areas of the screens there are now, the primary first.
QList<QRect> screenAreas();

} // namespace reachable_frame

// Keeps a shown top-level window within reach while the screens change under it: when a screen
// goes away, or a screen's geometry or available area changes, the window's frame (the window
// manager's frame included) is fitted again by reachable_frame::fit. The owner fits it itself
// where it restores or shows it (fitNow), and an owner with a placement of its own (a docked
// window) gives `refit`. Main thread.
class ReachableWindow final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReachableWindow)
public:
    // `header`: the height of the window's own top strip, below the window manager's frame.
    ReachableWindow(QWidget *window, int header, QObject *parent = nullptr);
    ~ReachableWindow() override;

    // The areas to fit into; the screens' by default.
    std::function<QList<QRect>()> areas;
    // Runs in place of the fit when the screens change under the shown window.
    std::function<void()> refit;

    // Fits the window now, shown or not.
    void fitNow();
    // The screens changed: a shown window is fitted once the change has settled.
    void screensChanged();

private:
    void watch(QScreen *screen);

    QPointer<QWidget> m_window;
    int m_header;
    bool m_queued = false;
};

} // namespace qh

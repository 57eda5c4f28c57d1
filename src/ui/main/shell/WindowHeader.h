#pragma once

#include "ui/main/shell/MainWindowTypes.h"

#include <QWidget>

#include <functional>

namespace qh {

class AppDefaults;
class QHIconButton;
class QHPopoverAnchor;

// The 44-high strip across the top of the main window: the sidebar toggle, an empty stretch that
// moves the window when dragged (the desktop keeps its own title bar; this only adds a handle),
// and the theme button whose menu stores "Quillhaven.Appearance". The row sits 12 in from the
// leading edge (10 in full screen) and 8 from the trailing one.
class WindowHeader : public QWidget {
    Q_OBJECT
public:
    WindowHeader(AppDefaults &defaults, QWidget *parent = nullptr);

    void setChrome(const WindowChrome &chrome);
    const WindowChrome &chrome() const { return m_chrome; }
    void setSidebarCollapsed(bool collapsed);
    QHIconButton *sidebarToggle() const { return m_toggle; }
    QHIconButton *themeButton() const { return m_theme; }
    QHPopoverAnchor *themeMenu() const { return m_themeMenu; }
    // The row's frame for the chrome: x, y offset.
    static QPointF rowOrigin(const WindowChrome &chrome);

    std::function<void()> onToggleSidebar;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();
    void updateThemeIcon();

    AppDefaults &m_defaults;
    WindowChrome m_chrome = WindowChrome::desktopTitleBar(false);
    bool m_collapsed = false;
    QHIconButton *m_toggle;
    QHIconButton *m_theme;
    QHPopoverAnchor *m_themeMenu;
};

} // namespace qh

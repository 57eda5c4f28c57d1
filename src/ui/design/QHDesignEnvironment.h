#pragma once

#include <QtGlobal>

#include <memory>

namespace qh {

class HiddenWindowBuffers;
class QHApplicationCommands;
class QHAppIconLookup;
class QHFontRegistry;
class QHMenuWindow;
class QHTipStore;
class SystemAppearance;
class TooltipPresenter;

// The design kit's process-wide services in one object: the desktop's appearance values, the
// bundled fonts, the installed applications' icons, the tips' state, the menu window outside any
// window, the one tooltip window, the filter that gives back hidden windows' buffers and the
// application's commands that every window of ours carries. A program installs it once it has
// its application object (AppServices in the application, the screen renderer, the tests'
// mains), and it lives as long as that object. The kit reaches it through current().
//
// Built in the order below, destroyed in the reverse: the fonts and the desktop's appearance
// first, which everything drawn reads; then the icon lookup; then the two windows, which draw
// with them; then the buffers' filter. The tips' store opens the settings, so it is made on its
// first use, once the program has set where its settings live. Main thread only.
class QHDesignEnvironment final {
    Q_DISABLE_COPY_MOVE(QHDesignEnvironment)
public:
    // The environment of this application object, built (with the bundled fonts registered)
    // unless it exists. Needs the application object.
    static QHDesignEnvironment &install();
    // The installed environment. Without one the program stops with a message: a kit service
    // used before the program installed the environment is a wiring fault, never a second,
    // silently different instance.
    static QHDesignEnvironment &current();
    static bool exists();

    QHFontRegistry &fonts() { return *m_fonts; }
    SystemAppearance &appearance() { return *m_appearance; }
    QHAppIconLookup &appIcons() { return *m_appIcons; }
    QHMenuWindow &menus() { return *m_menus; }
    TooltipPresenter &tooltips() { return *m_tooltips; }
    QHTipStore &tips();
    QHApplicationCommands &commands() { return *m_commands; }

    ~QHDesignEnvironment();

private:
    QHDesignEnvironment();

    std::unique_ptr<QHFontRegistry> m_fonts;
    std::unique_ptr<SystemAppearance> m_appearance;
    std::unique_ptr<QHAppIconLookup> m_appIcons;
    std::unique_ptr<QHMenuWindow> m_menus;
    std::unique_ptr<TooltipPresenter> m_tooltips;
    std::unique_ptr<QHTipStore> m_tips;
    std::unique_ptr<HiddenWindowBuffers> m_hiddenBuffers;
    std::unique_ptr<QHApplicationCommands> m_commands;
};

} // namespace qh

#include "ui/main/shell/MainWindowCommands.h"

#include "core/AppDefaults.h"
#include "shell/MenuBarManager.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/main/settings/SettingsSidebar.h"

#include <QAction>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSysInfo>

namespace qh {

namespace {

// The desktop's menu bar, less one habit: under a style that takes the keyboard to the menu bar
// when Alt is pressed and released alone, that press would be a held Alt dictation key, and the
// focus would leave the field the words are going to. The menus' mnemonics (Alt+V, Alt+H) stay.
class WindowMenuBar final : public QMenuBar {
public:
    WindowMenuBar()
    {
        // Flat, in the colour of the window's header beside it, in either look: a style's own
        // bar (Fusion's gradient) would draw a band of another colour across the window's top.
        setStyleSheet(QStringLiteral("QMenuBar { background: transparent; }"));
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Alt || key == Qt::Key_Meta)
                return false;
        }
        return QMenuBar::eventFilter(watched, event);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QHAppearance look = QHDrawContext::of(this).appearance;
        // The titles in the look's text colour (a palette set once per look: the change repaints
        // the bar once more, then matches).
        const QColor text = QHColor::foreground.resolve(look);
        if (palette().color(QPalette::ButtonText) != text) {
            QPalette colours = palette();
            for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
                colours.setColor(role, text);
            setPalette(colours);
        }
        {
            QPainter p(this);
            p.fillRect(rect(), QHColor::backgroundTertiary.resolve(look));
        }
        QMenuBar::paintEvent(event);
    }
};

} // namespace

MainWindowCommands::MainWindowCommands(Services services, bool hasCompletedOnboarding, QWidget *host, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_completed(hasCompletedOnboarding)
{
    Q_ASSERT(m_services.defaults && m_services.menuBar);
    const auto keyed = [host](QAction *action, const QKeySequence &keys) {
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        if (host)
            host->addAction(action);
    };
    int digit = 1;
    for (SidebarPage page : allSidebarPages()) {
        auto *action = new QAction(sidebarPageTitle(page), this);
        action->setCheckable(true);
        keyed(action, QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digit++)));
        // Choosing the page shown asks for it again and leaves it checked.
        connect(action, &QAction::triggered, this, [this, page, action] {
            action->setChecked(m_navigation && m_navigation->page == page);
            m_services.menuBar->setPendingPageRequest(page);
        });
        m_pageActions.append({page, action});
    }
    m_shortcutsAction = new QAction(tr("Keyboard Shortcuts"), this);
    keyed(m_shortcutsAction, QKeySequence(Qt::CTRL | Qt::Key_Slash));
    connect(m_shortcutsAction, &QAction::triggered, this,
            [this] { m_services.menuBar->setPendingHelpRequest(HelpMenuAction::Shortcuts); });
    m_sidebarAction = new QAction(this);
    keyed(m_sidebarAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(m_sidebarAction, &QAction::triggered, this, [this] {
        m_services.defaults->setValue(sidebarCollapsedKey, !m_services.defaults->boolValue(sidebarCollapsedKey));
    });
    // The Help menu's other requests go the way the shortcuts' do; its links open at once.
    const auto helpRequest = [this](const QString &title, HelpMenuAction which) {
        auto *action = new QAction(title, this);
        connect(action, &QAction::triggered, this, [this, which] { m_services.menuBar->setPendingHelpRequest(which); });
        m_helpRequestActions.append(action);
        return action;
    };
    const auto helpLink = [this](const QString &title, HelpMenuAction which) {
        auto *action = new QAction(title, this);
        connect(action, &QAction::triggered, this, [this, which] { openLink(which); });
        return action;
    };
    m_menuBar = new WindowMenuBar;
    QMenu *viewMenu = m_menuBar->addMenu(tr("&View"));
    viewMenu->addAction(m_sidebarAction);
    for (const auto &[page, action] : m_pageActions)
        viewMenu->addAction(action);
    viewMenu->addSeparator();
    QMenu *helpMenu = m_menuBar->addMenu(tr("&Help"));
    helpMenu->addAction(helpRequest(tr("What’s New"), HelpMenuAction::WhatsNew));
    helpMenu->addSeparator();
    helpMenu->addAction(m_shortcutsAction);
    helpMenu->addAction(helpRequest(tr("Voice Commands"), HelpMenuAction::VoiceCommands));
    helpMenu->addSeparator();
    helpMenu->addAction(helpRequest(tr("Tour of Quillhaven"), HelpMenuAction::AppTour));
    helpMenu->addAction(helpRequest(tr("Tour of Meetings"), HelpMenuAction::MeetingsTour));
    helpMenu->addSeparator();
    helpMenu->addAction(helpLink(tr("Release Notes"), HelpMenuAction::ReleaseNotes));
    helpMenu->addAction(helpLink(tr("Contact Support"), HelpMenuAction::ContactSupport));
    helpMenu->addAction(helpLink(tr("Quillhaven Website"), HelpMenuAction::Website));

    // The sidebar item's title follows the stored setting, whoever changes it (the header's toggle).
    connect(m_services.defaults, &AppDefaults::changed, this, [this](const QString &key) {
        if (key == sidebarCollapsedKey)
            update();
    });
    update();
}

MainWindowCommands::~MainWindowCommands()
{
    delete m_menuBar.data();
}

QMenuBar *MainWindowCommands::menuBar() const
{
    return m_menuBar;
}

QAction *MainWindowCommands::pageAction(SidebarPage page) const
{
    for (const auto &[p, action] : m_pageActions) {
        if (p == page)
            return action;
    }
    return nullptr;
}

void MainWindowCommands::setNavigation(const std::optional<MainWindowNavigation> &navigation)
{
    m_navigation = navigation;
    update();
}

void MainWindowCommands::setHasCompletedOnboarding(bool completed)
{
    m_completed = completed;
    update();
}

bool MainWindowCommands::canNavigate() const
{
    return qh::canNavigate(m_completed, m_navigation);
}

void MainWindowCommands::update()
{
    const bool navigable = canNavigate();
    for (const auto &[page, action] : m_pageActions) {
        action->setEnabled(navigable);
        action->setChecked(m_navigation && m_navigation->page == page);
    }
    m_shortcutsAction->setEnabled(navigable);
    for (QAction *action : std::as_const(m_helpRequestActions))
        action->setEnabled(navigable);
    // The sidebar item does not wait for a card, only for a tour; it needs a sidebar to fold.
    m_sidebarAction->setEnabled(m_completed && m_navigation && !m_navigation->isTourActive);
    const bool collapsed = m_services.defaults->boolValue(sidebarCollapsedKey);
    m_sidebarAction->setText(collapsed ? tr("Show Sidebar") : tr("Hide Sidebar"));
}

void MainWindowCommands::openLink(HelpMenuAction action)
{
    switch (action) {
    case HelpMenuAction::ReleaseNotes:
        // The application ships English only, so its first localisation is "en".
        openUrl(HelpLinks::releaseNotesURL(applicationShortVersion(), HelpLinks::preferredLanguageCode({})));
        break;
    case HelpMenuAction::ContactSupport:
        openUrl(HelpLinks::supportMailURL(applicationShortVersion(), applicationBuildVersion(), QSysInfo::prettyProductName()));
        break;
    case HelpMenuAction::Website:
        openUrl(HelpLinks::websiteURL());
        break;
    default:
        break;
    }
}

void MainWindowCommands::openUrl(const QUrl &url)
{
    const bool opened = m_services.openUrl ? m_services.openUrl(url) : QDesktopServices::openUrl(url);
    if (opened || !m_services.toasts)
        return;
    // No browser or mail program is set up: the address is still there to copy by hand.
    ToastCenter::Toast toast;
    toast.kind = ToastCenter::Toast::Kind::error;
    toast.message = url.scheme() == QLatin1String("mailto")
        ? tr("No mail program could open the message. Write to %1.").arg(url.path())
        : tr("No web browser could open the page. Its address is %1").arg(url.toString());
    // Longer than a plain notice's 3 s: the address is there to be read and typed elsewhere.
    m_services.toasts->show(std::move(toast), std::chrono::seconds(8));
}

} // namespace qh

#include "moc_MainWindowCommands.cpp"

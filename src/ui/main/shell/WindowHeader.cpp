/*
 * Builds and places two icon buttons in a fixed-height strip whose empty part drags the window.
 * Position flows one way: place() reads the stored chrome and the current width, and runs on
 * construction, on a changed chrome and on resize. A click on the toggle only leaves through
 * onToggleSidebar; the resulting state comes back through setSidebarCollapsed, which renames the
 * button for assistive technology. A theme choice is written to the defaults, while the theme icon
 * follows palette and style change events rather than the click.
 */
#include "ui/main/shell/WindowHeader.h"

#include "core/AppDefaults.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/TooltipPresenter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

namespace qh {

namespace {
constexpr double headerHeight = 44;
constexpr double rowHeight = 28;
const QHIconButtonStyle headerButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::md};
} // namespace

WindowHeader::WindowHeader(AppDefaults &defaults, QWidget *parent) : QWidget(parent), m_defaults(defaults)
{
    setObjectName(QStringLiteral("windowHeader"));
    setFixedHeight(int(headerHeight));
    m_toggle = new QHIconButton(QHIconName::panelLeft, tr("Hide sidebar"), headerButtonStyle, this);
    m_toggle->setObjectName(QStringLiteral("sidebarToggle"));
    // The panel icon draws a touch heavier than the kit's icons, level with the theme button.
    env::set(m_toggle, qhIconStroke, 2.1);
    TooltipModifier::attach(m_toggle, {tr("Toggle sidebar"), std::nullopt});
    connect(m_toggle, &QAbstractButton::clicked, this, [this] {
        // The owner may leave the callback unset, and calling an empty std::function throws.
        if (onToggleSidebar)
            onToggleSidebar();
    });
    m_theme = new QHIconButton(QHIconName::moon, tr("Theme"), headerButtonStyle, this);
    m_theme->setObjectName(QStringLiteral("themeButton"));
    TooltipModifier::attach(m_theme, {tr("Theme"), std::nullopt});
    m_themeMenu = new QHPopoverAnchor(m_theme, QHPopoverAlignment::Trailing, 164, nullptr);
    m_themeMenu->setMenu([this] {
        // Read inside the builder, so the selected entry reflects the defaults when the menu is
        // built, not when the header was constructed.
        const AppAppearance stored = AppAppearances::load(m_defaults);
        QHPopoverPresentation::Menu menu;
        const auto choice = [&](AppAppearance appearance, const QString &title, const char *icon) {
            QHMenuItem::Choice c;
            c.id = AppAppearances::rawValue(appearance);
            c.title = title;
            c.icon = QString::fromLatin1(icon);
            c.isSelected = stored == appearance;
            // The action outlives this call of the builder, so it captures a pointer and the value
            // instead of references to locals. The defaults must outlive the menu.
            AppDefaults *defaults = &m_defaults;
            c.perform = [defaults, appearance] {
                defaults->setValue(QString::fromLatin1(AppAppearances::settingKey), AppAppearances::rawValue(appearance));
            };
            menu.items.append(QHMenuItem{c});
        };
        //: Appearance option: always light
        choice(AppAppearance::light, QCoreApplication::translate("appearance", "Light"), "sun");
        choice(AppAppearance::dark, tr("Dark"), "moon");
        choice(AppAppearance::system, tr("System"), "monitor");
        return menu;
    });
    connect(m_theme, &QAbstractButton::clicked, this, [this] { m_themeMenu->setPresented(!m_themeMenu->isPresented()); });
    connect(m_themeMenu, &QHPopoverAnchor::presentedChanged, this, [this](bool open) {
        // Starts from the shared constant each time, so closing brings back exactly the base look.
        // Following the popover's signal, not the click, ties the active look to what is really
        // presented.
        QHIconButtonStyle style = headerButtonStyle;
        style.isActive = open;
        m_theme->setButtonStyle(style);
    });
    updateThemeIcon();
    place();
}

QPointF WindowHeader::rowOrigin(const WindowChrome &chrome)
{
    if (chrome.isFullScreen)
        return {10, 8};
    // 14 is half the row height, which centres the row on the traffic lights: a centre at 22 gives
    // y 8. A centre at 10 would give -4, so it is held at 0 to keep the row inside the strip.
    return {chrome.trafficLightsTrailing + 12, std::max(0.0, chrome.trafficLightsCenterY - 14)};
}

void WindowHeader::setChrome(const WindowChrome &chrome)
{
    if (chrome == m_chrome)
        return;
    m_chrome = chrome;
    place();
}

void WindowHeader::setSidebarCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    // Given again at each layout of the window: told to a reader only when it changes.
    if (const QString name = collapsed ? tr("Show sidebar") : tr("Hide sidebar"); m_toggle->accessibleName() != name)
        m_toggle->setAccessibleName(name);
}

void WindowHeader::place()
{
    const QPointF origin = rowOrigin(m_chrome);
    const QSize toggle = m_toggle->sizeHint();
    const QSize theme = m_theme->sizeHint();
    // Each button is centred in the row by its own height: one 24 high sits 2 below the row's
    // origin.
    m_toggle->setGeometry(int(origin.x()), int(origin.y() + (rowHeight - toggle.height()) / 2), toggle.width(),
                          toggle.height());
    // Measured back from the trailing edge, so it goes stale whenever the width changes;
    // resizeEvent places it again.
    m_theme->setGeometry(width() - 8 - theme.width(), int(origin.y() + (rowHeight - theme.height()) / 2), theme.width(),
                         theme.height());
}

void WindowHeader::updateThemeIcon()
{
    // The sun in dark, the moon in light: what choosing would bring.
    const bool dark = isDark(QHDrawContext::of(this).appearance);
    m_theme->setIconName(dark ? QHIconName::sun : QHIconName::moon);
}

void WindowHeader::mousePressEvent(QMouseEvent *event)
{
    // The empty stretch moves the window.
    if (event->button() == Qt::LeftButton) {
        // The handle is null until the top-level widget has a native window.
        if (QWindow *window = this->window()->windowHandle())
            window->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WindowHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool WindowHeader::event(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateThemeIcon();
    // Passed on in every case, since QWidget::event is what dispatches to mousePressEvent and
    // resizeEvent.
    return QWidget::event(event);
}

} // namespace qh

#include "moc_WindowHeader.cpp"

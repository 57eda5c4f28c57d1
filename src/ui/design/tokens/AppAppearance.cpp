/*
 * An anchor combines the user's choice with the desktop's values into one look and publishes it on
 * its window as a dynamic property, an environment value and a palette. Painting code reads the
 * look back through appearanceOf(), which climbs the parents to the nearest such property. Changes
 * of the setting and of the desktop both go through apply(), but only a changed setting asks for
 * the cross-fade. File dialogs have no anchor: prepareDialog() reads a registered choice and gives
 * them its look once.
 */
#include "ui/design/tokens/AppAppearance.h"

#include "core/AppDefaults.h"
#include "ui/design/tokens/Environment.h"

#include <QFileDialog>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

namespace qh {

namespace {

constexpr const char *appearanceProperty = "qhAppearanceLook";
constexpr int fadeMilliseconds = 200;

// The picture of the window as it looked before a change, fading out above the redrawn content.
class AppearanceFadeView : public QWidget {
public:
    // The view deletes itself when its animation finishes, and goes with the window if that is
    // destroyed first, so whoever holds it needs a weak pointer.
    AppearanceFadeView(QWidget *window, QPixmap picture) : QWidget(window), m_picture(std::move(picture))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
        // The picture covers the window whatever its size while it fades.
        window->installEventFilter(this);
        raise();
        show();
        auto *animation = new QVariantAnimation(this);
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        // At an even pace: the platform's plain fade has no easing of its own.
        animation->setDuration(fadeMilliseconds);
        animation->setEasingCurve(QEasingCurve::Linear);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_opacity = value.toDouble();
            update();
        });
        connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        animation->start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        // Stretched to the view on both axes when the window changed size while it fades.
        painter.drawPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
    double m_opacity = 1.0;
};

} // namespace

void setSelectionColors(QPalette &palette, QHAppearance look)
{
    // All three groups get the same colours, so a selection does not change when its window loses
    // activation.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, QHColor::rowSelected.resolve(look));
        palette.setColor(group, QPalette::HighlightedText, QHColor::foreground.resolve(look));
    }
}

namespace {

// Starts from the palette passed in, so roles not named here keep their values. Each colour goes
// to the active, inactive and disabled groups alike.
QPalette paletteFor(QHAppearance appearance, QPalette palette)
{
    const auto set = [&](QPalette::ColorRole role, const QHColorValue &token) {
        const QColor color = token.resolve(appearance);
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
        palette.setColor(QPalette::Disabled, role, color);
    };
    set(QPalette::Window, QHColor::background);
    set(QPalette::WindowText, QHColor::foreground);
    set(QPalette::Base, QHColor::background);
    set(QPalette::AlternateBase, QHColor::backgroundTertiary);
    set(QPalette::Text, QHColor::foreground);
    set(QPalette::Button, QHColor::backgroundSecondary);
    set(QPalette::ButtonText, QHColor::foreground);
    set(QPalette::ToolTipBase, QHColor::primary);
    set(QPalette::ToolTipText, QHColor::primaryForeground);
    set(QPalette::PlaceholderText, QHColor::foregroundTertiary);
    setSelectionColors(palette, appearance);
    set(QPalette::Link, QHColor::accentStrong);
    set(QPalette::Mid, QHColor::border);
    return palette;
}

} // namespace

namespace AppAppearances {

QString rawValue(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system: return QStringLiteral("system");
    case AppAppearance::light: return QStringLiteral("light");
    case AppAppearance::dark: return QStringLiteral("dark");
    }
    // Reached only by a value outside the enumeration, such as one cast from a number.
    return QStringLiteral("system");
}

std::optional<AppAppearance> fromRawValue(const QString &raw)
{
    // Comparing with rawValue() keeps both directions in step, but a new choice must also be added
    // to this list to be read back.
    for (const AppAppearance appearance : {AppAppearance::system, AppAppearance::light, AppAppearance::dark}) {
        if (raw == rawValue(appearance))
            return appearance;
    }
    return std::nullopt;
}

AppAppearance load(const AppDefaults &defaults)
{
    const QVariant value = defaults.value(QString::fromLatin1(settingKey));
    // Checked before converting, because toString() would also turn a stored number or boolean
    // into text.
    if (value.typeId() != QMetaType::QString)
        return AppAppearance::system;
    return fromRawValue(value.toString()).value_or(AppAppearance::system);
}

namespace {
std::function<AppAppearance()> &panelChoiceSource()
{
    static std::function<AppAppearance()> source;
    return source;
}
} // namespace

void setPanelChoice(std::function<AppAppearance()> choice)
{
    panelChoiceSource() = std::move(choice);
}

AppAppearance panelChoice()
{
    const auto &source = panelChoiceSource();
    // An empty function, whether never set or set so, counts as `system`.
    return source ? source() : AppAppearance::system;
}

void prepareDialog(QFileDialog &dialog)
{
    const AppAppearance choice = panelChoice();
    if (choice == AppAppearance::system)
        return;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QHAppearance look = resolveAppearance(choice, SystemAppearance::shared().values());
    dialog.setPalette(paletteFor(look, dialog.palette()));
    // The palette serves the toolkit's widgets, the pinned property those that ask appearanceOf().
    // Both are set once, so an open dialog does not follow a later change.
    AppAppearanceAnchor::pinAppearance(&dialog, look);
}

} // namespace AppAppearances

// Contrast comes from the desktop whatever the choice: on a dark, high-contrast desktop `system`
// gives darkHighContrast and `light` gives lightHighContrast.
QHAppearance resolveAppearance(AppAppearance choice, const SystemAppearanceValues &system)
{
    const bool dark = choice == AppAppearance::dark || (choice == AppAppearance::system && system.prefersDark);
    if (system.highContrast)
        return dark ? QHAppearance::darkHighContrast : QHAppearance::lightHighContrast;
    return dark ? QHAppearance::dark : QHAppearance::light;
}

AppAppearanceAnchor::AppAppearanceAnchor(QWidget *window) : QObject(window), m_window(window)
{
    window->setAutoFillBackground(true);
    // Connected for every choice, since a desktop change of contrast alters the look even with
    // light or dark chosen.
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, [this] { apply(false); });
    apply(false);
}

void AppAppearanceAnchor::setChoice(AppAppearance choice)
{
    m_choice = choice;
    apply(true);
}

void AppAppearanceAnchor::followSetting(AppDefaults &defaults)
{
    // The stored choice is the window's look from the start, also on a window already on
    // screen: only a later change of the choice fades.
    m_choice = AppAppearances::load(defaults);
    apply(false);
    // The signal carries the key of whatever setting changed, so others are ignored. `defaults` is
    // the sender, so the captured reference is not used once it is gone.
    connect(&defaults, &AppDefaults::changed, this, [this, &defaults](const QString &key) {
        if (key == QLatin1String(AppAppearances::settingKey))
            setChoice(AppAppearances::load(defaults));
    });
}

QWidget *AppAppearanceAnchor::fadeView() const
{
    return m_fade;
}

void AppAppearanceAnchor::apply(bool animated)
{
    const SystemAppearanceValues system = SystemAppearance::shared().values();
    const QHAppearance target = resolveAppearance(m_choice, system);
    // Nothing changes, nothing fades: the same choice in the same look.
    if (m_applied == m_choice && target == m_appearance)
        return;
    // An empty m_applied equals no choice, so the first call gets past the return above even when
    // the target is `light`, the initial m_appearance. This flag then keeps that first look from
    // fading in.
    const bool firstApplication = !m_applied.has_value();

    // The picture is taken before the window changes look. Only for a change of the choice,
    // with motion on and the window on screen.
    const bool motion = !system.reduceMotion && !env::value(m_window, qhReduceMotion) && !env::value(m_window, qhStaticRendering);
    // Going from `system` to `dark` on a dark desktop changes the choice but not the look: the
    // rest still runs, without a picture.
    if (animated && !firstApplication && motion && m_window->isVisible() && target != m_appearance) {
        // A fade still running is removed before grab(), or its half-faded picture would be caught
        // in the new one.
        delete m_fade;
        m_fade = new AppearanceFadeView(m_window, m_window->grab());
    }

    m_applied = m_choice;
    m_appearance = target;
    m_window->setProperty(appearanceProperty, int(target));
    env::set(m_window, qhAppearance, ViewAppearance{isDark(target), isHighContrast(target)});
    m_window->setPalette(paletteFor(target, m_window->palette()));
    m_window->update();
    // Widgets look up their colours while painting, and a changed property alone repaints nothing,
    // so each descendant is asked to redraw.
    for (QWidget *child : m_window->findChildren<QWidget *>()) {
        if (child != m_fade)
            child->update();
    }
    if (m_fade)
        m_fade->raise();
    Q_EMIT appearanceChanged(target);
}

// Sets only the property: the palette stays as it was, which is why prepareDialog() sets that
// itself.
void AppAppearanceAnchor::pinAppearance(QWidget *widget, QHAppearance appearance)
{
    widget->setProperty(appearanceProperty, int(appearance));
    widget->update();
}

QHAppearance AppAppearanceAnchor::appearanceOf(const QWidget *widget)
{
    // Starts at the widget itself, so a pinned look beats the window's. parentWidget() also leads
    // from a window to its parent, so a child window without a look takes the one above it; a null
    // widget gets the desktop's.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(appearanceProperty);
        if (value.isValid())
            return QHAppearance(value.toInt());
    }
    return resolveAppearance(AppAppearance::system, SystemAppearance::shared().values());
}

} // namespace qh

#include "moc_AppAppearance.cpp"

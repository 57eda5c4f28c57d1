#include "ui/design/QHDesignEnvironment.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "ui/design/tokens/QHAppIconLookup.h"
#include "ui/design/tokens/QHFontRegistry.h"
#include "ui/design/tokens/SystemAppearance.h"
#include "ui/design/controls/QHApplicationCommands.h"
#include "ui/design/controls/QHTips.h"
#include "ui/design/overlays/HiddenWindowBuffers.h"
#include "ui/design/overlays/QHMenuWindow.h"
#include "ui/design/overlays/TooltipPresenter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

namespace qh {

namespace {

// Holds the environment as a child of the application object, so that it goes when that object
// goes (as its services did before they were one object).
class EnvironmentHolder final : public QObject {
public:
    explicit EnvironmentHolder(QHDesignEnvironment *environment, QObject *application)
        : QObject(application), m_environment(environment) {}
    ~EnvironmentHolder() override;
    QHDesignEnvironment *environment() const { return m_environment.get(); }

private:
    std::unique_ptr<QHDesignEnvironment> m_environment;
};

QPointer<EnvironmentHolder> &holder()
{
    static QPointer<EnvironmentHolder> instance;
    return instance;
}

EnvironmentHolder::~EnvironmentHolder() = default;

} // namespace

QHDesignEnvironment::QHDesignEnvironment()
    : m_fonts(std::make_unique<QHFontRegistry>())
    , m_appearance(new SystemAppearance)
    , m_appIcons(std::make_unique<QHAppIconLookup>(
          [](const QString &id) { return QHAppIconLookup::desktopEntryIcon(id, QHAppIconLookup::applicationDirs()); }))
    , m_menus(std::make_unique<QHMenuWindow>(SystemClock::monotonic()))
    , m_tooltips(std::make_unique<TooltipPresenter>(SystemClock::monotonic()))
    , m_hiddenBuffers(std::make_unique<HiddenWindowBuffers>())
    , m_commands(std::make_unique<QHApplicationCommands>())
{
    // The font database needs a GUI application; under a plain core application the fonts stay
    // unregistered, as before the first font was asked for.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_fonts->registerFonts(QHFontRegistry::bundledFontDirectory());
}

QHDesignEnvironment::~QHDesignEnvironment()
{
    // The reverse of the construction, spelled out: the windows before what they draw with.
    m_commands.reset();
    m_hiddenBuffers.reset();
    m_tips.reset();
    m_tooltips.reset();
    m_menus.reset();
    m_appIcons.reset();
    m_appearance.reset();
    m_fonts.reset();
}

QHDesignEnvironment &QHDesignEnvironment::install()
{
    if (EnvironmentHolder *existing = holder())
        return *existing->environment();
    QCoreApplication *application = QCoreApplication::instance();
    Q_ASSERT_X(application, "QHDesignEnvironment::install", "needs the application object");
    if (!application)
        qFatal("QHDesignEnvironment::install: the design environment needs the application object; build it first");
    holder() = new EnvironmentHolder(new QHDesignEnvironment, application);
    return *holder()->environment();
}

QHDesignEnvironment &QHDesignEnvironment::current()
{
    EnvironmentHolder *existing = holder();
    Q_ASSERT_X(existing, "QHDesignEnvironment::current", "the design environment is not installed");
    if (!existing)
        qFatal("QHDesignEnvironment::current: the design kit was used before the program installed its "
               "environment (QHDesignEnvironment::install() after the application object)");
    return *existing->environment();
}

bool QHDesignEnvironment::exists()
{
    return !holder().isNull();
}

QHTipStore &QHDesignEnvironment::tips()
{
    if (!m_tips)
        m_tips = std::make_unique<QHTipStore>(&AppDefaults::shared());
    return *m_tips;
}

// The services' own accessors, defined here so that none of them includes the environment that
// owns them.
QHFontRegistry &QHFontRegistry::shared()
{
    return QHDesignEnvironment::current().fonts();
}

SystemAppearance &SystemAppearance::shared()
{
    return QHDesignEnvironment::current().appearance();
}

QHAppIconLookup &QHAppIconLookup::shared()
{
    return QHDesignEnvironment::current().appIcons();
}

QHTipStore &QHTipStore::shared()
{
    return QHDesignEnvironment::current().tips();
}

QHMenuWindow &QHMenuWindow::shared()
{
    return QHDesignEnvironment::current().menus();
}

TooltipPresenter &TooltipPresenter::shared()
{
    return QHDesignEnvironment::current().tooltips();
}

QHApplicationCommands &QHApplicationCommands::shared()
{
    return QHDesignEnvironment::current().commands();
}

TooltipPort &TooltipPort::shared()
{
    return QHDesignEnvironment::current().tooltips();
}

} // namespace qh

#include "app/MainWindow.h"

#include "core/AppDefaults.h"
#include "ui/design/AppAppearance.h"
#include "ui/design/Hover.h"
#include "ui/design/Toast.h"

#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qh {

namespace {
const QString onboardingKey = QStringLiteral("Quillhaven.HasCompletedOnboarding");

// STAND-IN for the onboarding flow and the main content, until their areas land.
QWidget *standInPage(const QString &title, const QString &text)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *heading = new QLabel(title);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    heading->setFont(font);
    auto *body = new QLabel(text);
    body->setWordWrap(true);
    layout->addStretch();
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    layout->addWidget(body, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}
} // namespace

MainWindow::MainWindow(AppDefaults &defaults, QWidget *parent) : QWidget(parent), m_defaults(defaults)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(tr("Quillhaven"));
    fitToScreen();
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(standInPage(tr("Welcome to Quillhaven"), tr("Hold a key, speak, release.")));
    m_stack->addWidget(standInPage(tr("Quillhaven"), tr("Hold the dictation key and speak.")));
    m_completed = m_defaults.boolValue(onboardingKey);
    m_appearance = new AppAppearanceAnchor(this);
    // Controls show the pointing hand as "Quillhaven.PointerCursor" says.
    new QHPointerPreference(m_defaults, this, this);
    updateContent();
    connect(&m_defaults, &AppDefaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(AppAppearances::settingKey)) {
            applyAppearance();
            return;
        }
        if (key != onboardingKey)
            return;
        const bool completed = m_defaults.boolValue(onboardingKey);
        const bool becameComplete = completed && !m_completed;
        m_completed = completed;
        updateContent();
        if (becameComplete && isVisible() && onOnboardingCompleted)
            onOnboardingCompleted();
    });
}

bool MainWindow::showsOnboarding() const
{
    return !m_completed;
}

void MainWindow::updateContent()
{
    m_stack->setCurrentIndex(m_completed ? 1 : 0);
    applyAppearance();
}

void MainWindow::applyAppearance()
{
    const AppAppearance choice = m_completed ? AppAppearances::load(m_defaults) : AppAppearance::light;
    if (choice != m_appearance->choice())
        m_appearance->setChoice(choice);
}

void MainWindow::setToastCenter(ToastCenter *toasts)
{
    delete m_toastHost;
    m_toastHost = toasts ? new ToastHost(toasts, this) : nullptr;
}

MainWindow::Sizes MainWindow::sizesForScreen(const QSize &available, const QMargins &frame)
{
    const QSize room = available.shrunkBy(frame).expandedTo(QSize(1, 1));
    Sizes sizes;
    sizes.size = defaultSize.boundedTo(room);
    sizes.minimum = minimumContentSize.boundedTo(room);
    return sizes;
}

void MainWindow::fitToScreen()
{
    const QScreen *screen = this->screen();
    if (!screen) {
        setMinimumSize(minimumContentSize);
        resize(defaultSize);
        return;
    }
    // Once shown, the window manager's real frame is known.
    QMargins frame = assumedFrame;
    if (isVisible()) {
        const QRect outer = frameGeometry();
        const QRect inner = geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    const QRect available = screen->availableGeometry();
    const Sizes sizes = sizesForScreen(available.size(), frame);
    setMinimumSize(sizes.minimum);
    if (!m_shownOnce) {
        resize(sizes.size);
    } else if (width() > sizes.size.width() || height() > sizes.size.height()) {
        resize(size().boundedTo(sizes.size));
    }
}

void MainWindow::watchScreen(QScreen *screen)
{
    disconnect(m_screenConnection);
    if (screen)
        m_screenConnection = connect(screen, &QScreen::availableGeometryChanged, this, [this] { fitToScreen(); });
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Moved to another screen, or panels added: fit again.
        if (QWindow *window = windowHandle()) {
            connect(window, &QWindow::screenChanged, this, [this](QScreen *screen) {
                watchScreen(screen);
                fitToScreen();
            });
            watchScreen(window->screen());
        }
        fitToScreen();
        Q_EMIT contentShown();
    }
}

} // namespace qh

#include "ui/onboarding/container/PermissionGuide.h"

#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHWindowAccessible.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/onboarding/OnboardingLogging.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

QString trText(const char *text)
{
    return QCoreApplication::translate("Onboarding", text);
}

} // namespace

QString GuidedPermissions::instruction(GuidedPermission permission)
{
    switch (permission) {
    case GuidedPermission::accessibility:
        return trText("Turn on assistive technologies in Settings › Accessibility. Quillhaven notices it by itself.");
    case GuidedPermission::pasting:
        return trText("Pasting needs an X11 session. Until then, dictation leaves your text on the clipboard.");
    case GuidedPermission::screenRecording:
    case GuidedPermission::inputMonitoring:
    case GuidedPermission::systemAudio:
        return trText("Turn on its switch in Settings. Quillhaven continues where you left off.");
    }
    return {};
}

PermissionGuidePanel::PermissionGuidePanel(QWidget *parent)
    : QWidget(parent)
{
    registerWindowAccessible(staticMetaObject.className());
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(panelWidth);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    const QString title = trText("Turn it on in Settings");
    auto *heading = new ListText(title, QHTextStyle::bodySemibold, QHColor::foreground, this);
    heading->setAccessibleName(title);
    texts->addWidget(heading);
    m_instruction = new ListText(QString(), QHTextStyle::caption, QHColor::neutral500, this);
    texts->addWidget(m_instruction);
    row->addLayout(texts, 1);
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    m_open = new QHButton(trText("Open Settings"), {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm}, this);
    m_open->setAccessibleName(trText("Open Settings"));
    m_hide = new QHButton(trText("Hide"), {QHButtonStyle::Variant::ghost, QHButtonStyle::Size::sm}, this);
    m_hide->setAccessibleName(trText("Hide"));
    buttons->addWidget(m_open, 0, Qt::AlignRight);
    buttons->addWidget(m_hide, 0, Qt::AlignRight);
    row->addLayout(buttons);
    connect(m_open, &QAbstractButton::clicked, this, &PermissionGuidePanel::openSettingsRequested);
    connect(m_hide, &QAbstractButton::clicked, this, &PermissionGuidePanel::hideRequested);
    // A reader that comes to the panel finds its words as its name and description.
    setAccessibleName(title);
    setPermission(GuidedPermission::accessibility);
}

void PermissionGuidePanel::setPermission(GuidedPermission permission)
{
    const QString text = GuidedPermissions::instruction(permission);
    m_instruction->setText(text);
    m_instruction->setAccessibleName(text);
    setAccessibleDescription(text);
}

QString PermissionGuidePanel::instructionText() const
{
    return m_instruction->text();
}

void PermissionGuidePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    // The fill takes the whole shape; the border runs inside its edge, half a pixel in, on a
    // corner half a pixel tighter, so that it follows the fill's curve.
    const QRectF bounds = rect();
    p.fillPath(QHShapeTokens::roundedRect(bounds, 16), QHColor::background.resolve(look));
    p.strokePath(QHShapeTokens::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 16 - 0.5), QPen(QHColor::border.resolve(look), 1));
}

PermissionGuide::PermissionGuide(Probe probe, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_probe(std::move(probe))
    , m_clock(clock)
{
    m_follow.setInterval(pollMs);
    connect(&m_follow, &QTimer::timeout, this, &PermissionGuide::poll);
    m_openPane.setSingleShot(true);
    m_openPane.setInterval(openSettingsDelayMs);
    connect(&m_openPane, &QTimer::timeout, this, &PermissionGuide::openPane);
}

PermissionGuide::~PermissionGuide()
{
    close();
}

void PermissionGuide::guide(GuidedPermission permission, std::optional<QPoint> origin)
{
    if (m_probe.isGranted && m_probe.isGranted(permission))
        return;
    showPanel(permission, origin);
    // There is no Settings window to look for: Settings opens unless the grant came first.
    m_pendingPane = permission;
    m_openPane.start();
}

void PermissionGuide::openPane()
{
    if (m_probe.isGranted && m_probe.isGranted(m_pendingPane))
        return;
    if (m_probe.openSettings)
        m_probe.openSettings(m_pendingPane);
}

void PermissionGuide::showPanel(GuidedPermission permission, std::optional<QPoint> origin)
{
    m_permission = permission;
    if (m_panel) {
        m_panel->setPermission(permission);
        return;
    }
    auto *panel = new PermissionGuidePanel;
    panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setPermission(permission);
    connect(panel, &PermissionGuidePanel::openSettingsRequested, this, [this] {
        if (m_probe.openSettings)
            m_probe.openSettings(m_permission);
    });
    connect(panel, &PermissionGuidePanel::hideRequested, this, &PermissionGuide::close);
    m_panel = panel;

    const QPoint at = origin.value_or(QCursor::pos());
    QScreen *screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    panel->adjustSize();
    const QSize size(PermissionGuidePanel::panelWidth, std::max(64, panel->sizeHint().height()));
    const QRect target = placement(available, size);
    // It comes in from where the user asked, fading in as it slides to its place; under reduce
    // motion, or with no point to come from, it only fades in where it belongs. The panel stands
    // outside the asking window: its way in follows that window's motion wishes.
    QWidget *asking = qobject_cast<QWidget *>(parent());
    delete m_entrance;
    m_entrance = new QHAnimator(asking ? asking : panel, 0, m_clock);
    const bool slides = origin && !m_entrance->reduceMotion();
    const QRect from = slides ? QRect(origin->x() - size.width() / 2, origin->y() - size.height() / 2, size.width(), size.height())
                              : target;
    panel->setGeometry(from);
    panel->setWindowOpacity(0);
    panel->show();
    connect(m_entrance, &QHAnimator::valueChanged, panel, [panel, from, target](double t) {
        panel->setWindowOpacity(std::clamp(t, 0.0, 1.0));
        const auto between = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
        panel->setGeometry(QRect(between(from.x(), target.x()), between(from.y(), target.y()), target.width(), target.height()));
    });
    m_entrance->animateTo(1, slides ? slideIn() : fadeIn(), QHReducedMotion::Keep);

    // Shown without the focus, the panel is not read as it opens: a reader hears its words once,
    // from the window the user asked in (a panel asked again only changes its words).
    QWidget *speaker = asking && asking->window()->isVisible() ? asking->window() : panel;
    QHAnnouncer::announceFrom(speaker, qhSpokenSentences({trText("Turn it on in Settings"), GuidedPermissions::instruction(permission)}));

    m_shownAt = m_clock.now();
    m_follow.start();
    qCInfo(lcOnboarding) << "permission guide shown for" << int(permission);
}

void PermissionGuide::close()
{
    m_follow.stop();
    m_openPane.stop();
    delete m_entrance;
    if (m_panel) {
        m_panel->close();
        m_panel = nullptr;
    }
}

void PermissionGuide::poll()
{
    if (!m_panel) {
        m_follow.stop();
        return;
    }
    if (m_clock.now() - m_shownAt >= std::chrono::duration_cast<Duration>(std::chrono::duration<double>(lifetimeSeconds))) {
        close();
        return;
    }
    // Read afresh: a later showPanel may have changed the permission.
    const GuidedPermission permission = m_permission;
    if (m_probe.isGranted && m_probe.isGranted(permission)) {
        close();
        if (onGranted)
            onGranted(permission);
        return;
    }
}

QHAnimation PermissionGuide::slideIn()
{
    return QHAnimation::timingCurve({0.16, 1, 0.3, 1}, 0.55);
}

QHAnimation PermissionGuide::fadeIn()
{
    return QHAnimation::timingCurve(QHMotion::ease, 0.2);
}

QRect PermissionGuide::placement(const QRect &available, const QSize &panel)
{
    // Kept 8 px inside the area, the left edge winning on a screen narrower than the panel.
    const int left = available.x() + 8;
    const int right = std::max(left, available.x() + available.width() - panel.width() - 8);
    const int x = std::clamp(available.x() + (available.width() - panel.width()) / 2, left, right);
    return QRect(x, available.y() + available.height() - 24 - panel.height(), panel.width(), panel.height());
}

void PermissionGuide::bringAppForward()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !(window->windowFlags() & Qt::Tool) && window->windowType() == Qt::Window) {
            window->raise();
            window->activateWindow();
            return;
        }
    }
}

} // namespace qh

#include "moc_PermissionGuide.cpp"

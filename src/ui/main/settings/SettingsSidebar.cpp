#include "ui/main/settings/SettingsSidebar.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "shell/AppUpdates.h"
#include "ui/main/settings/SettingsModalView.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeySequence>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qh {

namespace {
constexpr double rowWidth = 192;
constexpr double padding = 8;

QHTextStyle titleStyleAt(double size)
{
    QHTextStyle style = QHTextStyle::bodyMedium;
    style.spec.size = size;
    return style;
}
} // namespace

QString applicationShortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

QString applicationBuildVersion()
{
    return applicationShortVersion();
}

// --- SettingsSidebarRow ---

SettingsSidebarRow::SettingsSidebarRow(SettingsTab tab, QWidget *parent)
    : QAbstractButton(parent), m_tab(tab), m_hover(new QHHoverTracker(this, QHHoverMotion::Instant))
{
    registerControlAccessible("qh::SettingsSidebarRow", [](QObject *o) -> QAccessibleInterface * {
        return new QHChoiceButtonAccessible(static_cast<QWidget *>(o), [](const QWidget *w) {
            return static_cast<const SettingsSidebarRow *>(w)->isSelected();
        });
    });
    setText(settingsTabTitle(tab));
    // The ampersand of "App & Updates" and "Data & Privacy" is a word, not a mnemonic: the button
    // would otherwise grab Alt+Space for both rows.
    setShortcut(QKeySequence());
    setFocusPolicy(Qt::TabFocus);
    // Tab walks the rows: the one it is on wears the kit's ring.
    QHFocusRing::attach(this);
    setFixedSize(int(rowWidth), 36);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action)
            action();
    });
    m_badge = new QHCountBadge(0, this);
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A reader on the row hears only the row's name, not what lies inside the button: the name
    // says the badge's words, and the badge stays out of the tree so that nothing says them twice.
    qhLeaveOutOfAccessibleTree(m_badge);
    placeBadge();
}

void SettingsSidebarRow::placeBadge()
{
    m_badge->setCount(m_attention);
    m_badge->setVisible(m_attention > 0);
    const QString title = settingsTabTitle(m_tab);
    QString name = title;
    if (m_attention > 0) {
        if (QAccessibleInterface *badge = QAccessible::queryAccessibleInterface(m_badge))
            name += QStringLiteral(", ") + badge->text(QAccessible::Name);
    }
    if (name != accessibleName())
        setAccessibleName(name);
    const QSize size = m_badge->sizeHint();
    m_badge->setGeometry(int(width() - padding - size.width()), (height() - size.height()) / 2, size.width(), size.height());
}

void SettingsSidebarRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeBadge();
}

void SettingsSidebarRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    if (!QAccessible::isActive())
        return;
    // The bus hears a Selection event as the row's selected state changing; it drops a
    // state-change event of that flag.
    QAccessibleEvent event(this, QAccessible::Selection);
    QAccessible::updateAccessibility(&event);
}

void SettingsSidebarRow::setAttention(int count)
{
    if (count == m_attention)
        return;
    m_attention = count;
    placeBadge();
    update();
}

bool SettingsSidebarRow::isHovered() const
{
    return m_hover->isHovered();
}

double SettingsSidebarRow::titleSize() const
{
    // Room for the title: the row less its padding, the icon and gap, and the badge.
    double room = width() - 2 * padding - 20 - 8;
    if (m_attention > 0)
        room -= m_badge->sizeHint().width() + 8;
    double size = 15;
    while (size > 13.5 && QHTextLayout(text(), titleStyleAt(size)).idealWidth() > room)
        size -= 0.25;
    return std::max(size, 13.5);
}

QSize SettingsSidebarRow::sizeHint() const
{
    return QSize(int(rowWidth), 36);
}

void SettingsSidebarRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHDrawContext context = QHDrawContext::of(this);
    const QRectF bounds(rect());
    if (m_selected || isHovered()) {
        p.fillPath(QHShapeTokens::roundedRect(bounds, 8), QHColor::neutral200.resolve(context.appearance));
    }
    const QRectF icon(padding, (height() - 20) / 2.0, 20, 20);
    QHIcon::paint(p, icon, settingsTabIcon(m_tab), QHColor::iconInk.resolve(context.appearance),
                  QHIcon::Options{18, 1.75, false}, context.iconSize, context.iconStroke);
    double right = width() - padding;
    if (m_attention > 0)
        right -= m_badge->sizeHint().width() + 8;
    const double textLeft = icon.right() + 8;
    const QHTextStyle style = titleStyleAt(titleSize());
    const double room = std::max(0.0, right - textLeft);
    QString title = text();
    if (QHTextLayout(title, style).idealWidth() > room)
        title = QFontMetricsF(style.font()).elidedText(title, Qt::ElideRight, room);
    QHTextLayout(title, style).draw(p, QPointF(textLeft, (height() - style.lineBoxHeight()) / 2.0), room,
                                    QHColor::foreground.resolve(context.appearance));
    QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(bounds.adjusted(1, 1, -1, -1), 7));
}

// --- SettingsSidebar ---

SettingsSidebar::SettingsSidebar(const QList<SettingsTab> &tabs, SettingsAttentionModel *attention, QWidget *parent)
    : QWidget(parent), m_attention(attention)
{
    setFixedWidth(209);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 9, 8);
    layout->setSpacing(0);
    auto *list = new QWidget;
    list->setFixedWidth(int(rowWidth));
    auto *groups = new QVBoxLayout(list);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(6);
    bool first = true;
    for (SettingsTabGroup group : allSettingsTabGroups()) {
        const QList<SettingsTab> members = settingsTabs(group, tabs);
        if (!first)
            groups->addWidget(new QHDivider);
        first = false;
        auto *heading = new ListText(settingsTabGroupTitle(group), QHTextStyle::eyebrow, QHColor::neutral500);
        heading->setHeading(true);
        auto *headingBox = new QWidget;
        auto *headingLayout = new QVBoxLayout(headingBox);
        headingLayout->setContentsMargins(8, 8, 8, 8);
        headingLayout->addWidget(heading);
        groups->addWidget(headingBox);
        auto *rowsBox = new QVBoxLayout;
        rowsBox->setSpacing(0);
        for (SettingsTab tab : members) {
            auto *row = new SettingsSidebarRow(tab);
            row->action = [this, tab] {
                setSelectedTab(tab);
                if (onSelect)
                    onSelect(tab);
            };
            m_rows.append(row);
            rowsBox->addWidget(row);
        }
        groups->addLayout(rowsBox);
    }
    layout->addWidget(list);
    layout->addStretch(1);

    auto *footer = new QWidget;
    footer->setFixedHeight(40);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(8, 6, 8, 6);
    footerLayout->setSpacing(8);
    auto *version = new ListText(QStringLiteral("Quillhaven ") + applicationShortVersion(), QHTextStyle::caption,
                                 QHColor::neutral500);
    version->setObjectName(QStringLiteral("settingsVersion"));
    // One line in the 40-point footer: a long version ends in an ellipsis instead of wrapping.
    version->setMaximumLines(1);
    footerLayout->addWidget(version, 1, Qt::AlignVCenter);
    layout->addWidget(footer);
    m_footer = footerLayout;

    if (m_attention)
        connect(m_attention, &SettingsAttentionModel::changed, this, &SettingsSidebar::updateAttention);
    setSelectedTab(m_selected);
    updateAttention();
}

void SettingsSidebar::setSelectedTab(SettingsTab tab)
{
    m_selected = tab;
    for (SettingsSidebarRow *row : std::as_const(m_rows))
        row->setSelected(row->tab() == tab);
}

namespace {
// The "Update" badge as a button: the kit's badge is the look, cut to a capsule so that its ends
// are round; the button only takes the click.
class UpdateBadgeButton final : public QAbstractButton {
public:
    UpdateBadgeButton()
    {
        setText(QCoreApplication::translate("SettingsSidebar", "Update"));
        setFixedSize(QHBadge::sizeFor(text()).toSize());
        QHPointerModifier::attach(this);
        QHFocusRing::attach(this);
        setAccessibleName(text());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(QHShapeTokens::capsule(QRectF(rect())));
        QHBadge::paint(p, QPointF(0, 0), text(), QHBadge::Variant::dark, std::nullopt, QHDrawContext::of(this).appearance);
        QHFocusRing::paint(p, this, QHShapeTokens::capsule(QRectF(rect()).adjusted(1, 1, -1, -1)));
    }
};
} // namespace

void SettingsSidebar::setUpdater(AppUpdates *updater)
{
    if (m_updater)
        disconnect(m_updater, nullptr, this, nullptr);
    m_updater = updater;
    if (updater)
        connect(updater, &AppUpdates::changed, this, &SettingsSidebar::showUpdateControl);
    showUpdateControl();
}

void SettingsSidebar::showUpdateControl()
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("SettingsSidebar", text); };
    AppUpdates *updater = m_updater;
    std::optional<UpdateForm> form;
    if (updater)
        form = updater->hasPendingAutomaticInstall() ? UpdateForm::update
               : updater->isUpdateSessionInProgress() ? UpdateForm::checking
                                                      : UpdateForm::check;
    // The service publishes far more than these three forms (each step of a cycle, the dates):
    // a publish that keeps the form changes the control in place, so the pointer's hover, the
    // keyboard and a press on it stay, and a control is never deleted inside its own click.
    // A keyboard handed over is handed last, once the new control has its tooltip: shown at
    // once, under a resting pointer, it takes the hover there.
    std::function<void()> handOver;
    if (form != m_updateForm) {
        // The keyboard on the control making way (Check for Updates pressed from it, the spinner
        // after it) goes to the one taking its place, rather than along the window as it hides;
        // it keeps the ring it wore from the button the keyboard pressed.
        QPointer<QWidget> leaving = m_updateControl;
        const bool held = leaving && holdsFocus(leaving);
        if (held && qobject_cast<QAbstractButton *>(leaving.data()))
            m_keyboardReason = handOverReason(windowFocus(this));
        const auto retire = [leaving] {
            if (leaving) {
                leaving->hide();
                leaving->deleteLater();
            }
        };
        m_updateControl = nullptr;
        m_updateForm = form;
        if (!held || !form)
            retire();
        if (!form)
            return;
        switch (*form) {
        case UpdateForm::update: {
            auto *button = new UpdateBadgeButton;
            connect(button, &QAbstractButton::clicked, this, [this] {
                if (m_updater)
                    m_updater->checkForUpdates();
            });
            m_updateControl = button;
            break;
        }
        case UpdateForm::checking: {
            auto *spinner = new QHSpinner(14);
            spinner->setColor(QHDynamicColor(QHColor::neutral500));
            auto *frame = new QWidget;
            frame->setFixedSize(28, 28);
            auto *centre = new QHBoxLayout(frame);
            centre->setContentsMargins(0, 0, 0, 0);
            centre->addWidget(spinner, 0, Qt::AlignCenter);
            m_updateControl = frame;
            break;
        }
        case UpdateForm::check: {
            auto *button = new QHIconButton(QHIconName::badgeCheck, tr("Check for Updates"),
                                            {QHIconButtonStyle::Variant::muted, QHIconButtonStyle::Size::md});
            connect(button, &QAbstractButton::clicked, this, [this] {
                if (m_updater)
                    m_updater->checkForUpdates();
            });
            m_updateControl = button;
            break;
        }
        }
        m_updateControl->setObjectName(QStringLiteral("settingsUpdateControl"));
        m_footer->addWidget(m_updateControl, 0, Qt::AlignVCenter);
        if (held)
            handOver = [this, retire] {
                m_updateControl->show();
                // The spinner is no stop of Tab's, but it holds the keyboard while the check runs.
                QWidget *taker = m_updateControl;
                if (auto *spinner = m_updateControl->findChild<QHSpinner *>())
                    taker = spinner;
                taker->setFocus(m_keyboardReason);
                retire();
            };
    }
    if (!form)
        return;
    TooltipContent tooltip;
    switch (*form) {
    case UpdateForm::update:
        tooltip.text = tr("Restart Quillhaven to update");
        break;
    case UpdateForm::checking:
        tooltip.text = tr("Checking for updates…");
        break;
    case UpdateForm::check:
        m_updateControl->setEnabled(updater->canCheckForUpdates());
        // A copy that cannot update says so, as Help's check does.
        if (updater->canCheckForUpdates())
            tooltip.text = tr("Up to date. Check again?");
        else
            tooltip.text = updater->statusMessage().value_or(QString()).isEmpty()
                               ? tr("This copy of Quillhaven can’t check for or install updates on its own.")
                               : *updater->statusMessage();
        break;
    }
    TooltipModifier::set(m_updateControl, tooltip, TooltipDelay::immediate);
    if (handOver)
        handOver();
}

SettingsSidebarRow *SettingsSidebar::row(SettingsTab tab) const
{
    for (SettingsSidebarRow *row : m_rows) {
        if (row->tab() == tab)
            return row;
    }
    return nullptr;
}

void SettingsSidebar::updateAttention()
{
    const SettingsAttentionInputs inputs = m_attention ? m_attention->inputs() : SettingsAttentionInputs{};
    for (SettingsSidebarRow *row : std::as_const(m_rows))
        row->setAttention(settingsAttention(row->tab(), inputs));
}

void SettingsSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    p.setRenderHint(QPainter::Antialiasing);
    // The modal's rounded corners on the leading side.
    const double corner = SettingsModalView::cornerRadius;
    const QPainterPath fill = QHShapeTokens::roundedRect(QRectF(0, 0, 208, height()), QHCornerRadii{corner, 0, 0, corner});
    p.fillPath(fill, QHColor::backgroundTertiary.resolve(look));
    p.fillRect(QRectF(208, 0, 1, height()), QHColor::border.resolve(look));
}

} // namespace qh

#include "moc_SettingsSidebar.cpp"

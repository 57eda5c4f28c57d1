#include "ui/main/settings/WritingContextSection.h"

#include "insertion/context/WritingContextPreferences.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHAppIconLookup.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/main/settings/DesktopApplications.h"
#include "ui/main/settings/SettingsBlocks.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qh {

namespace {
// The application's icon, 20 square, from its desktop entry; a generic window without one.
class ApplicationIcon final : public QWidget {
public:
    ApplicationIcon(const QString &applicationId, const QStringList &dirs)
    {
        setFixedSize(20, 20);
        if (const auto entry = DesktopApplications::find(applicationId, dirs)) {
            if (auto found = QHAppIconLookup::desktopEntryIcon(entry->id, dirs))
                m_icon = *found;
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!m_icon.isNull()) {
            m_icon.paint(&p, rect());
            return;
        }
        const QHDrawContext context = QHDrawContext::of(this);
        QHIcon::paint(p, QRectF(rect()), QHIconName::appWindow, QHColor::foregroundTertiary.resolve(context.appearance),
                      QHIcon::Options{18, std::nullopt, false}, context.iconSize, context.iconStroke);
    }

private:
    QIcon m_icon;
};
} // namespace

WritingContextSection::WritingContextSection(WritingContextPreferences &preferences, bool enhancementEnabled, QWidget *parent)
    : QWidget(parent), m_preferences(&preferences), m_aiOn(enhancementEnabled), m_applicationDirs(QHAppIconLookup::applicationDirs())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_section = new SettingsSection(tr("Writing Context"), std::nullopt,
                                    tr("Password fields, password managers, and sign-in pages are never read."));
    layout->addWidget(m_section);

    m_nearby = new SettingsToggleRow(tr("Fit dictations to the text around the cursor"),
                                     tr("Spaces, capitals, and the final period match what’s already there."));
    m_nearby->onToggled = [this](bool on) {
        if (m_preferences)
            m_preferences->setReadsNearbyText(on);
    };
    m_section->addRow(m_nearby);
    m_section->addDivider();

    m_share = new SettingsToggleRow(tr("Use nearby text to improve AI results"), QString());
    m_share->onToggled = [this](bool on) {
        if (m_preferences)
            m_preferences->setSharesNearbyTextWithAI(on);
    };
    m_section->addRow(m_share);
    m_section->addDivider();

    m_screenBlock = new QWidget;
    auto *block = new QVBoxLayout(m_screenBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(12);
    m_screen = new SettingsToggleRow(tr("Read the screen when an app doesn’t share its text"),
                                     tr("Reads the text near the cursor from one picture of the window, on this computer."));
    m_screen->onToggled = [this](bool on) {
        if (m_preferences)
            m_preferences->setReadsScreenText(on);
    };
    block->addWidget(m_screen);
    m_section->addRow(m_screenBlock);
    m_section->addDivider();

    auto *never = new SettingsRow(tr("Never read text in"));
    never->setObjectName(QStringLiteral("neverReadRow"));
    m_add = new QHButton(tr("Add App…"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm});
    m_add->setObjectName(QStringLiteral("addApp"));
    never->setTrailing(m_add);
    m_section->addRow(never);

    m_addMenu = new QHPopoverAnchor(m_add, QHPopoverAlignment::Trailing, 260, nullptr);
    m_addMenu->setMenu([this] {
        QHPopoverPresentation::Menu menu;
        menu.maxHeight = 320;
        const QStringList listed = m_preferences ? m_preferences->excludedApplicationIds() : QStringList();
        menu.items.append(QHMenuItem{QHMenuItem::Header{tr("Never Read")}});
        for (const DesktopApplication &app : DesktopApplications::installed(m_applicationDirs)) {
            QHMenuItem::Action action;
            action.id = QStringLiteral("app.") + app.id;
            action.title = app.name;
            action.isEnabled = !listed.contains(app.id);
            QPointer<WritingContextPreferences> preferences = m_preferences;
            action.perform = [preferences, id = app.id] {
                if (preferences)
                    preferences->exclude(id);
            };
            menu.items.append(QHMenuItem{action});
        }
        return menu;
    });
    connect(m_add, &QAbstractButton::clicked, this, [this] { m_addMenu->setPresented(!m_addMenu->isPresented()); });

    connect(&preferences, &WritingContextPreferences::readsNearbyTextChanged, this, &WritingContextSection::refresh);
    connect(&preferences, &WritingContextPreferences::sharesNearbyTextWithAIChanged, this, &WritingContextSection::refresh);
    connect(&preferences, &WritingContextPreferences::readsScreenTextChanged, this, &WritingContextSection::refresh);
    connect(&preferences, &WritingContextPreferences::excludedApplicationIdsChanged, this,
            &WritingContextSection::rebuildExcluded);
    refresh();
    rebuildExcluded();
}

void WritingContextSection::setEnhancementEnabled(bool enabled)
{
    if (enabled == m_aiOn)
        return;
    m_aiOn = enabled;
    refresh();
}

void WritingContextSection::setApplicationDirs(const QStringList &dirs)
{
    m_applicationDirs = dirs;
    rebuildExcluded();
}

void WritingContextSection::refresh()
{
    if (!m_preferences)
        return;
    const bool reads = m_preferences->readsNearbyText();
    const bool shares = m_preferences->sharesNearbyTextWithAI();
    const bool sharing = m_aiOn && reads && shares;
    m_nearby->setOn(reads);
    m_share->setDetail(m_aiOn ? tr("Sends the text around the cursor with each dictation.")
                              : tr("Available when AI Enhancement is on."));
    m_share->setOn(sharing);
    m_share->setEnabled(reads && m_aiOn);
    m_screen->setOn(sharing && m_preferences->readsScreenText());
    m_screenBlock->setEnabled(sharing);
}

void WritingContextSection::rebuildExcluded()
{
    for (QWidget *w : std::as_const(m_excludedWidgets)) {
        w->hide();
        w->deleteLater();
    }
    m_excludedWidgets.clear();
    m_excludedRows.clear();
    if (!m_preferences)
        return;
    for (const QString &id : m_preferences->excludedApplicationIds()) {
        auto *divider = new QHDivider;
        m_section->card()->rows()->addWidget(divider);
        auto *row = new SettingsRow(DesktopApplications::displayName(id, m_applicationDirs));
        row->setObjectName(QStringLiteral("excluded.") + id);
        row->setControlWidth(SettingsControlWidth::fitting);
        auto *remove = new QHIconButton(QHIconName::x, tr("Remove"),
                                        QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::sm});
        TooltipModifier::attach(remove, {tr("Read text in this app again"), std::nullopt});
        QPointer<WritingContextPreferences> preferences = m_preferences;
        connect(remove, &QAbstractButton::clicked, this, [preferences, id] {
            if (preferences)
                preferences->removeExclusion(id);
        });
        auto *trailing = new QWidget;
        auto *trailingLayout = new QHBoxLayout(trailing);
        trailingLayout->setContentsMargins(0, 0, 0, 0);
        trailingLayout->addWidget(remove);
        row->setTrailing(trailing);
        // The application's icon leads the row.
        auto *line = new QWidget;
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(12);
        lineLayout->addWidget(new ApplicationIcon(id, m_applicationDirs), 0, Qt::AlignVCenter);
        lineLayout->addWidget(row, 1);
        m_section->card()->rows()->addWidget(line);
        m_excludedWidgets << divider << line;
        m_excludedRows << row;
    }
}

} // namespace qh

#include "moc_WritingContextSection.cpp"

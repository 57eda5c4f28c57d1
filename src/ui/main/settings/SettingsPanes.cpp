#include "ui/main/settings/SettingsPanes.h"

#include "core/AppDefaults.h"
#include "ui/main/settings/SettingsAnchorGlow.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/SettingsTabs.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace qh {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("SettingsPanes", text);
}
} // namespace

ExperimentalSettingsSection::ExperimentalSettingsSection(AppDefaults &defaults, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new SettingsSection(tr("Experimental"));
    m_row = new SettingsToggleRow(tr("Stacked messages"),
                                  tr("Split dictation into separate messages in messaging apps. You check them before they’re sent."));
    m_row->setObjectName(QStringLiteral("stackedMessages"));
    m_row->setOn(defaults.boolValue(stackedMessagesKey));
    m_row->onToggled = [&defaults](bool on) { defaults.setValue(stackedMessagesKey, on); };
    connect(&defaults, &AppDefaults::changed, m_row, [this, &defaults](const QString &key) {
        if (key == stackedMessagesKey)
            m_row->setOn(defaults.boolValue(stackedMessagesKey));
    });
    section->addRow(m_row);
    layout->addWidget(section);
}

QWidget *settingsPaneColumn(const QList<QWidget *> &sections, bool standIn)
{
    auto *pane = new QWidget;
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    if (standIn)
        layout->addWidget(settingsStandInNote(tr("Stand-in: the rest of this pane is not built yet.")));
    for (QWidget *section : sections)
        layout->addWidget(section);
    layout->addStretch(1);
    return pane;
}

QWidget *generalSettingsStandIn(AppDefaults &defaults, MenuBarManager &focus, Clock &clock)
{
    auto *dictation = new SettingsSection(tr("Dictation"));
    const std::pair<SettingsAnchor, QString> rows[] = {
        {SettingsAnchor::DictationKey, tr("Dictation key")},
        {SettingsAnchor::Microphone, tr("Microphone")},
        {SettingsAnchor::Languages, tr("Languages")},
    };
    bool first = true;
    for (const auto &[anchor, title] : rows) {
        if (!first)
            dictation->addDivider();
        first = false;
        auto *row = new SettingsRow(title);
        row->setObjectName(toRawValue(anchor));
        dictation->addRow(row);
        new SettingsAnchorGlow(row, anchor, focus, clock);
    }
    return settingsPaneColumn({dictation, new ExperimentalSettingsSection(defaults)}, true);
}

QWidget *settingsPaneStandIn(SettingsTab tab)
{
    Q_UNUSED(tab);
    return settingsPaneColumn({}, true);
}

} // namespace qh

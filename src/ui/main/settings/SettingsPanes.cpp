/*
 * Builds the switch for stacked messages and the column that holds a pane's sections. The switch
 * and AppDefaults follow each other: toggling writes the key, and a change of the key from
 * elsewhere sets the switch again.
 */
#include "ui/main/settings/SettingsPanes.h"

#include "core/AppDefaults.h"
#include "ui/main/settings/SettingsBlocks.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace qh {

ExperimentalSettingsSection::ExperimentalSettingsSection(AppDefaults &defaults, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new SettingsSection(tr("Experimental"));
    m_row = new SettingsToggleRow(tr("Stacked messages"),
                                  tr("Split dictation into separate messages in messaging apps. You check them before they’re sent."));
    m_row->setObjectName(QStringLiteral("stackedMessages"));
    m_row->setOn(defaults.boolValue(stackedMessagesKey));
    // The lambda keeps a reference, so the defaults must outlive this row.
    m_row->onToggled = [&defaults](bool on) { defaults.setValue(stackedMessagesKey, on); };
    // With m_row as the context object, the connection ends when the row is deleted.
    connect(&defaults, &AppDefaults::changed, m_row, [this, &defaults](const QString &key) {
        if (key == stackedMessagesKey)
            m_row->setOn(defaults.boolValue(stackedMessagesKey));
    });
    section->addRow(m_row);
    layout->addWidget(section);
}

QWidget *settingsPaneColumn(const QList<QWidget *> &sections)
{
    auto *pane = new QWidget;
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    for (QWidget *section : sections)
        layout->addWidget(section);
    // The stretch takes the spare height, so short panes keep their sections at the top.
    layout->addStretch(1);
    return pane;
}

} // namespace qh

#include "moc_SettingsPanes.cpp"

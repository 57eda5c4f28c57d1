#include "ui/main/settings/SettingsTabs.h"

#include <QCoreApplication>

namespace qh {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("SettingsTab", text);
}
} // namespace

QString toRawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::General: return QStringLiteral("general");
    case SettingsTab::SpeechModel: return QStringLiteral("speechModel");
    case SettingsTab::AiEnhancement: return QStringLiteral("aiEnhancement");
    case SettingsTab::Meetings: return QStringLiteral("meetings");
    case SettingsTab::AppUpdates: return QStringLiteral("appUpdates");
    case SettingsTab::DataPrivacy: return QStringLiteral("dataPrivacy");
    }
    return {};
}

std::optional<SettingsTab> settingsTabFromRaw(const QString &raw)
{
    for (SettingsTab tab : allSettingsTabs()) {
        if (toRawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

QList<SettingsTab> allSettingsTabs()
{
    return {SettingsTab::General, SettingsTab::SpeechModel, SettingsTab::AiEnhancement,
            SettingsTab::Meetings, SettingsTab::AppUpdates, SettingsTab::DataPrivacy};
}

QString settingsTabTitle(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::General: return tr("General");
    case SettingsTab::SpeechModel: return tr("Speech Model");
    case SettingsTab::AiEnhancement: return tr("AI Enhancement");
    case SettingsTab::Meetings: return tr("Meetings");
    case SettingsTab::AppUpdates: return tr("App & Updates");
    case SettingsTab::DataPrivacy: return tr("Data & Privacy");
    }
    return {};
}

QHIconName settingsTabIcon(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::General: return QHIconName::msTune;
    case SettingsTab::SpeechModel: return QHIconName::audioLines;
    case SettingsTab::AiEnhancement: return QHIconName::sparkles;
    case SettingsTab::Meetings: return QHIconName::disc2;
    case SettingsTab::AppUpdates: return QHIconName::msLaptopMac;
    case SettingsTab::DataPrivacy: return QHIconName::msVerifiedUser;
    }
    return QHIconName::msTune;
}

SettingsTabGroup settingsTabGroup(SettingsTab tab)
{
    return tab == SettingsTab::DataPrivacy ? SettingsTabGroup::Account : SettingsTabGroup::Settings;
}

QList<SettingsTabGroup> allSettingsTabGroups()
{
    return {SettingsTabGroup::Settings, SettingsTabGroup::Account};
}

QString settingsTabGroupTitle(SettingsTabGroup group)
{
    return group == SettingsTabGroup::Account ? tr("Account") : tr("Settings");
}

QList<SettingsTab> settingsTabs(SettingsTabGroup group, const QList<SettingsTab> &tabs)
{
    QList<SettingsTab> result;
    for (SettingsTab tab : tabs) {
        if (settingsTabGroup(tab) == group)
            result.append(tab);
    }
    return result;
}

SettingsTab steppedSettingsTab(SettingsTab tab, int step, const QList<SettingsTab> &tabs)
{
    const qsizetype position = tabs.indexOf(tab);
    if (position < 0 || tabs.isEmpty())
        return tab;
    const qsizetype count = tabs.size();
    return tabs.at(((position + step) % count + count) % count);
}

QString toRawValue(SettingsAnchor anchor)
{
    switch (anchor) {
    case SettingsAnchor::DictationKey: return QStringLiteral("dictationKey");
    case SettingsAnchor::Microphone: return QStringLiteral("microphone");
    case SettingsAnchor::Languages: return QStringLiteral("languages");
    }
    return {};
}

std::optional<SettingsAnchor> settingsAnchorFromRaw(const QString &raw)
{
    for (SettingsAnchor anchor : {SettingsAnchor::DictationKey, SettingsAnchor::Microphone, SettingsAnchor::Languages}) {
        if (toRawValue(anchor) == raw)
            return anchor;
    }
    return std::nullopt;
}

int settingsAttention(SettingsTab tab, const SettingsAttentionInputs &in)
{
    switch (tab) {
    case SettingsTab::General:
        return int(!in.microphoneAuthorized) + int(!in.accessibilityTrusted) + int(!in.postEventTrusted)
               + int(in.fnIsDictationKey && !in.fnMonitoringActive);
    case SettingsTab::Meetings:
        return in.meetingsNeedAttention ? 1 : 0;
    default:
        return 0;
    }
}

int settingsAttentionTotal(const SettingsAttentionInputs &inputs)
{
    int total = 0;
    for (SettingsTab tab : allSettingsTabs())
        total += settingsAttention(tab, inputs);
    return total;
}

void SettingsAttentionModel::setInputs(const SettingsAttentionInputs &inputs)
{
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    Q_EMIT changed();
}

void SettingsAttentionModel::setPermissions(bool accessibilityTrusted, bool postEventTrusted)
{
    SettingsAttentionInputs next = m_inputs;
    next.accessibilityTrusted = accessibilityTrusted;
    next.postEventTrusted = postEventTrusted;
    setInputs(next);
}

} // namespace qh

#include "moc_SettingsTabs.cpp"

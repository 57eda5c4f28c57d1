/*
 * Carries the update preferences and the last check time between the stored settings and the
 * self-update framework. Reading fills a configuration once, while keeping connects the
 * framework's change signals to writes under the same three keys, so what one launch stores the
 * next one reads.
 */
#include "system/updates/UpdateSettings.h"

#include "core/AppDefaults.h"

namespace qh::updates {

const QString UpdateSettings::automaticallyChecksKey = QStringLiteral("Quillhaven.AutomaticallyChecksForUpdates");
const QString UpdateSettings::automaticallyDownloadsKey = QStringLiteral("Quillhaven.AutomaticallyDownloadsUpdates");
const QString UpdateSettings::lastCheckKey = QStringLiteral("Quillhaven.LastUpdateCheck");

void UpdateSettings::read(const AppDefaults &defaults, SelfUpdateFramework::Config &config)
{
    // The contains() test makes a missing key count as on; only a stored false turns the choice
    // off.
    config.automaticallyChecks = !defaults.contains(automaticallyChecksKey) || defaults.boolValue(automaticallyChecksKey);
    config.automaticallyDownloads = !defaults.contains(automaticallyDownloadsKey) || defaults.boolValue(automaticallyDownloadsKey);
    // A missing or unreadable value converts to an invalid time. The reset then clears whatever
    // the caller's configuration already held.
    if (const QDateTime last = defaults.value(lastCheckKey).toDateTime(); last.isValid())
        config.lastCheck = last;
    else
        config.lastCheck.reset();
}

void UpdateSettings::keep(SelfUpdateFramework &framework, AppDefaults &settings)
{
    // The settings are each connection's context: gone, they store nothing more.
    AppDefaults *defaults = &settings;
    QObject::connect(&framework, &UpdateFramework::automaticallyChecksForUpdatesChanged, defaults,
                     [defaults](bool on) { defaults->setValue(automaticallyChecksKey, on); });
    QObject::connect(&framework, &UpdateFramework::automaticallyDownloadsUpdatesChanged, defaults,
                     [defaults](bool on) { defaults->setValue(automaticallyDownloadsKey, on); });
    // This signal carries the time itself, unlike the base class's lastUpdateCheckDateChanged, so
    // the handler need not ask the framework for it. Calling keep() again for the same pair would
    // add a second set of connections.
    QObject::connect(&framework, &SelfUpdateFramework::lastCheckRecorded, defaults,
                     [defaults](const QDateTime &when) { defaults->setValue(lastCheckKey, when); });
}

} // namespace qh::updates

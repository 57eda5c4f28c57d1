/*
 * Defines the logging category lcSystemSettings, whose messages can be filtered by its name.
 */
#include "ui/main/settings/SettingsLogging.h"

Q_LOGGING_CATEGORY(lcSystemSettings, "quillhaven.ui.main.settings")

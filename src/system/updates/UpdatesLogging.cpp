#include "system/updates/UpdatesLogging.h"

Q_LOGGING_CATEGORY(lcUpdater, "quillhaven.system.updates")

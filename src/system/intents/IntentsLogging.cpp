/*
 * Defines the logging category that the system actions log to.
 */
#include "system/intents/IntentsLogging.h"

Q_LOGGING_CATEGORY(lcAppIntents, "quillhaven.system.intents")

/*
 * Defines one Qt logging category, which logging rules can filter by its dotted name.
 */
#include "dictation/live/BeastLogging.h"

Q_LOGGING_CATEGORY(lcBeast, "quillhaven.dictation.live.beast")

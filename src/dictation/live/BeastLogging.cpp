#include "dictation/live/BeastLogging.h"

Q_LOGGING_CATEGORY(lcBeast, "quillhaven.platform.beast")

#include "platform/beast/BeastLogging.h"

Q_LOGGING_CATEGORY(lcBeast, "quillhaven.platform.beast")

#include "dictation/live/LiveLogging.h"

Q_LOGGING_CATEGORY(lcLive, "quillhaven.dictation.live")

/*
 * Defines the Qt logging category under which scratchpad messages can be filtered.
 */
#include "scratchpad/notes/ScratchpadLogging.h"

Q_LOGGING_CATEGORY(lcScratchpad, "quillhaven.scratchpad")

#include "input/InputLogging.h"

Q_LOGGING_CATEGORY(lcInput, "quillhaven.input")

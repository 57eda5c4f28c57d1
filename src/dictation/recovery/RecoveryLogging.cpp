#include "dictation/recovery/RecoveryLogging.h"

Q_LOGGING_CATEGORY(lcRecovery, "quillhaven.dictation.recovery")
// Detail and completion lines are debug messages; records and the metric line are info.
Q_LOGGING_CATEGORY(lcPipelineTrace, "quillhaven.dictation.trace")

#include "dictation/recovery/RecoveryLogging.h"

Q_LOGGING_CATEGORY(lcRecovery, "quillhaven.dictation.recovery")
// Detail and completion lines are debug messages; records and the metric line are info.
Q_LOGGING_CATEGORY(lcPipelineTrace, "quillhaven.dictation.trace")
// The sampled enhancement metric line: its own gate, shown whether or not the trace is on.
Q_LOGGING_CATEGORY(lcEnhancementMetric, "quillhaven.dictation.trace.metric")

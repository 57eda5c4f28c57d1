/*
 * Declares the logging categories for recovery, pipeline tracing and enhancement metrics.
 */
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRecovery)
Q_DECLARE_LOGGING_CATEGORY(lcPipelineTrace)
Q_DECLARE_LOGGING_CATEGORY(lcEnhancementMetric)

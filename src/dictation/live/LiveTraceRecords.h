#pragma once

#include "dictation/live/LiveOutcome.h"

#include <QMap>
#include <QUuid>

namespace qh::PipelineTrace {

// The 18 fields of a "live_session_completed" record: the outcome, the session's metrics, and
// what a result says of the service's own timings and formatter ("missing" otherwise).
QMap<QString, QString> instantTimingFields(const LiveOutcome &outcome, const LiveSessionMetrics &metrics);
// Records them and writes the detail line "outcome=… commitToResultMs=…" under "instant".
void recordInstantTimings(const QUuid &operationID, const LiveOutcome &outcome, const LiveSessionMetrics &metrics);

} // namespace qh::PipelineTrace

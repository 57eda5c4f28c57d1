#pragma once

#include "core/Clock.h"

#include <QString>
#include <QUuid>

namespace qh {

// The per-run pipeline trace as the vocabulary steps record into it. The dictation layer
// provides the real one; every call must be cheap, must never fail, and may come from any
// thread (the history writer records from its worker).
class PipelineTraceRecorder {
public:
    virtual ~PipelineTraceRecorder() = default;

    // Switched on or given an explicit sample rate.
    virtual bool isConfigured() const = 0;
    virtual void detail(const QUuid &operationID, const QString &phase, const QString &detail) = 0;
    virtual void completed(const QUuid &operationID, const QString &phase, Duration duration) = 0;
};

} // namespace qh

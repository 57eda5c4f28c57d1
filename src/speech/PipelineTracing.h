#pragma once

#include "core/Clock.h"

#include <QString>
#include <QUuid>

namespace qh {

// The dictation pipeline trace as the speech engines see it. The diagnostics area implements it
// (sampling, export); the calls never fail. Main thread.
class PipelineTracing {
public:
    virtual ~PipelineTracing() = default;
    // Switched on through its environment setting; phase durations are measured only then.
    virtual bool isEnabled() const = 0;
    virtual void detail(const QUuid &run, const QString &phase, const QString &detail) = 0;
    virtual void completed(const QUuid &run, const QString &phase, Duration duration) = 0;
};

class NullPipelineTracing final : public PipelineTracing {
public:
    bool isEnabled() const override { return false; }
    void detail(const QUuid &, const QString &, const QString &) override {}
    void completed(const QUuid &, const QString &, Duration) override {}
};

} // namespace qh

/*
 * Keeps what the code under test reports to its trace in public lists, in call order, so that a
 * test can inspect them directly or by phase. Nothing clears the lists, so they grow for as long
 * as the object lives.
 */
#pragma once

#include "ai/EnhancementTelemetry.h"
#include "ai/PipelineTraceSink.h"

#include <QList>
#include <QStringList>

namespace qh::test {

// Records every trace call, for assertions.
class FakePipelineTrace final : public PipelineTraceSink {
public:
    struct Record {
        QString phase;
        QUuid run;
        QMap<QString, QString> fields;
    };

    // Set by the test before the code under test asks for it.
    bool configuredByEnvironment = false;
    QStringList details; // "phase|detail"
    QStringList completions;
    QList<Record> records;
    QList<EnhancementTelemetrySnapshot> metrics;

    bool isConfiguredByEnvironment() const override { return configuredByEnvironment; }
    void detail(const QUuid &, const QString &phase, const QString &detail) override
    {
        details.append(phase + QLatin1Char('|') + detail);
    }
    // Only the phase is kept; the run and the duration are dropped.
    void completed(const QUuid &, const QString &phase, Duration) override { completions.append(phase); }
    // The last two strings are not recorded, so tests cannot assert on them.
    void record(const QString &phase, const QUuid &run, const QMap<QString, QString> &fields, const QString &,
                const QString &) override
    {
        records.append({phase, run, fields});
    }
    void recordEnhancementMetric(const EnhancementTelemetrySnapshot &snapshot) override { metrics.append(snapshot); }

    QList<Record> recordsOf(const QString &phase) const
    {
        QList<Record> found;
        for (const Record &r : records) {
            if (r.phase == phase)
                found.append(r);
        }
        return found;
    }
    QStringList detailsOf(const QString &phase) const
    {
        QStringList found;
        for (const QString &d : details) {
            // The bar belongs to the prefix: without it "run" would also match "runner|x". The + 1
            // below skips it.
            if (d.startsWith(phase + QLatin1Char('|')))
                found.append(d.mid(phase.size() + 1));
        }
        return found;
    }
};

} // namespace qh::test

/*
 * Asks the process-wide thread budget how many threads a run may take, capped by model size, and
 * logs each decision; the int-returning form goes through the same function, so it logs as well.
 */
#include "speech/SpeechThreads.h"

#include "core/ThreadBudget.h"
#include "speech/SpeechLogging.h"

namespace qh {

ThreadBudget::Decision speechThreadDecision(qint64 modelBytes, ThreadBudget::Split split)
{
    const ThreadBudget::Decision decision = ThreadBudget::shared().decide(ThreadBudget::modelCap(modelBytes), 0, split);
    LogEvent event = decision.logEvent();
    // For example, 1 run granted where the split asked for 2.
    if (decision.runs < split.runs)
        event.add(QStringLiteral("alone"), 1);
    if (decision.busyProcessors)
        event.add(QStringLiteral("modelMB"), modelBytes / (1024 * 1024));
    qCInfo(lcSpeech).noquote() << event;
    return decision;
}

int speechThreadsFor(qint64 modelBytes, ThreadBudget::Split split)
{
    return speechThreadDecision(modelBytes, split).threads;
}

} // namespace qh

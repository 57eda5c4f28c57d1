#pragma once

#include "speech/DictationTranscriber.h"
#include "speech/SystemActivity.h"

#include <QFuture>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace qh {

// The dictation controller's side of one live transcriber: creates it with its abort, keeps the
// system awake while the dictation is transcribed, finishes it exactly once and cancels it.
// Main thread only.
class DictationTranscriberHandle {
public:
    using Outcome = Result<DictationTranscriberResult, LocalTranscriptionError>;

    DictationTranscriberHandle(DictationTranscriber::Setup setup, DictationASREngine *engine,
                               std::shared_ptr<DictationAudioSource> source, DictationTranscriber::MakeVAD makeVAD,
                               std::optional<QFuture<bool>> modelReady, SystemActivity *activity = nullptr,
                               Clock *clock = nullptr);
    ~DictationTranscriberHandle();
    DictationTranscriberHandle(const DictationTranscriberHandle &) = delete;
    DictationTranscriberHandle &operator=(const DictationTranscriberHandle &) = delete;

    static inline const QString activityReason = QStringLiteral("Transcribing a dictation as it is spoken");

    QUuid operationID() const { return m_operationID; }
    const std::shared_ptr<DictationTranscriber> &transcriber() const { return m_transcriber; }
    bool holdsActivity() const { return bool(m_activity); }

    // Starts finishing with the first count given; later calls do nothing.
    void beginFinishing(int64_t endSample);
    QCoro::Task<Outcome> result(int64_t endSample);
    void cancel();

private:
    QUuid m_operationID;
    DictationAbortPtr m_abort;
    std::shared_ptr<DictationTranscriber> m_transcriber;
    std::optional<QFuture<std::shared_ptr<Outcome>>> m_result;
    std::shared_ptr<void> m_activity;
};

} // namespace qh

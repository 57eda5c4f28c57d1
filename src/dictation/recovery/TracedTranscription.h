#pragma once

#include <QString>

#include <optional>

namespace qh {

// The dictation transcriber's own account of a run, for the trace; a whole file transcribed
// without a live transcriber has nothing of its own: "whole", no chunks, no time.
struct TracedTranscription {
    QString finish = QStringLiteral("whole"); // the transcriber's finish code: "whole", "tail", "nothing"…
    std::optional<QString> fallbackReason;
    qint64 chunks = 0;
    double committedSeconds = 0;
    double tailSeconds = 0;
    qint64 passes = 0;
    qint64 languagePasses = 0;
    double computeMsWhileRecording = 0;
    double computeMsAfterRelease = 0;
};

} // namespace qh

#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSpeech)

namespace qh {

// Sends whisper.cpp's and ggml's own log lines into the speech category:
// warnings and errors as warnings, the rest as debug lines. The engines keep one hook per
// process, so the application calls this once at start.
void routeSpeechEngineLogs();

} // namespace qh

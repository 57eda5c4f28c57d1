#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSpeech)
// whisper.cpp's and ggml's own lines. Only their warnings and errors are shown by default;
// "QT_LOGGING_RULES=quillhaven.speech.engine.debug=true" shows everything they say.
Q_DECLARE_LOGGING_CATEGORY(lcSpeechEngine)

class QString;

namespace qh {

// Sends whisper.cpp's and ggml's own log lines into the engine category: warnings and errors as
// warnings, the rest as debug lines (off unless asked for). The engines keep one hook per
// process, so the application calls this once at start.
void routeSpeechEngineLogs();

// While on, the engines' errors on this thread are shown as debug lines only: for a run the
// caller stops on purpose, which whisper.cpp reports as a failure.
void quietEngineErrorsOnThisThread(bool quiet);

// What an engine line becomes in the log: trimmed, with the home folder shown as "~".
QString speechEngineLogText(const char *text);

} // namespace qh

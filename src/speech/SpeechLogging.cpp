#include "speech/SpeechLogging.h"

#include "core/Logging.h"

#include <ggml.h>
#include <whisper.h>

#include <QByteArray>

Q_LOGGING_CATEGORY(lcSpeech, "quillhaven.speech")

namespace qh {

namespace {

// The engines report loading details and every voice-activity batch through this hook, from
// their worker threads. Only their warnings and errors matter to a user's log; the rest stays
// behind the category's debug switch instead of flooding standard error.
void routeEngineLog(ggml_log_level level, const char *text, void *)
{
    if (!text)
        return;
    const QByteArray line = QByteArray(text).trimmed();
    if (line.isEmpty())
        return;
    switch (level) {
    case GGML_LOG_LEVEL_ERROR:
    case GGML_LOG_LEVEL_WARN:
        qCWarning(lcSpeech).noquote() << LogEvent(QStringLiteral("engine_log")).add(QStringLiteral("text"), QString::fromUtf8(line));
        break;
    default:
        qCDebug(lcSpeech).noquote() << LogEvent(QStringLiteral("engine_log")).add(QStringLiteral("text"), QString::fromUtf8(line));
        break;
    }
}

} // namespace

void routeSpeechEngineLogs()
{
    whisper_log_set(routeEngineLog, nullptr);
    ggml_log_set(routeEngineLog, nullptr);
}

} // namespace qh

#include "speech/SpeechLogging.h"

#include "core/Logging.h"

#include <ggml.h>
#include <whisper.h>

#include <QByteArray>
#include <QDir>

Q_LOGGING_CATEGORY(lcSpeech, "quillhaven.speech")
// Warning is the lowest level shown without a rule: the engines say 170 to 215 lines on every
// dictation (model details, buffer sizes, every voice-activity batch), with model paths.
Q_LOGGING_CATEGORY(lcSpeechEngine, "quillhaven.speech.engine", QtWarningMsg)

namespace qh {

namespace {

// A continuation line keeps the level of the line it continues, on the thread that wrote it.
thread_local ggml_log_level t_lastLevel = GGML_LOG_LEVEL_INFO;
thread_local bool t_quietErrors = false;

// The engines report through this hook from their worker threads.
void routeEngineLog(ggml_log_level level, const char *text, void *)
{
    if (level == GGML_LOG_LEVEL_CONT)
        level = t_lastLevel;
    else
        t_lastLevel = level;
    if (!text)
        return;
    const bool warning = (level == GGML_LOG_LEVEL_ERROR || level == GGML_LOG_LEVEL_WARN) && !t_quietErrors;
    // Checked before anything is built: most lines go nowhere.
    if (warning ? !lcSpeechEngine().isWarningEnabled() : !lcSpeechEngine().isDebugEnabled())
        return;
    const QString line = speechEngineLogText(text);
    if (line.isEmpty())
        return;
    const LogEvent event = LogEvent(QStringLiteral("engine_log")).add(QStringLiteral("text"), line);
    if (warning)
        qCWarning(lcSpeechEngine).noquote() << event;
    else
        qCDebug(lcSpeechEngine).noquote() << event;
}

} // namespace

void quietEngineErrorsOnThisThread(bool quiet)
{
    t_quietErrors = quiet;
}

QString speechEngineLogText(const char *text)
{
    QString line = QString::fromUtf8(QByteArray(text).trimmed());
    static const QString home = QDir::homePath();
    if (home.size() > 1) {
        // Only whole path components: "/home/al" must not turn "/home/alex" into "~ex".
        qsizetype at = 0;
        while ((at = line.indexOf(home, at)) >= 0) {
            const qsizetype end = at + home.size();
            if (end == line.size() || line.at(end) == QLatin1Char('/')) {
                line.replace(at, home.size(), QStringLiteral("~"));
                at += 1;
            } else {
                at = end;
            }
        }
    }
    return line;
}

void routeSpeechEngineLogs()
{
    whisper_log_set(routeEngineLog, nullptr);
    ggml_log_set(routeEngineLog, nullptr);
}

} // namespace qh

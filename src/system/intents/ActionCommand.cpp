#include "system/intents/ActionCommand.h"

#include "shell/SingleInstance.h"
#include "system/intents/SystemIntents.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>
#include <QThread>

namespace qh::intents {

int runActionCommand(const QString &dataDir, const QString &program, const QString &name, const QString &text,
                     QTextStream &out, QTextStream &err)
{
    if (!SystemIntents::actionNames().contains(name)) {
        err << "Unknown action \"" << name << "\". Actions: "
            << SystemIntents::actionNames().join(QStringLiteral(", ")) << Qt::endl;
        return 2;
    }
    constexpr int answerTimeoutMs = 120'000;
    bool reached = false;
    std::optional<SingleInstance::ActionReply> reply = SingleInstance::sendAction(dataDir, name, text, answerTimeoutMs, &reached);
    if (!reply && !reached) {
        // The application outlives this command: it must not hold the caller's output open
        // (a script reading it would wait for it to end) or write its log there.
        QProcess application;
        application.setProgram(program);
        application.setStandardInputFile(QProcess::nullDevice());
        application.setStandardOutputFile(QProcess::nullDevice());
        application.setStandardErrorFile(QProcess::nullDevice());
        if (!application.startDetached()) {
            err << "Quillhaven could not be started." << Qt::endl;
            return 1;
        }
        QElapsedTimer waited;
        waited.start();
        while (!reply && !reached && waited.elapsed() < 30'000) {
            QThread::msleep(200);
            reply = SingleInstance::sendAction(dataDir, name, text, answerTimeoutMs, &reached);
        }
    }
    if (!reply) {
        err << "Quillhaven did not answer." << Qt::endl;
        return 1;
    }
    if (!reply->message.isEmpty())
        out << reply->message << Qt::endl;
    return reply->code == QLatin1String("blocked") ? 1 : 0;
}

} // namespace qh::intents

#include "system/intents/ActionCommand.h"

#include "shell/SingleInstance.h"
#include "system/intents/SystemIntents.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>
#include <QThread>

namespace qh::intents {

int runActionCommand(const QString &dataDir, const QString &program, const QString &name, const QString &text,
                     QTextStream &out, QTextStream &err, const std::function<void(const QString &)> &tell)
{
    const auto failed = [&err, &tell](const QString &why) {
        err << why << Qt::endl;
        if (tell)
            tell(why);
    };
    if (!SystemIntents::actionNames().contains(name)) {
        failed(QStringLiteral("Unknown action \"%1\". Actions: %2").arg(name, SystemIntents::actionNames().join(QStringLiteral(", "))));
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
            failed(QStringLiteral("Quillhaven could not be started."));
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
        failed(QStringLiteral("Quillhaven did not answer."));
        return 1;
    }
    if (!reply->message.isEmpty()) {
        out << reply->message << Qt::endl;
        if (tell)
            tell(reply->message);
    }
    return reply->code == QLatin1String("blocked") ? 1 : 0;
}

} // namespace qh::intents

/*
 * Runs one named action from the command line by passing it to the running application, and turns
 * the reply into output and an exit status. The name is checked first, then a missing text is
 * asked for, and only then is the application contacted, so a wrong name or a declined question
 * never starts it. If the first attempt reaches nobody, the program is launched and the request
 * repeated until it gets through or time runs out.
 */
#include "system/intents/ActionCommand.h"

#include "shell/SingleInstance.h"
#include "system/intents/SystemIntents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QProcess>
#include <QTextStream>
#include <QThread>

namespace qh::intents {

std::optional<QString> missingTextPrompt(const QString &name)
{
    if (name == u"ask")
        return QCoreApplication::translate("ActionCommand", "What do you want to know?");
    if (name == u"search")
        return QCoreApplication::translate("ActionCommand", "What are you looking for?");
    return std::nullopt;
}

std::optional<QString> askInWindow(const QString &name, const QString &prompt)
{
    QInputDialog dialog;
    dialog.setObjectName(QStringLiteral("actionTextPrompt"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(name == u"search" ? QCoreApplication::translate("ActionCommand", "Words")
                                            : QCoreApplication::translate("ActionCommand", "Question"));
    dialog.setLabelText(prompt);
    // Accepting an empty field returns an empty string, not nullopt; runActionCommand() goes on
    // with the first and stops on the second.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

int runActionCommand(const QString &dataDir, const QString &program, const QString &name, const QString &given,
                     QTextStream &out, QTextStream &err, const std::function<void(const QString &)> &tell,
                     const std::function<std::optional<QString>(const QString &prompt)> &askForText)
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
    QString text = given;
    // Text made only of spaces counts as missing, but if there is nobody to ask or the action has
    // no prompt, it is sent on as given.
    if (text.trimmed().isEmpty() && askForText) {
        if (const std::optional<QString> prompt = missingTextPrompt(name)) {
            // A question the user declined to give (Cancel, the end of input) runs nothing:
            // the action would bring the window up unasked.
            const std::optional<QString> answer = askForText(*prompt);
            if (!answer)
                return 1;
            text = *answer;
        }
    }
    constexpr int answerTimeoutMs = 120'000;
    bool reached = false;
    std::optional<SingleInstance::ActionReply> reply = SingleInstance::sendAction(dataDir, name, text, answerTimeoutMs, &reached);
    // No reply with `reached` set skips both the launch and the retries, so an action that got
    // through is not sent twice.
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
        // The 30 seconds are checked only between attempts, so one begun at 29 seconds may still
        // run past the limit. The pause gives the new process time to start listening.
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
    // Only the "blocked" code counts as a refusal; any other reply gives 0, whatever its message.
    return reply->code == QLatin1String("blocked") ? 1 : 0;
}

} // namespace qh::intents

// quillhaven-ai: Quillhaven's AI service (see AiServiceRuntime). Started by the application with
// --stdin-config, or by hand for a team with the flags commandLineHelp() lists.

#include "ai/service/AiServiceConfig.h"
#include "ai/service/AiServiceLogging.h"
#include "ai/service/AiServiceRuntime.h"
#include "ai/service/llama/AiStandardBackends.h"
#include "core/Logging.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr int kConfigInvalid = 2;

void writeFailure(QFile &out, const qh::Error &error)
{
    out.write(QJsonDocument(QJsonObject{{QStringLiteral("event"), QStringLiteral("failed")},
                                        {QStringLiteral("code"), error.code},
                                        {QStringLiteral("message"), error.message}})
                  .toJson(QJsonDocument::Compact)
              + '\n');
    out.flush();
}

// One line from standard input, at most 1 MiB; the application closes it after the line.
QByteArray readConfigLine()
{
    std::string line;
    std::getline(std::cin, line);
    return QByteArray::fromStdString(line.substr(0, 1024 * 1024));
}

} // namespace

int main(int argc, char **argv)
{
    // SIGTERM, SIGINT and SIGHUP become events of the main loop (a graceful stop), for every
    // thread: blocked before any thread starts, read through a signalfd.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that goes mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    qh::applyDefaultLogFilter();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillhaven-ai"));
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 1;

    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(qPrintable(qh::commandLineHelp()), stdout);
        return 0;
    }
    qh::Result<qh::AiServiceConfig> config = arguments == QStringList{QStringLiteral("--stdin-config")}
        ? qh::parseStdinConfig(readConfigLine())
        : qh::parseCommandLine(arguments);
    if (!config) {
        writeFailure(out, config.error());
        return kConfigInvalid;
    }

    qh::AiStandardBackends backends;
    qh::AiServiceRuntime runtime(std::move(*config), backends, out);
    int exitCode = 0;
    QObject::connect(&runtime, &qh::AiServiceRuntime::finished, &app, [&](int code) {
        exitCode = code;
        app.quit();
    });
    const int signals_ = ::signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    QSocketNotifier notifier(signals_, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &runtime, [&] {
        signalfd_siginfo info;
        while (::read(signals_, &info, sizeof info) == sizeof info) {
        }
        runtime.stop(QStringLiteral("signal"));
    });
    if (const qh::Status started = runtime.start(); !started) {
        if (started.error().code == QLatin1String("config-invalid"))
            return kConfigInvalid;
        return started.error().code == QLatin1String("port-in-use") ? 3 : 4;
    }
    app.exec();
    ::close(signals_);
    return exitCode;
}

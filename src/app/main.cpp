#include "app/AppDelegate.h"
#include "app/AppMover.h"
#include "app/QuillhavenApp.h"
#include "shell/SingleInstance.h"
#include "shell/SystemSession.h"
#include "app/SystemWiring.h"
#include "app/Version.h"
#include "system/intents/SystemIntents.h"
#include "core/AppDefaults.h"
#include "core/AppResources.h"
#include "core/Logging.h"
#include "platform/wayland/DisplaySession.h"
#include "platform/wayland/WaylandLogging.h"
#include "ui/design/QHDesignEnvironment.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QIcon>
#include <QProcess>
#include <QSocketNotifier>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int s_signalFds[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(s_signalFds[0], &byte, 1);
}

// SIGTERM, SIGHUP and SIGINT arrive when the session ends (systemd stops the session's processes) or
// when someone asks the process to stop: the quit that follows is forced, but orderly.
QSocketNotifier *watchTerminationSignals(std::function<void()> handler)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_signalFds) != 0)
        return nullptr;
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    auto *notifier = new QSocketNotifier(s_signalFds[1], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [handler = std::move(handler)] {
        char byte;
        [[maybe_unused]] const auto read = ::read(s_signalFds[1], &byte, 1);
        handler();
    });
    return notifier;
}

void configureParser(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Speech to text on your own machine."));
    parser.addHelpOption();
    parser.addVersionOption();
    // "-forceInteractiveTour" offers the app tour at every launch (read with the environment
    // variable when the settings are prepared).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption(QStringLiteral("forceInteractiveTour"),
                                        QStringLiteral("Offer the guided tour at every launch.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("action"),
        QStringLiteral("Run an action in the running application (starting it first): ")
            + qh::intents::SystemIntents::actionNames().join(QStringLiteral(", "))
            + QStringLiteral(". \"ask\" and \"search\" take the rest of the line as their text."),
        QStringLiteral("name")));
    parser.addPositionalArgument(QStringLiteral("text"), QStringLiteral("The question or search words of an action."),
                                 QStringLiteral("[text...]"));
}

// "quillhaven --action NAME [TEXT]": hands the action to the running application, starting it
// when none runs, prints its answer and ends non-zero when the action was refused.
int runAction(const QCommandLineParser &parser)
{
    const QString name = parser.value(QStringLiteral("action"));
    const QString text = parser.positionalArguments().join(QLatin1Char(' '));
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!qh::intents::SystemIntents::actionNames().contains(name)) {
        err << "Unknown action \"" << name << "\". Actions: "
            << qh::intents::SystemIntents::actionNames().join(QStringLiteral(", ")) << Qt::endl;
        return 2;
    }
    const QString dataDir = qh::AppDirectories::applicationSupport();
    constexpr int answerTimeoutMs = 120'000;
    bool reached = false;
    std::optional<qh::SingleInstance::ActionReply> reply =
        qh::SingleInstance::sendAction(dataDir, name, text, answerTimeoutMs, &reached);
    if (!reply && !reached) {
        // The application outlives this command: it must not hold the caller's output open
        // (a script reading it would wait for it to end) or write its log there.
        QProcess application;
        application.setProgram(QCoreApplication::applicationFilePath());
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
            reply = qh::SingleInstance::sendAction(dataDir, name, text, answerTimeoutMs, &reached);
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

} // namespace

int main(int argc, char *argv[])
{
    qh::applyDefaultLogFilter();
    QApplication::setApplicationName(QStringLiteral("Quillhaven"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLHAVEN_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.quillhaven.Quillhaven"));

    // --version and --help must work without a display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--version" || arg == "-v" || arg == "--help" || arg == "-h") {
            QCoreApplication app(argc, argv);
            QCommandLineParser parser;
            configureParser(parser);
            parser.process(app);
            return 0;
        }
        // An action is handed to the running application; this process shows nothing.
        if (arg == "--action" || arg == "-action" || arg.startsWith("--action=")) {
            QCoreApplication app(argc, argv);
            QCommandLineParser parser;
            configureParser(parser);
            parser.process(app);
            return runAction(parser);
        }
    }

    // In a Wayland session our windows stay on X11 through XWayland when it is there: the floating
    // widget's no-focus, placement and shape rules only exist on X11. Decided before Qt picks.
    const qh::wayland::PlatformChoice platform = qh::wayland::chooseQtPlatform();
    if (!platform.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform.platform.toUtf8());

    QApplication app(argc, argv);
    qCInfo(lcWayland).noquote() << QStringLiteral("Qt platform=%1 [%2]")
                                       .arg(QGuiApplication::platformName(), platform.reason);
    // The design kit's services, with the bundled fonts registered, exist in every process, the
    // test host included; a font that fails only logs and the system font stands in.
    qh::QHDesignEnvironment::install();
    app.setQuitOnLastWindowClosed(false);
    if (const auto icon = qh::bundledResourcePath(QStringLiteral("icons/org.quillhaven.Quillhaven.svg")))
        QApplication::setWindowIcon(QIcon(*icon));
    QCommandLineParser parser;
    configureParser(parser);
    parser.process(app);

    // Termination signals are caught from here on; one that arrives while the application is
    // still being built waits in the socket until the event loop runs.
    qh::QuillhavenApp *quillhavenApp = nullptr;
    std::unique_ptr<QSocketNotifier> notifier(watchTerminationSignals([&quillhavenApp] {
        if (quillhavenApp)
            quillhavenApp->session()->markEnding();
        else
            QCoreApplication::quit();
    }));

    // A process that only hosts the test runner runs an empty application and nothing else.
    if (qh::AppEnvironment::isTestRunnerHost())
        return app.exec();
    if (qh::AppMover::moveToApplicationsIfNeeded())
        return 0;
    // A second start only brings the running application's window forward.
    std::unique_ptr<qh::SingleInstance> instance = qh::SingleInstance::claim(qh::AppDirectories::applicationSupport());
    if (!instance)
        return 0;

    qh::QuillhavenApp quillhaven(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment());
    quillhavenApp = &quillhaven;
    quillhaven.system()->serveActions(instance.get());
    QObject::connect(instance.get(), &qh::SingleInstance::reopenRequested, &quillhaven, &qh::QuillhavenApp::reopen);
    const int status = app.exec();
    quillhaven.delegate()->applicationWillTerminate();
    quillhaven.system()->installUpdateAtQuit();
    const QString relaunch = quillhaven.system()->relaunchCommand();
    quillhavenApp = nullptr;
    if (!relaunch.isEmpty()) {
        // The installed update starts once this process no longer holds the instance lock.
        instance.reset();
        QProcess next;
        next.setProgram(relaunch);
        next.setStandardInputFile(QProcess::nullDevice());
        next.setStandardOutputFile(QProcess::nullDevice());
        next.setStandardErrorFile(QProcess::nullDevice());
        next.startDetached();
    }
    return status;
}

#include "app/AppDelegate.h"
#include "shell/AppMover.h"
#include "app/QuillhavenApp.h"
#include "shell/SingleInstance.h"
#include "shell/SystemSession.h"
#include "shell/TerminationSignals.h"
#include "app/SystemWiring.h"
#include "app/Version.h"
#include "system/intents/ActionCommand.h"
#include "platform/dbus/DesktopNotifications.h"
#include "system/intents/SystemIntents.h"
#include "core/AppDefaults.h"
#include "core/AppResources.h"
#include "core/FreedMemory.h"
#include "core/Logging.h"
#include "dictation/recovery/PipelineTrace.h"
#include "platform/wayland/DisplaySession.h"
#include "platform/wayland/WaylandLogging.h"
#include "platform/x11/X11Errors.h"
#include "ui/design/QHDesignEnvironment.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QIcon>
#include <QLoggingCategory>
#include <QProcess>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace {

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
    parser.addOption(QCommandLineOption(
        QStringLiteral("notify"),
        QStringLiteral("Also show an action’s answer as a desktop notification (for a launcher with no terminal).")));
    parser.addPositionalArgument(QStringLiteral("text"), QStringLiteral("The question or search words of an action."),
                                 QStringLiteral("[text...]"));
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread starts: the arenas of a long session's many threads stay resident.
    qh::limitMallocArenas();
    // Warnings and errors only, unless the pipeline trace is switched on: then its lines too.
    QLoggingCategory::setFilterRules(qh::defaultLogFilterRules()
                                     + qh::PipelineTrace::logFilterRules(qh::PipelineTraceConfiguration::shared()));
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
        // An action is handed to the running application; this process shows nothing but the
        // window that asks a launcher's left-out question or search.
        if (arg == "--action" || arg == "-action" || arg.startsWith("--action=")) {
            QStringList arguments;
            for (int j = 0; j < argc; ++j)
                arguments << QString::fromLocal8Bit(argv[j]);
            QCommandLineParser parser;
            configureParser(parser);
            (void)parser.parse(arguments);
            const QString name = parser.value(QStringLiteral("action"));
            const QString given = parser.positionalArguments().join(QLatin1Char(' '));
            // A launcher's question or search left out is asked for in a window: it needs the
            // widgets, which every other action goes without.
            const bool asksInWindow = parser.isSet(QStringLiteral("notify")) && given.trimmed().isEmpty()
                                      && qh::intents::missingTextPrompt(name).has_value();
            std::unique_ptr<QCoreApplication> app = asksInWindow ? std::make_unique<QApplication>(argc, argv)
                                                                 : std::make_unique<QCoreApplication>(argc, argv);
            parser.process(*app);
            QTextStream out(stdout);
            QTextStream err(stderr);
            // The desktop entry's actions have no terminal: their answer is a notification.
            std::function<void(const QString &)> tell;
            if (parser.isSet(QStringLiteral("notify")))
                tell = [](const QString &sentence) { qh::platform::showDesktopNotification(QDBusConnection::sessionBus(), sentence); };
            // From a terminal, a question or search left out is asked for, as a launcher would.
            std::function<std::optional<QString>(const QString &)> askForText;
            if (asksInWindow)
                askForText = [&name](const QString &prompt) { return qh::intents::askInWindow(name, prompt); };
            else if (!tell && isatty(STDIN_FILENO))
                askForText = [&err](const QString &prompt) -> std::optional<QString> {
                    err << prompt << ' ' << Qt::flush;
                    QTextStream in(stdin);
                    const QString line = in.readLine();
                    return line.isNull() ? std::nullopt : std::optional<QString>(line);
                };
            return qh::intents::runActionCommand(qh::AppDirectories::applicationSupport(),
                                                 QCoreApplication::applicationFilePath(),
                                                 name, given, out, err, tell, askForText);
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
    std::unique_ptr<QSocketNotifier> notifier(qh::watchTerminationSignals([&quillhavenApp] {
        if (quillhavenApp)
            quillhavenApp->session()->markEnding();
        else
            QCoreApplication::quit();
    }));

    // The X server may go away under the application (the end of a session): the orderly quit
    // saves what it can without a window, then the process ends at once, with no destructor
    // running under the threads still at work.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        qh::x11::handleDisplayLoss([&quillhavenApp] {
            if (quillhavenApp)
                quillhavenApp->endWithoutDisplay();
            std::fflush(nullptr);
            std::_Exit(1);
        });
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            qh::x11::watchConnection(x11->display());
    }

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

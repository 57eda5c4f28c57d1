#include "app/Version.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    QApplication::setApplicationName(QStringLiteral("Quillhaven"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLHAVEN_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("org.quillhaven.Quillhaven"));

    // --version and --help must work without a display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--version" || arg == "-v") {
            QCoreApplication app(argc, argv);
            QCommandLineParser parser;
            parser.addVersionOption();
            parser.process(app);
        }
    }

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Speech to text on your own machine."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
    return 0;
}

// quillhaven-test-callapp [--app-id ID] [--variant active|notJoined] [--corked] [--no-audio]
//
// Stands for a desktop conferencing application. It opens a home window titled "Home" and a call
// window titled "Call" whose buttons read, through accessibility, as the call state of --variant:
// "active" shows "Mute" and "End call", "notJoined" shows "Join meeting". It records from the
// default microphone through PulseAudio with "application.id" set to --app-id (default
// "ringcentral"), keeping the stream corked with --corked; --no-audio opens no stream.
// It prints "ready" on stdout once the windows are shown and the stream records (or is corked),
// then reads commands from stdin, one a line: "close-call" closes the call window (the process
// and its home window stay), "cork" and "uncork" switch the stream, "quit" exits.

#include <QApplication>
#include <QCommandLineParser>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

#include "PulseMicrophoneStream.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("app-id"), QStringLiteral("application id"), QStringLiteral("id"), QStringLiteral("ringcentral")},
                       {QStringLiteral("variant"), QStringLiteral("active or notJoined"), QStringLiteral("variant"), QStringLiteral("active")},
                       {QStringLiteral("corked"), QStringLiteral("keep the stream corked")},
                       {QStringLiteral("no-audio"), QStringLiteral("open no stream")}});
    parser.process(app);
    const QString appId = parser.value(QStringLiteral("app-id"));
    // The window class follows the application name: the windows belong to the same application.
    QCoreApplication::setApplicationName(appId);

    QWidget home;
    home.setWindowTitle(QStringLiteral("Home"));
    home.setAccessibleName(QStringLiteral("Home"));
    home.resize(200, 120);
    home.move(0, 0);
    home.show();

    QPointer<QWidget> call = new QWidget;
    call->setAttribute(Qt::WA_DeleteOnClose);
    call->setWindowTitle(QStringLiteral("Call"));
    auto *layout = new QVBoxLayout(call);
    if (parser.value(QStringLiteral("variant")) == QLatin1String("notJoined")) {
        layout->addWidget(new QPushButton(QStringLiteral("Join meeting")));
    } else {
        layout->addWidget(new QPushButton(QStringLiteral("Mute")));
        layout->addWidget(new QPushButton(QStringLiteral("End call")));
    }
    call->resize(240, 160);
    call->move(220, 0);
    call->show();

    PulseMicrophoneStream recorder;
    if (!parser.isSet(QStringLiteral("no-audio")) && !recorder.open(appId.toUtf8(), parser.isSet(QStringLiteral("corked")))) {
        std::fprintf(stderr, "no microphone stream\n");
        return 2;
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[128] = {};
        if (!std::fgets(line, sizeof line, stdin)) {
            app.quit();
            return;
        }
        const QByteArray command = QByteArray(line).trimmed();
        if (command == "close-call" && call)
            call->close();
        else if (command == "cork")
            recorder.cork(true);
        else if (command == "uncork")
            recorder.cork(false);
        else if (command == "quit")
            app.quit();
        std::printf("done %s\n", command.constData());
        std::fflush(stdout);
    });

    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

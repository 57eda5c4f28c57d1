// quillhaven-test-callapp [--app-id ID] [--variant active|notJoined] [--corked] [--no-audio]
//
// Stands for a desktop conferencing application. It opens a home window titled "Home" and a call
// window titled "Call" whose buttons read, through accessibility, as the call state of --variant:
// "active" shows "Mute" and "End call", "notJoined" shows "Join meeting"; as a call application
// shows a microphone gone, "Mute" reads "No microphone" while the sound server has moved its
// stream to a monitor or ended it, and "Mute" again once the stream is back on a microphone.
// It records from the default microphone through PulseAudio with "application.id" set to --app-id (default
// "ringcentral"), keeping the stream corked with --corked; --no-audio opens no stream.
// It opens the stream only once its windows are shown and can be read through AT-SPI, as a real
// call's UI is there before anyone joins: a reader that meets the microphone holder then finds
// the call's windows and buttons. It prints "ready" on stdout once the stream records (or is corked), then reads commands from stdin, one a line: "close-call" closes the call window (the process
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
#include "platform/atspi/AtspiAXClient.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <functional>
#include <cstdio>
#include <unistd.h>

namespace {

// Waits on a thread of its own (the bridge answers on the GUI thread) until AT-SPI lists both of
// this process's windows, or gives up after `bound`.
bool waitUntilWindowsReadable(std::chrono::milliseconds bound)
{
    qh::AtspiAXClient client(QStringLiteral(".callapp"));
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
        const qh::AXElement application = client.applicationElement(static_cast<qint32>(::getpid()));
        const qh::AXAttributeResult windows = client.copyAttributeValue(application, QStringLiteral("AXWindows"), 1.0);
        if (windows.elements() && windows.elements()->size() >= 2)
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace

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
    QPointer<QPushButton> mute;
    if (parser.value(QStringLiteral("variant")) == QLatin1String("notJoined")) {
        layout->addWidget(new QPushButton(QStringLiteral("Join meeting")));
    } else {
        mute = new QPushButton(QStringLiteral("Mute"));
        layout->addWidget(mute);
        layout->addWidget(new QPushButton(QStringLiteral("End call")));
    }
    call->resize(240, 160);
    call->move(220, 0);
    call->show();

    PulseMicrophoneStream recorder;
    recorder.onMicrophone = [&app, mute](bool present) {
        QMetaObject::invokeMethod(&app, [mute, present] {
            if (mute)
                mute->setText(present ? QStringLiteral("Mute") : QStringLiteral("No microphone"));
        }, Qt::QueuedConnection);
    };
    const bool audio = !parser.isSet(QStringLiteral("no-audio"));
    const bool corked = parser.isSet(QStringLiteral("corked"));
    auto begin = [&] {
        if (audio && !recorder.open(appId.toUtf8(), corked)) {
            std::fprintf(stderr, "no microphone stream\n");
            app.exit(2);
            return;
        }
        std::printf("ready\n");
        std::fflush(stdout);
    };
    // Then, on the GUI thread, until both windows are on the screen (mapped on X11), which a
    // window list reads, bounded as well.
    QElapsedTimer sinceReadable;
    std::function<void()> whenShown = [&] {
        const bool shown = home.windowHandle() && home.windowHandle()->isExposed() && call && call->windowHandle()
                           && call->windowHandle()->isExposed();
        if (shown || sinceReadable.hasExpired(20000)) {
            if (!shown)
                std::fprintf(stderr, "the windows were never shown\n");
            begin();
            return;
        }
        QTimer::singleShot(20, &app, whenShown);
    };
    QThread *probe = QThread::create([&app, &sinceReadable, &whenShown] {
        if (!waitUntilWindowsReadable(std::chrono::seconds(20)))
            std::fprintf(stderr, "the windows never became readable through AT-SPI\n");
        QMetaObject::invokeMethod(&app, [&sinceReadable, &whenShown] {
            sinceReadable.start();
            whenShown();
        }, Qt::QueuedConnection);
    });
    probe->start();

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

    const int code = app.exec();
    probe->wait();
    delete probe;
    return code;
}

#include "platform/x11/X11Errors.h"

#include "core/Logging.h"
#include "platform/x11/X11Logging.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>
#include <set>

namespace qh::x11 {

namespace {
int logError(Display *, XErrorEvent *event)
{
    qCDebug(lcX11).noquote() << LogEvent(QStringLiteral("x11_error"))
                                    .add(QStringLiteral("code"), int(event->error_code))
                                    .add(QStringLiteral("request"), int(event->request_code));
    return 0;
}

std::atomic<bool> s_lost{false};
std::atomic<bool> s_handling{false};
std::function<void()> s_onLost; // set on the main thread before any connection can fail
QtMessageHandler s_nextMessageHandler = nullptr;
std::mutex s_failedMutex;
std::set<Display *> s_failed;

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void runOnLost()
{
    if (s_handling.exchange(true))
        return;
    if (s_onLost)
        s_onLost();
}

// Called by Xlib with the display's lock released; what follows is the display's exit handler.
int onConnectionLost(Display *display)
{
    {
        std::lock_guard lock(s_failedMutex);
        s_failed.insert(display);
    }
    if (s_lost.exchange(true))
        return 0;
    const bool main = onMainThread();
    qCWarning(lcX11).noquote() << LogEvent(QStringLiteral("x11_connection_lost"))
                                      .add(QStringLiteral("thread"), main ? QStringLiteral("main") : QStringLiteral("other"));
    // Never from inside the failing call: the code around it runs on, its requests failing, and
    // the loss is handled where the main thread next takes an event.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &runOnLost, Qt::QueuedConnection);
    return 0;
}

// Returning marks the connection broken for good: every later call on it fails at once.
void keepRunning(Display *, void *) {}

void watchMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (s_nextMessageHandler)
        s_nextMessageHandler(type, context, message);
    if (type == QtWarningMsg && isBrokenConnectionMessage(message) && onMainThread()) {
        s_lost = true;
        runOnLost();
    }
}
} // namespace

void ensureNonFatalErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Only Xlib's own default is replaced; a handler someone else installed stays.
        const XErrorHandler previous = XSetErrorHandler(nullptr); // installs the default
        const XErrorHandler defaultHandler = XSetErrorHandler(logError);
        if (previous != defaultHandler)
            XSetErrorHandler(previous);
    });
}

_XDisplay *openDisplay(const QString &displayName)
{
    ensureNonFatalErrorHandler();
    const QByteArray name = displayName.toLocal8Bit();
    Display *display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (display) {
        watchConnection(display);
        std::lock_guard lock(s_failedMutex);
        s_failed.erase(display); // a closed connection's address, given again
    }
    return display;
}

void handleDisplayLoss(std::function<void()> onLost)
{
    s_onLost = std::move(onLost);
    s_lost = false;
    s_handling = false;
    XSetIOErrorHandler(onConnectionLost);
    static std::once_flag messages;
    std::call_once(messages, [] { s_nextMessageHandler = qInstallMessageHandler(watchMessages); });
}

void watchConnection(_XDisplay *display)
{
    if (display)
        XSetIOErrorExitHandler(display, keepRunning, nullptr);
}

bool isDisplayLost()
{
    return s_lost;
}

bool connectionFailed(_XDisplay *display)
{
    std::lock_guard lock(s_failedMutex);
    return s_failed.count(display) > 0;
}

bool isBrokenConnectionMessage(const QString &message)
{
    // Qt's xcb plugin: "The X11 connection broke (error 1). Did the X11 server die?" before it
    // calls exit(1), and "The X11 connection broke: I/O error (code 1)" from its Xlib handler.
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

} // namespace qh::x11

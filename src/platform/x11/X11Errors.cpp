#include "platform/x11/X11Errors.h"

#include "core/Logging.h"
#include "platform/x11/X11Logging.h"

#include <QByteArray>
#include <QString>

#include <X11/Xlib.h>

#include <mutex>

namespace qh::x11 {

namespace {
int logError(Display *, XErrorEvent *event)
{
    qCDebug(lcX11).noquote() << LogEvent(QStringLiteral("x11_error"))
                                    .add(QStringLiteral("code"), int(event->error_code))
                                    .add(QStringLiteral("request"), int(event->request_code));
    return 0;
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
    return XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
}

} // namespace qh::x11

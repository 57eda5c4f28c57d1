#include "platform/x11probe/X11Extensions.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace qh {

X11Extensions probeX11Extensions(const QString &displayName)
{
    X11Extensions result;
    const QByteArray name = displayName.toLocal8Bit();
    // A connection of its own, closed at once: the probe may run on any thread, the shared one may not.
    std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(name.isEmpty() ? nullptr : name.constData()),
                                                         XCloseDisplay);
    if (!display)
        return result;
    result.displayOpened = true;
    int event = 0, error = 0, major = 0, minor = 0, opcode = 0;
    result.xtest = XTestQueryExtension(display.get(), &event, &error, &major, &minor);
    if (XQueryExtension(display.get(), "XInputExtension", &opcode, &event, &error)) {
        major = 2;
        minor = 0;
        result.xinput2 = XIQueryVersion(display.get(), &major, &minor) == Success && major >= 2;
    }
    return result;
}

} // namespace qh

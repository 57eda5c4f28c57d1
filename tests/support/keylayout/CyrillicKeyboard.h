#pragma once

// The test desktop's X server under a keyboard layout whose active group has no Latin letters
// (Russian, with US English a group away), keys pressed through XTest so that the events carry
// the layout's own keysyms, and the design kit's Latin-letter lookup installed as the
// application installs it. The layout goes back to US English when the object goes.
#include "platform/x11/X11LatinLetters.h"
#include "ui/design/controls/QHLetterKeys.h"

#include <QGuiApplication>
#include <QProcess>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace qh::test {

class CyrillicKeyboard {
public:
    // X key codes of the physical keys (evdev + 8), the same in every layout.
    static constexpr unsigned keyC = 54, keyE = 26, keyJ = 44, keyK = 45;

    CyrillicKeyboard()
        : m_display(XOpenDisplay(nullptr))
    {
        m_ready = m_display && setLayout({QStringLiteral("-layout"), QStringLiteral("ru,us")});
        // The lookup on a connection of its own, as the application's shared one is.
        letterkeys::setLatinLetterLookup([d = m_display.get()](quint32 code) { return x11::latinLetterOfKey(d, code); });
    }
    ~CyrillicKeyboard()
    {
        letterkeys::setLatinLetterLookup({});
        setLayout({QStringLiteral("us")});
    }
    Q_DISABLE_COPY_MOVE(CyrillicKeyboard)

    static bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
    bool isReady() const { return m_ready; }

    void press(unsigned key)
    {
        XTestFakeKeyEvent(m_display.get(), key, True, CurrentTime);
        XTestFakeKeyEvent(m_display.get(), key, False, CurrentTime);
        XSync(m_display.get(), False);
    }

private:
    struct Closer {
        void operator()(Display *d) const { XCloseDisplay(d); }
    };
    static bool setLayout(const QStringList &arguments) { return QProcess::execute(QStringLiteral("setxkbmap"), arguments) == 0; }

    std::unique_ptr<Display, Closer> m_display;
    bool m_ready = false;
};

} // namespace qh::test

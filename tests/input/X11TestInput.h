#pragma once

#include <memory>

namespace qh::test {

struct X11TestInputImpl;

// Posts input into the test X server as if a user typed it. Keys and buttons go through an extra
// master device ("qhtest"), so they have a keyboard focus of their own and never meet the
// application's own posted keys on the core XTEST device. Test code only.
class X11TestInput {
public:
    X11TestInput();
    ~X11TestInput();

    bool isValid() const;
    // As the user.
    void key(const char *keysym, bool down);
    void keycodeEvent(int keycode, bool down);
    // `count` presses and releases sent together: they reach the server as one burst, so a busy
    // machine cannot stretch the time between them.
    void taps(const char *keysym, int count);
    void button(int x11Button, bool down);
    // Returns once the server has made the events of every key and button sent so far.
    void sync();
    // Moves the test pointer to a point of the root window; a press and release there.
    void movePointer(int x, int y);
    void click(int x11Button);
    // As another client posting through the core XTEST device (xdotool, input sharing).
    void xtestKey(const char *keysym, bool down);
    // Gives a spare keycode the keysym XF86Fn, as a keyboard with an Fn key reports it.
    int mapFnKey();

    // A window of "another application" that has the test keyboard's focus; counts the key
    // presses of a keysym that reach it (that no grab swallowed).
    bool createFocusWindow();
    int pressesReceived(const char *keysym);
    int buttonPressesReceived(int x11Button);
    // Names the focus window as the active one, the way a window manager does (EWMH).
    void publishActiveWindow(const char *instance, const char *windowClass, long pid, const char *gtkApplicationId);

private:
    std::unique_ptr<X11TestInputImpl> d;
};

} // namespace qh::test

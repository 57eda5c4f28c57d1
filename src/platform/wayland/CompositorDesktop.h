#pragma once

#include <QDBusContext>
#include <QObject>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace qh::wayland {

// The output the user is on, as the compositor tells it, in the compositor's layout (XWayland's
// root pixels where XWayland is not scaled): the output's name where the compositor gives it,
// its geometry, and a point on it (the pointer where it is known, else the output's centre).
struct UserOutput {
    std::optional<QString> name;
    QRect geometry;
    QPoint point;
    bool operator==(const UserOutput &) const = default;
};

// What a Wayland compositor tells an XWayland client of the desktop that X11 cannot: XWayland
// moves its pointer only while the pointer is over an X11 window, and a native window's
// activation or full screen leaves no trace in X11. Served on the main thread; nothing here
// waits on the compositor.
class CompositorDesktopWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // None until the compositor's first answer.
    std::optional<UserOutput> userOutput() const { return m_output; }

    // The watch of the session's compositor: sway's IPC, KWin's scripting; none elsewhere (GNOME
    // tells a client neither the pointer nor the focused window's display).
    static std::unique_ptr<CompositorDesktopWatch> forSession(const QProcessEnvironment &environment);

Q_SIGNALS:
    // "app activation", "active space changed" or "presentation options changed" (a window's
    // full screen), told once `userOutput` has the answer that goes with it.
    void desktopChanged(const QString &reason);

protected:
    void setUserOutput(const UserOutput &output) { m_output = output; }

private:
    std::optional<UserOutput> m_output;
};

// sway: a subscription to its window, workspace and output events over the IPC socket, and after
// each the outputs, of which the focused one is the user's (sway's focus follows the pointer onto
// another output).
class SwayDesktopWatch final : public CompositorDesktopWatch {
    Q_OBJECT
public:
    explicit SwayDesktopWatch(const QString &socketPath, QObject *parent = nullptr);
    ~SwayDesktopWatch() override;

    // The focused output of a GET_OUTPUTS reply.
    static std::optional<UserOutput> focusedOutputIn(const QByteArray &outputs);
    // The reason a window or workspace event gives a placement pass; none for the others.
    static std::optional<QString> reasonOf(quint32 eventType, const QByteArray &payload);

private:
    void readable();
    void send(quint32 type, const QByteArray &payload = {});
    struct Private;
    std::unique_ptr<Private> d;
};

// KWin: a script loaded into KWin (org.kde.KWin /Scripting) that calls back over the session bus
// when the pointer crosses to another output, a window is activated, the active window's full
// screen changes or the virtual desktop changes. Only KWin's own calls are taken.
class KWinDesktopWatch final : public CompositorDesktopWatch, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillhaven.KWinDesktop")
public:
    explicit KWinDesktopWatch(QObject *parent = nullptr);
    ~KWinDesktopWatch() override;

    // The script, calling `service` at `path`.
    static QByteArray script(const QString &service, const QString &path);
    // A report's numbers: the pointer, then the output's x, y, width and height.
    static std::optional<UserOutput> parseReport(const QString &numbers);

public Q_SLOTS:
    Q_SCRIPTABLE void Report(const QString &reason, const QString &numbers);

private:
    void load();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh::wayland

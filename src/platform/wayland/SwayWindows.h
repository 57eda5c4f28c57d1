#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <optional>

namespace qh::wayland {

// The window that has the focus under sway, as its IPC tells (the i3 protocol over the socket in
// SWAYSOCK): its process, which no Wayland protocol gives a client, and its application id (an
// X11 window's class).
struct SwayFocusedWindow {
    qint32 pid = 0;
    std::optional<QString> appId;
    bool operator==(const SwayFocusedWindow &) const = default;
};

// One output of sway's layout and the part of it its windows may take: the output less the zones
// its bars (and any other panel drawn by a layer client) keep for themselves. While a window is
// full screen on it, sway draws that window over the bars, whose zones stay kept.
struct SwayOutputArea {
    QString name;
    QRect rect;
    QRect usable;
    bool fullScreen = false;
    bool operator==(const SwayOutputArea &) const = default;
};

class SwayWindows {
public:
    // The IPC socket of the session's sway; none outside sway.
    static std::optional<QString> socketPath(const QProcessEnvironment &environment);

    explicit SwayWindows(QString socketPath);

    // Asks sway for its tree, waiting at most `timeoutMs` for the answer. None when sway did not
    // answer or no window has the focus (an empty workspace). Any thread: each call has a
    // connection of its own.
    std::optional<SwayFocusedWindow> focusedWindow(int timeoutMs = 100) const;

    // Focuses a window of process `pid` ("[pid=N] focus"): sway, unlike the other compositors,
    // raises a window on any client's request. True when sway says it did; false when no window
    // of the process matched or sway did not answer within `timeoutMs`. Any thread.
    bool focusProcess(qint32 pid, int timeoutMs = 100) const;
    static QByteArray focusCommand(qint32 pid);
    // Whether a RUN_COMMAND reply reports every command of the line done.
    static bool commandSucceeded(const QByteArray &reply);

    // Every window of the tree, in the tree's order; empty when sway did not answer.
    QList<SwayFocusedWindow> windows(int timeoutMs = 100) const;
    // The active outputs with the area their shown workspace leaves to windows; empty when sway
    // did not answer. Any thread.
    QList<SwayOutputArea> outputAreas(int timeoutMs = 100) const;

    // The focused window of a GET_TREE reply.
    static std::optional<SwayFocusedWindow> focusedIn(const QByteArray &tree);
    // The windows of a GET_TREE reply: the nodes with a process (workspaces and outputs have none).
    static QList<SwayFocusedWindow> windowsIn(const QByteArray &tree);
    // The outputs of a GET_TREE reply: each one's rectangle and its shown workspace's (the output's
    // own where the workspace is missing), and whether a window of a shown workspace is full
    // screen over it; sway's internal "__i3" output and inactive ones left out.
    static QList<SwayOutputArea> outputAreasIn(const QByteArray &tree);

private:
    QString m_socketPath;
};

} // namespace qh::wayland

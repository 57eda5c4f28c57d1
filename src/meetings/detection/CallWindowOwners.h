#pragma once

#include "meetings/detection/MeetingCallObservation.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace qh {

// A top-level window as the X11 window list describes it.
struct WindowOwner {
    QString applicationId; // its application's id; a web app's window carries its browser's
    QString webAppId; // the installed web app it shows (Chromium's "crx_<id>"), else empty
    qint32 pid = 0;
};

// The running applications of the windows, one per (id, process), in window order. Chromium
// draws an installed web app's window in its own process, so that process is its browser's,
// listed under the browser's id; the web app follows every browser entry as the browser's id,
// ".app." and its own id, so that no process is named by a web app before its browser.
QList<RunningApplication> windowApplications(const QList<WindowOwner> &windows);

// An application the accessibility bus shows with at least one window.
struct AccessibleWindowOwner {
    qint32 pid = 0;
    QString name;       // the toolkit's application name
    QString executable; // the process's executable name, empty when unknown
    bool operator==(const AccessibleWindowOwner &) const = default;
};

// The processes that own call windows. The X11 window list comes first; a Wayland client has no
// X11 window, so in a Wayland session every application the accessibility bus shows with a
// window, whose process owns no X11 window, is added, named by the catalogue's id where its
// application name or executable is one, else by its application name.
QList<RunningApplication> callWindowOwners(const QList<RunningApplication> &x11Owners,
                                           const QList<AccessibleWindowOwner> &accessible);

// The accessibility bus's window owners, read off the caller's thread. Listing them asks every
// application on the bus, and one that does not answer costs its whole time-out: owners() never
// waits for that. It answers at once with the last reading and starts a new one, on a worker of
// its own and within `budget` seconds (at most `perCall` a call), when none runs and the last
// began `maxAge` ago or more. Any thread.
class AccessibleWindowOwnersFeed {
public:
    using Read = std::function<QList<AccessibleWindowOwner>(const AXReadBudget &budget)>;
    struct Limits {
        double budget = 1.0;
        float perCall = 0.25f;
        Duration maxAge = std::chrono::seconds(2);
    };

    AccessibleWindowOwnersFeed(Read read, const Clock &clock, Limits limits);
    AccessibleWindowOwnersFeed(Read read, const Clock &clock);
    ~AccessibleWindowOwnersFeed();
    Q_DISABLE_COPY_MOVE(AccessibleWindowOwnersFeed)

    QList<AccessibleWindowOwner> owners();

private:
    struct Shared;
    std::shared_ptr<Shared> d;
};

} // namespace qh

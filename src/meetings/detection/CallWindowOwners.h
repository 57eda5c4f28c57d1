#pragma once

#include "meetings/detection/MeetingCallObservation.h"

#include <QList>
#include <QString>

namespace qh {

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

} // namespace qh

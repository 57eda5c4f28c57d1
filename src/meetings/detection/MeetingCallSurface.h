#pragma once

#include "insertion/accessibility/AXTypes.h"

#include <QSet>
#include <QString>

#include <optional>

namespace qh {

// Where a call lives on screen: a window of the call application, or a tab of a browser
// window. Keys are opaque strings formed by the call observation; equal strings are the same
// window or tab while the application runs.
struct MeetingCallSurface {
    QString window;
    std::optional<QString> tab;
    QSet<QString> windows; // every window key the walk that produced this surface saw
    QSet<QString> tabs;    // every tab key that walk saw
    bool complete = false; // the walk read everything, so the two sets are full lists
    std::optional<AXElement> anchor; // the tab's element, else the window's

    bool operator==(const MeetingCallSurface &) const = default;

    // Whether a fresh walk that found `presentWindows` and `presentTabs` no longer shows this
    // surface. Only a complete surface can be missing, and only when nothing new appeared
    // where the call could have moved.
    bool isMissing(const QSet<QString> &presentWindows, const QSet<QString> &presentTabs) const;
};

} // namespace qh

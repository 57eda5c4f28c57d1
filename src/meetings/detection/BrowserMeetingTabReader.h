#pragma once

#include "meetings/detection/MeetingCallObservation.h"

#include <QUrl>

namespace qh {

// The browser steps of the call observation: web areas as surfaces with their own candidates,
// the tab strip of a Chromium window, the processes of installed web apps, and the table that
// reads a surface's controls as a call state.
namespace BrowserMeetingTabReader {

// One call-control element: role, identifiers (at most 160 characters each) and labels (at
// most 120 each).
struct Control {
    QString role;
    QStringList identifiers;
    QStringList labels;
    bool operator==(const Control &) const = default;
};

const QStringList &controlRoles();
// Roles whose subtrees are never entered.
const QStringList &opaqueRoles();

MeetingCallState callState(const QList<Control> &controls, MeetingCatalog::Service service);

struct TabStrip {
    QSet<QString> tabs;
    std::optional<QString> selected;
    std::optional<AXElement> selectedElement;
    bool complete = false;
    // Read in full, without an error or a hidden element, and no tab group or tab in it: a
    // window of one page, such as an installed web app's, which Chromium draws in its own process.
    bool tabless = false;
};
TabStrip readTabStrip(const AXElement &window, qint32 pid, const AXReadBudget &budget, AXProviding &client);

// The processes of the web apps that the Chromium browser `bundleID` installed: the running
// applications named by its id, ".app." and the web app's own id (CallWindowOwners).
QList<qint32> webAppProcessIDs(const QString &bundleID, const QList<RunningApplication> &running);
// Teams and Meet recognised by the page's host alone.
std::optional<MeetingCatalog::Service> hostService(const QUrl &url);
// The candidate of one web area: `base` with service, web provider, code and title taken from the page.
MeetingCandidate surfaceCandidate(const MeetingCandidate &base, const std::optional<MeetingCandidate> &parent,
                                  const std::optional<QUrl> &url, const std::optional<QString> &pageTitle);

// "pid:hash" of an element.
QString elementKey(qint32 pid, const AXElement &element);

// NoValue and AttributeUnsupported: the attribute is absent, which is no failure of a pass.
inline bool isAbsent(AXError error)
{
    return error == AXErrorCode::NoValue || error == AXErrorCode::AttributeUnsupported;
}

// Elements as keys of the visited sets of a walk.
struct ElementHash {
    std::size_t operator()(const AXElement &e) const { return e.hash(); }
};

} // namespace BrowserMeetingTabReader

} // namespace qh

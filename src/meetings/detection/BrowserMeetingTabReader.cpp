/*
 * Judges from a browser's accessibility tree and page addresses whether a window shows a meeting,
 * and in which state. `readTabStrip` walks a window within a time budget to find its tabs and the
 * selected one, `surfaceCandidate` turns an address or page title into a meeting candidate, and
 * `callState` reads the state of the call from the controls collected for a service. Missing
 * evidence is kept apart from negative evidence: unreadable parts clear the completeness flags,
 * and controls that match nothing give Unknown.
 */
#include "meetings/detection/BrowserMeetingTabReader.h"

#include "insertion/accessibility/AXProviding.h"
#include "insertion/context/Destination.h"

#include <deque>
#include <unordered_set>

namespace qh::BrowserMeetingTabReader {

using Service = MeetingCatalog::Service;

namespace {

// Any one of `strings` is enough for a match. Label strings have to be written in lower case,
// because labels are lowered before they are compared; identifiers are compared as they are, and
// `roles` is not looked at for them.
struct Row {
    enum class Test { Identifier, Label };
    QList<Service> services;
    Test test;
    QStringList roles; // label tests
    QStringList strings;
    MeetingCallState result;
};

// These share the join labels in the table and get extra leave labels in `callState`.
const QList<Service> kJoinServices{Service::RingCentral, Service::Dialpad, Service::Zoho, Service::Collaborate,
                                   Service::BigBlueButton, Service::AdobeConnect, Service::BraveTalk};

QStringList utf8(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *s : items)
        out << QString::fromUtf8(s);
    return out;
}

// The order of rows is part of the logic, since the first match for a service wins: a Teams page
// with both a join button and a hang-up button counts as NotJoined.
const QList<Row> &rows()
{
    using T = Row::Test;
    static const QList<Row> table{
        {{Service::Zoom}, T::Identifier, {},
         utf8({"leave", "ZMMTToolbarContentIdentifierLeave", "zm.meeting.leavemeeting.leaveMeetingButton",
               "zm.meeting.leavemeeting.endMeetingButton"}),
         MeetingCallState::Active},
        {{Service::Teams}, T::Identifier, {}, utf8({"prejoin-join-button"}), MeetingCallState::NotJoined},
        {{Service::Teams}, T::Identifier, {}, utf8({"hangup-button", "call-duration-custom"}), MeetingCallState::Active},
        {{Service::Teams}, T::Identifier, {}, utf8({"cqf-dismiss-button", "calling-quality-feedback-privacy-statement"}),
         MeetingCallState::Ended},
        {{Service::Meet}, T::Label, utf8({"AXButton"}),
         utf8({"join now", "ask to join", "unirme ahora", "unirse ahora", "solicitar unirse"}), MeetingCallState::NotJoined},
        {{Service::Meet}, T::Label, utf8({"AXButton"}), utf8({"leave call", "abandonar la llamada"}), MeetingCallState::Active},
        {{Service::Meet}, T::Label, utf8({"AXHeading"}), utf8({"you left the meeting", "removed from the meeting"}),
         MeetingCallState::Ended},
        {{Service::Meet}, T::Label, utf8({"AXButton"}), utf8({"rejoin", "volver a unirse"}), MeetingCallState::Ended},
        {kJoinServices, T::Label, utf8({"AXButton"}),
         utf8({"join meeting", "join session", "unirse a la reunión", "unirse a la sesión"}), MeetingCallState::NotJoined},
    };
    return table;
}

bool identifierTest(const QList<Control> &controls, const QStringList &strings)
{
    for (const Control &c : controls)
        for (const QString &id : c.identifiers)
            if (strings.contains(id))
                return true;
    return false;
}

// The whole label has to match after trimming and lowering: " Leave Call " equals "leave call",
// while "leave call now" does not. This also keeps "rejoin" from matching a join label.
bool labelTest(const QList<Control> &controls, const QStringList &roles, const QStringList &strings)
{
    for (const Control &c : controls) {
        if (!roles.contains(c.role))
            continue;
        for (const QString &label : c.labels)
            if (strings.contains(label.trimmed().toLower()))
                return true;
    }
    return false;
}

} // namespace

const QStringList &controlRoles()
{
    static const QStringList roles = utf8({"AXButton", "AXCheckBox", "AXGroup", "AXToolbar", "AXHeading", "AXProgressIndicator"});
    return roles;
}

const QStringList &opaqueRoles()
{
    static const QStringList roles = utf8({"AXTextField", "AXTextArea", "AXStaticText", "AXTabGroup", "AXList", "AXTable", "AXOutline"});
    return roles;
}

// A service's own rows are tried first; the generic labels below serve services without rows and
// pages where no row matched.
MeetingCallState callState(const QList<Control> &controls, Service service)
{
    for (const Row &row : rows()) {
        if (!row.services.contains(service))
            continue;
        const bool holds = row.test == Row::Test::Identifier ? identifierTest(controls, row.strings)
                                                             : labelTest(controls, row.roles, row.strings);
        if (holds)
            return row.result;
    }
    QStringList endLabels = utf8({"end call", "hang up", "leave call", "colgar", "finalizar llamada", "abandonar la llamada"});
    if (kJoinServices.contains(service))
        endLabels += utf8({"leave meeting", "leave session", "salir de la reunión", "abandonar la reunión", "salir de la sesión"});
    const bool end = labelTest(controls, utf8({"AXButton"}), endLabels);
    const bool mute = labelTest(controls, utf8({"AXButton", "AXCheckBox"}),
                                utf8({"mute", "unmute", "mute microphone", "unmute microphone", "silenciar", "activar micrófono",
                                      "desactivar micrófono"}));
    // Either control alone proves too little: "hang up" together with "mute" gives Active, "mute"
    // by itself gives Unknown.
    return end && mute ? MeetingCallState::Active : MeetingCallState::Unknown;
}

// The pid keeps equal hashes from two processes apart: pid 42 and hash 7 give "42:7".
QString elementKey(qint32 pid, const AXElement &element)
{
    return QString::number(pid) + u':' + QString::number(quint64(element.hash()));
}

// Walks the window breadth first. `complete` turns false when something was skipped or could not
// be read, `exhausted` when the walk was cut short by the element limit or the budget; the result
// is trusted as a full picture only when both still hold.
TabStrip readTabStrip(const AXElement &window, qint32 pid, const AXReadBudget &budget, AXProviding &client)
{
    TabStrip strip;
    // The flag says whether the element lies below a tab group; children inherit it.
    std::deque<std::pair<AXElement, bool>> queue{{window, false}};
    std::unordered_set<AXElement, ElementHash> visited;
    QList<std::pair<QString, AXElement>> selected;
    bool sawTabGroup = false;
    bool complete = true;
    bool exhausted = true;
    while (!queue.empty()) {
        if (visited.size() >= 180) {
            exhausted = false;
            break;
        }
        auto timeout = budget.nextCallTimeout();
        if (!timeout) {
            complete = false;
            exhausted = false;
            break;
        }
        const auto [element, inTabGroup] = queue.front();
        queue.pop_front();
        // An element reached by two paths is read once, which also ends cycles in the tree.
        if (!visited.insert(element).second)
            continue;
        const auto read = client.copyAttributeValues(element, {QStringLiteral("AXRole"), QStringLiteral("AXHidden")}, *timeout);
        const auto role = read.value(0).stringValue();
        const AXAttributeResult hidden = read.value(1);
        // A missing hidden attribute counts as visible; any other failure to read it leaves a gap
        // in the picture.
        if (!role || (!hidden.hasValue() && !isAbsent(hidden.error()))) {
            complete = false;
            continue;
        }
        // Page content and text are passed over without marking the walk incomplete, so tab-like
        // controls inside a web page are not taken for the browser's own.
        if (*role == QLatin1String("AXWebArea") || *role == QLatin1String("AXTextField") || *role == QLatin1String("AXTextArea")
            || *role == QLatin1String("AXStaticText"))
            continue;
        if (hidden.boolValue().value_or(false)) {
            complete = false;
            continue;
        }
        const bool isGroup = *role == QLatin1String("AXTabGroup");
        const bool inGroup = inTabGroup || isGroup;
        sawTabGroup = sawTabGroup || isGroup;
        // A radio button counts as a tab only inside a tab group. Its key is recorded before the
        // value is read, so a tab whose selection cannot be read is still counted.
        if (inGroup && (*role == QLatin1String("AXRadioButton") || *role == QLatin1String("AXTab"))) {
            const QString key = elementKey(pid, element);
            strip.tabs.insert(key);
            timeout = budget.nextCallTimeout();
            if (!timeout) {
                complete = false;
                exhausted = false;
                break;
            }
            const AXAttributeResult value = client.copyAttributeValue(element, QStringLiteral("AXValue"), *timeout);
            if (!value.hasValue() && !isAbsent(value.error()))
                complete = false;
            if (value.boolValue().value_or(false))
                selected.append({key, element});
            continue;
        }
        timeout = budget.nextCallTimeout();
        if (!timeout) {
            complete = false;
            exhausted = false;
            break;
        }
        const AXAttributeResult children = client.copyAttributeValue(element, QStringLiteral("AXChildren"), *timeout);
        if (const auto *list = children.elements()) {
            // Of 130 children the first 100 are still walked, but the strip no longer counts as
            // complete.
            if (list->size() > 100)
                complete = false;
            for (qsizetype i = 0; i < list->size() && i < 100; ++i)
                queue.emplace_back(list->at(i), inGroup);
        } else if (!children.hasValue() && !isAbsent(children.error())) {
            complete = false;
        }
    }
    // With no selected tab, or with two, there is no clear answer, so neither the selection nor
    // `complete` is set.
    if (selected.size() == 1) {
        strip.selected = selected.first().first;
        strip.selectedElement = selected.first().second;
        strip.complete = exhausted && queue.empty() && sawTabGroup && !strip.tabs.isEmpty() && complete;
    }
    // Claims that there are no tabs only after a full walk without gaps; a tab group that turned
    // out empty rules it out too.
    strip.tabless = exhausted && queue.empty() && complete && !sawTabGroup && strip.tabs.isEmpty();
    return strip;
}

// For an id "b" of a Chromium browser, "B.app.notes" matches whatever its case, but the bare
// prefix "b.app." does not, as a name has to follow it. Other engines give an empty list.
QList<qint32> webAppProcessIDs(const QString &bundleID, const QList<RunningApplication> &running)
{
    QList<qint32> pids;
    if (browserEngine(bundleID) != AppEngine::Chromium)
        return pids;
    // Only this browser's: another browser's web app is no window of this candidate's.
    const QString prefix = bundleID + QLatin1String(".app.");
    for (const RunningApplication &app : running)
        if (app.bundleID.startsWith(prefix, Qt::CaseInsensitive) && app.bundleID.size() > prefix.size())
            pids << app.pid;
    return pids;
}

std::optional<Service> hostService(const QUrl &url)
{
    // A user name or password is refused because text before the @ can look like a known host
    // while the real host is another.
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || !url.userName().isEmpty()
        || !url.password().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    if (host == QLatin1String("meet.google.com"))
        return Service::Meet;
    // Only Teams' own part of the cloud domain: Outlook and the Microsoft 365 pages live beside it
    // (outlook.cloud.microsoft) and hold no calls.
    if (host == QLatin1String("teams.microsoft.com") || host == QLatin1String("teams.live.com")
        || host == QLatin1String("teams.cloud.microsoft") || host.endsWith(QLatin1String(".teams.cloud.microsoft")))
        return Service::Teams;
    return std::nullopt;
}

MeetingCandidate surfaceCandidate(const MeetingCandidate &base, const std::optional<MeetingCandidate> &parent,
                                  const std::optional<QUrl> &url, const std::optional<QString> &pageTitle)
{
    // Starts from the base but clears what described its meeting, so nothing of an earlier page
    // survives when this one matches nothing.
    MeetingCandidate c = base;
    c.service = Service::Browser;
    c.webProvider.reset();
    c.code.reset();
    c.title.reset();
    // The address takes precedence: the title is matched only when there is no address, not when
    // the address fails to match.
    const std::optional<MeetingCatalog::PageMatch> match =
        url ? MeetingCatalog::pageMatch(*url) : (pageTitle ? MeetingCatalog::titleMatch(*pageTitle) : std::nullopt);
    if (match) {
        // These three stay under the Browser service and are named as the web provider; other
        // matches replace the service itself.
        if (match->service == Service::RingCentral || match->service == Service::Zoho || match->service == Service::Collaborate)
            c.webProvider = match->service;
        else
            c.service = match->service;
        c.code = match->code;
        c.title = pageTitle ? MeetingCatalog::meetCode(*pageTitle) : std::nullopt;
        return c;
    }
    if (!url)
        return c;
    // A known host sets the service even when the page is not recognised as a meeting, in which
    // case no code is set here.
    if (const auto s = hostService(*url))
        c.service = *s;
    // Second attempt, now with the title as a further hint, reached only when the address alone
    // did not match.
    if (const auto m = MeetingCatalog::pageMatch(*url, pageTitle)) {
        c.webProvider = m->service;
        c.code = m->code;
    }
    // Comes last so that it overrides the match above: a surface on this host that belongs to a
    // Brave Talk parent takes over the parent's provider and code.
    if (parent && parent->webProvider == Service::BraveTalk && url->scheme() == QLatin1String("https")
        && url->host() == QLatin1String("8x8.vc")) {
        c.webProvider = Service::BraveTalk;
        c.code = parent->code;
    }
    return c;
}

} // namespace qh::BrowserMeetingTabReader

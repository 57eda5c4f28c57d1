#include "meetings/detection/MeetingCallObservation.h"

#include "core/SerialExecutor.h"
#include "insertion/accessibility/AXProviding.h"
#include "insertion/context/Destination.h"
#include "meetings/detection/BrowserMeetingTabReader.h"

#include <QPointer>

#include <deque>
#include <unordered_set>

namespace qh {

using Service = MeetingCatalog::Service;
using BrowserMeetingTabReader::Control;
using BrowserMeetingTabReader::elementKey;
using BrowserMeetingTabReader::ElementHash;
using BrowserMeetingTabReader::isAbsent;

namespace {

constexpr int kMaxProcesses = 9;
constexpr int kMaxWindows = 8;
constexpr int kMaxElements = 180;
constexpr int kMaxChildren = 50;

// One surface of a window: its owner element (the window, or a web area), its candidate and
// the controls found below it in walk order.
struct SurfaceEntry {
    AXElement owner;
    MeetingCandidate candidate;
    QList<Control> controls;
};

struct SurfaceTable {
    std::vector<SurfaceEntry> entries;
    SurfaceEntry *find(const AXElement &owner)
    {
        for (auto &e : entries)
            if (e.owner == owner)
                return &e;
        return nullptr;
    }
};

std::optional<QString> keptString(const AXAttributeResult &r, int maxLength)
{
    const auto s = r.stringValue();
    if (!s || s->size() > maxLength)
        return std::nullopt;
    return s;
}

MeetingCallObservation fallbackOf(const MeetingCandidate &candidate, bool complete, qint32 pid,
                                  std::optional<QString> contextID)
{
    MeetingCallObservation o;
    o.candidate = candidate;
    o.state = MeetingCallState::Unknown;
    o.isComplete = complete;
    o.mainPID = candidate.mainPID ? candidate.mainPID : std::optional<qint32>(pid);
    o.contextID = std::move(contextID);
    return o;
}

std::optional<Service> selectionService(const MeetingCandidate &c)
{
    if (c.webProvider)
        return c.webProvider;
    return MeetingCatalog::known(c.service);
}

bool sameSurface(const MeetingCandidate &candidate, const MeetingCandidate &observed)
{
    if (!candidate.surface || !observed.surface)
        return false;
    if (candidate.surface->tab)
        return observed.surface->tab == candidate.surface->tab;
    return !observed.surface->tab && observed.surface->window == candidate.surface->window;
}

} // namespace

QString callStateName(MeetingCallState state)
{
    switch (state) {
    case MeetingCallState::Active: return QStringLiteral("active");
    case MeetingCallState::NotJoined: return QStringLiteral("notJoined");
    case MeetingCallState::Ended: return QStringLiteral("ended");
    case MeetingCallState::Unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

AXReadBudget AXReadBudget::within(const Clock &clock, double seconds, float perCall)
{
    return {&clock, clock.now() + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)), perCall};
}

std::optional<float> AXReadBudget::nextCallTimeout() const
{
    if (!clock)
        return std::nullopt;
    const float remaining = float(std::chrono::duration<double>(deadline - clock->now()).count());
    if (remaining < 0.01f)
        return std::nullopt;
    return std::min(remaining, perCall);
}

QList<MeetingCallObservation> MeetingCallObservation::scan(const MeetingCandidate &candidate, qint32 pid,
                                                           const QList<qint32> &otherPIDs, const AXReadBudget &budget,
                                                           AXProviding &client)
{
    QList<qint32> processes{pid};
    for (qint32 other : otherPIDs)
        if (other != pid && !processes.contains(other))
            processes << other;
    if (candidate.contextID && candidate.mainPID && processes.contains(*candidate.mainPID))
        processes.move(processes.indexOf(*candidate.mainPID), 0);

    bool passComplete = true;
    bool tabStripsComplete = true;
    if (processes.size() > kMaxProcesses) {
        passComplete = false;
        processes = processes.mid(0, kMaxProcesses);
    }
    const bool isBrowser = candidate.kind == MeetingCatalog::Kind::Browser;
    const std::optional<AppEngine> engine = browserEngine(candidate.bundleID);
    QSet<QString> windowKeys, tabKeys;
    int elementsRead = 0;
    QList<MeetingCallObservation> observations;
    bool stopped = false;

    for (qint32 p : processes) {
        if (stopped)
            break;
        auto timeout = budget.nextCallTimeout();
        if (!timeout) {
            passComplete = false;
            break;
        }
        const AXElement app = client.applicationElement(p);
        const AXAttributeResult windowsRead = client.copyAttributeValue(app, QStringLiteral("AXWindows"), *timeout);
        const QList<AXElement> *listed = windowsRead.elements();
        if (!listed) {
            passComplete = false;
            continue;
        }
        QList<AXElement> windows = *listed;
        for (const AXElement &w : windows)
            windowKeys.insert(elementKey(p, w));
        std::optional<AXElement> focused;
        if (!windows.isEmpty()) {
            timeout = budget.nextCallTimeout();
            if (!timeout) {
                passComplete = false;
                break;
            }
            const AXAttributeResult f = client.copyAttributeValue(app, QStringLiteral("AXFocusedWindow"), *timeout);
            if (f.get() && f.get()->kind == AXAttributeValue::Kind::Element)
                focused = f.get()->element;
        }
        const auto rank = [&](const AXElement &w) {
            if (candidate.contextID && candidate.contextID->startsWith(elementKey(p, w) + u':'))
                return 0;
            return focused && *focused == w ? 1 : 2;
        };
        std::stable_sort(windows.begin(), windows.end(), [&](const AXElement &a, const AXElement &b) { return rank(a) < rank(b); });
        if (windows.size() > kMaxWindows) {
            passComplete = false;
            windows = windows.mid(0, kMaxWindows);
        }

        for (const AXElement &w : windows) {
            timeout = budget.nextCallTimeout();
            if (!timeout) {
                passComplete = false;
                break;
            }
            const std::optional<QString> windowTitle = client.copyAttributeValue(w, QStringLiteral("AXTitle"), *timeout).stringValue();
            const bool isMain = p == pid;
            SurfaceTable table;
            if (!isBrowser)
                table.entries.push_back({w, candidate, {}});

            std::deque<std::pair<AXElement, AXElement>> queue{{w, w}};
            std::unordered_set<AXElement, ElementHash> visited;
            while (!queue.empty()) {
                if (elementsRead >= kMaxElements)
                    break;
                timeout = budget.nextCallTimeout();
                if (!timeout) {
                    passComplete = false;
                    break;
                }
                const auto [element, owner] = queue.front();
                queue.pop_front();
                if (!visited.insert(element).second)
                    continue;
                const auto read = client.copyAttributeValues(
                    element, {QStringLiteral("AXRole"), QStringLiteral("AXChildren"), QStringLiteral("AXHidden")}, *timeout);
                ++elementsRead;
                const auto role = read.value(0).stringValue();
                if (!role) {
                    passComplete = false;
                    continue;
                }
                const AXAttributeResult hidden = read.value(2);
                if (!hidden.hasValue() && !isAbsent(hidden.error())) {
                    passComplete = false;
                    continue;
                }
                if (hidden.boolValue().value_or(false))
                    continue;

                AXElement currentOwner = owner;
                if (*role == QLatin1String("AXWebArea") && isBrowser) {
                    timeout = budget.nextCallTimeout();
                    if (!timeout) {
                        passComplete = false;
                        break;
                    }
                    const auto page = client.copyAttributeValues(element, {QStringLiteral("AXURL"), QStringLiteral("AXTitle")}, *timeout);
                    const AXAttributeResult urlRead = page.value(0), titleRead = page.value(1);
                    if (!urlRead.hasValue() && !isAbsent(urlRead.error())) {
                        passComplete = false;
                        continue;
                    }
                    std::optional<QUrl> url;
                    if (const auto s = urlRead.stringValue()) {
                        const QUrl parsed(*s, QUrl::StrictMode);
                        if (parsed.isValid() && !s->isEmpty())
                            url = parsed;
                    } else if (urlRead.get() && urlRead.get()->kind == AXAttributeValue::Kind::Url) {
                        url = urlRead.get()->url;
                    }
                    std::optional<QString> pageTitle = titleRead.stringValue();
                    if (!pageTitle && owner == w)
                        pageTitle = windowTitle;
                    if (!url && !titleRead.hasValue() && !isAbsent(titleRead.error())) {
                        passComplete = false;
                        continue;
                    }
                    std::optional<MeetingCandidate> parent;
                    if (SurfaceEntry *ownerEntry = table.find(owner))
                        parent = ownerEntry->candidate;
                    table.entries.push_back(
                        {element, BrowserMeetingTabReader::surfaceCandidate(candidate, parent, url, pageTitle), {}});
                    currentOwner = element;
                }
                if (BrowserMeetingTabReader::controlRoles().contains(*role)) {
                    if (SurfaceEntry *entry = table.find(currentOwner)) {
                        timeout = budget.nextCallTimeout();
                        if (!timeout) {
                            passComplete = false;
                            break;
                        }
                        const auto fields = client.copyAttributeValues(
                            element,
                            {QStringLiteral("AXIdentifier"), QStringLiteral("AXDOMIdentifier"), QStringLiteral("AXTitle"),
                             QStringLiteral("AXDescription"), QStringLiteral("AXHelp")},
                            *timeout);
                        Control control;
                        control.role = *role;
                        for (int i = 0; i < 5; ++i) {
                            const AXAttributeResult r = fields.value(i, AXAttributeResult::failure(AXErrorCode::Failure));
                            if (!r.hasValue() && !isAbsent(r.error()))
                                passComplete = false;
                            if (const auto s = keptString(r, i < 2 ? 160 : 120))
                                (i < 2 ? control.identifiers : control.labels) << *s;
                        }
                        entry->controls << control;
                    }
                }
                if (BrowserMeetingTabReader::opaqueRoles().contains(*role))
                    continue;
                const AXAttributeResult children = read.value(1);
                if (const auto *list = children.elements()) {
                    if (list->size() > kMaxChildren)
                        passComplete = false;
                    for (qsizetype i = 0; i < list->size() && i < kMaxChildren; ++i)
                        queue.emplace_back(list->at(i), currentOwner);
                } else if (!children.hasValue() && !isAbsent(children.error())) {
                    passComplete = false;
                }
            }
            if (!queue.empty())
                passComplete = false;

            std::optional<BrowserMeetingTabReader::TabStrip> strip;
            // An installed web app's window lives in the browser's own process on Linux: read in
            // full and without tabs, it is a window surface, as the web app's process would give.
            bool windowSurface = !(isBrowser && isMain);
            if (isBrowser && isMain) {
                if (engine == AppEngine::Chromium) {
                    strip = BrowserMeetingTabReader::readTabStrip(w, p, budget, client);
                    tabKeys.unite(strip->tabs);
                    windowSurface = strip->tabless;
                    tabStripsComplete = tabStripsComplete && (strip->complete || strip->tabless);
                } else {
                    tabStripsComplete = false;
                }
            }

            for (const SurfaceEntry &entry : table.entries) {
                const QString context = elementKey(p, w) + u':' + QString::number(quint64(entry.owner.hash()));
                const Service service = entry.candidate.webProvider.value_or(entry.candidate.service);
                const MeetingCallState state = BrowserMeetingTabReader::callState(entry.controls, service);
                MeetingCallObservation o;
                o.candidate = entry.candidate;
                o.candidate.mainPID = p;
                o.candidate.contextID = context;
                o.candidate.confirmedActive = state == MeetingCallState::Active;
                if (state != MeetingCallState::Active)
                    o.candidate.webProvider.reset();
                o.candidate.surface.reset();
                if (windowSurface) {
                    MeetingCallSurface s;
                    s.window = elementKey(p, w);
                    s.anchor = w;
                    o.candidate.surface = s;
                } else if (strip && strip->selected) {
                    MeetingCallSurface s;
                    s.window = elementKey(p, w);
                    s.tab = strip->selected;
                    s.anchor = strip->selectedElement ? *strip->selectedElement : w;
                    o.candidate.surface = s;
                }
                o.state = state;
                o.isComplete = passComplete;
                o.mainPID = p;
                o.contextID = context;
                observations << o;
            }
        }
    }

    QSet<QString> activeContexts;
    for (const auto &o : observations)
        if (o.state == MeetingCallState::Active && o.contextID)
            activeContexts.insert(*o.contextID);
    for (auto &o : observations) {
        if (activeContexts.size() >= 2)
            o.hasCompetingCall = true;
        if (!passComplete) {
            o.isComplete = false;
            if (o.state == MeetingCallState::Ended)
                o.state = MeetingCallState::Unknown;
        }
        if (o.candidate.surface) {
            o.candidate.surface->windows = windowKeys;
            o.candidate.surface->tabs = tabKeys;
            o.candidate.surface->complete = passComplete && (!isBrowser || tabStripsComplete);
        }
    }

    // A remembered surface that every complete listing lacks: ask its element whether it is gone.
    if (candidate.surface && passComplete && tabStripsComplete && candidate.surface->isMissing(windowKeys, tabKeys)
        && activeContexts.isEmpty() && candidate.surface->anchor) {
        if (const auto timeout = budget.nextCallTimeout()) {
            const AXAttributeResult role = client.copyAttributeValue(*candidate.surface->anchor, QStringLiteral("AXRole"), *timeout);
            MeetingCallObservation o = fallbackOf(candidate, true, pid, candidate.contextID);
            o.mainPID = candidate.mainPID;
            o.surfaceMissing = role.error() == AXErrorCode::InvalidUIElement;
            return {o};
        }
    }
    if (observations.isEmpty()) {
        MeetingCallObservation o = fallbackOf(candidate, passComplete, pid, std::nullopt);
        return {o};
    }
    return observations;
}

MeetingCallObservation MeetingCallObservation::select(const QList<MeetingCallObservation> &observations,
                                                      const MeetingCandidate &candidate, qint32 pid)
{
    const bool allComplete = std::all_of(observations.begin(), observations.end(), [](const auto &o) { return o.isComplete; });
    const auto fallback = [&](std::optional<QString> context) { return fallbackOf(candidate, allComplete, pid, std::move(context)); };
    const auto service = selectionService(candidate);

    QList<MeetingCallObservation> filtered;
    for (const auto &o : observations) {
        const bool codeOK = !candidate.code
                            || (!o.candidate.code && sameSurface(candidate, o.candidate) && o.state == MeetingCallState::Ended)
                            || (o.candidate.code && *o.candidate.code == *candidate.code);
        const bool serviceOK = !service || selectionService(o.candidate) == service;
        if (codeOK && serviceOK)
            filtered << o;
    }

    if (candidate.contextID) {
        for (const auto &o : filtered)
            if (o.contextID == candidate.contextID)
                return o;
        QList<MeetingCallObservation> q;
        for (const auto &o : filtered) {
            if (candidate.surface) {
                if (sameSurface(candidate, o.candidate)
                    && (o.state == MeetingCallState::Active || o.state == MeetingCallState::Ended))
                    q << o;
            } else if (o.state == MeetingCallState::Active && candidate.code && o.mainPID == candidate.mainPID) {
                q << o;
            }
        }
        return q.size() == 1 ? q.first() : fallback(candidate.contextID);
    }

    QList<MeetingCallObservation> active;
    for (const auto &o : filtered)
        if (o.state == MeetingCallState::Active)
            active << o;
    if (active.size() == 1) {
        const auto &o = active.first();
        if (!o.isComplete && candidate.kind == MeetingCatalog::Kind::Browser && !candidate.code)
            return fallback(std::nullopt);
        return o;
    }
    if (active.size() > 1 || filtered.isEmpty())
        return fallback(std::nullopt);
    for (const auto &o : filtered)
        if (o.state != MeetingCallState::Unknown)
            return o;
    return filtered.first();
}

MeetingCallObservation::Processes MeetingCallObservation::processes(const QString &bundleID, qint32 fallbackPID,
                                                                    const QList<RunningApplication> &running)
{
    Processes out;
    out.pid = fallbackPID;
    for (const auto &app : running)
        if (app.bundleID.compare(bundleID, Qt::CaseInsensitive) == 0) {
            out.pid = app.pid;
            break;
        }
    out.otherPIDs = BrowserMeetingTabReader::webAppProcessIDs(bundleID, running);
    return out;
}

MeetingCallObserver::MeetingCallObserver(std::shared_ptr<AXProviding> client, std::function<QList<RunningApplication>()> running)
    : m_client(std::move(client))
    , m_running(std::move(running))
    , m_executor(std::make_shared<SerialExecutor>(QStringLiteral(".ax.meetings")))
{
}

MeetingCallObserver::~MeetingCallObserver() = default;

namespace {

// Kept out of the coroutine: the job's captures live in an ordinary frame.
QFuture<QList<MeetingCallObservation>> runPass(SerialExecutor &executor, std::shared_ptr<AXProviding> client,
                                               MeetingCandidate candidate, MeetingCallObservation::Processes found,
                                               AXReadBudget budget)
{
    return executor.submit([client = std::move(client), candidate = std::move(candidate), found = std::move(found), budget] {
        std::optional<AppEngine> engine = browserEngine(candidate.bundleID);
        if (!engine && ApplicationTables::electronApps().contains(candidate.bundleID))
            engine = AppEngine::Electron;
        if (engine)
            if (const auto timeout = budget.nextCallTimeout())
                client->enableManualAccessibility(found.pid, *engine, *timeout);
        return MeetingCallObservation::scan(candidate, found.pid, found.otherPIDs, budget, *client);
    });
}

} // namespace

QCoro::Task<MeetingCallObservation> MeetingCallObserver::observe(MeetingCandidate candidate, AXReadBudget budget)
{
    const MeetingCallObservation::Processes found = MeetingCallObservation::processes(
        candidate.bundleID, candidate.mainPID.value_or(0), m_running ? m_running() : QList<RunningApplication>{});
    const QList<MeetingCallObservation> observations = co_await runPass(*m_executor, m_client, candidate, found, budget);
    co_return MeetingCallObservation::select(observations, candidate, found.pid);
}

} // namespace qh

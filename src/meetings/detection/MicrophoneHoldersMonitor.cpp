/*
 * Turns three triggers, the listener notices, a self-renewing timer and outside nudges, into calls
 * of one refresh(), which compares each reading with the last one published. The public entry
 * points only post work, so the state is changed on the monitor's own thread without locks.
 * m_timer doubles as the started flag: until doStart() has set it, refreshes do nothing.
 */
#include "meetings/detection/MicrophoneHoldersMonitor.h"

#include "core/Clock.h"
#include "meetings/detection/DetectionLogging.h"

#include <QPointer>

#include <chrono>

namespace qh {

namespace {

Duration seconds(double s)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

} // namespace

QString MicrophoneHoldersMonitor::reasonName(RefreshReason reason)
{
    switch (reason) {
    case RefreshReason::Start: return QStringLiteral("start");
    case RefreshReason::Notice: return QStringLiteral("notice");
    case RefreshReason::Poll: return QStringLiteral("poll");
    case RefreshReason::Nudge: return QStringLiteral("nudge");
    }
    return {};
}

MicrophoneHoldersMonitor::MicrophoneHoldersMonitor(std::shared_ptr<AudioClientSource> source,
                                                   AudioClientListeningFactory listeners, Resolver resolve,
                                                   Clock &clock, qint64 ownPID, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_listenersFactory(std::move(listeners))
    , m_resolve(std::move(resolve))
    , m_clock(clock)
    , m_ownPID(ownPID)
{
    // Queued signals carry their arguments through Qt's meta-type system, which has to know both
    // types.
    qRegisterMetaType<QList<qh::MicrophoneHolder>>();
    qRegisterMetaType<qh::MeetingAudioSnapshot>();
}

MicrophoneHoldersMonitor::~MicrophoneHoldersMonitor() = default;

void MicrophoneHoldersMonitor::start()
{
    // The call is queued even on the monitor's own thread, so isStarted() is still false when
    // start() returns.
    QMetaObject::invokeMethod(this, [this] { doStart(); }, Qt::QueuedConnection);
}

void MicrophoneHoldersMonitor::setRecording(bool recording)
{
    QMetaObject::invokeMethod(this, [this, recording] {
        // The flag is kept even before the start, when the refresh below returns at once; the
        // first real refresh then uses it.
        m_recording = recording;
        refresh(RefreshReason::Nudge);
    }, Qt::QueuedConnection);
}

void MicrophoneHoldersMonitor::nudge()
{
    QMetaObject::invokeMethod(this, [this] { refresh(RefreshReason::Nudge); }, Qt::QueuedConnection);
}

bool MicrophoneHoldersMonitor::isStarted() const
{
    return bool(m_timer);
}

double MicrophoneHoldersMonitor::currentPollInterval() const
{
    return m_pollInterval;
}

QSet<AudioObjectID> MicrophoneHoldersMonitor::watchedProcesses() const
{
    return m_watched;
}

void MicrophoneHoldersMonitor::doStart()
{
    if (m_timer)
        return;
    // Notifications arrive on the sound server's thread: they only post here.
    QPointer<MicrophoneHoldersMonitor> self(this);
    m_listeners = m_listenersFactory([self](AudioClientChange change) {
        if (MicrophoneHoldersMonitor *monitor = self.data())
            QMetaObject::invokeMethod(monitor, [self, change] {
                if (self)
                    self->listenerChanged(change);
            }, Qt::QueuedConnection);
    });
    // The factory may give no listeners; polling alone then keeps the state current.
    if (m_listeners)
        m_listeners->install();
    // The timer must exist before the first refresh, which would otherwise return without reading.
    restartTimer();
    refresh(RefreshReason::Start);
}

void MicrophoneHoldersMonitor::restartTimer()
{
    m_timer = m_clock.callAfter(seconds(m_pollInterval), this, [this] {
        // Re-arming comes first so that the refresh can still replace this timer when the interval
        // changes.
        restartTimer();
        refresh(RefreshReason::Poll);
    });
}

void MicrophoneHoldersMonitor::listenerChanged(const AudioClientChange &change)
{
    // The kind is noted before the pending check, so a device change 100 ms after a plain notice
    // is still handled by the refresh already due at 150 ms. Later notices do not extend that
    // wait.
    if (change.kind == AudioClientChange::Kind::Devices)
        m_devicesChanged = true;
    else if (change.kind == AudioClientChange::Kind::ServiceRestarted)
        m_serviceRestarted = true;
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    m_coalesce = m_clock.callAfter(150ms, this, [this] { coalescedRefresh(); });
}

void MicrophoneHoldersMonitor::coalescedRefresh()
{
    m_refreshPending = false;
    if (!m_timer)
        return;
    if (m_serviceRestarted) {
        m_serviceRestarted = false;
        m_devicesChanged = false;
        // Forgetting the old process objects matters because a partial read would otherwise carry
        // them over into the new watch list. Reinstalling covers the device change too, so that
        // flag is dropped.
        m_watched.clear();
        if (m_listeners)
            m_listeners->install();
    } else if (m_devicesChanged) {
        m_devicesChanged = false;
        if (m_listeners)
            m_listeners->refreshDevices();
    }
    refresh(RefreshReason::Notice);
}

double MicrophoneHoldersMonitor::pollInterval(const AudioClientSnapshot &snapshot, bool recording,
                                              const QList<MicrophoneHolder> &holders)
{
    if (recording || !snapshot.failures.isEmpty() || !holders.isEmpty())
        return 1.0;
    for (const AudioClient &c : snapshot.clients)
        if (!c.activityIsKnown)
            return 1.0;
    for (const auto &a : snapshot.applications)
        if (MeetingCatalog::app(a.bundleID))
            return 1.0;
    return 5.0;
}

void MicrophoneHoldersMonitor::refresh(RefreshReason reason)
{
    if (!m_timer)
        return;
    const AudioClientSnapshot s = m_source->read();

    QSet<AudioObjectID> watched;
    bool fullyRead = s.failures.isEmpty();
    for (const AudioClient &c : s.clients) {
        watched.insert(c.processObject);
        fullyRead = fullyRead && c.activityIsKnown;
    }
    // A partial read cannot prove that a process is gone, so the old ones stay watched. With {1,
    // 2} watched and {2, 3} read, the result is {1, 2, 3}; after a full read it is {2, 3}.
    if (!fullyRead)
        watched.unite(m_watched);
    m_watched = watched;
    if (m_listeners)
        m_listeners->watch(m_watched);

    const MeetingAudioSnapshot a = MeetingAudioSnapshot::make(s, m_lastSnapshot, qint32(m_ownPID), m_resolve);

    const double interval = pollInterval(s, m_recording, a.holders);
    // Restarting only on a change matters: if each refresh restarted the timer, frequent notices
    // could keep putting the poll off.
    if (interval != m_pollInterval) {
        m_pollInterval = interval;
        restartTimer();
    }

    QList<MicrophoneHolder> h;
    // This narrower list feeds holdersChanged(), while the interval above counts all holders,
    // including applications outside the catalogue.
    for (const MicrophoneHolder &holder : a.holders)
        if (holder.isRunningInput && MeetingCatalog::app(holder.bundleID))
            h << holder;
    const bool holdersChanged = h != m_last;

    bool snapshotChanged = false;
    // The first refresh always publishes a snapshot, even one without holders.
    if (!m_lastSnapshot || a.holders != m_lastSnapshot->holders || a.isComplete != m_lastSnapshot->isComplete
        || a.outputHosts != m_lastSnapshot->outputHosts) {
        snapshotChanged = true;
    } else {
        const bool unidentifiedChanged = a.hasUnidentifiedOutput != m_lastSnapshot->hasUnidentifiedOutput;
        // Returning here leaves the stored state as it was and skips both the log line and the
        // signals.
        if (!unidentifiedChanged && !holdersChanged)
            return;
        snapshotChanged = unidentifiedChanged;
    }

    m_last = h;
    m_lastSnapshot = a;
    QStringList kinds;
    for (const MicrophoneHolder &holder : a.holders)
        kinds << MeetingCatalog::kindName(holder.app.kind);
    qCInfo(lcMeetingDetection).noquote() << QStringLiteral("Audio activity: [%1] complete=%2 via %3")
                                                .arg(kinds.join(u','), a.isComplete ? QStringLiteral("true") : QStringLiteral("false"),
                                                     reasonName(reason));
    // The local flags hide the signals of the same name, hence `this->`. Holders are announced
    // before the snapshot.
    if (holdersChanged)
        Q_EMIT this->holdersChanged(h);
    if (snapshotChanged)
        Q_EMIT this->snapshotChanged(a);
}

} // namespace qh

#include "moc_MicrophoneHoldersMonitor.cpp"

#include "core/PerformanceSignposts.h"

#include <QElapsedTimer>

#include <atomic>

Q_LOGGING_CATEGORY(lcSignposts, "quillhaven.core.signposts", QtInfoMsg)

namespace qh::PerformanceSignposts {

namespace {

std::atomic<quint64> nextID{1};

qint64 nowNs()
{
    static const QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.nsecsElapsed();
}

} // namespace

bool enabled()
{
    return lcSignposts().isDebugEnabled();
}

void event(const char *name)
{
    if (enabled())
        qCDebug(lcSignposts).noquote() << QStringLiteral("event name=\"%1\"").arg(QLatin1String(name));
}

IntervalState begin(const char *name)
{
    IntervalState state;
    state.name = name;
    state.id = nextID.fetch_add(1, std::memory_order_relaxed);
    if (enabled()) {
        state.beganNs = nowNs();
        qCDebug(lcSignposts).noquote()
            << QStringLiteral("begin name=\"%1\" id=%2").arg(QLatin1String(name)).arg(state.id);
    }
    return state;
}

void end(IntervalState &state)
{
    const bool wasOpen = state.open;
    state.open = false;
    if (!enabled())
        return;
    const double ms = state.beganNs ? double(nowNs() - state.beganNs) / 1e6 : 0.0;
    qCDebug(lcSignposts).noquote() << QStringLiteral("end name=\"%1\" id=%2 durationMs=%3%4")
                                          .arg(QLatin1String(state.name))
                                          .arg(state.id)
                                          .arg(ms, 0, 'f', 3)
                                          .arg(wasOpen ? QString() : QStringLiteral(" [Error] Interval already ended"));
}

} // namespace qh::PerformanceSignposts

/*
 * Keeps the setting, the notifications and the process table in memory, so a test sets up a state
 * or failure through public fields and reads back the effects. The three fakes share nothing: a
 * write posts no notification, and a post reaches no observer.
 */
#pragma once

#include "input/FnSystemActionStores.h"

#include <QMap>

namespace qh::test {

// The "Fn usage" setting in memory, with switches for the failures the lease must survive.
class FakeFnPreferences final : public FnSystemActionPreferenceStoring {
public:
    FnSystemActionPreferenceValue value = FnSystemActionPreferenceValue::absent();
    bool refuseWrites = false;      // write() hands nothing over
    bool dropWrites = false;        // write() claims success but the value does not stick
    bool synchronizeFails = false;
    int writes = 0;
    std::optional<TextInputFnUsage> textInputHook;

    FnSystemActionPreferenceValue read() override { return value; }
    bool write(const FnSystemActionPreferenceValue &v) override
    {
        // Refused values leave both the stored value and the count alone: integer 3 is stored, 4
        // returns false.
        if (refuseWrites || v.kind == FnSystemActionPreferenceValue::Kind::Malformed
            || v.kind == FnSystemActionPreferenceValue::Kind::Unreadable
            || (v.kind == FnSystemActionPreferenceValue::Kind::Integer && (v.value < 0 || v.value > 3)))
            return false;
        // Counts dropped writes too, which tells them from refused ones.
        ++writes;
        if (!dropWrites)
            value = v;
        return true;
    }
    bool synchronize() override { return !synchronizeFails; }
    const std::optional<TextInputFnUsage> &textInput() const override { return textInputHook; }
};

class FakeFnNotifications final : public FnSystemActionNotificationServing {
public:
    std::function<void(std::optional<QString>)> handler;
    QStringList posts;
    void observe(std::function<void(std::optional<QString>)> h) override
    {
        // The first observer stays; later calls are ignored.
        if (!handler)
            handler = std::move(h);
    }
    void post(const QString &token) override { posts.append(token); }
    // Needs an earlier observe(): calling an empty std::function throws.
    void deliver(std::optional<QString> token) { handler(std::move(token)); }
};

class FakeProcessInspector final : public FnProcessInspecting {
public:
    QMap<qint32, FnProcessStartTime> startTimes;
    QMap<qint32, FnProcessObservation> observations;

    std::optional<FnProcessStartTime> startTime(qint32 pid) const override
    {
        if (!startTimes.contains(pid))
            return std::nullopt;
        return startTimes.value(pid);
    }
    FnProcessObservation inspect(qint32 pid) const override
    {
        // A pid of 0 or below gets a default observation, whereas an unlisted positive pid is
        // reported as NotRunning.
        if (pid <= 0)
            return {};
        return observations.value(pid, FnProcessObservation{FnProcessObservation::Kind::NotRunning, {}});
    }
};

} // namespace qh::test

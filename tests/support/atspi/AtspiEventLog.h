#pragma once

// What a screen reader hears from an application: the stand-in assistive technology
// (tests/support/atspi-listener) run with --print, its events read as they come. Its listening is
// also what makes the applications send their events on the accessibility bus at all.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <functional>
#include <vector>

namespace qh::test {

struct HeardEvent {
    QString type; // "object:state-changed:showing", "focus:"
    int detail1 = 0;
    qint64 pid = 0;
    QString role; // as AT-SPI spells it ("notification", "list item")
    QString name;
};

class AtspiEventLog {
public:
    AtspiEventLog() = default;
    ~AtspiEventLog();
    AtspiEventLog(const AtspiEventLog &) = delete;
    AtspiEventLog &operator=(const AtspiEventLog &) = delete;

    // Starts the listener and waits until it listens; empty then, else why not.
    QString start();

    // Runs the events until `match` accepts an event heard from process `pid` since the last
    // forget(), or `timeoutMs` has passed; true when one was heard.
    bool waitFor(qint64 pid, const std::function<bool(const HeardEvent &)> &match, int timeoutMs);
    // How many events heard from `pid` since the last forget() `match` accepts, once the events
    // have run for `settleMs` more (a notice heard once, not twice).
    int count(qint64 pid, const std::function<bool(const HeardEvent &)> &match, int settleMs);
    // The events heard so far from `pid`, for a failure's message.
    QString describe(qint64 pid);
    void forget();

    // An application learns that someone listens from the registry's signal, some time after
    // the listener registered: until then it sends nothing. Renames `probe` (a widget of this
    // process) until the listener hears the change, so that what the test does next is heard.
    bool waitUntilHeard(QObject *probe, int timeoutMs);

private:
    void read();

    QProcess m_process;
    QByteArray m_partial;
    std::vector<HeardEvent> m_heard;
    bool m_ready = false;
};

} // namespace qh::test

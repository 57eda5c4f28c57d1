#pragma once

#include "core/Clock.h"

#include <QObject>

#include <functional>
#include <memory>

namespace qh {

// The one window drag in progress: while it lasts, every move of the pointer with the left button
// held over one of our windows and the button's release reach the handler (the events still go
// on to their widgets). It ends on release, at the next drag's start, or 10 seconds after it began
// (moving does not extend it). Main thread; the window manager owns one.
class ScratchpadWindowDrag final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadWindowDrag)
public:
    static constexpr Duration limit = std::chrono::seconds(10);

    explicit ScratchpadWindowDrag(Clock &clock, QObject *parent = nullptr);
    ~ScratchpadWindowDrag() override;

    // `handler` receives false for a move and true for the release; `timedOut` runs at the limit.
    void begin(std::function<void(bool released)> handler, std::function<void()> timedOut);
    void end();
    bool isActive() const { return m_handler != nullptr; }
    // What the event monitor does for one event; tests call it directly.
    void deliver(bool released);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Clock &m_clock;
    std::function<void(bool)> m_handler;
    std::shared_ptr<void> m_timeout;
};

} // namespace qh

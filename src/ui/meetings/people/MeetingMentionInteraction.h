#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace qh {

// The popover state of one mention: a hover preview that opens 0.12 s after the pointer rests
// on the mention (the card for a linked mention, else the picker) and closes 0.24 s after it
// left both the mention and the popover, and a pinned panel that only an explicit close ends.
// At most one delayed change is pending; every hover change, pin and close cancels it first.
// Main thread; delays run on the injected clock.
class MeetingMentionInteraction : public QObject {
    Q_OBJECT
public:
    enum class Panel { card, picker, form };
    static constexpr Duration openDelay = std::chrono::milliseconds(120);
    static constexpr Duration closeDelay = std::chrono::milliseconds(240);

    explicit MeetingMentionInteraction(Clock &clock, QObject *parent = nullptr);

    std::optional<Panel> preview() const { return m_preview; }
    std::optional<Panel> pinned() const { return m_pinned; }
    // Pinned, else previewed.
    std::optional<Panel> shown() const { return m_pinned ? m_pinned : m_preview; }
    bool isOpen() const { return shown().has_value(); }
    bool hasPendingTransition() const { return bool(m_transition); }

    bool overLabel() const { return m_overLabel; }
    bool overPanel() const { return m_overPanel; }
    // Hover tracking: set, then re-plan (`linked`: the mention stands for a person now).
    void setOverLabel(bool over, bool linked);
    void setOverPanel(bool over, bool linked);

    // Re-plans the preview after a hover change.
    void update(bool linked);
    // Closes the popover; a pinned panel may give focus back to the mention's button.
    void close(bool restoringFocus);
    void pin(Panel panel);

    // Where focus returns after a pinned panel (the mention's button; held weakly).
    QWidget *anchor() const { return m_anchor; }
    void setAnchor(QWidget *anchor) { m_anchor = anchor; }

Q_SIGNALS:
    void changed();

private:
    void cancelTransition();
    void setState(std::optional<Panel> preview, std::optional<Panel> pinned);

    Clock &m_clock;
    std::optional<Panel> m_preview;
    std::optional<Panel> m_pinned;
    std::shared_ptr<void> m_transition;
    QPointer<QWidget> m_anchor;
    bool m_overLabel = false;
    bool m_overPanel = false;
};

} // namespace qh

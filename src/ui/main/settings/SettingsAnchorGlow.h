#pragma once

#include "shell/MainWindowRequests.h"
#include "core/Clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace qh {

class MenuBarManager;
class QHAnimator;

// Marks a settings row as the target of a deep link (`settingsFocus` of the menu-bar manager)
// and pulses a focusGlow highlight behind it when the focus names its anchor: up in 0.36 s, down
// over 2.04 s; under reduce motion full at once for 2.4 s. The highlight is a mouse-transparent
// layer under the row, 8 larger above and below and 12 left and right, in the nearest ancestor
// with room for it, so the row's controls stay usable. A pulse starts when the focus turns to the anchor (or when the row is built while
// it names it) and is cut short when it turns away. Owned by the row; main thread.
class SettingsAnchorGlow : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsAnchorGlow)
public:
    SettingsAnchorGlow(QWidget *row, SettingsAnchor anchor, MenuBarManager &focus,
                       Clock &clock = SystemClock::monotonic());
    ~SettingsAnchorGlow() override;

    SettingsAnchor anchor() const { return m_anchor; }
    QWidget *row() const { return m_row; }
    // The highlight's opacity now (0 to 1) and where it is heading.
    double glow() const;
    double glowTarget() const;
    bool isPulsing() const { return m_state != State::Idle; }
    QWidget *highlight() const { return m_layer; }

    // The row carrying `anchor` among `root`'s descendants, if any.
    static QWidget *rowFor(const QWidget *root, SettingsAnchor anchor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class State { Idle, Rising, Fading, Still };
    void follow();
    void place();
    void fade();

    QPointer<QWidget> m_row;
    SettingsAnchor m_anchor;
    QPointer<MenuBarManager> m_focus;
    Clock &m_clock;
    QPointer<QWidget> m_layer;
    // The widgets between the row and the highlight's parent, watched for moves.
    QList<QPointer<QWidget>> m_chain;
    QHAnimator *m_value = nullptr;
    bool m_matches = false;
    State m_state = State::Idle;
    std::shared_ptr<void> m_wait;
};

} // namespace qh

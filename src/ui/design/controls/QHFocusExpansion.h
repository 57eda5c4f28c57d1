#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace qh {

class QHHoverTracker;

// Decides when a compact input shows its expanded form: as soon as it counts as focused, and,
// once focus has left, for as long as the pointer stays over it (so its extra buttons can still
// be reached); it collapses when neither holds. The pointer alone never expands a collapsed
// control. The caller says what counts as focused, owns the expanded flag and animates the
// expanded form as it likes; this only writes the flag when the pointer enters or leaves and
// when the focus value changes.
class QHFocusExpansion : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHFocusExpansion)
public:
    // Attaches to `control` (as its child). The initial focus value does not sync by itself.
    QHFocusExpansion(QWidget *control, bool focused, bool expanded);

    // The rule: expanded when focused, or when already expanded and the pointer is inside.
    static bool wanted(bool focused, bool expanded, bool pointerInside)
    {
        return focused || (expanded && pointerInside);
    }

    bool isFocused() const { return m_focused; }
    // Syncs only when the value changes.
    void setFocused(bool focused);
    bool isExpanded() const { return m_expanded; }
    // The caller may set the flag itself at any time; it holds until the next sync.
    void setExpanded(bool expanded);
    bool pointerInside() const { return m_pointerInside; }
    // For a caller that learns of the pointer another way (and for tests).
    void setPointerInside(bool inside);

Q_SIGNALS:
    // Only for changes this object makes, not for setExpanded().
    void expandedChanged(bool expanded);

private:
    void sync();

    QHHoverTracker *m_hover;
    bool m_focused;
    bool m_expanded;
    bool m_pointerInside = false;
};

} // namespace qh

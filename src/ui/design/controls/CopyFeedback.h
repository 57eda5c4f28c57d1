#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHColor.h"

#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

namespace qh {

class QHAnimator;

// Remembers which item was copied last and forgets it 1.5 s later (on a clock that keeps counting
// across sleep). A new confirmation replaces the old one at once and restarts the hold; only the
// last confirmation's reset ever clears it. Identifiers are any comparable QVariant (a row's
// QUuid, say). Main thread only; a pending reset goes with the object.
class CopyFeedback : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CopyFeedback)
public:
    static constexpr Duration hold = std::chrono::milliseconds(1500);

    explicit CopyFeedback(QObject *parent = nullptr, Clock &clock = SystemClock::boot());
    ~CopyFeedback() override;

    // The item whose copy is being confirmed; invalid when none.
    QVariant confirmed() const { return m_confirmed; }
    bool isConfirmed(const QVariant &id) const { return m_confirmed.isValid() && m_confirmed == id; }

    // Call right after putting the item on the clipboard.
    void confirm(const QVariant &id);

Q_SIGNALS:
    void confirmedChanged(const QVariant &confirmed);

private:
    void setConfirmed(const QVariant &id);

    Clock &m_clock;
    QVariant m_confirmed;
    std::shared_ptr<void> m_reset;
};

// The copy button's glyph: the `copy` icon that, while copied, turns into a check mark whose
// outline draws itself. On copy the copy icon shrinks to 60 % and fades (spring150) while the
// check grows from 85 % and is revealed (copyConfirm); on reset the check fades and shrinks back
// (spring150) and the copy icon returns 0.08 s later (spring250). Under reduce motion both only
// cross-fade, the check drawn whole; under static rendering it switches at once. Hidden from
// assistive technologies: the button carries the label.
class QHCopyGlyph : public QWidget {
    Q_OBJECT
public:
    explicit QHCopyGlyph(bool isCopied = false, std::optional<double> size = std::nullopt, QWidget *parent = nullptr,
                         const Clock &clock = SystemClock::monotonic());

    bool isCopied() const { return m_copied; }
    void setCopied(bool copied);
    // Back to the copy icon at once, as a new glyph starts: for a glyph moved to another button.
    void resetUncopied();
    void setGlyphSize(std::optional<double> size);
    // The glyph's colour; none: the `foreground` token.
    void setColor(std::optional<QHDynamicColor> color);

    // What is drawn now.
    double effectiveSize() const;
    double copyOpacity() const;
    double copyScale() const;
    double checkOpacity() const;
    double checkScale() const;
    double checkReveal() const;
    // The check's line width: the environment's stroke for a 24-point icon, scaled to the size.
    double checkLineWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_copied;
    std::optional<double> m_size;
    std::optional<QHDynamicColor> m_color;
    QHAnimator *m_copyOpacity;
    QHAnimator *m_copyScale;
    QHAnimator *m_checkOpacity;
    QHAnimator *m_checkScale;
    QHAnimator *m_checkReveal;
};

} // namespace qh

#pragma once

#include "core/Clock.h"
#include "ui/design/controls/QHIconButton.h"

#include <optional>

namespace qh {

class QHFrameTimeline;

// An icon button whose glyph moves: it can stand turned, spin (one turn per period, still under
// static rendering) and hand over to a second glyph, the first fading out as the second fades
// in. The meetings home's gear and the upcoming card's sync button. Main thread.
class MeetingGlyphButton : public QHIconButton {
    Q_OBJECT
public:
    MeetingGlyphButton(QHIconName icon, const QString &label, const QHIconButtonStyle &style, QWidget *parent = nullptr,
                       const Clock &clock = SystemClock::monotonic());

    // The first glyph's turn in degrees, the spin included, as drawn now.
    double turn() const;
    void setTurn(double degrees);
    std::optional<double> spinPeriod() const { return m_spinPeriod; }
    void setSpinPeriod(std::optional<double> seconds);
    bool isSpinning() const;

    std::optional<QHIconName> secondGlyph() const { return m_second; }
    void setSecondGlyph(std::optional<QHIconName> icon);
    // 0: only the first glyph; 1: only the second.
    double secondAmount() const { return m_secondAmount; }
    void setSecondAmount(double amount);

    // What assistive technologies read as the button's value ("Loading", "Done"); empty for none.
    QString accessibleValue() const { return m_accessibleValue; }
    void setAccessibleValue(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool isStatic() const;

    double m_turn = 0;
    std::optional<double> m_spinPeriod;
    std::optional<QHIconName> m_second;
    double m_secondAmount = 0;
    QString m_accessibleValue;
    QHFrameTimeline *m_timeline;
};

} // namespace qh

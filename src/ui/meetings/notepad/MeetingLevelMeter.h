#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHIcon.h"

#include <QWidget>

namespace qh {

class QHAnimator;

// One audio level as a small icon and a 28-pixel bar; read by assistive technology as its label
// with "Sound" or "Silence". The host passes new levels; the bar moves to each with a quick
// critically damped spring (a short fade under reduce motion, none when drawn still). Main thread.
class MeetingLevelMeter final : public QWidget {
    Q_OBJECT
public:
    MeetingLevelMeter(QHIconName icon, const QString &label, QWidget *parent = nullptr,
                      const Clock &clock = SystemClock::monotonic());

    // (level + 60) / 60 in single precision, clamped to 0...1.
    static float fraction(float levelDBFS);
    static bool isSound(float levelDBFS) { return double(fraction(levelDBFS)) > 0.05; }

    float level() const { return m_level; }
    void setLevel(float levelDBFS);
    // The width of the bar's fill in pixels for the level; the one drawn now, on its way there.
    double fillWidth() const { return double(fraction(m_level)) * 28; }
    double drawnFillWidth() const;
    QHAnimator *motion() const { return m_motion; }
    QString accessibleValue() const;

    QSize sizeHint() const override { return QSize(14 + 4 + 28, 14); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHIconName m_icon;
    float m_level = -160;
    QHAnimator *m_motion;
};

} // namespace qh

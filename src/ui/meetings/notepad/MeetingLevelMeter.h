#pragma once

#include "ui/design/tokens/QHIcon.h"

#include <QWidget>

namespace qh {

// One audio level as a small icon and a 28-pixel bar; read by assistive technology as its label
// with "Sound" or "Silence". Holds no clock: the host passes new levels. Main thread.
class MeetingLevelMeter final : public QWidget {
    Q_OBJECT
public:
    MeetingLevelMeter(QHIconName icon, const QString &label, QWidget *parent = nullptr);

    // (level + 60) / 60 in single precision, clamped to 0...1.
    static float fraction(float levelDBFS);
    static bool isSound(float levelDBFS) { return double(fraction(levelDBFS)) > 0.05; }

    float level() const { return m_level; }
    void setLevel(float levelDBFS);
    // The width of the bar's fill in pixels.
    double fillWidth() const { return double(fraction(m_level)) * 28; }
    QString accessibleValue() const;

    QSize sizeHint() const override { return QSize(14 + 4 + 28, 14); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHIconName m_icon;
    float m_level = -160;
};

} // namespace qh

#pragma once

#include "core/Clock.h"

#include <QWidget>

namespace qh {

class AppDefaults;
class QHAnimator;
class QHButton;

// A miniature transcript card: a heading bar, two speakers' lines and a task. Decoration only,
// hidden from assistive technology; 120 by 78.
class MeetingsExploreIllustration : public QWidget {
    Q_OBJECT
public:
    explicit MeetingsExploreIllustration(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {120, 78}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The sidebar's invitation to the Meetings page: the illustration strip, "Explore Meetings",
// one line and "Take a Look". The first appearance with motion allowed draws a ripple round the
// card twice and records that it did, so it plays once per user. The card draws its ring into
// its own margin (kBleed on every side). Main thread.
class MeetingsExploreCard : public QWidget {
    Q_OBJECT
public:
    static inline const QString pulsedKey = QStringLiteral("Quillhaven.MeetingsExploreCardPulsed");
    static constexpr int kBleed = 8;

    explicit MeetingsExploreCard(AppDefaults &defaults, const Clock &clock = SystemClock::monotonic(), QWidget *parent = nullptr);

    QHButton *lookButton() const { return m_look; }
    // The ripple's progress, 0 before and 1 after (the ring is invisible at both ends).
    double pulse() const;
    bool isRippling() const;

Q_SIGNALS:
    void lookAround();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF cardRect() const;

    AppDefaults &m_defaults;
    QHAnimator *m_pulse;
    QHButton *m_look;
};

} // namespace qh

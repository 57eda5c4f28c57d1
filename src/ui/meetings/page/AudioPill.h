#pragma once

#include "core/Clock.h"

#include <QAbstractButton>
#include <QLocale>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class MeetingAudioPlayer;
class QHIconButton;
class QHPopoverAnchor;

// The playback position track: a 4-pixel capsule with the played part in the foreground colour
// (never shorter than a 4-pixel dot), on a 24-pixel hit area. A press is a drag of no length; the
// position follows the pointer through onChange and is committed once, on release. Assistive
// technology sees an adjustable "Position" whose steps move ten seconds and commit at once.
class AudioScrubber final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kStep = 10;

    explicit AudioScrubber(QWidget *parent = nullptr);

    void setPosition(double position, double duration);
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    // The time under x for a track `width` wide, clamped to 0...duration.
    static double timeAt(double x, double width, double duration);
    static double playedWidth(double position, double duration, double width);
    // The assistive step from the shown position, clamped.
    void adjust(bool increment);
    // Seeks to `seconds`, clamped to the recording, as an assistive setting of the value does.
    void commitTo(double seconds);

    std::function<void(double)> onChange;
    std::function<void(double)> onCommit;

    QSize sizeHint() const override { return {120, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double m_position = 0;
    double m_duration = 1;
    bool m_dragging = false;
};

// The meeting's playback control: play/pause, the track, "position / length" and the speed
// menu (1×, 1.25×, 1.5×, 2×). Redrawn four times a second while shown, since the player
// publishes no position of its own; a drag moves only what is shown until it is released. It
// never loads audio: the page does. Main thread.
class AudioPill final : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kRedraw = std::chrono::milliseconds(250);
    static const QList<float> &speeds();

    AudioPill(MeetingAudioPlayer &player, QWidget *parent = nullptr, Clock &clock = SystemClock::monotonic(),
              QLocale locale = QLocale());
    ~AudioPill() override;

    // "1×", "1,25×": the locale's digits, at most two decimals.
    static QString speedText(float rate, const QLocale &locale);
    // "02:05 / 42:10"; with the duration unchanged (even 0).
    static QString timeText(double position, double duration);
    // The duration the track stands for: at least a second.
    static double trackDuration(double duration);

    double shownPosition() const;
    const std::optional<double> &scrubbing() const { return m_scrubbing; }
    QHIconButton *playButton() const { return m_play; }
    AudioScrubber *scrubber() const { return m_scrubber; }
    QAbstractButton *speedButton() const { return m_speed; }
    QList<struct QHMenuItem> speedMenu() const;
    bool showsSpeed() const;
    void toggleSpeed();
    QString shownTimeText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void tick();

    QPointer<MeetingAudioPlayer> m_player;
    Clock &m_clock;
    QLocale m_locale;
    QHIconButton *m_play;
    AudioScrubber *m_scrubber;
    class AudioTimeText *m_time;
    QAbstractButton *m_speed;
    std::optional<double> m_scrubbing;
    // Hangs the speeds off their button: the menu follows it as it moves and leaves with it.
    QHPopoverAnchor *m_speedMenu;
    float m_menuRate = 1.0f; // what the open menu's rows were made for
    std::shared_ptr<void> m_tick;
};

// In the audio pill's place while a ready meeting's audio is still its raw tracks (their
// compressed audio not proven yet): a capsule of the same look that says the audio is kept and
// not compressed yet, and when it will be. Nothing plays meanwhile. Read as one static text, its
// title as the name and the when as the description.
class KeptAudioNotice final : public QWidget {
    Q_OBJECT
public:
    explicit KeptAudioNotice(QWidget *parent = nullptr);

    static QString title();
    static QString detail();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace qh

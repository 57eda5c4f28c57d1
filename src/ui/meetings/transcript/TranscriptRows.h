#pragma once

#include "core/Clock.h"
#include "ui/meetings/transcript/SpeakerLabel.h"

#include <QWidget>

namespace qh {

class QHButton;

// The head of a run: the speaker's label and the run's start time ("01:02:05"). Main thread.
class TranscriptRunHeader final : public QWidget {
    Q_OBJECT
public:
    TranscriptRunHeader(SpeakerLabel::Inputs label, MeetingDocument *document, double start, QWidget *parent = nullptr,
                        const Clock &clock = SystemClock::monotonic());

    SpeakerLabel *label() const { return m_label; }
    QString timeText() const { return m_time; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTime();

    SpeakerLabel *m_label;
    QString m_time;
    QWidget *m_timeText;
};

// The run's start time after the label, in caption type; read as text, as it is a text of the
// header's of its own.
class TranscriptRunTime final : public QWidget {
    Q_OBJECT
public:
    TranscriptRunTime(const QString &text, QWidget *parent);
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// A removed line, kept in its place: "Line removed · Restore", read as one element.
class RemovedLineRow final : public QWidget {
    Q_OBJECT
public:
    explicit RemovedLineRow(QWidget *parent = nullptr);

    QHButton *restoreButton() const { return m_restore; }

Q_SIGNALS:
    void restoreRequested();

private:
    QHButton *m_restore;
};

} // namespace qh

#pragma once

#include "core/Clock.h"
#include "ui/meetings/transcript/MeetingProcessingStatus.h"

#include <QLocale>
#include <QTimeZone>
#include <QWidget>

class QVBoxLayout;

namespace qh {

class Pasteboard;
class QHButton;
class QHRollingText;

// The card that stands in for a meeting's notes (or transcript) while they are not there: what
// is happening, the processing steps, "Try Again" or "Write the Notes", and while recording the
// recap of the series' previous meeting. A pure presentation of its status, rebuilt whenever
// the page hands it a new one; it changes nothing and only reports the two presses. Main thread.
class MeetingProcessingCard final : public QWidget {
    Q_OBJECT
public:
    // `clipboard` takes a copy of the recap's selected words (none: the recap cannot be selected).
    explicit MeetingProcessingCard(MeetingProcessingStatus status, QWidget *parent = nullptr,
                                   Clock &clock = SystemClock::monotonic(), QLocale locale = QLocale(),
                                   QTimeZone zone = QTimeZone::systemTimeZone(), Pasteboard *clipboard = nullptr);

    void setStatus(MeetingProcessingStatus status);
    const MeetingProcessingStatus &status() const { return m_status; }
    QHButton *retryButton() const { return m_retry; }
    QHButton *writeNotesButton() const { return m_write; }

Q_SIGNALS:
    void retryRequested();
    void writeNotesRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    MeetingProcessingStatus m_status;
    Clock &m_clock;
    QLocale m_locale;
    QTimeZone m_zone;
    Pasteboard *m_clipboard;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    QHRollingText *m_caption = nullptr; // kept across rebuilds so the number rolls
    QHButton *m_retry = nullptr;
    QHButton *m_write = nullptr;
};

// One line of the progress list: indicator and title, read as one element, the title with its
// state ("Done", "In progress", "Waiting") as the value.
class MeetingProcessingStepRow final : public QWidget {
    Q_OBJECT
public:
    MeetingProcessingStepRow(const MeetingProcessingStatus::Step &step, Clock &clock, QWidget *parent = nullptr);

    const MeetingProcessingStatus::Step &step() const { return m_step; }

private:
    MeetingProcessingStatus::Step m_step;
};

// The banner over notes that are being written again, saying what happens to those shown.
class MeetingNotesRewriteStatus final : public QWidget {
    Q_OBJECT
public:
    // `aiUnavailable`: the availability answer's reason, empty while the AI can be used.
    explicit MeetingNotesRewriteStatus(MeetingNotesService::Activity activity, QWidget *parent = nullptr,
                                       Clock &clock = SystemClock::monotonic(), QString aiUnavailable = {});

    void setActivity(MeetingNotesService::Activity activity, const QString &aiUnavailable = {});
    QHButton *retryButton() const { return m_retry; }
    // The line under the message that says why (MeetingNotesRewriteStatusRules::reason); none
    // without one.
    QWidget *reasonLabel() const { return m_reason; }

Q_SIGNALS:
    void retryRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    MeetingNotesService::Activity m_activity;
    QString m_aiUnavailable;
    Clock &m_clock;
    QWidget *m_content = nullptr;
    QHButton *m_retry = nullptr;
    QWidget *m_reason = nullptr;
};

} // namespace qh

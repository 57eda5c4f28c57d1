#pragma once

#include "core/Clock.h"
#include "ui/meetings/transcript/MeetingProcessingStatus.h"

#include <QLocale>
#include <QTimeZone>
#include <QWidget>

class QVBoxLayout;

namespace qh {

class QHNoticeAnnouncement;
class ListText;
class MeetingProcessingStepRow;
class Pasteboard;
class QHButton;
class QHRollingText;
class QHSpinner;

// The card that stands in for a meeting's notes (or transcript) while they are not there: what
// is happening, the processing steps, "Try Again", "Open Settings…" or "Write the Notes", and
// while recording the recap of the series' previous meeting. A pure presentation of its status:
// a new one updates the parts in place, so a button held down, the focus and a selection in the
// recap stay while the page publishes; it changes nothing and only reports the presses. Main
// thread.
class MeetingProcessingCard final : public QWidget {
    Q_OBJECT
public:
    // `clipboard` takes a copy of the recap's selected words (none: the recap cannot be selected).
    explicit MeetingProcessingCard(MeetingProcessingStatus status, QWidget *parent = nullptr,
                                   Clock &clock = SystemClock::monotonic(), QLocale locale = QLocale(),
                                   QTimeZone zone = QTimeZone::systemTimeZone(), Pasteboard *clipboard = nullptr);

    void setStatus(MeetingProcessingStatus status);
    const MeetingProcessingStatus &status() const { return m_status; }
    // The buttons while the status shows them; none otherwise.
    QHButton *retryButton() const;
    QHButton *openSettingsButton() const;
    QHButton *writeNotesButton() const;

Q_SIGNALS:
    void retryRequested();
    // Settings › AI Enhancement, where what failed the notes is set.
    void openSettingsRequested();
    void writeNotesRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply(const MeetingProcessingStatus *before);
    void updateSteps(const MeetingProcessingStatus *before);
    void updateRecap();
    // The title and the sentences under it, as a reader hears them.
    QString spokenWords() const;

    MeetingProcessingStatus m_status;
    Clock &m_clock;
    QLocale m_locale;
    QTimeZone m_zone;
    Pasteboard *m_clipboard;
    ListText *m_title;
    ListText *m_subtitle;
    ListText *m_failureReason;
    ListText *m_waitReason;
    QWidget *m_steps;
    QHRollingText *m_caption; // its number rolls from one step to the next
    QList<MeetingProcessingStepRow *> m_stepRows;
    QWidget *m_buttons;
    QHButton *m_openSettings;
    QHButton *m_retry;
    QHButton *m_write;
    QWidget *m_recap;
    ListText *m_recapCaption;
    QList<QWidget *> m_recapRows;
    std::vector<MeetingProcessingStatus::RecapItem> m_recapItems;
    QHNoticeAnnouncement *m_heard = nullptr;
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
    // `aiUnavailable`: the availability answer's reason, empty while the AI can be used;
    // `aiMendedInSettings`: what it says is set in Settings › AI Enhancement.
    explicit MeetingNotesRewriteStatus(MeetingNotesService::Activity activity, QWidget *parent = nullptr,
                                       Clock &clock = SystemClock::monotonic(), QString aiUnavailable = {},
                                       bool aiMendedInSettings = false);

    void setActivity(MeetingNotesService::Activity activity, const QString &aiUnavailable = {}, bool aiMendedInSettings = false);
    // The buttons and the reason line while shown; none while hidden.
    QHButton *retryButton() const;
    QHButton *openSettingsButton() const;
    // The line under the message that says why (MeetingNotesRewriteStatusRules::reason); none
    // without one.
    QWidget *reasonLabel() const;

Q_SIGNALS:
    void retryRequested();
    void openSettingsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    MeetingNotesService::Activity m_activity;
    QString m_aiUnavailable;
    bool m_aiMendedInSettings = false;
    Clock &m_clock;
    QHSpinner *m_spinner = nullptr;
    QWidget *m_icon = nullptr; // the indicator's icon when it is no spinner
    ListText *m_message = nullptr;
    ListText *m_reason = nullptr;
    QHButton *m_retry = nullptr;
    QHButton *m_openSettings = nullptr;
    QHNoticeAnnouncement *m_heard = nullptr;
};

} // namespace qh

#pragma once

#include "meetings/coordinator/MeetingNotice.h"
#include "shell/DictationState.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/widget/model/WidgetMeetingPillState.h"
#include "ui/widget/model/WidgetMetrics.h"
#include "ui/widget/model/WidgetNotification.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>

#include <memory>
#include <optional>

namespace qh {

class Clock;

// The one thing the widget shows at a time.
struct WidgetPresentationState {
    enum class Kind { processing, card, meeting, idle, idleHover, recordingHeld, recordingButtoned, error, success };
    Kind kind = Kind::idle;
    QString label;                                 // processing
    std::optional<WidgetNotification> card;        // card
    std::optional<WidgetMeetingPillState> meeting; // meeting
    bool isHovering = false;                       // meeting

    static WidgetPresentationState of(Kind kind) { WidgetPresentationState s; s.kind = kind; return s; }
    static WidgetPresentationState processing(const QString &label) { auto s = of(Kind::processing); s.label = label; return s; }
    static WidgetPresentationState showing(const WidgetNotification &n) { auto s = of(Kind::card); s.card = n; return s; }
    static WidgetPresentationState meetingPill(const WidgetMeetingPillState &m, bool hovering)
    {
        auto s = of(Kind::meeting);
        s.meeting = m;
        s.isHovering = hovering;
        return s;
    }
    bool operator==(const WidgetPresentationState &) const = default;

    // The pill's form; none for a card.
    std::optional<FloatingWidgetMetrics::PillKind> pillKind() const;
};

// Everything the presentation rule reads, from the dictation, the widget state and the view.
struct WidgetPresentationInputs {
    DictationPhase phase = DictationPhase::Idle;
    DeliveryState deliveryState;
    bool isRecordingHeldByHotkey = false;
    qint64 feedbackSerial = 0;
    std::optional<WidgetNotification> meetingNotice;
    std::optional<WidgetNotification> localNotice;
    std::optional<WidgetMeetingPillState> meetingPill;
    bool isHovering = false;
    std::optional<qint64> finishedSuccessSerial;
    std::optional<qint64> finishedErrorSerial;

    // The feedback on screen: only while the delivery state shows one.
    std::optional<InsertionFeedback> currentFeedback() const;
};

// Whether the success flash (the error flash) of the current feedback has yet to finish.
bool isShowingSuccess(const WidgetPresentationInputs &inputs);
bool isShowingError(const WidgetPresentationInputs &inputs);
// The presentation rule: a running or just-finished dictation first, then the meeting notice, the
// local notice, the meeting pill and the resting pill.
WidgetPresentationState choosePresentationState(const WidgetPresentationInputs &inputs);

// The fixed look and wording of the widget's three small control buttons.
struct WidgetRecordingControlPresentation {
    QString symbolName;
    std::optional<QHIconName> icon;
    QString accessibilityLabel;
    QString tooltip;
    bool operator==(const WidgetRecordingControlPresentation &) const = default;

    static const WidgetRecordingControlPresentation &cancelRecording();
    static const WidgetRecordingControlPresentation &finishRecording();
    static const WidgetRecordingControlPresentation &stopNotes();
};

// The meeting notice catalogue: the card for every notice the meeting coordinator raises.
WidgetNotification meetingNoticeCard(const meetings::MeetingNotice &notice, const QDateTime &now);
// Parts of it, for their own tests.
qint64 maximumLengthMinutes(double remainingSeconds);
QString calendarTimeText(const QDateTime &startsAt, const QDateTime &now, const QLocale &locale = QLocale());
// "in 5 minutes", "tomorrow": the locale's relative phrase, with its named days.
QString relativeTimeText(const QDateTime &date, const QDateTime &now, const QLocale &locale = QLocale());
QString fittedNotesReadyTitle(const QString &title);

// The two flash timers of the widget's root: a successful delivery shows the success form for
// 0.9 s, an error feedback the error form for 0.5 s before its card; each records the serial of
// the feedback whose flash finished. A newer feedback cancels the older timer. Main thread.
class WidgetFlashTimers : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds successDuration{900};
    static constexpr std::chrono::milliseconds errorDuration{500};

    explicit WidgetFlashTimers(Clock &clock, QObject *parent = nullptr);
    ~WidgetFlashTimers() override;

    std::optional<qint64> finishedSuccessSerial() const { return m_finishedSuccess; }
    std::optional<qint64> finishedErrorSerial() const { return m_finishedError; }

    // Call when the feedback serial changes (not for the value present when the view appears).
    void feedbackSerialChanged(const std::optional<InsertionFeedback> &feedback, qint64 serial);

Q_SIGNALS:
    void finishedSerialsChanged();
    // A success began: the view announces "Pasted".
    void successAnnounced(const QString &announcement);

private:
    Clock &m_clock;
    std::optional<qint64> m_finishedSuccess;
    std::optional<qint64> m_finishedError;
    std::shared_ptr<void> m_successTask;
    std::shared_ptr<void> m_errorTask;
};

} // namespace qh

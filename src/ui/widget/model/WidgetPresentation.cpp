/*
 * Reduces dictation, delivery and meeting state to the one thing the widget displays.
 * choosePresentationState reads a snapshot of inputs and returns a state by fixed precedence,
 * asking isShowingSuccess and isShowingError whether a flash is still due. They compare the
 * current feedback's serial with the last finished ones, which WidgetFlashTimers records before
 * signalling that the rule's outcome may have changed. meetingNoticeCard works apart from this and
 * turns a meeting notice into a card of the type the rule takes as input.
 */
#include "ui/widget/model/WidgetPresentation.h"

#include "core/FileSizeText.h"
#include "core/IcuFormat.h"
#include "ui/design/controls/QHCountText.h"

#include "core/Clock.h"
#include "core/OutsideLinks.h"
#include "core/StoredJson.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>
#include <limits>

namespace qh {

namespace {

// One translation context serves every text here, the control buttons' included. Changing the
// string would detach existing translations from their texts.
QString tr(const char *text) { return QCoreApplication::translate("WidgetNotification", text); }
// Singular and plural as two texts, so the English reads right without a translation file.
QString trn(const char *one, const char *many, qint64 n) { return countText(n, tr(one), tr(many)); }

using Kind = WidgetPresentationState::Kind;
using PillKind = FloatingWidgetMetrics::PillKind;

// Hovering is stored inside the meeting state but picks a separate kind for the idle pill. A
// meeting pill therefore wins over both idle forms.
WidgetPresentationState restingState(const WidgetPresentationInputs &in)
{
    if (in.meetingPill)
        return WidgetPresentationState::meetingPill(*in.meetingPill, in.isHovering);
    return WidgetPresentationState::of(in.isHovering ? Kind::idleHover : Kind::idle);
}

} // namespace

std::optional<PillKind> WidgetPresentationState::pillKind() const
{
    // Indexed by the numeric value of Kind, so the entries must keep the order of the enum. For
    // example card is 1 and finds nullopt, and success is 8 and finds the last entry. A kind added
    // to the enum needs its entry at the same position, or later kinds get the wrong form and the
    // last one reads past the end.
    static constexpr std::optional<PillKind> table[] = {
        PillKind::processing, std::nullopt,          PillKind::meeting, PillKind::idle,    PillKind::idleHover,
        PillKind::recordingHeld, PillKind::recordingButtoned, PillKind::error, PillKind::success,
    };
    return table[static_cast<size_t>(kind)];
}

std::optional<InsertionFeedback> WidgetPresentationInputs::currentFeedback() const
{
    // Callers can test the returned optional alone, because the feedback field is read only when
    // the kind says it applies.
    if (deliveryState.kind != DeliveryState::Kind::Feedback)
        return std::nullopt;
    return deliveryState.feedback;
}

// A flash counts as running until its own serial is recorded as finished. With feedbackSerial 8
// and finished serial 7 it still shows; once the timer stores 8 it ends. An unset finished serial
// differs from any number, so the first flash shows too.
bool isShowingSuccess(const WidgetPresentationInputs &in)
{
    const auto feedback = in.currentFeedback();
    return feedback && feedback->isSuccess() && in.finishedSuccessSerial != in.feedbackSerial;
}

bool isShowingError(const WidgetPresentationInputs &in)
{
    const auto feedback = in.currentFeedback();
    if (!feedback)
        return false;
    // Severity is known only through the card, so feedback that yields no card is never an error
    // here.
    const auto card = WidgetNotification::fromFeedback(*feedback);
    return card && card->severity == WidgetNotification::Severity::error && in.finishedErrorSerial != in.feedbackSerial;
}

// The first match wins, so the order of these tests is the precedence itself. The function keeps
// no state: the same inputs give the same result, and the end of a flash shows up only through the
// finished serials.
WidgetPresentationState choosePresentationState(const WidgetPresentationInputs &in)
{
    // Each path in this block returns, so feedback hides a recording in progress and all notices
    // until the delivery state leaves Feedback.
    if (const auto feedback = in.currentFeedback()) {
        const auto card = WidgetNotification::fromFeedback(*feedback);
        // Feedback without a card has nothing to show after its flash, so the widget goes straight
        // to the resting pill although the delivery state still holds the feedback.
        if (!card)
            return isShowingSuccess(in) ? WidgetPresentationState::of(Kind::success) : restingState(in);
        // An error passes through two forms with the same feedback: first the error pill, then,
        // once the finished serial matches, its card. Cards of other severities appear at once.
        return isShowingError(in) ? WidgetPresentationState::of(Kind::error) : WidgetPresentationState::showing(*card);
    }
    // Inserting, transcribing and enhancing share one label, so the pill doesn't change its text
    // between these steps.
    if (in.deliveryState.kind == DeliveryState::Kind::Inserting || in.phase == DictationPhase::Transcribing
        || in.phase == DictationPhase::Enhancing)
        return WidgetPresentationState::processing(tr("Transcribing"));
    // The hotkey flag matters only in this phase; it chooses between the two recording forms.
    if (in.phase == DictationPhase::Recording)
        return WidgetPresentationState::of(in.isRecordingHeldByHotkey ? Kind::recordingHeld : Kind::recordingButtoned);
    if (in.meetingNotice)
        return WidgetPresentationState::showing(*in.meetingNotice);
    if (in.localNotice)
        return WidgetPresentationState::showing(*in.localNotice);
    return restingState(in);
}

const WidgetRecordingControlPresentation &WidgetRecordingControlPresentation::cancelRecording()
{
    // Built on the first call and kept for the life of the process. The texts are translated at
    // that moment, so a translator installed later doesn't change them; the same holds for the two
    // functions below.
    static const WidgetRecordingControlPresentation value{QStringLiteral("xmark"), QHIconName::x, tr("Cancel recording"), tr("Cancel")};
    return value;
}

const WidgetRecordingControlPresentation &WidgetRecordingControlPresentation::finishRecording()
{
    static const WidgetRecordingControlPresentation value{QStringLiteral("checkmark"), QHIconName::check, tr("Finish recording"),
                                                          tr("Finish and paste")};
    return value;
}

const WidgetRecordingControlPresentation &WidgetRecordingControlPresentation::stopNotes()
{
    // This control has no QHIconName, so whoever draws it must handle an empty icon and go by the
    // symbol name.
    static const WidgetRecordingControlPresentation value{QStringLiteral("stop.fill"), std::nullopt, tr("Stop Notes"), tr("Stop Notes")};
    return value;
}

// ---- Meeting notices ----------------------------------------------------------------------------

qint64 maximumLengthMinutes(double remainingSeconds)
{
    // The coordinator never passes a non-finite or huge value; if one came, converting it would be
    // undefined, so it is clamped.
    if (!std::isfinite(remainingSeconds))
        return remainingSeconds > 0 ? std::numeric_limits<qint32>::max() : 1;
    // Rounds to the nearest minute with a floor of 1, so the card never says 0 minutes. 89 seconds
    // give 1.48 and so 1, 90 give 1.5 and so 2, and a negative value gives 1.
    const double minutes = std::round(remainingSeconds / 60.0);
    if (minutes < 2)
        return 1;
    // The limit is compared as a double before the cast, since converting a double beyond the
    // integer's range is undefined.
    return minutes >= double(std::numeric_limits<qint32>::max()) ? std::numeric_limits<qint32>::max() : qint64(minutes);
}

QString relativeTimeText(const QDateTime &date, const QDateTime &now, const QLocale &locale)
{
    // The unit is picked here; the phrase, with the locale's own words for "tomorrow", is ICU's.
    const auto phrase = [&locale](double offset, intl::RelativeUnit unit) {
        return intl::relativePhrase(offset, unit, locale, intl::RelativePresentation::Named);
    };
    // Negative when the date has passed; the first branch then clamps it to 0, so a past date
    // reads like the present moment.
    const qint64 seconds = now.secsTo(date);
    if (seconds < 60)
        return phrase(double(std::max<qint64>(seconds, 0)), intl::RelativeUnit::Second);
    // The unit is chosen from the unrounded seconds and the number is rounded afterwards. 90
    // seconds become 2 minutes, and 3599 seconds become 60 minutes, not 1 hour.
    if (seconds < 3600)
        return phrase(double(std::llround(seconds / 60.0)), intl::RelativeUnit::Minute);
    // The same rounding applies here: 5400 seconds become 2 hours, and 86399 seconds become 24
    // hours, not 1 day.
    if (seconds < 86400)
        return phrase(double(std::llround(seconds / 3600.0)), intl::RelativeUnit::Hour);
    // Days are counted by calendar date, not in blocks of 24 hours, to suit named days. From
    // Monday 23:00 to Wednesday 01:00 is 26 hours but 2 days. The floor of 1 covers two values
    // with the same date, which is possible on a 25-hour day or across time zones.
    return phrase(double(std::max<qint64>(now.date().daysTo(date.date()), 1)), intl::RelativeUnit::Day);
}

QString calendarTimeText(const QDateTime &startsAt, const QDateTime &now, const QLocale &locale)
{
    // Exactly 30 seconds ahead already counts as starting now, as does any start in the past. At
    // 31 seconds the relative phrase is still used.
    if (now.msecsTo(startsAt) > 30000)
        return tr("Starts %1").arg(relativeTimeText(startsAt, now, locale));
    return tr("Starting now");
}

QString fittedNotesReadyTitle(const QString &title)
{
    // The room depends on the button's text, so this must stay the same word as the action title
    // of the NotesReady card.
    const double room = WidgetNotification::condensedTitleRoom(tr("Open"));
    // The same wrapper goes to the fitting and builds the final text, so the title is fitted
    // within the wording that is shown and the prefix stays whole.
    const auto whole = [](const QString &t) { return tr("Notes ready: %1").arg(t); };
    return whole(WidgetNotification::fittedText(title, room, whole));
}

// Sets common defaults, then lets the notice's kind fill in the card through small helpers that
// write to the local n. Actions only describe what a button asks for; nothing is carried out here.
WidgetNotification meetingNoticeCard(const meetings::MeetingNotice &notice, const QDateTime &now)
{
    using MK = meetings::MeetingNotice::Kind;
    using AK = meetings::MeetingNoticeAction::Kind;
    using Variant = WidgetNotification::Variant;
    WidgetNotification n;
    n.severity = WidgetNotification::Severity::neutral;
    // High is the default; the cases for less pressing notices lower it to medium after their set
    // call.
    n.announcementPriority = WidgetNotification::priorityHigh;
    // Overwrites the whole id, so a case that adds a meeting's id must append it after this call.
    const auto set = [&n](const char *id, Variant variant, const char *symbol, const QString &title) {
        n.id = QString::fromLatin1(id);
        n.variant = variant;
        n.symbol = QString::fromLatin1(symbol);
        n.title = title;
    };
    const auto action = [&n](const meetings::MeetingNoticeAction &a, const QString &title) {
        n.action = WidgetNotification::Action::forMeeting(a);
        n.actionTitle = title;
    };
    const auto secondary = [&n](const meetings::MeetingNoticeAction &a, const QString &title) {
        n.secondaryAction = WidgetNotification::Action::forMeeting(a);
        n.secondaryActionTitle = title;
    };
    // Closing has no title, only the action it sends. Kinds that don't call this leave closeAction
    // as the card's default.
    const auto close = [&n](const meetings::MeetingNoticeAction &a) { n.closeAction = WidgetNotification::Action::forMeeting(a); };
    const auto of = meetings::MeetingNoticeAction::of;
    const QString anotherTime = tr("Another Time");

    // There is no default label, so a compiler can warn about a kind without a case. Such a kind
    // would return a card without id or title.
    switch (notice.kind) {
    case MK::Detected:
        set("meeting-detected", Variant::standard, "video.circle",
            notice.title ? *notice.title : (notice.weak ? tr("In a call?") : tr("Meeting detected")));
        n.body = tr("Take notes of this call?");
        action(of(AK::TakeNotes), tr("Take Notes"));
        close(of(AK::NotNow));
        break;
    // The second button and the close both send NotNow, so putting the card away means the same as
    // choosing another time.
    case MK::Introduction:
        set("meeting-introduction", Variant::standard, "video.circle", tr("New: notes for your meetings"));
        n.body = tr("Quillhaven transcribes this call on your computer and writes the notes.");
        action(of(AK::TakeNotes), tr("Take Notes"));
        secondary(of(AK::NotNow), anotherTime);
        close(of(AK::NotNow));
        break;
    case MK::Countdown:
        set("meeting-countdown", Variant::condensed, "record.circle", tr("Taking notes in a few seconds"));
        action(of(AK::CancelCountdown), tr("Cancel"));
        break;
    case MK::Finishing:
        set("meeting-finishing", Variant::condensed, "phone.down", tr("The call ended. Finishing the notes…"));
        action(of(AK::KeepGoing), tr("Keep Going"));
        break;
    // One kind gives two cards with different ids, chosen by the reason. The 10 minutes are fixed
    // text and aren't read from the notice, so they must match the limit used where silence is
    // detected.
    case MK::UncertainEnd: {
        const bool silence = notice.reason == MeetingEndUncertainty::Silence;
        set(silence ? "meeting-silence" : "meeting-uncertain-end", Variant::standard, "waveform.slash", tr("Still in the meeting?"));
        n.body = silence ? tr("Nobody has spoken in 10 minutes. Recording continues until you stop it.")
                         : tr("The call status is unclear. Recording continues until you stop it.");
        action(of(AK::KeepGoing), tr("Keep Going"));
        secondary(of(AK::Stop), tr("Stop Notes"));
        // Closing counts as keeping on, so the recording is stopped only by the button that says
        // so.
        close(of(AK::KeepGoing));
        break;
    }
    case MK::DifferentCall: {
        set("meeting-different-call", Variant::standard, "video.circle", tr("A different call started"));
        n.body = notice.title ? tr("Finish these notes and start new notes for “%1”?").arg(*notice.title)
                              : tr("Finish these notes and start new notes for this call?");
        // The button hands back the call the card is about.
        meetings::MeetingNoticeAction startNew = of(AK::FinishAndStartNew);
        // Without the candidate the action would carry only its kind, not which call to start
        // notes for.
        startNew.candidate = notice.candidate;
        action(startNew, tr("Start New Notes"));
        secondary(of(AK::KeepGoing), tr("Keep Going"));
        close(of(AK::KeepGoing));
        break;
    }
    // The remaining seconds become whole minutes first: 290 give 4.83 and so "5 minutes". The 30
    // in the button is label text, and only the kind is passed for the action.
    case MK::MaximumLengthWarning:
        set("meeting-maximum-length", Variant::condensed, "clock",
            trn("Notes stop in %1 minute", "Notes stop in %1 minutes", maximumLengthMinutes(notice.seconds)));
        action(of(AK::AddTime), tr("Add 30 Minutes"));
        break;
    case MK::StartedByMistake:
        set("meeting-mistake-", Variant::standard, "questionmark.circle", tr("Started by mistake?"));
        // The meeting's id makes the card's id unique to that meeting, so cards about two meetings
        // can be told apart.
        n.id += json::uuidText(notice.meetingID);
        n.body = tr("Hardly anything was said in this meeting.");
        action(meetings::MeetingNoticeAction::forMeeting(AK::Keep, notice.meetingID), tr("Keep"));
        secondary(meetings::MeetingNoticeAction::forMeeting(AK::Discard, notice.meetingID), tr("Discard"));
        // Closing keeps the meeting; discarding takes the explicit second button.
        close(meetings::MeetingNoticeAction::forMeeting(AK::Keep, notice.meetingID));
        break;
    case MK::NotesReady:
        set("meeting-ready-", Variant::condensed, "note.text",
            notice.title && !notice.title->isEmpty() ? fittedNotesReadyTitle(*notice.title) : tr("Your notes are ready"));
        n.id += json::uuidText(notice.meetingID);
        n.severity = WidgetNotification::Severity::success;
        action(meetings::MeetingNoticeAction::forMeeting(AK::Open, notice.meetingID), tr("Open"));
        n.announcementPriority = WidgetNotification::priorityMedium;
        break;
    case MK::CalendarReminder: {
        const QString title = notice.title.value_or(QString());
        set("meeting-reminder", Variant::standard, "calendar", title.isEmpty() ? tr("A meeting starts soon") : title);
        // Worked out once from now, so the card doesn't count down by itself and has to be built
        // again for a newer text.
        const QString time = calendarTimeText(notice.startsAt, now);
        // The tasks follow the time as a second sentence, for example "Starts in 5 minutes. 2
        // tasks open from last time." With zero tasks the time stands alone.
        n.body = notice.openTasks > 0 ? time + QStringLiteral(". ") + trn("%1 task open from last time.", "%1 tasks open from last time.", notice.openTasks) : time;
        // The link comes from a calendar event: only one the join opens (https) becomes a button.
        if (notice.link && mayOpenOutsideLink(*notice.link))
            action(meetings::MeetingNoticeAction::join(*notice.link, notice.takesNotes), notice.takesNotes ? tr("Join and Take Notes") : tr("Join"));
        close(of(AK::Dismiss));
        n.announcementPriority = WidgetNotification::priorityMedium;
        break;
    }
    // Both branches use the same id, so a failed download and the first request are one card in
    // two wordings. The size is named only when the notice carries it.
    case MK::ModelsNeeded:
        if (notice.downloadFailed) {
            // The last try stopped (offline, most often): what failed and what to do.
            set("meeting-models-needed", Variant::standard, "arrow.down.circle", tr("The download for meeting notes didn’t finish"));
            n.body = tr("Check your internet connection, then try again. It continues from where it stopped.");
            action(of(AK::DownloadModels), tr("Try Again"));
        } else {
            set("meeting-models-needed", Variant::standard, "arrow.down.circle", tr("Meeting notes need a download first"));
            n.body = notice.bytes ? tr("A one-time download of %1. After that, notes work without internet.")
                                        .arg(fileSizeText(*notice.bytes))
                                  : tr("A one-time download. After that, notes work without internet.");
            action(of(AK::DownloadModels), tr("Download"));
        }
        secondary(of(AK::Dismiss), tr("Not Now"));
        close(of(AK::Dismiss));
        break;
    case MK::AutoStarted:
        set("meeting-auto-started", Variant::condensed, "record.circle", tr("Taking notes of this call"));
        action(of(AK::Stop), tr("Stop"));
        n.announcementPriority = WidgetNotification::priorityMedium;
        break;
    case MK::HourlyCheckIn:
        set("meeting-hourly", Variant::condensed, "clock", tr("Still taking notes"));
        action(of(AK::Stop), tr("Stop"));
        n.announcementPriority = WidgetNotification::priorityMedium;
        break;
    case MK::SystemAudioMissing:
        set("meeting-system-audio", Variant::standard, "speaker.slash.fill", tr("I can’t hear the others"));
        n.severity = WidgetNotification::Severity::alert;
        n.body = tr("Allow Quillhaven to record the system’s audio so the others appear in the notes.");
        action(of(AK::AllowSystemAudio), tr("Allow…"));
        close(of(AK::Dismiss));
        break;
    // Offers the same action as the missing audio card but keeps the neutral severity, since this
    // one prepares the user and reports no failure.
    case MK::SystemAudioCheck:
        set("meeting-system-audio-check", Variant::standard, "speaker.wave.2.fill", tr("Let me hear the others"));
        n.body = tr("If your desktop asks, choose Allow, so the others appear in the notes, not only you.");
        action(of(AK::AllowSystemAudio), tr("Allow…"));
        close(of(AK::Dismiss));
        break;
    case MK::OfferTurnOff:
        set("meeting-offer-turn-off", Variant::standard, "bell.slash", tr("Stop suggesting notes?"));
        n.body = tr("You haven’t taken notes in the last few calls.");
        action(of(AK::TurnOffSuggestions), tr("Stop Suggesting"));
        // Closing sends KeepSuggestions, so suggestions are turned off only by the button.
        close(of(AK::KeepSuggestions));
        n.announcementPriority = WidgetNotification::priorityMedium;
        break;
    // Purely informative: it sets neither a button nor a close action.
    case MK::SuggestionsTurnedOff:
        set("meeting-turned-off", Variant::condensed, "bell.slash", tr("Meeting suggestions are off"));
        n.announcementPriority = WidgetNotification::priorityMedium;
        break;
    case MK::ModelsDownloading:
        set("meeting-models-downloading", Variant::condensed, "arrow.down.circle", tr("Getting meetings ready…"));
        action(of(AK::OpenMeetingsSetup), tr("Show"));
        break;
    case MK::SetupInvitation:
        set("meeting-setup-invitation", Variant::standard, "video.circle", tr("New: notes for your meetings"));
        n.body = tr("Set up meeting notes once, and Quillhaven can take notes of calls like this one.");
        action(of(AK::OpenMeetingsSetup), tr("Set Up"));
        secondary(of(AK::Dismiss), anotherTime);
        close(of(AK::Dismiss));
        break;
    case MK::LinkNotOpened:
        // Nothing on this desktop opens web links: the join is still possible by hand.
        set("meeting-link-not-opened", Variant::standard, "globe", tr("The meeting link didn’t open"));
        n.severity = WidgetNotification::Severity::alert;
        n.body = tr("No web browser could open it. Copy the link and open it in your browser.");
        // Without a link there is nothing to copy, so the card then offers only its close.
        if (notice.link)
            action(meetings::MeetingNoticeAction::copyLink(*notice.link), tr("Copy Link"));
        close(of(AK::Dismiss));
        break;
    case MK::DiskFull:
        set("meeting-disk-full", Variant::standard, "exclamationmark.triangle.fill", tr("The disk is full"));
        n.severity = WidgetNotification::Severity::alert;
        // Without a meeting the disk refused the start itself: nothing was recorded.
        n.body = notice.meetingID.isNull() ? tr("Notes couldn’t start. Free up space and try again.")
                                           : tr("Notes stopped here. What was recorded is kept and finished once there is space again.");
        close(of(AK::Dismiss));
        break;
    case MK::WriteFailed:
        // The disk refused the recording for another reason than space (a failing drive, a
        // device that went): nothing more could be recorded, what reached it is finished.
        set("meeting-write-failed", Variant::standard, "exclamationmark.triangle.fill", tr("The recording couldn’t be saved"));
        n.severity = WidgetNotification::Severity::alert;
        n.body = notice.meetingID.isNull() ? tr("Notes couldn’t start: the disk refused the recording.")
                                           : tr("Notes stopped here. What was recorded until then is kept and finished.");
        close(of(AK::Dismiss));
        break;
    }
    return n;
}

// ---- Flash timers -------------------------------------------------------------------------------

WidgetFlashTimers::WidgetFlashTimers(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

WidgetFlashTimers::~WidgetFlashTimers() = default;

// Drops both running timers first, whatever the new feedback is, then starts the one it needs. If
// serial 4 succeeds at 0 ms and serial 5 at 400 ms, the first timer never fires and the second
// ends at 1300 ms.
void WidgetFlashTimers::feedbackSerialChanged(const std::optional<InsertionFeedback> &feedback, qint64 serial)
{
    m_successTask.reset();
    if (feedback && feedback->isSuccess()) {
        Q_EMIT successAnnounced(tr("Pasted"));
        // The serial is captured by value, so what gets recorded is the feedback this flash
        // belonged to. It is stored before the signal, so listeners already read the new value.
        m_successTask = m_clock.callAfter(successDuration, this, [this, serial] {
            m_finishedSuccess = serial;
            Q_EMIT finishedSerialsChanged();
        });
    }

    m_errorTask.reset();
    // A minimal set of inputs lets isShowingError decide here too, so the timer runs in just the
    // cases where the presentation shows the error form. The fields left at their defaults play no
    // part in that test.
    WidgetPresentationInputs inputs;
    if (feedback)
        inputs.deliveryState = DeliveryState::showing(*feedback);
    inputs.feedbackSerial = serial;
    // With this serial passed in, an error whose flash has already finished doesn't start another
    // timer.
    inputs.finishedErrorSerial = m_finishedError;
    if (isShowingError(inputs)) {
        m_errorTask = m_clock.callAfter(errorDuration, this, [this, serial] {
            m_finishedError = serial;
            Q_EMIT finishedSerialsChanged();
        });
    }
}

} // namespace qh

#include "moc_WidgetPresentation.cpp"

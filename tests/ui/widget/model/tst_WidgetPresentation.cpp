/*
 * Checks how the floating widget's state is derived from its inputs, without opening a window. One
 * group of tests feeds choosePresentationState with combinations of dictation phase, delivery
 * feedback, notices and hover, and compares the state it returns. Another runs WidgetFlashTimers
 * on a manual clock and passes its finished serials back into the same rule, since that is how
 * elapsed time reaches it. The rest turn meeting notices into cards through meetingNoticeCard and
 * compare ids, wording, actions and priorities, down to the rounding of minutes and the relative
 * times in several locales.
 */
#include "ui/widget/model/WidgetPresentation.h"

#include "core/Clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using Feedback = InsertionFeedback;
using FKind = InsertionFeedback::Kind;
using SKind = WidgetPresentationState::Kind;
using PillKind = FloatingWidgetMetrics::PillKind;
using MK = meetings::MeetingNotice::Kind;
using AK = meetings::MeetingNoticeAction::Kind;

// QTest keeps the cells of a data table by meta-type, so both structs are declared to it for
// addColumn and QFETCH. The macro has to stand outside every namespace; the unqualified names
// resolve through the using directive above.
Q_DECLARE_METATYPE(WidgetPresentationInputs)
Q_DECLARE_METATYPE(WidgetPresentationState)

namespace {

// The id doubles as the title, so two notices made with different ids differ in both and cannot be
// mistaken for each other in a comparison.
WidgetNotification notice(const QString &id)
{
    WidgetNotification n;
    n.id = id;
    n.title = id;
    return n;
}

// The serial defaults to 7 so that rows can set a finished serial below it (6, an earlier flash)
// or equal to it (7, this very flash).
WidgetPresentationInputs withFeedback(const Feedback &f, qint64 serial = 7)
{
    WidgetPresentationInputs in;
    in.deliveryState = DeliveryState::showing(f);
    in.feedbackSerial = serial;
    return in;
}

const WidgetMeetingPillState pill{WidgetMeetingPillState::Phase::recording, QStringLiteral("Standup"), 120, false};

} // namespace

// QtTest runs each private slot as a test and, where a slot named with the suffix _data exists,
// calls that first and then repeats the test once per row. Renaming one of a pair without the
// other breaks the link.
class tst_WidgetPresentation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other tests. Wording such as "in 5 minutes" follows the default locale,
    // so it is pinned here; otherwise calendarReminder would depend on the machine's language.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Rows copy the inputs as they are streamed in, so one object can be altered step by step
    // without touching earlier rows. The order of the statements therefore matters: a row inherits
    // everything set above it on the same object.
    void rule_data()
    {
        QTest::addColumn<WidgetPresentationInputs>("inputs");
        QTest::addColumn<WidgetPresentationState>("expected");
        const auto transcribing = WidgetPresentationState::processing(QStringLiteral("Transcribing"));
        const auto meetingCard = notice(QStringLiteral("meeting-detected"));
        const auto localCard = notice(QStringLiteral("hidden-for-an-hour"));
        const auto errorCard = *WidgetNotification::fromFeedback(Feedback::recordingError(QStringLiteral("Failed")));
        // One id serves both the expected cancel card and the cancelled feedback further down. A
        // fresh id for each would make the two cards unequal.
        const QUuid recording = QUuid::createUuid();
        const auto cancelCard = *WidgetNotification::fromFeedback(Feedback::cancelled(recording));
        WidgetPresentationInputs in;

        QTest::newRow("idle") << in << WidgetPresentationState::of(SKind::idle);
        // From here each input is added while the earlier ones stay set, so the rows read as a
        // ranking: hover gives way to the meeting pill, that to a local notice, and that to a
        // meeting notice.
        in.isHovering = true;
        QTest::newRow("hover") << in << WidgetPresentationState::of(SKind::idleHover);
        in.meetingPill = pill;
        QTest::newRow("meeting pill with hover") << in << WidgetPresentationState::meetingPill(pill, true);
        in.localNotice = localCard;
        QTest::newRow("local notice over the meeting pill") << in << WidgetPresentationState::showing(localCard);
        in.meetingNotice = meetingCard;
        QTest::newRow("meeting notice wins over local") << in << WidgetPresentationState::showing(meetingCard);
        // Both notices and the pill are still set, so this row shows that a running recording
        // outranks them all. They are not dropped from the inputs, only not chosen.
        in.phase = DictationPhase::Recording;
        QTest::newRow("recording buttoned waits notices") << in << WidgetPresentationState::of(SKind::recordingButtoned);
        // The hotkey flag stays on for the rows that follow, where the processing form is expected
        // all the same: it only selects between the two recording forms.
        in.isRecordingHeldByHotkey = true;
        QTest::newRow("recording held") << in << WidgetPresentationState::of(SKind::recordingHeld);
        in.phase = DictationPhase::Transcribing;
        QTest::newRow("transcribing") << in << transcribing;
        in.phase = DictationPhase::Enhancing;
        QTest::newRow("enhancing") << in << transcribing;
        // The phase goes back to Recording on purpose. That phase alone would give the held form,
        // so the processing state expected here can come only from the inserting delivery state.
        in.phase = DictationPhase::Recording;
        in.deliveryState = DeliveryState::inserting();
        QTest::newRow("inserting whatever the phase") << in << transcribing;

        WidgetPresentationInputs ok = withFeedback(Feedback::of(FKind::Inserted));
        ok.meetingNotice = meetingCard;
        ok.meetingPill = pill;
        QTest::newRow("success pending") << ok << WidgetPresentationState::of(SKind::success);
        // The feedback on show has serial 7, and 6 belongs to a flash before it. An older flash
        // running out must not end the current one.
        ok.finishedSuccessSerial = 6;
        QTest::newRow("older serial finished: still success") << ok << WidgetPresentationState::of(SKind::success);
        // With the serials equal the flash is over, but the feedback itself is still in the
        // delivery state. That is why the meeting notice keeps waiting and the pill shows instead.
        ok.finishedSuccessSerial = 7;
        QTest::newRow("success finished: meeting pill, notice waits") << ok << WidgetPresentationState::meetingPill(pill, false);
        // The meeting notice is still set here too, yet the result is idle: even with no pill to
        // show, the notice does not come up while the delivery state holds the feedback.
        ok.meetingPill.reset();
        QTest::newRow("success finished: idle") << ok << WidgetPresentationState::of(SKind::idle);

        // The local notice is set throughout and appears in neither row: first the error form is
        // chosen, then, once finishedErrorSerial reaches 7, the error's own card.
        WidgetPresentationInputs failed = withFeedback(Feedback::recordingError(QStringLiteral("Failed")));
        failed.localNotice = localCard;
        QTest::newRow("error pending") << failed << WidgetPresentationState::of(SKind::error);
        failed.finishedErrorSerial = 7;
        QTest::newRow("error finished: its card") << failed << WidgetPresentationState::showing(errorCard);

        // No finished serial is set, because a cancellation has no flash to wait for. Its card is
        // chosen from the first moment, ahead of the meeting pill.
        WidgetPresentationInputs cancelled = withFeedback(Feedback::cancelled(recording));
        cancelled.meetingPill = pill;
        QTest::newRow("neutral card at once, over the meeting pill") << cancelled << WidgetPresentationState::showing(cancelCard);
        WidgetPresentationInputs copied = withFeedback(Feedback::of(FKind::CopiedToClipboard));
        QTest::newRow("copied is no success") << copied
            << WidgetPresentationState::showing(*WidgetNotification::fromFeedback(Feedback::of(FKind::CopiedToClipboard)));
    }
    // The rule takes no clock. A flash that has ended reaches it only as a serial among the
    // inputs, so one call per row is enough.
    void rule()
    {
        QFETCH(WidgetPresentationInputs, inputs);
        QFETCH(WidgetPresentationState, expected);
        QCOMPARE(choosePresentationState(inputs), expected);
    }

    void pillKinds()
    {
        // A card is not a pill, so callers of pillKind must be ready for an empty result.
        QCOMPARE(WidgetPresentationState::showing(notice(QStringLiteral("x"))).pillKind(), std::nullopt);
        QCOMPARE(WidgetPresentationState::processing(QStringLiteral("x")).pillKind(), std::optional(PillKind::processing));
        QCOMPARE(WidgetPresentationState::meetingPill(pill, true).pillKind(), std::optional(PillKind::meeting));
        // These six kinds carry no payload and are made with of(); processing needs its label and
        // the meeting pill its data, so they have factories of their own and are checked above.
        const std::pair<SKind, PillKind> same[] = {
            {SKind::idle, PillKind::idle}, {SKind::idleHover, PillKind::idleHover}, {SKind::recordingHeld, PillKind::recordingHeld},
            {SKind::recordingButtoned, PillKind::recordingButtoned}, {SKind::error, PillKind::error}, {SKind::success, PillKind::success}};
        for (auto [state, kind] : same)
            QCOMPARE(WidgetPresentationState::of(state).pillKind(), std::optional(kind));
        // Hovering leaves the pill kind at meeting but still makes a different state, so a
        // comparison of states notices the pointer coming and going.
        QVERIFY(WidgetPresentationState::meetingPill(pill, true) != WidgetPresentationState::meetingPill(pill, false));
    }

    // The flash timers: a table of (time in ms, feedback given then or none) against the state
    // the rule gives at each step, on a manual clock.
    void flashes_data()
    {
        // The three lists run in parallel and must have equal length, as the test indexes them all
        // by the position in times. The times count from the start, not from the step before.
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<QList<int>>("feedbacks"); // -1: no new feedback at that time
        QTest::addColumn<QList<int>>("expected");  // SKind, or -1 for a card

        const int ins = int(FKind::Inserted), err = int(FKind::RecordingError);
        // The end is exact: at 899 ms the success form still stands, at 900 ms it is gone.
        QTest::newRow("success for 0.9 s")
            << QList<int>{0, 899, 900} << QList<int>{ins, -1, -1} << QList<int>{int(SKind::success), int(SKind::success), int(SKind::idle)};
        // The second success at 500 ms gets its full 900 ms, so the form lasts until 1400. Had the
        // first one's end at 900 counted, the step at 1399 would already be idle.
        QTest::newRow("second success restarts")
            << QList<int>{0, 500, 1399, 1400} << QList<int>{ins, ins, -1, -1}
            << QList<int>{int(SKind::success), int(SKind::success), int(SKind::success), int(SKind::idle)};
        // The -1 in the last list stands for the card that follows the error form, while in the
        // middle list it means that nothing new is given.
        QTest::newRow("error for 0.5 s then its card")
            << QList<int>{0, 499, 500} << QList<int>{err, -1, -1} << QList<int>{int(SKind::error), int(SKind::error), -1};
        // The error would end at 500 ms, but the success at 300 takes over. At 600 the success
        // still shows rather than the error's card, and it ends at 300 + 900 = 1200.
        QTest::newRow("error overtaken by a success")
            << QList<int>{0, 300, 600, 1200} << QList<int>{err, ins, -1, -1}
            << QList<int>{int(SKind::error), int(SKind::success), int(SKind::success), int(SKind::idle)};
    }
    void flashes()
    {
        QFETCH(QList<int>, times);
        QFETCH(QList<int>, feedbacks);
        QFETCH(QList<int>, expected);
        ManualClock clock;
        WidgetFlashTimers timers(clock);
        QSignalSpy announced(&timers, &WidgetFlashTimers::successAnnounced);
        WidgetPresentationInputs in;
        int successes = 0;
        int elapsed = 0;
        for (int i = 0; i < times.size(); ++i) {
            // The clock moves by steps while the table holds absolute times, hence the
            // subtraction: for 0, 500, 1399 it advances by 0, 500 and 899 ms.
            clock.advance(std::chrono::milliseconds(times[i] - elapsed));
            elapsed = times[i];
            if (feedbacks[i] >= 0) {
                Feedback f = Feedback::of(FKind(feedbacks[i]));
                // of() receives only a kind, so the error's text is filled in here before the
                // feedback is handed to the delivery state and the timers.
                if (f.kind == FKind::RecordingError)
                    f.message = QStringLiteral("Failed");
                successes += f.isSuccess();
                in.deliveryState = DeliveryState::showing(f);
                // The serial is raised before the timers hear of it, so the inputs and the timers
                // hold the same number. Otherwise the finished serial could never match the
                // feedback on show.
                ++in.feedbackSerial;
                timers.feedbackSerialChanged(f, in.feedbackSerial);
            }
            // Read back at every step, not just after new feedback, because moving the clock alone
            // can end a flash.
            in.finishedSuccessSerial = timers.finishedSuccessSerial();
            in.finishedErrorSerial = timers.finishedErrorSerial();
            const WidgetPresentationState state = choosePresentationState(in);
            QCOMPARE(state.kind == SKind::card ? -1 : int(state.kind), expected[i]);
        }
        // One announcement per success, a restarted one included: the row with two successes
        // expects two, the row with only an error expects none.
        QCOMPARE(announced.size(), successes);
        // first() needs a non-empty list, so the words are checked only in rows that gave a
        // success.
        if (successes)
            QCOMPARE(announced.first().first().toString(), QStringLiteral("Pasted"));
    }

    void controlPresentations()
    {
        const auto &cancel = WidgetRecordingControlPresentation::cancelRecording();
        QCOMPARE(cancel.symbolName, QStringLiteral("xmark"));
        QCOMPARE(cancel.icon, std::optional(QHIconName::x));
        QCOMPARE(cancel.accessibilityLabel, QStringLiteral("Cancel recording"));
        QCOMPARE(cancel.tooltip, QStringLiteral("Cancel"));
        const auto &finish = WidgetRecordingControlPresentation::finishRecording();
        QCOMPARE(finish.icon, std::optional(QHIconName::check));
        QCOMPARE(finish.tooltip, QStringLiteral("Finish and paste"));
        const auto &stop = WidgetRecordingControlPresentation::stopNotes();
        // Stop has no icon, unlike finish and cancel, so code that draws a control must handle the
        // empty value.
        QCOMPARE(stop.icon, std::nullopt);
        QCOMPARE(stop.accessibilityLabel, QStringLiteral("Stop Notes"));
        // Compares addresses, not contents: repeated calls must hand out the same object, so a
        // reference to it can be kept.
        QCOMPARE(&WidgetRecordingControlPresentation::stopNotes(), &stop);
    }

    // An empty text in a row means that the card has no such text, and a closeAction of -1 that it
    // has no close action. The test folds empty optionals into these values before comparing.
    void meetingCatalogue_data()
    {
        QTest::addColumn<meetings::MeetingNotice>("notice");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("actionTitle");
        QTest::addColumn<QString>("secondaryTitle");
        QTest::addColumn<int>("closeAction"); // AK, or -1
        QTest::addColumn<int>("priority");

        meetings::MeetingNotice detected = meetings::MeetingNotice::of(MK::Detected);
        QTest::newRow("detected strong") << detected << "meeting-detected" << "Meeting detected" << "Take notes of this call?"
                                         << "Take Notes" << "" << int(AK::NotNow) << 90;
        detected.weak = true;
        QTest::newRow("detected weak") << detected << "meeting-detected" << "In a call?" << "Take notes of this call?"
                                       << "Take Notes" << "" << int(AK::NotNow) << 90;
        // weak is still true, so this row also shows that a title of the call's own replaces the
        // "In a call?" wording.
        detected.title = QStringLiteral("Design review");
        QTest::newRow("detected titled") << detected << "meeting-detected" << "Design review" << "Take notes of this call?"
                                         << "Take Notes" << "" << int(AK::NotNow) << 90;
        meetings::MeetingNotice silence = meetings::MeetingNotice::of(MK::UncertainEnd);
        silence.reason = MeetingEndUncertainty::Silence;
        QTest::newRow("silence") << silence << "meeting-silence" << "Still in the meeting?"
                                 << "Nobody has spoken in 10 minutes. Recording continues until you stop it."
                                 << "Keep Going" << "Stop Notes" << int(AK::KeepGoing) << 90;
        // The reason changes the id along with the body, while title, buttons and close action
        // stay the same.
        silence.reason = MeetingEndUncertainty::MissingSignals;
        QTest::newRow("missing signals") << silence << "meeting-uncertain-end" << "Still in the meeting?"
                                         << "The call status is unclear. Recording continues until you stop it."
                                         << "Keep Going" << "Stop Notes" << int(AK::KeepGoing) << 90;
        meetings::MeetingNotice different = meetings::MeetingNotice::of(MK::DifferentCall);
        different.title = QStringLiteral("1:1");
        QTest::newRow("different call") << different << "meeting-different-call" << "A different call started"
                                        << "Finish these notes and start new notes for “1:1”?" << "Start New Notes" << "Keep Going"
                                        << int(AK::KeepGoing) << 90;
        meetings::MeetingNotice longest = meetings::MeetingNotice::of(MK::MaximumLengthWarning);
        // 90 s is 1.5 minutes and rounds up to 2; 89 s in the next row rounds down to 1 and takes
        // the singular "minute".
        longest.seconds = 90;
        QTest::newRow("max length 90 s") << longest << "meeting-maximum-length" << "Notes stop in 2 minutes" << "" << "Add 30 Minutes"
                                         << "" << -1 << 90;
        longest.seconds = 89;
        QTest::newRow("max length 89 s") << longest << "meeting-maximum-length" << "Notes stop in 1 minute" << "" << "Add 30 Minutes"
                                         << "" << -1 << 90;
        meetings::MeetingNotice ready = meetings::MeetingNotice::of(MK::NotesReady);
        // The id is parsed from lower case with braces, but the card's id carries it in upper case
        // without them. Adding a title below leaves that card id unchanged.
        ready.meetingID = QUuid::fromString(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));
        QTest::newRow("notes ready untitled") << ready << "meeting-ready-E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << "Your notes are ready"
                                              << "" << "Open" << "" << -1 << 50;
        ready.title = QStringLiteral("Standup");
        QTest::newRow("notes ready titled") << ready << "meeting-ready-E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << "Notes ready: Standup"
                                            << "" << "Open" << "" << -1 << 50;
        meetings::MeetingNotice models = meetings::MeetingNotice::of(MK::ModelsNeeded);
        QTest::newRow("models needed") << models << "meeting-models-needed" << "Meeting notes need a download first"
                                       << "A one-time download. After that, notes work without internet." << "Download" << "Not Now"
                                       << int(AK::Dismiss) << 90;
        // Sizes use decimal units: 1,500,000,000 bytes reads 1.5 GB, where units of 1024 would
        // give about 1.4.
        models.bytes = 1'500'000'000;
        QTest::newRow("models needed sized") << models << "meeting-models-needed" << "Meeting notes need a download first"
                                             << "A one-time download of 1.5 GB. After that, notes work without internet." << "Download"
                                             << "Not Now" << int(AK::Dismiss) << 90;
        // The download stopped (offline): what failed and what to do.
        models.downloadFailed = true;
        // The size is still set from the row above, but the failure decides the wording, so no
        // size appears and the button offers another try.
        QTest::newRow("models download stopped") << models << "meeting-models-needed" << "The download for meeting notes didn’t finish"
                                                 << "Check your internet connection, then try again. It continues from where it stopped."
                                                 << "Try Again" << "Not Now" << int(AK::Dismiss) << 90;
        QTest::newRow("turned off") << meetings::MeetingNotice::of(MK::SuggestionsTurnedOff) << "meeting-turned-off" << "Meeting suggestions are off"
                                    << "" << "" << "" << -1 << 50;
        // Closing this card is an answer in itself: it maps to KeepSuggestions, not to Dismiss as
        // on the setup card.
        QTest::newRow("offer turn off") << meetings::MeetingNotice::of(MK::OfferTurnOff) << "meeting-offer-turn-off" << "Stop suggesting notes?"
                                        << "You haven’t taken notes in the last few calls." << "Stop Suggesting" << ""
                                        << int(AK::KeepSuggestions) << 50;
        QTest::newRow("setup") << meetings::MeetingNotice::of(MK::SetupInvitation) << "meeting-setup-invitation" << "New: notes for your meetings"
                               << "Set up meeting notes once, and Quillhaven can take notes of calls like this one." << "Set Up"
                               << "Another Time" << int(AK::Dismiss) << 90;
        // A meeting's recording the disk cut short, and a start it refused before any meeting was made.
        const auto ofMeeting = [](MK kind) {
            // The meeting id is what separates the two wordings: with it the card says that notes
            // stopped, without it, as in the two rows at the end, that they couldn't start. The
            // card's id and title are the same either way.
            meetings::MeetingNotice n = meetings::MeetingNotice::of(kind);
            n.meetingID = QUuid::fromString(QStringLiteral("{6f1c2d4e-0000-4000-8000-000000000001}"));
            return n;
        };
        QTest::newRow("disk full") << ofMeeting(MK::DiskFull) << "meeting-disk-full" << "The disk is full"
                                   << "Notes stopped here. What was recorded is kept and finished once there is space again." << ""
                                   << "" << int(AK::Dismiss) << 90;
        QTest::newRow("write refused") << ofMeeting(MK::WriteFailed) << "meeting-write-failed"
                                       << "The recording couldn’t be saved"
                                       << "Notes stopped here. What was recorded until then is kept and finished." << "" << ""
                                       << int(AK::Dismiss) << 90;
        QTest::newRow("disk full at the start") << meetings::MeetingNotice::of(MK::DiskFull) << "meeting-disk-full" << "The disk is full"
                                                << "Notes couldn’t start. Free up space and try again." << "" << "" << int(AK::Dismiss)
                                                << 90;
        QTest::newRow("write refused at the start") << meetings::MeetingNotice::of(MK::WriteFailed) << "meeting-write-failed"
                                                    << "The recording couldn’t be saved"
                                                    << "Notes couldn’t start: the disk refused the recording." << "" << ""
                                                    << int(AK::Dismiss) << 90;
    }
    void meetingCatalogue()
    {
        QFETCH(meetings::MeetingNotice, notice);
        const WidgetNotification n = meetingNoticeCard(notice, QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
        QTEST(n.id, "id");
        QTEST(n.title, "title");
        QTEST(n.body.value_or(QString()), "body");
        QTEST(n.actionTitle.value_or(QString()), "actionTitle");
        QTEST(n.secondaryActionTitle.value_or(QString()), "secondaryTitle");
        // The close action's meeting part is read without a check, so a row that expects a close
        // action also relies on it being a meeting one.
        QTEST(n.closeAction ? int(n.closeAction->meeting->kind) : -1, "closeAction");
        QTEST(n.announcementPriority, "priority");
        // The button and its title come together or not at all; this catches a card that has only
        // one of them.
        QCOMPARE(bool(n.action), bool(n.actionTitle));
        QVERIFY(!n.actionConfirmation && !n.keepsCardOnAction && !n.offersMicrophoneMenu);
    }

    void meetingActionsCarryTheirPayloads()
    {
        meetings::MeetingNotice mistake = meetings::MeetingNotice::of(MK::StartedByMistake);
        mistake.meetingID = QUuid::createUuid();
        const WidgetNotification n = meetingNoticeCard(mistake, QDateTime::currentDateTimeUtc());
        QCOMPARE(n.action->meeting, std::optional(meetings::MeetingNoticeAction::forMeeting(AK::Keep, mistake.meetingID)));
        QCOMPARE(n.secondaryAction->meeting, std::optional(meetings::MeetingNoticeAction::forMeeting(AK::Discard, mistake.meetingID)));
        // Only the meeting differs between the two notices, and the card ids must differ too, so
        // that cards about two meetings are not taken for one.
        meetings::MeetingNotice other = mistake;
        other.meetingID = QUuid::createUuid();
        QVERIFY(meetingNoticeCard(other, QDateTime::currentDateTimeUtc()).id != n.id);

        meetings::MeetingNotice different = meetings::MeetingNotice::of(MK::DifferentCall);
        MeetingCandidate call;
        call.bundleID = QStringLiteral("org.jitsi.jitsi-meet");
        call.title = QStringLiteral("Planning");
        different.candidate = call;
        // An empty time will do, since this card's action does not depend on it. The whole
        // candidate has to come back in the action, as it describes the call to start notes for.
        QCOMPARE(meetingNoticeCard(different, {}).action->meeting, std::optional(meetings::MeetingNoticeAction::finishAndStartNew(call)));
    }

    // The reminder's time is the locale's relative phrase, with its named days.
    void reminderTime_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // The column is qint64 and QtTest insists on the exact type, so the day is typed and the
        // plain numbers are wrapped; 3 * day stays qint64 by itself.
        const qint64 day = 86400;
        QTest::newRow("45 seconds") << "en_US" << qint64(45) << "in 45 seconds";
        QTest::newRow("one minute") << "en_US" << qint64(61) << "in 1 minute";
        QTest::newRow("five minutes") << "en_US" << qint64(300) << "in 5 minutes";
        // 329 s is about 5.48 minutes, which rounds to 5.
        QTest::newRow("minutes round") << "en_US" << qint64(329) << "in 5 minutes";
        QTest::newRow("one hour") << "en_US" << qint64(3600) << "in 1 hour";
        QTest::newRow("next day") << "en_US" << day << "tomorrow";
        QTest::newRow("three days") << "en_US" << 3 * day << "in 3 days";
        QTest::newRow("C reads as English") << "C" << qint64(300) << "in 5 minutes";
        QTest::newRow("de minutes") << "de_DE" << qint64(300) << "in 5 Minuten";
        QTest::newRow("de tomorrow") << "de_DE" << day << "morgen";
        // Named days depend on the language: German has a word for two days ahead, and
        // relativeTimeText must use it in place of a count.
        QTest::newRow("de day after tomorrow") << "de_DE" << 2 * day << "übermorgen";
        QTest::newRow("fr hours") << "fr_FR" << 2 * qint64(3600) << "dans 2 heures";
    }
    void reminderTime()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
        QCOMPARE(relativeTimeText(now.addSecs(seconds), now, QLocale(locale)), text);
        // The card takes the application's locale.
        const QLocale before;
        // meetingNoticeCard takes no locale, so the default is swapped for the call. The previous
        // one was saved just above, before the change.
        QLocale::setDefault(QLocale(locale));
        meetings::MeetingNotice r = meetings::MeetingNotice::of(MK::CalendarReminder);
        r.startsAt = now.addSecs(seconds);
        const std::optional<QString> body = meetingNoticeCard(r, now).body;
        // Restored before the comparison, not after it: a failing QCOMPARE returns from the
        // function at once and would leave the foreign locale in place for the tests that follow.
        QLocale::setDefault(before);
        QCOMPARE(body, std::optional(QStringLiteral("Starts ") + text));
    }

    void calendarReminder()
    {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        meetings::MeetingNotice r = meetings::MeetingNotice::of(MK::CalendarReminder);
        // 30 s is the last moment that reads "Starting now"; the 31 s further down already gives a
        // relative time. With no link set there is nothing to join, so the card has no button.
        r.startsAt = now.addSecs(30);
        WidgetNotification n = meetingNoticeCard(r, now);
        QCOMPARE(n.title, QStringLiteral("A meeting starts soon"));
        QCOMPARE(n.body, std::optional(QStringLiteral("Starting now")));
        QVERIFY(!n.action && !n.actionTitle);
        QCOMPARE(n.closeAction->meeting->kind, AK::Dismiss);

        r.startsAt = now.addSecs(31);
        QVERIFY(meetingNoticeCard(r, now).body->startsWith(QStringLiteral("Starts ")));
        r.startsAt = now.addSecs(300);
        r.openTasks = 3;
        r.title = QStringLiteral("Planning");
        r.link = QUrl(QStringLiteral("https://meet.example.org/abc"));
        r.takesNotes = true;
        n = meetingNoticeCard(r, now);
        QCOMPARE(n.title, QStringLiteral("Planning"));
        QCOMPARE(n.body, std::optional(QStringLiteral("Starts in 5 minutes. 3 tasks open from last time.")));
        QCOMPARE(n.actionTitle, std::optional(QStringLiteral("Join and Take Notes")));
        // The join action carries both the address and the wish to take notes, matching the
        // button's "Join and Take Notes".
        QCOMPARE(n.action->meeting, std::optional(meetings::MeetingNoticeAction::join(*r.link, true)));

        // A calendar's link is outside input: nothing but an https address becomes a button.
        r.link = QUrl(QStringLiteral("file:///etc/passwd"));
        // Nothing but the link has changed since the card that had a button, so the scheme alone
        // removes it. Plain http is turned away below as well.
        QVERIFY(!meetingNoticeCard(r, now).action);
        r.link = QUrl(QStringLiteral("javascript:alert(1)"));
        QVERIFY(!meetingNoticeCard(r, now).action);
        r.link = QUrl(QStringLiteral("http://meet.example.org/abc"));
        QVERIFY(!meetingNoticeCard(r, now).action);
    }

    void minutesAndTitles()
    {
        // Minutes are rounded to the nearest and never fall below 1: 20 s is a third of a minute
        // and would round to 0, but gives 1, as do 0 and NaN.
        QCOMPARE(maximumLengthMinutes(90), 2);
        QCOMPARE(maximumLengthMinutes(89), 1);
        QCOMPARE(maximumLengthMinutes(20), 1);
        QCOMPARE(maximumLengthMinutes(0), 1);
        QCOMPARE(maximumLengthMinutes(600), 10);
        QCOMPARE(maximumLengthMinutes(std::numeric_limits<double>::quiet_NaN()), 1);
        // Converting a double beyond the integer's range is undefined in C++, so the function has
        // to bound the value first. The tests ask only for a positive result, not for a particular
        // limit.
        QVERIFY(maximumLengthMinutes(std::numeric_limits<double>::infinity()) > 0);
        QVERIFY(maximumLengthMinutes(1e300) > 0);

        QCOMPARE(fittedNotesReadyTitle(QStringLiteral("Standup")), QStringLiteral("Notes ready: Standup"));
        // The 200 wide letters force a cut, and the run of spaces before them offers a spot where
        // blanks could be left hanging. The title must end in an ellipsis with no space in front
        // of it.
        const QString fitted = fittedNotesReadyTitle(QStringLiteral("A very long meeting title   ") + QString(200, u'w'));
        QVERIFY(fitted.endsWith(QStringLiteral("…")));
        QVERIFY(fitted.startsWith(QStringLiteral("Notes ready: ")));
        QVERIFY(!fitted.contains(QStringLiteral(" …")));
    }
};

// Supplies main(). The test class is declared in a .cpp file, so the moc output included after
// this line is what provides its meta-object.
QTEST_MAIN(tst_WidgetPresentation)
#include "tst_WidgetPresentation.moc"

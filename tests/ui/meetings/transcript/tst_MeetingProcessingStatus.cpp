/*
 * Checks the rules behind the notes card and the rewrite banner as plain values, with no widget
 * and no GUI application. Short codes such as "ready//failed" and "failedRetry" are turned by
 * record() and activity() into the two inputs that a MeetingProcessingStatus weighs against each
 * other: what the meeting's record says and what the notes service is doing now. Tables then give
 * the title, sentence, steps, caption, buttons and reason expected for each combination. The
 * banner's rules see only the activity, and where both apply they are held to the same answers as
 * the card.
 */
#include "ui/meetings/transcript/MeetingProcessingStatus.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

using namespace qh;

namespace {

using Activity = MeetingNotesService::Activity;
using State = MeetingProcessingStatus::Step::State;

namespace {

// A language with one text of the meetings kit: the caption's count of open tasks.
class OpenTasksInGerman final : public QTranslator {
public:
    // Answers one text in one context and gives a null string for the rest, which makes Qt go on
    // to the next translator and at last to the source text. A caption built from another context
    // or wording would therefore stay English and fail the test that uses this.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        return qstrcmp(context, "MeetingTexts") == 0 && qstrcmp(source, "%1 open tasks") == 0 ? QStringLiteral("%1 offene Aufgaben")
                                                                                             : QString();
    }
    // The base class reports itself empty while no file is loaded, and installTranslator returns
    // false for an empty translator.
    bool isEmpty() const override { return false; }
};

} // namespace

// "-" no record; else "phase/step/notes" with short names.
std::optional<MeetingRecord> record(const QString &code)
{
    if (code == QLatin1String("-"))
        return std::nullopt;
    // Empty parts are kept, so "ready//generating" splits into "ready", "" and "generating", and
    // the notes stay at index 2. Skipping empty parts would move them into the step's place.
    const QStringList parts = code.split(QLatin1Char('/'));
    static const QHash<QString, MeetingPhase> phases{{"recording", MeetingPhase::Recording}, {"paused", MeetingPhase::Paused},
                                                     {"processing", MeetingPhase::Processing}, {"ready", MeetingPhase::Ready},
                                                     {"interrupted", MeetingPhase::Interrupted},
                                                     {"failed", MeetingPhase::ProcessingFailed}};
    static const QHash<QString, MeetingNotesState> notes{
        {"notRequested", MeetingNotesState::NotRequested}, {"pending", MeetingNotesState::Pending},
        {"waiting", MeetingNotesState::WaitingForConnection}, {"generating", MeetingNotesState::Generating},
        {"ready", MeetingNotesState::Ready}, {"failed", MeetingNotesState::Failed}};
    MeetingRecord r;
    // A phase name not in the table gives the enum's zero value without any error, so a new code
    // needs its entry above.
    r.phase = phases.value(parts.value(0));
    if (parts.value(1) == QLatin1String("transcribing"))
        r.processingStep = MeetingProcessingStep::Transcribing;
    else if (parts.value(1) == QLatin1String("voices"))
        r.processingStep = MeetingProcessingStep::SeparatingVoices;
    // A name that is absent or unknown counts as pending. The step, likewise, keeps the record's
    // own default unless it is "transcribing" or "voices".
    r.notes = notes.value(parts.value(2), MeetingNotesState::Pending);
    return r;
}

// Turns a short name into an activity; an empty or unknown name gives none, which stands for a
// notes service that is doing nothing for the meeting. Plain "failed" sets neither a code nor a
// retry time, so tests that need a reason write the code afterwards.
std::optional<Activity> activity(const QString &code)
{
    Activity a;
    if (code == QLatin1String("generating"))
        a.kind = Activity::Kind::Generating;
    else if (code == QLatin1String("queued"))
        a.kind = Activity::Kind::Queued;
    else if (code == QLatin1String("waiting"))
        a.kind = Activity::Kind::WaitingForConnection;
    else if (code == QLatin1String("waitingForAI"))
        a.kind = Activity::Kind::WaitingForAI;
    else if (code == QLatin1String("failed"))
        a.kind = Activity::Kind::Failed;
    else if (code == QLatin1String("failedWindow")) {
        // Given up: the model's context window can't hold the meeting.
        a.kind = Activity::Kind::Failed;
        // Only this code sets it apart from plain "failed": the kind is the same, but no retry is
        // offered for it.
        a.code = QStringLiteral("context_too_small");
    }
    else if (code == QLatin1String("failedRetry")) {
        // A failure with a time set is one that is tried again by itself. The sentences say
        // "shortly" and never show the time, so only its being set matters.
        a.kind = Activity::Kind::Failed;
        a.retryAt = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    } else
        return std::nullopt;
    return a;
}

// Writes the steps as one string to compare with the table, for example "done,running,waiting"
// while voices are separated. An empty list gives an empty string.
QString stepsCode(const std::vector<MeetingProcessingStatus::Step> &steps)
{
    QStringList out;
    for (const auto &s : steps)
        out << (s.state == State::done ? QStringLiteral("done") : s.state == State::running ? QStringLiteral("running") : QStringLiteral("waiting"));
    return out.join(QLatin1Char(','));
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row; the others run once.
class tst_MeetingProcessingStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void card_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("activity");
        QTest::addColumn<bool>("notesOn");
        QTest::addColumn<bool>("canWrite");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("steps"); // shown steps; "" when hidden
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("buttons"); // "retry", "write" or ""

        const QString minute = QStringLiteral("It usually takes about a minute.");
        // Without a record the work counts as being at its first step. With notes on there are
        // three steps, and the caption names the running one.
        QTest::newRow("nothing yet, notes on") << "-" << "" << true << false << "Preparing your notes" << minute
                                               << "running,waiting,waiting" << "Step 1 of 3" << "";
        // With notes off the last step goes, so the total falls to two and the title speaks of the
        // transcript only.
        QTest::newRow("nothing yet, notes off") << "-" << "" << false << false << "Preparing the transcript" << minute
                                                << "running,waiting" << "Step 1 of 2" << "";
        QTest::newRow("separating voices") << "processing/voices/pending" << "" << true << false << "Preparing your notes" << minute
                                           << "done,running,waiting" << "Step 2 of 3" << "";
        // An interrupted meeting is shown like one being processed, and without a known step the
        // first one counts as running.
        QTest::newRow("interrupted, no step") << "interrupted//pending" << "" << true << false << "Preparing your notes" << minute
                                              << "running,waiting,waiting" << "Step 1 of 3" << "";
        // Notes are being written although the setting is off: the title follows the activity,
        // while the steps follow the setting and leave out the notes. Both remaining steps are
        // done, so none is running and there is no caption.
        QTest::newRow("ready, notes off, generating") << "ready//generating" << "generating" << false << false
                                                      << "Preparing your notes" << minute << "done,done" << "" << "";
        QTest::newRow("ready, writing") << "ready//generating" << "generating" << true << false << "Preparing your notes" << minute
                                        << "done,done,running" << "Step 3 of 3" << "";
        // The setting is asked before anything else: enough was said to write notes, yet no button
        // is offered while they are off.
        QTest::newRow("no notes: off") << "ready//notRequested" << "" << false << true << "AI notes are off"
                                       << "Turn on Write Notes with AI in Settings › Meetings to get notes. The transcript is here."
                                       << "" << "" << "";
        QTest::newRow("no notes: can write") << "ready//notRequested" << "" << true << true << "No notes for this meeting yet"
                                             << "It was recorded while AI notes were off. They can be written now from the transcript."
                                             << "" << "" << "write";
        // Differs from the row above only in canWrite, which here stands for whether enough was
        // said.
        QTest::newRow("no notes: too little") << "ready//notRequested" << "" << true << false << "No notes for this meeting"
                                              << "Too little was said to write notes. The transcript is here." << "" << "" << "";
        // The record still says that no notes were asked for, but the queued activity decides. The
        // write button has to go at once, or the same notes could be asked for twice.
        QTest::newRow("queued after write") << "ready//notRequested" << "queued" << true << true << "Preparing your notes" << minute
                                            << "" << "" << "";
        // After a restart, say, there may be no activity; the record's failure alone is enough for
        // the title and the retry.
        QTest::newRow("record failed, no activity") << "ready//failed" << "" << true << false << "The notes couldn’t be written"
                                                    << "Try again, or read the transcript meanwhile." << "" << "" << "retry";
        // Only another model can write them: no retry, and no asking for one.
        QTest::newRow("failed, the model's window too small") << "ready//failed" << "failedWindow" << true << false
                                                              << "The notes couldn’t be written" << "The transcript is ready."
                                                              << "" << "" << "";
        // The reverse case: the record says pending and the activity failed, and the activity
        // wins. With a retry time set, no button is offered.
        QTest::newRow("failed, retry scheduled") << "ready//pending" << "failedRetry" << true << false
                                                 << "The notes couldn’t be written" << "Trying again shortly. The transcript is ready."
                                                 << "" << "" << "";
        // The record alone is enough here too, with no activity to confirm it.
        QTest::newRow("waiting for a connection") << "ready//waiting" << "" << true << false << "Waiting for a connection"
                                                  << "The transcript is ready. The notes are written as soon as this computer is online."
                                                  << "" << "" << "";
        // The notes are already asked for and only wait, so no write button appears although
        // canWrite is true.
        QTest::newRow("waiting for AI") << "ready//pending" << "waitingForAI" << true << true << "Waiting for AI"
                                        << "The transcript is ready. The notes are written as soon as AI can be used here."
                                        << "" << "" << "";
        // The title follows the phase, while the sentence and the button follow the failed notes,
        // and the steps are hidden.
        QTest::newRow("processing over an old failure") << "processing/transcribing/failed" << "" << true << false
                                                        << "Preparing your notes" << "Try again, or read the transcript meanwhile."
                                                        << "" << "" << "retry";
        // Both the transcript and the notes failed, and the transcript is spoken of first, since
        // notes need it. The retry is offered although the notes' own retry time would have hidden
        // it.
        QTest::newRow("transcript failed wins") << "failed//failed" << "failedRetry" << true << true
                                                << "The transcript couldn’t be finished" << "Try again to finish the transcript."
                                                << "" << "" << "retry";
        QTest::newRow("recording") << "recording//pending" << "" << true << false << "Taking notes"
                                   << "The notes are written when the meeting ends." << "" << "" << "";
        // While a meeting is live nothing can be asked for; the setting only changes whether notes
        // or the transcript are promised for its end.
        QTest::newRow("paused, notes off") << "paused//pending" << "" << false << false << "Taking notes"
                                           << "The transcript is ready when the meeting ends." << "" << "" << "";
    }
    void card()
    {
        QFETCH(QString, record);
        QFETCH(QString, activity);
        QFETCH(bool, notesOn);
        QFETCH(bool, canWrite);
        MeetingProcessingStatus status;
        // The fetched strings are called record and activity like the functions, and hide them.
        // The leading :: reaches the functions in the unnamed namespace.
        status.record = ::record(record);
        status.activity = ::activity(activity);
        // The table knows only on and off by the user; an AI that is unavailable has its own test
        // below.
        status.notes = notesOn ? AIFeatureAvailability::on : AIFeatureAvailability::offByUser;
        status.canWriteNotes = canWrite;
        QTEST(status.title(), "title");
        QTEST(status.subtitle(), "subtitle");
        // Steps and caption are read only when shown, so an empty cell means hidden here, whatever
        // steps() itself would return.
        QTEST(status.showsSteps() ? stepsCode(status.steps()) : QString(), "steps");
        QTEST(status.showsSteps() ? status.stepCaption().value_or(QString()) : QString(), "caption");
        // Retry is looked at first, so a write button offered beside it would not show in this
        // string. The check after the comparison catches that pair.
        const QString buttons = status.showsRetry() ? QStringLiteral("retry") : status.showsWriteNotes() ? QStringLiteral("write") : QString();
        QTEST(buttons, "buttons");
        QVERIFY(!(status.showsRetry() && status.showsWriteNotes()));
    }

    // Processing that only waits for free disk space says so in place of the steps' phrases,
    // the same words as its row and with no Try Again, also over a record the full disk left
    // saying "recording" or an old notes failure; a failed transcript keeps its own card, and a
    // ready meeting (whose notes are the notes service's) never waits for it.
    void waitingForSpace_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("showsSteps");

        const QString waiting = QStringLiteral("Waiting for disk space");
        QTest::newRow("no record yet") << "-" << waiting << false;
        QTest::newRow("transcribing") << "processing/transcribing/pending" << waiting << false;
        QTest::newRow("separating voices") << "processing/voices/pending" << waiting << false;
        QTest::newRow("interrupted") << "interrupted//pending" << waiting << false;
        // Notes that failed before this run: they are written after it, so nothing is tried again.
        QTest::newRow("over an old notes failure") << "processing/voices/failed" << waiting << false;
        QTest::newRow("ready, writing") << "ready//generating" << "Preparing your notes" << true;
        // The full disk refused the record's end of the recording: processing knows better.
        QTest::newRow("a record still recording") << "recording//pending" << waiting << false;
        QTest::newRow("transcript failed") << "failed//pending" << "The transcript couldn’t be finished" << false;
    }
    void waitingForSpace()
    {
        QFETCH(QString, record);
        QFETCH(QString, title);
        // Activity and notes setting stay at their defaults for every row; the record and the flag
        // alone decide.
        MeetingProcessingStatus status;
        status.record = ::record(record);
        status.waitingForSpace = true;
        QCOMPARE(status.title(), title);
        QTEST(status.showsSteps(), "showsSteps");
        // Rows with another title keep their own sentence and buttons, so these checks are for the
        // waiting ones only.
        if (title == QLatin1String("Waiting for disk space")) {
            QCOMPARE(status.subtitle(), QStringLiteral("The disk is full. What was recorded is kept and finished once there is space again."));
            QVERIFY(!status.showsRetry() && !status.showsWriteNotes());
            // Clearing the flag alone must change the title, which shows that the words came from
            // it and not from the record.
            status.waitingForSpace = false;
            QVERIFY(status.title() != title);
        }
    }

    // Without an AI service (the availability answer's reason) the card says so: a finished
    // meeting with enough said gives the reason, one with too little says that at once (no AI
    // would ever write its notes), neither offers writing that could not work, and one still
    // processed prepares only its transcript.
    void withoutAnAiService_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("canWrite");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("givesTheReason");
        QTest::addColumn<bool>("tooLittle");
        // This row and the next differ only in canWrite: false gives the sentence about too little
        // being said, true gives the reason why the AI is out of use. The title is the same for
        // both.
        QTest::newRow("short meeting") << "ready//notRequested" << false << "No notes for this meeting" << false << true;
        QTest::newRow("long meeting") << "ready//notRequested" << true << "No notes for this meeting" << true << false;
        QTest::newRow("processing") << "processing/transcribing/pending" << false << "Preparing the transcript" << false << false;
    }
    void withoutAnAiService()
    {
        QFETCH(QString, record);
        QFETCH(bool, canWrite);
        QFETCH(bool, givesTheReason);
        QFETCH(bool, tooLittle);
        const QString reason = QStringLiteral("No Secret Service is running: start GNOME Keyring or KWallet.");
        MeetingProcessingStatus status;
        status.record = ::record(record);
        // Not the same as off by the user: the card gives a reason here instead of pointing to the
        // setting.
        status.notes = AIFeatureAvailability::unavailable;
        status.canWriteNotes = canWrite;
        status.aiUnavailable = reason;
        QTEST(status.title(), "title");
        // The reason is looked for inside the sentence, so words around it may change without
        // failing this.
        QCOMPARE(status.subtitle().contains(reason), givesTheReason);
        QCOMPARE(status.subtitle().contains(QStringLiteral("Too little was said to write notes")), tooLittle);
        QVERIFY(!status.showsWriteNotes());
        // Asked of steps() directly, so it holds for the finished meetings too, whatever
        // showsSteps says of them.
        QCOMPARE(int(status.steps().size()), 2); // no "Writing your notes"
    }

    // A failed write says why, under the card's own wording: the failure's reason, or, when the
    // service could not be reached at all, why it is out of reach here (a key the server refused).
    void aFailureSaysWhy_data()
    {
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("aiUnavailable");
        QTest::addColumn<QString>("reason");
        const QString refused = QStringLiteral(
            "Your server ai.example.org refused the key: set its key again in Settings › AI Enhancement.");
        // The code "unavailable" explains nothing by itself, so the availability answer's text is
        // passed on word for word.
        QTest::newRow("the service could not start") << "failed"
                                                     << "unavailable" << refused << refused;
        QTest::newRow("the connection failed, retrying") << "failedRetry"
                                                         << "network"
                                                         << ""
                                                         << "The AI service couldn’t be reached.";
        QTest::newRow("a key refused")
            << "failed"
            << "provider_unauthorized"
            << ""
            << "The AI server refused its key. Set the key again in Settings › AI Enhancement.";
        QTest::newRow("a window too small") << "failed"
                                            << "context_too_small"
                                            << ""
                                            << "This AI model can’t read enough at once for even part of this "
                                               "meeting. A model that reads more at once (a larger context window) "
                                               "can write these notes: they are written again once AI uses another "
                                               "model.";
        // The AI is out of reach now as well, but this failure has a cause of its own, and that
        // one is told.
        QTest::newRow("an answer that could not be used")
            << "failed"
            << "invalid_provider_output" << refused << "The AI’s answer couldn’t be used.";
        // With an unknown code and no availability reason the answer is empty rather than a guess.
        QTest::newRow("nothing known") << "failed"
                                       << "unknown"
                                       << ""
                                       << "";
        // No activity is left to carry a code, so why the AI is out of use now is the only thing
        // there is to say.
        QTest::newRow("the record's old failure") << ""
                                                  << "" << refused << refused;
    }
    void aFailureSaysWhy()
    {
        QFETCH(QString, activity);
        QFETCH(QString, code);
        QFETCH(QString, aiUnavailable);
        MeetingProcessingStatus status;
        status.record = ::record(QStringLiteral("ready//failed"));
        status.activity = ::activity(activity);
        // The last row has no activity, and writing a code through an empty optional would be
        // undefined.
        if (status.activity)
            status.activity->code = code;
        status.aiUnavailable = aiUnavailable;
        QCOMPARE(status.title(), QStringLiteral("The notes couldn’t be written"));
        // One sentence each for a failure that can be retried, one that retries by itself and one
        // that a retry can't help. The reason must stay out of all three, since it has a line of
        // its own.
        QVERIFY(status.subtitle() == QStringLiteral("Try again, or read the transcript meanwhile.")
                || status.subtitle() == QStringLiteral("Trying again shortly. The transcript is ready.")
                || status.subtitle() == QStringLiteral("The transcript is ready."));
        QTEST(status.failureReason(), "reason");
        // Nothing to explain while the notes are still being written.
        status.activity = ::activity(QStringLiteral("generating"));
        // The record still says failed and the availability reason may still be set; the running
        // activity alone silences both.
        QCOMPARE(status.failureReason(), QString());
    }

    // A failure that Settings › AI Enhancement mends (a key refused, a certificate not trusted)
    // offers the way there; Try Again stays only while the AI can be used, when the mend may be
    // made already, and goes where it would only wait for Settings. The card and the banner agree.
    void aFailureMendedInSettingsOffersTheWayThere_data()
    {
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("aiUnavailable");
        QTest::addColumn<bool>("mendedInSettings");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("retry");
        // Blocked: the AI is out of use and only Settings mends it, so trying again would just
        // fail there.
        QTest::newRow("a key refused, the service could not start") << "failed" << "unavailable" << true << true << true << false;
        QTest::newRow("a certificate refused in this run") << "failed" << "untrusted_certificate" << true << true << true << false;
        // Even with the AI usable, a refused certificate gives no retry, unlike the refused key in
        // the next row.
        QTest::newRow("a certificate refused before, AI usable now") << "failed" << "untrusted_certificate" << false << false << true
                                                                   << false;
        QTest::newRow("a key refused by the server") << "failed" << "provider_unauthorized" << false << false << true << true;
        QTest::newRow("a sign-in refused") << "failed" << "invalid_token" << false << false << true << true;
        QTest::newRow("the record's old failure, a key refused now") << "failed" << "unknown" << true << true << true << false;
        // Out of use, but not through anything in Settings. The download ends by itself, so retry
        // stays and no way to Settings is offered.
        QTest::newRow("unreached while the model downloads") << "failed" << "unavailable" << true << false << false << true;
        QTest::newRow("the connection failed") << "failed" << "network" << false << false << false << true;
        // A retry time comes before the code: with it set neither button is offered, even for a
        // certificate.
        QTest::newRow("a certificate refused, retrying soon") << "failedRetry" << "untrusted_certificate" << false << false << false
                                                             << false;
        QTest::newRow("a window too small") << "failedWindow" << "context_too_small" << false << false << false << false;
    }
    void aFailureMendedInSettingsOffersTheWayThere()
    {
        QFETCH(QString, activity);
        QFETCH(QString, code);
        QFETCH(bool, aiUnavailable);
        QFETCH(bool, mendedInSettings);
        QFETCH(bool, settings);
        QFETCH(bool, retry);
        MeetingProcessingStatus status;
        status.record = ::record(QStringLiteral("ready//failed"));
        status.activity = ::activity(activity);
        // Each row names an activity that exists, so there is one to write to. The code given in
        // the row replaces any that activity() had set.
        status.activity->code = code;
        status.aiUnavailable = aiUnavailable ? QStringLiteral("Your server ai.example.org refused the key.") : QString();
        status.aiMendedInSettings = mendedInSettings;
        QCOMPARE(status.showsOpenSettings(), settings);
        QCOMPARE(status.showsRetry(), retry);
        // The sentence invites to try again exactly when the button is there, so the card never
        // asks for something it doesn't offer.
        QCOMPARE(status.subtitle() == QStringLiteral("Try again, or read the transcript meanwhile."), retry);
        // The banner's rules take one flag where the status has two fields. A downloading model
        // has a reason but no mend in Settings, so it gives true and false, hence not blocked, and
        // retry stays.
        const bool blocked = mendedInSettings && aiUnavailable;
        QCOMPARE(MeetingNotesRewriteStatusRules::showsOpenSettings(*status.activity, blocked), settings);
        QCOMPARE(MeetingNotesRewriteStatusRules::showsRetry(*status.activity, blocked), retry);
        // The transcript's own failure is tried again whatever the AI does.
        status.record = ::record(QStringLiteral("failed//ready"));
        // The activity and reason of the row are still set. Even the row with a scheduled retry,
        // which hid the button above, must show it now.
        QVERIFY(status.showsRetry());
        QVERIFY(!status.showsOpenSettings());
    }

    // Notes that wait for the AI say what they wait for, with the availability answer's reason
    // where a failure's reason would stand; once they are on their way there is nothing to tell.
    void waitingForTheAISaysWhatFor()
    {
        const QString downloading = QStringLiteral("The AI model is downloading; AI features work once it is here.");
        MeetingProcessingStatus status;
        status.record = ::record(QStringLiteral("ready//pending"));
        status.activity = ::activity(QStringLiteral("waitingForAI"));
        status.notes = AIFeatureAvailability::unavailable;
        status.aiUnavailable = downloading;
        QCOMPARE(status.title(), QStringLiteral("Waiting for AI"));
        QCOMPARE(status.waitReason(), downloading);
        // The same text is a reason to wait and not a failure, so only one of the two answers is
        // filled.
        QCOMPARE(status.failureReason(), QString());
        QVERIFY(!status.showsSteps() && !status.showsRetry() && !status.showsWriteNotes());
        // The availability reason stays set; it is the activity moving on that empties the answer.
        status.activity = ::activity(QStringLiteral("generating"));
        QCOMPARE(status.waitReason(), QString());
    }

    void noNotesIsSharedWithThePreview()
    {
        // Both calls say that notes could be written, so the setting alone makes the difference
        // between no action and offering to write.
        QCOMPARE(MeetingProcessingStatus::noNotes(AIFeatureAvailability::offByUser, true).action,
                 MeetingProcessingStatus::NoNotes::Action::none);
        QCOMPARE(MeetingProcessingStatus::noNotes(AIFeatureAvailability::on, true).action,
                 MeetingProcessingStatus::NoNotes::Action::writeNotes);
    }

    void transcriptFailureHasNoSteps()
    {
        MeetingProcessingStatus status;
        status.record = ::record(QStringLiteral("failed//ready"));
        // The record's notes are ready, but the failed phase decides: a transcript that couldn’t
        // be finished has no progress to list.
        QVERIFY(status.steps(true).empty());
    }

    // The caption is the meetings kit's text, the card's and the notepad's alike: one
    // translation reaches both.
    void lastTimeCaptionIsTheKitsText()
    {
        MeetingsLibrary::LastTime last;
        last.date = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
        last.tasks = QStringList{QStringLiteral("a"), QStringLiteral("b")};
        OpenTasksInGerman german;
        // Needs the application object, and isEmpty returning false; otherwise this fails before
        // any text is asked for.
        QVERIFY(QCoreApplication::installTranslator(&german));
        // Taken while the translator is installed and compared after it is removed, since a
        // failing comparison leaves the function at once.
        const QString caption = MeetingProcessingStatus::lastTimeCaption(last, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc());
        QCoreApplication::removeTranslator(&german);
        // The date follows the locale passed in, English here, while the words follow the
        // installed translator. The two tasks fill the %1.
        QCOMPARE(caption, QStringLiteral("Mar 5 · 2 offene Aufgaben"));
    }

    void lastTimeWhileLive()
    {
        MeetingProcessingStatus status;
        status.record = ::record(QStringLiteral("recording//pending"));
        MeetingsLibrary::LastTime last;
        last.date = QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC);
        // More of both than the recap shows: t0 to t6 and, below, q0 to q3.
        for (int i = 0; i < 7; ++i)
            last.tasks << QStringLiteral("t%1").arg(i);
        for (int i = 0; i < 4; ++i)
            last.questions << QStringLiteral("q%1").arg(i);
        status.lastTime = last;
        QVERIFY(status.showsLastTime());
        const auto items = status.recapItems();
        // At most five tasks and then at most three questions: 7 gives 5 and 4 gives 3, so 8. The
        // last task is t4 at index 4, and q0 follows at index 5.
        QCOMPARE(items.size(), size_t(8));
        QCOMPARE(items[4].text, QStringLiteral("t4"));
        QCOMPARE(items[5].kind, MeetingProcessingStatus::RecapItem::Kind::question);
        QCOMPARE(items[5].text, QStringLiteral("q0"));
        // The caption counts all 7 tasks, not the 5 listed, and leaves the questions out as long
        // as there are tasks.
        QCOMPARE(MeetingProcessingStatus::lastTimeCaption(last, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc()),
                 QStringLiteral("Jan 5 · 7 open tasks"));
        // With no task left the caption counts the questions instead, again all 4 and not the 3
        // listed.
        last.tasks.clear();
        QCOMPARE(MeetingProcessingStatus::lastTimeCaption(last, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc()),
                 QStringLiteral("Jan 5 · 4 open questions"));
        status.lastTime = last;
        // The questions keep their own limit of three; they don't take over the places that the
        // tasks left.
        QCOMPARE(status.recapItems().size(), size_t(3));

        status.record = ::record(QStringLiteral("processing//pending"));
        // The previous meeting is still set in the status, but it is shown only while this one is
        // live.
        QVERIFY(!status.showsLastTime());
    }

    void rewriteBanner_data()
    {
        QTest::addColumn<QString>("activity");
        // Holds the indicator as an int, so both the rows and the check cast the enum.
        QTest::addColumn<int>("indicator");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("retry");
        using I = MeetingNotesRewriteStatusRules::Indicator;
        QTest::newRow("generating") << "generating" << int(I::spinner)
                                    << "Writing the notes again. These stay until the new ones are ready." << false;
        QTest::newRow("queued") << "queued" << int(I::spinner) << "Writing the notes again. These stay until the new ones are ready."
                                << false;
        // A failure is a warning whether or not it is tried again; the retry time changes only the
        // sentence and takes the button away.
        QTest::newRow("retrying") << "failedRetry" << int(I::warning) << "Trying again shortly. These are the notes from before."
                                  << false;
        QTest::newRow("failed") << "failed" << int(I::warning)
                                << "The notes couldn’t be written again. These are the ones from before." << true;
        // Same indicator and words as the plain failure above, and only the code of the activity
        // withholds the button.
        QTest::newRow("failed, the model's window too small")
            << "failedWindow" << int(I::warning) << "The notes couldn’t be written again. These are the ones from before." << false;
        QTest::newRow("offline") << "waiting" << int(I::offline) << "The notes are written again as soon as this computer is online."
                                 << false;
        QTest::newRow("waiting for AI") << "waitingForAI" << int(I::waiting)
                                        << "The notes are written again as soon as AI can be used here. These are the ones from before."
                                        << false;
    }
    void rewriteBanner()
    {
        QFETCH(QString, activity);
        // Dereferenced without a check, so a row must name an activity that the helper knows; an
        // empty or misspelled name gives none.
        const Activity a = *::activity(activity);
        QTEST(int(MeetingNotesRewriteStatusRules::indicator(a)), "indicator");
        QTEST(MeetingNotesRewriteStatusRules::message(a), "message");
        // Asked without the blocked flag, so these rows show what the activity alone decides.
        QTEST(MeetingNotesRewriteStatusRules::showsRetry(a), "retry");
    }
};

// A core application is enough, as only values are checked here; it is also what the translator is
// installed into.
QTEST_GUILESS_MAIN(tst_MeetingProcessingStatus)
#include "tst_MeetingProcessingStatus.moc"

/*
 * Turns the outcome of a dictation into the card the widget shows and checks what that card says
 * and does. The tests build an InsertionFeedback, pass it to WidgetNotification::fromFeedback and
 * compare the optional card field by field; an empty optional means the outcome gets no card. The
 * last test skips that path and calls the text fitting helpers directly. Number grouping and
 * language names depend on the default QLocale, which the whole process shares, so it is set
 * before the first test, and the one test that changes it puts it back before checking anything.
 */
#include "ui/widget/model/WidgetNotification.h"
#include "ui/widget/model/WidgetPresentation.h"

#include <QTest>

using namespace qh;
using Feedback = InsertionFeedback;
using FKind = InsertionFeedback::Kind;
using Action = WidgetNotification::Action;
using Variant = WidgetNotification::Variant;
using Severity = WidgetNotification::Severity;

// Gives QVariant a meta-type for Feedback, so that a whole outcome can sit in one column of a test
// table and be read back with QFETCH. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Feedback)

namespace {

// The same identifier in two spellings. QUuid::toString gives lower case letters inside braces by
// default, while the card ids are expected in upper case without braces, so the expected text is
// written out rather than derived from the QUuid.
const QUuid recording = QUuid::fromString(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));
const QString recordingText = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// The event ends up in two places on the card: in its id, and in the action that undoes the
// learning.
Feedback learned(const QString &term, const QUuid &event)
{
    Feedback f = Feedback::of(FKind::LearnedWord);
    f.term = term;
    f.eventId = event;
    return f;
}

// The code need not be a plain language: the tables also pass one with a region, "pt-BR", and one
// no locale can name, "qqx".
Feedback withCode(const QString &code)
{
    Feedback f = Feedback::of(FKind::LanguageSuggestion);
    f.code = code;
    return f;
}

Feedback quality(AudioQualityProblem problem)
{
    Feedback f = Feedback::of(FKind::AudioQuality);
    f.problem = problem;
    return f;
}

// The flag decides what the value counts: days in a row when streak is true, dictated words when
// it is false.
Feedback milestone(qint64 value, bool streak)
{
    Feedback f = Feedback::of(FKind::Milestone);
    f.milestoneValue = value;
    f.milestoneIsStreak = streak;
    return f;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without that ending, which then runs once per row.
class tst_DictationNotices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test. Without it the expected "1,000" and "German"
    // would depend on the language settings of the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Every outcome: its id, look, title, main button and priority (none: no card).
    void catalogue_data()
    {
        // The values streamed into a row below must follow the order and the types of these
        // columns. Variant and severity are stored as int, so the test casts the card's enums
        // before comparing them.
        QTest::addColumn<Feedback>("feedback");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("severity");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("actionTitle");
        QTest::addColumn<int>("priority");

        const int std_ = int(Variant::standard), cond = int(Variant::condensed);
        // A plain error has no recording to refer to, so its id is made from the message.
        QTest::newRow("recordingError") << Feedback::recordingError(QStringLiteral("The model failed"))
            << "error-The model failed" << std_ << int(Severity::error) << "exclamationmark.triangle.fill"
            << "The model failed" << "" << "Open Quillhaven" << 90;
        // Here the id comes from the kept recording and not from the message, so two failures of
        // one recording share an id even when their messages differ.
        QTest::newRow("failedKeptForRetry") << Feedback::failedKeptForRetry(QStringLiteral("Timed out"), recording)
            << "error-retry-" + recordingText << std_ << int(Severity::error) << "exclamationmark.triangle.fill"
            << "Timed out" << "" << "Try Again" << 90;
        // With a recording kept, the card has a body and a button. "Insert" is only another label
        // for the retry action that "Try Again" carries, as actionsCarryTheEventsIdentifiers
        // shows.
        QTest::newRow("microphoneLost kept") << Feedback::microphoneLost(recording)
            << "microphone-lost-" + recordingText << std_ << int(Severity::alert) << "mic.slash.fill"
            << "The microphone was disconnected" << "Insert what you said, or try again later from Home." << "Insert" << 90;
        // Without a recording there is nothing to insert, so the button goes, and a fixed word
        // takes the place of the identifier in the card's id.
        QTest::newRow("microphoneLost deleted") << Feedback::microphoneLost(std::nullopt)
            << "microphone-lost-deleted" << std_ << int(Severity::alert) << "mic.slash.fill"
            << "The microphone was disconnected" << "" << "" << 90;
        QTest::newRow("learnedWord") << learned(QStringLiteral("Kubernetes"), recording)
            << "learned-" + recordingText << cond << int(Severity::success) << "sparkles"
            << "Added “Kubernetes” to your Dictionary" << "" << "Undo" << 50;
        // The button reads "Undo" as on the learned word card, but the action behind it is of
        // another kind, undoCancel instead of undoLearnedWord.
        QTest::newRow("cancelled") << Feedback::cancelled(recording)
            << "cancelled-" + recordingText << cond << int(Severity::neutral) << "xmark.circle"
            << "Transcript cancelled" << "" << "Undo" << 50;
        // The id keeps the code while the title shows the name, so the id stays the same whatever
        // locale the title is written in.
        QTest::newRow("languageSuggestion") << withCode(QStringLiteral("de"))
            << "language-de" << cond << int(Severity::neutral) << "globe" << "Speaking German?" << "" << "Add Language" << 50;
        // With no name to be found, the code itself takes the place of the name and the card is
        // still shown.
        QTest::newRow("language the locale cannot name") << withCode(QStringLiteral("qqx"))
            << "language-qqx" << cond << int(Severity::neutral) << "globe" << "Speaking qqx?" << "" << "Add Language" << 50;
        // The three audio problems share title, symbol, button and priority. The problem shows
        // only in the id and in the advice of the body.
        QTest::newRow("audio quiet") << quality(AudioQualityProblem::Quiet)
            << "audio-quality-quiet" << std_ << int(Severity::alert) << "ear.trianglebadge.exclamationmark"
            << "I didn’t hear you clearly" << "Your microphone sounds very quiet. Check which one is in use." << "Listen" << 90;
        QTest::newRow("audio noisy") << quality(AudioQualityProblem::Noisy)
            << "audio-quality-noisy" << std_ << int(Severity::alert) << "ear.trianglebadge.exclamationmark"
            << "I didn’t hear you clearly" << "There’s a lot of background noise." << "Listen" << 90;
        QTest::newRow("audio unclear") << quality(AudioQualityProblem::Unclear)
            << "audio-quality-unclear" << std_ << int(Severity::alert) << "ear.trianglebadge.exclamationmark"
            << "I didn’t hear you clearly" << "Try speaking a little closer to the microphone." << "Listen" << 90;
        // Word counts are grouped as the default locale does it, so 1000 becomes "1,000" in
        // American English.
        QTest::newRow("words milestone grouped") << milestone(1000, false)
            << "milestone" << cond << int(Severity::success) << "trophy.fill" << "1,000 words dictated" << "" << "See Stats" << 10;
        // The same value as a streak stays ungrouped. The id is "milestone" for both kinds and for
        // any value in these rows, so it does not tell one milestone from another.
        QTest::newRow("streak milestone plain") << milestone(1000, true)
            << "milestone" << cond << int(Severity::success) << "trophy.fill" << "1000 days in a row" << "" << "See Stats" << 10;
        // One is the singular case: "1 day", not "1 days".
        QTest::newRow("streak of one day") << milestone(1, true)
            << "milestone" << cond << int(Severity::success) << "trophy.fill" << "1 day in a row" << "" << "See Stats" << 10;
        // The title says the text was copied, as for the clipboard outcomes, but this card is a
        // standard one with a body and a button that leads to the permission.
        QTest::newRow("permissionRequired") << Feedback::of(FKind::PermissionRequired)
            << "permission" << std_ << int(Severity::alert) << "exclamationmark.triangle.fill" << "Copied to the clipboard"
            << "Allow Quillhaven to paste, and next time it goes straight into the text field." << "Allow Pasting" << 90;
        // No paste keys are set on this outcome, so the title falls back to Ctrl+V.
        QTest::newRow("copiedToClipboard") << Feedback::of(FKind::CopiedToClipboard)
            << "clipboard" << cond << int(Severity::neutral) << "doc.on.clipboard" << "Copied. Press Ctrl+V to paste." << "" << "" << 90;
        QTest::newRow("copiedRest") << Feedback::of(FKind::CopiedRest)
            << "clipboard-rest" << cond << int(Severity::neutral) << "doc.on.clipboard"
            << "The rest is copied. Press Ctrl+V to paste it." << "" << "" << 90;
        // Copied for a terminal: the card names the keys that paste there.
        Feedback terminal = Feedback::of(FKind::CopiedToClipboard);
        // The keys go into the title alone: the id is still "clipboard", the same as for the card
        // that names Ctrl+V.
        terminal.pasteKeys = QStringLiteral("Ctrl+Shift+V");
        QTest::newRow("copiedToClipboard for a terminal") << terminal
            << "clipboard" << cond << int(Severity::neutral) << "doc.on.clipboard" << "Copied. Press Ctrl+Shift+V to paste."
            << "" << "" << 90;
        // The keys are honoured for the rest of a text too, not just for a whole copied one.
        Feedback xterm = Feedback::of(FKind::CopiedRest);
        xterm.pasteKeys = QStringLiteral("Shift+Insert");
        QTest::newRow("copiedRest for xterm") << xterm
            << "clipboard-rest" << cond << int(Severity::neutral) << "doc.on.clipboard"
            << "The rest is copied. Press Shift+Insert to paste it." << "" << "" << 90;
        QTest::newRow("noSpeech") << Feedback::of(FKind::NoSpeech)
            << "no-speech" << cond << int(Severity::neutral) << "waveform.slash" << "No speech detected" << "" << "" << 90;
        QTest::newRow("firstDictation") << Feedback::of(FKind::FirstDictation)
            << "first-dictation" << cond << int(Severity::success) << "sparkles" << "You’re ready to dictate in any app" << "" << "" << 50;
        // The two suggestions at the end of the table have priority 10, like the milestones, and
        // so rank below the cards that report a result or a problem.
        QTest::newRow("meetingsSuggestion") << Feedback::of(FKind::MeetingsSuggestion)
            << "meetings-suggestion" << std_ << int(Severity::neutral) << "person.2.wave.2" << "Recording a meeting?"
            << "That was a long one. Meeting notes record the call, tell the voices apart and write the notes." << "Try Meetings" << 10;
        QTest::newRow("instantIntroduction") << Feedback::of(FKind::InstantIntroduction)
            << "instant-introduction" << std_ << int(Severity::neutral) << "bolt.fill" << "New: Instant dictation"
            << "Your voice goes to the cloud while you speak, so the text is ready the moment you stop." << "Turn On" << 10;
    }
    void catalogue()
    {
        QFETCH(Feedback, feedback);
        const std::optional<WidgetNotification> n = WidgetNotification::fromFeedback(feedback);
        // QVERIFY leaves the test function when it fails, so the card is not dereferenced below if
        // there is none.
        QVERIFY(n);
        // QTEST compares with the named column of the current row. The type on the left must be
        // the column's own type, hence the int casts on the next two checks.
        QTEST(n->id, "id");
        QTEST(int(n->variant), "variant");
        QTEST(int(n->severity), "severity");
        QTEST(n->symbol, "symbol");
        QTEST(n->title, "title");
        // A missing body or button label is compared as an empty string, since a table column
        // holds a plain QString and not an optional.
        QTEST(n->body.value_or(QString()), "body");
        QTEST(n->actionTitle.value_or(QString()), "actionTitle");
        QTEST(n->announcementPriority, "priority");
        QCOMPARE(bool(n->action), bool(n->actionTitle)); // set together
        // Holds for each row of the table: a dictation card has one button at most and no close
        // action of its own.
        QVERIFY(!n->secondaryAction && !n->secondaryActionTitle && !n->closeAction);
        // Only the audio cards stay open after their button is pressed and offer the choice of
        // another microphone. The check runs in both directions, so another kind that gained
        // either flag would fail.
        const bool isAudio = feedback.kind == FKind::AudioQuality;
        QCOMPARE(n->keepsCardOnAction, isAudio);
        QCOMPARE(n->offersMicrophoneMenu, isAudio);
        // Ids stay within 200 characters, except that of a recording error, which is built from a
        // message of no fixed length.
        QVERIFY(n->id.size() <= 200 || feedback.kind == FKind::RecordingError);
    }

    // The suggested language is named in the user's locale, as their language list names it.
    void languageNamedInTheUsersLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        const QLocale german(QLocale::German, QLocale::Germany);
        const QLocale french(QLocale::French, QLocale::France);
        // The locale is the user's and the code is the language being suggested, so a German user
        // is asked about French by its German name.
        QTest::newRow("German locale") << german << "fr" << "Speaking Französisch?";
        // French writes language names in lower case within a sentence, yet the title is expected
        // to have "Allemand" with a capital.
        QTest::newRow("French locale, as the list writes it") << french << "de" << "Speaking Allemand?";
        // The title leaves the region out, but the action must still carry the full "pt-BR", as
        // the last check of the test requires.
        QTest::newRow("a region tag names its language") << german << "pt-BR" << "Speaking Portugiesisch?";
        QTest::newRow("unknown code") << german << "qqx" << "Speaking qqx?";
        // The C locale's texts are English.
        QTest::newRow("C locale") << QLocale::c() << "de" << "Speaking German?";
    }
    void languageNamedInTheUsersLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, code);
        QFETCH(QString, title);
        // The default must change before the card is built, because the name is put into the title
        // at that moment.
        QLocale::setDefault(locale);
        const auto card = WidgetNotification::fromFeedback(withCode(code));
        // Put back before the first check: a failing QVERIFY or QCOMPARE returns at once, and a
        // German or French default would then leak into the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(card);
        QCOMPARE(card->title, title);
        QCOMPARE(card->action, Action::addLanguage(code));
    }

    void successfulOutcomesHaveNoCard()
    {
        // LocalCleanFallback belongs here only as long as it has no message. Once a message is set
        // it gets a card, which the next test covers.
        for (FKind kind : {FKind::Inserted, FKind::PasteSent, FKind::LocalCleanFallback}) {
            QVERIFY(!WidgetNotification::fromFeedback(Feedback::of(kind)));
            QVERIFY(Feedback::of(kind).isSuccess());
        }
        // Text that only reached the clipboard does not count as success, because the user still
        // has to paste it.
        QVERIFY(!Feedback::of(FKind::CopiedToClipboard).isSuccess());
        QVERIFY(!Feedback::of(FKind::CopiedRest).isSuccess());
    }

    // The dictation's own text went in because the AI's answer was refused: the one success
    // that says so on a card, whole, and stays long enough to be read.
    void aRefusedAnswerIsSaid()
    {
        Feedback refused = Feedback::of(FKind::LocalCleanFallback);
        // The message alone makes the difference: the same kind without one has no card and is
        // displayed for two seconds.
        refused.message = QStringLiteral("Pasted without AI Enhancement: the AI’s answer wasn’t usable.");
        const auto n = WidgetNotification::fromFeedback(refused);
        QVERIFY(n);
        QCOMPARE(n->title, refused.message);
        QCOMPARE(n->variant, WidgetNotification::Variant::standard);
        QCOMPARE(n->severity, WidgetNotification::Severity::alert);
        QVERIFY(refused.isSuccess());
        QVERIFY(refused.saysWhy()); // a follow-up card waits for it
        QVERIFY(refused.isQuiet()); // a word learned meanwhile is still announced over it
        // A lower bound for the outcome with a message, but an exact two seconds for the same kind
        // without one.
        QVERIFY(feedbackDisplayTime(refused) >= std::chrono::seconds(4));
        QCOMPARE(feedbackDisplayTime(Feedback::of(FKind::LocalCleanFallback)), std::chrono::seconds(2));
        // The widget shows the card, not the success check alone.
        WidgetPresentationInputs shown;
        // Goes through the choice of what the widget presents, with the outcome as the current
        // delivery state. The result must equal the state made from the card that fromFeedback
        // returned.
        shown.deliveryState = DeliveryState::showing(refused);
        shown.feedbackSerial = 1;
        QCOMPARE(choosePresentationState(shown), WidgetPresentationState::showing(*n));
    }

    void actionsCarryTheEventsIdentifiers()
    {
        // A fresh identifier, so the action can match only if it was taken from this very
        // feedback.
        const QUuid event = QUuid::createUuid();
        auto n = WidgetNotification::fromFeedback(learned(QStringLiteral("a very long term that cannot possibly fit on the card beside undo"), event));
        QCOMPARE(n->action, std::optional(Action::withId(Action::Kind::undoLearnedWord, event)));
        QCOMPARE(n->actionConfirmation, std::optional(QStringLiteral("Removed from the Dictionary.")));
        // The ellipsis sits directly before the closing quote, so it is the term that was
        // shortened and not the sentence around it.
        QVERIFY(n->title.contains(QStringLiteral("…”")));

        // Both outcomes that keep a recording lead to the same retryRecording action, and the
        // identifier tells it which recording to use.
        n = WidgetNotification::fromFeedback(Feedback::microphoneLost(recording));
        QCOMPARE(n->action, std::optional(Action::withId(Action::Kind::retryRecording, recording)));
        n = WidgetNotification::fromFeedback(Feedback::failedKeptForRetry(QStringLiteral("x"), recording));
        QCOMPARE(n->action, std::optional(Action::withId(Action::Kind::retryRecording, recording)));
        n = WidgetNotification::fromFeedback(Feedback::cancelled(recording));
        QCOMPARE(n->action, std::optional(Action::withId(Action::Kind::undoCancel, recording)));
        n = WidgetNotification::fromFeedback(withCode(QStringLiteral("qqx")));
        QCOMPARE(n->action, std::optional(Action::addLanguage(QStringLiteral("qqx"))));
        QCOMPARE(n->actionConfirmation, std::optional(QStringLiteral("Language added.")));
        n = WidgetNotification::fromFeedback(Feedback::of(FKind::PermissionRequired));
        QCOMPARE(n->action, std::optional(Action::of(Action::Kind::allowPasting)));
        n = WidgetNotification::fromFeedback(Feedback::of(FKind::InstantIntroduction));
        QCOMPARE(n->actionConfirmation, std::optional(QStringLiteral("Instant dictation is on.")));
    }

    void errorIdsFollowTheMessage()
    {
        // Equal messages give equal ids, so a repeated error can be recognised as the same card,
        // while another message gives another id.
        const auto a = WidgetNotification::fromFeedback(Feedback::recordingError(QStringLiteral("one")));
        const auto b = WidgetNotification::fromFeedback(Feedback::recordingError(QStringLiteral("one")));
        const auto c = WidgetNotification::fromFeedback(Feedback::recordingError(QStringLiteral("two")));
        QCOMPARE(a->id, b->id);
        QVERIFY(a->id != c->id);
    }

    // The learned term: whole when it fits; shortened from its end with blanks trimmed before the
    // ellipsis; "…" alone when nothing fits.
    void learnedTermFitting()
    {
        // The width left for the title on a condensed card that also has an "Undo" button.
        const double room = WidgetNotification::condensedTitleRoom(QStringLiteral("Undo"));
        QCOMPARE(WidgetNotification::fittedLearnedTerm(QStringLiteral("Kubernetes"), room), QStringLiteral("Kubernetes"));
        // With ample room nothing is cut, and the three blanks inside the term survive. They are
        // trimmed only where a cut leaves them at the end.
        const QString cut = WidgetNotification::fittedLearnedTerm(QStringLiteral("word   ") + QString(100, u'm'), 1e9);
        QCOMPARE(cut, QStringLiteral("word   ") + QString(100, u'm'));
        const QFont medium = WidgetNotification::widgetFont(15, 500);
        // Exactly the width of the whole title around "word…", plus the 2 that the fitting adds.
        // "word   m…" is too wide, and cutting after the blanks gives "word…" once they are
        // trimmed, so a title that fills the room exactly must still be accepted.
        const double fitsWord = WidgetNotification::textWidth(WidgetNotification::learnedWordTitle(QStringLiteral("word…")), medium) + 2;
        QCOMPARE(WidgetNotification::fittedLearnedTerm(QStringLiteral("word   ") + QString(100, u'm'), fitsWord), QStringLiteral("word…"));
        // A room of 5 cannot even hold the fixed words around the term, so nothing of the term is
        // left.
        QCOMPARE(WidgetNotification::fittedLearnedTerm(QStringLiteral("anything"), 5), QStringLiteral("…"));
        // Builds the card without a feedback. 300 wide letters force a cut, and the card must then
        // keep the height of 48 for one with a button and stay within the widest size, 440.
        const auto n = WidgetNotification::learnedWordNotice(QString(300, u'w'), recording);
        QVERIFY(WidgetNotification::textWidth(n.title, medium) + 2 <= room);
        QCOMPARE(n.cardSize().height(), 48);
        QVERIFY(n.cardSize().width() <= 440);
    }
};

// Measuring text needs fonts, and those need a GUI application, which this macro creates. The
// class is declared in a .cpp file, so its generated moc code has to be included below.
QTEST_MAIN(tst_DictationNotices)
#include "tst_DictationNotices.moc"

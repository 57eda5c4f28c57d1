/*
 * Drives the notes card and the rewrite banner as real widgets: each test builds a
 * MeetingProcessingStatus or an Activity by hand, gives it to the widget, then changes it through
 * setStatus or setActivity and looks at what is offered, said or copied. Buttons and labels are
 * asked for again after a change, since a null answer is how the widgets say that something is not
 * offered. Presses are counted with signal spies, and copied text lands in a fake pasteboard. The
 * table in cardKeeping describes scenes that keep_check runs, one test row per scene.
 */
#include "ui/meetings/transcript/MeetingProcessingCard.h"

#include "../people/FakePasteboard.h"
#include "keeping/KeepCheck.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/lists/ListPage.h"
#include "ui/meetings/kit/SelectableText.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using namespace qh;

namespace {

// Builds a ready meeting whose notes failed for the given code. Record and activity both say so,
// and no retry time is set: with a time the failure would count as one that is tried again by
// itself, and the retry button would go.
MeetingProcessingStatus failedFor(const QString &code)
{
    MeetingProcessingStatus status;
    status.record = MeetingRecord();
    status.record->phase = MeetingPhase::Ready;
    status.record->notes = MeetingNotesState::Failed;
    status.activity = MeetingNotesService::Activity{MeetingNotesService::Activity::Kind::Failed, {}, code, {}};
    return status;
}

// The card over a status published again as it was (the page publishes for any change of the
// meeting): its button keeps its press and the focus, the recap its selection.
const QList<keep_check::Row> &cardKeeping()
{
    // Built once and read twice: keeping_data makes the rows from it and keeping picks an entry by
    // its index, so both must see the same order. Each entry holds a function, so widgets are made
    // when a scene is run, not when the table is.
    static const QList<keep_check::Row> table{
        {"notes card", "a failed write published again", [] {
             // The card gets only a raw pointer to the pasteboard. The scene holds the shared
             // pointer in keep, because this local one ends with the lambda while the card lives
             // on.
             auto pasteboard = std::make_shared<test::FakePasteboard>();
             MeetingProcessingStatus status = failedFor(QStringLiteral("provider_unauthorized"));
             auto *card = new MeetingProcessingCard(status, nullptr, SystemClock::monotonic(), QLocale(), QTimeZone::utc(),
                                                    pasteboard.get());
             keep_check::Scene scene;
             scene.keep = pasteboard;
             scene.root = keep_check::window(card, {600, 300});
             // The scene needs both buttons at once. This code gives them: a refused key is mended
             // in Settings, and with no aiUnavailable set, trying again is offered too. A code
             // such as "network" would leave openSettingsButton null.
             scene.pressed = card->retryButton();
             scene.focused = card->openSettingsButton();
             // Becomes null if the card is deleted, so a late publish does nothing instead of
             // reaching a dead widget.
             QPointer<MeetingProcessingCard> held(card);
             // The status is captured by value, so what is published equals what the card was
             // built with.
             scene.publish = [held, status] {
                 if (held)
                     held->setStatus(status);
             };
             return scene;
         }},
        {"notes card", "the recap published again while recording", [] {
             auto pasteboard = std::make_shared<test::FakePasteboard>();
             MeetingProcessingStatus status;
             status.record = MeetingRecord();
             status.record->phase = MeetingPhase::Recording;
             MeetingsLibrary::LastTime last;
             last.date = QDateTime(QDate(2026, 1, 5), QTime(10, 0), QTimeZone::utc());
             // One task and no question make one selectable text, so the findChild below can only
             // mean that one.
             last.tasks = {QStringLiteral("Send the revised plan")};
             status.lastTime = last;
             auto *card = new MeetingProcessingCard(status, nullptr, SystemClock::monotonic(), QLocale(), QTimeZone::utc(),
                                                    pasteboard.get());
             keep_check::Scene scene;
             scene.keep = pasteboard;
             scene.root = keep_check::window(card, {600, 300});
             scene.selectable = card->findChild<SelectableText *>();
             QPointer<MeetingProcessingCard> held(card);
             scene.publish = [held, status] {
                 if (held)
                     held->setStatus(status);
             };
             return scene;
         }},
        // The page hands the banner each new answer of the AI's availability: a new reason line
        // under the same failure.
        {"notes rewrite banner", "the reason of a failed rewrite changes", [] {
             // Captured by the publish step as well, so the failure stays the same and only the
             // reason line differs between before and after.
             const MeetingNotesService::Activity failed{MeetingNotesService::Activity::Kind::Failed, {},
                                                        QStringLiteral("provider_unauthorized"), {}};
             auto *banner = new MeetingNotesRewriteStatus(failed);
             keep_check::Scene scene;
             scene.root = keep_check::window(banner, {600, 200});
             scene.pressed = banner->retryButton();
             scene.focused = banner->openSettingsButton();
             QPointer<MeetingNotesRewriteStatus> held(banner);
             scene.publish = [held, failed] {
                 if (held)
                     held->setActivity(failed, QStringLiteral("Your server ai.example.org refused the key."));
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_MeetingProcessingCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Takes one card from "can be written" to "failed", so the same widget has to swap its write
    // button for a retry button and report each under its own signal.
    void buttonsReportEachPressOnce()
    {
        MeetingProcessingStatus status;
        status.record = MeetingRecord();
        status.record->phase = MeetingPhase::Ready;
        status.record->notes = MeetingNotesState::NotRequested;
        status.canWriteNotes = true;
        MeetingProcessingCard card(status);
        QSignalSpy write(&card, &MeetingProcessingCard::writeNotesRequested);
        QSignalSpy retry(&card, &MeetingProcessingCard::retryRequested);
        QVERIFY(card.writeNotesButton());
        QVERIFY(!card.retryButton());
        card.writeNotesButton()->click();
        QCOMPARE(write.count(), 1);

        status.record->notes = MeetingNotesState::Failed;
        card.setStatus(status);
        QVERIFY(!card.writeNotesButton());
        card.retryButton()->click();
        QCOMPARE(retry.count(), 1);
        // Still 1: neither the change of status nor the press on retry is reported as a request to
        // write.
        QCOMPARE(write.count(), 1);
    }

    // The reason stands under the card's title and sentence, and goes once the notes do not fail.
    void aFailedWriteShowsItsReason()
    {
        MeetingProcessingStatus status;
        status.record = MeetingRecord();
        status.record->phase = MeetingPhase::Ready;
        status.record->notes = MeetingNotesState::Failed;
        status.activity = MeetingNotesService::Activity{
            MeetingNotesService::Activity::Kind::Failed, {}, QStringLiteral("provider_unauthorized"), {}};
        MeetingProcessingCard card(status);
        // Looked up by object name and by type, so a label of another class under this name gives
        // null and fails the next check.
        const auto *why = card.findChild<ListText *>(QStringLiteral("notesFailureReason"));
        QVERIFY(why);
        QVERIFY(!status.failureReason().isEmpty());
        QCOMPARE(why->text(), status.failureReason());
        QVERIFY(card.retryButton());
        status.record->notes = MeetingNotesState::Generating;
        // Both sources have to move on, since a failed record or a failed activity is each enough
        // to show a failure. The activity keeps its code "provider_unauthorized", so this also
        // shows that the reason depends on the kind and not on a code left behind.
        status.activity->kind = MeetingNotesService::Activity::Kind::Generating;
        card.setStatus(status);
        // The label is expected to be hidden, not gone. The card itself is never shown, so
        // isVisible would be false for everything in it; isVisibleTo tells whether the label would
        // appear if the card did.
        QVERIFY(!card.findChild<QWidget *>(QStringLiteral("notesFailureReason"))->isVisibleTo(&card));
    }

    // A failure Settings mends offers the way there: the press is reported, and while the AI
    // can't be used for it, Try Again is not offered; once it can, both are. A refused
    // certificate is refused again however often: the card and the banner offer Settings alone.
    void aFailureMendedInSettingsOpensSettings()
    {
        MeetingProcessingStatus status = failedFor(QStringLiteral("provider_unauthorized"));
        status.aiUnavailable = QStringLiteral("Your server ai.example.org refused the key.");
        // Together with the reason above this means that the AI is out of use and only Settings
        // can change that, which takes Try Again away. The reason alone, as while a model
        // downloads, would leave it.
        status.aiMendedInSettings = true;
        MeetingProcessingCard card(status);
        QSignalSpy open(&card, &MeetingProcessingCard::openSettingsRequested);
        QSignalSpy retry(&card, &MeetingProcessingCard::retryRequested);
        QVERIFY(card.openSettingsButton() && card.openSettingsButton()->isVisibleTo(&card));
        QVERIFY(!card.retryButton());
        card.openSettingsButton()->click();
        QCOMPARE(open.count(), 1);

        // The failure's code stays "provider_unauthorized", and that alone keeps the way to
        // Settings; clearing these two brings Try Again back.
        status.aiUnavailable.clear();
        status.aiMendedInSettings = false;
        card.setStatus(status);
        QVERIFY(card.openSettingsButton() && card.retryButton() && card.retryButton()->isVisibleTo(&card));
        card.retryButton()->click();
        QCOMPARE(retry.count(), 1);
        card.setStatus(failedFor(QStringLiteral("network")));
        QVERIFY(!card.openSettingsButton());
        // The button came and went through two changes of status, and the count still holds only
        // the one real press.
        QCOMPARE(open.count(), 1);

        // Here the status says nothing against the AI, so it is the code alone that withholds Try
        // Again.
        card.setStatus(failedFor(QStringLiteral("untrusted_certificate")));
        QVERIFY(card.openSettingsButton() && card.openSettingsButton()->isVisibleTo(&card));
        QVERIFY(!card.retryButton());
        const MeetingNotesService::Activity refused{MeetingNotesService::Activity::Kind::Failed, {},
                                                    QStringLiteral("untrusted_certificate"), {}};
        // The banner is given the activity and no reason, and must reach the same answer as the
        // card from the code.
        MeetingNotesRewriteStatus banner(refused);
        QVERIFY(banner.openSettingsButton() && !banner.retryButton());
    }

    // What the card says is heard as it changes while the page is on screen (the processing
    // failed under the user's eyes); a step moving on, which leaves its words, is not.
    void aChangeOfWhatTheCardSaysIsHeard()
    {
        MeetingProcessingStatus transcribing;
        transcribing.record = MeetingRecord();
        transcribing.record->phase = MeetingPhase::Processing;
        transcribing.record->processingStep = MeetingProcessingStep::Transcribing;
        transcribing.record->notes = MeetingNotesState::Pending;
        QWidget window;
        // Owned by the window through its parent, so it is deleted with it and must not be deleted
        // here.
        auto *card = new MeetingProcessingCard(transcribing, &window);
        window.resize(600, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Listening starts once the window is exposed. The pass through the event loop that
        // follows gives an announcement put off by the showing its chance to arrive, so the zero
        // means silence and not haste.
        QSignalSpy heard(QHAnnouncer::of(&window), &QHAnnouncer::announced);
        QCoreApplication::processEvents();
        QCOMPARE(heard.count(), 0); // shown with its window: read with it
        MeetingProcessingStatus separating = transcribing;
        separating.record->processingStep = MeetingProcessingStep::SeparatingVoices;
        card->setStatus(separating);
        QCoreApplication::processEvents();
        QCOMPARE(heard.count(), 0);
        // Starts from the first status again, so the step goes back as well; what is heard comes
        // from the phase, which changes the title and the sentence.
        MeetingProcessingStatus failed = transcribing;
        failed.record->phase = MeetingPhase::ProcessingFailed;
        card->setStatus(failed);
        // Waits for the announcement, which may take a few turns of the event loop, and expects
        // exactly one for title and sentence together.
        QTRY_COMPARE(heard.count(), 1);
        // The title "The transcript couldn’t be finished" and the sentence "Try again to finish
        // the transcript." are joined by a full stop and a space, so they are heard as two
        // sentences.
        QCOMPARE(heard.at(0).at(0).toString(), QStringLiteral("The transcript couldn’t be finished. Try again to finish the transcript."));
    }

    // Qt Test pairs this with keeping by its name, and runs that once for each row added here.
    void keeping_data() { keep_check::addRows(cardKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        // An empty answer means that the scene kept what it should; any other text is the fault,
        // printed as the failure's message.
        const QString fault = keep_check::check(cardKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Voices being separated is the second step, so the one before it reads as done and the one
    // after as waiting. The notes setting is left at its default, with which the notes step is
    // included: three rows, not two.
    void stepsReadAsTitleAndState()
    {
        MeetingProcessingStatus status;
        status.record = MeetingRecord();
        status.record->phase = MeetingPhase::Processing;
        status.record->processingStep = MeetingProcessingStep::SeparatingVoices;
        MeetingProcessingCard card(status);
        const auto rows = card.findChildren<MeetingProcessingStepRow *>();
        QCOMPARE(rows.size(), 3);
        QStringList read;
        for (auto *row : rows) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(row);
            // A row must be one element to a reader. With children, its title and state would be
            // met again as separate parts.
            QCOMPARE(a->childCount(), 0);
            read << a->text(QAccessible::Name) + QLatin1Char('=') + a->text(QAccessible::Value);
        }
        QCOMPARE(read, (QStringList{"Finishing the transcript=Done", "Telling the voices apart=In progress", "Writing your notes=Waiting"}));
    }

    // The bus carries no text value for a static element, only its name and description: a
    // reader on a step hears its state through the description.
    void stepsTellTheirStateOnTheBus()
    {
        MeetingProcessingStatus status;
        status.record = MeetingRecord();
        status.record->phase = MeetingPhase::Processing;
        status.record->processingStep = MeetingProcessingStep::SeparatingVoices;
        MeetingProcessingCard card(status);
        QStringList heard;
        for (auto *row : card.findChildren<MeetingProcessingStepRow *>()) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(row);
            // The same state words as the accessible value, so the two ways of reading a step must
            // stay in agreement.
            heard << a->text(QAccessible::Name) + QStringLiteral(": ") + a->text(QAccessible::Description);
        }
        QCOMPARE(heard, (QStringList{"Finishing the transcript: Done", "Telling the voices apart: In progress", "Writing your notes: Waiting"}));
    }

    // While recording, the previous meeting's open tasks and questions can be selected and
    // copied to the page's clipboard.
    void recapWordsCanBeCopied()
    {
        MeetingProcessingStatus status;
        status.record = MeetingRecord();
        status.record->phase = MeetingPhase::Recording;
        MeetingsLibrary::LastTime last;
        last.date = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
        last.tasks = {QStringLiteral("Send the deck")};
        last.questions = {QStringLiteral("Who pays?")};
        status.lastTime = last;
        // Declared before the card, so it is destroyed after it and the card's pointer to it stays
        // valid throughout.
        test::FakePasteboard clipboard;
        MeetingProcessingCard card(status, nullptr, SystemClock::monotonic(),
                                   QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc(), &clipboard);
        // One text for each item, tasks before questions: the front is the task and the back the
        // question.
        const auto texts = card.findChildren<SelectableText *>();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.front()->plainText(), QStringLiteral("Send the deck"));
        QVERIFY(texts.front()->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Nothing was selected in this text, and the whole of it is expected to be copied.
        texts.back()->copySelection();
        // Compared as an optional, so a clipboard never written to differs from one given an empty
        // string.
        QCOMPARE(clipboard.text, std::optional<QString>(QStringLiteral("Who pays?")));
    }

    // The same failure offers a retry without a retry time and none with one, as it is then tried
    // again by itself.
    void rewriteBannerRetry()
    {
        MeetingNotesService::Activity failed;
        failed.kind = MeetingNotesService::Activity::Kind::Failed;
        MeetingNotesRewriteStatus banner(failed);
        QSignalSpy retry(&banner, &MeetingNotesRewriteStatus::retryRequested);
        banner.retryButton()->click();
        QCOMPARE(retry.count(), 1);
        failed.retryAt = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
        banner.setActivity(failed);
        QVERIFY(!banner.retryButton());
    }

    // The banner says why under its message, in the availability answer's words where the AI
    // can't be used, and follows a new answer; nothing known, no line.
    void rewriteBannerSaysWhy()
    {
        const MeetingNotesService::Activity refused{MeetingNotesService::Activity::Kind::Failed, {},
                                                   QStringLiteral("untrusted_certificate"), {}};
        const QString certificate = QStringLiteral("The AI service at ai.example.org can’t be reached safely: check its certificate in Settings › AI Enhancement.");
        MeetingNotesRewriteStatus banner(refused, nullptr, SystemClock::monotonic(), certificate);
        auto *why = qobject_cast<ListText *>(banner.reasonLabel());
        QVERIFY(why);
        QCOMPARE(why->text(), certificate);
        // With the reason emptied, the banner falls back on its own words for the code instead of
        // dropping the line.
        banner.setActivity(refused, {});
        why = qobject_cast<ListText *>(banner.reasonLabel());
        QVERIFY(why);
        QCOMPARE(why->text(), QStringLiteral("The AI service’s certificate isn’t trusted: see Settings › AI Enhancement."));
        // An unknown code and no reason leave nothing to say, and the label is then null, not an
        // empty line.
        banner.setActivity(MeetingNotesService::Activity{MeetingNotesService::Activity::Kind::Failed, {}, QStringLiteral("unknown"), {}});
        QVERIFY(!banner.reasonLabel());
    }
};

// Makes the application object that widgets need before any can be built. The .moc include below
// is needed because the class with Q_OBJECT stands in a .cpp file.
QTEST_MAIN(tst_MeetingProcessingCard)
#include "tst_MeetingProcessingCard.moc"

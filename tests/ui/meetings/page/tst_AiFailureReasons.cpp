// Every failure code the AI clients give (the transport's and the target's, the AI service's,
// a team's service's) is said with its reason wherever the failure shows: the meeting page's
// card and its banner over notes written again, the meeting's row in the list, a question's
// failed answer and the scratchpad's notice of a failed transform.
#include "meetings/notes/MeetingNotesService.h"
#include "scratchpad/notes/ScratchpadPorts.h"
#include "scratchpad/notes/ScratchpadTransformsModel.h"
#include "ui/meetings/questions/MeetingAskPresentation.h"
#include "ui/meetings/rows/MeetingRowStatus.h"
#include "ui/meetings/transcript/MeetingProcessingStatus.h"

#include <QHash>
#include <QTest>

using namespace qh;

namespace {

using Activity = MeetingNotesService::Activity;

const QString kCertificate = QStringLiteral("The AI service’s certificate isn’t trusted: see Settings › AI Enhancement.");
const QString kNotAvailable = QStringLiteral("The AI service isn’t available right now.");
const QString kNotReached = QStringLiteral("The AI service couldn’t be reached.");
const QString kKey = QStringLiteral("The AI server refused its key. Set the key again in Settings › AI Enhancement.");
const QString kSignIn = QStringLiteral("The AI service refused the sign-in. Sign in again in Settings › AI Enhancement.");
const QString kUnusable = QStringLiteral("The AI’s answer couldn’t be used.");
const QString kSlow = QStringLiteral("The AI took too long to answer.");
const QString kBusy = QStringLiteral("The AI service is busy.");
const QString kNotTaken = QStringLiteral("The AI service didn’t take the request.");
const QString kProblem = QStringLiteral("The AI service ran into a problem.");
const QString kStopped = QStringLiteral("The AI service stopped while it was answering.");
const QString kStoppedTwice = QStringLiteral("The AI service stopped twice while answering this, so it isn’t tried again.");

// The availability answers' own words, which say which certificate and which key.
const QString kCertificateRefused = QStringLiteral(
    "The AI service at ai.example.org can’t be reached safely: its certificate isn’t signed by an authority this computer "
    "trusts. Check its certificate and trust it in Settings › AI Enhancement, or choose your team’s CA file there.");
const QString kKeyRefused =
    QStringLiteral("Your server ai.example.org refused the key: set its key again in Settings › AI Enhancement.");

// What a question's failed answer and a failed transform say of the codes they word themselves.
const QHash<QString, QString> kAnswerTexts{
    {QStringLiteral("network"), QStringLiteral("The answer didn’t arrive. Check the connection and try again.")},
    {QStringLiteral("rate_limited"), QStringLiteral("Too many questions for now. Try again in a while.")},
    {QStringLiteral("provider_rate_limited"), QStringLiteral("Too many questions for now. Try again in a while.")},
    {QStringLiteral("quota_exceeded"), QStringLiteral("Too many questions for now. Try again in a while.")},
    {QStringLiteral("provider_refused"), QStringLiteral("The AI couldn’t answer this question.")},
    {QStringLiteral("ask_disabled"), QStringLiteral("Meeting AI is unavailable.")},
};
const QString kTryAgain = QStringLiteral("Transform didn’t work. Try again.");
const QHash<QString, QString> kTransformTexts{
    {QStringLiteral("network"), QStringLiteral("No connection. Try again when you’re online.")},
    {QStringLiteral("rate_limited"), QStringLiteral("Too many transforms right now. Try again in a moment.")},
    {QStringLiteral("provider_rate_limited"), QStringLiteral("Too many transforms right now. Try again in a moment.")},
    {QStringLiteral("quota_exceeded"), QStringLiteral("Too many transforms right now. Try again in a moment.")},
    {QStringLiteral("provider_refused"), QStringLiteral("The AI declined this transform.")},
    // A failure another try can mend invites one; the others say why, as every surface does.
    {QStringLiteral("unavailable"), kTryAgain},
    {QStringLiteral("ask_unavailable"), kTryAgain},
    {QStringLiteral("scratchpad_unavailable"), kTryAgain},
    {QStringLiteral("ask_disabled"), kTryAgain},
    {QStringLiteral("ai_service_stopped"), kTryAgain},
    {QStringLiteral("provider_unavailable"), kTryAgain},
    {QStringLiteral("service_unavailable"), kTryAgain},
    {QStringLiteral("meetings_unavailable"), kTryAgain},
    {QStringLiteral("invalid_provider_output"), kTryAgain},
    {QStringLiteral("invalid_response"), kTryAgain},
    {QStringLiteral("provider_incomplete"), kTryAgain},
    {QStringLiteral("deadline_exceeded"), kTryAgain},
    {QStringLiteral("http_504"), kTryAgain},
    {QStringLiteral("provider_overloaded"), kTryAgain},
    {QStringLiteral("http_429"), kTryAgain},
    {QStringLiteral("internal"), kTryAgain},
    {QStringLiteral("http_500"), kTryAgain},
};

} // namespace

class tst_AiFailureReasons : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // `reason`: the words every page gives; `notes`: the meeting's, where it words the code
    // itself (the meeting, not any request, is what does not fit). `aiUnavailable` reaches the
    // meeting's pages, which follow the availability answer.
    void everySurfaceSaysWhy_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("aiUnavailable");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("notes");

        QTest::newRow("certificate refused, which one") << "untrusted_certificate" << kCertificateRefused << kCertificate << kCertificateRefused;
        QTest::newRow("certificate refused, trusted since") << "untrusted_certificate" << "" << kCertificate << kCertificate;
        QTest::newRow("service not started, why") << "unavailable" << kKeyRefused << kNotAvailable << kKeyRefused;
        QTest::newRow("service not started") << "unavailable" << "" << kNotAvailable << kNotAvailable;
        QTest::newRow("question's service not started") << "ask_unavailable" << "" << kNotAvailable << kNotAvailable;
        QTest::newRow("transform's service not started") << "scratchpad_unavailable" << "" << kNotAvailable << kNotAvailable;
        QTest::newRow("questions off for now") << "ask_disabled" << "" << kNotAvailable << kNotAvailable;
        QTest::newRow("no answer") << "network" << "" << kNotReached << kNotReached;
        QTest::newRow("no answer, AI unavailable") << "network" << kKeyRefused << kNotReached << kKeyRefused;
        // The service on this computer ended while it answered: nothing went over a network.
        QTest::newRow("service stopped") << "ai_service_stopped" << "" << kStopped << kStopped;
        QTest::newRow("service stopped twice") << "ai_service_stopped_again" << "" << kStoppedTwice << kStoppedTwice;
        QTest::newRow("model not ready") << "provider_unavailable" << "" << kNotAvailable << kNotAvailable;
        QTest::newRow("service stopping") << "service_unavailable" << "" << kNotAvailable << kNotAvailable;
        QTest::newRow("team's notes off") << "meetings_unavailable" << "" << kNotAvailable << kNotAvailable;
        QTest::newRow("server refused the key") << "provider_unauthorized" << "" << kKey << kKey;
        QTest::newRow("sign-in refused") << "invalid_token" << "" << kSignIn << kSignIn;
        QTest::newRow("sign-in expired") << "token_expired" << "" << kSignIn << kSignIn;
        QTest::newRow("401 without a code") << "http_401" << "" << kSignIn << kSignIn;
        QTest::newRow("answer not usable") << "invalid_provider_output" << "" << kUnusable << kUnusable;
        QTest::newRow("answer unreadable") << "invalid_response" << "" << kUnusable << kUnusable;
        QTest::newRow("answer incomplete") << "provider_incomplete" << "" << kUnusable << kUnusable;
        QTest::newRow("too slow") << "deadline_exceeded" << "" << kSlow << kSlow;
        QTest::newRow("504 without a code") << "http_504" << "" << kSlow << kSlow;
        QTest::newRow("server's rate limit") << "provider_rate_limited" << "" << kBusy << kBusy;
        QTest::newRow("team's rate limit") << "rate_limited" << "" << kBusy << kBusy;
        QTest::newRow("team's quota") << "quota_exceeded" << "" << kBusy << kBusy;
        QTest::newRow("queue full") << "provider_overloaded" << "" << kBusy << kBusy;
        QTest::newRow("429 without a code") << "http_429" << "" << kBusy << kBusy;
        QTest::newRow("window too small")
            << "context_too_small" << ""
            << "The AI model’s context window is too small for this. A model with a larger window can do it."
            << "This AI model can’t read enough at once for even part of this meeting. A model that reads more at once (a "
               "larger context window) can write these notes: they are written again once AI uses another model.";
        QTest::newRow("too large") << "request_too_large" << "" << "This is too much to send to the AI at once."
                                   << "This meeting is too long to send for notes.";
        QTest::newRow("declined") << "provider_refused" << "" << "The AI declined this." << "The AI declined this.";
        QTest::newRow("request refused") << "invalid_request" << "" << kNotTaken << kNotTaken;
        QTest::newRow("another contract") << "unsupported_contract" << "" << kNotTaken << kNotTaken;
        QTest::newRow("no such endpoint") << "not_found" << "" << kNotTaken << kNotTaken;
        QTest::newRow("404 without a code") << "http_404" << "" << kNotTaken << kNotTaken;
        QTest::newRow("service's fault") << "internal" << "" << kProblem << kProblem;
        QTest::newRow("500 without a code") << "http_500" << "" << kProblem << kProblem;
    }
    void everySurfaceSaysWhy()
    {
        QFETCH(QString, code);
        QFETCH(QString, aiUnavailable);
        QFETCH(QString, reason);
        QFETCH(QString, notes);
        const Activity failed{Activity::Kind::Failed, MeetingNotesStage::Waiting, code, std::nullopt};

        MeetingProcessingStatus card;
        card.record = MeetingRecord{};
        card.record->phase = MeetingPhase::Ready;
        card.record->notes = MeetingNotesState::Failed;
        card.activity = failed;
        card.aiUnavailable = aiUnavailable;
        QCOMPARE(card.failureReason(), notes);

        QCOMPARE(MeetingNotesRewriteStatusRules::reason(failed, aiUnavailable), notes);

        MeetingRowStatusInputs row;
        row.phase = MeetingPhase::Ready;
        row.notes = MeetingNotesState::Failed;
        row.activity = Activity::Kind::Failed;
        row.failureCode = code;
        row.aiUnavailable = aiUnavailable;
        QCOMPARE(meetingRowStatus(row).reason, notes);

        QCOMPARE(MeetingAskPresentation::message(code),
                 kAnswerTexts.value(code, QStringLiteral("The answer couldn’t be written. ") + reason));
        QCOMPARE(ScratchpadTransformsModel::message(code), kTransformTexts.value(code, QStringLiteral("Transform didn’t work. ") + reason));
    }

    // Try Again is offered on the meeting's card and the banner over notes written again alike,
    // from the same availability answer: not while the AI can't be used until something is set in
    // Settings, back once it can, never for a window too small nor for a refused certificate
    // (Settings trusts it). The meeting's row in the list offers its Retry for each of them.
    void theCardFollowsTheFailureTheRowAlwaysRetries_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("aiUnavailable");
        QTest::addColumn<bool>("mendedInSettings");
        QTest::addColumn<bool>("retry");

        QTest::newRow("certificate not trusted yet") << "untrusted_certificate" << kCertificateRefused << true << false;
        QTest::newRow("certificate refused before, the AI usable now") << "untrusted_certificate" << "" << false << false;
        QTest::newRow("key refused, not set again") << "provider_unauthorized" << kKeyRefused << true << false;
        QTest::newRow("key set again") << "provider_unauthorized" << "" << false << true;
        QTest::newRow("sign-in refused") << "invalid_token" << kKeyRefused << true << false;
        QTest::newRow("no answer while the key is refused") << "network" << kKeyRefused << true << false;
        QTest::newRow("no answer, AI away for now") << "network" << kNotAvailable << false << true;
        QTest::newRow("no answer") << "network" << "" << false << true;
        QTest::newRow("window too small") << "context_too_small" << "" << false << false;
        QTest::newRow("service stopped") << "ai_service_stopped" << "" << false << true;
        QTest::newRow("service stopped twice under them") << "ai_service_stopped_again" << "" << false << false;
        QTest::newRow("failure the record keeps, key refused") << "" << kKeyRefused << true << false;
        QTest::newRow("failure the record keeps") << "" << "" << false << true;
    }
    void theCardFollowsTheFailureTheRowAlwaysRetries()
    {
        QFETCH(QString, code);
        QFETCH(QString, aiUnavailable);
        QFETCH(bool, mendedInSettings);
        QFETCH(bool, retry);
        // An empty code: the record says the notes failed while the service reports nothing.
        const std::optional<Activity> failed = code.isEmpty() ? std::nullopt
                                                              : std::optional<Activity>(Activity{
                                                                    Activity::Kind::Failed, MeetingNotesStage::Waiting, code, std::nullopt});

        MeetingProcessingStatus card;
        card.record = MeetingRecord{};
        card.record->phase = MeetingPhase::Ready;
        card.record->notes = MeetingNotesState::Failed;
        card.activity = failed;
        card.aiUnavailable = aiUnavailable;
        card.aiMendedInSettings = mendedInSettings;
        QCOMPARE(card.showsRetry(), retry);
        if (failed)
            QCOMPARE(MeetingNotesRewriteStatusRules::showsRetry(*failed, mendedInSettings && !aiUnavailable.isEmpty()), retry);

        // The row in the list offers its Retry for every failure, and says the same reason.
        MeetingRowStatusInputs row;
        row.phase = MeetingPhase::Ready;
        row.notes = MeetingNotesState::Failed;
        if (failed)
            row.activity = Activity::Kind::Failed;
        row.failureCode = code;
        row.aiUnavailable = aiUnavailable;
        QVERIFY(meetingRowOffersRetry(row));
        QVERIFY(meetingRowStatus(row).offersRetry);
    }

    // A retry the service has scheduled is its own to run, whether its time is still ahead or
    // already due: the card and the banner offer Try Again alike only when none is; the row in the
    // list offers Retry either way.
    void aScheduledRetryLeavesTryAgainToTheRow_data()
    {
        QTest::addColumn<int>("retryInSeconds"); // -1: no retry scheduled
        QTest::addColumn<bool>("retry");
        QTest::newRow("scheduled, still ahead") << 90 << false;
        QTest::newRow("scheduled, due now") << 0 << false;
        QTest::newRow("none scheduled") << -1 << true;
    }
    void aScheduledRetryLeavesTryAgainToTheRow()
    {
        QFETCH(int, retryInSeconds);
        QFETCH(bool, retry);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const std::optional<QDateTime> retryAt =
            retryInSeconds < 0 ? std::nullopt : std::optional<QDateTime>(now.addSecs(retryInSeconds));
        const Activity failed{Activity::Kind::Failed, MeetingNotesStage::Waiting, QStringLiteral("network"), retryAt};

        MeetingProcessingStatus card;
        card.record = MeetingRecord{};
        card.record->phase = MeetingPhase::Ready;
        card.record->notes = MeetingNotesState::Failed;
        card.activity = failed;
        QCOMPARE(card.showsRetry(), retry);
        QCOMPARE(card.retryScheduled(), !retry);
        QCOMPARE(MeetingNotesRewriteStatusRules::showsRetry(failed, false), retry);

        // The row in the list offers its Retry all the same: the service runs it at once.
        MeetingRowStatusInputs row;
        row.phase = MeetingPhase::Ready;
        row.notes = MeetingNotesState::Failed;
        row.activity = Activity::Kind::Failed;
        row.failureCode = failed.code;
        QVERIFY(meetingRowOffersRetry(row));
        const MeetingRowStatus status = meetingRowStatus(row);
        QCOMPARE(status.kind, MeetingRowStatus::Kind::Stalled);
        QCOMPARE(status.text, card.title());
        QVERIFY(status.offersRetry);
    }

    // Waiting for the AI, the row and the banner say what for, as the card does.
    void aWaitSaysWhatFor()
    {
        const Activity waiting{Activity::Kind::WaitingForAI, MeetingNotesStage::Waiting, {}, std::nullopt};
        QCOMPARE(MeetingNotesRewriteStatusRules::reason(waiting, kCertificateRefused), kCertificateRefused);
        MeetingRowStatusInputs row;
        row.phase = MeetingPhase::Ready;
        row.notes = MeetingNotesState::Pending;
        row.activity = Activity::Kind::WaitingForAI;
        row.aiUnavailable = kCertificateRefused;
        QCOMPARE(meetingRowStatus(row).reason, kCertificateRefused);
        // An old failure the record keeps says nothing of its own while the AI can be used.
        row.activity.reset();
        row.notes = MeetingNotesState::Failed;
        row.aiUnavailable.clear();
        QCOMPARE(meetingRowStatus(row).reason, QString());
    }
};

QTEST_GUILESS_MAIN(tst_AiFailureReasons)
#include "tst_AiFailureReasons.moc"

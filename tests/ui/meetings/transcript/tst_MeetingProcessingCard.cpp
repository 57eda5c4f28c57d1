#include "ui/meetings/transcript/MeetingProcessingCard.h"

#include "../people/FakePasteboard.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/lists/ListPage.h"
#include "ui/meetings/kit/SelectableText.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using namespace qh;

class tst_MeetingProcessingCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        const auto *why = card.findChild<ListText *>(QStringLiteral("notesFailureReason"));
        QVERIFY(why);
        QVERIFY(!status.failureReason().isEmpty());
        QCOMPARE(why->text(), status.failureReason());
        QVERIFY(card.retryButton());
        status.record->notes = MeetingNotesState::Generating;
        status.activity->kind = MeetingNotesService::Activity::Kind::Generating;
        card.setStatus(status);
        QVERIFY(!card.findChild<QWidget *>(QStringLiteral("notesFailureReason")));
    }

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
            QCOMPARE(a->childCount(), 0);
            read << a->text(QAccessible::Name) + QLatin1Char('=') + a->text(QAccessible::Value);
        }
        QCOMPARE(read, (QStringList{"Finishing the transcript=Done", "Telling the voices apart=In progress", "Writing your notes=Waiting"}));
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
        test::FakePasteboard clipboard;
        MeetingProcessingCard card(status, nullptr, SystemClock::monotonic(),
                                   QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc(), &clipboard);
        const auto texts = card.findChildren<SelectableText *>();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.front()->plainText(), QStringLiteral("Send the deck"));
        QVERIFY(texts.front()->textInteractionFlags() & Qt::TextSelectableByMouse);
        texts.back()->copySelection();
        QCOMPARE(clipboard.text, std::optional<QString>(QStringLiteral("Who pays?")));
    }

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
        banner.setActivity(refused, {});
        why = qobject_cast<ListText *>(banner.reasonLabel());
        QVERIFY(why);
        QCOMPARE(why->text(), QStringLiteral("The AI service’s certificate isn’t trusted: see Settings › AI Enhancement."));
        banner.setActivity(MeetingNotesService::Activity{MeetingNotesService::Activity::Kind::Failed, {}, QStringLiteral("unknown"), {}});
        QVERIFY(!banner.reasonLabel());
    }
};

QTEST_MAIN(tst_MeetingProcessingCard)
#include "tst_MeetingProcessingCard.moc"

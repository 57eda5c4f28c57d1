/*
 * Table tests for the lines that describe one recorded meeting. meetingSummaryLine joins start
 * time, length and call service, dropping the parts that have nothing to say. liveRecordingPaused
 * tells whether the meeting is the one being recorded and, if so, whether it is paused; that
 * three-way answer is also the live input of meetingNotesStatus, which weighs it against the
 * meeting's phase and notes state to choose a label, or none.
 */
#include "ui/meetings/kit/MeetingStatusTexts.h"

#include <QTest>

using namespace qh;

namespace {

const QTimeZone kNewYork("America/New_York");
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);
// The narrow no-break space that US English time formats put before AM and PM. It is written as an
// escape because it looks like a plain space in source.
const QString kNarrow = QStringLiteral("\u202F");

// Only length and app vary between the cases; id and start are fixed, so each expected line can
// begin with the same head.
MeetingRecord record(double seconds, std::optional<MeetingApp> app)
{
    MeetingRecord r;
    r.id = QUuid::fromString(QStringLiteral("{6f1c2b0e-8a51-4c1e-9d55-0b9c8f3a7e21}"));
    r.startedAt = QDateTime(QDate(2026, 3, 7), QTime(9, 30), kNewYork);
    r.durationSeconds = seconds;
    r.app = std::move(app);
    return r;
}

MeetingApp app(const QString &bundle, const QString &name, std::optional<QString> provider = std::nullopt)
{
    return MeetingApp{bundle, name, provider};
}

} // namespace

Q_DECLARE_METATYPE(MeetingPhase)
Q_DECLARE_METATYPE(MeetingNotesState)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<MeetingApp>)

class tst_MeetingStatusTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void summaryLines_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<std::optional<MeetingApp>>("callApp");
        QTest::addColumn<QString>("line");
        const QString head = QStringLiteral("Mar 7, 2026, 9:30") + kNarrow + QStringLiteral("AM");
        // The length appears from 60 s on; at 59 s the line ends after the time instead of showing
        // a rounded-up minute.
        QTest::newRow("59 s has no length") << 59.0 << std::optional<MeetingApp>() << head;
        QTest::newRow("60 s has one") << 60.0 << std::optional<MeetingApp>() << head + " \u00B7 1 min";
        // 3900 s is 65 minutes, so 1 hr, 5 min. The provider decides the service name: the line
        // reads Zoom, not the app's own name zoom.us.
        QTest::newRow("service by provider") << 3900.0 << std::optional(app("", "zoom.us", "zoom")) << head + " \u00B7 1 hr, 5 min \u00B7 Zoom";
        QTest::newRow("service by display name") << 2700.0 << std::optional(app("", "Microsoft Teams")) << head + " \u00B7 45 min \u00B7 Microsoft Teams";
        // A browser is only where the call ran, so neither its name nor a separator is added.
        QTest::newRow("browser names nothing") << 2700.0 << std::optional(app("firefox", "Firefox", "browser")) << head + " \u00B7 45 min";
        QTest::newRow("unresolved shows its own name") << 2700.0 << std::optional(app("org.example.Call", "Example Call")) << head + " \u00B7 45 min \u00B7 Example Call";
        // An empty name drops the whole part, so no separator dangles at the end.
        QTest::newRow("empty name, no part") << 2700.0 << std::optional(app("org.example.Call", "")) << head + " \u00B7 45 min";
    }
    void summaryLines()
    {
        QFETCH(double, seconds);
        QFETCH(std::optional<MeetingApp>, callApp);
        QFETCH(QString, line);
        QCOMPARE(meetingSummaryLine(record(seconds, callApp), kEnglish, kNewYork), line);
    }

    void browserByApplicationLookup()
    {
        MeetingAppLookup lookup;
        // The record below carries no provider, so only this lookup, called with the app's bundle,
        // can tell that the app is a browser.
        lookup.serviceForApp = [](const QString &id) -> std::optional<MeetingService> {
            return id == QLatin1String("org.mozilla.firefox") ? std::optional(MeetingService::Browser) : std::nullopt;
        };
        const MeetingRecord r = record(120, app("org.mozilla.firefox", "Firefox"));
        QVERIFY(!meetingSummaryLine(r, kEnglish, kNewYork, lookup).contains(QLatin1String("Firefox")));
    }

    void germanSummaryLine()
    {
        // The locale changes the order of the date, the clock (no AM or PM) and the units, while
        // the separator stays the same.
        QCOMPARE(meetingSummaryLine(record(3900, std::nullopt), kGerman, kNewYork),
                 QStringLiteral("7. M\u00E4rz 2026, 09:30 \u00B7 1 Std., 5 Min."));
    }

    void liveState_data()
    {
        QTest::addColumn<bool>("sameMeeting");
        QTest::addColumn<bool>("hasSnapshot");
        QTest::addColumn<MeetingCoordinator::State>("state");
        QTest::addColumn<std::optional<bool>>("paused");
        using S = MeetingCoordinator::State;
        // Without a recording the coordinator's state counts for nothing: the answer is empty, not
        // false.
        QTest::newRow("no snapshot") << true << false << S::Recording << std::optional<bool>();
        // The paused state belongs to the other meeting and must not leak into this one.
        QTest::newRow("another meeting") << false << true << S::Paused << std::optional<bool>();
        QTest::newRow("recording") << true << true << S::Recording << std::optional(false);
        QTest::newRow("paused") << true << true << S::Paused << std::optional(true);
        // A recording being finished still counts as live, and as not paused, so the answer is
        // false and not empty.
        QTest::newRow("finishing") << true << true << S::Finishing << std::optional(false);
    }
    void liveState()
    {
        QFETCH(bool, sameMeeting);
        QFETCH(bool, hasSnapshot);
        QFETCH(MeetingCoordinator::State, state);
        QFETCH(std::optional<bool>, paused);
        const QUuid meeting = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
        const QUuid other = QUuid::fromString(QStringLiteral("{99999999-2222-3333-4444-555555555555}"));
        const std::optional<QUuid> recording = hasSnapshot ? std::optional(sameMeeting ? meeting : other) : std::nullopt;
        QCOMPARE(liveRecordingPaused(meeting, recording, state), paused);
    }

    void statusLabels_data()
    {
        QTest::addColumn<std::optional<bool>>("live");
        QTest::addColumn<MeetingPhase>("phase");
        QTest::addColumn<MeetingNotesState>("notes");
        QTest::addColumn<QString>("text"); // "-" for no label
        QTest::addColumn<bool>("stalled");
        using P = MeetingPhase;
        using N = MeetingNotesState;
        const std::optional<bool> none;
        // A live recording outranks everything stored: the failed phase and failed notes are both
        // ignored.
        QTest::newRow("paused beats a failure") << std::optional(true) << P::ProcessingFailed << N::Failed << "Paused" << false;
        QTest::newRow("recording beats ready") << std::optional(false) << P::Ready << N::Ready << "Recording" << false;
        // The phase is judged before the notes, so a failed transcript shows even though the notes
        // are ready.
        QTest::newRow("transcript failed") << none << P::ProcessingFailed << N::Ready << "The transcript couldn\u2019t be finished" << true;
        QTest::newRow("pending") << none << P::Ready << N::Pending << "Writing notes\u2026" << false;
        QTest::newRow("generating") << none << P::Ready << N::Generating << "Writing notes\u2026" << false;
        QTest::newRow("offline") << none << P::Ready << N::WaitingForConnection << "Waiting for a connection" << true;
        QTest::newRow("notes failed") << none << P::Ready << N::Failed << "The notes couldn\u2019t be written" << true;
        // Notes never asked for and notes already done both leave nothing to report.
        QTest::newRow("never requested") << none << P::Ready << N::NotRequested << "-" << false;
        QTest::newRow("notes ready") << none << P::Ready << N::Ready << "-" << false;
        // Until the phase is Ready, the notes state is not shown: failed notes still read as
        // finishing here, and are not stalled.
        QTest::newRow("interrupted") << none << P::Interrupted << N::Failed << "Finishing\u2026" << false;
        QTest::newRow("processing") << none << P::Processing << N::Pending << "Finishing\u2026" << false;
        // The stored phase says Recording but the live answer is empty, so this meeting is not
        // being recorded now and must not read "Recording".
        QTest::newRow("recording, not live here") << none << P::Recording << N::Pending << "Finishing\u2026" << false;
    }
    void statusLabels()
    {
        QFETCH(std::optional<bool>, live);
        QFETCH(MeetingPhase, phase);
        QFETCH(MeetingNotesState, notes);
        QFETCH(QString, text);
        QFETCH(bool, stalled);
        const auto status = meetingNotesStatus(phase, notes, live);
        // No status maps to "-", so an expected absence fits in the same text column.
        QCOMPARE(status ? status->text : QStringLiteral("-"), text);
        // The stalled column is compared only when there is a label; its value in the "-" rows is
        // a filler.
        if (status)
            QCOMPARE(status->isStalled, stalled);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingStatusTexts)
#include "tst_MeetingStatusTexts.moc"

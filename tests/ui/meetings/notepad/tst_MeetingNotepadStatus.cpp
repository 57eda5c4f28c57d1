/*
 * Checks how a notepad's status is worked out from plain inputs and a given instant, and how the
 * caption about the previous meeting is worded. The helper live() builds a baseline of a running
 * meeting; the status tests change a field or two of it and pass it with a fixed tick to
 * MeetingNotepadStatus::at, so elapsed time never depends on the real clock. Qt Test runs a slot's
 * _data function first and then the slot once per row. The caption tests call
 * meetingLastTimeCaption with an explicit locale and time zone, so the machine's own settings
 * don't decide the result.
 */
#include "ui/meetings/notepad/MeetingNotepadStatus.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

using namespace qh;
using Phase = MeetingNotepadStatus::Phase;
using State = MeetingCoordinator::State;

namespace {

// A language with one text of the meetings kit: the caption's count of open tasks.
class OpenTasksInGerman final : public QTranslator {
public:
    // A null QString means "not translated here": Qt then asks the next translator and finally
    // falls back to the source text. The %1 stays in the returned text for the caller to fill with
    // the count.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        return qstrcmp(context, "MeetingTexts") == 0 && qstrcmp(source, "%1 open tasks") == 0 ? QStringLiteral("%1 offene Aufgaben")
                                                                                             : QString();
    }
    // No file is loaded, so the base class would report an empty translator. installTranslator
    // returns false for an empty one, which would fail the test that installs this.
    bool isEmpty() const override { return false; }
};

} // namespace

namespace {
// The notepad and the snapshot both carry this id in the baseline; kOther is put in the snapshot
// where the two must differ.
const QUuid kMeeting = QUuid::fromString(QStringLiteral("{6f3c1f0e-6c1a-4f7e-9a55-2a0e6c4b7d11}"));
const QUuid kOther = QUuid::fromString(QStringLiteral("{0b8e6f6a-3b3c-44a1-9a7f-5a3a1b2c3d4e}"));
// Stands for "now" in the calls to at(). Start times are given relative to it, which makes the
// expected seconds exact.
const QDateTime kTick = QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0), QTimeZone::utc());

// Baseline inputs: the snapshot belongs to the notepad's own meeting, and the notepad has no title
// of its own. Without a value in since, no recording stretch is running, as in a pause.
MeetingNotepadStatus::Inputs live(State state, std::optional<QDateTime> since)
{
    MeetingNotepadStatus::Inputs in;
    MeetingCoordinator::Snapshot snap;
    snap.id = kMeeting;
    snap.appName = QStringLiteral("Call App");
    // Seconds from earlier stretches, to which the running stretch is added.
    snap.recordedBeforePause = 30;
    snap.recordingSince = since;
    in.snapshot = snap;
    in.state = state;
    in.notepadMeeting = kMeeting;
    // Deliberately unlike 30 and 42: a result of 99 can only have come from this final length, not
    // from the snapshot.
    in.notepadFinalSeconds = 99;
    in.notesWithAI = true;
    return in;
}
} // namespace

// These let the types travel through test data columns. The macro specialises a template of Qt's
// global namespace, so it stands outside the anonymous namespace.
Q_DECLARE_METATYPE(MeetingNotepadStatus::Inputs)
Q_DECLARE_METATYPE(std::optional<qh::MeetingPhase>)
Q_DECLARE_METATYPE(std::optional<qh::MeetingNotesState>)
Q_DECLARE_METATYPE(std::optional<bool>)

class tst_MeetingNotepadStatus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void status_data()
    {
        // Rows must stream their values in this column order and with exactly these types, which
        // is why they write 42.0 and int(Phase::...).
        QTest::addColumn<MeetingNotepadStatus::Inputs>("inputs");
        QTest::addColumn<int>("phase");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<std::optional<QString>>("title");

        // The start lies 12 seconds before the tick: 30 + 12 = 42. The title falls back to the
        // snapshot's app name.
        QTest::newRow("recording counts since the start") << live(State::Recording, kTick.addSecs(-12)) << int(Phase::Recording)
                                                           << 42.0 << std::optional<QString>(QStringLiteral("Call App"));
        QTest::newRow("paused counts only before the pause")
            << live(State::Paused, std::nullopt) << int(Phase::Paused) << 30.0 << std::optional<QString>(QStringLiteral("Call App"));
        // The start lies 5 seconds after the tick. The difference of -5 is held at zero, so the
        // result is 30 and not 25.
        QTest::newRow("a start after the tick adds nothing")
            << live(State::Recording, kTick.addSecs(5)) << int(Phase::Recording) << 30.0 << std::optional<QString>(QStringLiteral("Call App"));
        auto titled = live(State::Recording, kTick);
        titled.notepadTitle = QStringLiteral("Weekly sync");
        QTest::newRow("the notepad's title wins") << titled << int(Phase::Recording) << 30.0
                                                  << std::optional<QString>(QStringLiteral("Weekly sync"));
        auto other = live(State::Recording, kTick);
        // The state still says Recording, but for a different meeting. This notepad then counts as
        // finished: it shows its own 99 seconds and no title from the snapshot.
        other.snapshot->id = kOther;
        QTest::newRow("another meeting's snapshot") << other << int(Phase::Finished) << 99.0 << std::optional<QString>();
        // The snapshot still matches here; the state alone ends the meeting for the notepad.
        QTest::newRow("finishing") << live(State::Finishing, kTick) << int(Phase::Finished) << 99.0 << std::optional<QString>();
        auto none = live(State::Recording, kTick);
        none.snapshot.reset();
        QTest::newRow("no snapshot") << none << int(Phase::Finished) << 99.0 << std::optional<QString>();
        auto noNotepad = live(State::Recording, kTick);
        noNotepad.notepadMeeting.reset();
        QTest::newRow("notepad without a meeting") << noNotepad << int(Phase::Finished) << 99.0 << std::optional<QString>();
    }
    void status()
    {
        QFETCH(MeetingNotepadStatus::Inputs, inputs);
        QFETCH(int, phase);
        QFETCH(double, seconds);
        QFETCH(std::optional<QString>, title);
        const auto status = MeetingNotepadStatus::at(inputs, kTick);
        QCOMPARE(int(status.phase), phase);
        QCOMPARE(status.recordedSeconds, seconds);
        QCOMPARE(status.title, title);
        // The inputs give no levels, so both meters stay at silence, in the live rows too.
        QCOMPARE(status.microphoneLevel, MeetingNotepadStatus::kSilence);
        QCOMPARE(status.systemLevel, MeetingNotepadStatus::kSilence);
        // While recording, notes are expected with AI notes on; once it ended, not before its
        // transcript shows words enough for them.
        QCOMPARE(status.notesExpected, status.phase != Phase::Finished);
    }

    // Once the meeting ended its record tells how far it got: notes no longer promised when
    // too little was said for them, and no longer on their way once written. Before its
    // transcript is read nothing promises notes, and a transcript too short for them (the page's
    // "Too little was said") ends the promise before the record is told.
    void outcomeOfTheRecord_data()
    {
        using N = MeetingNotesState;
        using O = MeetingNotepadStatus::Outcome;
        QTest::addColumn<std::optional<MeetingPhase>>("phase");
        QTest::addColumn<std::optional<MeetingNotesState>>("notes");
        QTest::addColumn<std::optional<bool>>("canWrite");
        QTest::addColumn<bool>("aiUsable");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("waitsForAI");
        const std::optional<MeetingPhase> ready = MeetingPhase::Ready, processing = MeetingPhase::Processing;
        // Three cases: unread holds no value, while tooFew holds the value false. Testing the
        // optional itself would treat tooFew like words, so presence and value have to be looked
        // at separately.
        const std::optional<bool> unread, words = true, tooFew = false;
        QTest::newRow("not listed yet") << std::optional<MeetingPhase>() << std::optional<N>() << unread << true << int(O::OnItsWay)
                                        << false << false;
        QTest::newRow("processed") << processing << std::optional(N::Pending) << unread << true << int(O::OnItsWay) << false << false;
        QTest::newRow("processed, AI not usable") << processing << std::optional(N::Pending) << unread << false << int(O::OnItsWay)
                                                  << false << false;
        QTest::newRow("transcript with words") << ready << std::optional(N::Generating) << words << true << int(O::OnItsWay) << true
                                               << false;
        // The one row that waits for AI: the transcript has words, the notes are still pending and
        // AI can't be used. The next row differs just in the unread transcript, and that is enough
        // to drop both the promise and the wait.
        QTest::newRow("transcript with words, AI not usable") << ready << std::optional(N::Pending) << words << false << int(O::OnItsWay)
                                                              << true << true;
        QTest::newRow("transcript not read yet") << ready << std::optional(N::Pending) << unread << false << int(O::OnItsWay) << false
                                                 << false;
        // The record still says Pending, yet a transcript known to be too short already gives
        // TranscriptReady, the same outcome as once the record says NotRequested.
        QTest::newRow("transcript too short, record not told") << ready << std::optional(N::Pending) << tooFew << false
                                                               << int(O::TranscriptReady) << false << false;
        QTest::newRow("waiting for a connection") << ready << std::optional(N::WaitingForConnection) << words << true << int(O::OnItsWay)
                                                  << true << false;
        QTest::newRow("too little said") << ready << std::optional(N::NotRequested) << tooFew << false << int(O::TranscriptReady) << false
                                         << false;
        // AI isn't usable here either, but written notes have nothing left to wait for.
        QTest::newRow("notes written") << ready << std::optional(N::Ready) << words << false << int(O::NotesReady) << true << false;
        QTest::newRow("notes failed") << ready << std::optional(N::Failed) << words << true << int(O::NotesFailed) << true << false;
        // The failed transcript decides the outcome although the notes are still Pending. The
        // notes stay expected even with an unread transcript, unlike in the other unread rows.
        QTest::newRow("transcript failed") << std::optional(MeetingPhase::ProcessingFailed) << std::optional(N::Pending) << unread << true
                                           << int(O::TranscriptFailed) << true << false;
    }
    void outcomeOfTheRecord()
    {
        QFETCH(std::optional<MeetingPhase>, phase);
        QFETCH(std::optional<MeetingNotesState>, notes);
        QFETCH(std::optional<bool>, canWrite);
        QFETCH(bool, aiUsable);
        // Idle ends the meeting although the snapshot still names it, so the record's fields come
        // into play.
        auto in = live(State::Idle, std::nullopt);
        in.meetingPhase = phase;
        in.meetingNotes = notes;
        in.canWriteNotes = canWrite;
        in.aiUsable = aiUsable;
        const auto status = MeetingNotepadStatus::at(in, kTick);
        // QTEST compares with the row's value in the named column. The types must match, hence the
        // cast to int.
        QTEST(int(status.outcome), "outcome");
        QTEST(status.notesExpected, "expected");
        QTEST(status.notesWaitForAI, "waitsForAI");
        // While the meeting is recorded none of it counts.
        in.state = State::Recording;
        // Just the state has changed since the calls above. The "notes failed" row, for example,
        // gives NotesFailed when idle and OnItsWay here.
        QCOMPARE(MeetingNotepadStatus::at(in, kTick).outcome, MeetingNotepadStatus::Outcome::OnItsWay);
        QVERIFY(MeetingNotepadStatus::at(in, kTick).notesExpected);
    }

    void hearsOthersAndYouOnlyWhileLive()
    {
        auto in = live(State::Recording, kTick);
        in.othersInaudible = true;
        in.microphoneMissing = true;
        QVERIFY(!MeetingNotepadStatus::at(in, kTick).hearsOthers);
        QVERIFY(!MeetingNotepadStatus::at(in, kTick).hearsYou);
        // Both flags stay set. Once nothing is recorded they no longer count, and the status
        // reports both sides as heard.
        in.state = State::Idle;
        QVERIFY(MeetingNotepadStatus::at(in, kTick).hearsOthers);
        QVERIFY(MeetingNotepadStatus::at(in, kTick).hearsYou);
    }

    void equality()
    {
        MeetingNotepadStatus a, b;
        // An optional that holds a null string, against one that holds nothing.
        b.title = QString();
        QVERIFY(a != b); // absent is not empty
        // Starts again from equal values, so that the one field flipped next is the sole
        // difference.
        b = a;
        b.notesExpected = !a.notesExpected;
        QVERIFY(a != b);
    }

    // The caption is the meetings kit's text, the card's and the notepad's alike: one
    // translation reaches both.
    void lastTimeCaptionIsTheKitsText()
    {
        MeetingsLibrary::LastTime last;
        last.date = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
        last.tasks = QStringList{QStringLiteral("a"), QStringLiteral("b")};
        OpenTasksInGerman german;
        QVERIFY(QCoreApplication::installTranslator(&german));
        const QString caption = meetingLastTimeCaption(last, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc());
        // Removed before the comparison, which leaves the slot on failure; the caption rows below
        // expect the English words.
        QCoreApplication::removeTranslator(&german);
        // The day and month follow the locale passed in, the words follow the installed
        // translator, so an English date stands beside German text.
        QCOMPARE(caption, QStringLiteral("Mar 5 · 2 offene Aufgaben"));
    }

    void caption_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("tasks");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QString>("caption");
        const QStringList two{QStringLiteral("a"), QStringLiteral("b")};
        const QStringList three{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
        // Two tasks against three questions: the number in the caption shows which list was
        // counted.
        QTest::newRow("tasks win over questions") << "en_US" << two << three << QStringLiteral("Mar 5 \u00B7 2 open tasks");
        QTest::newRow("questions without tasks") << "en_US" << QStringList() << QStringList{QStringLiteral("q")}
                                                 << QStringLiteral("Mar 5 \u00B7 1 open question");
        // The locale changes the date alone. With no translator installed the words stay English.
        QTest::newRow("German day and month") << "de_DE" << two << QStringList() << QStringLiteral("5. M\u00E4rz \u00B7 2 open tasks");
    }
    void caption()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, tasks);
        QFETCH(QStringList, questions);
        QFETCH(QString, caption);
        MeetingsLibrary::LastTime last;
        // Half an hour before midnight UTC, so the zone passed in matters: read in a zone one hour
        // ahead, this would be March 6.
        last.date = QDateTime(QDate(2026, 3, 5), QTime(23, 30), QTimeZone::utc());
        last.tasks = tasks;
        last.questions = questions;
        QCOMPARE(meetingLastTimeCaption(last, QLocale(locale), QTimeZone::utc()), caption);
    }
};

// Runs with a QCoreApplication and no windows, which is enough for installing a translator.
QTEST_GUILESS_MAIN(tst_MeetingNotepadStatus)
#include "tst_MeetingNotepadStatus.moc"

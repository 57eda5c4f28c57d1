#include "meetings/notes/MeetingNotepad.h"

#include "../store/StoreFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;
using Kind = MeetingUserNote::Kind;

Q_DECLARE_METATYPE(qh::MeetingUserNote::Kind)

class TestMeetingNotepad : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> m_fixture;
    std::unique_ptr<MeetingNotepad> m_pad;
    QDateTime m_now;
    QUuid m_meeting;
    QDateTime m_start;

    QUuid first() const { return m_pad->lines().front().id; }
    QString notesFile() const { return m_fixture->path(m_meeting, MeetingUserNote::fileName); }
    std::vector<MeetingUserNote> storedNotes()
    {
        const QByteArray bytes = readBytes(notesFile());
        return *MeetingUserNote::listFromJson(meetingjson::Json::parse(bytes.toStdString()));
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<StoreFixture>();
        m_meeting = m_fixture->create();
        m_start = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
        m_now = m_start;
        m_pad = std::make_unique<MeetingNotepad>(*m_fixture->store, m_fixture->clock, [this] { return m_now; });
        m_pad->start(m_meeting, m_start, QStringLiteral("Standup"));
    }
    void cleanup()
    {
        m_pad.reset();
        m_fixture.reset();
    }

    void lineConversion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("noteText");
        QTest::addColumn<int>("done"); // -1 absent
        QTest::newRow("bullet") << QStringLiteral("- ship it") << Kind::Bullet << QStringLiteral("ship it") << -1;
        QTest::newRow("star bullet") << QStringLiteral("* ship") << Kind::Bullet << QStringLiteral("ship") << -1;
        QTest::newRow("dot bullet") << QStringLiteral("\u2022 ship") << Kind::Bullet << QStringLiteral("ship") << -1;
        QTest::newRow("checked") << QStringLiteral("[x] sent") << Kind::Todo << QStringLiteral("sent") << 1;
        QTest::newRow("open") << QStringLiteral("[ ] send") << Kind::Todo << QStringLiteral("send") << 0;
        QTest::newRow("open, no space") << QStringLiteral("[] send") << Kind::Todo << QStringLiteral("send") << 0;
        QTest::newRow("heading") << QStringLiteral("  #   Plan  ") << Kind::Heading << QStringLiteral("Plan") << -1;
        QTest::newRow("hyphen word") << QStringLiteral("-word") << Kind::Text << QStringLiteral("-word") << -1;
        QTest::newRow("box only") << QStringLiteral("[X] ") << Kind::Text << QStringLiteral("[X]") << -1;
    }

    void lineConversion()
    {
        QFETCH(QString, text);
        QFETCH(Kind, kind);
        QFETCH(QString, noteText);
        QFETCH(int, done);
        MeetingNotepad::Line line;
        line.at = 1;
        line.text = text;
        const auto note = MeetingNotepad::userNote(line);
        QVERIFY(note);
        QCOMPARE(note->kind, kind);
        QCOMPARE(note->text, noteText);
        QCOMPARE(note->done, done < 0 ? std::optional<bool>() : std::optional<bool>(done == 1));
    }

    void mentionsFollowThePrefix()
    {
        MeetingNotepad::Line line;
        line.at = 1;
        line.text = QStringLiteral("  - ask Sam");
        line.mentions = {{8, QStringLiteral("Sam"), MeetingMentionTarget::forSpeaker(QStringLiteral("S1")), false}};
        const auto note = MeetingNotepad::userNote(line);
        QCOMPARE(note->text, QStringLiteral("ask Sam"));
        QCOMPARE(note->mentions.size(), size_t(1));
        QCOMPARE(note->mentions.front().location, qint64(4));
    }

    void stamps()
    {
        QVERIFY(!m_pad->setText(QStringLiteral("   "), first()));
        QVERIFY(!m_pad->lines().front().at);
        QVERIFY(m_pad->userNotes().empty());

        m_now = m_start.addMSecs(90'400);
        m_pad->setText(QStringLiteral("x"), first());
        QCOMPARE(m_pad->lines().front().at, std::optional<double>(90.4));
        // The moment the line was begun stays, through later edits, an emptying and new text.
        m_now = m_start.addSecs(200);
        m_pad->setText(QStringLiteral("xy"), first());
        QCOMPARE(m_pad->lines().front().at, std::optional<double>(90.4));
        m_pad->setText(QString(), first());
        QCOMPARE(m_pad->lines().front().at, std::optional<double>(90.4)); // kept
        QVERIFY(m_pad->userNotes().empty());
        m_now = m_start.addSecs(300);
        m_pad->setText(QStringLiteral("again"), first());
        QCOMPARE(m_pad->userNotes().front().at, 90.4);

        const QUuid early = *m_pad->insertLine(first());
        m_now = m_start.addSecs(-5);
        m_pad->setText(QStringLiteral("before"), early);
        QCOMPARE(m_pad->lines()[1].at, std::optional<double>(0));

        m_pad->setText(QString(1200, u'a'), early);
        QCOMPARE(m_pad->lines()[1].text.size(), 1000);
    }

    void pasteAndLimits()
    {
        const QUuid added = *m_pad->setText(QStringLiteral("one\n\u2028  \ntwo"), first());
        QCOMPARE(m_pad->lines().size(), size_t(2));
        QCOMPARE(m_pad->lines()[0].text, QStringLiteral("one"));
        QCOMPARE(m_pad->lines()[1].text, QStringLiteral("two"));
        QCOMPARE(m_pad->lines()[1].id, added);

        QUuid last = added;
        while (m_pad->lines().size() < 999)
            last = *m_pad->insertLine(last), m_pad->setText(QStringLiteral("x"), last);
        m_pad->setText(QStringLiteral("a\nb\nc"), last);
        QCOMPARE(m_pad->lines().size(), size_t(1000));
        QCOMPARE(m_pad->lines().back().text, QStringLiteral("b"));
        QVERIFY(!m_pad->insertLine(last));
    }

    void lineOperations()
    {
        QVERIFY(!m_pad->removeLine(first())); // the only line
        const QUuid second = *m_pad->insertLine(first());
        QCOMPARE(*m_pad->insertLine(first()), second); // the next line is empty
        QCOMPARE(m_pad->lines().size(), size_t(2));
        m_pad->setText(QStringLiteral(" "), second);
        QVERIFY(!m_pad->removeLine(second)); // one space is text
        const QUuid top = first();
        QCOMPARE(*m_pad->removeLine(top), second); // the new first line
        QCOMPARE(m_pad->lineID(second, 0), std::optional<QUuid>(second));
        QVERIFY(!m_pad->lineID(second, 1));
        QVERIFY(!m_pad->lineID(QUuid::createUuid(), 0));
    }

    void savesTwoSecondsAfterTheLastEdit()
    {
        QSignalSpy saved(m_pad.get(), &MeetingNotepad::saved);
        for (int i = 0; i < 5; ++i) {
            m_pad->setText(QStringLiteral("draft %1").arg(i), first());
            m_fixture->clock.advance(std::chrono::milliseconds(1500));
        }
        QCOMPARE(saved.count(), 0);
        m_fixture->clock.advance(std::chrono::milliseconds(500));
        // Counted, not awaited: the save may already have reported while the clock moved.
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QCOMPARE(m_pad->savedCount(), qint64(1));
        QCOMPARE(storedNotes().front().text, QStringLiteral("draft 4"));

        // The same text again schedules nothing.
        m_pad->setText(QStringLiteral("draft 4"), first());
        m_fixture->clock.advance(std::chrono::seconds(3));
        QTest::qWait(50);
        QCOMPARE(saved.count(), 1);

        // Every line empty: the file goes.
        m_pad->setText(QString(), first());
        m_fixture->clock.advance(std::chrono::seconds(2));
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 2, 10000);
        QVERIFY(!QFile::exists(notesFile()));
    }

    void finishSavesAtOnceAndLocks()
    {
        QSignalSpy saved(m_pad.get(), &MeetingNotepad::saved);
        m_pad->setText(QStringLiteral("[ ] follow up"), first());
        m_pad->finish(61);
        QVERIFY(saved.count() > 0 || saved.wait(10000));
        QVERIFY(m_pad->isFinished());
        QCOMPARE(m_pad->finalSeconds(), 61.0);
        QCOMPARE(storedNotes().front().kind, Kind::Todo);
        QVERIFY(!m_pad->setText(QStringLiteral("late"), first()));
        QCOMPARE(m_pad->lines().front().text, QStringLiteral("[ ] follow up"));
        m_pad->finish(99); // a second finish does nothing
        QCOMPARE(m_pad->finalSeconds(), 61.0);
        // The delayed save of the edit was cancelled by the finish.
        m_fixture->clock.advance(std::chrono::seconds(3));
        QTest::qWait(50);
        QCOMPARE(saved.count(), 1);

        MeetingNotepad idle(*m_fixture->store, m_fixture->clock, [this] { return m_now; });
        idle.finish(10);
        QVERIFY(!idle.isFinished());
    }

    void theNextMeetingDoesNotLoseTheLastEdits()
    {
        // Typed less than two seconds before the next meeting takes the notepad over.
        QSignalSpy saved(m_pad.get(), &MeetingNotepad::saved);
        m_pad->setText(QStringLiteral("last words"), first());
        const QUuid next = m_fixture->create();
        m_pad->start(next, m_start, QStringLiteral("Next"));
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QCOMPARE(storedNotes().front().text, QStringLiteral("last words"));
        // Nothing of the new meeting's is written, and no delayed save is left behind.
        m_fixture->clock.advance(std::chrono::seconds(3));
        QTest::qWait(50);
        QCOMPARE(saved.count(), 1);
        QVERIFY(!QFile::exists(m_fixture->path(next, MeetingUserNote::fileName)));
    }

    // While the last lines of a meeting the notepad left are on their way to its folder, they
    // count as that meeting's (whoever asks before the file lands must not take the meeting for
    // an empty one); a save that only clears the file does not.
    void linesOnTheirWayCountForTheirMeeting()
    {
        QSemaphore release;
        // The store is busy with another request until the test lets it go.
        auto busy = m_fixture->store->run([&release](MeetingStore &) { release.acquire(); });
        m_pad->setText(QStringLiteral("last words"), first());
        const QUuid other = QUuid::createUuid();
        m_pad->start(other, m_start, QStringLiteral("Next"));
        QVERIFY(m_pad->isSaving(m_meeting));
        QVERIFY(!m_pad->isSaving(other));
        [[maybe_unused]] auto clearing = m_pad->saveNow(); // no line of `other` holds text
        QVERIFY(!m_pad->isSaving(other));
        release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!m_pad->isSaving(m_meeting), 10000);
        QCOMPARE(storedNotes().front().text, QStringLiteral("last words"));
    }

    // The meeting's folder refuses the write (as a full disk does) when the meeting ends: the
    // lines are not reported saved, a save stays owed for the ways out, and once the folder takes
    // writes again the next try stores them by itself.
    void aRefusedSaveIsTriedAgainUntilItHolds()
    {
        QSignalSpy saved(m_pad.get(), &MeetingNotepad::saved);
        m_pad->setText(QStringLiteral("[ ] send the figures"), first());
        // A folder where the file goes: the write's final rename is refused.
        QVERIFY(QDir().mkpath(notesFile() + QStringLiteral("/blocked")));
        QCoro::waitFor(m_pad->finish(61));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(m_pad->savedCount(), qint64(0));
        QVERIFY(m_pad->hasPendingSave());

        QVERIFY(QDir(notesFile()).removeRecursively());
        m_fixture->clock.advance(MeetingNotepad::kSaveDelay);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QVERIFY(!m_pad->hasPendingSave());
        QCOMPARE(storedNotes().front().text, QStringLiteral("send the figures"));
        QCOMPARE(storedNotes().front().kind, Kind::Todo);
    }

    // The recording was thrown away (its folder went) before its notes were written: no folder
    // will ever take them, so nothing is owed and nothing is tried again every two seconds.
    void aMeetingThatIsGoneIsNotTriedAgain()
    {
        QSignalSpy saved(m_pad.get(), &MeetingNotepad::saved);
        m_pad->setText(QStringLiteral("[ ] send the figures"), first());
        const QString folder = QFileInfo(notesFile()).absolutePath();
        QVERIFY(QDir(folder).removeRecursively());
        QCoro::waitFor(m_pad->finish(61));
        QCOMPARE(saved.count(), 0);
        QVERIFY(!m_pad->hasPendingSave());
        m_fixture->clock.advance(MeetingNotepad::kSaveDelay * 3);
        QTest::qWait(50);
        QVERIFY(!m_pad->hasPendingSave());
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(m_pad->lines().front().text, QStringLiteral("[ ] send the figures"));
    }
};

QTEST_GUILESS_MAIN(TestMeetingNotepad)
#include "tst_MeetingNotepad.moc"

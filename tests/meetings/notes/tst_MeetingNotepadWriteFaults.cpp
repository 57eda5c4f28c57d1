// The notepad's saves refused under the write-fault interposer (ENOSPC, then EIO, at that write
// and every one after it until the disk is given back), while the notepad moves on to the next
// meeting: the earlier meeting's lines were typed by the user and must reach its folder.
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/transcript/MeetingUserNotesDraft.h"

#include "../store/StoreFixture.h"
#include "writefaults/WriteFaults.h"

#include <QCoreApplication>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using qh::test::StoreFixture;
using qh::test::WriteFaults;

namespace {

// Fixed, so that a unit's key (which names the folder) is the same in every run.
const QUuid kMeeting(QStringLiteral("{7d3f1c22-5a8e-4b61-9c0d-2e4f6a8b1c33}"));
const QUuid kNext(QStringLiteral("{0a9e2b44-6c1d-4f73-8e25-3b5d7f9a1e66}"));

// A store with the two meetings, and a notepad on the first with two lines typed.
struct Road {
    std::unique_ptr<StoreFixture> fixture;
    QDateTime start = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
    std::unique_ptr<MeetingNotepad> pad;

    explicit Road(MeetingStore::Ports ports = {})
        : fixture(std::make_unique<StoreFixture>(std::move(ports)))
    {
        for (const QUuid &id : {kMeeting, kNext}) {
            if (!fixture->call([&](MeetingStore &s) { return s.createMeeting(id, json::fromReferenceSeconds(800000000), std::nullopt); }))
                qFatal("createMeeting failed");
        }
        pad = std::make_unique<MeetingNotepad>(*fixture->store, fixture->clock, [this] { return start.addSecs(30); });
        pad->start(kMeeting, start, QStringLiteral("Standup"));
        const QUuid line = pad->lines().front().id;
        pad->setText(QStringLiteral("[ ] send the figures\nask Dana about the budget"), line);
    }

    QStringList storedTexts(const QUuid &id) const
    {
        const QByteArray bytes = test::readBytes(fixture->path(id, MeetingUserNote::fileName));
        if (bytes.isEmpty())
            return {};
        QStringList texts;
        if (auto list = MeetingUserNote::listFromJson(meetingjson::Json::parse(bytes.toStdString())))
            for (const MeetingUserNote &note : *list)
                texts << note.text;
        return texts;
    }
};

const QStringList kTyped{QStringLiteral("send the figures"), QStringLiteral("ask Dana about the budget")};

} // namespace

class tst_MeetingNotepadWriteFaults : public QObject {
    Q_OBJECT

    WriteFaults m_faults;

    void countFrom(const Road &road) { m_faults.setFolders({{QStringLiteral("data"), road.fixture->dir.path()}}); }

    void armOn(const WriteFaults::Unit &unit, int error)
    {
        m_faults.reset();
        m_faults.setPhase(QStringLiteral("road"));
        m_faults.arm(unit, error);
    }

    // The meeting ends (its lines saved at once), and the notepad moves on to the next one.
    static void endAndMoveOn(Road &road)
    {
        QCoro::waitFor(road.pad->finish(61));
        road.pad->start(kNext, road.start.addSecs(120), QStringLiteral("Review"));
    }

    // A row for each write of the meeting's end and the move to the next one.
    void addEndRows()
    {
        const auto units = m_faults.addRows([this] {
            Road road;
            countFrom(road);
            m_faults.setPhase(QStringLiteral("road"));
            endAndMoveOn(road);
            settle(road);
        });
        QVERIFY(!units.isEmpty());
    }

    // Lets the store's queue and the notepad's completions run.
    static void settle(Road &road)
    {
        road.fixture->call([](MeetingStore &) { return 0; });
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_faults.isValid(), "the interposer is not loaded"); }
    void cleanup() { m_faults.release(); }

    void linesOfAMeetingLeftBehindLandOnceTheDiskTakesThem_data() { addEndRows(); }
    // Every write of the ending meeting's lines refused in turn: the refusal comes back after the
    // notepad took the next meeting. The lines stay owed to the earlier meeting (its folder is not
    // taken for an empty one), and the try after the save delay, once the disk is back, stores
    // them there; the next meeting gets none of them.
    void linesOfAMeetingLeftBehindLandOnceTheDiskTakesThem()
    {
        QFETCH(WriteFaults::Unit, unit);
        QFETCH(int, error);
        Road road;
        countFrom(road);
        armOn(unit, error);
        endAndMoveOn(road);
        settle(road);
        QVERIFY(m_faults.fired());
        if (road.storedTexts(kMeeting) != kTyped) {
            QVERIFY(road.pad->isSaving(kMeeting));
            QVERIFY(road.pad->hasPendingSave());
        }

        m_faults.release();
        road.fixture->clock.advance(MeetingNotepad::kSaveDelay);
        QTRY_COMPARE_WITH_TIMEOUT(road.storedTexts(kMeeting), kTyped, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!road.pad->isSaving(kMeeting), 10000);
        QVERIFY(!road.pad->hasPendingSave());
        QCOMPARE(road.storedTexts(kNext), QStringList());
    }

    void whoReadsTheEarlierMeetingsNotesGetsItsOwedLines_data() { addEndRows(); }
    // The notes request, the meeting's page and its copy flush the drafts by the meeting they read,
    // here the earlier one while the notepad is on the next. A flush while the disk still refuses
    // keeps the lines owed; once it takes writes, the flush stores them before the read, without
    // waiting for the next try after the save delay.
    void whoReadsTheEarlierMeetingsNotesGetsItsOwedLines()
    {
        QFETCH(WriteFaults::Unit, unit);
        QFETCH(int, error);
        Road road;
        MeetingSummaryDrafts drafts;
        drafts.addNotepad(*road.pad);
        countFrom(road);
        armOn(unit, error);
        endAndMoveOn(road);
        settle(road);
        QVERIFY(m_faults.fired());
        const bool owed = road.storedTexts(kMeeting) != kTyped;
        QVERIFY(QCoro::waitFor(drafts.flush(kMeeting)));
        if (owed)
            QVERIFY(road.pad->isSaving(kMeeting));

        m_faults.release();
        QVERIFY(QCoro::waitFor(drafts.flush(kMeeting)));
        QCOMPARE(road.storedTexts(kMeeting), kTyped);
        QVERIFY(!road.pad->isSaving(kMeeting));
        QCOMPARE(road.storedTexts(kNext), QStringList());
    }

    // Owed lines also go with the next save of the meeting the notepad is on, and with the save
    // the application's ways out (quitting) wait for, without waiting for the delay.
    void owedLinesGoWithTheNextSaveAndOnTheWayOut_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("error");
        for (int error : {ENOSPC, EIO}) {
            QTest::addRow("next save, %s", qPrintable(WriteFaults::errorName(error))) << QStringLiteral("next save") << error;
            QTest::addRow("way out, %s", qPrintable(WriteFaults::errorName(error))) << QStringLiteral("way out") << error;
        }
    }
    // The first write of the ending meeting's lines.
    std::optional<WriteFaults::Unit> firstWriteOfTheEnd()
    {
        Road counting;
        countFrom(counting);
        m_faults.reset();
        m_faults.setPhase(QStringLiteral("road"));
        endAndMoveOn(counting);
        settle(counting);
        const QList<WriteFaults::Unit> units = m_faults.units();
        if (units.isEmpty())
            return std::nullopt;
        return units.first();
    }

    void owedLinesGoWithTheNextSaveAndOnTheWayOut()
    {
        QFETCH(QString, how);
        QFETCH(int, error);
        const std::optional<WriteFaults::Unit> first = firstWriteOfTheEnd();
        QVERIFY(first);
        Road road;
        countFrom(road);
        armOn(*first, error);
        endAndMoveOn(road);
        settle(road);
        QVERIFY(m_faults.fired());
        QCOMPARE(road.storedTexts(kMeeting), QStringList());
        QVERIFY(road.pad->isSaving(kMeeting));
        QVERIFY(road.pad->hasPendingSave());

        m_faults.release();
        if (how == QLatin1String("next save")) {
            road.pad->setText(QStringLiteral("the review starts"), road.pad->lines().front().id);
            QCoro::waitFor(road.pad->saveNow());
            QCOMPARE(road.storedTexts(kNext), QStringList{QStringLiteral("the review starts")});
        } else {
            QCoro::waitFor(road.pad->savePending());
        }
        QCOMPARE(road.storedTexts(kMeeting), kTyped);
        QVERIFY(!road.pad->isSaving(kMeeting));
    }

    // While the lines wait for the disk, the user writes on the earlier meeting's page (once the
    // disk took writes again): the lines that land later join that edit, they do not write over it.
    void anEditOnTheMeetingsPageMeanwhileIsKept()
    {
        const std::optional<WriteFaults::Unit> first = firstWriteOfTheEnd();
        QVERIFY(first);
        MeetingStore::Ports ports;
        ports.mergeUserNotes = &MeetingUserNotesDraft::mergeJson;
        Road road(std::move(ports));
        countFrom(road);
        armOn(*first, ENOSPC);
        endAndMoveOn(road);
        settle(road);
        QVERIFY(m_faults.fired());
        QCOMPARE(road.storedTexts(kMeeting), QStringList());
        QVERIFY(road.pad->isSaving(kMeeting));

        m_faults.release();
        MeetingUserNote page;
        page.id = QUuid::createUuid();
        page.at = 3600;
        page.text = QStringLiteral("typed on the page");
        QVERIFY(road.fixture->call([&](MeetingStore &s) {
            return s.updateUserNotes(kMeeting, meetingjson::Json::array(), MeetingUserNote::listToJson({page})).ok();
        }));
        road.fixture->clock.advance(MeetingNotepad::kSaveDelay);
        QTRY_VERIFY_WITH_TIMEOUT(!road.pad->isSaving(kMeeting), 10000);
        QCOMPARE(road.storedTexts(kMeeting), kTyped + QStringList{page.text});
    }
};

int main(int argc, char *argv[])
{
    if (!WriteFaults::loaded())
        return WriteFaults::relaunch("tst_MeetingNotepadWriteFaults", argc, argv);
    QCoreApplication app(argc, argv);
    tst_MeetingNotepadWriteFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MeetingNotepadWriteFaults.moc"

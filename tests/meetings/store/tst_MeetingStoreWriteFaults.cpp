// The meeting store's writes refused one at a time under the write-fault interposer (ENOSPC,
// then EIO, at that write and every one after it until the disk is given back).
#include "StoreFixture.h"

#include "writefaults/WriteFaults.h"

#include <QCoreApplication>

using namespace qh;
using qh::test::StoreFixture;
using qh::test::WriteFaults;

namespace {

const QUuid kMeeting(QStringLiteral("{5b0c7a51-3f0e-4d52-9a57-0b8e3a2f6c11}"));

Result<MeetingRecord> create(StoreFixture &f)
{
    return f.call([](MeetingStore &s) { return s.createMeeting(kMeeting, json::fromReferenceSeconds(800000000), std::nullopt); });
}

QStringList meetingFolders(const StoreFixture &f)
{
    return QDir(f.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class tst_MeetingStoreWriteFaults : public QObject {
    Q_OBJECT

    WriteFaults m_faults;

    // Counts the fixture's writes from here on; the fixture's own making is not counted.
    std::unique_ptr<StoreFixture> freshStore()
    {
        auto f = std::make_unique<StoreFixture>();
        m_faults.setFolders({{QStringLiteral("data"), f->dir.path()}});
        return f;
    }

    void armOn(const WriteFaults::Unit &unit, int error)
    {
        m_faults.reset();
        m_faults.setPhase(QStringLiteral("road"));
        m_faults.arm(unit, error);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_faults.isValid(), "the interposer is not loaded"); }
    // A row that failed before giving the disk back leaves it to the next.
    void cleanup() { m_faults.release(); }

    void createdMeetingIsWholeOrNotThere_data()
    {
        const auto units = m_faults.addRows([this] {
            auto f = freshStore();
            QVERIFY(create(*f).ok());
        });
        QVERIFY(!units.isEmpty());
    }
    // A start the disk refused leaves no meeting folder without its meeting.json in the
    // library, and the same start goes through once the disk is back.
    void createdMeetingIsWholeOrNotThere()
    {
        QFETCH(WriteFaults::Unit, unit);
        QFETCH(int, error);
        auto f = freshStore();
        armOn(unit, error);
        const auto made = create(*f);
        QVERIFY(m_faults.fired());
        if (made.ok()) {
            QVERIFY(QFileInfo::exists(f->path(kMeeting, QStringLiteral("meeting.json"))));
        } else {
            QCOMPARE(made.error().code, QStringLiteral("file_write"));
            QCOMPARE(meetingFolders(*f), QStringList());
        }

        m_faults.release();
        if (!made.ok())
            QVERIFY(create(*f).ok());
        const auto read = f->call([](MeetingStore &s) { return s.record(kMeeting); });
        QVERIFY(read.ok());
        QCOMPARE(read->id, kMeeting);
    }

    // The folder is removed only when this start made it: one that was there, and what it holds,
    // stays as it was.
    void refusedStartKeepsAFolderThatWasThere()
    {
        const QString kept = QStringLiteral("microphone.wav");
        auto counting = freshStore();
        QVERIFY(test::writeBytes(counting->path(kMeeting, kept), "RIFF"));
        m_faults.reset();
        m_faults.setPhase(QStringLiteral("road"));
        QVERIFY(create(*counting).ok());
        const QList<WriteFaults::Unit> units = m_faults.units();
        QVERIFY(!units.isEmpty());

        auto f = freshStore();
        QVERIFY(test::writeBytes(f->path(kMeeting, kept), "RIFF"));
        armOn(units.first(), ENOSPC);
        QVERIFY(!create(*f).ok());
        QVERIFY(m_faults.fired());
        m_faults.release();
        QCOMPARE(test::filesIn(f->store->meetingFolder(kMeeting)), QStringList{kept});
        QCOMPARE(test::readBytes(f->path(kMeeting, kept)), QByteArray("RIFF"));
    }
};

int main(int argc, char *argv[])
{
    if (!WriteFaults::loaded())
        return WriteFaults::relaunch("tst_MeetingStoreWriteFaults", argc, argv);
    QCoreApplication app(argc, argv);
    tst_MeetingStoreWriteFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MeetingStoreWriteFaults.moc"

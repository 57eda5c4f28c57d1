// The page of a meeting whose last notepad lines the disk refused (ENOSPC, then EIO, at each write
// of the meeting's end and every one after it), open while the notepad is on the next meeting:
// once the disk takes the lines, the page shows them.
#include "PageFixture.h"

#include "meetings/notes/MeetingNotepad.h"
#include "writefaults/WriteFaults.h"

#include <QCoreApplication>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

namespace {

// Fixed, so that a unit's key (which names the folder) is the same in every run.
const QUuid kMeeting(QStringLiteral("{3c6b0e51-2f4a-4d87-a1c9-5e0b7d2f8a14}"));
const QUuid kNext(QStringLiteral("{b81f4a27-9d3e-4c05-8a6b-1f2e3d4c5b60}"));

const QStringList kTyped{QStringLiteral("send the figures"), QStringLiteral("ask Dana about the budget")};

// The meeting on its page's fixture, the next one beside it, and the notepad on the first with
// two lines typed.
struct Road {
    std::unique_ptr<PageFixture> page;
    QDateTime start = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
    std::unique_ptr<MeetingNotepad> pad;

    Road()
    {
        MeetingRecord record = readyRecord(QStringLiteral("Standup"));
        record.id = kMeeting;
        page = std::make_unique<PageFixture>(record);
        if (!page->f.call([](MeetingStore &s) { return s.createMeeting(kNext, json::fromReferenceSeconds(800000900), std::nullopt); }))
            qFatal("createMeeting failed");
        pad = std::make_unique<MeetingNotepad>(*page->f.store, page->f.clock, [this] { return start.addSecs(30); });
        pad->start(kMeeting, start, QStringLiteral("Standup"));
        pad->setText(QStringLiteral("[ ] send the figures\nask Dana about the budget"), pad->lines().front().id);
    }

    // The meeting ends (its lines saved at once), the notepad moves on to the next one, and the
    // store's queue and the notepad's completions run.
    void endAndMoveOn()
    {
        QCoro::waitFor(pad->finish(61));
        pad->start(kNext, start.addSecs(120), QStringLiteral("Review"));
        page->f.call([](MeetingStore &) { return 0; });
        QCoreApplication::processEvents();
    }

    MeetingPageModel &openPage()
    {
        MeetingPageServices services = page->services();
        services.notepad = pad.get();
        page->model = std::make_unique<MeetingPageModel>(*page->document, std::nullopt, services, page->pasteboard);
        page->model->becameCurrent();
        return *page->model;
    }

    QStringList shown() const
    {
        QStringList texts;
        for (const MeetingUserNote &note : page->document->userNotes())
            texts << note.text;
        return texts;
    }
};

} // namespace

class tst_MeetingPageNotepadWriteFaults : public QObject {
    Q_OBJECT

    WriteFaults m_faults;

    void countFrom(const Road &road) { m_faults.setFolders({{QStringLiteral("data"), road.page->f.dir.path()}}); }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_faults.isValid(), "the interposer is not loaded"); }
    void cleanup() { m_faults.release(); }

    void theEarlierMeetingsPageShowsItsLinesOnceTheyLand_data()
    {
        const auto units = m_faults.addRows([this] {
            Road road;
            countFrom(road);
            m_faults.setPhase(QStringLiteral("road"));
            road.endAndMoveOn();
        });
        QVERIFY(!units.isEmpty());
    }
    // The user opens the ended meeting's page while its lines wait for the disk; the try after
    // the save delay stores them once the disk is back, and the page reads them, as it does the
    // saves of the meeting the notepad is on.
    void theEarlierMeetingsPageShowsItsLinesOnceTheyLand()
    {
        QFETCH(WriteFaults::Unit, unit);
        QFETCH(int, error);
        Road road;
        countFrom(road);
        m_faults.reset();
        m_faults.setPhase(QStringLiteral("road"));
        m_faults.arm(unit, error);
        road.endAndMoveOn();
        QVERIFY(m_faults.fired());
        road.openPage();

        m_faults.release();
        road.page->f.clock.advance(MeetingNotepad::kSaveDelay);
        QTRY_VERIFY_WITH_TIMEOUT(!road.pad->isSaving(kMeeting), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(road.shown(), kTyped, 10000);
    }
};

int main(int argc, char *argv[])
{
    if (!WriteFaults::loaded())
        return WriteFaults::relaunch("tst_MeetingPageNotepadWriteFaults", argc, argv);
    QCoreApplication app(argc, argv);
    tst_MeetingPageNotepadWriteFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MeetingPageNotepadWriteFaults.moc"

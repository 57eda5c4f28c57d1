// The dictation history as the application builds it (the whole service root, offscreen) with its
// disk refusing each write the history makes in turn: the writes are counted in a first run of
// the road (two dictations' rows added, one pinned, the other deleted, the quit), and each row
// runs the road again with that write refused (ENOSPC, then EIO) and every later one too, until
// space comes back. The next launch finds the history as the user left it: the pinned row
// pinned, the deleted one gone.
#include "app/AppServices.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include "writefaults/WriteFaults.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace qh;
using qh::test::WriteFaults;

class tst_HistoryWriteWalk : public QObject {
    Q_OBJECT

    WriteFaults m_faults;
    QTemporaryDir m_home;
    ManualClock m_clock;
    int m_run = 0;
    QString m_folder;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    HistoryTranscript m_kept;
    HistoryTranscript m_deleted;
    int m_refusedRows = 0;
    quint64 m_refusedWrites = 0;

    TranscriptHistoryStore *history() const { return m_services->historyStore(); }

    HistoryTranscript dictation(const QString &text, int secondsAgo) const
    {
        HistoryTranscript t;
        t.id = QUuid::createUuid();
        t.rawText = text;
        t.capturedAt = m_clock.wallNow().addSecs(-secondsAgo);
        t.audioDuration = 2.5;
        return t;
    }

    void launch()
    {
        m_defaults = std::make_unique<AppDefaults>(m_folder + QStringLiteral("/config/defaults.conf"),
                                                   QStringLiteral("org.quillhaven.Tests"));
        AppPlatform platform;
        platform.clock = &m_clock;
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
    }

    void quit()
    {
        m_services.reset();
        m_defaults.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A change the user made, then space back once the refused write has come: the history the
    // user sees is the one in memory, and nothing tells of a failed write to press again.
    void settle()
    {
        history()->waitForWrites();
        if (m_faults.fired())
            m_faults.release();
    }

    // The road: launch (its own writes are not the history's), two dictations' rows added, the
    // first pinned, the second deleted, the quit.
    void road()
    {
        m_folder = m_home.filePath(QStringLiteral("run-%1").arg(++m_run));
        const QString data = m_folder + QStringLiteral("/data");
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(data));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder + QStringLiteral("/config")));
        QVERIFY(QDir().mkpath(data) && QDir().mkpath(m_folder + QStringLiteral("/config")));
        m_faults.setFolders({});
        launch();
        QVERIFY(history());
        m_faults.setFolders({{QStringLiteral("data"), data}});

        m_faults.setPhase(QStringLiteral("add"));
        m_kept = dictation(QStringLiteral("Remember the budget meeting."), 60);
        m_deleted = dictation(QStringLiteral("Scratch that."), 30);
        (void)history()->add(m_kept);
        (void)history()->add(m_deleted);
        settle();
        m_faults.setPhase(QStringLiteral("pin"));
        history()->pin(m_kept.id);
        settle();
        m_faults.setPhase(QStringLiteral("delete"));
        history()->deleteTranscript(m_deleted.id);
        settle();
        m_faults.setPhase(QStringLiteral("quit"));
        quit();
        if (m_faults.fired())
            m_faults.release();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_faults.isValid(), "the interposer is not loaded");
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", "1800000");
    }

    void cleanup()
    {
        m_faults.release();
        if (m_services)
            quit();
    }

    void everyRefusedWriteKeepsTheHistory_data()
    {
        const auto units = m_faults.addRows([this] { road(); }, QStringLiteral("add"));
        std::printf("the history road makes %lld writes, walked in %d rows\n", qlonglong(units.size()), m_faults.rowCount());
    }
    void everyRefusedWriteKeepsTheHistory()
    {
        QFETCH(WriteFaults::Unit, unit);
        QFETCH(int, error);
        m_faults.reset();
        m_faults.arm(unit, error);
        road();
        if (QTest::currentTestFailed())
            return;
        if (!m_faults.fired())
            QSKIP("the road did not make this write this time");
        ++m_refusedRows;
        m_refusedWrites += m_faults.refusedCount();
        m_faults.setPhase(QStringLiteral("relaunch"));
        launch();
        const auto &rows = history()->transcripts();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows.front().id, m_kept.id);
        QCOMPARE(rows.front().text(), m_kept.rawText);
        QVERIFY(rows.front().pinned);
        quit();
    }

    void cleanupTestCase()
    {
        std::printf("the walk refused a write in %d rows, %llu writes in all\n", m_refusedRows, qulonglong(m_refusedWrites));
    }
};

int main(int argc, char *argv[])
{
    if (!WriteFaults::loaded())
        return WriteFaults::relaunch("tst_HistoryWriteWalk", argc, argv);
    QApplication app(argc, argv);
    tst_HistoryWriteWalk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_HistoryWriteWalk.moc"

// The download transport against a local HTTP server with byte ranges.

#include "speech/models/ModelDownloadTransport.h"

#include "../meetings/SmallFilesystem.h"
#include "LocalHttpServer.h"
#include "SpeechTestSupport.h"
#include "writefaults/WriteFaults.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace qh;

// Qt Test keeps data columns as QVariant, so the type needs to be a known metatype before
// fraction_data() can declare a column of it.
Q_DECLARE_METATYPE(std::optional<int64_t>)

class ModelDownloadTransportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void downloadsWithProgressAndReplaces();
    void freshTransferStatusIsHttpStatus();
    void pauseIntoResumeDataAndResume();
    void droppedConnectionIsTransientAndResumable();
    void stalledTransferIsTransientAndResumable();
    void refusedConnectionIsTransient_data();
    void refusedConnectionIsTransient();
    void resumeThatTheServerRefusesFailed();
    void cancelRemovesThePartialFile();
    void fullDiskEndsTheTransferAtOnce_data();
    void fullDiskEndsTheTransferAtOnce();
    void refusesInsecureAddresses();
    void pauseBeforeATaskHandsNothing();
    void fraction_data();
    void fraction();

private:
    Result<ModelDownloadResponse, ModelDownloadError> run(ModelDownloadRequest request,
                                                          std::shared_ptr<ModelDownloadControl> control = nullptr,
                                                          std::function<bool()> desktopOffline = {});
    QTemporaryDir m_dir;
    QByteArray m_body;
    std::unique_ptr<test::LocalHttpServer> m_server;
    QNetworkAccessManager m_network;
    // Pairs of bytes completed and total, in the order the callbacks reported them; init() empties
    // the list.
    QList<QPair<qint64, qint64>> m_progress;
    // Outlives a single data row, so a row that arms a fault has to release it again.
    test::WriteFaults m_faults;
};

// Qt Test calls this before each test function and each data row, so changes to the server's
// resources don't carry over to the next one.
void ModelDownloadTransportTest::init()
{
    m_body.resize(3 * 1024 * 1024);
    // The fixed seed gives the same body on every run. Its varied content lets a whole-file
    // comparison reveal a resumed part written at the wrong offset, which a uniform body would
    // hide.
    QRandomGenerator generator(7);
    // The generator fills 32-bit words: 3,145,728 bytes make 786,432 of them, with no remainder
    // left unfilled.
    generator.fillRange(reinterpret_cast<quint32 *>(m_body.data()), m_body.size() / 4);
    m_server = std::make_unique<test::LocalHttpServer>();
    m_server->resources.insert(QStringLiteral("model.bin"), {m_body});
    m_progress.clear();
}

// Runs one transfer to its end and returns the outcome. It blocks until then, so tests that pause
// or cancel midway start the transfer themselves with test::start.
Result<ModelDownloadResponse, ModelDownloadError>
ModelDownloadTransportTest::run(ModelDownloadRequest request, std::shared_ptr<ModelDownloadControl> control,
                                std::function<bool()> desktopOffline)
{
    // The downloader is local to the call, which works because the wait below finishes before it
    // is destroyed.
    NetworkModelDownloader downloader(&m_network, 5000, std::move(desktopOffline));
    if (!control)
        control = std::make_shared<ModelDownloadControl>();
    return test::wait(downloader.transfer(request, control, [this](int64_t c, int64_t t) { m_progress.append({c, t}); }));
}

void ModelDownloadTransportTest::downloadsWithProgressAndReplaces()
{
    const QString dest = m_dir.filePath(QStringLiteral("fresh.bin"));
    // An existing file at the destination has to be replaced by the download, not appended to or
    // kept.
    QVERIFY(test::writeFile(dest, "old contents"));
    const auto result = run({m_server->url(QStringLiteral("model.bin")), dest, std::nullopt});
    QVERIFY(result.ok());
    QCOMPARE(result.value().statusCode, 200);
    QFile file(dest);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == m_body);
    QVERIFY(!m_progress.isEmpty());
    QCOMPARE(m_progress.last().second, qint64(m_body.size()));
    // While a transfer runs, its bytes go to a hidden file beside the destination, "." + name +
    // ".partial"; after success none may be left.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral(".fresh.bin.partial"))));
}

void ModelDownloadTransportTest::freshTransferStatusIsHttpStatus()
{
    // No resource has this name, so the server answers 404, and that must come back as an error
    // carrying the status rather than as a downloaded error page.
    const auto result = run({m_server->url(QStringLiteral("missing.bin")), m_dir.filePath(QStringLiteral("x.bin")), std::nullopt});
    QVERIFY(!result.ok());
    QCOMPARE(result.error().kind, ModelDownloadError::Kind::HttpStatus);
    QCOMPARE(result.error().statusCode, 404);
}

void ModelDownloadTransportTest::pauseIntoResumeDataAndResume()
{
    // The stall holds the transfer at a known byte count, 1 MiB of 3, so the pause happens at an
    // exact offset.
    m_server->resources[QStringLiteral("model.bin")].stallAfter = 1024 * 1024;
    const QString dest = m_dir.filePath(QStringLiteral("paused.bin"));
    auto control = std::make_shared<ModelDownloadControl>();
    NetworkModelDownloader downloader(&m_network, 5000);
    auto transfer = test::start(downloader.transfer({m_server->url(QStringLiteral("model.bin")), dest, std::nullopt}, control,
                                                    [this](int64_t c, int64_t t) { m_progress.append({c, t}); }));
    // QList::last() needs a non-empty list, so the first report is awaited before its value is
    // examined.
    QTRY_VERIFY(!m_progress.isEmpty());
    // The server sends 1 MiB at once, then stalls: the last bytes are reported all the same.
    QTRY_COMPARE(m_progress.last().first, 1024 * 1024);
    // Both pauses are asked for before either has finished; they must share one result instead of
    // the second being left waiting or getting nothing.
    auto first = test::start(control->pause());
    auto second = test::start(control->pause());
    QTRY_VERIFY(transfer->has_value() && first->has_value() && second->has_value());
    // A pause ends the transfer too, with an error of its own kind, so a caller can tell it from a
    // failure.
    QCOMPARE((*transfer)->error().kind, ModelDownloadError::Kind::Paused);
    QVERIFY(first->value().has_value());
    QCOMPARE(**first, **second);
    QCOMPARE(control->bytesReceivedAtPause(), 1024 * 1024);
    // Asking again once the pause has finished hands the same data, as often as asked.
    for (int i = 0; i < 2; ++i) {
        const auto again = test::wait(control->pause());
        QVERIFY(again.has_value());
        QCOMPARE(*again, **first);
    }

    // A negative value turns the stall off; otherwise the resumed request could be held up as
    // well.
    m_server->resources[QStringLiteral("model.bin")].stallAfter = -1;
    m_progress.clear();
    const auto resumed = run({m_server->url(QStringLiteral("model.bin")), dest, **first});
    QVERIFY(resumed.ok());
    // Status 206 means the server sent a part of the file; a 200 would mean the download had begun
    // again from the start.
    QCOMPARE(resumed.value().statusCode, 206);
    // 1,048,576 is the count of bytes already held, so the request starts at the first missing one
    // and leaves the end open.
    QCOMPARE(m_server->rangeHeaders.last(), QByteArray("bytes=1048576-"));
    QFile file(dest);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == m_body);
    // A resumed transfer counts only the rest of the file.
    QCOMPARE(m_progress.last().second, qint64(m_body.size() - 1024 * 1024));
}

void ModelDownloadTransportTest::droppedConnectionIsTransientAndResumable()
{
    m_server->resources[QStringLiteral("model.bin")].dropAfter = 512 * 1024;
    const QString dest = m_dir.filePath(QStringLiteral("dropped.bin"));
    const auto dropped = run({m_server->url(QStringLiteral("model.bin")), dest, std::nullopt});
    QVERIFY(!dropped.ok());
    QCOMPARE(dropped.error().kind, ModelDownloadError::Kind::Transient);
    // The error itself carries the data needed to go on, and the next request passes it back
    // unchanged.
    QVERIFY(dropped.error().resumeData.has_value());
    const auto resumed = run({m_server->url(QStringLiteral("model.bin")), dest, dropped.error().resumeData});
    QVERIFY(resumed.ok());
    QFile file(dest);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == m_body);
}

void ModelDownloadTransportTest::stalledTransferIsTransientAndResumable()
{
    // The headers and a thousandth of the body, then nothing, without a reset: the inactivity
    // timeout gives the connection up as lost, keeping what arrived.
    const qint64 sent = m_body.size() / 1000;
    // Integer division gives 3,145,728 / 1000 = 3145 bytes, so the partial file must have that
    // size and the resumed request must ask for "bytes=3145-".
    m_server->resources[QStringLiteral("model.bin")].stallAfter = sent;
    // Limits the stall to one request, so the resumed transfer below gets the rest without the
    // resource being changed.
    m_server->resources[QStringLiteral("model.bin")].stallCount = 1;
    const QString dest = m_dir.filePath(QStringLiteral("stalled.bin"));
    // A much shorter inactivity timeout than the 5000 used by run(), so the test needn't wait long
    // for the stall to be noticed.
    NetworkModelDownloader quick(&m_network, 300);
    const auto stalled = test::wait(quick.transfer({m_server->url(QStringLiteral("model.bin")), dest, std::nullopt},
                                                   std::make_shared<ModelDownloadControl>(), [](int64_t, int64_t) {}));
    QVERIFY(!stalled.ok());
    QCOMPARE(stalled.error().kind, ModelDownloadError::Kind::Transient);
    QCOMPARE(stalled.error().cause, ModelDownloadCause::ConnectionLost);
    QVERIFY(stalled.error().resumeData.has_value());
    // The bytes that arrived stay on disk after the timeout; the resume data would be of no use
    // without them.
    QCOMPARE(QFileInfo(NetworkModelDownloader::partialPath(dest)).size(), sent);

    const auto resumed = run({m_server->url(QStringLiteral("model.bin")), dest, stalled.error().resumeData});
    QVERIFY(resumed.ok());
    QCOMPARE(resumed.value().statusCode, 206);
    QCOMPARE(m_server->rangeHeaders.last(), "bytes=" + QByteArray::number(sent) + "-");
    QFile file(dest);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == m_body);
}

// Both rows meet the same refused connection; only the answer of the desktop's network check
// differs, and it decides the reported cause.
void ModelDownloadTransportTest::refusedConnectionIsTransient_data()
{
    QTest::addColumn<bool>("desktopOffline");
    QTest::addColumn<ModelDownloadCause>("cause");
    QTest::newRow("online: the server is out of reach") << false << ModelDownloadCause::ServerUnreachable;
    // With the desktop's network down, the refusal is no news about the server.
    QTest::newRow("the desktop says offline") << true << ModelDownloadCause::Offline;
}

void ModelDownloadTransportTest::refusedConnectionIsTransient()
{
    // A port nobody listens on: worth trying again.
    QFETCH(bool, desktopOffline);
    quint16 port = 0;
    {
        QTcpServer closed;
        // With no port given, the system picks a free one. Leaving the block destroys the
        // listener, and connections to that port are then refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/model.bin").arg(port));
    const auto refused = run({url, m_dir.filePath(QStringLiteral("refused.bin")), std::nullopt}, nullptr,
                             [desktopOffline] { return desktopOffline; });
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error().kind, ModelDownloadError::Kind::Transient);
    // QTEST compares with the data column of that name directly, so the cause needs no QFETCH.
    QTEST(refused.error().cause, "cause");
    // No byte arrived, so there is nothing to resume from, although the error is one worth
    // retrying.
    QVERIFY(!refused.error().resumeData.has_value());
}

void ModelDownloadTransportTest::resumeThatTheServerRefusesFailed()
{
    m_server->resources[QStringLiteral("model.bin")].dropAfter = 512 * 1024;
    const QString dest = m_dir.filePath(QStringLiteral("refused.bin"));
    const auto dropped = run({m_server->url(QStringLiteral("model.bin")), dest, std::nullopt});
    // Checked first because the second transfer only tests a resume if it really receives resume
    // data.
    QVERIFY(dropped.error().resumeData.has_value());
    // The file on the server shrank below what we have: 416.
    m_server->resources[QStringLiteral("model.bin")].body = m_body.left(1000);
    const auto resumed = run({m_server->url(QStringLiteral("model.bin")), dest, dropped.error().resumeData});
    QVERIFY(!resumed.ok());
    // This kind differs from an ordinary HTTP error, so a caller can tell that the resume data is
    // what no longer works. The 512 KiB offset lies beyond the 1000 bytes the server now has.
    QCOMPARE(resumed.error().kind, ModelDownloadError::Kind::ResumeFailed);
    QVERIFY(!QFile::exists(dest));
}

void ModelDownloadTransportTest::cancelRemovesThePartialFile()
{
    m_server->resources[QStringLiteral("model.bin")].stallAfter = 256 * 1024;
    const QString dest = m_dir.filePath(QStringLiteral("cancelled.bin"));
    auto control = std::make_shared<ModelDownloadControl>();
    NetworkModelDownloader downloader(&m_network, 5000);
    auto transfer = test::start(downloader.transfer({m_server->url(QStringLiteral("model.bin")), dest, std::nullopt}, control,
                                                    [this](int64_t c, int64_t t) { m_progress.append({c, t}); }));
    // Waits until bytes have arrived, so the cancel hits a running transfer and there is a partial
    // file to remove.
    QTRY_VERIFY(!m_progress.isEmpty());
    control->cancel();
    QTRY_VERIFY(transfer->has_value());
    QCOMPARE((*transfer)->error().kind, ModelDownloadError::Kind::Cancelled);
    // Unlike a pause or a lost connection, a cancel keeps nothing on disk.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral(".cancelled.bin.partial"))));

    // Cancelled before the transfer starts: it never reaches the server.
    const int before = m_server->requests;
    auto early = std::make_shared<ModelDownloadControl>();
    early->cancel();
    QCOMPARE(run({m_server->url(QStringLiteral("model.bin")), dest, std::nullopt}, early).error().kind,
             ModelDownloadError::Kind::Cancelled);
    // The unchanged request count shows that the transfer ended before contacting the server, not
    // merely that its answer was dropped.
    QCOMPARE(m_server->requests, before);
}

// The system reports a full disk and an exhausted quota with different errno values; both must end
// as the same cause, DiskFull.
void ModelDownloadTransportTest::fullDiskEndsTheTransferAtOnce_data()
{
    QTest::addColumn<int>("error");
    QTest::newRow("the disk is full") << ENOSPC;
    QTest::newRow("the user's quota is used up") << EDQUOT;
}

void ModelDownloadTransportTest::fullDiskEndsTheTransferAtOnce()
{
    // Room for a third of the file. The server sends two thirds and then holds the connection
    // open: a transfer that kept receiving after the disk filled would end only at the
    // inactivity timeout, as a lost connection, its progress running on past what was kept.
    QFETCH(int, error);
    // Filled in only for the full-disk row, and declared out here so that the small file system
    // lasts until the final checks.
    std::optional<test::SmallFilesystem> disk;
    QString folder;
    if (error == ENOSPC) {
        // 1 MiB of room against a body of 3 MiB, so writing has to fail partway through.
        disk.emplace(1024 * 1024);
        if (!disk->mounted())
            QSKIP("mounting a tmpfs needs root");
        folder = disk->path();
    } else {
        // No file system here keeps a quota for root: the write-fault interposer refuses the
        // partial file's first write with the quota's errno.
        QVERIFY2(m_faults.isValid(), "the interposer is not loaded");
        folder = m_dir.filePath(QStringLiteral("quota"));
        QVERIFY(QDir().mkpath(folder));
        m_faults.setFolders({{QStringLiteral("data"), folder}});
        m_faults.reset();
        m_faults.setPhase(QStringLiteral("road"));
        // The fault is matched by file name, and the bytes are written to the partial file, so its
        // name is derived from the same destination that the transfer uses below.
        const QString partial = QFileInfo(NetworkModelDownloader::partialPath(QDir(folder).filePath(QStringLiteral("full.bin")))).fileName();
        test::WriteFaults::Unit unit;
        // The key joins the phase, the operation, the folder's label and the file name, here "road
        // write data/.full.bin.partial". It has to agree with the phase and label set above, or
        // the fault would not fire.
        unit.key = QStringLiteral("road write data/") + partial;
        // Ordinal 1 picks the first write, so in this row nothing is stored before the error.
        unit.ordinal = 1;
        m_faults.arm(unit, error);
    }
    m_server->resources[QStringLiteral("model.bin")].stallAfter = 2 * 1024 * 1024;
    const QString dest = QDir(folder).filePath(QStringLiteral("full.bin"));
    // The timeout is far longer than the test should take, so an end by inactivity would stand out
    // from an end caused by the failed write.
    NetworkModelDownloader downloader(&m_network, 60'000);
    const auto result = test::wait(downloader.transfer({m_server->url(QStringLiteral("model.bin")), dest, std::nullopt},
                                                       std::make_shared<ModelDownloadControl>(),
                                                       [this](int64_t c, int64_t t) { m_progress.append({c, t}); }));
    if (error != ENOSPC) {
        // Without this check, a fault that missed its file could be mistaken for a transfer that
        // handled it.
        QVERIFY(m_faults.fired());
        // Released before the result is checked, since a failed check returns at once and would
        // leave the fault set for later tests.
        m_faults.release();
        m_faults.setFolders({});
    }
    QVERIFY(!result.ok());
    QCOMPARE(result.error().kind, ModelDownloadError::Kind::FileError);
    QCOMPARE(result.error().cause, ModelDownloadCause::DiskFull);
    // Progress may run at most 64 KiB past the room on the disk: 1,048,576 + 65,536 = 1,114,112
    // bytes, well short of the 2 MiB the server sends.
    for (const auto &[completed, total] : std::as_const(m_progress))
        QVERIFY2(completed <= 1024 * 1024 + 64 * 1024, qPrintable(QString::number(completed))); // a write buffer at most
    // The partial file is removed rather than kept for a resume, which also gives the space back.
    QVERIFY(!QFile::exists(NetworkModelDownloader::partialPath(dest)));
    QVERIFY(!QFile::exists(dest));
}

void ModelDownloadTransportTest::refusesInsecureAddresses()
{
    QVERIFY(NetworkModelDownloader::isAllowedURL(QUrl(QStringLiteral("https://example.org/a.bin"))));
    // Plain HTTP is accepted for the loopback address, which the local test server depends on; the
    // same scheme with another host is refused.
    QVERIFY(NetworkModelDownloader::isAllowedURL(QUrl(QStringLiteral("http://127.0.0.1:80/a.bin"))));
    QVERIFY(!NetworkModelDownloader::isAllowedURL(QUrl(QStringLiteral("http://example.org/a.bin"))));
    QVERIFY(!NetworkModelDownloader::isAllowedURL(QUrl(QStringLiteral("file:///etc/passwd"))));
    // The transfer applies the rule itself, so a caller that doesn't ask isAllowedURL() first
    // still gets InsecureURL.
    const auto result = run({QUrl(QStringLiteral("http://example.org/a.bin")), m_dir.filePath(QStringLiteral("i.bin")), std::nullopt});
    QCOMPARE(result.error().kind, ModelDownloadError::Kind::InsecureURL);
}

// A control can be paused before it has a transfer. The pause then completes with no data instead
// of waiting, and the control remembers it: a transfer started with it later ends as Paused.
void ModelDownloadTransportTest::pauseBeforeATaskHandsNothing()
{
    auto control = std::make_shared<ModelDownloadControl>();
    QVERIFY(!test::wait(control->pause()).has_value());
    QVERIFY(!test::wait(control->pause()).has_value());
    QCOMPARE(run({m_server->url(QStringLiteral("model.bin")), m_dir.filePath(QStringLiteral("p.bin")), std::nullopt}, control)
                 .error()
                 .kind,
             ModelDownloadError::Kind::Paused);
}

void ModelDownloadTransportTest::fraction_data()
{
    QTest::addColumn<qint64>("completed");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<std::optional<int64_t>>("expected");
    QTest::addColumn<double>("fraction");
    // The total 9000 is 10 % off the recorded 10,000, so it counts only the rest and the offset is
    // added to both sides: (1000 + 4500) / (1000 + 9000) = 0.55.
    QTest::newRow("rest of file") << qint64(4500) << qint64(9000) << qint64(1000) << std::optional<int64_t>(10000) << 0.55;
    // The total equals the recorded size, so the counts already cover the whole file and the
    // offset is left out: 4500 / 10,000 = 0.45.
    QTest::newRow("whole-file counts") << qint64(4500) << qint64(10000) << qint64(1000) << std::optional<int64_t>(10000) << 0.45;
    QTest::newRow("fresh") << qint64(50) << qint64(200) << qint64(0) << std::optional<int64_t>() << 0.25;
    // A negative count gives 0 rather than a negative fraction.
    QTest::newRow("negative") << qint64(-5) << qint64(200) << qint64(0) << std::optional<int64_t>() << 0.0;
    // A resumed transfer's total is taken for the whole file within 1 % of the size on record,
    // the bound included; beyond it, or with no usable size on record, it counts only the rest.
    QTest::newRow("1 % off: whole file") << qint64(4950) << qint64(9900) << qint64(1000) << std::optional<int64_t>(10000) << 0.5;
    // Off by 101 where 100 is the limit, so the offset counts again: (1000 + 4899) / (1000 +
    // 9899).
    QTest::newRow("just over 1 % off: the rest")
        << qint64(4899) << qint64(9899) << qint64(1000) << std::optional<int64_t>(10000) << 5899.0 / 10899.0;
    // With no size to compare against, the offset is added: (1000 + 500) / (1000 + 1000) = 0.75. A
    // recorded size of 0 is treated the same way.
    QTest::newRow("resumed, no size on record") << qint64(500) << qint64(1000) << qint64(1000) << std::optional<int64_t>() << 0.75;
    QTest::newRow("resumed, size on record 0") << qint64(500) << qint64(1000) << qint64(1000) << std::optional<int64_t>(0) << 0.75;
    // 1200 / 1000 would be 1.2; the result is capped at 1.
    QTest::newRow("more than the total") << qint64(1200) << qint64(1000) << qint64(0) << std::optional<int64_t>() << 1.0;
}

void ModelDownloadTransportTest::fraction()
{
    QFETCH(qint64, completed);
    QFETCH(qint64, total);
    QFETCH(qint64, offset);
    QFETCH(std::optional<int64_t>, expected);
    QFETCH(double, fraction);
    QCOMPARE(downloadFraction(completed, total, offset, expected).value(), fraction);
    // A total of 0 gives no fraction at all, so callers must handle an empty result and no
    // division by zero takes place.
    QVERIFY(!downloadFraction(1, 0, 0, std::nullopt).has_value());
}

// Written out instead of using a Qt Test main macro because the process may have to be started
// again before any test runs.
int main(int argc, char *argv[])
{
    // The write-fault interposer has to be present from the start of the process, so without it
    // the program relaunches itself under the given test name and returns that run's result. This
    // comes before the application object is created, so the first process does no test work.
    if (!test::WriteFaults::loaded())
        return test::WriteFaults::relaunch("tst_ModelDownloadTransport", argc, argv);
    QCoreApplication app(argc, argv);
    ModelDownloadTransportTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ModelDownloadTransport.moc"

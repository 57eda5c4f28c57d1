// The meeting model packs: manifest rules and installation against a local HTTP server.

#include "speech/models/MeetingModelStore.h"

#include "../support/BackgroundPoolHold.h"
#include "LocalHttpServer.h"
#include "SpeechTestSupport.h"

#include "core/Clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace qh;

namespace {

// Writes each file at once from its body, then runs `afterWrite` with the file's name.
class WritingDownloader final : public ModelDownloading {
public:
    // Keyed by the last part of the source URL, such as "vocab.txt", not by the path in the
    // manifest. A name that isn't here is written as an empty file.
    QHash<QString, QByteArray> bodies;
    std::function<void(const QString &)> afterWrite;
    // There is no co_await in the body, so the whole transfer happens inside the call: the file is
    // complete on disk before the caller gets its task back. The control and the progress callback
    // are ignored, so a pause or cancel can't interrupt it.
    QCoro::Task<Result<ModelDownloadResponse, ModelDownloadError>> transfer(ModelDownloadRequest request,
                                                                           std::shared_ptr<ModelDownloadControl>,
                                                                           Progress) override
    {
        const QString name = request.sourceURL.fileName();
        test::writeFile(request.destinationPath, bodies.value(name));
        // Runs after the file is written and before the response is given, so whatever the hook
        // sets up is in place before the store learns that the transfer ended.
        if (afterWrite)
            afterWrite(name);
        co_return ModelDownloadResponse{200, request.sourceURL};
    }
};

} // namespace

// Two kinds of time meet here. Network traffic and pool work run in real time and are awaited with
// QTRY_VERIFY, while the waits between attempts run on m_clock and pass only when a test advances
// it. A test can thus hold a job inside such a wait for as long as it likes.
class MeetingModelStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void manifestRejectsUnsafePaths_data();
    void manifestRejectsUnsafePaths();
    void installsBothPacksWithMarkers();
    void noManifestOrNoEntry();
    void notEnoughSpace_data();
    void notEnoughSpace();
    void wrongSizeAndWrongDigest_data();
    void wrongSizeAndWrongDigest();
    void retriesDroppedTransfersThenFails();
    void aComputerWithoutNetworkIsToldAfterTheRetries_data();
    void aComputerWithoutNetworkIsToldAfterTheRetries();
    void aRefusedResumeStartsTheFileAgainAtOnce();
    void pauseKeepsResumeDataAndTheNextInstallResumes();
    void aPauseWhileWaitingToTryAgainKeepsWhatArrived();
    void aWakeRetriesAtOnce_data();
    void aWakeRetriesAtOnce();
    void cancelRemovesStaging();
    void aCancelDuringTheLastChecksumPlacesNothing();
    void verifiedStagedFilesAreNotFetchedAgain();
    void aStoreThatGoesEndsItsJobCancelled_data();
    void aStoreThatGoesEndsItsJobCancelled();

private:
    // Takes sizes and digests from m_encoder and m_vocab and the URLs from the running server, so
    // it needs init() to have run. What a test later changes in the server's resources doesn't
    // alter the manifest.
    QByteArray manifestJson(const QString &revision = QStringLiteral("r1")) const;
    std::unique_ptr<MeetingModelStore> makeStore(std::optional<MeetingModelManifest> manifest, MeetingModelStore::Capacity capacity = {});
    MeetingModelStore::Outcome installAdvancing(MeetingModelStore &store, QList<MeetingPackName> packs,
                                                QList<MeetingModelProgress> *progress = nullptr);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<test::LocalHttpServer> m_server;
    std::unique_ptr<ManualClock> m_clock;
    // The one fixture object that is kept across tests; init() builds the others anew. It is
    // declared before m_downloader, which holds a pointer to it, so it is destroyed after it.
    QNetworkAccessManager m_network;
    std::unique_ptr<NetworkModelDownloader> m_downloader;
    QByteArray m_encoder;
    QByteArray m_vocab;
};

// Qt Test calls this before each test function and again before each data row, so a drop, stall or
// altered body set on a server resource doesn't carry over into the next row.
void MeetingModelStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<test::LocalHttpServer>();
    m_clock = std::make_unique<ManualClock>();
    // The second argument is the inactivity timeout, kept short so that a stuck transfer doesn't
    // hold up the run. aWakeRetriesAtOnce builds its own downloader with a long one.
    m_downloader = std::make_unique<NetworkModelDownloader>(&m_network, 5000);
    m_encoder.resize(1024 * 1024);
    // The fixed seed gives the same bytes on each run. The buffer is filled as 32-bit words,
    // 1048576 / 4 = 262144 of them, so its size has to stay a multiple of four: resize() leaves
    // new bytes uninitialised and a remainder would not be filled.
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32 *>(m_encoder.data()), m_encoder.size() / 4);
    // 11 bytes repeated 100 times make 1100 bytes, so the transcription pack comes to 1048576 +
    // 1100 = 1049676 bytes.
    m_vocab = QByteArray("vocabulary\n").repeated(100);
    m_server->resources.insert(QStringLiteral("encoder.bin"), {m_encoder});
    m_server->resources.insert(QStringLiteral("vocab.txt"), {m_vocab});
}

static QJsonObject fileJson(const QString &path, qint64 size, const QString &sha, const QString &url)
{
    return QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("size"), size}, {QStringLiteral("sha256"), sha},
                       {QStringLiteral("url"), url}};
}

// The pack's own size is written as 0 whatever its files hold. The byte counts the tests expect
// are sums over the files, so they also show that the store doesn't rely on this field.
static QJsonObject packJson(const QString &name, const QString &revision, const QJsonArray &files)
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("repo"), QStringLiteral("r")},
                       {QStringLiteral("revision"), revision}, {QStringLiteral("size"), 0}, {QStringLiteral("files"), files}};
}

static QByteArray manifestOf(const QJsonArray &packs)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("packs"), packs}}).toJson();
}

// The voices pack lists no files, so installing it places markers alone and adds nothing to the
// byte counts. The manifest paths differ from the served names ("a/b/vocab.txt" against
// "vocab.txt"), which shows that files are placed by path and fetched by URL.
QByteArray MeetingModelStoreTest::manifestJson(const QString &revision) const
{
    auto sha = [](const QByteArray &b) { return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex()); };
    const QJsonArray files{
        fileJson(QStringLiteral("model/encoder.bin"), m_encoder.size(), sha(m_encoder), m_server->url(QStringLiteral("encoder.bin")).toString()),
        fileJson(QStringLiteral("a/b/vocab.txt"), m_vocab.size(), sha(m_vocab), m_server->url(QStringLiteral("vocab.txt")).toString()),
    };
    // Only the first pack of a name counts.
    return manifestOf({packJson(QStringLiteral("transcription"), revision, files), packJson(QStringLiteral("voices"), revision, {}),
                       packJson(QStringLiteral("transcription"), QStringLiteral("ignored"), {})});
}

// The stores made within one test share the same root folder, so a second one sees what the first
// left on disk, as after a restart. The folder doesn't exist until something creates it.
std::unique_ptr<MeetingModelStore> MeetingModelStoreTest::makeStore(std::optional<MeetingModelManifest> manifest,
                                                                     MeetingModelStore::Capacity capacity)
{
    if (!capacity)
        capacity = [](const QString &) { return std::optional<int64_t>(int64_t(1) << 40); };
    return std::make_unique<MeetingModelStore>(m_dir->filePath(QStringLiteral("Models/Meetings")), manifest,
                                               m_downloader.get(), capacity, m_clock.get());
}

// Runs an install to its end without sleeping through the waits between attempts. Each turn
// handles events for up to 5 ms and then moves the manual clock by 250 ms, so the 1 s wait before
// a second attempt passes in four turns. The loop has no limit of its own: it ends only when the
// job gives an outcome, so a job that is meant to stay stalled can't be run through here.
MeetingModelStore::Outcome MeetingModelStoreTest::installAdvancing(MeetingModelStore &store, QList<MeetingPackName> packs,
                                                                   QList<MeetingModelProgress> *progress)
{
    auto slot = test::start(store.install(packs, [progress](MeetingModelProgress p) {
        if (progress)
            progress->append(p);
    }));
    while (!slot->has_value()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        m_clock->advance(std::chrono::milliseconds(250));
    }
    return **slot;
}

// The nested row is the counterpart to the refusals: the JSON is otherwise the same, so a refused
// row is refused for its path. "a/../../x" starts inside the pack, but the first ".." returns to
// its folder and the second leaves it.
void MeetingModelStoreTest::manifestRejectsUnsafePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("nested") << QStringLiteral("a/b/c.bin") << true;
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << false;
    QTest::newRow("parent") << QStringLiteral("a/../../x") << false;
    QTest::newRow("dot dot") << QStringLiteral("..") << false;
}

void MeetingModelStoreTest::manifestRejectsUnsafePaths()
{
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    // The digest "00" is far shorter than a SHA-256, and yet the nested row must decode: the
    // manifest's decoding doesn't judge the digest's length.
    const QByteArray json = manifestOf({packJson(QStringLiteral("voices"), QStringLiteral("1"),
                                                 {fileJson(path, 1, QStringLiteral("00"), QStringLiteral("https://h/x"))})});
    QCOMPARE(MeetingModelManifest::decode(json).has_value(), accepted);
    // An object without a packs list is no manifest at all, rather than a manifest with no packs.
    QVERIFY(!MeetingModelManifest::decode("{\"version\":1}").has_value());
}

void MeetingModelStoreTest::installsBothPacksWithMarkers()
{
    auto store = makeStore(MeetingModelManifest::decode(manifestJson()));
    QVERIFY(!store->isInstalled(MeetingPackName::Transcription));
    // The voices pack adds nothing, so the sum is the two transcription files, 1049676 bytes.
    QCOMPARE(store->remainingBytes({MeetingPackName::Voices, MeetingPackName::Transcription}), m_encoder.size() + m_vocab.size());
    QList<MeetingModelProgress> progress;
    // ignoreMessage() is also a check: Qt Test fails the function if the announced message never
    // comes. These two lines therefore require one "installed" message for each pack.
    QTest::ignoreMessage(QtInfoMsg, "Meeting model pack voices installed");
    QTest::ignoreMessage(QtInfoMsg, "Meeting model pack transcription installed");
    const auto outcome = installAdvancing(*store, {MeetingPackName::Voices, MeetingPackName::Transcription}, &progress);
    QVERIFY(outcome.ok());
    QVERIFY(store->isInstalled(MeetingPackName::Transcription));
    QVERIFY(store->isInstalled(MeetingPackName::Voices));
    const QString voices = store->installedDirectory(MeetingPackName::Voices);
    QVERIFY(QFile::exists(QDir(voices).filePath(QString::fromLatin1(kDiarizerRevisionMarker))));
    QVERIFY(QFile::exists(QDir(store->installedDirectory(MeetingPackName::Transcription)).filePath(QStringLiteral("a/b/vocab.txt"))));
    // Each pack's folder is left out of backups by the cache-directory tag, whose signature opens it.
    for (const QString raw : {QStringLiteral("transcription"), QStringLiteral("voices")}) {
        QFile tag(QDir(store->root()).filePath(raw + QStringLiteral("/CACHEDIR.TAG")));
        QVERIFY2(tag.open(QIODevice::ReadOnly), qPrintable(raw));
        QVERIFY(tag.readAll().startsWith("Signature: 8a477f597d28d172789f06886806bc55"));
    }
    // Success clears both traces of a job in progress: the request marker, which would otherwise
    // ask for the download again, and the staging folder.
    QVERIFY(!QFile::exists(QDir(store->root()).filePath(QStringLiteral(".download-requested"))));
    QVERIFY(!QFileInfo::exists(QDir(store->root()).filePath(QStringLiteral(".staging-transcription"))));
    // The first report comes before anything has arrived and already carries the full total, so a
    // progress display can start at 0 of 1049676.
    QCOMPARE(progress.first(), (MeetingModelProgress{0, m_encoder.size() + m_vocab.size()}));
    QCOMPARE(progress.last().done, progress.last().total);
    QCOMPARE(store->remainingBytes({MeetingPackName::Transcription}), 0);

    // A marker ending in a line break still matches; a new revision is not installed.
    QVERIFY(test::writeFile(QDir(voices).filePath(QStringLiteral(".quillhaven-pack")), "r1\n"));
    QVERIFY(store->isInstalled(MeetingPackName::Voices));
    // Works on the same root as the first store, where the markers say "r1". The files haven't
    // changed, so it is the revision alone that makes the pack count as not installed.
    auto newer = makeStore(MeetingModelManifest::decode(manifestJson(QStringLiteral("r2"))));
    QVERIFY(!newer->isInstalled(MeetingPackName::Voices));
    // Everything installed: returns at once and clears the request marker.
    newer.reset();
    store->markRequested();
    QVERIFY(installAdvancing(*store, {MeetingPackName::Voices}).ok());
    QVERIFY(!QFile::exists(QDir(store->root()).filePath(QStringLiteral(".download-requested"))));
}

// Without a manifest the questions still have plain answers, not installed and 0 bytes remaining;
// only an install reports the lack, as an error. So 0 remaining bytes doesn't by itself mean that
// a pack is there.
void MeetingModelStoreTest::noManifestOrNoEntry()
{
    auto store = makeStore(std::nullopt);
    QVERIFY(!store->isInstalled(MeetingPackName::Voices));
    QCOMPARE(store->remainingBytes({MeetingPackName::Voices}), 0);
    QCOMPARE(installAdvancing(*store, {MeetingPackName::Voices}).error().kind, MeetingInstallError::Kind::NotInManifest);
}

void MeetingModelStoreTest::notEnoughSpace_data()
{
    QTest::addColumn<bool>("encoderStaged"); // staged whole and verified by an earlier job
    QTest::addColumn<qint64>("spare");       // free space minus what the install needs
    // Free space here equals the files exactly, 1049676 bytes. That would hold them, but the
    // install must still refuse because the headroom is missing.
    QTest::newRow("room for the files, not the headroom") << false << qint64(-MeetingModelStore::kHeadroomBytes);
    QTest::newRow("nothing staged, one byte short") << false << qint64(-1);
    // What is staged and verified is not needed again: only the rest and the headroom count.
    QTest::newRow("encoder staged, one byte short") << true << qint64(-1);
    // The limit is inclusive: free space equal to the need is enough. With the encoder staged, the
    // need is 1100 bytes plus the headroom.
    QTest::newRow("encoder staged, just enough") << true << qint64(0);
}

void MeetingModelStoreTest::notEnoughSpace()
{
    QFETCH(bool, encoderStaged);
    QFETCH(qint64, spare);
    const int64_t needed = (encoderStaged ? 0 : m_encoder.size()) + m_vocab.size() + MeetingModelStore::kHeadroomBytes;
    auto store = makeStore(MeetingModelManifest::decode(manifestJson()),
                           [free = needed + spare](const QString &) { return std::optional<int64_t>(free); });
    // Only the file itself is put in place, at its manifest path below the staging folder, with no
    // record beside it. The store has to recognise it by its content.
    if (encoderStaged) {
        const QString staging = store->stagingDirectory(MeetingPackName::Transcription);
        QVERIFY(QDir().mkpath(QDir(staging).filePath(QStringLiteral("model"))));
        QVERIFY(test::writeFile(QDir(staging).filePath(QStringLiteral("model/encoder.bin")), m_encoder));
    }
    // Announced only for the row that installs. In the other rows the message never comes, and an
    // announced message that stays away would fail them.
    if (spare >= 0)
        QTest::ignoreMessage(QtInfoMsg, "Meeting model pack transcription installed");
    const auto outcome = installAdvancing(*store, {MeetingPackName::Transcription});
    if (spare >= 0) {
        QVERIFY(outcome.ok());
        QVERIFY(store->isInstalled(MeetingPackName::Transcription));
    } else {
        QCOMPARE(outcome.error().kind, MeetingInstallError::Kind::NotEnoughSpace);
        // The reported need includes the headroom, so it is the figure the free space has to
        // reach, not the size of the download.
        QCOMPARE(outcome.error().bytesNeeded, needed);
        // The space check comes before the first request, so a refused install has fetched
        // nothing.
        QCOMPARE(m_server->requests, 0);
    }
    // A store's root may not exist before its first install, so the free space must also be found
    // for a path whose folders are missing.
    QVERIFY(MeetingModelStore::volumeAvailableCapacity(m_dir->filePath(QStringLiteral("no/such/folder"))).has_value());
}

void MeetingModelStoreTest::wrongSizeAndWrongDigest_data()
{
    QTest::addColumn<bool>("shorter");
    QTest::newRow("one byte short") << true;
    QTest::newRow("one byte changed") << false;
}

// The two faults are told apart by length. One byte short gives 1099 bytes instead of 1100, a size
// mismatch. Changing the 'a' at index 3 to 'X' keeps the length at 1100, so only the digest can
// tell. The manifest is built from the untouched m_vocab and keeps the right values in both rows.
void MeetingModelStoreTest::wrongSizeAndWrongDigest()
{
    QFETCH(bool, shorter);
    QByteArray body = m_vocab;
    if (shorter)
        body.chop(1);
    else
        body[3] = 'X';
    m_server->resources[QStringLiteral("vocab.txt")].body = body;
    auto store = makeStore(MeetingModelManifest::decode(manifestJson()));
    const auto outcome = installAdvancing(*store, {MeetingPackName::Transcription});
    QCOMPARE(outcome.error().kind, shorter ? MeetingInstallError::Kind::SizeMismatch : MeetingInstallError::Kind::HashMismatch);
    QCOMPARE(outcome.error().path, QStringLiteral("a/b/vocab.txt"));
    // A file that fails its check is removed from staging, so a later attempt fetches it afresh
    // instead of finding the bad copy.
    QVERIFY(!QFile::exists(QDir(store->stagingDirectory(MeetingPackName::Transcription)).filePath(QStringLiteral("a/b/vocab.txt"))));
    // The verified encoder stays staged; the request marker stays for a later attempt.
    QVERIFY(QFile::exists(QDir(store->stagingDirectory(MeetingPackName::Transcription)).filePath(QStringLiteral("model/encoder.bin"))));
    QVERIFY(QFile::exists(QDir(store->root()).filePath(QStringLiteral(".download-requested"))));
}

// One transfer and three repeats: the messages number the repeats, so the fourth failure is the
// one reported. installAdvancing() moves the clock through the waits between them.
void MeetingModelStoreTest::retriesDroppedTransfersThenFails()
{
    auto &r = m_server->resources[QStringLiteral("encoder.bin")];
    r.dropAfter = 0;
    // Every request is dropped: Qt's HTTP layer may itself resend a request whose connection was reset before
    // any byte arrived, so the server can see more requests than the store makes attempts.
    r.dropCount = 1000;
    r.ranges = false; // nothing to resume: every attempt starts over
    auto store = makeStore(MeetingModelManifest::decode(manifestJson()));
    QTest::ignoreMessage(QtInfoMsg, "Meeting model transfer dropped; trying again (1)");
    QTest::ignoreMessage(QtInfoMsg, "Meeting model transfer dropped; trying again (2)");
    QTest::ignoreMessage(QtInfoMsg, "Meeting model transfer dropped; trying again (3)");
    const auto failed = installAdvancing(*store, {MeetingPackName::Transcription});
    QCOMPARE(failed.error().kind, MeetingInstallError::Kind::DownloadFailed);
    // What the setup says: the connection dropped, not that the file was wrong or the disk full.
    QCOMPARE(failed.error().cause, ModelDownloadCause::ConnectionLost);
    // Four attempts are the least. The upper bound leaves room for one resend by Qt for each of
    // them, 4 × 2 = 8.
    QVERIFY2(m_server->requests >= 4 && m_server->requests <= 8, qPrintable(QString::number(m_server->requests)));
}

namespace {

// The real transport, counting the transfers the store starts.
struct CountingDownloader final : ModelDownloading {
    explicit CountingDownloader(ModelDownloading &inner) : inner(inner) {}
    QCoro::Task<Result<ModelDownloadResponse, ModelDownloadError>> transfer(ModelDownloadRequest request,
                                                                          std::shared_ptr<ModelDownloadControl> control,
                                                                          Progress onProgress) override
    {
        ++transfers;
        // Hands on the inner task without being a coroutine itself, so the count goes up at the
        // moment of the call. The inner downloader is held by reference and must outlive this one.
        return inner.transfer(std::move(request), std::move(control), std::move(onProgress));
    }
    ModelDownloading &inner;
    int transfers = 0;
};

} // namespace

void MeetingModelStoreTest::aComputerWithoutNetworkIsToldAfterTheRetries_data()
{
    QTest::addColumn<bool>("desktopOffline");
    QTest::addColumn<int>("answered"); // requests the server answers (dropping after some bytes) before it goes
    QTest::addColumn<int>("transfers");
    QTest::addColumn<ModelDownloadCause>("cause");
    // Offline from the start is tried again like any lost connection (a network that comes back
    // a few seconds after a wake still fetches the pack), then said as offline.
    QTest::newRow("offline from the start") << true << 0 << 4 << ModelDownloadCause::Offline;
    QTest::newRow("online, the server out of reach") << false << 0 << 4 << ModelDownloadCause::ServerUnreachable;
    QTest::newRow("offline after the server answered") << true << 1 << 4 << ModelDownloadCause::Offline;
}

void MeetingModelStoreTest::aComputerWithoutNetworkIsToldAfterTheRetries()
{
    QFETCH(bool, desktopOffline);
    QFETCH(int, answered);
    m_server->resources[QStringLiteral("encoder.bin")].dropAfter = 100 * 1024;
    m_server->answersBeforeLeaving = answered;
    // The third argument tells the downloader whether the computer is offline. It is asked through
    // a function, so the test can answer without touching the machine's real network state.
    NetworkModelDownloader network(&m_network, 5000, [desktopOffline] { return desktopOffline; });
    CountingDownloader downloader(network);
    // Built by hand because makeStore() always passes m_downloader. The downloaders are declared
    // first, so they are destroyed after the store that points to them.
    MeetingModelStore store(m_dir->filePath(QStringLiteral("Models/Meetings")), MeetingModelManifest::decode(manifestJson()),
                            &downloader, [](const QString &) { return std::optional<int64_t>(int64_t(1) << 40); },
                            m_clock.get());
    // Rows without an answered request lose the server before the install begins. The manifest
    // already holds the server's URLs by then. In the remaining row the server leaves by itself
    // after its one answer.
    if (answered == 0)
        m_server->leave();
    const auto failed = installAdvancing(store, {MeetingPackName::Transcription});
    QCOMPARE(failed.error().kind, MeetingInstallError::Kind::DownloadFailed);
    QTEST(failed.error().cause, "cause");
    QTEST(downloader.transfers, "transfers");
}

namespace {

// The real transport, except that every transfer from resume data is refused as a server does that
// no longer accepts it.
struct RefusingResumeDownloader final : ModelDownloading {
    RefusingResumeDownloader(ModelDownloading &inner, Clock &clock) : inner(inner), clock(clock) {}
    // What a transfer looked like when it began: whether the request carried resume data, whether
    // either resume file was on disk, and the time on the store's clock.
    struct Seen {
        QString file;
        bool resumed = false;
        bool resumeFilesThere = false;
        Duration at{};
    };
    QCoro::Task<Result<ModelDownloadResponse, ModelDownloadError>> transfer(ModelDownloadRequest request,
                                                                          std::shared_ptr<ModelDownloadControl> control,
                                                                          Progress onProgress) override
    {
        // Looks at the disk and not only at the request. A store could leave out the resume data
        // and still keep the old files, which a later install would then pick up.
        const bool files = QFileInfo::exists(request.destinationPath + QStringLiteral(".resumedata"))
            || QFileInfo::exists(request.destinationPath + QStringLiteral(".resumeoffset"));
        // Recorded before either way out, so refused transfers are listed too and the order of the
        // list is the order in which the store asked.
        seen.append(Seen{QFileInfo(request.destinationPath).fileName(), request.resumeData.has_value(), files, clock.now()});
        if (request.resumeData)
            co_return ModelDownloadError{ModelDownloadError::Kind::ResumeFailed};
        co_return co_await inner.transfer(std::move(request), std::move(control), std::move(onProgress));
    }
    ModelDownloading &inner;
    Clock &clock;
    QList<Seen> seen;
};

} // namespace

// Resume data the server rejects: its files go and the file starts over from nothing, without a
// wait between.
void MeetingModelStoreTest::aRefusedResumeStartsTheFileAgainAtOnce()
{
    // Given the same clock as the store. The times it records would otherwise say nothing about
    // the store's waits.
    RefusingResumeDownloader downloader(*m_downloader, *m_clock);
    MeetingModelStore store(m_dir->filePath(QStringLiteral("Models/Meetings")), MeetingModelManifest::decode(manifestJson()),
                            &downloader, [](const QString &) { return std::optional<int64_t>(int64_t(1) << 40); },
                            m_clock.get());
    const QString staged = QDir(store.stagingDirectory(MeetingPackName::Transcription)).filePath(QStringLiteral("model/encoder.bin"));
    QVERIFY(QDir().mkpath(QFileInfo(staged).path()));
    // The two resume files stand beside the staged file under its full name plus a suffix. Their
    // content can be made up, since the transfer that carries it is refused before anything reads
    // it as a real resume.
    QVERIFY(test::writeFile(staged + QStringLiteral(".resumedata"), "from an earlier run"));
    QVERIFY(test::writeFile(staged + QStringLiteral(".resumeoffset"), "4096"));
    QVERIFY(installAdvancing(store, {MeetingPackName::Transcription}).ok());
    QCOMPARE(downloader.seen.size(), 3); // the refused resume, the fresh transfer, the vocabulary
    QCOMPARE(downloader.seen[0].file, QStringLiteral("encoder.bin"));
    QVERIFY(downloader.seen[0].resumed);
    QCOMPARE(downloader.seen[1].file, QStringLiteral("encoder.bin"));
    QVERIFY(!downloader.seen[1].resumed);
    QVERIFY(!downloader.seen[1].resumeFilesThere); // gone before the fresh transfer, not only after it
    // installAdvancing() moves the clock by 250 ms on each turn, so a wait between the two
    // transfers would show as a later time. Equal times mean the fresh one began without one.
    QCOMPARE(downloader.seen[1].at, downloader.seen[0].at);
    QVERIFY(store.isInstalled(MeetingPackName::Transcription));
}

void MeetingModelStoreTest::pauseKeepsResumeDataAndTheNextInstallResumes()
{
    m_server->resources[QStringLiteral("encoder.bin")].stallAfter = 512 * 1024;
    auto store = makeStore(MeetingModelManifest::decode(manifestJson()));
    QList<MeetingModelProgress> progress;
    // Started without installAdvancing(), which would loop forever on the stalled transfer. The
    // waits below run the event loop instead.
    auto outcome = test::start(store->install({MeetingPackName::Transcription}, [&](MeetingModelProgress p) { progress << p; }));
    // The first report is the state at the start, so a second one shows that the transfer is under
    // way.
    QTRY_VERIFY(progress.size() >= 2);
    QTest::qWait(100); // the server sends half a MiB, then stalls
    test::wait(store->pause().then([] { return true; }));
    QTRY_VERIFY(outcome->has_value());
    QCOMPARE((*outcome)->error().kind, MeetingInstallError::Kind::Paused);
    const QString staged = QDir(store->stagingDirectory(MeetingPackName::Transcription)).filePath(QStringLiteral("model/encoder.bin"));
    QVERIFY(QFile::exists(staged + QStringLiteral(".resumedata")));
    QFile offset(staged + QStringLiteral(".resumeoffset"));
    QVERIFY(offset.open(QIODevice::ReadOnly));
    // The offset file holds the count as decimal text, here "524288".
    QCOMPARE(offset.readAll(), QByteArray::number(512 * 1024));
    offset.close();
    QVERIFY(QFile::exists(QDir(store->root()).filePath(QStringLiteral(".download-requested"))));

    // Paused again a quarter MiB further on: the offset counts the bytes on hand once.
    m_server->resources[QStringLiteral("encoder.bin")].stallAfter = 256 * 1024;
    // Without clearing, the reports of the first install would satisfy the wait below before the
    // second transfer had begun.
    progress.clear();
    outcome =
        test::start(store->install({MeetingPackName::Transcription}, [&](MeetingModelProgress p) { progress << p; }));
    QTRY_VERIFY(progress.size() >= 2);
    QTest::qWait(100);
    test::wait(store->pause().then([] { return true; }));
    QTRY_VERIFY(outcome->has_value());
    QCOMPARE((*outcome)->error().kind, MeetingInstallError::Kind::Paused);
    QVERIFY(offset.open(QIODevice::ReadOnly));
    QCOMPARE(offset.readAll(), QByteArray::number(768 * 1024));

    m_server->resources[QStringLiteral("encoder.bin")].stallAfter = -1;
    QVERIFY(installAdvancing(*store, {MeetingPackName::Transcription}).ok());
    // The server saw one range for each resume: 524288 from the second install and 786432 from the
    // third. Nothing that had arrived was asked for again.
    QVERIFY(m_server->rangeHeaders.contains(QByteArray("bytes=524288-")));
    QVERIFY(m_server->rangeHeaders.contains(QByteArray("bytes=786432-")));
    QVERIFY(store->isInstalled(MeetingPackName::Transcription));
}

// The quit pauses the store while a dropped transfer waits for its next attempt: there is no
// transfer to pause, but what the dropped one kept is written, and the next launch goes on from it.
void MeetingModelStoreTest::aPauseWhileWaitingToTryAgainKeepsWhatArrived()
{
    m_server->resources[QStringLiteral("encoder.bin")].dropAfter = 256 * 1024; // once
    const auto manifest = MeetingModelManifest::decode(manifestJson());
    auto store = makeStore(manifest);
    QTest::ignoreMessage(QtInfoMsg, "Meeting model transfer dropped; trying again (1)");
    auto outcome = test::start(store->install({MeetingPackName::Transcription}, {}));
    // One pending wait on the manual clock means that the drop has been handled and the job now
    // sleeps. The clock isn't advanced from here on, so the job can't slip into its second attempt
    // before the pause.
    QTRY_COMPARE(m_clock->pendingCount(), 1); // the 1 s before the second attempt
    test::wait(store->pause().then([] { return true; }));
    const QString staged = QDir(store->stagingDirectory(MeetingPackName::Transcription)).filePath(QStringLiteral("model/encoder.bin"));
    QVERIFY(QFile::exists(staged + QStringLiteral(".resumedata")));
    QFile offset(staged + QStringLiteral(".resumeoffset"));
    QVERIFY(offset.open(QIODevice::ReadOnly));
    // Only a positive offset is required: a connection that breaks may lose bytes that were sent
    // but not yet read, so the exact count isn't certain.
    QVERIFY(offset.readAll().toLongLong() > 0);
    offset.close();

    // The first store goes before the next is made, so two stores never work on the same root at
    // once.
    store.reset(); // the quit; the job left waiting ends as cancelled
    auto next = makeStore(manifest);
    QVERIFY(installAdvancing(*next, {MeetingPackName::Transcription}).ok());
    // Passes if some request began past the first byte. A job that ignored the kept bytes would
    // send no range, or one starting at 0.
    QVERIFY(std::any_of(m_server->rangeHeaders.begin(), m_server->rangeHeaders.end(),
                        [](const QByteArray &range) { return range.startsWith("bytes=") && !range.startsWith("bytes=0-"); }));
    QVERIFY(next->isInstalled(MeetingPackName::Transcription));
}

void MeetingModelStoreTest::aWakeRetriesAtOnce_data()
{
    QTest::addColumn<bool>("stalled");
    QTest::newRow("a transfer the sleep left without a connection") << true;
    QTest::newRow("a pack waiting to try again") << false;
}

// The machine wakes (the AI models come through this store too): a transfer whose connection
// went with the sleep waits neither for its inactivity timeout (as long here as the real one) nor
// a pack for the rest of its wait to try again (the clock is not moved): each goes on at once,
// from the bytes it has.
void MeetingModelStoreTest::aWakeRetriesAtOnce()
{
    QFETCH(bool, stalled);
    auto &served = m_server->resources[QStringLiteral("encoder.bin")];
    if (stalled) {
        served.stallAfter = m_encoder.size() / 4;
        // Only the first answer stalls. The request after the wake must run through, or the
        // install would never end.
        served.stallCount = 1;
    } else {
        served.dropAfter = m_encoder.size() / 4;
        served.dropCount = 1;
    }
    // Longer than the 5 s that QTRY_VERIFY waits by default, so a store that sat out the
    // inactivity timeout would fail the test instead of passing late.
    NetworkModelDownloader patient(&m_network, 60000);
    MeetingModelStore store(m_dir->filePath(QStringLiteral("Models/Meetings")), MeetingModelManifest::decode(manifestJson()),
                            &patient, [](const QString &) { return std::optional<int64_t>(int64_t(1) << 40); }, m_clock.get());
    QList<MeetingModelProgress> progress;
    if (stalled)
        QTest::ignoreMessage(QtInfoMsg, "The computer woke during a model transfer; trying again at once");
    else
        QTest::ignoreMessage(QtInfoMsg, "Meeting model transfer dropped; trying again (1)");
    QTest::ignoreMessage(QtInfoMsg, "Meeting model pack transcription installed");
    auto outcome = test::start(store.install({MeetingPackName::Transcription}, [&](MeetingModelProgress p) { progress << p; }));
    // The stalled row waits until the quarter sent, 262144 bytes, has been reported. Waking
    // earlier could resume from a smaller offset and break the exact range checked at the end.
    if (stalled)
        QTRY_VERIFY(!progress.isEmpty() && progress.last().done >= m_encoder.size() / 4);
    else
        QTRY_COMPARE(m_clock->pendingCount(), 1); // the 1 s before the second attempt
    // Named by their Range headers: a resumed one is the store's own attempt before the wake, one
    // without is the first request sent again beneath it.
    const auto requestsSeen = [this] {
        QStringList ranges;
        for (const QByteArray &range : std::as_const(m_server->rangeHeaders))
            ranges << (range.isEmpty() ? QStringLiteral("(no range)") : QString::fromLatin1(range));
        return ranges.join(QStringLiteral(", "));
    };
    // Guards the starting point: one request before the wake. A resend by Qt at this stage would
    // shift both the count and the index checked below.
    QVERIFY2(m_server->requests == 1, qPrintable(requestsSeen()));
    store.retryAfterWake();
    // The next transfer starts with the clock where it was, from the bytes it has; then the
    // vocabulary's.
    QTRY_VERIFY(outcome->has_value());
    QVERIFY((*outcome)->ok());
    QVERIFY(store.isInstalled(MeetingPackName::Transcription));
    // The three are the first encoder request, its continuation and the vocabulary.
    QVERIFY2(m_server->requests == 3, qPrintable(requestsSeen()));
    // Index 1 is the request after the wake. It must ask for "bytes=262144-", right behind the
    // quarter that arrived.
    QCOMPARE(m_server->rangeHeaders.at(1), "bytes=" + QByteArray::number(m_encoder.size() / 4) + "-");
}

// The counterpart to a pause, which keeps the staged bytes and the request marker. A cancel
// removes both, so the next start has nothing to go on with and no request to take up.
void MeetingModelStoreTest::cancelRemovesStaging()
{
    m_server->resources[QStringLiteral("encoder.bin")].stallAfter = 64 * 1024;
    auto store = makeStore(MeetingModelManifest::decode(manifestJson()));
    QList<MeetingModelProgress> progress;
    auto outcome = test::start(store->install({MeetingPackName::Transcription}, [&](MeetingModelProgress p) { progress << p; }));
    QTRY_VERIFY(progress.size() >= 2);
    test::wait(store->cancel().then([] { return true; }));
    QTRY_VERIFY(outcome->has_value());
    QCOMPARE((*outcome)->error().kind, MeetingInstallError::Kind::Cancelled);
    QVERIFY(!QFileInfo::exists(QDir(store->root()).filePath(QStringLiteral(".staging-transcription"))));
    QVERIFY(!QFile::exists(QDir(store->root()).filePath(QStringLiteral(".download-requested"))));
}

// Every file has arrived and the last one's SHA-256 is being computed when the user cancels:
// the pack is not placed, and nothing of it stays.
void MeetingModelStoreTest::aCancelDuringTheLastChecksumPlacesNothing()
{
    WritingDownloader downloader;
    downloader.bodies = {{QStringLiteral("encoder.bin"), m_encoder}, {QStringLiteral("vocab.txt"), m_vocab}};
    std::optional<test::BackgroundPoolHold> hold;
    // The hold is taken inside the last transfer, before the store can hand the digest to the
    // background pool. Taking it from the test after the transfer would race with the digest.
    downloader.afterWrite = [&hold](const QString &name) {
        if (name == QLatin1String("vocab.txt"))
            hold.emplace(); // the last file's digest waits behind it
    };
    MeetingModelStore store(m_dir->filePath(QStringLiteral("Models/Meetings")), MeetingModelManifest::decode(manifestJson()),
                            &downloader, [](const QString &) { return std::optional<int64_t>(int64_t(1) << 40); }, m_clock.get());
    auto outcome = test::start(store.install({MeetingPackName::Transcription}, {}));
    QTRY_VERIFY(hold.has_value());
    // Started but not yet awaited: the digest can't finish while the pool is held, so waiting here
    // for a cancel that depends on it could hang.
    auto cancelled = test::start(store.cancel().then([] { return true; }));
    // Released only after the cancel was asked for. The digest then finishes and matches, and the
    // cancel must still win over a pack that is complete and correct.
    hold->release();
    QTRY_VERIFY(outcome->has_value() && cancelled->has_value());
    QVERIFY2(!(*outcome)->ok(), "placed despite the cancel");
    QCOMPARE((*outcome)->error().kind, MeetingInstallError::Kind::Cancelled);
    QVERIFY(!store.isInstalled(MeetingPackName::Transcription));
    QVERIFY(!QFileInfo::exists(store.installedDirectory(MeetingPackName::Transcription)));
    QVERIFY(!QFileInfo::exists(store.stagingDirectory(MeetingPackName::Transcription)));
}

void MeetingModelStoreTest::verifiedStagedFilesAreNotFetchedAgain()
{
    auto store = makeStore(MeetingModelManifest::decode(manifestJson()));
    const QString staging = store->stagingDirectory(MeetingPackName::Transcription);
    QDir().mkpath(QDir(staging).filePath(QStringLiteral("model")));
    QVERIFY(test::writeFile(QDir(staging).filePath(QStringLiteral("model/encoder.bin")), m_encoder));
    QList<MeetingModelProgress> progress;
    QVERIFY(installAdvancing(*store, {MeetingPackName::Transcription}, &progress).ok());
    // Bytes found in staging and verified count as done from the first report, so progress starts
    // at 1048576 and not at 0.
    QCOMPARE(progress.first().done, m_encoder.size());
    QCOMPARE(m_server->requests, 1); // only the vocabulary
}

void MeetingModelStoreTest::aStoreThatGoesEndsItsJobCancelled_data()
{
    QTest::addColumn<QString>("waitingFor");
    QTest::newRow("the check of what is staged") << QStringLiteral("scan");
    QTest::newRow("a transfer under way") << QStringLiteral("transfer");
    QTest::newRow("the pause before another attempt") << QStringLiteral("retry");
}

// The application quits, or its meetings go, while a job waits: what the job was waiting for
// still answers, later, and the job ends as cancelled without touching the store that went or
// placing anything more; its request stays for the next launch.
void MeetingModelStoreTest::aStoreThatGoesEndsItsJobCancelled()
{
    QFETCH(QString, waitingFor);
    auto &encoder = m_server->resources[QStringLiteral("encoder.bin")];
    if (waitingFor == QLatin1String("transfer"))
        encoder.stallAfter = 64 * 1024;
    if (waitingFor == QLatin1String("retry")) {
        encoder.dropAfter = 0;
        encoder.ranges = false;
        QTest::ignoreMessage(QtInfoMsg, "Meeting model transfer dropped; trying again (1)");
    }
    auto store = makeStore(MeetingModelManifest::decode(manifestJson()));
    // The paths are copied now because the store is gone by the time they are checked.
    const QString root = store->root();
    const QString voices = store->installedDirectory(MeetingPackName::Voices);
    const QString transcription = store->installedDirectory(MeetingPackName::Transcription);
    // Held before the install starts, so the check of what is staged waits in the pool and the job
    // can't get past it.
    std::optional<test::BackgroundPoolHold> hold;
    if (waitingFor == QLatin1String("scan"))
        hold.emplace();
    QList<MeetingModelProgress> progress;
    auto outcome = test::start(store->install({MeetingPackName::Voices, MeetingPackName::Transcription},
                                              [&progress](MeetingModelProgress p) { progress << p; }));
    if (waitingFor == QLatin1String("transfer"))
        QTRY_VERIFY(progress.size() >= 2);
    if (waitingFor == QLatin1String("retry"))
        QTRY_COMPARE(m_clock->pendingCount(), 1);
    QVERIFY(!outcome->has_value());

    // The pack of markers alone is placed as soon as the scan is done.
    const bool voicesPlaced = QFileInfo::exists(voices);
    // The store goes while its job is still waiting. The answers come afterwards: the release lets
    // the scan finish, and the clock's 5 s cover the 1 s wait before another attempt.
    store.reset();
    const qsizetype reported = progress.size();
    if (hold)
        hold->release();
    m_clock->advance(std::chrono::seconds(5));
    QTRY_VERIFY(outcome->has_value());
    QCOMPARE((*outcome)->error().kind, MeetingInstallError::Kind::Cancelled);
    // No report may come after the store has gone, since a caller may have dropped what its
    // callback refers to.
    QCOMPARE(progress.size(), reported);
    QCOMPARE(QFileInfo::exists(voices), voicesPlaced);
    QVERIFY(!QFileInfo::exists(transcription));
    // Unlike a cancel by the user, a store that goes leaves the request marker in place.
    QVERIFY(QFile::exists(QDir(root).filePath(QStringLiteral(".download-requested"))));
}

// Gives the tests a QCoreApplication, whose event loop the network and the coroutines need,
// without requiring a display.
QTEST_GUILESS_MAIN(MeetingModelStoreTest)
#include "tst_MeetingModelStore.moc"

// The Whisper model store: folder, scan, import, move, delete, selection, and downloads
// against a local HTTP server with byte ranges (time is driven by a manual clock).

#include "speech/models/LocalModelStore.h"

#include "../support/BackgroundPoolHold.h"
#include "LocalHttpServer.h"
#include "SpeechTestSupport.h"
#include "writefaults/WriteFaults.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

using namespace qh;

namespace {

// Writes a file of the wrong size and reports the right total.
class WrongSizeDownloader final : public ModelDownloading {
public:
    // Counts the calls, so a test can tell a restart from a first try:
    // wrongSizeRestartsOnceThenFails expects 2, the first transfer and one restart.
    int transfers = 0;
    QCoro::Task<Result<ModelDownloadResponse, ModelDownloadError>> transfer(ModelDownloadRequest request,
                                                                           std::shared_ptr<ModelDownloadControl>,
                                                                           Progress onProgress) override
    {
        ++transfers;
        onProgress(10, 1000);
        // The transfer then ends as a success with status 200, so nothing but the store's own look
        // at the file can turn it down: 999 bytes against the 2,097,152 that makeStore's catalogue
        // entry names.
        test::writeFile(request.destinationPath, QByteArray(999, 'x'));
        co_return ModelDownloadResponse{200, request.sourceURL};
    }
};

// Writes the whole file at once, or holds the transfer (and a pause of it) until told.
class HeldDownloader final : public ModelDownloading {
public:
    // Written to the destination when the transfer is not held. A held transfer writes no file and
    // uses just the size, as the total it reports.
    QByteArray body;
    // Read once at the start of each transfer, so a test may change it between two: the pause case
    // holds the first transfer and lets the one after the next launch go through.
    bool hold = false;
    int transfers = 0;
    std::optional<QByteArray> resumedFrom; // the last transfer's resume data
    // This and `answer` stay null until a transfer is held. Nothing suspends between setting them
    // and the co_await, so a test that sees either one non-null knows that the transfer is
    // waiting.
    std::shared_ptr<ModelDownloadControl> control;
    // The test ends a held transfer with answer->finish(). Until then the download call that runs
    // it cannot return its result.
    std::shared_ptr<QPromise<void>> answer;

    QCoro::Task<Result<ModelDownloadResponse, ModelDownloadError>> transfer(ModelDownloadRequest request,
                                                                           std::shared_ptr<ModelDownloadControl> c,
                                                                           Progress onProgress) override
    {
        ++transfers;
        resumedFrom = request.resumeData;
        if (!hold) {
            test::writeFile(request.destinationPath, body);
            co_return ModelDownloadResponse{200, request.sourceURL};
        }
        // Gives the store a first count of received bytes, 1024 of body.size(), before the hold
        // begins; the pause case later looks for a count above 0 in the journal.
        onProgress(1024, body.size());
        control = c;
        answer = std::make_shared<QPromise<void>>();
        answer->start();
        QFuture<void> answered = answer->future();
        // The three handlers do nothing, so a cancel or a pause from the store does not end this
        // transfer by itself. It stays open until the test finishes `answer`, which lets a test
        // place other steps between the request and the end.
        control->attach({[] { return int64_t(0); }, [] {}, [] {}});
        co_await answered;
        // A held transfer ends as cancelled whatever released it, and never leaves a file at the
        // destination.
        co_return ModelDownloadError{ModelDownloadError::Kind::Cancelled};
    }
};

// Loses the connection on every transfer. The transfer numbered `progressAt` (from 1) first
// reports half the file, which the journal counts, and keeps resume data, as every transfer after
// it resumes from it.
class DroppingDownloader final : public ModelDownloading {
public:
    // Takes the same manual clock that the store waits on, so the times noted here differ by the
    // store's waits and not by how long the test really ran. The clock is kept by reference and
    // has to outlive this object.
    explicit DroppingDownloader(Clock &clock) : clock(clock) {}
    Clock &clock;
    // With 0 no transfer makes progress, because the count compared with it is already 1 in the
    // first transfer.
    int progressAt = 0;
    // The two lists run in step, one entry per transfer. The wait before transfer i is
    // startedAt[i] - endedAt[i - 1].
    QList<Duration> startedAt, endedAt;

    QCoro::Task<Result<ModelDownloadResponse, ModelDownloadError>> transfer(ModelDownloadRequest request,
                                                                           std::shared_ptr<ModelDownloadControl>,
                                                                           Progress onProgress) override
    {
        // Appended before the comparison below, so the list's size is the number of the running
        // transfer counted from 1.
        startedAt << clock.now();
        const bool progressed = startedAt.size() == progressAt;
        if (progressed) {
            onProgress(500, 1000);
            // The report reaches the store through the event loop, before the failure does.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
        ModelDownloadError error{ModelDownloadError::Kind::Transient};
        // With progressAt 3, transfers 1 and 2 fail without resume data and transfer 3 fails with
        // it. From the fourth on, `progressed` is false and the data is there because the request
        // brought some.
        if (progressed || request.resumeData)
            error.resumeData = QByteArrayLiteral("resume");
        // Noted after the sleep above and not at the start: waitAdvancing may move the clock while
        // the event loop runs, and that time belongs to the transfer, not to the wait that follows
        // it.
        endedAt << clock.now();
        co_return error;
    }
};

// Opens the write end of the FIFO at `path` once its reader has, writes `bytes` and closes it.
bool feedFifo(const QString &path, const QByteArray &bytes)
{
    int fd = -1;
    // A non-blocking open of a FIFO for writing fails as long as nobody has it open for reading.
    // Trying again between rounds of events gives the reader the time to get there; a blocking
    // open would stop the main thread instead.
    processEventsUntil([&] { return (fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK)) >= 0; }, 10000);
    if (fd < 0)
        return false;
    // A short write counts as a failure. With no bytes to write, 0 == 0 holds, and the close that
    // follows is what the reader sees: the end of an empty file. Reading to the end would not
    // return before that close.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written;
}

} // namespace

// The fixture gives each test function, and each data row of one, its own temporary folder,
// settings, clock, journal, server and downloader through init() and cleanup(). Stores are locals
// of the tests and borrow these by pointer, so they have to go before cleanup() runs. The network
// manager and the fault layer live for the whole run, and what a test changes in the latter it has
// to undo.
class LocalModelStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void firstLaunchListsTheCatalogue();
    void startUpChoosesTheModelsFolder_data();
    void startUpChoosesTheModelsFolder();
    void scanListsBinFilesOnly();
    void aModelIsItsExactlyNamedFile();
    void importRules();
    void importCopiesOffTheMainThread_data();
    void importCopiesOffTheMainThread();
    void aFileBeingCopiedInIsListedInItsPlace();
    void aCopyIsReadBackFromTheDisk();
    void aDownloadWaitsForAFileCopiedInUnderItsName();
    void moveRulesAndStoredPath();
    void aRunningDownloadHoldsImportAndMove();
    void deletingTheSelectedModelClearsIt();
    void selectionIssues();
    void downloadsWithProgressAndSelectionRequest();
    void aSecondCallerJoinsTheRunningDownload();
    void wrongChecksumRestartsOnceThenFails();
    void wrongSizeRestartsOnceThenFails();
    void droppedConnectionReconnectsAndResumes();
    void stalledConnectionReconnectsAndResumes();
    void reconnectWaitsGrowUntilTheDownloadFails_data();
    void reconnectWaitsGrowUntilTheDownloadFails();
    void cancelDuringTheRetryWait();
    void aWakeRetriesAtOnce_data();
    void aWakeRetriesAtOnce();
    void cancelDuringTheChecksumInstallsNothing_data();
    void cancelDuringTheChecksumInstallsNothing();
    void aComputerWithoutNetworkIsToldAtOnce_data();
    void aComputerWithoutNetworkIsToldAtOnce();
    void aFailedDownloadIsTakenUpAtTheNextLaunch_data();
    void aFailedDownloadIsTakenUpAtTheNextLaunch();
    void aModelChosenMeanwhileKeepsTheSelection();
    void httpStatusFailsAndForgetsTheJournal();
    void pausedAtQuitResumesAtTheNextLaunch();
    void errorTexts();
    void everyErrorSaysItsTwoTexts_data();
    void everyErrorSaysItsTwoTexts();
    void mirrorAddresses_data();
    void mirrorAddresses();
    void downloadsFromTheMirror();
    void aMirrorThatCannotVouchForTheFileFails_data();
    void aMirrorThatCannotVouchForTheFileFails();
    void aStoreThatGoesLeavesWhatWaitedToEnd_data();
    void aStoreThatGoesLeavesWhatWaitedToEnd();
    void aQuitDuringTheChecksumLeavesNoModelToTrust_data();
    void aQuitDuringTheChecksumLeavesNoModelToTrust();

private:
    // Without a downloader the store uses the real one against the local server. One passed in
    // still belongs to the caller and has to be declared before the store, so that it outlives it.
    // A second call in the same test plays the next launch: folder, settings and journal are the
    // ones the first store left.
    std::unique_ptr<LocalModelStore> makeStore(ModelDownloading *downloader = nullptr,
                                               std::optional<SpeechModelMirror> mirror = std::nullopt);
    // The mirror at "mirror/" of the test server, serving `body` as ggml-test with this index entry.
    SpeechModelMirror serveMirror(const QByteArray &body, const QByteArray &indexEntry);
    // Runs a call to its end while the manual clock moves on: each round handles events for up to
    // 5 ms, then adds 100 ms, so a reconnect wait of 60 s takes about 600 rounds. The loop ends
    // only with the task. A call that needs the test to act before it can finish goes through
    // test::start instead.
    template<typename T>
    T waitAdvancing(QCoro::Task<T> task)
    {
        auto slot = test::start(std::move(task));
        while (!slot->has_value()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            m_clock->advance(std::chrono::milliseconds(100));
        }
        // Moves the result out of the slot, which is why a result that two callers read, as in
        // aSecondCallerJoinsTheRunningDownload, is not fetched this way.
        return std::move(**slot);
    }
    // Gives the path and creates nothing. Tests that put files there before the first store exists
    // call mkpath themselves; otherwise the store makes the folder when it is constructed.
    QString folder() const { return m_dir->filePath(QStringLiteral("Models")); }
    // A copy of the item as the store lists it now. Ask again after a download or a cancel, since
    // an older copy still says what was so before. The store has to list ggml-test, as the result
    // is dereferenced unchecked.
    LocalModelItem testItem(LocalModelStore &store) const { return *store.availableModel(QStringLiteral("ggml-test")); }

    // Holds the settings file, the journal and, in folder(), the models, so everything a test
    // writes through them goes with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<ManualClock> m_clock;
    // Shared with the stores and not lent to them: a write that a store began may still be under
    // way when that store has gone, as in the pause case of aStoreThatGoesLeavesWhatWaitedToEnd.
    std::shared_ptr<ModelDownloadJournalStore> m_journal;
    std::unique_ptr<test::LocalHttpServer> m_server;
    QNetworkAccessManager m_network;
    std::unique_ptr<NetworkModelDownloader> m_downloader;
    // What the server sends for ggml-test and what the catalogue entry's size and SHA-256 are
    // taken from. Tests that need a damaged download change the server's copy and leave this one
    // as the measure.
    QByteArray m_body;
    QByteArray m_sha;
    // One object for the whole run, unlike the members above. A fault left armed or a folder left
    // set would reach the tests that come after, so each user of it puts it back through a scope
    // guard.
    test::WriteFaults m_faults;
};

// Qt Test calls this before each test function and again before each row of a data-driven one. The
// folder comes first because the settings and the journal take their paths from it, and the server
// has to be there before makeStore asks for its base address.
void LocalModelStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("defaults.conf")), QStringLiteral("test"));
    m_clock = std::make_unique<ManualClock>();
    m_journal = std::make_shared<ModelDownloadJournalStore>(m_dir->filePath(QStringLiteral("Downloads")));
    m_server = std::make_unique<test::LocalHttpServer>();
    // The second argument is the inactivity timeout in milliseconds of real time; the manual clock
    // does not drive it. Tests about stalls build their own downloader with 300 or 60000 instead.
    m_downloader = std::make_unique<NetworkModelDownloader>(&m_network, 5000);
    m_body.resize(2 * 1024 * 1024);
    // A fixed seed gives the same bytes in every run. They have no pattern, so a resume that
    // joined at the wrong offset would show in a comparison, which a body of equal bytes would
    // hide. The length is divided by 4 because the range is filled with 32-bit values: 2,097,152
    // bytes are 524,288 of them.
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32 *>(m_body.data()), m_body.size() / 4);
    m_sha = QCryptographicHash::hash(m_body, QCryptographicHash::Sha256).toHex();
    // Only the body is given, so the file is served whole at first. A test then looks the resource
    // up and sets dropAfter, stallAfter or status on it before the download starts.
    m_server->resources.insert(QStringLiteral("ggml-test.bin"), {m_body});
}

// Qt Test calls this after a failed test as well. By now the test's local stores are gone, which
// matters because they hold plain pointers to the settings, the downloader and the clock released
// here.
void LocalModelStoreTest::cleanup()
{
    m_server.reset();
    m_downloader.reset();
    m_journal.reset();
    m_clock.reset();
    m_defaults.reset();
    // Last: settings saved on the way out would make the folder again.
    m_dir.reset();
}

std::unique_ptr<LocalModelStore> LocalModelStoreTest::makeStore(ModelDownloading *downloader,
                                                                std::optional<SpeechModelMirror> mirror)
{
    // Only modelsFolder, given here in each case, keeps the store from looking at the stored path;
    // tests about that path fill a Config of their own.
    LocalModelStore::Config c;
    c.modelsFolder = folder();
    c.defaults = m_defaults.get();
    c.downloader = downloader ? downloader : m_downloader.get();
    c.journalStore = m_journal;
    c.clock = m_clock.get();
    c.mirror = std::move(mirror);
    c.catalogue = SpeechModelDownload::builtIns();
    // Adds a fifth entry to the four built-in ones, with its size and digest taken from m_body and
    // its address from the test server. A download of ggml-test therefore stays on this machine
    // and passes the checks only if the bytes that arrive are those of m_body.
    c.catalogue.append(SpeechModelDownload{{QStringLiteral("ggml-test"), QStringLiteral("Test"), QStringLiteral("2 MB"),
                                            WhisperLanguageMode::Automatic, {}},
                                           m_body.size(), m_sha, m_server->baseURL()});
    return std::make_unique<LocalModelStore>(c);
}

void LocalModelStoreTest::firstLaunchListsTheCatalogue()
{
    // Nothing has made the folder yet, so the check below shows that constructing the store is
    // enough to create it.
    auto store = makeStore();
    QVERIFY(QFileInfo(folder()).isDir());
    // Four built-in models and the ggml-test entry that makeStore appends.
    QCOMPARE(store->availableModels().size(), 5);
    QCOMPARE(store->availableModels().first().name, QStringLiteral("ggml-base.en"));
    for (const auto &item : store->availableModels())
        QVERIFY(!item.isDownloaded());
    QCOMPARE(store->selectionIssue()->kind, LocalModelStore::SelectionIssueKind::NoDownloadedModels);
    QCOMPARE(store->selectionIssue()->logDescription(), QStringLiteral("no-downloaded-models"));
    // The path names one fixed revision of the repository and not a branch, so the file behind it
    // stays the one whose size and digest the catalogue pins.
    QCOMPARE(SpeechModelDownload::builtIns().at(1).downloadURL().toString(),
             QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/ggml-base.bin"));
}

// Where the store looks at launch: the caller's folder, else the stored path, else "Models" in the
// data folder; a chosen folder is remembered, the default one never is, and a folder that cannot
// be made is logged once and still scanned.
void LocalModelStoreTest::startUpChoosesTheModelsFolder_data()
{
    QTest::addColumn<QString>("caller");   // relative to the test folder; empty: none
    QTest::addColumn<QString>("stored");   // likewise
    QTest::addColumn<QString>("expected"); // the folder the store uses
    QTest::addColumn<bool>("remembered");  // the path is stored afterwards
    QTest::addColumn<bool>("made");
    QTest::newRow("nothing stored: the data folder's Models, not remembered") << "" << "" << "data/Models" << false << true;
    QTest::newRow("a stored path") << "" << "USB/Models" << "USB/Models" << true << true;
    QTest::newRow("the caller's folder over a stored path") << "Given" << "USB/Models" << "Given" << true << true;
    QTest::newRow("a stored path that cannot be made") << "" << "file/Models" << "file/Models" << true << false;
}

void LocalModelStoreTest::startUpChoosesTheModelsFolder()
{
    QFETCH(QString, caller);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QFETCH(bool, remembered);
    QFETCH(bool, made);
    // The guard puts the variable back when a failed QCOMPARE returns early too, so the tests
    // after this one do not see this test's data folder.
    const QByteArray dataBefore = qgetenv("QUILLHAVEN_DATA_DIR");
    const auto restore = qScopeGuard([&] { qputenv("QUILLHAVEN_DATA_DIR", dataBefore); });
    qputenv("QUILLHAVEN_DATA_DIR", m_dir->filePath(QStringLiteral("data")).toUtf8());
    // A regular file where a folder would have to be made.
    QVERIFY(test::writeFile(m_dir->filePath(QStringLiteral("file")), "not a folder"));
    // An empty column leaves the key out altogether, which is the case of a first launch, and not
    // the same as storing an empty path.
    if (!stored.isEmpty())
        m_defaults->setValue(LocalModelStore::folderPathKey, m_dir->filePath(stored));
    // In the row "file/Models" the parent is a regular file, so making the folder fails. Each
    // expected message has to come: Qt Test fails a test that ends with one of them still
    // outstanding, so these lines also check that all three are logged.
    if (!made) {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Unable to create initial models directory: .+")));
        // The scan that follows says why it found nothing in its own words.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Unable to create models directory: .+")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Unable to scan models directory: .+")));
    }

    LocalModelStore::Config c;
    // Left unset for the other rows. That is why this test does not use makeStore, which sets the
    // folder each time and would hide the stored path and the default.
    if (!caller.isEmpty())
        c.modelsFolder = m_dir->filePath(caller);
    c.defaults = m_defaults.get();
    c.downloader = m_downloader.get();
    c.journalStore = m_journal;
    c.clock = m_clock.get();
    c.catalogue = SpeechModelDownload::builtIns();
    LocalModelStore store(c);

    // Holds for the folder that could not be made too: the store keeps the path it was given and
    // does not fall back to the default, so a drive that is absent at one launch is not forgotten.
    QCOMPARE(store.modelsDirectory(), m_dir->filePath(expected));
    QCOMPARE(QFileInfo(m_dir->filePath(expected)).isDir(), made);
    // The default folder is not written to the settings, so the key stays absent and the next
    // launch works the default out again from the data folder.
    QCOMPARE(m_defaults->contains(LocalModelStore::folderPathKey), remembered);
    if (remembered)
        QCOMPARE(m_defaults->stringValue(LocalModelStore::folderPathKey), m_dir->filePath(expected));
    // The folder was scanned whatever became of it: the catalogue is listed.
    QCOMPARE(store.availableModels().size(), SpeechModelDownload::builtIns().size());
}

void LocalModelStoreTest::scanListsBinFilesOnly()
{
    QDir().mkpath(folder());
    // Traced through the scan: Custom.BIN counts since the ending is matched without regard to
    // case, notes.txt has the wrong ending, .hidden.bin is a hidden file, tiny.en.bin is imported,
    // and ggml-base.bin belongs to a catalogue entry and so is no import.
    for (const char *name : {"Custom.BIN", "notes.txt", ".hidden.bin", "tiny.en.bin", "ggml-base.bin"})
        QVERIFY(test::writeFile(QDir(folder()).filePath(QString::fromLatin1(name)), "x"));
    auto store = makeStore();
    QStringList imported;
    for (const auto &item : store->availableModels()) {
        if (item.source.kind == LocalModelItem::SourceKind::Imported)
            imported << item.name;
    }
    QCOMPARE(imported, (QStringList{QStringLiteral("Custom"), QStringLiteral("tiny.en")}));
    // The mode of an imported model comes from its name: the stem tiny.en ends in ".en" and gives
    // English, while Custom gives Automatic.
    QCOMPARE(store->availableModel(QStringLiteral("tiny.en"))->languageMode, WhisperLanguageMode::English);
    QCOMPARE(store->availableModel(QStringLiteral("Custom"))->languageMode, WhisperLanguageMode::Automatic);
    // The file holds a single byte. The scan goes by the name and checks neither size nor digest,
    // so whatever bears a model's name in this folder counts as downloaded. That is why downloads
    // and imports use another name until they are checked.
    QVERIFY(store->availableModel(QStringLiteral("ggml-base"))->isDownloaded());
    // The store lists the catalogue's own items: a built-in one carries its definition and
    // guidance, an imported one none.
    const auto base = *WhisperModelDefinition::builtInDefinition(QStringLiteral("ggml-base"));
    QCOMPARE(*store->availableModel(QStringLiteral("ggml-base")),
             LocalModelItem::fromDefinition(base, QFileInfo(QDir(folder()).filePath(QStringLiteral("ggml-base.bin"))).absoluteFilePath()));
    QCOMPARE(store->availableModel(QStringLiteral("ggml-base"))->guidance, std::optional(base.guidance));
    QVERIFY(!store->availableModel(QStringLiteral("Custom"))->guidance);

    // An imported model's size reads as the file manager shows it, not rounded to whole units.
    const auto restoreLocale = qScopeGuard([previous = QLocale()] { QLocale::setDefault(previous); });
    // The expected text has a decimal point, which other locales write as a comma, so the test
    // sets its own locale and the guard above restores the former one.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QFile large(QDir(folder()).filePath(QStringLiteral("large.bin")));
    QVERIFY(large.open(QIODevice::WriteOnly));
    QVERIFY(large.resize(1'550'000'000)); // sparse: takes no room on disk
    large.close();
    // The store does not notice the new file by itself here; the list changes with the next scan.
    // 1,550,000,000 bytes read as 1.55 GB because the units are decimal; in units of 1024 the
    // figure would be about 1.44.
    store->refreshAvailableModels();
    QCOMPARE(store->availableModel(QStringLiteral("large"))->sizeDescription, QStringLiteral("1.55 GB"));
}

// Beside a file that differs only in the case of ".bin", the model is the file named exactly as
// a download names it, whichever the folder lists first.
void LocalModelStoreTest::aModelIsItsExactlyNamedFile()
{
    QDir().mkpath(folder());
    // On a case-sensitive file system each pair is two files with one stem, and both pass the
    // scan's loose match on the ending. One pair belongs to a catalogue entry and the other to an
    // import, so both ways of listing a file are covered.
    for (const char *name : {"ggml-base.BIN", "ggml-base.bin", "Custom.Bin", "Custom.bin"})
        QVERIFY(test::writeFile(QDir(folder()).filePath(QString::fromLatin1(name)), "x"));
    auto store = makeStore();
    QCOMPARE(store->availableModel(QStringLiteral("ggml-base"))->fileURL,
             std::optional(QFileInfo(QDir(folder()).filePath(QStringLiteral("ggml-base.bin"))).absoluteFilePath()));
    QCOMPARE(store->availableModel(QStringLiteral("Custom"))->fileURL,
             std::optional(QFileInfo(QDir(folder()).filePath(QStringLiteral("Custom.bin"))).absoluteFilePath()));
    // One item per stem: the twin is not listed again.
    QCOMPARE(std::count_if(store->availableModels().begin(), store->availableModels().end(),
                           [](const LocalModelItem &item) { return item.name == QLatin1String("ggml-base"); }),
             1);
}

void LocalModelStoreTest::importRules()
{
    auto store = makeStore();
    const QString outside = m_dir->filePath(QStringLiteral("mine.bin"));
    // An import looks at the first four bytes, "lmgg" in these tests; the text after them is
    // arbitrary, and such a file would be no use to a speech engine.
    QVERIFY(test::writeFile(outside, "lmgg model"));
    QVERIFY(test::writeFile(m_dir->filePath(QStringLiteral("x.gguf")), "lmgg model"));
    // The file starts with the accepted header, so it is the ending alone that refuses it.
    QCOMPARE(test::wait(store->importModel(m_dir->filePath(QStringLiteral("x.gguf")))).error().kind, LocalModelStoreError::Kind::ImportRequiresBinary);
    // A .bin without the model header is refused before anything reaches the models folder.
    const QString notModel = m_dir->filePath(QStringLiteral("notes.bin"));
    QVERIFY(test::writeFile(notModel, "hello"));
    // Compares the whole error and not just its kind: the payload is the bare file name, without
    // the folder it came from.
    QCOMPARE(test::wait(store->importModel(notModel)).error(),
             LocalModelStoreError::make(LocalModelStoreError::Kind::NotAWhisperModel, QStringLiteral("notes.bin")));
    QVERIFY(!QFile::exists(QDir(folder()).filePath(QStringLiteral("notes.bin"))));
    const auto imported = test::wait(store->importModel(outside));
    QVERIFY(imported.ok());
    QCOMPARE(imported.value().name, QStringLiteral("mine"));
    // An import copies; the user's own file stays where it was.
    QVERIFY(QFile::exists(outside));
    // The first import put mine.bin into the models folder, so the second finds the name taken and
    // refuses. It does not overwrite the file there or pick another name.
    QCOMPARE(test::wait(store->importModel(outside)).error(), LocalModelStoreError::make(LocalModelStoreError::Kind::ModelAlreadyExists, QStringLiteral("mine.bin")));
    // A file already in the models folder imports without copying.
    QVERIFY(test::wait(store->importModel(*imported.value().fileURL)).ok());
}

void LocalModelStoreTest::importCopiesOffTheMainThread_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("copied whole") << QStringLiteral("whole");
    QTest::newRow("cancelled") << QStringLiteral("cancel");
    QTest::newRow("the disk full midway") << QStringLiteral("full");
}

// A model file the user brings is copied on the thread pool, listed meanwhile with its progress
// as a download is, and cancellable. Only a copy that read back whole takes the model's name: a
// cancel or a full disk leaves the folder and the model in use as they were, the full disk with
// a text that says so.
void LocalModelStoreTest::importCopiesOffTheMainThread()
{
    QFETCH(QString, end);
    QDir().mkpath(folder());
    // A model already in use, whose bytes and selection the end of each row compares with what
    // they were before the import.
    QVERIFY(test::writeFile(QDir(folder()).filePath(QStringLiteral("a.bin")), "lmgg in use"));
    auto store = makeStore();
    QVERIFY(store->select(*store->availableModel(QStringLiteral("a"))).ok());
    // Large enough for the copy to report progress several times and, in the "full" row, to have
    // written something before a write fails: 4 + 9,437,184 bytes.
    const QByteArray body = "lmgg" + QByteArray(9 * 1024 * 1024, 'm'); // three pieces of the copy
    const QString mine = m_dir->filePath(QStringLiteral("big.bin"));
    QVERIFY(test::writeFile(mine, body));
    const QString model = QDir(folder()).filePath(QStringLiteral("big.bin"));
    const bool full = end == QLatin1String("full");
    // The fault layer names an operation by the phase, the kind of call and the path below a
    // labelled folder. The armed one is thus a write to the copy's temporary file
    // .big.bin.importing during "import", and it fails with ENOSPC as on a full disk.
    if (full) {
        QVERIFY(m_faults.isValid());
        m_faults.setFolders({{QStringLiteral("models"), folder()}});
        m_faults.reset();
        m_faults.setPhase(QStringLiteral("import"));
        m_faults.arm({QStringLiteral("import write models/.big.bin.importing"), 2}, ENOSPC);
    }
    // m_faults outlives this test, so the fault and the folder label are taken back on each way
    // out, an early return from a failed check included.
    const auto cleanUp = qScopeGuard([&] {
        m_faults.release();
        m_faults.setFolders({});
    });
    // Gathers what the user interface would be shown. The list is checked only in the "whole" row,
    // where it has to grow with the copy.
    QList<double> progress;
    connect(store.get(), &LocalModelStore::downloadStatesChanged, this, [&] {
        if (const auto state = store->downloadState(QStringLiteral("big")))
            progress << state->progress;
    });
    // Fills the thread pool, so the copy cannot start before the reset below. Without it the
    // checks in between would race with a copy that may already have ended.
    auto hold = std::make_unique<test::BackgroundPoolHold>();
    auto imported = test::start(store->importModel(mine));
    // The copy waits on the pool: the call came back, the file is listed with its progress and
    // nothing bears its name yet.
    QVERIFY(!imported->has_value());
    // An import keeps its state where downloads keep theirs, under the model's name, so
    // isDownloading() is true and cancelDownload() works for it; the `copying` flag checked next
    // tells the two apart.
    QVERIFY(store->isDownloading(QStringLiteral("big")));
    QVERIFY(store->downloadState(QStringLiteral("big"))->copying); // no download: said so where it shows
    const auto listed = store->availableModel(QStringLiteral("big"));
    QVERIFY(listed && !listed->isDownloaded());
    QVERIFY(!QFile::exists(model));
    QCOMPARE(store->selectedModel()->name, QStringLiteral("a"));
    // The cancel comes while the copy still waits for the pool, so the copy has to find it out
    // once it runs. The message is announced first because cancelDownload logs it at once.
    if (end == QLatin1String("cancel")) {
        QTest::ignoreMessage(QtInfoMsg, "Cancelled the import of model file big.bin");
        store->cancelDownload(QStringLiteral("big"));
    }
    // Announced before the pool is let go, as the failure is logged while the test waits for the
    // result.
    if (full)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Could not import model file big.bin: ")));
    hold.reset();
    QTRY_VERIFY(imported->has_value());
    QVERIFY(!store->isDownloading(QStringLiteral("big")));
    QCOMPARE(store->selectedModel()->name, QStringLiteral("a"));
    QFile kept(QDir(folder()).filePath(QStringLiteral("a.bin")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("lmgg in use"));
    // Hidden files are listed too, so a temporary file left behind by any of the three ends would
    // fail the comparisons below.
    const QStringList files = QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    if (end == QLatin1String("whole")) {
        QVERIFY((*imported)->ok());
        QCOMPARE((*imported)->value().name, QStringLiteral("big"));
        QCOMPARE(files, (QStringList{QStringLiteral("a.bin"), QStringLiteral("big.bin")}));
        QFile copy(model);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QVERIFY(copy.readAll() == body);
        // At least three reports, none lower than the one before, and the last past the half: the
        // progress follows the pieces and does not jump from nothing to done.
        QVERIFY2(progress.size() >= 3 && std::is_sorted(progress.begin(), progress.end()) && progress.last() > 0.5,
                 qPrintable(QString::number(progress.size())));
        return;
    }
    // Reached by the cancelled and the full row alike: only the model in use is left, and the
    // entry listed for the copy is gone again.
    QCOMPARE(files, QStringList{QStringLiteral("a.bin")});
    QVERIFY(!store->availableModel(QStringLiteral("big")));
    if (full) {
        QVERIFY(m_faults.fired());
        // The text names the cause and what to do about it, not the bare system error, so a change
        // of the wording has to be made here as well.
        QCOMPARE((*imported)->error(),
                 LocalModelStoreError::make(LocalModelStoreError::Kind::FileSystem,
                                            QStringLiteral("There is not enough space on the disk for big.bin. Free some space, then import it again.")));
    } else {
        QCOMPARE((*imported)->error().kind, LocalModelStoreError::Kind::DownloadCancelled);
    }
}

// A file being copied in is listed where it will stay once it has its name: among the imported
// files by name, not after them (its row would jump when the copy ends).
void LocalModelStoreTest::aFileBeingCopiedInIsListedInItsPlace()
{
    QDir().mkpath(folder());
    for (const char *name : {"Beta.bin", "zeta.bin"})
        QVERIFY(test::writeFile(QDir(folder()).filePath(QString::fromLatin1(name)), "lmgg model"));
    auto store = makeStore();
    // Asks the store anew with each call, so the same check serves while the copy waits and after
    // it has ended.
    const auto importedNames = [&] {
        QStringList names;
        for (const auto &item : store->availableModels()) {
            if (item.source.kind == LocalModelItem::SourceKind::Imported)
                names << item.name;
        }
        return names;
    };
    const QString mine = m_dir->filePath(QStringLiteral("alpha.bin"));
    QVERIFY(test::writeFile(mine, "lmgg model"));
    auto hold = std::make_unique<test::BackgroundPoolHold>();
    auto imported = test::start(store->importModel(mine));
    QVERIFY(!imported->has_value());
    // The order ignores case. Sorted by character code, Beta would come first, because 'B' (66) is
    // lower than 'a' (97).
    const QStringList order{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("zeta")};
    QCOMPARE(importedNames(), order);
    QVERIFY(!store->availableModel(QStringLiteral("alpha"))->isDownloaded());
    hold.reset();
    QTRY_VERIFY(imported->has_value());
    QVERIFY((*imported)->ok());
    QCOMPARE(importedNames(), order);
    QVERIFY(store->availableModel(QStringLiteral("alpha"))->isDownloaded());
}

// The read-back of a copied file compares the disk with what was read: the copy's cached pages
// are let go after its sync and before it is read, so the read comes from the disk.
void LocalModelStoreTest::aCopyIsReadBackFromTheDisk()
{
    QVERIFY(m_faults.isValid());
    auto store = makeStore();
    const QString mine = m_dir->filePath(QStringLiteral("mine.bin"));
    QVERIFY(test::writeFile(mine, "lmgg" + QByteArray(5 * 1024 * 1024, 'm')));
    m_faults.setFolders({{QStringLiteral("models"), folder()}});
    m_faults.reset();
    const auto cleanUp = qScopeGuard([&] { m_faults.setFolders({}); });
    QVERIFY(test::wait(store->importModel(mine)).ok());
    // Keeps just the steps on the temporary file, where exactly one sync and one drop are
    // expected, in this order. The order matters because the system lets go only of cached pages
    // already written out: a drop before the sync would leave pages in memory, and the read-back
    // would then compare the copy with itself.
    const QStringList trail = m_faults.trail().filter(QStringLiteral(".mine.bin.importing"));
    QCOMPARE(trail, (QStringList{QStringLiteral("sync models/.mine.bin.importing"), QStringLiteral("drop models/.mine.bin.importing")}));
}

// A built-in model's download asked for while a file of the user's is copied in under its name
// is refused: the two would share the name's progress, and the copy's end would clear the
// download's.
void LocalModelStoreTest::aDownloadWaitsForAFileCopiedInUnderItsName()
{
    HeldDownloader downloader;
    downloader.body = m_body;
    downloader.hold = true;
    auto store = makeStore(&downloader);
    const QString mine = m_dir->filePath(QStringLiteral("ggml-test.bin"));
    // Neither the size nor the digest of the catalogue's ggml-test. An import under a built-in
    // name is not held to the catalogue, so this file has to arrive as it is.
    QVERIFY(test::writeFile(mine, "lmgg the user's own"));
    auto hold = std::make_unique<test::BackgroundPoolHold>();
    auto imported = test::start(store->importModel(mine));
    QVERIFY(!imported->has_value());
    QVERIFY(store->isDownloading(QStringLiteral("ggml-test")));
    auto downloaded = test::start(store->download(testItem(*store), true));
    // The refusal comes before the call first waits, so the result is there without the event loop
    // running and while the copy is still held.
    QVERIFY(downloaded->has_value());
    QCOMPARE((*downloaded)->error(),
             LocalModelStoreError::make(LocalModelStoreError::Kind::ModelAlreadyExists, QStringLiteral("ggml-test.bin")));
    QCOMPARE(downloader.transfers, 0);
    // The download was asked for with selection, yet a refused one leaves no request behind.
    QVERIFY(!store->selectionRequest());
    hold.reset();
    QTRY_VERIFY(imported->has_value());
    QVERIFY((*imported)->ok());
    QVERIFY(!store->isDownloading(QStringLiteral("ggml-test")));
    QFile file(QDir(folder()).filePath(QStringLiteral("ggml-test.bin")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("lmgg the user's own"));
}

void LocalModelStoreTest::moveRulesAndStoredPath()
{
    QDir().mkpath(folder());
    QVERIFY(test::writeFile(QDir(folder()).filePath(QStringLiteral("a.bin")), "a"));
    QVERIFY(test::writeFile(QDir(folder()).filePath(QStringLiteral("b.bin")), "b"));
    auto store = makeStore();
    // "/." names the same folder in another way. The paths are compared once tidied, so this
    // succeeds without a move and leaves modelsDirectory() as it was written before.
    QVERIFY(store->moveModelsFolder(folder() + QStringLiteral("/.")).ok()); // the same folder
    QCOMPARE(store->modelsDirectory(), folder());

    const QString target = m_dir->filePath(QStringLiteral("Elsewhere"));
    QDir().mkpath(target);
    QVERIFY(test::writeFile(QDir(target).filePath(QStringLiteral("b.bin")), "other"));
    // Conflicts are looked for before the first file moves: b.bin is taken in the target, and
    // a.bin, which could have moved, is still in the old folder afterwards.
    QCOMPARE(store->moveModelsFolder(target).error(), LocalModelStoreError::make(LocalModelStoreError::Kind::RelocationConflict, QStringLiteral("b.bin")));
    QVERIFY(QFile::exists(QDir(folder()).filePath(QStringLiteral("a.bin"))));

    QVERIFY(QFile::remove(QDir(target).filePath(QStringLiteral("b.bin"))));
    QSignalSpy moved(store.get(), &LocalModelStore::modelsDirectoryChanged);
    QVERIFY(store->moveModelsFolder(target).ok());
    QCOMPARE(moved.count(), 1);
    QCOMPARE(m_defaults->stringValue(LocalModelStore::folderPathKey), QDir::cleanPath(target));
    QVERIFY(QFile::exists(QDir(target).filePath(QStringLiteral("a.bin"))));
    QVERIFY(!QFile::exists(QDir(folder()).filePath(QStringLiteral("a.bin"))));
    // The items were listed again after the move, so their paths point into the new folder and not
    // at files that are no longer there.
    QCOMPARE(QFileInfo(*store->availableModel(QStringLiteral("a"))->fileURL).absolutePath(), QDir::cleanPath(target));

    // The next launch finds the folder through the stored path.
    LocalModelStore::Config c;
    // No modelsFolder here, since a folder from the caller would win over the stored path that
    // this part is about.
    c.defaults = m_defaults.get();
    c.downloader = m_downloader.get();
    LocalModelStore again(c);
    QCOMPARE(again.modelsDirectory(), QDir::cleanPath(target));
}

// While a model downloads into the folder, nothing else may be added to it or move it: the
// refusal comes before any other check, and nothing is copied or moved.
void LocalModelStoreTest::aRunningDownloadHoldsImportAndMove()
{
    QDir().mkpath(folder());
    QVERIFY(test::writeFile(QDir(folder()).filePath(QStringLiteral("a.bin")), "lmgg a"));
    HeldDownloader downloader;
    downloader.body = m_body;
    downloader.hold = true;
    auto store = makeStore(&downloader);
    auto downloaded = test::start(store->download(testItem(*store), false));
    // Once `answer` is set the transfer is held, and the download stays active until the test
    // finishes it, however long the checks take.
    QTRY_VERIFY(downloader.answer);
    QVERIFY(store->isDownloading(QStringLiteral("ggml-test")));

    const LocalModelStoreError busy = LocalModelStoreError::make(LocalModelStoreError::Kind::DownloadsInProgress);
    const QString outside = m_dir->filePath(QStringLiteral("mine.bin"));
    QVERIFY(test::writeFile(outside, "lmgg model"));
    QVERIFY(test::writeFile(m_dir->filePath(QStringLiteral("x.gguf")), "lmgg model"));
    // This file would be refused for its ending too, as importRules shows. Getting the busy error
    // instead shows which check comes first.
    QCOMPARE(test::wait(store->importModel(m_dir->filePath(QStringLiteral("x.gguf")))).error(), busy);
    QCOMPARE(test::wait(store->importModel(outside)).error(), busy);
    QVERIFY(!QFile::exists(QDir(folder()).filePath(QStringLiteral("mine.bin"))));
    const QString target = m_dir->filePath(QStringLiteral("Elsewhere"));
    QCOMPARE(store->moveModelsFolder(target).error(), busy);
    QCOMPARE(store->modelsDirectory(), folder());
    QVERIFY(QFile::exists(QDir(folder()).filePath(QStringLiteral("a.bin"))));

    QTest::ignoreMessage(QtInfoMsg, "Cancelled the download of model ggml-test");
    store->cancelDownload(QStringLiteral("ggml-test"));
    // The cancel alone does not end this transfer, as its handlers do nothing; the download call
    // can return only after this.
    downloader.answer->finish();
    // The end of a download also waits on the manual clock, so the condition moves it by 100 ms
    // each time it is tried. A plain wait would stand still.
    QTRY_VERIFY([&] {
        m_clock->advance(std::chrono::milliseconds(100));
        return downloaded->has_value();
    }());
    QVERIFY(!store->isDownloading(QStringLiteral("ggml-test")));
    // The same import that was refused above goes through, so the hold ends with the download.
    QVERIFY(test::wait(store->importModel(outside)).ok());
}

void LocalModelStoreTest::deletingTheSelectedModelClearsIt()
{
    QDir().mkpath(folder());
    QVERIFY(test::writeFile(QDir(folder()).filePath(QStringLiteral("a.bin")), "a"));
    auto store = makeStore();
    const auto a = *store->availableModel(QStringLiteral("a"));
    QVERIFY(store->select(a).ok());
    QCOMPARE(m_defaults->stringValue(LocalModelStore::selectedModelKey), QStringLiteral("a"));
    QVERIFY(store->deleteModel(a).ok());
    // The key is removed and not blanked, so the next launch sees no earlier choice and does not
    // report one as lost.
    QVERIFY(!m_defaults->contains(LocalModelStore::selectedModelKey));
    QVERIFY(!store->selectedModel());
}

void LocalModelStoreTest::selectionIssues()
{
    QDir().mkpath(folder());
    QVERIFY(test::writeFile(QDir(folder()).filePath(QStringLiteral("a.bin")), "a"));
    auto store = makeStore();
    m_defaults->setValue(LocalModelStore::selectedModelKey, QStringLiteral("ggml-base"));
    store = makeStore();
    // The stored choice ggml-base is in the catalogue but has no file. With exactly one downloaded
    // model the store uses that one and raises no issue.
    QCOMPARE(store->selectedModel()->name, QStringLiteral("a")); // the only downloaded model
    QVERIFY(!store->selectionIssue());

    QVERIFY(test::writeFile(QDir(folder()).filePath(QStringLiteral("b.bin")), "b"));
    store->refreshAvailableModels();
    // With a second file there is no single model to fall back to, so the issue appears now. It
    // still names ggml-base, so using a.bin above did not overwrite the stored choice.
    const auto issue = store->selectionIssue();
    QCOMPARE(issue->kind, LocalModelStore::SelectionIssueKind::InvalidPersistedSelection);
    QCOMPARE(issue->downloadedModelCount, 2);
    QCOMPARE(issue->alertMessage(),
             QStringLiteral("\u201cggml-base\u201d is no longer in your models folder. Choose another in Settings \u203a Speech Model."));
    QCOMPARE(issue->logDescription(), QStringLiteral("invalid-persisted-selection previous=ggml-base downloaded=2"));
    // An imported model is named after its file, which may hold a percent sign and a digit.
    const LocalModelStore::SelectionIssue percent{LocalModelStore::SelectionIssueKind::InvalidPersistedSelection,
                                                  QStringLiteral("take%1"), 0};
    // Filling the text with one arg() call after another would go wrong here: the %1 brought in by
    // the name would be replaced by the next value, giving "take0" and leaving the real place for
    // the count unfilled.
    QCOMPARE(percent.logDescription(), QStringLiteral("invalid-persisted-selection previous=take%1 downloaded=0"));
    // The store lists this model, but it has no file; being listed is not enough to be selected.
    QCOMPARE(store->select(*store->availableModel(QStringLiteral("ggml-base.en"))).error().kind,
             LocalModelStoreError::Kind::InvalidModelSelection);

    // With no earlier choice stored, the same two files give another kind of issue: there is
    // nothing to report as lost, just a choice to make.
    m_defaults->remove(LocalModelStore::selectedModelKey);
    store = makeStore();
    QCOMPARE(store->selectionIssue()->kind, LocalModelStore::SelectionIssueKind::MultipleDownloadedModels);
}

void LocalModelStoreTest::downloadsWithProgressAndSelectionRequest()
{
    auto store = makeStore();
    QList<ModelDownloadState> states;
    connect(store.get(), &LocalModelStore::downloadStatesChanged, this, [&] {
        if (auto s = store->downloadState(QStringLiteral("ggml-test")))
            states << *s;
    });
    // The clock has to move for this even though the server answers at once, because the
    // download's end waits on it.
    const auto result = waitAdvancing(store->download(testItem(*store), true));
    QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().errorDescription()));
    QVERIFY(result.value().isDownloaded());
    // The store asks for the selection here and does not make it: the name is left as a request
    // because the call passed true.
    QCOMPARE(store->selectionRequest(), std::optional<QString>(QStringLiteral("ggml-test")));
    QVERIFY(!states.isEmpty());
    // The full progress is announced while the state still exists. It is gone by the time the call
    // returns, as the next check shows.
    QCOMPARE(states.last().progress, 1.0);
    QVERIFY(!store->isDownloading(QStringLiteral("ggml-test")));
    QVERIFY(!store->journalEntry(QStringLiteral("ggml-test")));
    // waitAdvancing keeps the result in an optional, which cannot hold void, so the task is made
    // to end in a bool. Journal writes run in the background, and the file can be looked at only
    // after they are flushed.
    waitAdvancing(store->flushJournalWrites().then([] { return true; }));
    QVERIFY(!QFile::exists(m_journal->journalPath()));
    // Already downloaded: returned at once.
    QVERIFY(waitAdvancing(store->download(testItem(*store), false)).ok());
    // Counts for both calls: the first made the one request, and the second found the file in the
    // folder and asked the server for nothing.
    QCOMPARE(m_server->requests, 1);
}

// Both callers get the installed model, not one of them an emptied result.
void LocalModelStoreTest::aSecondCallerJoinsTheRunningDownload()
{
    auto store = makeStore();
    auto first = test::start(store->download(testItem(*store), false));
    auto second = test::start(store->download(testItem(*store), false));
    // Written out because waitAdvancing drives a single task, and neither of these may be waited
    // for alone if the test is to see both ends.
    while (!first->has_value() || !second->has_value()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        m_clock->advance(std::chrono::milliseconds(100));
    }
    for (const auto *slot : {first.get(), second.get()}) {
        QVERIFY((*slot)->ok());
        QCOMPARE((*slot)->value().name, QStringLiteral("ggml-test"));
        QVERIFY((*slot)->value().isDownloaded());
    }
    QCOMPARE(m_server->requests, 1);
}

void LocalModelStoreTest::wrongChecksumRestartsOnceThenFails()
{
    // Turns over one bit in the server's copy. The length stays right, so only the SHA-256 can
    // tell; m_body and m_sha are untouched.
    m_server->resources[QStringLiteral("ggml-test.bin")].body[100] ^= 1;
    auto store = makeStore();
    const auto result = waitAdvancing(store->download(testItem(*store), false));
    QCOMPARE(result.error().kind, LocalModelStoreError::Kind::ChecksumMismatch);
    // The store tries once more from the start, gets the same damaged bytes and gives up. The
    // expected two requests also rule out a resume loop.
    QCOMPARE(m_server->requests, 2);
    QVERIFY(!QFile::exists(QDir(folder()).filePath(QStringLiteral("ggml-test.bin"))));
    QCOMPARE(store->downloadFailures().value(QStringLiteral("ggml-test")).kind, LocalModelStoreError::Kind::ChecksumMismatch);
    // Unlike a lost connection, a wrong digest leaves no journal entry, so the next launch does
    // not take this download up again.
    QVERIFY(!store->journalEntry(QStringLiteral("ggml-test")));
}

void LocalModelStoreTest::wrongSizeRestartsOnceThenFails()
{
    WrongSizeDownloader wrong;
    auto store = makeStore(&wrong);
    const auto result = waitAdvancing(store->download(testItem(*store), false));
    // A wrong size is reported as a failed download and not as a checksum mismatch: it has its own
    // check, which does not need the digest.
    QCOMPARE(result.error().kind, LocalModelStoreError::Kind::DownloadFailed);
    QCOMPARE(wrong.transfers, 2);
    QVERIFY(!QFile::exists(QDir(folder()).filePath(QStringLiteral("ggml-test.bin"))));
    QVERIFY(!store->journalEntry(QStringLiteral("ggml-test")));
}

void LocalModelStoreTest::droppedConnectionReconnectsAndResumes()
{
    // The first answer breaks off after 716,800 of 2,097,152 bytes; the second request is then
    // served to its end.
    m_server->resources[QStringLiteral("ggml-test.bin")].dropAfter = 700 * 1024;
    auto store = makeStore();
    // Notes a phase only when it changes, since each progress report raises the signal again.
    QList<ModelDownloadState::Phase> phases;
    connect(store.get(), &LocalModelStore::downloadStatesChanged, this, [&] {
        if (auto s = store->downloadState(QStringLiteral("ggml-test")); s && (phases.isEmpty() || phases.last() != s->phase))
            phases << s->phase;
    });
    const auto result = waitAdvancing(store->download(testItem(*store), false));
    QVERIFY(result.ok());
    QCOMPARE(m_server->requests, 2);
    QVERIFY(m_server->rangeHeaders.last().startsWith("bytes="));
    QVERIFY(phases.contains(ModelDownloadState::Phase::Reconnecting));
    QVERIFY(phases.contains(ModelDownloadState::Phase::Resuming));
    QFile file(*result.value().fileURL);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == m_body);
}

// A connection that goes quiet without a reset: the stalled transfer is given up after the
// (here shortened) inactivity timeout and goes on from its bytes, not from zero.
void LocalModelStoreTest::stalledConnectionReconnectsAndResumes()
{
    // 2,097,152 / 1000 gives 2097 bytes, so the second request has to ask for "bytes=2097-". Even
    // so small a start has to be kept.
    const qint64 sent = m_body.size() / 1000;
    auto &served = m_server->resources[QStringLiteral("ggml-test.bin")];
    served.stallAfter = sent;
    served.stallCount = 1;
    // 300 ms of real time, since this timeout belongs to the network side; the store's wait before
    // it reconnects still follows the manual clock.
    NetworkModelDownloader quick(&m_network, 300);
    auto store = makeStore(&quick);
    QList<ModelDownloadState::Phase> phases;
    connect(store.get(), &LocalModelStore::downloadStatesChanged, this, [&] {
        if (auto s = store->downloadState(QStringLiteral("ggml-test"));
            s && (phases.isEmpty() || phases.last() != s->phase))
            phases << s->phase;
    });
    const auto result = waitAdvancing(store->download(testItem(*store), false));
    QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().errorDescription()));
    QCOMPARE(m_server->requests, 2);
    QCOMPARE(m_server->rangeHeaders.last(), "bytes=" + QByteArray::number(sent) + "-");
    QVERIFY(phases.contains(ModelDownloadState::Phase::Reconnecting));
    QFile file(*result.value().fileURL);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == m_body);
}

void LocalModelStoreTest::reconnectWaitsGrowUntilTheDownloadFails_data()
{
    QTest::addColumn<int>("progressAt");
    QTest::addColumn<QList<qint64>>("waits"); // seconds before each next transfer
    // Five waits stand between six transfers. The sixth loss finds no wait left and ends the
    // download.
    QTest::newRow("no progress: the sixth loss fails") << 0 << QList<qint64>{2, 5, 15, 30, 60};
    // Transfers 1 and 2 are lost without progress and are followed by 2 s and 5 s. Transfer 3
    // reports progress, so after it the waits begin again at 2 s and run through all five: seven
    // waits and eight transfers.
    QTest::newRow("progress starts the waits over") << 3 << QList<qint64>{2, 5, 2, 5, 15, 30, 60};
}

void LocalModelStoreTest::reconnectWaitsGrowUntilTheDownloadFails()
{
    QFETCH(int, progressAt);
    QFETCH(QList<qint64>, waits);
    DroppingDownloader dropping(*m_clock);
    dropping.progressAt = progressAt;
    auto store = makeStore(&dropping);
    const auto result = waitAdvancing(store->download(testItem(*store), false));
    QCOMPARE(result.error().kind, LocalModelStoreError::Kind::DownloadFailed);
    QVERIFY(store->downloadFailures().contains(QStringLiteral("ggml-test")));
    QList<qint64> waited;
    // Measured from the end of one transfer to the start of the next, then cut to whole seconds.
    // The clock moves in steps of 100 ms, so a wait can come out some tenths too long, but never
    // short.
    for (qsizetype i = 1; i < dropping.startedAt.size(); ++i)
        waited << std::chrono::duration_cast<std::chrono::seconds>(dropping.startedAt[i] - dropping.endedAt[i - 1]).count();
    QCOMPARE(waited, waits);
}

void LocalModelStoreTest::cancelDuringTheRetryWait()
{
    m_server->resources[QStringLiteral("ggml-test.bin")].dropAfter = 100 * 1024;
    auto store = makeStore();
    auto result = test::start(store->download(testItem(*store), false));
    // QTRY_VERIFY does not move the manual clock, so once the wait to reconnect has begun it
    // cannot run out before the cancel below.
    QTRY_VERIFY(store->downloadState(QStringLiteral("ggml-test")).has_value()
                && store->downloadState(QStringLiteral("ggml-test"))->phase == ModelDownloadState::Phase::Reconnecting);
    QTest::ignoreMessage(QtInfoMsg, "Cancelled the download of model ggml-test");
    store->cancelDownload(QStringLiteral("ggml-test"));
    // Still without moving the clock: the cancel itself ends the wait, and the call does not sit
    // out the rest of it.
    QTRY_VERIFY(result->has_value());
    QCOMPARE((*result)->error().kind, LocalModelStoreError::Kind::DownloadCancelled);
    QVERIFY(!store->journalEntry(QStringLiteral("ggml-test")));
    // A cancel is the user's wish and no failure, so nothing is kept for the interface to show as
    // one.
    QVERIFY(store->downloadFailures().isEmpty());
    QCOMPARE(m_server->requests, 1);
    // What the dropped transfer kept to resume from goes with it.
    QVERIFY(
        !QFile::exists(NetworkModelDownloader::partialPath(QDir(folder()).filePath(QStringLiteral("ggml-test.bin")))));
}

void LocalModelStoreTest::aWakeRetriesAtOnce_data()
{
    QTest::addColumn<bool>("stalled");
    QTest::newRow("a transfer the sleep left without a connection") << true;
    QTest::newRow("a download waiting to reconnect") << false;
}

// The machine wakes: a transfer whose connection went with the sleep waits neither for its
// inactivity timeout (as long here as the real one) nor does a download for the rest of its wait
// to reconnect (the clock is not moved): each goes on at once, from the bytes it has.
void LocalModelStoreTest::aWakeRetriesAtOnce()
{
    QFETCH(bool, stalled);
    auto &served = m_server->resources[QStringLiteral("ggml-test.bin")];
    // Both ways stop after a quarter, 524,288 bytes, and just once, so that the second request can
    // finish the file.
    if (stalled) {
        served.stallAfter = m_body.size() / 4;
        served.stallCount = 1;
    } else {
        served.dropAfter = m_body.size() / 4;
        served.dropCount = 1;
    }
    // A minute is far longer than the QTRY checks below wait, so if the second request comes at
    // all, the wake brought it and not the timeout.
    NetworkModelDownloader patient(&m_network, 60000);
    auto store = makeStore(&patient);
    auto result = test::start(store->download(testItem(*store), false));
    const auto state = [&] { return store->downloadState(QStringLiteral("ggml-test")); };
    // A quarter of the file is 0.25, the most the stalled transfer can reach, so 0.2 is passed
    // only when nearly all of it has arrived.
    if (stalled)
        QTRY_VERIFY(state() && state()->progress > 0.2);
    else
        QTRY_VERIFY(state() && state()->phase == ModelDownloadState::Phase::Reconnecting);
    QCOMPARE(m_server->requests, 1);
    store->retryAfterWake();
    // The next transfer starts with the clock where it was.
    QTRY_COMPARE(m_server->requests, 2);
    // The clock moves again for the finished download's last beat.
    QTRY_VERIFY([&] {
        m_clock->advance(std::chrono::milliseconds(100));
        return result->has_value();
    }());
    QVERIFY2((*result)->ok(), qPrintable((*result)->ok() ? QString() : (*result)->error().errorDescription()));
    QCOMPARE(m_server->requests, 2);
    // Both rows ask for "bytes=524288-": ending a stalled transfer on a wake keeps its bytes just
    // as a dropped connection does.
    QCOMPARE(m_server->rangeHeaders.last(), "bytes=" + QByteArray::number(m_body.size() / 4) + "-");
    QFile file(*(*result)->value().fileURL);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == m_body);
}

void LocalModelStoreTest::cancelDuringTheChecksumInstallsNothing_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("a finished transfer") << false;
    QTest::newRow("a file an earlier run left") << true;
}

// Every byte has arrived and the SHA-256 is being computed when the user presses Cancel: the
// check's end installs nothing, and the download ends as any cancelled one does.
void LocalModelStoreTest::cancelDuringTheChecksumInstallsNothing()
{
    QFETCH(bool, kept);
    HeldDownloader downloader;
    downloader.body = m_body;
    auto store = makeStore(&downloader);
    const QString model = QDir(folder()).filePath(QStringLiteral("ggml-test.bin"));
    // The hidden name under which a transfer's file waits for its check. Finding one, the store
    // computes its digest before it asks for any transfer, hence the 0 transfers expected below.
    // The folder exists because makeStore ran before.
    if (kept)
        test::writeFile(QDir(folder()).filePath(QStringLiteral(".ggml-test.bin.unverified")), m_body);
    // Has to be in place before the download starts. This downloader writes the file at once, so
    // the digest would otherwise be on the pool before the cancel.
    test::BackgroundPoolHold hold; // the digest waits behind it
    auto downloaded = test::start(store->download(testItem(*store), false));
    // The count is settled as soon as start() returns, because a transfer that is not held never
    // suspends.
    QCOMPARE(downloader.transfers, kept ? 0 : 1);
    QVERIFY(store->isDownloading(QStringLiteral("ggml-test")));
    QTest::ignoreMessage(QtInfoMsg, "Cancelled the download of model ggml-test");
    store->cancelDownload(QStringLiteral("ggml-test"));
    hold.release();
    QTRY_VERIFY([&] {
        m_clock->advance(std::chrono::milliseconds(100));
        return downloaded->has_value();
    }());
    QVERIFY2(!(*downloaded)->ok(), "installed despite the cancel");
    QCOMPARE((*downloaded)->error().kind, LocalModelStoreError::Kind::DownloadCancelled);
    QCOMPARE(downloader.transfers, kept ? 0 : 1);
    QVERIFY(!testItem(*store).isDownloaded());
    QVERIFY(!store->isDownloading(QStringLiteral("ggml-test")));
    QVERIFY(!store->journalEntry(QStringLiteral("ggml-test")));
    QVERIFY(store->downloadFailures().isEmpty());
    QVERIFY(!QFile::exists(model));
    // Covers hidden names too: the cancel also removes the unverified file, including one that an
    // earlier run had left.
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void LocalModelStoreTest::aComputerWithoutNetworkIsToldAtOnce_data()
{
    QTest::addColumn<bool>("desktopOffline");
    // With 0 the server is gone before the first request; with 1 it answers once, drops the
    // connection after 100 KiB and is then out of reach.
    QTest::addColumn<int>("answered"); // requests the server answers (dropping after some bytes) before it goes
    QTest::addColumn<bool>("reconnects");
    QTest::addColumn<QString>("failure");
    const QString offline =
        QStringLiteral("This computer seems to be offline. Connect to the internet, then try again.");
    // Offline from the start: said at once, while the waits go on for a connection.
    QTest::newRow("offline from the start") << true << 0 << true << offline;
    QTest::newRow("online, the server out of reach")
        << false << 0 << true
        << "The download server can’t be reached. Check your connection or proxy, then try again.";
    // A connection the server answered was lost: worth waiting for it to come back.
    QTest::newRow("offline after the server answered") << true << 1 << true << offline;
}

void LocalModelStoreTest::aComputerWithoutNetworkIsToldAtOnce()
{
    QFETCH(bool, desktopOffline);
    QFETCH(int, answered);
    m_server->resources[QStringLiteral("ggml-test.bin")].dropAfter = 100 * 1024;
    m_server->answersBeforeLeaving = answered;
    // The third argument stands in for the desktop's own word on the network. It only says whether
    // the computer is offline; whether the server can be reached is settled by the requests.
    NetworkModelDownloader downloader(&m_network, 5000, [desktopOffline] { return desktopOffline; });
    auto store = makeStore(&downloader);
    // After makeStore, which still needs the server's address for the catalogue entry.
    if (answered == 0)
        m_server->leave();
    QList<ModelDownloadState::Phase> phases;
    std::optional<bool> firstWaitOffline; // whether the first wait said "offline"
    connect(store.get(), &LocalModelStore::downloadStatesChanged, this, [&] {
        if (auto s = store->downloadState(QStringLiteral("ggml-test"));
            s && (phases.isEmpty() || phases.last() != s->phase)) {
            phases << s->phase;
            if (s->phase == ModelDownloadState::Phase::Reconnecting && !firstWaitOffline)
                firstWaitOffline = s->offline;
        }
    });
    const auto result = waitAdvancing(store->download(testItem(*store), true));
    QTEST(phases.contains(ModelDownloadState::Phase::Reconnecting), "reconnects");
    // Only the first row says "offline" in its first wait. In the third the server had answered
    // before the loss, so the first wait is an ordinary reconnect, although the final text names
    // the network there too.
    QCOMPARE(firstWaitOffline.value_or(false), desktopOffline && answered == 0);
    QCOMPARE(result.error().kind, LocalModelStoreError::Kind::DownloadFailed);
    QTEST(store->downloadFailures().value(QStringLiteral("ggml-test")).userMessage(), "failure");
    // Kept with what it had, to be taken up at the next launch.
    const auto entry = store->journalEntry(QStringLiteral("ggml-test"));
    QVERIFY(entry && entry->selectsWhenDone);
    // The entry has to be on disk before the store goes, since the next store learns of the
    // download from the journal file alone.
    waitAdvancing(store->flushJournalWrites().then([] { return true; }));
    store.reset();
    auto next = makeStore(&downloader);
    const auto resume = waitAdvancing(next->downloadsToResume(m_clock->wallNow().addSecs(60)));
    QCOMPARE(resume.size(), size_t(1));
    QVERIFY(resume.front().second.selectsWhenDone);
}

// A download that failed (here: every connection drops with nothing sent) stays in the journal
// and the next launch takes it up again, as one a quit interrupted: started from the settings
// (it never selects), or from onboarding with a model the user brought in since, which stays
// the one in use.
void LocalModelStoreTest::aFailedDownloadIsTakenUpAtTheNextLaunch_data()
{
    QTest::addColumn<bool>("selectWhenDone");
    QTest::addColumn<bool>("importsOwnModel");
    QTest::addColumn<QString>("inUse");
    QTest::newRow("started from the settings") << false << false << QStringLiteral("ggml-test");
    QTest::newRow("the user's own model meanwhile") << true << true << QStringLiteral("mine");
}

void LocalModelStoreTest::aFailedDownloadIsTakenUpAtTheNextLaunch()
{
    QFETCH(bool, selectWhenDone);
    QFETCH(bool, importsOwnModel);
    auto &served = m_server->resources[QStringLiteral("ggml-test.bin")];
    // Nothing is sent before each drop, and the count is far above the number of tries, so the
    // download runs through all its waits without any progress and fails.
    served.dropAfter = 0;
    served.dropCount = 1000;
    {
        auto store = makeStore();
        const auto failed = waitAdvancing(store->download(testItem(*store), selectWhenDone));
        QCOMPARE(failed.error().kind, LocalModelStoreError::Kind::DownloadFailed);
        // A download that ran out of tries keeps its entry, in contrast to one refused for its
        // status, size or digest.
        QVERIFY(store->journalEntry(QStringLiteral("ggml-test")));
        QVERIFY(!store->selectionRequest());
        if (importsOwnModel) {
            const QString mine = m_dir->filePath(QStringLiteral("mine.bin"));
            QVERIFY(test::writeFile(mine, "lmgg model"));
            const auto imported = test::wait(store->importModel(mine));
            QVERIFY(imported.ok());
            QVERIFY(store->select(imported.value()).ok());
        }
        waitAdvancing(store->flushJournalWrites().then([] { return true; }));
    }
    // The server now sends the file whole. `served` still refers to the same resource, as none was
    // added or removed since.
    served.dropCount = 0;
    auto store = makeStore();
    const auto resume = waitAdvancing(store->downloadsToResume(m_clock->wallNow().addSecs(3600)));
    QCOMPARE(resume.size(), size_t(1));
    const auto &[item, entry] = resume.front();
    QCOMPARE(item.name, QStringLiteral("ggml-test"));
    // Counted by downloadsToResume itself: this is the first launch that takes the download up.
    QCOMPARE(entry.launchAttempts, int64_t(1));
    // Neither selects: one never did, the other gave way to the user's own model.
    QVERIFY(!entry.selectsWhenDone);

    // Passing the entry makes this the same download going on, and the flag read from it keeps the
    // earlier decision about the selection.
    QVERIFY(waitAdvancing(store->download(item, entry.selectsWhenDone, entry)).ok());
    QVERIFY(!store->selectionRequest());
    // In the first row ggml-test is in use although nothing requested it, because it is the only
    // downloaded model. In the second, the model the user selected stays.
    QTEST(store->selectedModel()->name, "inUse");
    QVERIFY(!store->journalEntry(QStringLiteral("ggml-test")));
}

// A download interrupted by a quit may go on at the next launch, but a model chosen while it
// ran stays the selection.
void LocalModelStoreTest::aModelChosenMeanwhileKeepsTheSelection()
{
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(test::writeFile(QDir(folder()).filePath(QStringLiteral("mine.bin")), "lmgg model"));
    // The transfer stops after 512 KiB and stays open, which leaves time to choose another model
    // while the download is still running.
    m_server->resources[QStringLiteral("ggml-test.bin")].stallAfter = 512 * 1024;
    {
        auto store = makeStore();
        auto result = test::start(store->download(testItem(*store), true));
        QTRY_VERIFY(store->downloadState(QStringLiteral("ggml-test"))
                    && store->downloadState(QStringLiteral("ggml-test"))->progress > 0);
        // The choice is made before the pause. It is what turns selectsWhenDone off, although the
        // download was started with true.
        QVERIFY(store->select(*store->availableModel(QStringLiteral("mine"))).ok());
        waitAdvancing(store->pauseDownloadsForTermination().then([] { return true; }));
        QTRY_VERIFY(result->has_value());
    }
    auto store = makeStore();
    const auto resume = waitAdvancing(store->downloadsToResume(m_clock->wallNow().addSecs(60)));
    QCOMPARE(resume.size(), size_t(1));
    QVERIFY(!resume.front().second.selectsWhenDone);
}

void LocalModelStoreTest::httpStatusFailsAndForgetsTheJournal()
{
    m_server->resources[QStringLiteral("ggml-test.bin")].status = 500;
    auto store = makeStore();
    const auto result = waitAdvancing(store->download(testItem(*store), false));
    QCOMPARE(result.error().kind, LocalModelStoreError::Kind::DownloadFailed);
    QCOMPARE(store->downloadFailures().value(QStringLiteral("ggml-test")).kind, LocalModelStoreError::Kind::DownloadFailed);
    // A status of 500 ends the download for good, and nothing is left for the next launch; a lost
    // connection keeps its entry.
    QVERIFY(!store->journalEntry(QStringLiteral("ggml-test")));
}

void LocalModelStoreTest::pausedAtQuitResumesAtTheNextLaunch()
{
    // Half of the file arrives and the connection then stays silent, so the pause meets a transfer
    // that has bytes worth keeping.
    m_server->resources[QStringLiteral("ggml-test.bin")].stallAfter = 1024 * 1024;
    {
        auto store = makeStore();
        auto result = test::start(store->download(testItem(*store), true));
        QTRY_VERIFY(store->downloadState(QStringLiteral("ggml-test")).has_value()
                    && store->downloadState(QStringLiteral("ggml-test"))->progress > 0);
        QTest::qWait(100); // the server sends 1 MiB, then stalls
        QTest::ignoreMessage(QtInfoMsg, "Paused the download of model ggml-test to resume it (resumable: true)");
        waitAdvancing(store->pauseDownloadsForTermination().then([] { return true; }));
        QTRY_VERIFY(result->has_value());
        // The caller sees a pause as a cancel. What tells the two apart is on disk: the journal
        // and the resume data are both kept.
        QCOMPARE((*result)->error().kind, LocalModelStoreError::Kind::DownloadCancelled);
        QVERIFY(QFile::exists(m_journal->journalPath()));
        QVERIFY(QFile::exists(m_journal->resumeDataPath(QStringLiteral("ggml-test"))));
    }
    // A negative value turns the stall off, so that the rest can be sent.
    m_server->resources[QStringLiteral("ggml-test.bin")].stallAfter = -1;
    auto store = makeStore();
    const auto resume = waitAdvancing(store->downloadsToResume(m_clock->wallNow().addSecs(3600)));
    QCOMPARE(resume.size(), size_t(1));
    const auto &[item, entry] = resume.front();
    QCOMPARE(entry.launchAttempts, 1);
    // Nothing was selected meanwhile, so the wish to select the model survives the quit, unlike in
    // aModelChosenMeanwhileKeepsTheSelection.
    QVERIFY(entry.selectsWhenDone);
    QVERIFY(entry.bytesReceived > 0);
    const auto result = waitAdvancing(store->download(item, entry.selectsWhenDone, entry));
    QVERIFY(result.ok());
    // The range header shows that the second run asked for the rest of the file and did not begin
    // again.
    QVERIFY(m_server->rangeHeaders.last().startsWith("bytes="));
    QFile file(*result.value().fileURL);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == m_body);
    // The resume data is removed by a background write as well, so it is flushed before the file
    // is looked for.
    waitAdvancing(store->flushJournalWrites().then([] { return true; }));
    QVERIFY(!QFile::exists(m_journal->resumeDataPath(QStringLiteral("ggml-test"))));
}

void LocalModelStoreTest::errorTexts()
{
    const auto e = LocalModelStoreError::make(LocalModelStoreError::Kind::RelocationFailed, QStringLiteral("Permission denied"));
    QCOMPARE(e.errorDescription(), QStringLiteral("Quillhaven could not move the managed models folder. Permission denied"));
    QCOMPARE(e.userMessage(), QStringLiteral("The models folder could not be moved. Check that the destination is writable."));
    // NaN is not equal to itself, and the comparison of states passes that on: two states with an
    // undefined progress count as different, even if everything else agrees.
    QVERIFY(!(ModelDownloadState{std::nan(""), ModelDownloadState::Phase::Downloading}
              == ModelDownloadState{std::nan(""), ModelDownloadState::Phase::Downloading}));
}

// Each error's log text and the user's text, payload before or after as each case has it: the
// user's text is what the settings pane and the error alert show word for word.
void LocalModelStoreTest::everyErrorSaysItsTwoTexts_data()
{
    using K = LocalModelStoreError::Kind;
    // The kind travels as an int, which Qt Test can store and print without the enum being
    // declared to the meta-type system; the test casts it back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("message");
    QTest::newRow("unavailable model") << int(K::UnavailableModel) << "Base"
                                       << "Base is no longer available in the models folder."
                                       << "Base is no longer available. Try re-downloading it.";
    QTest::newRow("model already exists") << int(K::ModelAlreadyExists) << "ggml-base.bin"
                                          << "ggml-base.bin already exists in the managed models folder."
                                          << "ggml-base.bin already exists in the models folder.";
    QTest::newRow("relocation conflict") << int(K::RelocationConflict) << "ggml-base.bin"
                                         << "ggml-base.bin already exists in the selected models folder."
                                         << "ggml-base.bin already exists in the selected folder.";
    QTest::newRow("relocation failed, payload only in the log") << int(K::RelocationFailed) << "No space left on device"
        << "Quillhaven could not move the managed models folder. No space left on device"
        << "The models folder could not be moved. Check that the destination is writable.";
    QTest::newRow("invalid selection") << int(K::InvalidModelSelection) << ""
                                       << "Only downloaded models can be selected."
                                       << "Only downloaded models can be selected.";
    QTest::newRow("import requires binary, backquotes in the log") << int(K::ImportRequiresBinary) << ""
        << "Quillhaven can only import Whisper `.bin` files."
        << "Only Whisper .bin files can be imported.";
    QTest::newRow("built-in model required") << int(K::BuiltInModelRequired) << ""
                                             << "Only built-in catalog models can be downloaded."
                                             << "Only built-in catalog models can be downloaded.";
    QTest::newRow("downloads in progress") << int(K::DownloadsInProgress) << ""
        << "Finish active model downloads before changing the models folder or importing another model."
        << "Wait for active model downloads to finish before changing the models folder or importing another model.";
    QTest::newRow("download failed, cause unknown") << int(K::DownloadFailed) << ""
                                                    << "Quillhaven could not download the selected model."
                                                    << "The model could not be downloaded. Check your internet connection.";
    QTest::newRow("download cancelled") << int(K::DownloadCancelled) << ""
                                        << "The model download was canceled."
                                        << "The download was canceled.";
}

void LocalModelStoreTest::everyErrorSaysItsTwoTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, payload);
    QFETCH(QString, description);
    QFETCH(QString, message);
    const auto error = LocalModelStoreError::make(LocalModelStoreError::Kind(kind), payload);
    QCOMPARE(error.errorDescription(), description);
    QCOMPARE(error.userMessage(), message);
}

void LocalModelStoreTest::mirrorAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("base"); // empty: ignored

    // The address gains a slash at its end. Without it, a name resolved against the address would
    // replace "models" and not be placed below it.
    QTest::newRow("IPv4 loopback") << "http://127.0.0.1:8080/models" << "http://127.0.0.1:8080/models/";
    QTest::newRow("IPv6 loopback") << "http://[::1]:9/m/" << "http://[::1]:9/m/";
    QTest::newRow("localhost over https") << "https://localhost/" << "https://localhost/";
    QTest::newRow("another host") << "https://models.example.com/" << "";
    QTest::newRow("a LAN address") << "http://192.168.1.4/" << "";
    QTest::newRow("localhost as a subdomain") << "http://localhost.example.com/" << "";
    // Everything before the @ is user info, so the host is example.com. A check on the text's
    // beginning would take this for loopback.
    QTest::newRow("loopback as user info") << "http://127.0.0.1@example.com/" << "";
    QTest::newRow("ftp") << "ftp://127.0.0.1/" << "";
    QTest::newRow("file") << "file:///tmp/models/" << "";
    QTest::newRow("no scheme") << "127.0.0.1:8080" << "";
}

void LocalModelStoreTest::mirrorAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, base);
    const auto mirror = SpeechModelMirror::fromAddress(address);
    // An address that is ignored gives no mirror, which is turned into the empty text of the data
    // row.
    QCOMPARE(mirror ? mirror->baseURL.toString() : QString(), base);

    qputenv(SpeechModelMirror::environmentKey, address.toUtf8());
    const auto fromEnvironment = SpeechModelMirror::fromEnvironment();
    // Unset before the comparison, because a failed QCOMPARE leaves the function and would pass
    // the address on to later tests.
    qunsetenv(SpeechModelMirror::environmentKey);
    QCOMPARE(fromEnvironment ? fromEnvironment->baseURL.toString() : QString(), base);
}

SpeechModelMirror LocalModelStoreTest::serveMirror(const QByteArray &body, const QByteArray &indexEntry)
{
    m_server->resources.insert(QStringLiteral("mirror/ggml-test.bin"), {body});
    // The index always lists ggml-base first. With an empty indexEntry it is therefore still valid
    // and not empty, and ggml-test is simply not in it, which is the "unlisted" case.
    m_server->resources.insert(QStringLiteral("mirror/index.json"),
                               {"{\"models\": [{\"name\": \"ggml-base\", \"bytes\": 1, \"sha256\": \"" + QByteArray(64, '0')
                                + "\"}" + (indexEntry.isEmpty() ? QByteArray() : ", " + indexEntry) + "]}"});
    // Dereferenced unchecked: the test server is reached through a loopback address, the only kind
    // of host that fromAddress accepts.
    return *SpeechModelMirror::fromAddress(m_server->url(QStringLiteral("mirror/")).toString());
}

// The mirror's file differs from the catalogue's: it installs because the mirror's size and
// SHA-256 replace the pinned ones, and the catalogue's own address is never asked.
void LocalModelStoreTest::downloadsFromTheMirror()
{
    // 100,000 bytes with one bit turned, so neither the size nor the digest agrees with the
    // catalogue entry made from m_body.
    QByteArray body = m_body.left(100000);
    body[5] ^= 1;
    const QByteArray sha = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    // The digest is written in capitals while toHex() gives small letters, so the install below
    // also shows that the case of the digits does not matter.
    const auto mirror = serveMirror(body, "{\"name\": \"ggml-test\", \"bytes\": 100000, \"sha256\": \"" + sha.toUpper() + "\"}");
    // With the catalogue's own file gone from the server, a store that asked there would get no
    // model.
    m_server->resources.remove(QStringLiteral("ggml-test.bin"));
    auto store = makeStore(nullptr, mirror);
    const auto result = waitAdvancing(store->download(testItem(*store), true));
    QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().errorDescription()));
    QFile file(*result.value().fileURL);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == body);
    QCOMPARE(m_server->requests, 2); // the index, then the file
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ggml-test.bin")});
}

void LocalModelStoreTest::aMirrorThatCannotVouchForTheFileFails_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("kind");

    QTest::newRow("wrong SHA-256") << "wrong" << int(LocalModelStoreError::Kind::ChecksumMismatch);
    QTest::newRow("SHA-256 too short") << "short" << int(LocalModelStoreError::Kind::DownloadFailed);
    QTest::newRow("no SHA-256") << "none" << int(LocalModelStoreError::Kind::DownloadFailed);
    QTest::newRow("model not listed") << "unlisted" << int(LocalModelStoreError::Kind::DownloadFailed);
    QTest::newRow("no index") << "no index" << int(LocalModelStoreError::Kind::DownloadFailed);
}

void LocalModelStoreTest::aMirrorThatCannotVouchForTheFileFails()
{
    QFETCH(QString, fault);
    QFETCH(int, kind);
    QByteArray digest = m_sha;
    // Changes the first digit to another valid one. The digest still has 64 digits, so the index
    // is accepted and the mismatch shows only after the file was downloaded. With "short" 63
    // digits remain, and the entry itself is refused as a failed download.
    if (fault == QLatin1String("wrong"))
        digest[0] = digest[0] == '0' ? '1' : '0';
    else if (fault == QLatin1String("short"))
        digest.chop(1);
    QByteArray entry = "{\"name\": \"ggml-test\", \"bytes\": " + QByteArray::number(m_body.size());
    if (fault != QLatin1String("none"))
        entry += ", \"sha256\": \"" + digest + "\"";
    entry += "}";
    const auto mirror = serveMirror(m_body, fault == QLatin1String("unlisted") ? QByteArray() : entry);
    if (fault == QLatin1String("no index"))
        m_server->resources.remove(QStringLiteral("mirror/index.json"));
    auto store = makeStore(nullptr, mirror);
    const auto result = waitAdvancing(store->download(testItem(*store), false));
    QVERIFY(!result.ok());
    QCOMPARE(int(result.error().kind), kind);
    QCOMPARE(int(store->downloadFailures().value(QStringLiteral("ggml-test")).kind), kind);
    QVERIFY(!store->journalEntry(QStringLiteral("ggml-test")));
    // No row leaves a file behind, not even a hidden one waiting for its check.
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void LocalModelStoreTest::aStoreThatGoesLeavesWhatWaitedToEnd_data()
{
    QTest::addColumn<QString>("waitingFor");
    QTest::newRow("the resume data of a download") << QStringLiteral("resume data");
    QTest::newRow("the digest of a downloaded model") << QStringLiteral("digest");
    QTest::newRow("the journal at the launch") << QStringLiteral("journal");
    QTest::newRow("a pause for the quit") << QStringLiteral("pause");
}

// The store goes (the application quits) while one of its calls waits for a file read, the pool
// or a transfer: that answers later, and the call ends then without touching the store that went.
// A file read is held by a FIFO in the file's place, the pool by work that fills it.
void LocalModelStoreTest::aStoreThatGoesLeavesWhatWaitedToEnd()
{
    QFETCH(QString, waitingFor);
    HeldDownloader downloader;
    downloader.body = m_body;
    // Only the pause needs a transfer that stays open. In the other rows the store waits before
    // the transfer or after it.
    downloader.hold = waitingFor == QLatin1String("pause");
    auto store = makeStore(&downloader);
    const QString fifo = waitingFor == QLatin1String("journal") ? m_journal->journalPath()
                                                                 : m_journal->resumeDataPath(QStringLiteral("ggml-test"));
    // A read of a FIFO waits until someone writes to it and closes it, so it stands for a slow
    // disk that the test can let go at a chosen moment. The folder is made by hand because no
    // journal was written yet.
    if (waitingFor == QLatin1String("resume data") || waitingFor == QLatin1String("journal")) {
        QVERIFY(QDir().mkpath(m_journal->directory()));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }
    // Optional, since a hold in the other rows would also stop the file reads they are about.
    std::optional<test::BackgroundPoolHold> hold;
    if (waitingFor == QLatin1String("digest"))
        hold.emplace();

    // The results live in shared slots outside the store, so a call that ends after the store has
    // gone still has a place to put its answer, and the test can read it there.
    std::shared_ptr<std::optional<LocalModelStore::ItemResult>> downloaded;
    std::shared_ptr<std::optional<std::vector<std::pair<LocalModelItem, ModelDownloadJournal::Entry>>>> resumable;
    std::shared_ptr<bool> paused;
    if (waitingFor == QLatin1String("journal")) {
        resumable = test::start(store->downloadsToResume(m_clock->wallNow()));
    } else {
        // The entry claims 1024 received bytes, so the download looks for its resume data before
        // it starts a transfer. In the first row that read meets the FIFO.
        const QDateTime now = m_clock->wallNow();
        downloaded = test::start(store->download(
            testItem(*store), false, ModelDownloadJournal::Entry{QStringLiteral("ggml-test"), now, now, false, 0, 1024, m_body.size()}));
    }
    if (waitingFor == QLatin1String("pause")) {
        QTRY_VERIFY(downloader.control);
        paused = test::startVoid(store->pauseDownloadsForTermination());
    }

    // The point of the test: the call is still waiting when the store is destroyed. What it waits
    // for is released only after this, so its continuation runs without a store.
    store.reset();
    if (hold)
        hold->release();
    if (waitingFor == QLatin1String("resume data"))
        QVERIFY(feedFifo(fifo, "kept bytes"));
    // Feeds no bytes; the reader gets an empty journal when the FIFO is closed, and the call has
    // to end with an empty list.
    if (waitingFor == QLatin1String("journal"))
        QVERIFY(feedFifo(fifo, {}));
    if (waitingFor == QLatin1String("pause")) {
        // The pause is answered before the transfer ends, so the bytes to resume from are there
        // when the transfer's end is handled.
        downloader.control->finishPause(QByteArray("kept bytes"));
        downloader.answer->finish();
        QTRY_VERIFY(*paused);
        // What the pause kept is written all the same (the journal last, with what was received),
        // and the next launch goes on from it.
        const auto received = [&] {
            QFile file(m_journal->journalPath());
            const auto journal = file.open(QIODevice::ReadOnly) ? ModelDownloadJournal::decode(file.readAll()) : std::nullopt;
            return journal && journal->entries.size() == 1 ? journal->entries.front().bytesReceived : 0;
        };
        // Waited for because the store that asked for the write is gone and cannot be flushed. The
        // file is read anew at each try; one that cannot be opened or decoded yet counts as 0.
        QTRY_VERIFY(received() > 0);
        // Lets the next launch's transfer complete; it still notes its resume data first.
        downloader.hold = false;
        auto next = makeStore(&downloader);
        const auto resume = waitAdvancing(next->downloadsToResume(m_clock->wallNow()));
        QCOMPARE(resume.size(), size_t(1));
        QVERIFY(waitAdvancing(next->download(resume.front().first, false, resume.front().second)).ok());
        QCOMPARE(downloader.resumedFrom, std::optional(QByteArray("kept bytes")));
    }
    // Only the slot that this row started is set, so the two checks at the end apply by row.
    if (downloaded) {
        QTRY_VERIFY(downloaded->has_value());
        QCOMPARE((*downloaded)->error().kind, LocalModelStoreError::Kind::DownloadCancelled);
    }
    if (resumable) {
        QTRY_VERIFY(resumable->has_value());
        QVERIFY((*resumable)->empty());
    }
}

void LocalModelStoreTest::aQuitDuringTheChecksumLeavesNoModelToTrust_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("the kept file is whole") << false;
    QTest::newRow("the kept file is damaged meanwhile") << true;
}

// The application quits while a finished transfer's SHA-256 is computed: the file it leaves is not
// the model's, and the next launch neither lists it as downloaded nor hands it to dictation. It
// checks the kept file first, and downloads again only one that fails.
void LocalModelStoreTest::aQuitDuringTheChecksumLeavesNoModelToTrust()
{
    QFETCH(bool, damaged);
    HeldDownloader downloader;
    downloader.body = m_body;
    const QString model = QDir(folder()).filePath(QStringLiteral("ggml-test.bin"));
    {
        auto store = makeStore(&downloader);
        test::BackgroundPoolHold hold; // the digest waits behind it
        auto downloaded = test::start(store->download(testItem(*store), true));
        QCOMPARE(downloader.transfers, 1);
        // The journal has to be on disk before the quit, or the next launch would not know that
        // there is a download to take up.
        waitAdvancing(store->flushJournalWrites().then([] { return true; }));
        // The store goes while the digest is still held back, and the pool is released afterwards,
        // so the digest ends with no store to install the file.
        store.reset();
        hold.release();
        QTRY_VERIFY(downloaded->has_value());
    }
    QVERIFY(!QFile::exists(model));
    const QStringList kept = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
    // One file is left, under a name other than the model's; the test opens it by what the folder
    // lists and does not depend on that name.
    QCOMPARE(kept.size(), 1);
    if (damaged) {
        QFile file(QDir(folder()).filePath(kept.front()));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // One byte at offset 100 is overwritten and the length stays the same, so the damage can
        // be found only by computing the digest again.
        QVERIFY(file.seek(100));
        QCOMPARE(file.write("x"), qint64(1));
    }

    auto store = makeStore(&downloader);
    QVERIFY(!testItem(*store).isDownloaded());
    // This list is asked as well as the item, so a file that waits for its check is not handed out
    // by either way.
    QVERIFY(store->downloadedModelFiles().isEmpty());
    const auto resume = waitAdvancing(store->downloadsToResume(m_clock->wallNow()));
    QCOMPARE(resume.size(), size_t(1));
    const auto result = waitAdvancing(store->download(resume.front().first, resume.front().second.selectsWhenDone, resume.front().second));
    QVERIFY(result.ok());
    // A whole file passes its check and is installed without another transfer, so the count stays
    // at 1; the damaged one fails and costs a second.
    QCOMPARE(downloader.transfers, damaged ? 2 : 1);
    QFile file(model);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == m_body);
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ggml-test.bin")});
}

int main(int argc, char *argv[])
{
    // The fault layer has to be in the process from its start, so without it the program is
    // started anew with the same arguments and this run passes on its result. This comes before
    // the application object, so that nothing is set up twice.
    if (!test::WriteFaults::loaded())
        return test::WriteFaults::relaunch("tst_LocalModelStore", argc, argv);
    QCoreApplication app(argc, argv);
    LocalModelStoreTest test;
    // Part of what the ready-made Qt Test main macros do; a main written by hand has to ask for
    // it, so that test data is looked up relative to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_LocalModelStore.moc"

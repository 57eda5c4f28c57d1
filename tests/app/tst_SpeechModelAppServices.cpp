// Speech model downloads as the service root wires them, over a model mirror on this machine:
// what a relaunch does with a download that failed during onboarding while the user brought in
// a model file of their own; a models folder on a disk that fills.
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "speech/models/LocalModelStore.h"
#include "ui/onboarding/container/OnboardingDownloadStatus.h"
#include "ui/onboarding/services/LiveOnboardingServices.h"

#include "../meetings/SmallFilesystem.h"
#include "../support/BackgroundPoolHold.h"
#include "AiSettingsTestSupport.h"
#include "LocalHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;

namespace {
const QString kBalanced = QStringLiteral("ggml-large-v3-turbo-q5_0");
}

class tst_SpeechModelAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_files;
    ManualClock m_clock; // stops while the machine sleeps
    ManualClock m_boot;  // counts the time asleep
    std::unique_ptr<AppDefaults> m_defaults;
    test::LocalHttpServer m_mirror;

    std::unique_ptr<AppServices> launch()
    {
        AppPlatform platform;
        platform.clock = &m_clock;
        platform.bootClock = &m_boot;
        return std::make_unique<AppServices>(*m_defaults, false, platform);
    }

    // The main window on a first run, which shows onboarding over the services.
    std::unique_ptr<MainWindow> firstRunWindow(AppServices &root)
    {
        auto window = std::make_unique<MainWindow>(*m_defaults, nullptr, root.announcementCenter());
        window->setToastCenter(root.toasts());
        window->setServices(&root);
        return window;
    }

    // Runs the event loop with the clock moving on (retry waits pass) until `done` holds.
    template<typename Done>
    bool advanceUntil(Done done)
    {
        for (int i = 0; i < 20000 && !done(); ++i) {
            QTest::qWait(2); // the transfers take their real time
            m_clock.advance(std::chrono::milliseconds(100));
            m_boot.advance(std::chrono::milliseconds(100));
        }
        return done();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(test::useHomeWithoutServiceAddress(m_home));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")),
                                                   QStringLiteral("org.quillhaven.Tests"));
        // The built-in "Balanced" model comes from the mirror, held to the index's size and digest.
        const QByteArray model = QByteArray("lmgg") + QByteArray(256 * 1024, 'b');
        const QByteArray index =
            QJsonDocument(
                QJsonObject{
                    {QStringLiteral("models"),
                     QJsonArray{QJsonObject{
                         {QStringLiteral("name"), kBalanced},
                         {QStringLiteral("bytes"), model.size()},
                         {QStringLiteral("sha256"),
                          QString::fromLatin1(QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex())},
                     }}}})
                .toJson(QJsonDocument::Compact);
        m_mirror.resources.insert(QStringLiteral("models/index.json"), {index});
        m_mirror.resources.insert(QStringLiteral("models/%1.bin").arg(kBalanced), {model});
        qputenv("QUILLHAVEN_MODEL_MIRROR", m_mirror.url(QStringLiteral("models/")).toString().toUtf8());
    }

    // Onboarding's download of the model fails (every connection drops with nothing sent); the
    // user imports a model file instead and goes on. At the next launch, with the network
    // back, that download is taken up again and finishes, and the imported model stays the one
    // in use.
    void aDownloadThatFailedInOnboardingFinishesAfterARelaunch()
    {
        const QString mine = m_files.filePath(QStringLiteral("my-whisper.bin"));
        QFile file(mine);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("lmgg a model of my own");
        file.close();
        auto &served = m_mirror.resources[QStringLiteral("models/%1.bin").arg(kBalanced)];
        served.dropAfter = 0;
        served.dropCount = 100000;
        {
            auto services = launch();
            LocalModelStore *store = services->localModelStore();
            auto window = firstRunWindow(*services);
            auto *steps = window->findChild<LiveOnboardingServices *>();
            QVERIFY(window->showsOnboarding() && steps);
            steps->setModelFileChooser([mine](QWidget *) { return std::optional<QString>(mine); });
            steps->downloadModel(kBalanced);
            QVERIFY(advanceUntil([&] { return store->downloadFailures().contains(kBalanced); }));
            std::optional<OnboardingModelImport> imported;
            connect(steps, &OnboardingServices::modelFileImported, this, [&imported](const OnboardingModelImport &r) { imported = r; });
            QVERIFY(!steps->importModelFile(nullptr)); // copied in off the main thread
            QTRY_VERIFY(imported);
            QCOMPARE(imported->name, std::optional<QString>(QStringLiteral("my-whisper")));
            QCOMPARE(store->selectedModel()->name, QStringLiteral("my-whisper"));
            bool paused = false;
            services->modelStore()->pauseDownloadsForTermination([&paused] { paused = true; });
            QTRY_VERIFY(paused);
        }

        served.dropCount = 0;
        auto services = launch();
        LocalModelStore *store = services->localModelStore();
        QVERIFY(advanceUntil([&] {
            const auto model = store->availableModel(kBalanced);
            return model && model->isDownloaded() && !store->isDownloading(kBalanced);
        }));
        QVERIFY(!store->journalEntry(kBalanced));
        QCOMPARE(store->selectedModel()->name, QStringLiteral("my-whisper"));
        // The cases below download this model again into the same folder.
        QVERIFY(store->deleteModel(*store->availableModel(kBalanced)).ok());
        QCoro::waitFor(store->flushJournalWrites());
    }

    // While onboarding's download waits for the connection to come back, with nothing of it
    // received, the user's own model file is the way on: "Use a Model File…" takes it, the
    // waiting download gives way, and the file becomes the model in use.
    void aModelFileIsTakenWhileTheDownloadWaitsForAConnection()
    {
        const QString mine = m_files.filePath(QStringLiteral("my-offline-whisper.bin"));
        QFile file(mine);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("lmgg a model of my own");
        file.close();
        auto &served = m_mirror.resources[QStringLiteral("models/%1.bin").arg(kBalanced)];
        served.dropAfter = 0;
        served.dropCount = 100000;
        auto services = launch();
        LocalModelStore *store = services->localModelStore();
        auto window = firstRunWindow(*services);
        auto *steps = window->findChild<LiveOnboardingServices *>();
        QVERIFY(window->showsOnboarding() && steps);
        steps->setModelFileChooser([mine](QWidget *) { return std::optional<QString>(mine); });
        steps->downloadModel(kBalanced);
        const auto waiting = [&] {
            const auto state = store->downloadState(kBalanced);
            return state && state->phase == ModelDownloadState::Phase::Reconnecting;
        };
        QVERIFY(advanceUntil(waiting));
        std::optional<OnboardingModelImport> result;
        connect(steps, &OnboardingServices::modelFileImported, this, [&result](const OnboardingModelImport &r) { result = r; });
        if (const auto now = steps->importModelFile(nullptr))
            result = now;
        QTRY_VERIFY(result);
        QCOMPARE(result->name, std::optional<QString>(QStringLiteral("my-offline-whisper")));
        QVERIFY(!store->isDownloading(kBalanced));
        QCOMPARE(store->selectedModel()->name, QStringLiteral("my-offline-whisper"));
        served.dropCount = 0;
        QCoro::waitFor(store->flushJournalWrites());
    }

    // The models folder on a disk with room for a quarter of the model, and a server that
    // sends half of it and then goes quiet: the download stops at the write the disk refused
    // and says the disk is full. It does not wait for the quiet server to time out and then
    // try again as after a lost connection.
    void aDownloadOntoAFullDiskSaysSoAtOnce()
    {
        test::SmallFilesystem disk(64 * 1024);
        if (!disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        m_defaults->setValue(QStringLiteral("Quillhaven.ModelsFolderPath"), disk.path());
        auto &served = m_mirror.resources[QStringLiteral("models/%1.bin").arg(kBalanced)];
        served.dropCount = 0;
        served.stallAfter = 128 * 1024;
        served.stallCount = 1;
        const int requests = m_mirror.requests;
        {
            auto services = launch();
            LocalModelStore *store = services->localModelStore();
            QCOMPARE(store->modelsDirectory(), disk.path());
            auto window = firstRunWindow(*services);
            auto *steps = window->findChild<LiveOnboardingServices *>();
            QVERIFY(window->showsOnboarding() && steps);
            steps->downloadModel(kBalanced);
            QVERIFY(advanceUntil([&] { return store->downloadFailures().contains(kBalanced); }));
            QCOMPARE(store->downloadFailures().value(kBalanced).userMessage(),
                     QStringLiteral("The disk is full, so the download couldn’t be saved. Free up space and try again."));
            QCOMPARE(m_mirror.requests - requests, 2); // the mirror's index, then the model once
            QVERIFY(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
            QCoro::waitFor(store->flushJournalWrites());
        }
        served.stallAfter = -1;
        served.stallCount = -1;
        m_defaults->remove(QStringLiteral("Quillhaven.ModelsFolderPath"));
    }

    // The user cancels onboarding's download while the model that arrived is being checked: it
    // ends as cancelled, installing nothing, selecting nothing in place of the model in use, and
    // leaving no file of it.
    void aCancelDuringTheChecksumInstallsNothing()
    {
        auto services = launch();
        LocalModelStore *store = services->localModelStore();
        auto window = firstRunWindow(*services);
        auto *steps = window->findChild<LiveOnboardingServices *>();
        QVERIFY(window->showsOnboarding() && steps);
        const std::optional<QString> selected = store->selectedModel() ? std::optional(store->selectedModel()->name) : std::nullopt;
        const QString staged = QDir(store->modelsDirectory()).filePath(QStringLiteral(".%1.bin.unverified").arg(kBalanced));
        {
            test::BackgroundPoolHold hold; // the digest waits behind it
            steps->downloadModel(kBalanced);
            QVERIFY(advanceUntil([&] { return QFileInfo::exists(staged); }));
            steps->cancelModelDownload(kBalanced);
        }
        QVERIFY(advanceUntil([&] { return !store->isDownloading(kBalanced); }));
        QVERIFY(store->availableModel(kBalanced) && !store->availableModel(kBalanced)->isDownloaded());
        QVERIFY(!QFileInfo::exists(staged));
        QVERIFY(!store->journalEntry(kBalanced));
        QVERIFY(!store->downloadFailures().contains(kBalanced));
        QCOMPARE(store->selectedModel() ? std::optional(store->selectedModel()->name) : std::nullopt, selected);
        QCoro::waitFor(store->flushJournalWrites());
    }

    // Onboarding reads the store's models in the store's own order, so what it reports first of
    // two downloads or failures is what the store lists first; an imported file is marked as no
    // catalogue model, which the model step gives no row.
    void onboardingReadsTheModelsInTheStoresOrder()
    {
        const QString mine = m_files.filePath(QStringLiteral("listed-whisper.bin"));
        QFile file(mine);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("lmgg a model of my own");
        file.close();
        auto services = launch();
        LocalModelStore *store = services->localModelStore();
        std::optional<LocalModelStore::ItemResult> brought;
        [](QCoro::Task<LocalModelStore::ItemResult> importing, std::optional<LocalModelStore::ItemResult> &into) -> QCoro::Task<void> {
            into.emplace(co_await std::move(importing));
        }(store->importModel(mine), brought);
        QTRY_VERIFY(brought); // copied in off the main thread
        QVERIFY(*brought);
        auto window = firstRunWindow(*services);
        auto *steps = window->findChild<LiveOnboardingServices *>();
        QVERIFY(window->showsOnboarding() && steps);
        QStringList stored;
        QStringList imported;
        for (const LocalModelItem &item : store->availableModels()) {
            stored << item.name;
            if (item.source.kind != LocalModelItem::SourceKind::BuiltIn)
                imported << item.name;
        }
        QStringList read;
        QStringList notBuiltIn;
        for (const OnboardingModel &m : steps->speechModels()) {
            read << m.name;
            if (!m.builtIn)
                notBuiltIn << m.name;
        }
        QCOMPARE(read, stored);
        QVERIFY(imported.contains(QStringLiteral("listed-whisper")));
        QCOMPARE(notBuiltIn, imported);
        QCoro::waitFor(store->flushJournalWrites());
    }

    // A file of the user's being copied in during onboarding is told as an import wherever the
    // onboarding shows it, whatever it is called: it downloads nothing.
    void onboardingTellsAFileBeingCopiedInAsAnImport()
    {
        const QString mine = m_files.filePath(QStringLiteral("copied-whisper.bin"));
        QFile file(mine);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("lmgg a model of my own");
        file.close();
        auto services = launch();
        LocalModelStore *store = services->localModelStore();
        auto window = firstRunWindow(*services);
        auto *steps = window->findChild<LiveOnboardingServices *>();
        QVERIFY(window->showsOnboarding() && steps);
        steps->setModelFileChooser([mine](QWidget *) { return std::optional<QString>(mine); });
        std::optional<OnboardingModelImport> imported;
        connect(steps, &OnboardingServices::modelFileImported, this, [&imported](const OnboardingModelImport &r) { imported = r; });
        {
            // The copy waits behind the held pool while the onboarding reads the store.
            test::BackgroundPoolHold hold;
            QVERIFY(!steps->importModelFile(nullptr));
            QVERIFY(store->isDownloading(QStringLiteral("copied-whisper")));
            std::optional<OnboardingModel> copying;
            for (const OnboardingModel &m : steps->speechModels())
                if (m.name == QLatin1String("copied-whisper"))
                    copying = m;
            QVERIFY(copying && copying->progress);
            QVERIFY(copying->copying);
            QCOMPARE(OnboardingDownloadStatus::contentFor(steps->speechModels()).model.name, QStringLiteral("copied-whisper"));
            QCOMPARE(OnboardingDownloadStatus::statusText(copying->displayName, copying->phase, copying->copying),
                     QStringLiteral("Importing the model\u2026"));
        }
        QTRY_VERIFY(imported);
        QCOMPARE(imported->name, std::optional<QString>(QStringLiteral("copied-whisper")));
        QCoro::waitFor(store->flushJournalWrites());
    }

    // The connection drops as the lid closes and the machine sleeps through the wait before the
    // next try: at the wake the download tries again at once, as the time asleep counts.
    void aRetryWaitCountsTheTimeAsleep()
    {
        auto &served = m_mirror.resources[QStringLiteral("models/%1.bin").arg(kBalanced)];
        served.dropAfter = 0;
        served.dropCount = 100000;
        auto services = launch();
        LocalModelStore *store = services->localModelStore();
        auto window = firstRunWindow(*services);
        auto *steps = window->findChild<LiveOnboardingServices *>();
        QVERIFY(window->showsOnboarding() && steps);
        steps->downloadModel(kBalanced);
        const auto waiting = [&] {
            const auto state = store->downloadState(kBalanced);
            return state && state->phase == ModelDownloadState::Phase::Reconnecting;
        };
        QVERIFY(advanceUntil(waiting));
        const int requests = m_mirror.requests;
        served.dropCount = 0;
        m_boot.advance(std::chrono::minutes(2)); // longer than any wait between tries
        QTRY_VERIFY(m_mirror.requests > requests);
        QVERIFY(advanceUntil([&] { return !store->isDownloading(kBalanced); }));
        QVERIFY(!store->downloadFailures().contains(kBalanced));
        QCoro::waitFor(store->flushJournalWrites());
    }
};

QTEST_MAIN(tst_SpeechModelAppServices)
#include "tst_SpeechModelAppServices.moc"

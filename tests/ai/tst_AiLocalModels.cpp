// The model AI runs with on this computer: import of a GGUF file, checked first, with the
// availability answer that follows the model and the service that runs it.
#include "ai/AiAvailability.h"
#include "ai/AiLocalModels.h"
#include "ai/AiServiceSupervisor.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"

#include "AwaitTask.h"
#include "writefaults/WriteFaults.h"

#include <QDir>
#include <cerrno>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

// A GGUF header (version, tensor and metadata counts) and a body.
QByteArray gguf(quint32 version = 3, quint64 tensors = 2, quint64 metadata = 5, qsizetype body = 64)
{
    QByteArray bytes("GGUF");
    const auto put = [&bytes](quint64 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
    };
    put(version, 4);
    put(tensors, 8);
    put(metadata, 8);
    bytes.append(QByteArray(body, 'w'));
    return bytes;
}

QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return file.fileName();
}

// Writes `bytes` as the model's file, or ends with `failure`; a pause ends the next install
// as paused, as the model store does.
class FakeInstaller final : public AiModelInstaller {
public:
    QByteArray bytes = gguf();
    std::optional<Error> failure;
    bool pauseNext = false;
    int installs = 0;

    QCoro::Task<Status> install(AiCatalogueModel model, QString folder, Progress progress) override
    {
        ++installs;
        progress(model.bytes / 2, model.bytes);
        if (pauseNext) {
            pauseNext = false;
            co_return Error{QStringLiteral("model_paused"), QString(), {}};
        }
        if (failure)
            co_return *failure;
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(model.file));
        if (!file.open(QIODevice::WriteOnly))
            co_return Error{QStringLiteral("model_copy"), file.errorString(), {}};
        file.write(bytes);
        co_return Status();
    }
    QCoro::Task<void> pause() override
    {
        pauseNext = true;
        co_return;
    }
    QCoro::Task<void> cancel(AiCatalogueModel) override { co_return; }
    std::optional<qint64> pausedBytes(const AiCatalogueModel &) const override { return std::nullopt; }
};

} // namespace

class TestAiLocalModels : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    test::WriteFaults m_faults;

    AiLocalModels::FreeSpace plenty() const
    {
        return [](const QString &) { return std::optional<qint64>(qint64(1) << 40); };
    }

private Q_SLOTS:
    void init()
    {
        m_defaults = std::make_unique<AppDefaults>(m_dir.filePath(QStringLiteral("t.conf")), QStringLiteral("t"));
        m_defaults->remove(AiLocalModels::selectedModelKey);
    }

    void importsAndChoosesAModel()
    {
        QTemporaryDir source;
        const QString path = write(source, QStringLiteral("tiny-instruct.gguf"), gguf());
        AiLocalModels models(m_dir.filePath(QStringLiteral("Models/AI")), *m_defaults, plenty(), nullptr);
        QVERIFY(!models.current());
        QVERIFY(!models.serviceBackend());
        const auto imported = awaitTask(models.importModel(path));
        QVERIFY2(imported, qPrintable(imported ? QString() : imported.error().message));
        QCOMPARE(imported->name, QStringLiteral("tiny-instruct"));
        QCOMPARE(imported->bytes, gguf().size());
        QCOMPARE(models.current(), std::optional<AiLocalModels::Model>(*imported));
        QVERIFY(imported->path.startsWith(models.folder()));
        QVERIFY(!QFile::exists(imported->path + QStringLiteral(".part")));
        const QJsonObject backend = *models.serviceBackend();
        QCOMPARE(backend.value(QLatin1String("kind")).toString(), QStringLiteral("local"));
        QCOMPARE(backend.value(QLatin1String("model")).toString(), imported->path);
        // A stored name that leaves the folder is no model.
        m_defaults->setValue(AiLocalModels::selectedModelKey, QStringLiteral("../t.conf"));
        QVERIFY(!models.current());
    }

    void refusesWhatIsNoModel_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("code");
        QTest::newRow("not gguf") << QByteArray("PK\x03\x04 a zip file, not a model") << "model_invalid";
        QTest::newRow("truncated in its header") << gguf().left(13) << "model_invalid";
        QTest::newRow("header only") << gguf(3, 2, 5, 0) << "model_invalid";
        QTest::newRow("unknown version") << gguf(9) << "model_invalid";
        QTest::newRow("absurd tensor count") << gguf(3, quint64(1) << 40) << "model_invalid";
        QTest::newRow("empty") << QByteArray() << "model_invalid";
    }
    void refusesWhatIsNoModel()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, code);
        QTemporaryDir source;
        AiLocalModels models(m_dir.filePath(QStringLiteral("Refused")), *m_defaults, plenty(), nullptr);
        const auto imported = awaitTask(models.importModel(write(source, QStringLiteral("model.gguf"), bytes)));
        QVERIFY(!imported);
        QCOMPARE(imported.error().code, code);
        QVERIFY(!imported.error().message.isEmpty());
        // The refusal is shown under Import Model…, where apostrophes are typographic.
        QVERIFY2(!imported.error().message.contains(QLatin1Char('\'')), qPrintable(imported.error().message));
        QVERIFY(!models.current());
        QVERIFY(QDir(models.folder()).entryList(QDir::Files).isEmpty());
    }

    // A model imported again under its name: the model there stays, whole, until the new one
    // has the name, so a refused replace leaves the old one chosen and usable.
    void aRefusedReplaceKeepsTheModel()
    {
        QVERIFY2(m_faults.isValid(), "the interposer is not loaded");
        QTemporaryDir source;
        const QString folder = m_dir.filePath(QStringLiteral("Replace"));
        AiLocalModels models(folder, *m_defaults, plenty(), nullptr);
        const QByteArray first = gguf();
        QVERIFY(awaitTask(models.importModel(write(source, QStringLiteral("tiny.gguf"), first))));
        m_faults.setFolders({{QStringLiteral("data"), folder}});
        m_faults.reset();
        m_faults.setPhase(QStringLiteral("road"));
        test::WriteFaults::Unit unit;
        unit.key = QStringLiteral("road rename data/tiny.gguf");
        unit.ordinal = 1;
        m_faults.arm(unit, EIO);
        const auto again = awaitTask(models.importModel(write(source, QStringLiteral("tiny.gguf"), gguf(3, 3, 5, 96))));
        const bool fired = m_faults.fired();
        m_faults.release();
        m_faults.setFolders({});
        QVERIFY(fired);
        QVERIFY(!again);
        QFile kept(QDir(folder).filePath(QStringLiteral("tiny.gguf")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), first);
        QVERIFY(!QFile::exists(kept.fileName() + QStringLiteral(".part")));
        QVERIFY(models.current());
    }

    // A volume without room for the model refuses before any byte is copied.
    void aFullDiskCopiesNothing()
    {
        QTemporaryDir source;
        AiLocalModels models(m_dir.filePath(QStringLiteral("Full")), *m_defaults,
                             [](const QString &) { return std::optional<qint64>(gguf().size() - 1); }, nullptr);
        const auto imported = awaitTask(models.importModel(write(source, QStringLiteral("big.gguf"), gguf())));
        QVERIFY(!imported);
        QCOMPARE(imported.error().code, QStringLiteral("model_space"));
        QVERIFY(!models.current());
        QVERIFY(QDir(models.folder()).entryList(QDir::Files).isEmpty());
    }

    // A catalogue download: the state every screen reads while it runs, a pause and its
    // resume, and a fetched file that is not a GGUF model is never chosen.
    void downloadsACatalogueModel()
    {
        ManualClock clock;
        FakeInstaller installer;
        AiLocalModels models(m_dir.filePath(QStringLiteral("Download")), *m_defaults, plenty(), &installer);
        AiServiceSupervisor::Options options;
        options.program = QStringLiteral("/nonexistent/quillhaven-ai");
        AiServiceSupervisor service(std::move(options), clock);
        AiAvailability::Sources sources;
        sources.localService = &service;
        sources.localModels = &models;
        AiAvailability availability(std::move(sources));
        const AiCatalogueModel model = AiCatalogueModel::builtIns().constFirst();
        QList<AiAvailability::State> seen;
        connect(&availability, &AiAvailability::changed, this, [&] { seen.append(availability.state()); });

        installer.pauseNext = true;
        QCOMPARE(awaitTask(models.download(model)).error().code, QStringLiteral("model_paused"));
        QVERIFY(models.currentDownload() && models.currentDownload()->paused);
        QCOMPARE(models.currentDownload()->done, model.bytes / 2);
        QCOMPARE(availability.state(), AiAvailability::State::noModel);
        QVERIFY(models.downloadFailure().isEmpty());

        installer.bytes = "<html>not a model</html>";
        const Status refused = awaitTask(models.download(model));
        QCOMPARE(refused.error().code, QStringLiteral("model_invalid"));
        QVERIFY(!models.current() && !models.isDownloaded(model) && !models.currentDownload());
        QCOMPARE(models.downloadFailure(), refused.error().message);
        QVERIFY(QDir(models.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

        installer.bytes = gguf();
        QVERIFY(awaitTask(models.download(model)));
        QVERIFY(models.isDownloaded(model) && !models.currentDownload());
        QCOMPARE(models.current()->path, QDir(models.folder()).filePath(model.file));
        QCOMPARE(availability.state(), AiAvailability::State::available);
        QVERIFY(seen.contains(AiAvailability::State::downloading));
        QCOMPARE(installer.installs, 3);
    }

    // The catalogue's pins are whole: a file of the model host at a fixed revision, its size and digest.
    void catalogueIsPinned()
    {
        const auto &models = AiCatalogueModel::builtIns();
        QCOMPARE(std::count_if(models.begin(), models.end(), [](const auto &m) { return m.recommended; }), 1);
        for (const AiCatalogueModel &m : models) {
            QCOMPARE(m.revision.size(), 40);
            QCOMPARE(m.sha256.size(), 64);
            QVERIFY(m.bytes > 0 && m.file.endsWith(QLatin1String(".gguf")));
            QCOMPARE(m.url().scheme(), QStringLiteral("https"));
            QVERIFY(m.url().path().contains(m.revision));
            // Shown in Settings: the typographic apostrophe, as every text of the application.
            QVERIFY2(!m.summary.contains(u'\''), qPrintable(m.summary));
        }
    }

    // With no address, AI runs here: no model, then the service's states, in the one answer.
    void availabilityFollowsTheModelAndTheService()
    {
        ManualClock clock;
        AiLocalModels models(m_dir.filePath(QStringLiteral("Local")), *m_defaults, plenty(), nullptr);
        AiServiceSupervisor::Options options;
        options.program = QStringLiteral("/nonexistent/quillhaven-ai");
        options.backend = AiServiceSupervisor::immediate([&models] { return models.serviceBackend(); });
        AiServiceSupervisor service(std::move(options), clock);
        AiAvailability::Sources sources;
        sources.localService = &service;
        sources.localModels = &models;
        AiAvailability availability(std::move(sources));
        QVERIFY(availability.isOnThisComputer());
        QCOMPARE(availability.state(), AiAvailability::State::noModel);
        QVERIFY(availability.isUnavailable());
        QVERIFY(availability.reason().contains(QLatin1String("import one")));

        QTemporaryDir source;
        QVERIFY(awaitTask(models.importModel(write(source, QStringLiteral("m.gguf"), gguf()))));
        QCOMPARE(availability.state(), AiAvailability::State::available);
        QVERIFY(availability.isAvailable());

        // A start that fails says why, in the one answer every screen reads.
        QVERIFY(!awaitTask(service.ensureRunning()));
        QCOMPARE(availability.state(), AiAvailability::State::failed);
        QCOMPARE(availability.reason(), service.failureReason());
        QVERIFY(availability.notice().contains(service.failureReason()));

        // Another model imported after the failed start: what waits for AI may try it.
        QVERIFY(awaitTask(models.importModel(write(source, QStringLiteral("other.gguf"), gguf()))));
        QCOMPARE(availability.state(), AiAvailability::State::available);
    }
};

int main(int argc, char *argv[])
{
    if (!test::WriteFaults::loaded())
        return test::WriteFaults::relaunch("tst_AiLocalModels", argc, argv);
    QCoreApplication app(argc, argv);
    TestAiLocalModels test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_AiLocalModels.moc"

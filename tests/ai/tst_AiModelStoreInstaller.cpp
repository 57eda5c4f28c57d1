// A catalogue model downloaded through the application's model store from a local HTTP server:
// the file that arrives whole is chosen; a truncated one, a wrong digest and a full volume are
// refused with their reasons and leave nothing that could be chosen.
#include "ai/adapters/AiModelStoreInstaller.h"

#include "ai/AiLocalModels.h"
#include "core/AppDefaults.h"

#include "LocalHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

QByteArray gguf()
{
    QByteArray bytes("GGUF");
    bytes.append(char(3)).append(3, '\0');                       // version 3
    bytes.append(char(2)).append(7, '\0');                       // two tensors
    bytes.append(char(5)).append(7, '\0');                       // five metadata pairs
    bytes.append(QByteArray(256 * 1024, 'w'));
    return bytes;
}

} // namespace

class TestAiModelStoreInstaller : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A volume without room names the size the model needs as every size of the application is
    // named (decimal units, as the file manager shows a file), not in binary units.
    void aFullVolumeNamesTheSizeAsEverySizeIsNamed()
    {
        const auto error = AiModelStoreInstaller::errorFor(MeetingInstallError{MeetingInstallError::Kind::NotEnoughSpace, {}, 4'920'000'000});
        QCOMPARE(error.code, QStringLiteral("model_space"));
        QCOMPARE(error.message, QStringLiteral("There is not enough free space for this model: it needs 4.92 GB."));
    }

    void download_data()
    {
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<QString>("code");
        const QByteArray whole = gguf();
        QByteArray changed = whole;
        changed[100] = 'X';
        QTest::newRow("whole") << whole << qint64(1) << QString();
        QTest::newRow("truncated") << whole.left(whole.size() / 2) << qint64(1) << QStringLiteral("model_size");
        QTest::newRow("wrong hash") << changed << qint64(1) << QStringLiteral("model_hash");
        QTest::newRow("full disk") << whole << qint64(whole.size()) << QStringLiteral("model_space");
    }

    void download()
    {
        QFETCH(QByteArray, served);
        QFETCH(qint64, free);
        QFETCH(QString, code);
        QTemporaryDir dir;
        test::LocalHttpServer server;
        AiCatalogueModel model = AiCatalogueModel::builtIns().constFirst();
        const QByteArray whole = gguf();
        model.bytes = whole.size();
        model.sha256 = QString::fromLatin1(QCryptographicHash::hash(whole, QCryptographicHash::Sha256).toHex());
        model.host = server.url();
        server.resources.insert(QStringLiteral("%1/resolve/%2/%3").arg(model.repo, model.revision, model.file), {served});

        QNetworkAccessManager network;
        NetworkModelDownloader downloader(&network, 5000);
        const QString folder = dir.filePath(QStringLiteral("Models/AI"));
        // The store keeps the speech models' headroom on top of the model: `free` counts past it.
        AiModelStoreInstaller installer(folder, downloader, [free](const QString &) {
            return std::optional<int64_t>(free == 1 ? int64_t(1) << 40 : free + MeetingModelStore::kHeadroomBytes - 1);
        });
        AppDefaults defaults(dir.filePath(QStringLiteral("t.conf")), QStringLiteral("t"));
        AiLocalModels models(folder, defaults, {}, &installer);

        std::optional<Status> outcome;
        auto running = [](AiLocalModels &models, AiCatalogueModel model, std::optional<Status> &out) -> QCoro::Task<void> {
            out = co_await models.download(std::move(model));
        }(models, model, outcome);
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);

        if (code.isEmpty()) {
            QVERIFY2(*outcome, *outcome ? "" : qPrintable(outcome->error().message));
            QCOMPARE(models.current()->path, QDir(folder).filePath(model.file));
            QCOMPARE(models.current()->bytes, whole.size());
            QVERIFY(models.downloadFailure().isEmpty());
        } else {
            QCOMPARE(outcome->error().code, code);
            QVERIFY(!outcome->error().message.isEmpty());
            QCOMPARE(models.downloadFailure(), outcome->error().message);
            QVERIFY(!models.current() && !models.isDownloaded(model));
        }
        QVERIFY(!models.currentDownload());
    }
};

QTEST_GUILESS_MAIN(TestAiModelStoreInstaller)
#include "tst_AiModelStoreInstaller.moc"

// AI on this computer as the service root wires it when no AI service address is set: the
// application's own service, a model imported from the AI pane, the one availability answer
// every feature reads, and the privacy texts that say nothing leaves the computer.
#include "ai/AiAvailability.h"
#include "ai/AiLocalModels.h"
#include "ai/AiServiceSupervisor.h"
#include "ai/EnhancementService.h"
#include "ai/adapters/AiModelStoreInstaller.h"
#include "app/AppServices.h"
#include "app/MeetingsWiring.h"
#include "app/SettingsWiring.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/notes/MeetingNotesJob.h"
#include "meetings/notes/MeetingNotesService.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/main/settings/AIEnhancementSettingsPane.h"
#include "ui/main/settings/DataPrivacySettingsPane.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/SettingsPaneFactory.h"
#include "platform/dbus/LogindClient.h"
#include "shell/ShellServices.h"

#include "../meetings/library/LibraryFixture.h"
#include "AiSettingsTestSupport.h"
#include "LocalHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;

namespace {

// The first bytes of a GGUF model (version 3, two tensors, five metadata entries) and a body.
QByteArray ggufModel()
{
    QByteArray bytes("GGUF");
    bytes.append("\x03\x00\x00\x00", 4);
    bytes.append("\x02\x00\x00\x00\x00\x00\x00\x00", 8);
    bytes.append("\x05\x00\x00\x00\x00\x00\x00\x00", 8);
    bytes.append(QByteArray(256, 'w'));
    return bytes;
}

// `model` as `server` serves it: a GGUF file of a little over 1 MiB, pinned by its size and
// digest, that stalls after half a MiB. The path it is served at goes to `path`.
AiCatalogueModel servedModel(test::LocalHttpServer &server, AiCatalogueModel model, QString &path)
{
    QByteArray bytes = ggufModel();
    bytes.append(QByteArray(1024 * 1024, 'm'));
    model.bytes = bytes.size();
    model.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    model.host = server.url();
    path = QStringLiteral("%1/resolve/%2/%3").arg(model.repo, model.revision, model.file);
    test::LocalHttpServer::Resource served{bytes};
    served.stallAfter = 512 * 1024;
    server.resources.insert(path, served);
    return model;
}

} // namespace

class tst_LocalAiAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    ManualClock m_clock;
    std::unique_ptr<AppDefaults> m_defaults;
    // The test tells the sleep notices itself.
    std::unique_ptr<platform::LogindClient> m_logind;
    std::unique_ptr<AppServices> m_services;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(test::useHomeWithoutServiceAddress(m_home));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        AppPlatform platform;
        platform.clock = &m_clock;
        m_logind = std::make_unique<platform::LogindClient>(QDBusConnection::sessionBus());
        platform.logind = m_logind.get();
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
    }

    void cleanupTestCase()
    {
        m_services.reset();
        m_logind.reset();
        m_defaults.reset();
    }

    void withoutAnAddressAiRunsHere()
    {
        EnhancementService *enhancement = m_services->enhancementService();
        QVERIFY(m_services->aiModels());
        QVERIFY(m_services->localAi());
        QCOMPARE(enhancement->target(), static_cast<AiServiceTarget *>(m_services->localAi()));
        AiAvailability *availability = enhancement->availability();
        QVERIFY(availability->isOnThisComputer());
        QCOMPARE(availability->state(), AiAvailability::State::noModel);
        QVERIFY(!enhancement->isAvailable());
        QVERIFY(availability->reason().contains(QStringLiteral("Settings › AI Enhancement")));
        // Nothing was started for a question nobody asked.
        QCOMPARE(m_services->localAi()->state(), AiServiceSupervisor::State::stopped);
    }

    // The AI pane as Settings builds it: it says AI runs here, takes a model in, and the
    // answer every feature reads turns to available; a file that is no model is refused there.
    void theAiPaneImportsTheModel()
    {
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai);
        QVERIFY(ai->localModelRow());
        QVERIFY(!ai->tokenRow());
        QVERIFY(!ai->instantRow());
        QVERIFY(ai->localModelRow()->detail()->startsWith(QLatin1String("No model yet")));
        // The catalogue can be downloaded: the application gave the models their model store.
        const auto &catalogue = AiCatalogueModel::builtIns();
        for (qsizetype i = 0; i < catalogue.size(); ++i) {
            QVERIFY(ai->catalogueRow(i)->detail()->endsWith(catalogue[i].summary));
            QCOMPARE(ai->catalogueButton(i)->text(), QStringLiteral("Download"));
            QVERIFY(ai->catalogueButton(i)->isEnabled());
        }
        // Nothing is sent anywhere from this computer: the row waits for a model, not a service.
        QCOMPARE(*ai->enhancementRow()->detail(),
                 QStringLiteral("Fixes punctuation, capitals, and filler words on this computer once its AI model is ready."));
        // The pane says why AI is off without sending the user to the pane they are in.
        QVERIFY(ai->unavailableRow()->isVisibleTo(ai));
        const QString why = ai->unavailableRow()->detail().value_or(QString());
        QVERIFY2(why.contains(QLatin1String("download one below")) && !why.contains(QLatin1String("Settings ›")),
                 qPrintable(why));

        QTemporaryDir source;
        const QString notAModel = source.filePath(QStringLiteral("notes.gguf"));
        QFile bad(notAModel);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a model at all, just text");
        bad.close();
        QSignalSpy imported(ai, &AIEnhancementSettingsPane::importFinished);
        ai->importModel(notAModel);
        QTRY_COMPARE(imported.count(), 1);
        QVERIFY(ai->localModelRow()->detail()->startsWith(QLatin1String("This is not a GGUF model file.")));
        QCOMPARE(m_services->enhancementService()->availability()->state(), AiAvailability::State::noModel);

        const QString model = source.filePath(QStringLiteral("tiny-instruct.gguf"));
        QFile file(model);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ggufModel());
        file.close();
        ai->importModel(model);
        QTRY_COMPARE(imported.count(), 2);
        QVERIFY2(ai->localModelRow()->detail()->startsWith(QLatin1String("tiny-instruct (")), qPrintable(*ai->localModelRow()->detail()));
        QVERIFY(ai->localModelRow()->detail()->contains(QLatin1String("Nothing you write leaves this computer.")));
        QCOMPARE(m_services->aiModels()->current()->name, QStringLiteral("tiny-instruct"));
        QCOMPARE(*ai->enhancementRow()->detail(), QStringLiteral("Fixes punctuation, capitals, and filler words on this computer."));
        QCOMPARE(m_services->enhancementService()->availability()->state(), AiAvailability::State::available);
        QVERIFY(m_services->enhancementService()->isAvailable());
    }

    // With the local model, no screen says text leaves this computer: not even with Instant
    // dictation left on from a copy that had an AI service address, since without one no voice
    // is streamed anywhere.
    void dataAndPrivacySayNothingLeaves()
    {
        QVERIFY(m_services->aiModels()->current());
        EnhancementService *service = m_services->enhancementService();
        QVERIFY(service->isAvailable());
        service->setInstantDictationEnabled(true);
        const auto instantOff = qScopeGuard([service] { service->setInstantDictationEnabled(false); });
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        DataPrivacySettingsPane *privacy = nullptr;
        auto column = test::settingsPane(SettingsTab::DataPrivacy, wiring, dialogs, privacy);
        QVERIFY(privacy);
        QCOMPARE(privacy->onThisComputerRow()->title(), QStringLiteral("Your audio and history stay on this computer"));
        const QString enhancement = privacy->enhancementRow()->detail().value_or(QString());
        QVERIFY2(enhancement.contains(QLatin1String("on this computer. Nothing leaves it.")), qPrintable(enhancement));
        // No row of the pane says that anything is sent anywhere.
        for (const SettingsRow *row : privacy->findChildren<SettingsRow *>()) {
            const QString detail = row->detail().value_or(QString());
            QVERIFY2(!detail.contains(QLatin1String("go to")) && !detail.contains(QLatin1String("goes to"))
                         && !detail.contains(QLatin1String("sends")),
                     qPrintable(detail));
        }
    }

    // Quitting in the middle of a model's download keeps what arrived: the quit sequence pauses
    // it into resume data, and the next Download goes on from there instead of starting again.
    void aModelDownloadPausesAtQuitAndResumes()
    {
        test::LocalHttpServer server;
        QString path;
        const AiCatalogueModel model = servedModel(server, AiCatalogueModel::builtIns().constLast(), path);
        AiLocalModels *models = m_services->aiModels();
        std::optional<Status> first;
        auto downloading = [](AiLocalModels *models, AiCatalogueModel model, std::optional<Status> &out) -> QCoro::Task<void> {
            out = co_await models->download(std::move(model));
        }(models, model, first);
        QTRY_VERIFY(models->currentDownload() && models->currentDownload()->done >= 512 * 1024);

        bool paused = false;
        m_services->modelStore()->pauseDownloadsForTermination([&paused] { paused = true; });
        QTRY_VERIFY(paused && first.has_value());
        QCOMPARE(first->error().code, QStringLiteral("model_paused"));
        QVERIFY(models->currentDownload()->paused);
        // After a relaunch the pane still shows it paused where it stopped.
        {
            QNetworkAccessManager network;
            NetworkModelDownloader downloader(&network);
            AiModelStoreInstaller installer(models->folder(), downloader);
            AppDefaults defaults(m_home.filePath(QStringLiteral("relaunch.conf")), QStringLiteral("org.quillhaven.Tests"));
            AiLocalModels relaunched(models->folder(), defaults, {}, &installer);
            QVERIFY(relaunched.currentDownload());
            QCOMPARE(relaunched.currentDownload()->name, model.name);
            QCOMPARE(relaunched.currentDownload()->done, 512 * 1024);
            QVERIFY(relaunched.currentDownload()->paused);
        }

        server.resources[path].stallAfter = -1;
        std::optional<Status> second;
        auto resuming = [](AiLocalModels *models, AiCatalogueModel model, std::optional<Status> &out) -> QCoro::Task<void> {
            out = co_await models->download(std::move(model));
        }(models, model, second);
        QTRY_VERIFY(second.has_value());
        QVERIFY2(*second, *second ? "" : qPrintable(second->error().message));
        QVERIFY(server.rangeHeaders.contains(QByteArray("bytes=524288-")));
        QCOMPARE(models->current()->path, QDir(models->folder()).filePath(model.file));
    }

    // A downloaded model of the list is named once, in its own row marked In Use, not again by
    // its file's name in the row that says AI runs here.
    void theAiPaneNamesTheModelInUseOnce()
    {
        const AiCatalogueModel &model = AiCatalogueModel::builtIns().constLast();
        QCOMPARE(QFileInfo(m_services->aiModels()->current()->path).fileName(), model.file);
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai);
        const qsizetype last = AiCatalogueModel::builtIns().size() - 1;
        QCOMPARE(ai->catalogueButton(last)->text(), QStringLiteral("In Use"));
        QCOMPARE(ai->catalogueRow(last)->title(), model.displayName);
        const QString here = ai->localModelRow()->detail().value_or(QString());
        QVERIFY2(!here.contains(m_services->aiModels()->current()->name) && !here.contains(model.displayName),
                 qPrintable(here));
        QVERIFY(here.contains(QLatin1String("Nothing you write leaves this computer.")));
    }

    // Cancel stands beside Pause and Resume: it ends the download, removes what arrived and
    // what it kept to resume from, and the row offers Download again with no failure to show;
    // a paused download is cancelled the same way, and a relaunch finds nothing left of it.
    void cancellingAModelDownloadRemovesWhatArrived()
    {
        test::LocalHttpServer server;
        QString path;
        const AiCatalogueModel model = servedModel(server, AiCatalogueModel::builtIns().constFirst(), path);
        AiLocalModels *models = m_services->aiModels();
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai && ai->catalogueCancelButton(0));
        QVERIFY(ai->catalogueCancelButton(0)->isHidden());
        const QString staging = QDir(models->folder()).filePath(QStringLiteral(".staging-") + model.name);
        const auto startDownload = [&](std::optional<Status> &out) {
            [](AiLocalModels *models, AiCatalogueModel model, std::optional<Status> &out) -> QCoro::Task<void> {
                out = co_await models->download(std::move(model));
            }(models, model, out);
            QTRY_VERIFY(models->currentDownload() && models->currentDownload()->done >= 512 * 1024);
        };

        std::optional<Status> running;
        startDownload(running);
        QTRY_VERIFY(!ai->catalogueCancelButton(0)->isHidden());
        QCOMPARE(ai->catalogueButton(0)->text(), QStringLiteral("Pause"));
        QVERIFY(QDir(staging).exists());
        ai->catalogueCancelButton(0)->click();
        QTRY_VERIFY(running.has_value());
        QCOMPARE(running->error().code, QStringLiteral("cancelled"));
        QTRY_VERIFY(!QDir(staging).exists());
        QVERIFY(!models->currentDownload());
        QVERIFY(models->downloadFailure().isEmpty());
        QTRY_VERIFY(ai->catalogueCancelButton(0)->isHidden());
        QCOMPARE(ai->catalogueButton(0)->text(), QStringLiteral("Download"));
        QVERIFY(ai->catalogueRow(0)->detail()->endsWith(model.summary)); // no failure to show

        std::optional<Status> paused;
        startDownload(paused);
        models->pauseDownload();
        QTRY_VERIFY(paused.has_value());
        QCOMPARE(ai->catalogueButton(0)->text(), QStringLiteral("Resume"));
        QVERIFY(!ai->catalogueCancelButton(0)->isHidden());
        ai->catalogueCancelButton(0)->click();
        QTRY_VERIFY(!models->currentDownload());
        QTRY_VERIFY(!QDir(staging).exists());
        QCOMPARE(ai->catalogueButton(0)->text(), QStringLiteral("Download"));
        QNetworkAccessManager network;
        NetworkModelDownloader downloader(&network);
        AiModelStoreInstaller installer(models->folder(), downloader);
        AppDefaults defaults(m_home.filePath(QStringLiteral("relaunch-cancelled.conf")),
                             QStringLiteral("org.quillhaven.Tests"));
        AiLocalModels relaunched(models->folder(), defaults, {}, &installer);
        QVERIFY(!relaunched.currentDownload());
    }

    // Notes given up because the model's window could not hold the meeting offer no Try Again:
    // a model imported in the AI pane takes them up unasked.
    void anotherModelTakesUpNotesTheLastCouldNotHold()
    {
        MeetingFeature *feature = m_services->meetingsWiring()->feature();
        MeetingStore *store = feature->store();
        MeetingRecord record = test::readyRecord(QStringLiteral("Too long for the model"), 800070000);
        record.notes = MeetingNotesState::Failed;
        MeetingNotesJob job = MeetingNotesJob::make(m_clock.wallNow());
        job.manual = true;
        job.attempts = 1;
        job.lastErrorCode = QStringLiteral("context_too_small");
        // Enough said to write notes of.
        const auto lines = std::vector<std::pair<QString, QString>>{
            {QStringLiteral("S0"), QStringLiteral("We agreed to ship the release on Friday and to ask design for icons.")},
            {QStringLiteral("S1"), QStringLiteral("Then everyone can test it before the review next week, I think.")},
            {QStringLiteral("S0"), QStringLiteral("Maria writes the release notes and Tom books the room for the review.")}};
        QCoro::waitFor(store->run([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
            (void)s.writeFile(test::transcriptJson(lines), QStringLiteral("transcript.json"), record.id);
            (void)s.writeFile(job.toJson(), MeetingNotesJob::fileName, record.id);
            s.updateIndex(record.id, MeetingStore::IndexEntry::fromRecord(record));
        }));
        MeetingNotesService *notes = feature->notes();
        QCoro::waitFor(notes->restoreJobs());
        QCOMPARE(notes->activity().value(record.id).code, QStringLiteral("context_too_small"));
        QVERIFY(notes->job(record.id)->manual);

        QTemporaryDir source;
        const QString model = source.filePath(QStringLiteral("wider-window.gguf"));
        QFile file(model);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ggufModel());
        file.close();
        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai);
        QSignalSpy imported(ai, &AIEnhancementSettingsPane::importFinished);
        ai->importModel(model);
        QTRY_COMPARE(imported.count(), 1);
        // Asked for again: on their way, or waiting for the service to take the new model.
        QTRY_VERIFY(notes->job(record.id) && !notes->job(record.id)->manual);
        // The job is asked for again at once; its card changes once the job is saved, which on a
        // busy machine comes later.
        QTRY_VERIFY(notes->activity().contains(record.id)
                    && notes->activity().value(record.id).code != QLatin1String("context_too_small"));
    }

    // A sleep takes the connection of an AI model's download: at the wake the download goes on
    // at once from what arrived, not once its transfer's inactivity timeout has passed.
    void aWakeRetriesAModelDownloadAtOnce()
    {
        test::LocalHttpServer server;
        QString path;
        const AiCatalogueModel model = servedModel(server, AiCatalogueModel::builtIns().constFirst(), path);
        server.resources[path].stallCount = 1;
        AiLocalModels *models = m_services->aiModels();
        std::optional<Status> downloaded;
        [](AiLocalModels *models, AiCatalogueModel model, std::optional<Status> &out) -> QCoro::Task<void> {
            out = co_await models->download(std::move(model));
        }(models, model, downloaded);
        QTRY_VERIFY(models->currentDownload() && models->currentDownload()->done >= 512 * 1024);
        QCOMPARE(server.requests, 1);
        Q_EMIT m_logind->prepareForSleep(false);
        QTRY_COMPARE(server.requests, 2);
        QTRY_VERIFY(downloaded.has_value());
        QVERIFY2(*downloaded, *downloaded ? "" : qPrintable(downloaded->error().message));
        QCOMPARE(server.rangeHeaders.last(), QByteArray("bytes=524288-"));
    }
};

QTEST_MAIN(tst_LocalAiAppServices)
#include "tst_LocalAiAppServices.moc"

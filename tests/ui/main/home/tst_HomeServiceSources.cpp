// Home's status over the real services hears the microphones: "Connect a microphone to start
// dictating." is read again when the last one is unplugged, when one is plugged in and when the
// sound server's restart empties and refills the list, not only while a dictation runs. It
// hears a speech model being chosen too: "Choose a speech model to start dictating." goes once
// the user picks one, in the settings or the tray, with nothing else changing. A file of the
// user's being copied in reaches Home as a copy, which Home words as an import.
#include "ui/main/home/HomeServiceSources.h"

#include "audio/AudioInputManager.h"
#include "core/AppDefaults.h"
#include "doubles/FixedMicrophones.h"
#include "speech/models/LocalModelStore.h"
#include "../../../support/BackgroundPoolHold.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

} // namespace

class tst_HomeServiceSources : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theStatusFollowsTheMicrophones()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        FixedMicrophones microphones;
        microphones.current.availableDevices = {fixedMicrophone(1, QStringLiteral("Desk Mic"))};
        microphones.current.defaultInputDeviceID = 1;
        AudioInputManager audio(defaults, QStringLiteral("T"), microphones, [](auto) { return std::make_unique<UnwatchedMicrophones>(); });
        audio.refreshDevices();
        ServiceHomeStatus status(nullptr, nullptr, nullptr, nullptr, &audio);
        QSignalSpy changed(&status, &HomeStatusSource::changed);

        microphones.current.availableDevices = {};
        microphones.current.defaultInputDeviceID = std::nullopt;
        audio.refreshDevices(); // the last microphone unplugged, or the sound server gone
        QVERIFY(changed.count() >= 1);

        const qsizetype before = changed.count();
        microphones.current.availableDevices = {fixedMicrophone(2, QStringLiteral("Headset"))};
        microphones.current.defaultInputDeviceID = 2;
        audio.refreshDevices(); // one plugged in, or the server back
        QVERIFY(changed.count() > before);
    }

    void theStatusFollowsTheChosenModel()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        const QString folder = dir.filePath(QStringLiteral("Models"));
        QVERIFY(QDir().mkpath(folder));
        // Two downloaded models and no choice yet: the store asks the user to pick one.
        for (const char *name : {"ggml-base", "ggml-base.en"}) {
            QFile file(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".bin")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("lmgg model");
        }
        LocalModelStore::Config config;
        config.modelsFolder = folder;
        config.defaults = &defaults;
        LocalModelStore models(config);
        models.refreshAvailableModels();
        QVERIFY(models.selectionIssue());
        ServiceHomeStatus status(nullptr, &models, nullptr, nullptr, nullptr);
        QSignalSpy changed(&status, &HomeStatusSource::changed);

        QVERIFY(models.select(*models.availableModel(QStringLiteral("ggml-base"))));
        QVERIFY(!models.selectionIssue());
        QVERIFY(changed.count() >= 1);
    }

    void aFileBeingCopiedInReachesHomeAsACopy()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        const QString mine = dir.filePath(QStringLiteral("mine.bin"));
        {
            QFile file(mine);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("lmgg the user's own");
        }
        LocalModelStore::Config config;
        config.modelsFolder = dir.filePath(QStringLiteral("Models"));
        config.defaults = &defaults;
        LocalModelStore models(config);
        ServiceHomeStatus status(nullptr, &models, nullptr, nullptr, nullptr);
        QVERIFY(!status.alertInput().modelDownloadProgress);

        // The copy waits behind the held pool: the store shows it running meanwhile.
        auto hold = std::make_unique<test::BackgroundPoolHold>();
        auto importing = models.importModel(mine);
        QVERIFY(models.isDownloading(QStringLiteral("mine")));
        const auto input = status.alertInput();
        QVERIFY(input.modelDownloadProgress);
        QVERIFY(input.modelCopying);

        hold.reset();
        QTRY_VERIFY(!models.isDownloading(QStringLiteral("mine")));
        QVERIFY(models.availableModel(QStringLiteral("mine"))->isDownloaded());
        QVERIFY(!status.alertInput().modelDownloadProgress);
    }
};

QTEST_MAIN(tst_HomeServiceSources)
#include "tst_HomeServiceSources.moc"

// Where the application finds the files installed with it, and the install itself: the tree that
// `cmake --install` lays out runs from where it is and finds its voice-activity model there.
#include "core/AppResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

const QString kVadModel = QStringLiteral("models/ggml-silero-v6.2.0.bin");

bool writeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

class tst_AppResources : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rootsInOrder()
    {
        const QString source = QStringLiteral(QUILLHAVEN_SOURCE_DIR "/resources");
        QCOMPARE(AppResources::roots(QStringLiteral("/override"), QStringLiteral("/opt/quillhaven/bin")),
                 (QStringList{QStringLiteral("/override"), QStringLiteral("/opt/quillhaven/share/quillhaven"),
                              QStringLiteral("/opt/quillhaven/bin/resources"), source}));
        // Without the variable and without an application (no executable folder known).
        QCOMPARE(AppResources::roots({}, {}), QStringList{source});
    }

    void findTakesTheFirstFolderHoldingTheFile()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first"));
        const QString second = dir.filePath(QStringLiteral("second"));
        const QString third = dir.filePath(QStringLiteral("third"));
        QVERIFY(QDir().mkpath(first + QLatin1Char('/') + kVadModel)); // a folder of that name is no file
        QVERIFY(writeFile(second + QLatin1Char('/') + kVadModel));
        QVERIFY(writeFile(third + QLatin1Char('/') + kVadModel));
        QCOMPARE(AppResources::find(kVadModel, {first, second, third}), second + QLatin1Char('/') + kVadModel);
        QCOMPARE(AppResources::find(QStringLiteral("models/none.bin"), {first, second, third}), std::nullopt);
    }

    // From the build tree the source tree's resources are found.
    void buildTreeFindsTheSourceResources()
    {
        const QString binaryDir = QStringLiteral(QUILLHAVEN_BINARY_DIR "/src/app");
        QCOMPARE(AppResources::find(kVadModel, AppResources::roots({}, binaryDir)),
                 QFileInfo(QStringLiteral(QUILLHAVEN_SOURCE_DIR "/resources/") + kVadModel).absoluteFilePath());
    }

    void installedTreeRunsAndFindsItsResources()
    {
        QTemporaryDir prefix;
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(QUILLHAVEN_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(QUILLHAVEN_BINARY_DIR), QStringLiteral("--prefix"),
                       prefix.path()});
        QVERIFY(install.waitForFinished(120'000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, install.readAll().constData());

        // The application and its files, nothing of the libraries it was built from.
        QCOMPARE(QDir(prefix.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("bin"), QStringLiteral("share")}));
        const QString binary = prefix.filePath(QStringLiteral("bin/quillhaven"));
        QVERIFY(QFileInfo(binary).isExecutable());
        for (const char *file : {"share/quillhaven/models/ggml-silero-v6.2.0.bin", "share/quillhaven/models/MeetingModels.json",
                                 "share/quillhaven/icons/org.quillhaven.Quillhaven.svg",
                                 "share/icons/hicolor/scalable/apps/org.quillhaven.Quillhaven.svg"})
            QVERIFY2(QFileInfo(prefix.filePath(QString::fromUtf8(file))).isFile(), file);
        QFile desktop(prefix.filePath(QStringLiteral("share/applications/org.quillhaven.Quillhaven.desktop")));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(desktop.readAll());
        QVERIFY2(entry.contains(QStringLiteral("\nExec=\"%1\"\n").arg(binary)), qPrintable(entry));
        QVERIFY(entry.contains(QStringLiteral("\nIcon=org.quillhaven.Quillhaven\n")));

        // The installed binary looks in its own tree first.
        QCOMPARE(AppResources::find(kVadModel, AppResources::roots({}, prefix.filePath(QStringLiteral("bin")))),
                 prefix.filePath(QStringLiteral("share/quillhaven/") + kVadModel));

        // And it starts from there.
        QProcess run;
        run.start(binary, {QStringLiteral("--version")});
        QVERIFY(run.waitForFinished(30'000));
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(run.readAllStandardOutput().contains(QUILLHAVEN_TEST_VERSION));
    }
};

QTEST_GUILESS_MAIN(tst_AppResources)
#include "tst_AppResources.moc"

#pragma once

#include "speech/models/LocalModelStoreError.h"
#include "speech/models/ModelDownloadJournal.h"
#include "speech/models/ModelDownloadTransport.h"
#include "speech/models/SpeechModelCatalogue.h"
#include "speech/models/SpeechModelMirror.h"

#include "core/Clock.h"
#include "core/Result.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace qh {

class AppDefaults;

// The Whisper models dictation can use: the models folder, the list of models (the built-in
// catalogue, downloaded or not, then imported files), the selection, and downloads that pause
// at quit and resume at the next launch. Thread: main thread; file listing and moves are
// synchronous, hashing and an imported file's copy run on the thread pool, the journal on its
// store's worker.
class LocalModelStore : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalModelStore)
public:
    static inline const QString selectedModelKey = QStringLiteral("Quillhaven.SelectedModelName");
    static inline const QString folderPathKey = QStringLiteral("Quillhaven.ModelsFolderPath");

    struct Config {
        std::optional<QString> modelsFolder; // none: the stored path, else the default
        AppDefaults *defaults = nullptr;
        ModelDownloading *downloader = nullptr;
        Duration completionDisplayDuration = std::chrono::milliseconds(200);
        std::shared_ptr<ModelDownloadJournalStore> journalStore; // shared: queued writes outlive the store
        std::vector<Duration> retryDelays{std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(15),
                                          std::chrono::seconds(30), std::chrono::seconds(60)};
        QList<SpeechModelDownload> catalogue = SpeechModelDownload::builtIns();
        // When set, built-in models come from this mirror, held to its index's sizes and SHA-256.
        std::optional<SpeechModelMirror> mirror;
        Clock *clock = nullptr;
    };

    enum class SelectionIssueKind { InvalidPersistedSelection, NoDownloadedModels, MultipleDownloadedModels };
    struct SelectionIssue {
        SelectionIssueKind kind = SelectionIssueKind::NoDownloadedModels;
        QString previousModelName;
        int downloadedModelCount = 0;
        QString title() const;
        QString alertMessage() const;
        QString message() const;
        QString logDescription() const;
        bool operator==(const SelectionIssue &) const = default;
    };

    using ItemResult = Result<LocalModelItem, LocalModelStoreError>;

    explicit LocalModelStore(Config config, QObject *parent = nullptr);
    ~LocalModelStore() override;

    // The default models folder: the application's data folder + "Models".
    static QString defaultModelsFolder();

    QString modelsDirectory() const;
    const QList<LocalModelItem> &availableModels() const;
    std::optional<LocalModelItem> availableModel(const QString &name) const;
    QStringList downloadedModelFiles() const;
    const QHash<QString, ModelDownloadState> &downloadStates() const;
    const QHash<QString, LocalModelStoreError> &downloadFailures() const;
    std::optional<ModelDownloadState> downloadState(const QString &name) const;
    bool isDownloading(const QString &name) const;
    std::optional<QString> selectionRequest() const;
    // Once the request was honoured: a later download of the model does not select it again.
    void clearSelectionRequest();

    void refreshAvailableModels();
    // Copies a model file the user has into the folder on the thread pool, its progress in
    // downloadStates() under the file's name (listed as an imported model without a file
    // meanwhile), cancelled by cancelDownload(). The file takes its name only once its copy reads
    // back whole: a copy that fails (a full disk) or is cancelled leaves the folder and the
    // selection as they were.
    QCoro::Task<ItemResult> importModel(QString sourcePath);
    Result<void, LocalModelStoreError> deleteModel(const LocalModelItem &item);
    Result<void, LocalModelStoreError> moveModelsFolder(const QString &destination);

    std::optional<LocalModelItem> selectedModel() const;
    Result<void, LocalModelStoreError> select(const LocalModelItem &item);
    std::optional<SelectionIssue> selectionIssue() const;

    // Downloads a built-in model into the models folder (joining a running download of it).
    QCoro::Task<ItemResult> download(LocalModelItem item, bool selectWhenDone,
                                     std::optional<ModelDownloadJournal::Entry> journalEntry = std::nullopt);
    void cancelDownload(const QString &name);
    // The machine woke: what a transfer had of a connection went with the sleep. Each running
    // download tries again at once (a transfer ends as a lost connection, from its bytes; a wait
    // to reconnect ends), not after its inactivity timeout or the rest of its wait.
    void retryAfterWake();

    // At quit: pause every running transfer into resume data and write the journal.
    QCoro::Task<void> pauseDownloadsForTermination();
    // At launch: the journalled downloads to start again, within 7 days and 5 launches.
    QCoro::Task<std::vector<std::pair<LocalModelItem, ModelDownloadJournal::Entry>>> downloadsToResume(QDateTime now);

    // Journal bookkeeping.
    const ModelDownloadJournal &journal() const;
    std::optional<ModelDownloadJournal::Entry> journalEntry(const QString &name) const;
    // Resolves when every journal write scheduled so far has reached the disk.
    QCoro::Task<void> flushJournalWrites();

Q_SIGNALS:
    void modelsDirectoryChanged();
    void availableModelsChanged();
    // The stored choice changed: a view of the selection hears a choice made elsewhere.
    void selectedModelChanged();
    void downloadStatesChanged();
    void downloadFailuresChanged();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh

#pragma once

#include "core/Result.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qh {

class AppDefaults;

// One instruct model of the download catalogue: a GGUF file at a pinned revision of the model
// host, with the size and SHA-256 the host publishes for it.
struct AiCatalogueModel {
    QString name; // identity, and the name of its staging folder
    QString displayName;
    QString summary; // what it is good for, in a few words
    QString repo;
    QString revision;
    QString file;
    qint64 bytes = 0;
    QString sha256; // 64 lower-case hex digits
    bool recommended = false;
    QUrl host = QUrl(QStringLiteral("https://huggingface.co/"));

    QUrl url() const { return host.resolved(QUrl(QStringLiteral("%1/resolve/%2/%3").arg(repo, revision, file))); }
    bool operator==(const AiCatalogueModel &) const = default;

    static const QList<AiCatalogueModel> &builtIns();
};

// Fetches a catalogue model into a folder, checked against its size and SHA-256, with the
// resume, retries and free-space check the speech models have; the application provides it.
class AiModelInstaller {
public:
    using Progress = std::function<void(qint64 done, qint64 total)>;
    virtual ~AiModelInstaller() = default;
    // Ends with the file in `folder`, or an error whose code is "model_paused" once pause() took
    // it, "model_space", "model_hash", "model_size" or "model_download".
    virtual QCoro::Task<Status> install(AiCatalogueModel model, QString folder, Progress progress) = 0;
    virtual QCoro::Task<void> pause() = 0;
    // Stops the model's download, if it runs (its install() ends with "cancelled"), and removes
    // what it kept to resume from, paused or not.
    virtual QCoro::Task<void> cancel(AiCatalogueModel model) = 0;
    // The bytes of the model a pause (here or before a quit) kept to resume from; none without.
    virtual std::optional<qint64> pausedBytes(const AiCatalogueModel &model) const = 0;
};

// The instruct models this computer runs its AI with: GGUF files in one folder of the
// application's data, one of them chosen. A model comes in by download from the catalogue or
// by import (a copy of a file the user picks); either is checked before it can be chosen. The
// service (quillhaven-ai) loads the chosen one. Main thread.
class AiLocalModels final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AiLocalModels)

public:
    // The stored choice: the file's name inside the folder.
    static inline const QString selectedModelKey = QStringLiteral("AiLocalModelFile");

    struct Model {
        QString path;
        QString name; // the file's name without ".gguf"
        qint64 bytes = 0;
        bool operator==(const Model &) const = default;
    };

    // The bytes a model may take on the volume of a folder (its free space less the headroom
    // the speech models keep); none when unknown.
    using FreeSpace = std::function<std::optional<qint64>(const QString &folder)>;

    // A download under way or paused.
    struct Download {
        QString name;
        qint64 done = 0;
        qint64 total = 0;
        bool paused = false;
        bool operator==(const Download &) const = default;
    };

    // Without an installer the catalogue cannot be downloaded (its models can still be imported).
    AiLocalModels(QString folder, AppDefaults &defaults, FreeSpace usableSpace, AiModelInstaller *installer,
                  QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    // The chosen model when its file is still there.
    std::optional<Model> current() const;
    // The "backend" of the service's configuration for the chosen model; none without one.
    std::optional<QJsonObject> serviceBackend() const;

    // Copies a GGUF file into the folder (beside, then renamed, so no half file is ever chosen)
    // and chooses it. Fails with "model_invalid" for a file that is not GGUF or whose header
    // cannot be read, "model_space" when the volume lacks room for it, "model_copy" when the
    // copy fails.
    QCoro::Task<Result<Model>> importModel(QString path);

    // Whether `path` starts like a GGUF model: "GGUF", version 2 or 3, and plausible tensor and
    // metadata counts in a file long enough for them.
    static Status checkGguf(const QString &path);

    bool canDownload() const { return m_installer != nullptr; }
    // Whether a catalogue model's file is in the folder.
    bool isDownloaded(const AiCatalogueModel &model) const;
    // Chooses a model whose file is in the folder.
    void choose(const AiCatalogueModel &model);
    // Downloads a catalogue model (or resumes its paused download), checks that it is a GGUF
    // model and chooses it. Errors as the installer's; "model_busy" while another one downloads.
    QCoro::Task<Status> download(AiCatalogueModel model);
    // Pauses the download under way; download() of the same model resumes it.
    void pauseDownload();
    // Ends the download under way or paused and removes what it fetched; the next download()
    // starts afresh.
    void cancelDownload();
    const std::optional<Download> &currentDownload() const { return m_download; }
    // Why the last download failed; empty after a success or a pause.
    QString downloadFailure() const { return m_downloadFailure; }

Q_SIGNALS:
    // The chosen model changed.
    void changed();
    // A download started, moved, paused or ended.
    void downloadChanged();

private:
    QString m_folder;
    AppDefaults *m_defaults;
    FreeSpace m_usableSpace;
    AiModelInstaller *m_installer;
    bool m_importing = false;
    std::optional<Download> m_download;
    QString m_downloadFailure;
};

} // namespace qh

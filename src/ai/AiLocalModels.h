#pragma once

#include "core/Result.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qh {

class AppDefaults;

// The instruct models this computer runs its AI with: GGUF files in one folder of the
// application's data, one of them chosen. A model comes in by import (a copy of a file the user
// picks, checked first); the service (quillhaven-ai) loads the chosen one. Main thread.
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

    AiLocalModels(QString folder, AppDefaults &defaults, FreeSpace usableSpace, QObject *parent = nullptr);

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

Q_SIGNALS:
    void changed();

private:
    QString m_folder;
    AppDefaults *m_defaults;
    FreeSpace m_usableSpace;
    bool m_importing = false;
};

} // namespace qh

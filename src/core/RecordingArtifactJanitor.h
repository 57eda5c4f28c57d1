#pragma once

#include <QDebug>
#include <QObject>
#include <QString>

#include <functional>

namespace qh {

// Decides which kept dictation recordings may be deleted, and deletes them: only a plain
// "<UUID>.wav" file directly inside the managed folder (the Recordings folder) qualifies.
// Stateless; any thread.
class RecordingArtifactJanitor {
    Q_GADGET
public:
    enum class Deletion {
        Deleted,
        Missing, // nothing was there, or it vanished before the delete
        Refused, // not a managed recording artifact, or not a plain file
        Failed,  // the delete itself failed (logged)
    };
    Q_ENUM(Deletion)

    // Removes a file; returns 0 or the errno value. Tests stand in for the file system here.
    using RemoveFile = std::function<int(const QString &path)>;

    static bool isManagedArtifact(const QString &filePath, const QString &managedDirectory);
    static bool isDeletableArtifact(const QString &filePath, const QString &managedDirectory);
    static Deletion deleteArtifact(const QString &filePath, const QString &managedDirectory,
                                   const RemoveFile &removeFile = {});
};

QString deletionName(RecordingArtifactJanitor::Deletion deletion);
QDebug operator<<(QDebug debug, RecordingArtifactJanitor::Deletion deletion);

} // namespace qh

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace qh {

// The list of meeting model files, shipped with the application as "MeetingModels.json".
struct MeetingModelManifest {
    struct File {
        QString path; // relative to the pack folder; never absolute, never ".."
        int64_t size = 0;
        QString sha256; // 64 lower-case hex digits
        QUrl url;
        bool operator==(const File &) const = default;
    };
    struct Pack {
        QString name;
        QString repo;
        QString revision;
        QList<File> files;
        int64_t size = 0;
        bool operator==(const Pack &) const = default;
    };
    int64_t version = 0;
    QList<Pack> packs;
    bool operator==(const MeetingModelManifest &) const = default;

    // Absent when a key is missing or of the wrong type, or a file path could leave its pack
    // folder (absolute, or with a ".." component).
    static std::optional<MeetingModelManifest> decode(const QByteArray &json);
    // The bundled "models/MeetingModels.json"; absent when missing or unusable.
    static std::optional<MeetingModelManifest> fromResources();
    // The first pack of that name.
    std::optional<Pack> pack(const QString &name) const;
    // The bytes of every file of the bundled manifest: what meeting notes download on a computer
    // that has none of them (0 without the manifest). The screens show this size.
    static int64_t bundledDownloadSize();
    static bool isSafeRelativePath(const QString &path);
};

enum class MeetingPackName { Transcription, Voices };
QString meetingPackRawValue(MeetingPackName pack);   // "transcription", "voices"
QString meetingPackFolderName(MeetingPackName pack); // "parakeet-tdt-0.6b-v3", "speaker-diarization"
// The marker our diarizer checks to treat its model folder as complete and current.
inline constexpr const char *kDiarizerRevisionMarker = ".diarizer-revision";

} // namespace qh

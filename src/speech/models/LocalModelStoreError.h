#pragma once

#include "speech/models/ModelDownloadCause.h"

#include <QString>

#include <cmath>

namespace qh {

// The Whisper model store's errors, each with a log text and a user text.
struct LocalModelStoreError {
    enum class Kind {
        UnavailableModel,     // payload: the model's name
        ModelAlreadyExists,   // payload: file name
        RelocationConflict,   // payload: file name
        RelocationFailed,     // payload: the file system's message
        InvalidModelSelection,
        ImportRequiresBinary,
        NotAWhisperModel,     // payload: file name; an imported file without the model header
        BuiltInModelRequired,
        DownloadsInProgress,
        DownloadFailed,
        DownloadCancelled,
        ChecksumMismatch,     // payload: file name; a download whose SHA-256 is not the published one
        FileSystem,           // payload: the file system's message, passed on unchanged
    };
    Kind kind = Kind::DownloadFailed;
    QString payload;
    // DownloadFailed: what stopped the transfer, when known; the user's text then says it.
    ModelDownloadCause cause = ModelDownloadCause::Unknown;

    static LocalModelStoreError make(Kind kind, const QString &payload = {}) { return {kind, payload}; }
    static LocalModelStoreError downloadFailed(ModelDownloadCause cause) { return {Kind::DownloadFailed, {}, cause}; }

    QString errorDescription() const;
    QString userMessage() const;
    bool operator==(const LocalModelStoreError &) const = default;
};

QString storeErrorKindName(LocalModelStoreError::Kind kind);

struct ModelDownloadState {
    enum class Phase { Downloading, Resuming, Reconnecting };
    double progress = 0;
    Phase phase = Phase::Downloading;
    // Reconnecting because the computer was offline before the server ever answered: said at
    // once, while the waits go on.
    bool offline = false;
    // Not a download: a file of the user's being copied in (importModel), cancelled the same way.
    bool copying = false;
    // A progress that is not a number is unequal to everything.
    bool operator==(const ModelDownloadState &o) const
    {
        return !std::isnan(progress) && progress == o.progress && phase == o.phase && offline == o.offline
               && copying == o.copying;
    }
};

} // namespace qh

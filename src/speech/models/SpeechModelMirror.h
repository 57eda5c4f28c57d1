#pragma once

#include "speech/models/SpeechModelCatalogue.h"

#include "core/Result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace qh {

// A stand-in host for the built-in models on this machine (a test's local server): the
// environment variable QUILLHAVEN_MODEL_MIRROR names its base address, where "index.json" lists
// each model it serves as {"models": [{"name", "bytes", "sha256"}]} and the file itself is
// "<name>.bin". Only http(s) to this machine is honoured, so the variable can never send a
// download, or the checksum it is held to, to another host. Pure functions; any thread.
struct SpeechModelMirror {
    static constexpr const char *environmentKey = "QUILLHAVEN_MODEL_MIRROR";

    QUrl baseURL; // ends in "/"

    // The mirror named by `address`; none (and a log line) for anything but http or https to
    // 127.0.0.1, ::1 or localhost.
    static std::optional<SpeechModelMirror> fromAddress(const QString &address);
    // The mirror QUILLHAVEN_MODEL_MIRROR names, if any.
    static std::optional<SpeechModelMirror> fromEnvironment();

    QUrl indexURL() const;
    // `definition` as the mirror serves it: its address, size and SHA-256 from the index. An
    // index that does not list the model, or lists it without a size or a well-formed SHA-256,
    // fails with a message: a mirrored download is never left unchecked.
    Result<SpeechModelDownload, QString> resolve(const SpeechModelDownload &definition, const QByteArray &index) const;
};

} // namespace qh

#pragma once

#include "speech/models/ModelCatalogue.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <cstdint>

namespace qh {

// Where the model store downloads one built-in model from: the catalogue's definition (its names,
// texts and order are the catalogue's own) with the published size and SHA-256 of its file at the
// pinned revision of the model host, or at a mirror. The store lists `LocalModelItem`s.
struct SpeechModelDownload {
    WhisperModelDefinition model;
    int64_t bytes = 0;
    QByteArray sha256Hex; // lower-case; empty: not pinned
    QUrl baseURL;         // ends in "/"

    QUrl downloadURL() const { return baseURL.resolved(QUrl(model.name + QStringLiteral(".bin"))); }
    bool operator==(const SpeechModelDownload &) const = default;

    static QUrl pinnedBaseURL();
    // The catalogue's four models, in its order, each with its pin.
    static const QList<SpeechModelDownload> &builtIns();
};

} // namespace qh

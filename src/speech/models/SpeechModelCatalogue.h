#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace qh {

enum class ModelLanguageMode { English, Automatic };

// One built-in Whisper model as the model store downloads it: a model of the catalogue
// (WhisperModelDefinition, whose names, texts and order it takes), with the published size and
// SHA-256 of its file at the pinned revision of the model host.
struct SpeechModelDefinition {
    QString name; // the file stem
    QString displayName;
    QString sizeDescription;
    ModelLanguageMode languageMode = ModelLanguageMode::Automatic;
    int64_t bytes = 0;
    QByteArray sha256Hex; // lower-case; empty: not pinned
    QUrl baseURL;         // ends in "/"

    QUrl downloadURL() const { return baseURL.resolved(QUrl(name + QStringLiteral(".bin"))); }
    bool operator==(const SpeechModelDefinition &) const = default;

    static QUrl pinnedBaseURL();
    // "ggml-base.en", "ggml-base", "ggml-large-v3-turbo-q5_0", "ggml-large-v3-turbo".
    static const QList<SpeechModelDefinition> &builtIns();
};

// One model as the store lists it: built in (downloaded or not) or imported by the user.
struct SpeechModelItem {
    enum class Source { BuiltIn, Imported };
    Source source = Source::Imported;
    std::optional<SpeechModelDefinition> definition; // BuiltIn
    QString name;
    QString displayName;
    QString sizeDescription;
    ModelLanguageMode languageMode = ModelLanguageMode::Automatic;
    std::optional<QString> filePath; // present when the file is in the models folder

    bool isDownloaded() const { return filePath.has_value(); }
    bool operator==(const SpeechModelItem &) const = default;

    static SpeechModelItem fromDefinition(const SpeechModelDefinition &d, std::optional<QString> file);
};

} // namespace qh

#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace qh {

enum class WhisperLanguageMode { English, Automatic };
QString toRawValue(WhisperLanguageMode mode);

enum class WhisperModelRecommendationTier { Recommended, MostAccurate, Lightweight, LightweightEnglish };

struct WhisperModelGuidance {
    WhisperModelRecommendationTier recommendationTier = WhisperModelRecommendationTier::Recommended;
    QString primaryUseCase;
    bool operator==(const WhisperModelGuidance &) const = default;
};

// One built-in Whisper model of the download catalogue. Identity: `name` (the file stem).
struct WhisperModelDefinition {
    QString name;
    QString displayName;
    QString sizeDescription;
    WhisperLanguageMode languageMode = WhisperLanguageMode::Automatic;
    WhisperModelGuidance guidance;

    bool operator==(const WhisperModelDefinition &) const = default;

    // Base of the public model host's file repository; ends in a slash.
    static QString downloadBaseUrl();

    // The four built-in models, in catalogue order; built once per process.
    static const QList<WhisperModelDefinition> &builtInDefinitions();
    // Exact, case-sensitive match of the name; none otherwise.
    static std::optional<WhisperModelDefinition> builtInDefinition(const QString &name);
    static const WhisperModelDefinition &recommended();

    QUrl downloadURL() const;
};

// One model as listed to the user: built in (downloaded or not) or imported by the user.
struct LocalModelItem {
    enum class SourceKind { BuiltIn, Imported };
    struct Source {
        SourceKind kind = SourceKind::Imported;
        std::optional<WhisperModelDefinition> definition; // set for BuiltIn
        bool operator==(const Source &) const = default;
        static Source builtIn(const WhisperModelDefinition &d) { return {SourceKind::BuiltIn, d}; }
        static Source imported() { return {SourceKind::Imported, std::nullopt}; }
    };

    Source source;
    QString name;
    QString displayName;
    QString sizeDescription;
    WhisperLanguageMode languageMode = WhisperLanguageMode::Automatic;
    std::optional<WhisperModelGuidance> guidance;
    std::optional<QString> fileURL; // local file path when the model file exists

    bool operator==(const LocalModelItem &) const = default;

    QString id() const { return name; }
    bool isDownloaded() const { return fileURL.has_value(); }

    static LocalModelItem fromDefinition(const WhisperModelDefinition &definition, std::optional<QString> file);
    // An imported model file: a stem ending in ".en" is English only.
    static LocalModelItem imported(const QString &stem, const QString &sizeDescription, const QString &file);
};

} // namespace qh

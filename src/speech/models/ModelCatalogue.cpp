#include "speech/models/ModelCatalogue.h"

#include <QCoreApplication>

namespace qh {

QString toRawValue(WhisperLanguageMode mode)
{
    return mode == WhisperLanguageMode::English ? QStringLiteral("english") : QStringLiteral("automatic");
}

QString WhisperModelDefinition::downloadBaseUrl()
{
    // A fixed revision of the host's repository: the model store checks each file's size and
    // SHA-256 against that revision's.
    return QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/");
}

const QList<WhisperModelDefinition> &WhisperModelDefinition::builtInDefinitions()
{
    static const QList<WhisperModelDefinition> all = [] {
        auto tr = [](const char *text) { return QCoreApplication::translate("WhisperModel", text); };
        using T = WhisperModelRecommendationTier;
        return QList<WhisperModelDefinition>{
            {QStringLiteral("ggml-base.en"), tr("Lightweight (English)"), tr("142 MB"), WhisperLanguageMode::English,
             {T::LightweightEnglish, tr("A small download for English only.")}},
            {QStringLiteral("ggml-base"), tr("Lightweight"), tr("142 MB"), WhisperLanguageMode::Automatic,
             {T::Lightweight, tr("A small download for any language, less accurate.")}},
            {QStringLiteral("ggml-large-v3-turbo-q5_0"), tr("Balanced"), tr("547 MB"), WhisperLanguageMode::Automatic,
             {T::Recommended, tr("Fast and accurate in any language. Best for most people.")}},
            {QStringLiteral("ggml-large-v3-turbo"), tr("Most Accurate"), tr("1.5 GB"), WhisperLanguageMode::Automatic,
             {T::MostAccurate, tr("The best transcripts, with a bigger download and more memory.")}},
        };
    }();
    return all;
}

std::optional<WhisperModelDefinition> WhisperModelDefinition::builtInDefinition(const QString &name)
{
    for (const auto &d : builtInDefinitions()) {
        if (d.name == name)
            return d;
    }
    return std::nullopt;
}

const WhisperModelDefinition &WhisperModelDefinition::recommended()
{
    for (const auto &d : builtInDefinitions()) {
        if (d.guidance.recommendationTier == WhisperModelRecommendationTier::Recommended)
            return d;
    }
    Q_UNREACHABLE();
}

QUrl WhisperModelDefinition::downloadURL() const
{
    return QUrl(downloadBaseUrl() + name + QStringLiteral(".bin"));
}

LocalModelItem LocalModelItem::fromDefinition(const WhisperModelDefinition &d, std::optional<QString> file)
{
    return {Source::builtIn(d), d.name, d.displayName, d.sizeDescription, d.languageMode, d.guidance, std::move(file)};
}

LocalModelItem LocalModelItem::imported(const QString &stem, const QString &sizeDescription, const QString &file)
{
    const auto mode = stem.endsWith(QStringLiteral(".en")) ? WhisperLanguageMode::English : WhisperLanguageMode::Automatic;
    return {Source::imported(), stem, stem, sizeDescription, mode, std::nullopt, file};
}

} // namespace qh

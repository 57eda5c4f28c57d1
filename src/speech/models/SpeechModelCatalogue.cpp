#include "speech/models/SpeechModelCatalogue.h"

#include <QCoreApplication>

namespace qh {

QUrl SpeechModelDefinition::pinnedBaseURL()
{
    return QUrl(QStringLiteral(
        "https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/"));
}

const QList<SpeechModelDefinition> &SpeechModelDefinition::builtIns()
{
    static const QList<SpeechModelDefinition> list = [] {
        auto tr = [](const char *t) { return QCoreApplication::translate("SpeechModelCatalogue", t); };
        const QUrl base = pinnedBaseURL();
        return QList<SpeechModelDefinition>{
            {QStringLiteral("ggml-base.en"), tr("Lightweight (English)"), tr("142 MB"), ModelLanguageMode::English,
             147964211, "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002", base},
            {QStringLiteral("ggml-base"), tr("Lightweight"), tr("142 MB"), ModelLanguageMode::Automatic, 147951465,
             "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe", base},
            {QStringLiteral("ggml-large-v3-turbo-q5_0"), tr("Balanced"), tr("547 MB"), ModelLanguageMode::Automatic,
             574041195, "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2", base},
            {QStringLiteral("ggml-large-v3-turbo"), tr("Most Accurate"), tr("1.5 GB"), ModelLanguageMode::Automatic,
             1624555275, "1fc70f774d38eb169993ac391eea357ef47c88757ef72ee5943879b7e8e2bc69", base},
        };
    }();
    return list;
}

SpeechModelItem SpeechModelItem::fromDefinition(const SpeechModelDefinition &d, std::optional<QString> file)
{
    SpeechModelItem item;
    item.source = Source::BuiltIn;
    item.definition = d;
    item.name = d.name;
    item.displayName = d.displayName;
    item.sizeDescription = d.sizeDescription;
    item.languageMode = d.languageMode;
    item.filePath = std::move(file);
    return item;
}

} // namespace qh

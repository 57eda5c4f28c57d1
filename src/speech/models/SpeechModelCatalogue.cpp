/*
 * Joins the catalogue's model definitions with a table of sizes and checksums to give the list of
 * built-in downloads. The two are matched by exact name, and the order comes from the definitions,
 * not from the table. The list is built on the first call and shared by reference from then on.
 */
#include "speech/models/SpeechModelCatalogue.h"

namespace qh {

QUrl SpeechModelDownload::pinnedBaseURL()
{
    return QUrl(WhisperModelDefinition::downloadBaseUrl());
}

const QList<SpeechModelDownload> &SpeechModelDownload::builtIns()
{
    // The size and SHA-256 of each catalogue model's file at the pinned revision, which a
    // download is checked against.
    static const QList<SpeechModelDownload> list = [] {
        struct Pin {
            const char *name;
            int64_t bytes;
            const char *sha256Hex;
        };
        static constexpr Pin pins[] = {
            {"ggml-base.en", 147964211, "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002"},
            {"ggml-base", 147951465, "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe"},
            {"ggml-large-v3-turbo-q5_0", 574041195, "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2"},
            {"ggml-large-v3-turbo", 1624555275, "1fc70f774d38eb169993ac391eea357ef47c88757ef72ee5943879b7e8e2bc69"},
        };
        const QUrl base = pinnedBaseURL();
        QList<SpeechModelDownload> out;
        for (const WhisperModelDefinition &model : WhisperModelDefinition::builtInDefinitions()) {
            // Starts without a size or checksum, so a definition whose name matches no pin stays
            // in the list unpinned: zero bytes and an empty hash.
            SpeechModelDownload d{model, 0, {}, base};
            for (const Pin &pin : pins) {
                if (model.name == QLatin1String(pin.name)) {
                    d.bytes = pin.bytes;
                    d.sha256Hex = pin.sha256Hex;
                }
            }
            out.append(d);
        }
        return out;
    }();
    return list;
}

} // namespace qh

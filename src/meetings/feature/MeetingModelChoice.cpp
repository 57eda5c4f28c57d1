/*
 * Matches the first two letters of each dictation language code against a fixed set, and from that
 * picks the model packs.
 */
#include "meetings/feature/MeetingModelChoice.h"

#include <QSet>

namespace qh::MeetingModelChoice {

bool suitsTranscriptionModel(const QStringList &languages)
{
    // Built once, on the first call, and shared by later ones.
    static const QSet<QString> covered = [] {
        QSet<QString> s;
        for (const char *code : {"bg", "hr", "cs", "da", "nl", "en", "et", "fi", "fr", "de", "el", "hu", "it",
                                 "lv", "lt", "mt", "pl", "pt", "ro", "sk", "sl", "es", "sv", "ru", "uk"})
            s.insert(QLatin1String(code));
        return s;
    }();
    if (languages.isEmpty())
        return false;
    for (const QString &code : languages) {
        // Region and case drop out: "pt-BR" is looked up as "pt". One uncovered code, as in {"en",
        // "ja"}, rejects the list.
        if (!covered.contains(code.left(2).toLower()))
            return false;
    }
    return true;
}

QList<MeetingPackName> neededPacks(const QStringList &languages)
{
    if (suitsTranscriptionModel(languages))
        return {MeetingPackName::Voices, MeetingPackName::Transcription};
    return {MeetingPackName::Voices};
}

} // namespace qh::MeetingModelChoice

/*
 * Holds the fixed table of dictation languages and works from it: locale identifiers are reduced
 * to the table's codes, codes are shown under localized names, and a set of codes is encoded as
 * JSON for keeping. The table is the single reference for what counts as supported, so a code it
 * lacks is dropped by the reduction. The encoder does not consult the table and writes whatever
 * codes it is handed. Separately, error kinds are mapped to translated alert texts.
 */
#include "speech/SupportedLanguage.h"

#include "core/IcuFormat.h"
#include "core/StoredJson.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace qh {

const QList<SupportedLanguage> &SupportedLanguage::all()
{
    // Built once at the first call and kept until the process ends, so the returned reference
    // stays valid. Each code must be spelled as supportedCodes() produces it, since the two are
    // compared as plain strings: Norwegian is "no" here, and an entry "nb" would never match.
    static const QList<SupportedLanguage> table{
        {QStringLiteral("ar"), QStringLiteral("Arabic"), QStringLiteral(u"العربية")},
        {QStringLiteral("bn"), QStringLiteral("Bengali"), QStringLiteral(u"বাংলা")},
        {QStringLiteral("ca"), QStringLiteral("Catalan"), QStringLiteral(u"Català")},
        {QStringLiteral("zh"), QStringLiteral("Chinese"), QStringLiteral(u"中文")},
        {QStringLiteral("cs"), QStringLiteral("Czech"), QStringLiteral(u"Čeština")},
        {QStringLiteral("da"), QStringLiteral("Danish"), QStringLiteral(u"Dansk")},
        {QStringLiteral("nl"), QStringLiteral("Dutch"), QStringLiteral(u"Nederlands")},
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral(u"English")},
        {QStringLiteral("fi"), QStringLiteral("Finnish"), QStringLiteral(u"Suomi")},
        {QStringLiteral("fr"), QStringLiteral("French"), QStringLiteral(u"Français")},
        {QStringLiteral("de"), QStringLiteral("German"), QStringLiteral(u"Deutsch")},
        {QStringLiteral("el"), QStringLiteral("Greek"), QStringLiteral(u"Ελληνικά")},
        {QStringLiteral("he"), QStringLiteral("Hebrew"), QStringLiteral(u"עברית")},
        {QStringLiteral("hi"), QStringLiteral("Hindi"), QStringLiteral(u"हिन्दी")},
        {QStringLiteral("hu"), QStringLiteral("Hungarian"), QStringLiteral(u"Magyar")},
        {QStringLiteral("id"), QStringLiteral("Indonesian"), QStringLiteral(u"Bahasa Indonesia")},
        {QStringLiteral("it"), QStringLiteral("Italian"), QStringLiteral(u"Italiano")},
        {QStringLiteral("ja"), QStringLiteral("Japanese"), QStringLiteral(u"日本語")},
        {QStringLiteral("ko"), QStringLiteral("Korean"), QStringLiteral(u"한국어")},
        {QStringLiteral("ms"), QStringLiteral("Malay"), QStringLiteral(u"Bahasa Melayu")},
        {QStringLiteral("no"), QStringLiteral("Norwegian"), QStringLiteral(u"Norsk")},
        {QStringLiteral("fa"), QStringLiteral("Persian"), QStringLiteral(u"فارسی")},
        {QStringLiteral("pl"), QStringLiteral("Polish"), QStringLiteral(u"Polski")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese"), QStringLiteral(u"Português")},
        {QStringLiteral("ro"), QStringLiteral("Romanian"), QStringLiteral(u"Română")},
        {QStringLiteral("ru"), QStringLiteral("Russian"), QStringLiteral(u"Русский")},
        {QStringLiteral("es"), QStringLiteral("Spanish"), QStringLiteral(u"Español")},
        {QStringLiteral("sv"), QStringLiteral("Swedish"), QStringLiteral(u"Svenska")},
        {QStringLiteral("ta"), QStringLiteral("Tamil"), QStringLiteral(u"தமிழ்")},
        {QStringLiteral("th"), QStringLiteral("Thai"), QStringLiteral(u"ไทย")},
        {QStringLiteral("tr"), QStringLiteral("Turkish"), QStringLiteral(u"Türkçe")},
        {QStringLiteral("uk"), QStringLiteral("Ukrainian"), QStringLiteral(u"Українська")},
        {QStringLiteral("ur"), QStringLiteral("Urdu"), QStringLiteral(u"اردو")},
        {QStringLiteral("vi"), QStringLiteral("Vietnamese"), QStringLiteral(u"Tiếng Việt")},
    };
    return table;
}

QString SupportedLanguage::localizedName() const
{
    // The default QLocale supplies the name, such as "de_DE", so a locale set by the application
    // takes effect here.
    return localizedName(QLocale().name());
}

QString SupportedLanguage::localizedName(const QString &localeName) const
{
    const QString result = intl::languageDisplayName(code, localeName);
    // ICU echoes the code back when it has no name for it.
    if (result.isEmpty() || result == code)
        return name;
    // The result is not empty from here on. Many locales write language names in lower case, as
    // French does with "anglais", which becomes "Anglais". The locale's own casing rules matter:
    // in Turkish a leading "i" is capitalised as a dotted "İ".
    const QLocale locale(localeName);
    const QString first = locale.toUpper(result.left(1));
    return first + result.mid(1);
}

QSet<QString> SupportedLanguage::supportedCodes(const QStringList &localeIdentifiers)
{
    // A set, so "en_GB" and "en_US" together give a single "en". It is empty when no identifier
    // names a supported language.
    QSet<QString> codes;
    for (const QString &identifier : localeIdentifiers) {
        QString normalized = identifier;
        // Both spellings are brought to the underscore form before ICU parses them: "pt-BR"
        // becomes "pt_BR", whose language is "pt".
        normalized.replace(QLatin1Char('-'), QLatin1Char('_'));
        QString language = intl::localeLanguage(normalized);
        // These codes name languages the table holds under another code: Bokmål and Nynorsk both
        // become "no", while "iw" and "in" are the older codes of Hebrew and Indonesian. The
        // mapping has to come before the lookup below, which would otherwise drop them.
        if (language == QStringLiteral("nb") || language == QStringLiteral("nn"))
            language = QStringLiteral("no");
        else if (language == QStringLiteral("iw"))
            language = QStringLiteral("he");
        else if (language == QStringLiteral("in"))
            language = QStringLiteral("id");
        // A session under LANG=C (or POSIX) lists only "C": the toolkit's simplified US English,
        // in which every untranslated text appears. Without this such a user has no language.
        else if (language == QStringLiteral("c") || language == QStringLiteral("posix"))
            language = QStringLiteral("en");
        const bool supported = std::any_of(all().begin(), all().end(),
                                           [&](const SupportedLanguage &l) { return l.code == language; });
        if (supported)
            codes.insert(language);
    }
    return codes;
}

std::optional<QByteArray> SupportedLanguage::encodedCodes(const QSet<QString> &codes)
{
    // A QSet has no stable iteration order, so without the sort equal sets could give different
    // bytes. {"fr", "de"} is written as ["de","fr"], and an empty set as an empty array.
    QStringList sorted(codes.begin(), codes.end());
    std::sort(sorted.begin(), sorted.end());
    json::Json array = json::Json::array();
    for (const QString &c : sorted)
        array.push_back(json::fromString(c));
    auto bytes = json::encode(array);
    if (!bytes)
        return std::nullopt;
    return bytes.value();
}

UserFacingError UserFacingError::from(ErrorKind kind, const Error &error)
{
    // Names the translation context outright, because this struct is no QObject and has no tr() of
    // its own. The context string is part of the lookup key: changing it would lose the existing
    // translations.
    auto tr = [](const char *text) { return QCoreApplication::translate("UserFacingError", text); };
    // There is no default label, so a compiler that checks enum switches can point out a newly
    // added kind. Every return fills three of the four fields and leaves logDescription empty.
    switch (kind) {
    case ErrorKind::Recorder:
    case ErrorKind::RecordingController:
        return {tr("Recording Error"), error.message, tr("Recording failed.")};
    case ErrorKind::Transcription:
        return {tr("Transcription Error"), error.message, tr("Transcription failed.")};
    case ErrorKind::ModelStore:
        return {tr("Model Error"), error.message, tr("A model error occurred.")};
    case ErrorKind::Enhancement:
        return {tr("Enhancement Error"), error.message, tr("Enhancement failed.")};
    case ErrorKind::Other:
        break;
    }
    return {tr("Error"), tr("Something went wrong. Please try again."), tr("An error occurred.")};
}

} // namespace qh

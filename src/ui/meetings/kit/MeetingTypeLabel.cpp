#include "ui/meetings/kit/MeetingTypeLabel.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTranslator>

#include <memory>

namespace qh {

namespace {

const char *const kContext = "MeetingTypeLabel";

struct Entry {
    const char *key;
    const char *label;
};

constexpr Entry kTypes[] = {
    {"standup", QT_TRANSLATE_NOOP("MeetingTypeLabel", "Standup")},
    {"oneOnOne", QT_TRANSLATE_NOOP("MeetingTypeLabel", "One-on-One")},
    {"planning", QT_TRANSLATE_NOOP("MeetingTypeLabel", "Planning")},
    {"brainstorm", QT_TRANSLATE_NOOP("MeetingTypeLabel", "Brainstorm")},
    {"interview", QT_TRANSLATE_NOOP("MeetingTypeLabel", "Interview")},
    {"customer", QT_TRANSLATE_NOOP("MeetingTypeLabel", "Customer Call")},
    {"presentation", QT_TRANSLATE_NOOP("MeetingTypeLabel", "Presentation")},
    {"review", QT_TRANSLATE_NOOP("MeetingTypeLabel", "Review")},
};

std::optional<QString> bundledTranslation(const QString &code, const char *text)
{
    QTranslator translator;
    if (!translator.load(QStringLiteral("quillhaven_") + code, QStringLiteral(":/i18n")))
        return std::nullopt;
    const QString translated = translator.translate(kContext, text);
    return translated.isEmpty() ? std::nullopt : std::optional(translated);
}

} // namespace

std::optional<QString> notesLanguageCode(const std::optional<QString> &language)
{
    if (!language)
        return std::nullopt;
    const QStringList parts = language->split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    const QString code = parts.first().toLower();
    static const QRegularExpression valid(QStringLiteral("^[a-z]{2,3}$"));
    if (!valid.match(code).hasMatch())
        return std::nullopt;
    return code;
}

std::optional<QString> meetingTypeLabel(const std::optional<QString> &meetingType, const std::optional<QString> &language,
                                        const NotesTranslationLookup &lookup)
{
    if (!meetingType)
        return std::nullopt;
    for (const Entry &entry : kTypes) {
        if (*meetingType != QLatin1String(entry.key))
            continue;
        if (const auto code = notesLanguageCode(language)) {
            if (auto translated = lookup ? lookup(*code, entry.label) : bundledTranslation(*code, entry.label))
                return translated;
        }
        return QCoreApplication::translate(kContext, entry.label);
    }
    return std::nullopt;
}

} // namespace qh

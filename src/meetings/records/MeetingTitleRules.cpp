#include "meetings/records/MeetingTitleRules.h"

#include <QRegularExpression>
#include <QStringList>

namespace qh {

namespace {

bool isGeneric(const QString &title)
{
    static const QStringList generic{
        QStringLiteral("untitled"), QStringLiteral("untitled meeting"), QStringLiteral("new meeting"),
        QStringLiteral("meeting"), QStringLiteral("meeting notes"), QStringLiteral("notes"),
        QStringLiteral("sin título"), QStringLiteral("sin titulo"), QStringLiteral("sans titre"),
        QStringLiteral("ohne titel"), QStringLiteral("senza titolo"), QStringLiteral("sem título"),
    };
    const QString folded = title.toLower();
    if (generic.contains(folded))
        return true;
    static const QRegularExpression numbered(QStringLiteral("^(topic|section)\\s*\\d+$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression meetingCode(QStringLiteral("^[a-z]{3}-[a-z]{4}-[a-z]{3}$|^[\\d\\s-]{9,}$"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scheme(QStringLiteral("[a-z][a-z0-9+.-]*://"), QRegularExpression::CaseInsensitiveOption);
    return numbered.match(title).hasMatch() || meetingCode.match(title).hasMatch() || uuid.match(title).hasMatch()
        || title.contains(QLatin1String("{{")) || title.contains(QLatin1String("}}")) || scheme.match(title).hasMatch();
}

} // namespace

std::optional<QString> meetingTitleCandidate(const std::optional<QString> &title)
{
    if (!title)
        return std::nullopt;
    QString cleaned = title->simplified();
    // Markdown marks around a heading are no part of the name.
    while (!cleaned.isEmpty() && (cleaned.front() == QLatin1Char('#') || cleaned.front() == QLatin1Char('*')))
        cleaned = cleaned.mid(1).trimmed();
    while (!cleaned.isEmpty() && cleaned.back() == QLatin1Char('*'))
        cleaned.chop(1);
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty() || std::none_of(cleaned.cbegin(), cleaned.cend(), [](QChar c) { return c.isLetter(); }))
        return std::nullopt;
    if (isGeneric(cleaned))
        return std::nullopt;
    return cleaned;
}

std::optional<QString> shortenedMeetingTitle(const QString &title)
{
    constexpr int kLimit = 72;
    QString result = title.trimmed();
    if (result.size() > kLimit) {
        const qsizetype cut = result.left(kLimit + 1).lastIndexOf(QLatin1Char(' '));
        result = (cut > 0 ? result.left(cut) : result.left(kLimit)).trimmed();
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

bool isUsableMeetingTitle(const std::optional<QString> &title)
{
    const auto candidate = meetingTitleCandidate(title);
    return candidate && shortenedMeetingTitle(*candidate);
}

bool meetingRecordNeedsTitle(const MeetingRecord &record)
{
    if (record.titleSource == MeetingTitleSource::User || record.titleSource == MeetingTitleSource::Calendar)
        return !record.title || record.title->trimmed().isEmpty();
    return !isUsableMeetingTitle(record.title);
}

void applyNotesTitle(MeetingRecord &record, const std::optional<QString> &notesTitle, bool replacingDetected)
{
    if (!meetingRecordNeedsTitle(record) && !(replacingDetected && record.titleSource == MeetingTitleSource::Detected))
        return;
    if (record.calendarTitle && !record.calendarTitle->trimmed().isEmpty()) {
        record.title = record.calendarTitle->trimmed();
        record.titleSource = MeetingTitleSource::Calendar;
        return;
    }
    if (const auto candidate = meetingTitleCandidate(notesTitle)) {
        if (const auto shortened = shortenedMeetingTitle(*candidate)) {
            record.title = *shortened;
            record.titleSource = MeetingTitleSource::Notes;
            return;
        }
    }
    if (meetingRecordNeedsTitle(record)) {
        record.title.reset();
        record.titleSource = MeetingTitleSource::None;
    }
}

} // namespace qh

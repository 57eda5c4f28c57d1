#include "meetings/settings/MeetingSettingValues.h"

#include "core/AppDefaults.h"

#include <QTextBoundaryFinder>

#include <array>

namespace qh {

namespace {
struct Setting {
    MeetingSettingValues::Key key;
    const char *name;
    QVariant fallback;
};

const std::array<Setting, 14> &settings()
{
    using K = MeetingSettingValues::Key;
    static const std::array<Setting, 14> table{{
        {K::suggestionsEnabled, "SuggestionsEnabled", true},
        {K::whenDetected, "WhenDetected", QStringLiteral("ask")},
        {K::stopWhenCallEnds, "StopWhenCallEnds", true},
        {K::maximumDuration, "MaximumDuration", 10800.0},
        {K::calendarEnabled, "CalendarEnabled", false},
        {K::reminderLead, "ReminderLead", 60.0},
        {K::showsNextMeeting, "ShowNextMeeting", true},
        {K::opensNotepad, "OpenNotepad", true},
        {K::tripleTapStartsNotes, "TripleTap", true},
        {K::hidesFromScreenSharing, "HideFromScreenSharing", false},
        {K::notesWithAI, "NotesWithAI", true},
        {K::notesLanguage, "NotesLanguage", QStringLiteral("auto")},
        {K::notesInstructions, "NotesInstructions", QString()},
        {K::voiceProfileEnabled, "VoiceProfileEnabled", true},
    }};
    return table;
}

const Setting &setting(MeetingSettingValues::Key key)
{
    return settings()[size_t(key)];
}

bool isOneOf(double value, std::initializer_list<double> allowed)
{
    for (double a : allowed)
        if (value == a)
            return true;
    return false;
}
} // namespace

MeetingSettingValues::MeetingSettingValues(AppDefaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    connect(&m_defaults, &AppDefaults::changed, this, [this](const QString &changedKey) {
        for (const Setting &s : settings())
            if (defaultsKey(s.key) == changedKey)
                Q_EMIT changed(s.key);
    });
}

QString MeetingSettingValues::defaultsKey(Key key)
{
    return QStringLiteral("Quillhaven.Meetings.") + QLatin1String(setting(key).name);
}

QVariant MeetingSettingValues::defaultValue(Key key)
{
    return setting(key).fallback;
}

QVariant MeetingSettingValues::clamped(Key key, const QVariant &stored)
{
    const QVariant fallback = defaultValue(key);
    if (!stored.isValid())
        return fallback;
    switch (key) {
    case Key::whenDetected: {
        const QString text = stored.toString();
        return text == QLatin1String("ask") || text == QLatin1String("start") || text == QLatin1String("nothing")
                   ? QVariant(text)
                   : fallback;
    }
    case Key::maximumDuration: {
        bool ok = false;
        const double seconds = stored.toDouble(&ok);
        return ok && isOneOf(seconds, {3600, 7200, 10800, 14400}) ? QVariant(seconds) : fallback;
    }
    case Key::reminderLead: {
        bool ok = false;
        const double seconds = stored.toDouble(&ok);
        return ok && isOneOf(seconds, {0, 60, 120, 300}) ? QVariant(seconds) : fallback;
    }
    case Key::notesLanguage: {
        const QString code = stored.toString();
        return code.isEmpty() ? fallback : QVariant(code);
    }
    case Key::notesInstructions:
        return stored.toString();
    default:
        return stored.canConvert<bool>() ? QVariant(stored.toBool()) : fallback;
    }
}

QString MeetingSettingValues::firstCharacters(const QString &text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype position = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        position = next;
        ++count;
    }
    return text.left(position);
}

QVariant MeetingSettingValues::value(Key key) const
{
    const QString name = defaultsKey(key);
    return clamped(key, m_defaults.contains(name) ? m_defaults.value(name) : QVariant());
}

void MeetingSettingValues::setValue(Key key, const QVariant &value)
{
    QVariant stored;
    switch (key) {
    case Key::whenDetected:
    case Key::notesLanguage: stored = value.toString(); break;
    case Key::notesInstructions: stored = firstCharacters(value.toString(), notesInstructionsLimit); break;
    case Key::maximumDuration:
    case Key::reminderLead: stored = value.toDouble(); break;
    default: stored = value.toBool(); break;
    }
    m_defaults.setValue(defaultsKey(key), stored);
}

} // namespace qh

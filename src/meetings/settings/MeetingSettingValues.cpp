/*
 * Gives typed, checked access to the meeting settings kept in AppDefaults. Writing converts a
 * value to its setting's type and stores it; reading passes the stored value through clamped,
 * which puts the default in place of one that is not offered. Changes reported by AppDefaults are
 * passed on as `changed` with the matching setting.
 */
#include "meetings/settings/MeetingSettingValues.h"

#include "core/Graphemes.h"
#include "core/AppDefaults.h"


namespace qh {

namespace {
// Exact comparison works here because the offered values are whole numbers, which a double holds
// exactly.
bool isOneOf(double value, const QList<double> &allowed)
{
    for (double a : allowed)
        if (value == a)
            return true;
    return false;
}
} // namespace

MeetingSettingValues::MeetingSettingValues(AppDefaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    // Follows the store rather than setValue, so a change that AppDefaults reports for one of
    // these keys is passed on whoever wrote it. Other keys match nothing and are ignored.
    connect(&m_defaults, &AppDefaults::changed, this, [this](const QString &changedKey) {
        for (const Key key : meetingsettings::all())
            if (defaultsKey(key) == changedKey)
                Q_EMIT changed(key);
    });
}

QString MeetingSettingValues::defaultsKey(Key key)
{
    return meetingsettings::key(key);
}

QVariant MeetingSettingValues::defaultValue(Key key)
{
    return meetingsettings::defaultValue(key);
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
        return ok && isOneOf(seconds, meetingsettings::choices(key)) ? QVariant(seconds) : fallback;
    }
    case Key::reminderLead: {
        // `ok` matters here: text that is no number converts to 0, and 0 is an offered lead, so
        // without the flag it would read as a valid choice.
        bool ok = false;
        const double seconds = stored.toDouble(&ok);
        return ok && isOneOf(seconds, meetingsettings::choices(key)) ? QVariant(seconds) : fallback;
    }
    case Key::notesLanguage: {
        const QString code = stored.toString();
        return code.isEmpty() ? fallback : QVariant(code);
    }
    // Returned at the stored length; the limit is applied in setValue.
    case Key::notesInstructions:
        return stored.toString();
    // Covers the on/off settings, so a new setting of another type needs its own case here and in
    // setValue. canConvert looks at the type, not the content: a stored string passes, and reads
    // as false when it is empty, "0" or "false".
    default:
        return stored.canConvert<bool>() ? QVariant(stored.toBool()) : fallback;
    }
}

QString MeetingSettingValues::firstCharacters(const QString &text, int limit)
{
    return graphemes::prefix(text, limit);
}

QVariant MeetingSettingValues::value(Key key) const
{
    const QString name = defaultsKey(key);
    // A missing key is passed on as an invalid QVariant, which clamped answers with the default.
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
    // Numbers are not checked against the choices on writing: 5000 for maximumDuration is stored
    // as it is, and value() then gives 10800.
    case Key::reminderLead: stored = value.toDouble(); break;
    default: stored = value.toBool(); break;
    }
    m_defaults.setValue(defaultsKey(key), stored);
}

} // namespace qh

#include "moc_MeetingSettingValues.cpp"

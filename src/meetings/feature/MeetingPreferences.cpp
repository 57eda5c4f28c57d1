/*
 * Keeps the meeting settings in memory as a checked copy of what AppDefaults stores. The
 * constructor fills the fields through typed readers that fall back to a setting's default when
 * the stored value has the wrong type or, for numeric choices, is not on offer. Setters go the
 * other way: they update the field, emit changed(), then write the key. reload() brings in values
 * written to the store from elsewhere, by building a second instance and comparing. The
 * system-audio confirmation, the prompt statistics and the introduction mark have keys of their
 * own and stay outside that comparison.
 */
#include "meetings/feature/MeetingPreferences.h"

#include "core/AppDefaults.h"

#include <QMetaType>

#include <tuple>

namespace qh {

namespace {

// Bool and text are left out on purpose: QVariant would convert true to 1 and "10" to 10, and a
// value of the wrong type would then pass as a number.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Accepts exact matches only and does not round to the nearest choice: with choices 5 and 10, a
// stored integer 10 gives 10.0, while 7 gives the fallback.
double snapped(const QVariant &v, const QList<double> &accepted, double fallback)
{
    if (!isNumber(v))
        return fallback;
    const double value = v.toDouble();
    for (double a : accepted) {
        if (value == a)
            return value;
    }
    return fallback;
}

// A stored empty string is still a string, so it is returned as it is; the fallback serves a
// missing key or another type.
QString stringOr(const QVariant &v, const QString &fallback)
{
    return v.typeId() == QMetaType::QString ? v.toString() : fallback;
}

} // namespace

// Fields are assigned directly, not through the setters, so building an instance neither emits
// changed() nor writes to the store. reload() relies on this for its temporary copy.
MeetingPreferences::MeetingPreferences(AppDefaults &defaults, QObject *parent)
    : NextMeetingPreferences(parent), m_defaults(defaults)
{
    using S = MeetingSetting;
    m_suggestionsEnabled = readBool(S::suggestionsEnabled);
    const QVariant when = m_defaults.value(meetingsettings::key(S::whenDetected));
    // A missing or non-text value is replaced by the default's text first, so both go through the
    // same mapping below, where any unknown text ends as Ask.
    const QString whenText = when.typeId() == QMetaType::QString ? when.toString() : meetingsettings::defaultValue(S::whenDetected).toString();
    m_whenDetected = whenText == QStringLiteral("start")     ? MeetingDetector::WhenDetected::Start
                     : whenText == QStringLiteral("nothing") ? MeetingDetector::WhenDetected::Nothing
                                                             : MeetingDetector::WhenDetected::Ask;
    m_stopWhenCallEnds = readBool(S::stopWhenCallEnds);
    m_maximumDuration = readChoice(S::maximumDuration);
    m_calendarEnabled = readBool(S::calendarEnabled);
    m_reminderLead = readChoice(S::reminderLead);
    m_notesWithAI = readBool(S::notesWithAI);
    m_notesLanguage = readString(S::notesLanguage);
    m_notesInstructions = readString(S::notesInstructions);
    m_opensNotepad = readBool(S::opensNotepad);
    m_notepadPinned = readBool(S::notepadPinned);
    m_notepadDocked = readBool(S::notepadDocked);
    m_voiceProfileEnabled = readBool(S::voiceProfileEnabled);
    m_hidesFromScreenSharing = readBool(S::hidesFromScreenSharing);
    m_tripleTapStartsNotes = readBool(S::tripleTapStartsNotes);
    m_showsNextMeeting = readBool(S::showsNextMeeting);
    // The key's presence alone counts; the moment stored in it is not read here.
    m_systemAudioConfirmed = m_defaults.value(systemAudioConfirmedKey).isValid();
}

// The type must be Bool exactly: a stored 1 or "true" yields the default.
bool MeetingPreferences::readBool(MeetingSetting setting) const
{
    const QVariant v = m_defaults.value(meetingsettings::key(setting));
    return v.typeId() == QMetaType::Bool ? v.toBool() : meetingsettings::defaultValue(setting).toBool();
}

double MeetingPreferences::readChoice(MeetingSetting setting) const
{
    return snapped(m_defaults.value(meetingsettings::key(setting)), meetingsettings::choices(setting),
                   meetingsettings::defaultValue(setting).toDouble());
}

QString MeetingPreferences::readString(MeetingSetting setting) const
{
    return stringOr(m_defaults.value(meetingsettings::key(setting)), meetingsettings::defaultValue(setting).toString());
}

// The caller must pass the field that belongs to the setting, since nothing checks the pairing.
// The field is set before the signal so that a directly connected slot already gets the new value
// from this object, though the store still holds the old one at that point. Setting an equal value
// emits and writes again.
void MeetingPreferences::writeBool(MeetingSetting setting, bool &field, bool value)
{
    field = value;
    Q_EMIT changed();
    m_defaults.setValue(meetingsettings::key(setting), value);
}

void MeetingPreferences::writeDouble(MeetingSetting setting, double &field, double value)
{
    field = value;
    Q_EMIT changed();
    m_defaults.setValue(meetingsettings::key(setting), value);
}

void MeetingPreferences::writeString(MeetingSetting setting, QString &field, const QString &value)
{
    field = value;
    Q_EMIT changed();
    m_defaults.setValue(meetingsettings::key(setting), value);
}

void MeetingPreferences::setSuggestionsEnabled(bool v) { writeBool(MeetingSetting::suggestionsEnabled, m_suggestionsEnabled, v); }
void MeetingPreferences::setStopWhenCallEnds(bool v) { writeBool(MeetingSetting::stopWhenCallEnds, m_stopWhenCallEnds, v); }
void MeetingPreferences::setMaximumDuration(double v) { writeDouble(MeetingSetting::maximumDuration, m_maximumDuration, v); }
void MeetingPreferences::setCalendarEnabled(bool v) { writeBool(MeetingSetting::calendarEnabled, m_calendarEnabled, v); }
void MeetingPreferences::setReminderLead(double v) { writeDouble(MeetingSetting::reminderLead, m_reminderLead, v); }
void MeetingPreferences::setNotesWithAI(bool v) { writeBool(MeetingSetting::notesWithAI, m_notesWithAI, v); }
void MeetingPreferences::setNotesLanguage(const QString &v) { writeString(MeetingSetting::notesLanguage, m_notesLanguage, v); }
void MeetingPreferences::setNotesInstructions(const QString &v) { writeString(MeetingSetting::notesInstructions, m_notesInstructions, v); }
void MeetingPreferences::setOpensNotepad(bool v) { writeBool(MeetingSetting::opensNotepad, m_opensNotepad, v); }
void MeetingPreferences::setNotepadPinned(bool v) { writeBool(MeetingSetting::notepadPinned, m_notepadPinned, v); }
void MeetingPreferences::setNotepadDocked(bool v) { writeBool(MeetingSetting::notepadDocked, m_notepadDocked, v); }
void MeetingPreferences::setVoiceProfileEnabled(bool v) { writeBool(MeetingSetting::voiceProfileEnabled, m_voiceProfileEnabled, v); }
void MeetingPreferences::setHidesFromScreenSharing(bool v) { writeBool(MeetingSetting::hidesFromScreenSharing, m_hidesFromScreenSharing, v); }
void MeetingPreferences::setTripleTapStartsNotes(bool v) { writeBool(MeetingSetting::tripleTapStartsNotes, m_tripleTapStartsNotes, v); }
void MeetingPreferences::setShowsNextMeeting(bool v) { writeBool(MeetingSetting::showsNextMeeting, m_showsNextMeeting, v); }

// Same order as the write helpers: field, signal, store. The constructor maps the stored form
// back, so the raw values have to agree with the texts it compares.
void MeetingPreferences::setWhenDetected(MeetingDetector::WhenDetected value)
{
    m_whenDetected = value;
    Q_EMIT changed();
    m_defaults.setValue(meetingsettings::key(MeetingSetting::whenDetected), MeetingDetector::rawValue(value));
}

// Emits changed() at most once however many settings differ, and not at all when none does.
void MeetingPreferences::reload()
{
    // A throwaway instance over the same store runs the constructor's type and choice checks
    // again, so they are not repeated here.
    MeetingPreferences stored(m_defaults);
    // A number assigned here that the feature does not offer is stored as assigned and read as
    // the default only at the next start: while the key still holds it, it stays.
    const auto keepAssigned = [this](MeetingSetting setting, double current, double &read) {
        const QVariant raw = m_defaults.value(meetingsettings::key(setting));
        // Say 7 was assigned but is not a choice: the fresh read gives the default, yet the key
        // still holds 7, so 7 is kept and no difference shows. Had the key since become 8, also no
        // choice, the default would win.
        if (isNumber(raw) && raw.toDouble() == current)
            read = current;
    };
    keepAssigned(MeetingSetting::maximumDuration, m_maximumDuration, stored.m_maximumDuration);
    keepAssigned(MeetingSetting::reminderLead, m_reminderLead, stored.m_reminderLead);
    // The tuple holds copies in the same order as the std::tie below. Swapping two bools in one of
    // the lists would still compile and mix up the settings, and a new setting has to be added to
    // both or reload() passes it over.
    const auto settings = [](const MeetingPreferences &p) {
        return std::tuple(p.m_suggestionsEnabled, p.m_whenDetected, p.m_stopWhenCallEnds, p.m_maximumDuration, p.m_calendarEnabled,
                          p.m_reminderLead, p.m_notesWithAI, p.m_notesLanguage, p.m_notesInstructions, p.m_opensNotepad,
                          p.m_notepadPinned, p.m_notepadDocked, p.m_voiceProfileEnabled, p.m_hidesFromScreenSharing,
                          p.m_tripleTapStartsNotes, p.m_showsNextMeeting);
    };
    if (settings(stored) == settings(*this))
        return;
    std::tie(m_suggestionsEnabled, m_whenDetected, m_stopWhenCallEnds, m_maximumDuration, m_calendarEnabled, m_reminderLead,
             m_notesWithAI, m_notesLanguage, m_notesInstructions, m_opensNotepad, m_notepadPinned, m_notepadDocked,
             m_voiceProfileEnabled, m_hidesFromScreenSharing, m_tripleTapStartsNotes, m_showsNextMeeting) = settings(stored);
    Q_EMIT changed();
}

// Changes the field for this run only; the stored key is left alone, so the next start again goes
// by whether the key exists.
void MeetingPreferences::setSystemAudioConfirmed(bool value)
{
    m_systemAudioConfirmed = value;
    Q_EMIT changed();
}

void MeetingPreferences::confirmSystemAudio(const QDateTime &at)
{
    // Keeps the first moment: a later confirmation neither overwrites it nor emits changed().
    if (m_systemAudioConfirmed)
        return;
    // Settings keep no date type: the moment is stored as its ISO text.
    m_defaults.setValue(systemAudioConfirmedKey, at.toUTC().toString(Qt::ISODateWithMs));
    setSystemAudioConfirmed(true);
}

// A missing key, a value that is not a byte array and JSON that fails to parse all give empty
// statistics, so callers have no error to handle.
MeetingDetector::Stats MeetingPreferences::promptStats() const
{
    const QVariant v = m_defaults.value(promptStatsKey);
    if (v.typeId() != QMetaType::QByteArray)
        return {};
    return MeetingDetector::Stats::fromJson(v.toByteArray()).value_or(MeetingDetector::Stats{});
}

// Emits no changed(), as the statistics are not among the settings that signal covers.
void MeetingPreferences::setPromptStats(const MeetingDetector::Stats &stats)
{
    m_defaults.setValue(promptStatsKey, stats.toJson());
}

// Due until a Bool true is stored; a missing key, false or any other type still counts as due.
bool MeetingPreferences::introductionDue() const
{
    const QVariant v = m_defaults.value(introducedKey);
    return !(v.typeId() == QMetaType::Bool && v.toBool());
}

void MeetingPreferences::markIntroduced()
{
    m_defaults.setValue(introducedKey, true);
}

// Returns a copy of the values as they are now, so a later change reaches its holder only through
// another call. The languages come from the caller because this class does not keep them.
MeetingCoordinator::Settings MeetingPreferences::coordinatorSettings(const QStringList &languages) const
{
    MeetingCoordinator::Settings s;
    s.detectionEnabled = m_suggestionsEnabled;
    s.whenDetected = m_whenDetected;
    s.stopWhenCallEnds = m_stopWhenCallEnds;
    s.maximumLength = m_maximumDuration;
    s.languages = languages;
    // Fixed, with no stored setting behind it.
    s.capturesSystemAudio = true;
    s.calendarEnabled = m_calendarEnabled;
    s.reminderLead = m_reminderLead;
    return s;
}

} // namespace qh

#include "moc_MeetingPreferences.cpp"

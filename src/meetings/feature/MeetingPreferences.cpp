#include "meetings/feature/MeetingPreferences.h"

#include "core/AppDefaults.h"

#include <QMetaType>

namespace qh {

namespace {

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

double snapped(const QVariant &v, std::initializer_list<double> accepted, double fallback)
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

QString stringOr(const QVariant &v, const QString &fallback)
{
    return v.typeId() == QMetaType::QString ? v.toString() : fallback;
}

} // namespace

MeetingPreferences::MeetingPreferences(AppDefaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    m_suggestionsEnabled = readBool(QStringLiteral("SuggestionsEnabled"), true);
    const QVariant when = m_defaults.value(prefix + QStringLiteral("WhenDetected"));
    if (when.typeId() == QMetaType::QString && when.toString() == QStringLiteral("start"))
        m_whenDetected = MeetingDetector::WhenDetected::Start;
    else if (when.typeId() == QMetaType::QString && when.toString() == QStringLiteral("nothing"))
        m_whenDetected = MeetingDetector::WhenDetected::Nothing;
    m_stopWhenCallEnds = readBool(QStringLiteral("StopWhenCallEnds"), true);
    m_maximumDuration = snapped(m_defaults.value(prefix + QStringLiteral("MaximumDuration")), {3600, 7200, 10800, 14400}, 10800);
    m_calendarEnabled = readBool(QStringLiteral("CalendarEnabled"), false);
    m_reminderLead = snapped(m_defaults.value(prefix + QStringLiteral("ReminderLead")), {0, 60, 120, 300}, 60);
    m_notesWithAI = readBool(QStringLiteral("NotesWithAI"), true);
    m_notesLanguage = stringOr(m_defaults.value(prefix + QStringLiteral("NotesLanguage")), QStringLiteral("auto"));
    m_notesInstructions = stringOr(m_defaults.value(prefix + QStringLiteral("NotesInstructions")), QString());
    m_opensNotepad = readBool(QStringLiteral("OpenNotepad"), true);
    m_notepadPinned = readBool(QStringLiteral("NotepadPinned"), false);
    m_notepadDocked = readBool(QStringLiteral("NotepadDocked"), true);
    m_voiceProfileEnabled = readBool(QStringLiteral("VoiceProfileEnabled"), true);
    m_hidesFromScreenSharing = readBool(QStringLiteral("HideFromScreenSharing"), false);
    m_tripleTapStartsNotes = readBool(QStringLiteral("TripleTap"), true);
    m_showsNextMeeting = readBool(QStringLiteral("ShowNextMeeting"), true);
    m_systemAudioConfirmed = m_defaults.value(systemAudioConfirmedKey).isValid();
}

bool MeetingPreferences::readBool(const QString &name, bool fallback) const
{
    const QVariant v = m_defaults.value(prefix + name);
    return v.typeId() == QMetaType::Bool ? v.toBool() : fallback;
}

void MeetingPreferences::writeBool(const QString &name, bool &field, bool value)
{
    field = value;
    Q_EMIT changed();
    m_defaults.setValue(prefix + name, value);
}

void MeetingPreferences::writeDouble(const QString &name, double &field, double value)
{
    field = value;
    Q_EMIT changed();
    m_defaults.setValue(prefix + name, value);
}

void MeetingPreferences::writeString(const QString &name, QString &field, const QString &value)
{
    field = value;
    Q_EMIT changed();
    m_defaults.setValue(prefix + name, value);
}

void MeetingPreferences::setSuggestionsEnabled(bool v) { writeBool(QStringLiteral("SuggestionsEnabled"), m_suggestionsEnabled, v); }
void MeetingPreferences::setStopWhenCallEnds(bool v) { writeBool(QStringLiteral("StopWhenCallEnds"), m_stopWhenCallEnds, v); }
void MeetingPreferences::setMaximumDuration(double v) { writeDouble(QStringLiteral("MaximumDuration"), m_maximumDuration, v); }
void MeetingPreferences::setCalendarEnabled(bool v) { writeBool(QStringLiteral("CalendarEnabled"), m_calendarEnabled, v); }
void MeetingPreferences::setReminderLead(double v) { writeDouble(QStringLiteral("ReminderLead"), m_reminderLead, v); }
void MeetingPreferences::setNotesWithAI(bool v) { writeBool(QStringLiteral("NotesWithAI"), m_notesWithAI, v); }
void MeetingPreferences::setNotesLanguage(const QString &v) { writeString(QStringLiteral("NotesLanguage"), m_notesLanguage, v); }
void MeetingPreferences::setNotesInstructions(const QString &v) { writeString(QStringLiteral("NotesInstructions"), m_notesInstructions, v); }
void MeetingPreferences::setOpensNotepad(bool v) { writeBool(QStringLiteral("OpenNotepad"), m_opensNotepad, v); }
void MeetingPreferences::setNotepadPinned(bool v) { writeBool(QStringLiteral("NotepadPinned"), m_notepadPinned, v); }
void MeetingPreferences::setNotepadDocked(bool v) { writeBool(QStringLiteral("NotepadDocked"), m_notepadDocked, v); }
void MeetingPreferences::setVoiceProfileEnabled(bool v) { writeBool(QStringLiteral("VoiceProfileEnabled"), m_voiceProfileEnabled, v); }
void MeetingPreferences::setHidesFromScreenSharing(bool v) { writeBool(QStringLiteral("HideFromScreenSharing"), m_hidesFromScreenSharing, v); }
void MeetingPreferences::setTripleTapStartsNotes(bool v) { writeBool(QStringLiteral("TripleTap"), m_tripleTapStartsNotes, v); }
void MeetingPreferences::setShowsNextMeeting(bool v) { writeBool(QStringLiteral("ShowNextMeeting"), m_showsNextMeeting, v); }

void MeetingPreferences::setWhenDetected(MeetingDetector::WhenDetected value)
{
    m_whenDetected = value;
    Q_EMIT changed();
    m_defaults.setValue(prefix + QStringLiteral("WhenDetected"), MeetingDetector::rawValue(value));
}

void MeetingPreferences::setSystemAudioConfirmed(bool value)
{
    m_systemAudioConfirmed = value;
    Q_EMIT changed();
}

void MeetingPreferences::confirmSystemAudio(const QDateTime &at)
{
    if (m_systemAudioConfirmed)
        return;
    // Settings keep no date type: the moment is stored as its ISO text.
    m_defaults.setValue(systemAudioConfirmedKey, at.toUTC().toString(Qt::ISODateWithMs));
    setSystemAudioConfirmed(true);
}

MeetingDetector::Stats MeetingPreferences::promptStats() const
{
    const QVariant v = m_defaults.value(promptStatsKey);
    if (v.typeId() != QMetaType::QByteArray)
        return {};
    return MeetingDetector::Stats::fromJson(v.toByteArray()).value_or(MeetingDetector::Stats{});
}

void MeetingPreferences::setPromptStats(const MeetingDetector::Stats &stats)
{
    m_defaults.setValue(promptStatsKey, stats.toJson());
}

bool MeetingPreferences::introductionDue() const
{
    const QVariant v = m_defaults.value(introducedKey);
    return !(v.typeId() == QMetaType::Bool && v.toBool());
}

void MeetingPreferences::markIntroduced()
{
    m_defaults.setValue(introducedKey, true);
}

MeetingCoordinator::Settings MeetingPreferences::coordinatorSettings(const QStringList &languages) const
{
    MeetingCoordinator::Settings s;
    s.detectionEnabled = m_suggestionsEnabled;
    s.whenDetected = m_whenDetected;
    s.stopWhenCallEnds = m_stopWhenCallEnds;
    s.maximumLength = m_maximumDuration;
    s.languages = languages;
    s.capturesSystemAudio = true;
    s.calendarEnabled = m_calendarEnabled;
    s.reminderLead = m_reminderLead;
    return s;
}

} // namespace qh

#pragma once

#include "meetings/records/MeetingPerson.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

class MeetingDocument;

// One row of the person picker: a speaker of the open meeting, a contact, or "Add new contact".
struct MeetingPersonChoice {
    enum class Kind { speaker, person, add };
    Kind kind = Kind::add;
    QString speaker;
    QUuid person;

    static MeetingPersonChoice forSpeaker(const QString &id) { return {Kind::speaker, id, {}}; }
    static MeetingPersonChoice forPerson(const QUuid &id) { return {Kind::person, {}, id}; }
    static MeetingPersonChoice addRow() { return {}; }
    bool operator==(const MeetingPersonChoice &) const = default;
};
size_t qHash(const MeetingPersonChoice &choice, size_t seed = 0);

// What the person picker lists for a query, and which row the keyboard has selected. Reads the
// document each time it is asked, so a change of people or speakers shows at once. Main thread.
class MeetingPersonPickerModel : public QObject {
    Q_OBJECT
public:
    static constexpr double rowHeight = 44;
    static constexpr double sectionHeight = 28;
    static constexpr double maxListHeight = 260;

    MeetingPersonPickerModel(const MeetingDocument &document, bool listsSpeakers, std::optional<MeetingPerson> currentPerson,
                             QObject *parent = nullptr);

    // Containment ignoring case, accents and width; the query is taken as typed (not trimmed),
    // and the empty query matches everything.
    static bool matches(const QString &text, const QString &query);

    const QString &query() const { return m_query; }
    void setQuery(const QString &query);

    QStringList matchingSpeakers() const;
    // Contacts matching by name or address, without the current one and those linked to a
    // listed speaker, sorted by name (numeric, ignoring case; stable).
    std::vector<MeetingPerson> matchingPeople() const;
    std::vector<MeetingPersonChoice> choices() const;
    int sectionCount() const;
    double listHeight() const;

    int selected() const { return m_selected; }
    std::optional<MeetingPersonChoice> selectedChoice() const;
    // Arrow keys: one row down (+1) or up (-1), held inside the list.
    void moveSelection(int delta);

    const std::optional<MeetingPerson> &currentPerson() const { return m_current; }
    bool listsSpeakers() const { return m_listsSpeakers; }
    const MeetingDocument &document() const { return m_document; }

Q_SIGNALS:
    void changed();
    void selectionChanged(int selected);

private:
    const MeetingDocument &m_document;
    bool m_listsSpeakers;
    std::optional<MeetingPerson> m_current;
    QString m_query;
    int m_selected = 0;
};

} // namespace qh

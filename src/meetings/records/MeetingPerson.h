#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace qh {

// A person of the meetings library's contact directory. One definition for the speaker names
// and the directory, so that a meeting's model can hold both.
struct MeetingPerson {
    QUuid id;
    QString name;
    std::optional<QString> email;
    bool operator==(const MeetingPerson &) const = default;
};

} // namespace qh

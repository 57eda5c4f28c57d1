#pragma once

#include "meetings/library/MeetingLibraryRecords.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <vector>

namespace qh {

// What the My Tasks page lists for its state: the titled sections in order, how many tasks the
// only-mine filter hides and which empty state applies. Computed from scratch on every layout;
// it keeps nothing and changes nothing.
struct MyTasksPresentation {
    enum class Mode { open, byDue, archived };
    enum class DueBucket { overdue, today, nextWeek, later, none };
    enum class AddedBucket { today, yesterday, previousWeek, earlier };

    struct Empty {
        enum class Kind { none, loading, noTasks, noArchived, noMatch, onlyOthers };
        Kind kind = Kind::none;
        int hidden = 0; // onlyOthers only
        friend bool operator==(const Empty &a, const Empty &b)
        {
            return a.kind == b.kind && (a.kind != Kind::onlyOthers || a.hidden == b.hidden);
        }
        static Empty of(Kind kind, int hidden = 0) { return {kind, hidden}; }
    };

    struct Section {
        QString id;
        QString title;
        std::vector<library::TaskItem> tasks;
        QStringList ids; // the tasks' ids, in the same order
    };

    struct Input {
        const std::vector<library::TaskItem> *tasks = nullptr;
        Mode mode = Mode::open;
        bool onlyMine = true;
        QString query;
        QSet<QString> doneBefore;
        bool hasIndexed = false;
        QDateTime now;
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    std::vector<Section> sections;
    int hiddenForOthers = 0;
    Empty empty;

    static MyTasksPresentation build(const Input &input);
    QStringList taskIDs() const;

    // Task ids ("<MEETING-UUID>/<key>") made with one text per meeting: a list of thousands of
    // tasks has far fewer meetings.
    class IDs {
    public:
        QString of(const library::TaskItem &task);

    private:
        QHash<QUuid, QString> m_meetings;
    };

    static QString title(DueBucket bucket);
    static QString title(AddedBucket bucket);
    static QString sectionID(DueBucket bucket);
    static QString sectionID(AddedBucket bucket);
};

} // namespace qh

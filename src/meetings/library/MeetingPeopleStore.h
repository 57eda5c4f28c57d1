#pragma once

#include "meetings/records/MeetingPerson.h"
#include "core/Result.h"
#include "core/SerialStore.h"
#include "meetings/records/MeetingJson.h"
#include "meetings/speakers/MeetingSpeakerDirectory.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace qh {

// The user's contacts ("people.json" in the meetings library folder): reads, validates and saves
// one contact at a time, and keeps the speaker directory built from the file's current state.
// The operations run on the store's own executor (through run() or sync()); `changed` is emitted
// there after every successful save, so receivers connect queued. Contacts are never deleted here.
class MeetingPeopleStore : public QObject, public SerialStore<MeetingPeopleStore> {
    Q_OBJECT
public:
    // The notification's name where other processes' vocabulary is needed (logs, docs).
    static constexpr const char *kChangedNotification = "Quillhaven.MeetingPeopleStore.changed";

    enum class Failure { InvalidName, InvalidEmail, DuplicateEmail, Unavailable };
    static Error failure(Failure which);
    static bool is(const Error &error, Failure which);

    struct Directory {
        qint64 version = 1;
        std::vector<MeetingPerson> people;
        static Result<Directory> fromJson(const meetingjson::Json &value);
        meetingjson::Json toJson() const;
    };

    // What identifies one state of the contacts file.
    struct FileStamp {
        quint64 inode = 0;
        qint64 modifiedNanoseconds = 0; // since the Unix epoch
        quint64 size = 0;
        bool operator==(const FileStamp &) const = default;
    };

    explicit MeetingPeopleStore(QString path, QObject *parent = nullptr);
    ~MeetingPeopleStore() override;

    const QString &path() const { return m_path; }

    // On the executor.
    Result<std::vector<MeetingPerson>> people() const;
    Result<MeetingPerson> save(const std::optional<QUuid> &id, const QString &name, const std::optional<QString> &email);
    Result<std::optional<MeetingSpeakerDirectory>> speakerDirectory();
    // How many times the speaker directory was built (for the cache's tests).
    int directoryBuilds() const { return m_builds; }

Q_SIGNALS:
    // After every successful save; `path` is the contacts file of the emitting store.
    void changed(const QString &path);

private:
    QString m_path;
    std::optional<std::pair<FileStamp, std::optional<MeetingSpeakerDirectory>>> m_speakerCache;
    int m_builds = 0;
};

} // namespace qh

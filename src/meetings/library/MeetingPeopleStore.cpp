/*
 * Keeps the contacts in one JSON file, which people() reads afresh on each call and save()
 * rewrites whole. Reading decodes through Directory::fromJson and then checks the version and the
 * ids, so save() and speakerDirectory() both start from a list that passed the same checks. Only
 * speakerDirectory() remembers a result, tied to a stamp of the file, and a successful save()
 * drops it. Failures come back as Error values, while a missing file counts as an empty list.
 */
#include "meetings/library/MeetingPeopleStore.h"
#include "core/StoredJson.h"

#include "core/Graphemes.h"
#include "meetings/store/MeetingStore.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace qh {

using meetingjson::Json;

namespace {

// In the order of the Failure enumerators, because is() uses the enumerator's value as the index:
// Unavailable is 3 and so the fourth code. A new enumerator needs its code at the same position.
constexpr const char *kFailureCodes[] = {"people_invalid_name", "people_invalid_email", "people_duplicate_email",
                                         "people_unavailable"};

bool hasControlOrFormat(const QString &text)
{
    // Goes by whole code points, so that a character stored as a surrogate pair is judged by its
    // own category. A tab (control) or a zero-width space (format) inside a name is enough to
    // reject it.
    for (const char32_t c : text.toUcs4()) {
        const auto category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

} // namespace

Error MeetingPeopleStore::failure(Failure which)
{
    switch (which) {
    case Failure::InvalidName:
        return Error{QString::fromLatin1(kFailureCodes[0]), tr("Enter a contact name of up to 200 characters."), {}};
    case Failure::InvalidEmail:
        return Error{QString::fromLatin1(kFailureCodes[1]), tr("Enter a valid email address."), {}};
    case Failure::DuplicateEmail:
        return Error{QString::fromLatin1(kFailureCodes[2]), tr("A contact already uses this email address."), {}};
    case Failure::Unavailable:
        return Error{QString::fromLatin1(kFailureCodes[3]), tr("Couldn\u2019t open the contact directory."), {}};
    }
    return {};
}

bool MeetingPeopleStore::is(const Error &error, Failure which)
{
    return error.code == QLatin1String(kFailureCodes[int(which)]);
}

// Strict: a single malformed entry fails the whole read rather than being skipped. Any integer
// passes as the version here; people() decides which one it accepts.
Result<MeetingPeopleStore::Directory> MeetingPeopleStore::Directory::fromJson(const Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("people: not an object"));
    const Json *version = meetingjson::member(value, "version");
    const auto versionNumber = version ? meetingjson::exactInteger(*version) : std::nullopt;
    if (!versionNumber)
        return meetingjson::decodeError(QStringLiteral("version"));
    const Json *people = meetingjson::member(value, "people");
    if (!people || !people->is_array())
        return meetingjson::decodeError(QStringLiteral("people"));
    Directory directory;
    directory.version = *versionNumber;
    for (const Json &entry : *people) {
        if (!entry.is_object())
            return meetingjson::decodeError(QStringLiteral("people[]"));
        const auto id = json::uuid(entry, "id");
        const auto name = json::string(entry, "name");
        if (!id || !name)
            return meetingjson::decodeError(!id ? QStringLiteral("id") : QStringLiteral("name"));
        std::optional<QString> email;
        // A missing email is fine and stays empty, but one of another type is an error.
        if (const Json *e = meetingjson::member(entry, "email")) {
            if (!e->is_string())
                return meetingjson::decodeError(QStringLiteral("email"));
            email = json::toString(*e);
        }
        directory.people.push_back(MeetingPerson{*id, *name, email});
    }
    return directory;
}

// Writes the keys that fromJson() reads. The version is whatever the struct holds, and save()
// passes 1, the only one people() accepts.
Json MeetingPeopleStore::Directory::toJson() const
{
    Json list = Json::array();
    for (const MeetingPerson &person : people) {
        Json entry = Json::object();
        json::setOptional(entry, "email", person.email, json::fromString);
        entry["id"] = json::fromUuid(person.id);
        entry["name"] = json::fromString(person.name);
        list.push_back(std::move(entry));
    }
    Json out = Json::object();
    out["people"] = std::move(list);
    out["version"] = version;
    return out;
}

MeetingPeopleStore::MeetingPeopleStore(QString path, QObject *parent)
    : QObject(parent), SerialStore(QStringLiteral(".meetingPeople")), m_path(std::move(path))
{
}

MeetingPeopleStore::~MeetingPeopleStore()
{
    // Belongs in this body because the members, such as the path and the cache, are destroyed as
    // soon as it ends.
    finishOperations();
}

Result<std::vector<MeetingPerson>> MeetingPeopleStore::people() const
{
    auto bytes = MeetingStore::readBytes(m_path);
    if (!bytes) {
        // Only a missing file means "no contacts yet". Other read errors are passed on, so save()
        // stops there instead of writing a new list over a file it could not read.
        if (MeetingStore::isMissingFile(bytes.error()))
            return std::vector<MeetingPerson>{};
        return bytes.error();
    }
    auto value = json::decode(*bytes);
    if (!value)
        return value.error();
    auto directory = Directory::fromJson(*value);
    if (!directory)
        return directory.error();
    if (directory->version != 1)
        return failure(Failure::Unavailable);
    // Ids must be unique, since save() replaces the first entry with a matching id. One duplicate
    // makes the whole directory unavailable.
    QSet<QUuid> ids;
    for (const MeetingPerson &person : directory->people) {
        if (ids.contains(person.id))
            return failure(Failure::Unavailable);
        ids.insert(person.id);
    }
    return std::move(directory->people);
}

// Without an id a contact is added; with one, that contact is replaced as a whole. The file is
// written only after the checks on name, email and id have passed, so a rejected call leaves it as
// it was.
Result<MeetingPerson> MeetingPeopleStore::save(const std::optional<QUuid> &id, const QString &name,
                                               const std::optional<QString> &email)
{
    const QString trimmedName = name.trimmed();
    // The limit counts graphemes, not code units: 200 are accepted, 201 are not. Control and
    // format characters are looked for after trimming, so a trailing newline does no harm.
    if (trimmedName.isEmpty() || graphemes::count(trimmedName) > 200 || hasControlOrFormat(trimmedName))
        return failure(Failure::InvalidName);
    std::optional<QString> trimmedEmail;
    // A blank email is the same as none, so saving an existing contact with blanks removes its
    // address.
    if (email && !email->trimmed().isEmpty())
        trimmedEmail = email->trimmed();

    auto current = people();
    if (!current)
        return current.error();
    std::vector<MeetingPerson> list = std::move(*current);

    if (trimmedEmail) {
        static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"),
                                                QRegularExpression::UseUnicodePropertiesOption);
        // The size limit is in UTF-8 bytes, so a non-ASCII letter uses up more than one of the
        // 254.
        if (trimmedEmail->toUtf8().size() > 254 || !pattern.match(*trimmedEmail).hasMatch())
            return failure(Failure::InvalidEmail);
        for (const MeetingPerson &person : list) {
            // Skips the contact being edited, which would otherwise clash with its own address.
            if (id && person.id == *id)
                continue;
            if (person.email && person.email->compare(*trimmedEmail, Qt::CaseInsensitive) == 0)
                return failure(Failure::DuplicateEmail);
        }
    }

    const MeetingPerson saved{id.value_or(QUuid::createUuid()), trimmedName, trimmedEmail};
    if (!id) {
        list.push_back(saved);
    } else {
        auto it = std::find_if(list.begin(), list.end(), [&](const MeetingPerson &p) { return p.id == *id; });
        // An id that is no longer in the file is an error, not a reason to add the contact under
        // it.
        if (it == list.end())
            return failure(Failure::Unavailable);
        *it = saved;
    }
    const Status written = meetingjson::writeMeetingFile(m_path, Directory{1, std::move(list)}.toJson());
    if (!written)
        return written.error();
    // Dropped before the signal goes out, so that a receiver asking for the speaker directory gets
    // one built from the new file.
    m_speakerCache.reset();
    Q_EMIT changed(m_path);
    return saved;
}

// Returns an empty optional both when the file is missing and when it lists nobody. A failed read
// leaves the cache alone, and as its stamp does not match, the next call tries again.
Result<std::optional<MeetingSpeakerDirectory>> MeetingPeopleStore::speakerDirectory()
{
    struct stat info {};
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0) {
        if (errno == ENOENT) {
            m_speakerCache.reset();
            return std::optional<MeetingSpeakerDirectory>{};
        }
        return Error{QStringLiteral("file_unreadable"), failure(Failure::Unavailable).message,
                     QString::fromLocal8Bit(strerror(errno))};
    }
    // Taken before the file is read. If the file changes in between, the result is kept under the
    // older stamp and the next call rebuilds it. Seconds and nanoseconds are joined into one
    // number: 2 s and 5 ns give 2,000,000,005.
    const FileStamp stamp{quint64(info.st_ino), qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                          quint64(info.st_size)};
    if (m_speakerCache && m_speakerCache->first == stamp)
        return m_speakerCache->second;
    auto list = people();
    if (!list)
        return list.error();
    // Stays empty for an empty list, and that outcome is cached too.
    std::optional<MeetingSpeakerDirectory> directory;
    if (!list->empty()) {
        std::vector<MeetingContact> contacts;
        for (const MeetingPerson &person : *list)
            contacts.push_back(MeetingContact{person.id, person.name, person.email});
        directory.emplace(contacts);
    }
    ++m_builds;
    m_speakerCache = std::make_pair(stamp, directory);
    return directory;
}

} // namespace qh

#include "moc_MeetingPeopleStore.cpp"

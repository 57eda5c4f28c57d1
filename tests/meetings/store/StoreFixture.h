#pragma once

#include "core/Clock.h"
#include "core/StoredJson.h"
#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/store/MeetingStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace qh::test {

// A store over a fresh temporary root with a manual clock; `call` runs one request on the store.
struct StoreFixture {
    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<MeetingStore> store;

    explicit StoreFixture(MeetingStore::Ports ports = {})
    {
        store = std::make_unique<MeetingStore>(root(), clock, std::move(ports));
    }
    // A root inside `parent` (a small disk a test fills, say).
    explicit StoreFixture(const QString &parent)
        : dir(parent + QStringLiteral("/store-XXXXXX"))
    {
        store = std::make_unique<MeetingStore>(root(), clock);
    }
    QString root() const { return dir.path() + QStringLiteral("/Meetings"); }
    QString path(const QUuid &id, const QString &name) const { return store->meetingFile(id, name); }

    template<typename Fn>
    auto call(Fn fn)
    {
        return store->sync(std::move(fn));
    }

    QUuid create(double startedAt = 800000000)
    {
        const QUuid id = QUuid::createUuid();
        auto made = call([&](MeetingStore &s) { return s.createMeeting(id, json::fromReferenceSeconds(startedAt), std::nullopt); });
        if (!made)
            qFatal("createMeeting failed");
        return id;
    }
    // A fresh store over the same root: what the next launch sees.
    void reopen(MeetingStore::Ports ports = {})
    {
        store.reset();
        store = std::make_unique<MeetingStore>(root(), clock, std::move(ports));
    }
};

// A notes document as the notes service stores it, whose notes give `title`: what the store takes
// for a readable "notes.json" (a bare {"notes": ...} object is no notes document).
inline meetingjson::Json notesDocument(const QString &title = QStringLiteral("Launch plan"),
                                       const QString &generation = QStringLiteral("g1"))
{
    MeetingNotesDocument document;
    document.generation = generation;
    document.generatedAt = json::fromReferenceSeconds(800000100);
    document.notes.language = QStringLiteral("en");
    document.notes.title = title;
    document.notes.overview = QStringLiteral("The budget for next year.");
    return document.toJson();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Files in a meeting folder, names only, sorted.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace qh::test

#pragma once

#include "core/Clock.h"
#include "core/StoredJson.h"
#include "meetings/library/MeetingDigestInputs.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/store/MeetingStore.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

namespace qh::test {

using Json = meetingjson::Json;

// A store and a people directory over a fresh temporary library folder.
struct LibraryFixture {
    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<MeetingStore> store;
    std::unique_ptr<MeetingPeopleStore> people;

    LibraryFixture()
    {
        store = std::make_unique<MeetingStore>(root(), clock);
        QDir().mkpath(root());
        people = std::make_unique<MeetingPeopleStore>(root() + QStringLiteral("/people.json"));
    }
    QString root() const { return dir.path() + QStringLiteral("/Meetings"); }
    QString path(const QUuid &id, const QString &name) const { return store->meetingFile(id, name); }

    template<typename Fn>
    auto call(Fn fn)
    {
        return store->sync(std::move(fn));
    }

    // A finished meeting with the given files (a null Json leaves a file out).
    QUuid addMeeting(const MeetingRecord &base, const Json &transcript = {}, const Json &notes = {}, const Json &edits = {},
                     const Json &userNotes = {})
    {
        const QUuid id = base.id.isNull() ? QUuid::createUuid() : base.id;
        MeetingRecord record = base;
        record.id = id;
        if (!record.startedAt.isValid())
            record.startedAt = json::fromReferenceSeconds(800000000);
        call([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), id);
            if (!transcript.is_null())
                (void)s.writeFile(transcript, QStringLiteral("transcript.json"), id);
            if (!notes.is_null())
                (void)s.writeFile(notes, QStringLiteral("notes.json"), id);
            if (!edits.is_null())
                (void)s.writeFile(edits, QStringLiteral("edits.json"), id);
            if (!userNotes.is_null())
                (void)s.writeFile(userNotes, QStringLiteral("user-notes.json"), id);
            if (s.index())
                s.updateIndex(id, MeetingStore::IndexEntry::fromRecord(record));
        });
        return id;
    }

    std::vector<MeetingStore::IndexEntry> entries()
    {
        auto index = call([](MeetingStore &s) { return s.loadIndex(); });
        std::vector<MeetingStore::IndexEntry> out;
        if (index) {
            for (const auto &entry : *index)
                out.push_back(entry);
        }
        std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.startedAt > b.startedAt; });
        return out;
    }
};

inline MeetingRecord readyRecord(const QString &title, double startedAt = 800000000)
{
    MeetingRecord record;
    record.id = QUuid::createUuid();
    record.startedAt = json::fromReferenceSeconds(startedAt);
    record.title = title;
    record.titleSource = MeetingTitleSource::User;
    record.phase = MeetingPhase::Ready;
    record.notes = MeetingNotesState::Ready;
    return record;
}

// A transcript of (speaker, text) lines, 10 s apart; S0 is the user.
inline Json transcriptJson(const std::vector<std::pair<QString, QString>> &lines)
{
    MeetingTranscript transcript;
    MeetingTranscript::Speaker self;
    self.id = QStringLiteral("S0");
    self.isSelf = true;
    MeetingTranscript::Speaker other;
    other.id = QStringLiteral("S1");
    transcript.speakers = {self, other};
    for (size_t i = 0; i < lines.size(); ++i) {
        MeetingTranscript::Utterance u;
        u.id = QStringLiteral("m%1").arg(i * 10000);
        u.speaker = lines[i].first;
        u.start = double(i) * 10;
        u.end = u.start + 9;
        u.text = lines[i].second;
        transcript.utterances.push_back(u);
    }
    return transcript.toJson();
}

// AI notes with the given action items ({text, owner, source}) and a gist and overview.
inline Json notesJson(const QString &generation, const std::vector<std::array<QString, 3>> &actions, const QString &overview = {},
                      const QStringList &openQuestions = {})
{
    Json items = Json::array();
    for (const auto &a : actions) {
        Json item = Json::object();
        item["text"] = json::fromString(a[0]);
        if (!a[1].isEmpty())
            item["owner"] = json::fromString(a[1]);
        item["sources"] = Json::array();
        if (!a[2].isEmpty())
            item["sources"].push_back(json::fromString(a[2]));
        items.push_back(item);
    }
    Json questions = Json::array();
    for (const QString &q : openQuestions)
        questions.push_back(Json{{"text", json::fromString(q)}, {"sources", Json::array()}, {"details", Json::array()}});
    Json payload = Json::object();
    payload["actionItems"] = items;
    payload["gist"] = "A short gist";
    payload["overview"] = json::fromString(overview);
    payload["openQuestions"] = questions;
    payload["sections"] = Json::array();
    payload["decisions"] = Json::array();
    payload["userNotes"] = Json::array();
    payload["title"] = "Notes title";
    payload["language"] = "en";
    Json document = Json::object();
    document["version"] = 2;
    document["generation"] = json::fromString(generation);
    document["generatedAt"] = 800000000;
    document["transcriptRevision"] = 0;
    document["notes"] = payload;
    return document;
}

inline Json userNotesJson(const std::vector<library::UserNote> &notes)
{
    return library::UserNote::listToJson(notes);
}

} // namespace qh::test

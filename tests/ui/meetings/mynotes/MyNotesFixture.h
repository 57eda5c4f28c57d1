/*
 * Sets up a meeting on disk and opens it as a document, so that editor tests run against real
 * loading, saving and merging. Tests act through the document, then read the file back through the
 * store to see what was really written. Changes made here straight through the store stay unknown
 * to the document until it reloads or saves.
 */
#pragma once

#include "../../../meetings/document/DocumentFixture.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/notes/MeetingUserNote.h"
#include "meetings/transcript/MeetingUserNotesDraft.h"

#include <QLocale>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

namespace qh::test {

// The default id is made anew at each call, so two notes with equal text are still different
// notes. Pass the same object again to mean the same note.
inline MeetingUserNote userNote(const QString &text, double at, MeetingUserNote::Kind kind = MeetingUserNote::Kind::Text,
                                std::optional<bool> done = std::nullopt, QUuid id = QUuid::createUuid())
{
    MeetingUserNote note;
    note.id = id;
    note.at = at;
    note.text = text;
    note.kind = kind;
    note.done = done;
    return note;
}

// A finished meeting of 600 s with two voices, opened through the real document over a
// temporary library; its own notes and AI notes as given.
struct NotesMeeting {
    // Declared before the document, so the store in it outlives the document built on it.
    LibraryFixture f;
    QUuid id;
    std::unique_ptr<MeetingDocument> document;

    explicit NotesMeeting(const std::vector<MeetingUserNote> &notes = {}, const Json &aiNotes = {}, bool withTranscript = true)
    {
        // The application's store merges a save over a file another writer changed.
        MeetingStore::Ports ports;
        ports.mergeUserNotes = &MeetingUserNotesDraft::mergeJson;
        // Has to come before the document is built from *f.store; a later swap would destroy the
        // store the document was given.
        f.store = std::make_unique<MeetingStore>(f.root(), f.clock, std::move(ports));
        MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
        record.durationSeconds = 600;
        const Json transcript = withTranscript
                                    ? transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")}, {QStringLiteral("S1"), QStringLiteral("Hi")}})
                                    : Json();
        // Without notes a null Json is passed instead of an empty list, so a test can start with
        // no notes file.
        id = f.addMeeting(record, transcript, aiNotes, {}, notes.empty() ? Json() : MeetingUserNote::listToJson(notes));
        document = std::make_unique<MeetingDocument>(id, *f.store, *f.people);
        QCoro::waitFor(document->load());
    }

    // What "user-notes.json" holds now; empty when it is missing.
    std::vector<MeetingUserNote> stored()
    {
        // A missing file, a null one and one that does not parse all give an empty list; use
        // hasStoredFile() to tell whether a file exists.
        auto json = f.call([this](MeetingStore &s) { return s.readFile(QStringLiteral("user-notes.json"), id); });
        if (!json || json->is_null())
            return {};
        auto notes = MeetingUserNote::listFromJson(*json);
        return notes ? *notes : std::vector<MeetingUserNote>{};
    }
    bool hasStoredFile() const { return QFile::exists(f.path(id, MeetingUserNote::fileName)); }
    // Another writer replaces the notes file.
    void writeElsewhere(const std::vector<MeetingUserNote> &notes)
    {
        const Status written =
            f.call([&](MeetingStore &s) { return s.writeFile(MeetingUserNote::listToJson(notes), MeetingUserNote::fileName, id); });
        // QVERIFY returns from this helper only: a failure is recorded, but the calling test goes
        // on.
        QVERIFY(written);
    }
    void setDuration(double seconds)
    {
        // Needs a loaded record, since the optional result is dereferenced unchecked.
        MeetingRecord record = *document->record();
        record.durationSeconds = seconds;
        const Status written = f.call([&](MeetingStore &s) { return s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), id); });
        QVERIFY(written);
        QCoro::waitFor(document->load());
    }
};

} // namespace qh::test

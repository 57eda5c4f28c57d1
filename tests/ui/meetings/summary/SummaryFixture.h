#pragma once

#include "../../../meetings/document/DocumentFixture.h"
#include "../people/FakePasteboard.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/document/MeetingSummaryDrafts.h"
#include "meetings/feature/MeetingSummaryWiring.h"
#include "meetings/library/MeetingsLibrary.h"
#include "ui/meetings/summary/SummaryEditing.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace qh::test {

// A stored meeting of two voices with AI notes, opened through the real document, the registry
// and factory of its summary drafts, the meetings library (not read until asked) and a
// clipboard, all over a temporary library.
struct SummaryMeeting {
    LibraryFixture f;
    MeetingsLibrary library{*f.store, *f.people, f.clock, QStringLiteral("Ada")};
    FakePasteboard pasteboard;
    QUuid id;
    MeetingSummaryDrafts drafts;
    std::unique_ptr<MeetingDocument> document;
    SummaryEditing editing;

    // Notes with an overview, one action item and, unless left out, one open question.
    static Json notes(const QString &overview = QStringLiteral("Overview"), bool withQuestion = true)
    {
        MeetingNotesDocument d = aiNotesDocument(QStringLiteral("g1"), {QStringLiteral("Send the deck")});
        d.notes.overview = overview;
        if (withQuestion)
            d.notes.openQuestions.push_back({QStringLiteral("Which venue?"), {}, {}});
        return d.toJson();
    }

    // `stale`: the transcript changed after the notes were written.
    explicit SummaryMeeting(const Json &notes = SummaryMeeting::notes(), bool stale = false)
    {
        MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
        record.transcriptRevision = stale ? 1 : 0;
        const Json transcript = transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")}, {QStringLiteral("S1"), QStringLiteral("Hi")}});
        id = f.addMeeting(record, transcript, notes);
        document = std::make_unique<MeetingDocument>(id, *f.store, *f.people, std::nullopt, MeetingSummaryWiring::documentHooks());
        QCoro::waitFor(document->load());
        editing = {document.get(), &drafts, f.store.get(), &f.clock, &library};
        MeetingsLibrary::Hooks hooks;
        hooks.correctNotes = MeetingSummaryWiring::correctedNotes();
        library.setHooks(std::move(hooks));
    }

    // The notes as a fresh reading of the files shows them (corrections applied).
    MeetingNotesPayload stored()
    {
        MeetingDocument reread(id, *f.store, *f.people, std::nullopt, MeetingSummaryWiring::documentHooks());
        QCoro::waitFor(reread.load());
        return reread.notes() ? reread.notes()->notes : MeetingNotesPayload{};
    }

    // Makes the next writes of the meeting's edits fail: a folder stands where the file goes.
    void breakEdits()
    {
        const QString path = f.path(id, QStringLiteral("edits.json"));
        QFile::remove(path);
        QDir().mkpath(path + QStringLiteral("/inside"));
    }
    void mendEdits() { QDir(f.path(id, QStringLiteral("edits.json"))).removeRecursively(); }

    // The library reads the meeting and publishes its digest and tasks.
    void indexLibrary()
    {
        QSignalSpy indexed(&library, &MeetingsLibrary::indexingFinished);
        QCoro::waitFor(library.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(library.hasIndexed(), 10000);
    }

    // Another writer replaces the notes underneath the open edits.
    void rewriteNotes(const Json &notes)
    {
        const Status written = f.call([&](MeetingStore &s) { return s.writeFile(notes, QStringLiteral("notes.json"), id); });
        Q_ASSERT(written);
        Q_UNUSED(written);
    }
};

} // namespace qh::test

#pragma once

#include "../../../meetings/document/DocumentFixture.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/records/MeetingEdits.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

namespace qh::test {

// A meeting of three speakers (S0 the user "Ada", S1, S2) over a temporary library, with the
// contacts given and optional edits; open() loads its document.
struct PeopleMeeting {
    LibraryFixture f;
    QUuid id;

    explicit PeopleMeeting(const MeetingEdits &edits = {}, bool withTranscript = true)
    {
        const MeetingEdits &e = edits;
        id = f.addMeeting(readyRecord(QStringLiteral("Weekly")),
                          withTranscript ? transcriptJson({{QStringLiteral("S0"), QStringLiteral("Hello")},
                                                           {QStringLiteral("S1"), QStringLiteral("Hi")},
                                                           {QStringLiteral("S2"), QStringLiteral("Hey")}})
                                         : Json(),
                          aiNotes(QStringLiteral("g1"), {}), e.toJson(), userNotesJson({}));
    }

    MeetingPerson addContact(const QString &name, const std::optional<QString> &email = {})
    {
        return f.people->sync([&](MeetingPeopleStore &p) { return p.save(std::nullopt, name, email); }).value();
    }

    void writeEdits(const MeetingEdits &edits)
    {
        f.call([&](MeetingStore &s) { (void)s.writeFile(edits.toJson(), QStringLiteral("edits.json"), id); });
    }

    std::unique_ptr<MeetingDocument> open()
    {
        auto document = std::make_unique<MeetingDocument>(id, *f.store, *f.people, QStringLiteral("Ada"));
        QCoro::waitFor(document->load());
        return document;
    }
};

// Runs a task to its end on this thread's event loop.
template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto waiting = [&]() -> QCoro::Task<void> { out.emplace(co_await task); };
    QCoro::waitFor(waiting());
    return std::move(*out);
}

// An action that answers `result` at once and counts its calls.
inline auto answering(bool result, int *calls)
{
    return [result, calls](auto &&...) -> QCoro::Task<bool> {
        ++*calls;
        co_return result;
    };
}

} // namespace qh::test

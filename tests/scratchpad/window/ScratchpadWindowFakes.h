/*
 * Lets ScratchpadSession run without a text view or stored notes. A session receives the library,
 * a clock and a factory that builds its SessionEditor from the blocks it is given. The test drives
 * that editor through a raw pointer, and the saves that reach the library wait in a list, answered
 * at once or later. The factory hands ownership of the editor to its caller, so the raw pointer is
 * good only while that owner lives.
 */
#pragma once

#include "scratchpad/notes/ScratchpadWake.h"
#include "scratchpad/session/ScratchpadSession.h"
#include "scratchpad/session/ScratchpadSessionLibrary.h"

#include "ScratchpadTestSupport.h"

#include <QHash>

// An editor, a library and a session maker for the window layer's tests.
namespace qh::test {

// An editor whose content changes are reported by hand.
class SessionEditor final : public ScratchpadEditorPort {
public:
    explicit SessionEditor(ScratchpadBlocks initial) : blocks(std::move(initial)) {}
    ScratchpadBlocks blocks;
    qint64 rev = 0;
    bool readOnly = false;
    bool acceptTransforms = true;
    int loads = 0;
    int importGenerations = 0;

    // Replaces the whole content, whatever was there, and counts as typing unless another source
    // is given. The revision moves before onChange runs, so a listener that reads revision() or
    // projectedBlocks() sees the new state. A read-only editor changes nothing and reports
    // nothing.
    void edit(const QString &text, const ScratchpadEditSource &source = ScratchpadEditSource::typed())
    {
        if (readOnly)
            return;
        blocks = {para(text)};
        ++rev;
        if (onChange)
            onChange(source);
    }

    qint64 revision() const override { return rev; }
    bool isEmpty() const override { return ScratchpadDocument::isEmpty(blocks); }
    bool isReadOnly() const override { return readOnly; }
    bool isTransforming() const override { return false; }
    void setTransforming(bool) override {}
    ScratchpadBlocks projectedBlocks() const override { return blocks; }
    ScratchpadTransformTarget makeTransformTarget() const override { return {}; }
    void insertAnswer(const QString &, const ScratchpadEditSource &) override {}
    std::pair<QString, QString> surroundingText(int, int) const override { return {}; }
    qint64 selectionStart() const override { return 0; }
    bool insertDictatedText(const QString &text) override
    {
        edit(text, ScratchpadEditSource::dictated());
        return true;
    }
    void setReadOnly(bool r) override { readOnly = r; }
    // Moves the revision but stays silent: onChange is not called, unlike in replaceDocument, so a
    // load is not reported as an edit.
    void load(const ScratchpadBlocks &b) override
    {
        blocks = b;
        ++rev;
        ++loads;
    }
    void replaceDocument(const ScratchpadBlocks &b, const ScratchpadEditSource &source) override
    {
        blocks = b;
        ++rev;
        if (onChange)
            onChange(source);
    }
    // A refusal comes before any change, so content and revision stay as they were. The target is
    // ignored: an accepted result replaces the entire document, not a range.
    bool applyTransformResult(const QString &markdown, const ScratchpadTransformTarget &, const ScratchpadEditSource &source) override
    {
        if (!acceptTransforms)
            return false;
        edit(markdown, source);
        return true;
    }
    void invalidateImageImports() override { ++importGenerations; }
};

// One saveContent call as it arrived. The completion is kept so that the test can answer it later.
struct Save {
    QUuid noteID;
    ScratchpadBlocks blocks;
    ScratchpadEditSource source;
    Duration at;
    std::function<void(bool)> completion;
};

// A library that records saves and answers them when the test says so.
class FakeLibrary final : public ScratchpadSessionLibrary {
public:
    explicit FakeLibrary(Clock &clock) : clock(clock) {}
    Clock &clock;
    QHash<QUuid, ScratchpadNote> notes;
    QSet<QUuid> deletedSet, failedSet, pendingMetadata;
    QList<Save> saves;
    // When off, saveContent leaves the completion uncalled until the test calls answer() with the
    // index in saves, which allows late or out-of-order replies.
    bool answerAtOnce = true;
    bool saveSucceeds = true;
    QList<QUuid> retries, removedImages;
    QList<std::pair<QUuid, QString>> renames;
    ScratchpadWake imageGate{this};
    int imagesStarted = 0;

    QUuid addNote(const QString &text, qint64 version = 1)
    {
        ScratchpadNote n;
        n.id = QUuid::createUuid();
        n.version = version;
        n.title = text;
        n.document = ScratchpadDocument{{para(text)}};
        notes.insert(n.id, n);
        return n.id;
    }
    void setDeleted(const QUuid &id, bool on)
    {
        if (on)
            deletedSet.insert(id);
        else
            deletedSet.remove(id);
        // Emitted even when the id already was in the requested state.
        Q_EMIT deletedChanged();
    }
    void answer(int index, bool stored) { saves[index].completion(stored); }

    std::optional<ScratchpadNote> note(const QUuid &id) const override
    {
        if (const auto it = notes.constFind(id); it != notes.constEnd())
            return *it;
        return std::nullopt;
    }
    QSet<QUuid> deleted() const override { return deletedSet; }
    QSet<QUuid> failedMetadata() const override { return failedSet; }
    void saveContent(const QUuid &noteID, const ScratchpadBlocks &blocks, const ScratchpadEditSource &source,
                     std::function<void(bool)> completion) override
    {
        // Recorded before the completion runs, so whatever the completion triggers already finds
        // this save in the list.
        saves.append({noteID, blocks, source, clock.now(), completion});
        if (answerAtOnce)
            completion(saveSucceeds);
    }
    void retryFailedMetadata(const QUuid &noteID) override { retries.append(noteID); }
    // A failed metadata write still counts as pending: an id that is only in failedSet answers
    // true here.
    bool metadataPending(const QUuid &noteID) const override { return pendingMetadata.contains(noteID) || failedSet.contains(noteID); }
    void rename(const QUuid &noteID, const QString &title) override { renames.append({noteID, title}); }
    bool hasWrites() const override { return false; }
    QCoro::Task<void> waitForWrites() override { co_return; }
    QCoro::Task<Result<ScratchpadImageRef>> saveImage(QByteArray, int) override
    {
        // Counted before the coroutine waits, so a test can see that an import has begun while
        // imageGate still holds back its result.
        ++imagesStarted;
        co_await imageGate.next();
        co_return ScratchpadImageRef{QUuid::createUuid(), 10, 10};
    }
    void removeImage(const QUuid &imageID) override { removedImages.append(imageID); }
    QCoro::Task<std::optional<QString>> imagePath(QUuid) override { co_return std::nullopt; }
};

// Makes the sessions of a window model, each with a hand-driven editor recorded by session id.
inline std::function<std::unique_ptr<ScratchpadSession>(std::optional<QUuid>)> sessionMaker(ScratchpadSessionLibrary &library, Clock &clock,
                                                                                           QHash<QUuid, SessionEditor *> &editors)
{
    // The maker keeps references to the library, the clock and the map, so all three must outlive
    // it.
    return [&library, &clock, &editors](std::optional<QUuid> noteID) {
        // The factory below writes to this local by reference, so it has to run while the session
        // is being constructed; a later call would write to a variable that is gone.
        SessionEditor *editor = nullptr;
        auto s = std::make_unique<ScratchpadSession>(
            noteID, &library,
            [&editor](const ScratchpadBlocks &blocks) {
                auto e = std::make_unique<SessionEditor>(blocks);
                editor = e.get();
                return e;
            },
            clock);
        // Keyed by session id rather than note id, so sessions without a note, or two on the same
        // note, keep separate entries.
        editors.insert(s->id(), editor);
        return s;
    };
}

// The clock is declared before the library because the library is built with a reference to it.
// Sessions receive pointers and references into this object, so keep it in place and alive while
// they exist.
struct Fixture {
    ManualClock clock;
    FakeLibrary library{clock};
    // The editor made last: opening a second session overwrites the pointer to the first one's
    // editor.
    SessionEditor *editor = nullptr;

    std::unique_ptr<ScratchpadSession> open(std::optional<QUuid> noteID = std::nullopt)
    {
        auto session = std::make_unique<ScratchpadSession>(
            noteID, &library,
            [this](const ScratchpadBlocks &blocks) {
                auto e = std::make_unique<SessionEditor>(blocks);
                editor = e.get();
                return e;
            },
            clock);
        return session;
    }
};

} // namespace qh::test

/*
 * Drives the note library against a real store in a temporary directory. Calls change the list in
 * memory first and queue the disk work, so tests check the immediate state, call settle(), then
 * check callbacks and files. Building the library again over the same directory stands for a
 * restart, because only what reached the disk comes back. Dates come from a clock the tests set by
 * hand, which makes them exact.
 */
#include "ScratchpadTestSupport.h"

#include "scratchpad/notes/ScratchpadLibrary.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

namespace {

ScratchpadDocument doc(const QString &t)
{
    return {{para(t)}};
}

// Holds the answer to one save in three states: empty while no answer has come, then true or
// false. Checking it before settle() tells an answer given inside the call from one that waits for
// the disk. The callback keeps a pointer to this object, so it must stay in place until the answer
// arrives.
struct Saved {
    std::optional<bool> result;
    std::function<void(bool)> callback()
    {
        return [this](bool ok) { result = ok; };
    }
};

} // namespace

class tst_ScratchpadLibrary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() before and cleanup() after each test function, so no notes carry over
    // from one test to the next.
    void init();
    void cleanup();
    void savesNewNotesOnlyWhenTheyHaveContent();
    void skipsUnchangedSavesUnlessUnconfirmed();
    void refusesNewerNotes();
    void titlesPinsAndOrder();
    void loadsOnceAndKeepsNotesSavedMeanwhile();
    void noteDeletedDuringTheFirstLoadNeverReturns();
    void deletes();
    void failedDeleteRestoresTheNote();
    void deleteAllWinsOverPendingWork();
    void searchFoldsCaseAccentsAndWidth();
    void searchAgreesWithTheAnnouncedList();
    void versionsWaitForQueuedWrites();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared before the library, which is given a reference to it, so that the library is
    // destroyed first.
    std::unique_ptr<ScratchpadNoteStore> m_store;
    std::unique_ptr<ScratchpadLibrary> m_library;
    // The library's clock. The lambda in makeLibrary() reads it at each call, so a new value dates
    // the next change.
    double m_now = 1000;
    QString root() const { return m_dir->path() + QStringLiteral("/Scratchpad"); }
    QString notePath(const QUuid &id) const { return root() + QStringLiteral("/notes/") + json::uuidText(id) + QStringLiteral(".json"); }
    // Replaces store and library but keeps the directory and the clock. The old library's writes
    // are waited for first, or the new one could read files that are not there yet. The old
    // library must also be gone before its store is replaced.
    void makeLibrary()
    {
        if (m_library)
            settle();
        m_library.reset();
        m_store = std::make_unique<ScratchpadNoteStore>(root(), [] { return QDateTime::currentDateTimeUtc(); });
        m_library = std::make_unique<ScratchpadLibrary>(*m_store, [this] { return m_now; });
    }
    // Runs the event loop until the queued writes are done.
    void settle() { QCoro::waitFor(m_library->waitForWrites()); }
};

void tst_ScratchpadLibrary::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_now = 1000;
    makeLibrary();
}

void tst_ScratchpadLibrary::cleanup()
{
    settle();
    m_library.reset();
    m_store.reset();
}

void tst_ScratchpadLibrary::savesNewNotesOnlyWhenTheyHaveContent()
{
    const QUuid id = QUuid::createUuid();
    Saved empty;
    m_library->saveDocument(ScratchpadDocument::empty(), id, ScratchpadEditSource::typed(), empty.callback());
    // The answer is there without settle(): an empty document for an unknown ID succeeds at once
    // and creates nothing.
    QCOMPARE(empty.result, std::optional<bool>(true));
    QVERIFY(m_library->notes().isEmpty());

    Saved first;
    m_library->saveDocument(doc("Buy milk and bread"), id, ScratchpadEditSource::typed(), first.callback());
    QCOMPARE(m_library->notes().size(), 1); // in the list before the disk
    settle();
    QCOMPARE(first.result, std::optional<bool>(true));
    const ScratchpadNote note = *m_library->note(id);
    QCOMPARE(note.version, qint64(1));
    QCOMPARE(note.createdAt, note.modifiedAt);
    // The title comes from the first three words of the text, so "bread" is left out.
    QCOMPARE(note.title, QStringLiteral("Buy milk and"));
    QVERIFY(QFile::exists(notePath(id)));
}

void tst_ScratchpadLibrary::skipsUnchangedSavesUnlessUnconfirmed()
{
    const QUuid id = QUuid::createUuid();
    m_library->saveDocument(doc("hello there friend"), id, ScratchpadEditSource::typed());
    settle();
    // The clock moves on so that a needless save would show: modifiedAt would become 2000 instead
    // of staying at 1000.
    m_now = 2000;
    Saved same;
    m_library->saveDocument(doc("hello there friend"), id, ScratchpadEditSource::typed(), same.callback());
    QCOMPARE(same.result, std::optional<bool>(true)); // at once
    QCOMPARE(m_library->note(id)->modifiedAt, 1000.0);

    // A failed save is written again even when unchanged: block the note file's place.
    QVERIFY(QFile::remove(notePath(id)));
    // A directory now stands where the note file has to go, so the write fails.
    QVERIFY(QDir().mkpath(notePath(id) + QStringLiteral("/x")));
    Saved failed;
    m_library->saveDocument(doc("changed"), id, ScratchpadEditSource::typed(), failed.callback());
    settle();
    QCOMPARE(failed.result, std::optional<bool>(false));
    QVERIFY(QDir(notePath(id)).removeRecursively());
    Saved retried;
    m_library->saveDocument(doc("changed"), id, ScratchpadEditSource::typed(), retried.callback());
    // No answer yet, unlike the unchanged save above: the same text went to the write queue again
    // because its last write had failed.
    QVERIFY(!retried.result);
    settle();
    QCOMPARE(retried.result, std::optional<bool>(true));
    QVERIFY(QFile::exists(notePath(id)));
}

void tst_ScratchpadLibrary::refusesNewerNotes()
{
    const QUuid id = QUuid::createUuid();
    QDir().mkpath(root() + QStringLiteral("/notes"));
    QFile file(notePath(id));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"version":2,"id":"%1","createdAt":5,"title":"New"})").arg(json::uuidText(id)).toUtf8());
    file.close();
    QCoro::waitFor(m_library->loadIfNeeded());
    // A note with version 2 is listed with its title, though the checks below show that it takes
    // no changes.
    QCOMPARE(m_library->notes().size(), 1);
    Saved saved;
    m_library->saveDocument(doc("mine"), id, ScratchpadEditSource::typed(), saved.callback());
    QCOMPARE(saved.result, std::optional<bool>(false));
    m_library->setTitle(QStringLiteral("Renamed"), id);
    // setTitle() has no callback, so the unchanged title is the only sign of the refusal.
    QCOMPARE(m_library->note(id)->title, QStringLiteral("New"));
}

void tst_ScratchpadLibrary::titlesPinsAndOrder()
{
    // Fixed IDs make the order predictable. The note with the larger ID is saved first, so the
    // order of saving cannot explain the result.
    const QUuid a = QUuid::fromString(QStringLiteral("AAAAAAAA-0000-0000-0000-000000000000"));
    const QUuid b = QUuid::fromString(QStringLiteral("BBBBBBBB-0000-0000-0000-000000000000"));
    m_library->saveDocument(doc("note b words here"), b, ScratchpadEditSource::typed());
    m_library->saveDocument(doc("note a words here"), a, ScratchpadEditSource::typed());
    QCOMPARE(m_library->notes().first().id, a); // equal dates: by the ID's text
    m_now = 1500;
    // A title of spaces alone falls back to the first words of the text but still counts as an
    // edit: modifiedAt becomes 1500, which the pinning check below relies on.
    m_library->setTitle(QStringLiteral("   "), a);
    QCOMPARE(m_library->note(a)->title, QStringLiteral("note a words"));
    m_now = 1550;
    // The 100 are characters as the user sees them: an emoji is one, and none is cut in half.
    const QString apple = QStringLiteral(u"\U0001F34E");
    // This is 150 characters, of which "t" and 99 apples are kept. Each apple takes two UTF-16
    // units, so the kept title has a size() of 199.
    m_library->setTitle(QStringLiteral("t") + apple.repeated(149), b);
    QCOMPARE(m_library->note(b)->title, QStringLiteral("t") + apple.repeated(99));
    m_library->setTitle(QString(150, QLatin1Char('t')), b);
    QCOMPARE(m_library->note(b)->title.size(), 100);
    QCOMPARE(m_library->notes().first().id, b); // renaming moves it up

    m_now = 1600;
    m_library->setPinned(true, a);
    // The pin outranks the dates: a was modified at 1500 and b at 1550, yet a comes first.
    QCOMPARE(m_library->notes().first().id, a);
    QCOMPARE(m_library->note(a)->lastActiveAt, std::optional<double>(1600));
    QCOMPARE(m_library->note(a)->modifiedAt, 1500.0); // pinning leaves it
    m_library->setPinned(false, a);
    // Unpinning does not clear lastActiveAt.
    QCOMPARE(m_library->note(a)->lastActiveAt, std::optional<double>(1600));
    QVERIFY(m_library->hasPendingMetadata(a));
    settle();
    QVERIFY(!m_library->hasPendingMetadata(a));

    // Read back from disk, the shortened title shows that metadata changes were written and not
    // just held in memory.
    makeLibrary();
    QCoro::waitFor(m_library->loadIfNeeded());
    QCOMPARE(m_library->notes().size(), 2);
    QCOMPARE(m_library->note(b)->title.size(), 100);
}

void tst_ScratchpadLibrary::loadsOnceAndKeepsNotesSavedMeanwhile()
{
    const QUuid id = QUuid::createUuid();
    m_library->saveDocument(doc("stored version here"), id, ScratchpadEditSource::typed());
    settle();
    makeLibrary();
    // The spy is attached before loading starts, so it sees each change of the loaded state.
    QSignalSpy loaded(m_library.get(), &ScratchpadLibrary::isLoadedChanged);
    auto first = m_library->loadIfNeeded();
    // The second call comes before the first is awaited, and both must share one load: the spy
    // counts a single change.
    auto second = m_library->loadIfNeeded();
    // This save comes after loading has begun. The older text read from the file must neither
    // replace it nor appear as a second note.
    m_library->saveDocument(doc("newer text while loading"), id, ScratchpadEditSource::typed());
    QCoro::waitFor(first);
    QCoro::waitFor(second);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(m_library->notes().size(), 1);
    QCOMPARE(m_library->note(id)->document.plainText(false), QStringLiteral("newer text while loading"));
    QVERIFY(m_library->isLoaded());
}

// The page may delete a note the moment it shows, while the first load still runs: the load
// read the file before the delete removed it, and must not put the note back in the list.
void tst_ScratchpadLibrary::noteDeletedDuringTheFirstLoadNeverReturns()
{
    // On a busy machine the store's read can end before the load's first wait, and the load
    // then finishes inside loadIfNeeded(): the delete comes after it, an ordinary one. Tried
    // again until the delete lands while the load still runs.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Each attempt has its own ID, and the notes of earlier attempts are deleted, so the list
        // must be empty at the end of each one.
        const QUuid id = QUuid::createUuid();
        m_library->saveDocument(doc("deleted while loading"), id, ScratchpadEditSource::typed());
        settle();
        makeLibrary();
        bool listed = false;
        // Remembers whether any announcement showed the note. The final list alone would miss a
        // note that came back briefly and then vanished.
        QObject::connect(m_library.get(), &ScratchpadLibrary::notesChanged, m_library.get(),
                         [&] { listed = listed || m_library->note(id).has_value(); });
        auto load = m_library->loadIfNeeded();
        // Must be read before remove(), as it decides whether this attempt met the case under
        // test.
        const bool loadStillRuns = !m_library->isLoaded();
        std::optional<bool> removed;
        m_library->remove(id, [&](bool ok) { removed = ok; });
        QCoro::waitFor(load);
        settle();
        QCOMPARE(removed, std::optional<bool>(true));
        QVERIFY(m_library->notes().isEmpty());
        QVERIFY(m_library->isLoaded());
        // Here the load had finished before the delete, so the note could rightly have been
        // listed. Only the common checks above apply, and another attempt follows.
        if (!loadStillRuns)
            continue;
        QVERIFY(!listed);
        return;
    }
    // After twenty attempts without the overlap the test reports a skip, since a pass would claim
    // something that was not tried.
    QSKIP("the store's read always ended before the load waited for it");
}

void tst_ScratchpadLibrary::deletes()
{
    const QUuid id = QUuid::createUuid();
    m_library->saveDocument(doc("to be deleted soon"), id, ScratchpadEditSource::typed());
    int calls = 0;
    bool result = false;
    m_library->remove(id, [&](bool ok) { ++calls; result = ok; });
    // While the first delete is pending, a second one is dropped together with its callback, so
    // calls ends at 1 and not 2.
    m_library->remove(id, [&](bool) { ++calls; }); // ignored
    QVERIFY(m_library->deleted().contains(id));
    QCOMPARE(m_library->notes().size(), 1); // until the store confirms
    Saved late;
    m_library->saveDocument(doc("too late"), id, ScratchpadEditSource::typed(), late.callback());
    // Refused at once: the ID counts as deleted from the call to remove(), before the file is
    // gone. Otherwise a late save could bring the note back.
    QCOMPARE(late.result, std::optional<bool>(false));
    settle();
    QCOMPARE(calls, 1);
    QVERIFY(result);
    QVERIFY(m_library->notes().isEmpty());
    QVERIFY(!QFile::exists(notePath(id)));

    // A new library on the same directory shows that the note is gone from disk as well as from
    // memory.
    makeLibrary();
    QCoro::waitFor(m_library->loadIfNeeded());
    QVERIFY(m_library->notes().isEmpty());
}

void tst_ScratchpadLibrary::failedDeleteRestoresTheNote()
{
    const QUuid id = QUuid::createUuid();
    m_library->saveDocument(doc("cannot go away"), id, ScratchpadEditSource::typed());
    settle();
    // A directory with something in it under the note's ".deleting" name makes the delete fail.
    QDir().mkpath(root() + QStringLiteral("/notes/") + json::uuidText(id) + QStringLiteral(".deleting/blocker"));
    std::optional<bool> result;
    m_library->remove(id, [&](bool ok) { result = ok; });
    settle();
    QCOMPARE(result, std::optional<bool>(false));
    // After a failure the ID moves from deleted() to failedDeletions() and the note stays in the
    // list, so the delete can be tried again.
    QVERIFY(!m_library->deleted().contains(id));
    QVERIFY(m_library->failedDeletions().contains(id));
    QCOMPARE(m_library->notes().size(), 1);
    QVERIFY(QDir(root() + QStringLiteral("/notes/") + json::uuidText(id) + QStringLiteral(".deleting")).removeRecursively());
    // With the obstacle gone the second try succeeds, which also clears the recorded failure.
    m_library->remove(id);
    settle();
    QVERIFY(!m_library->failedDeletions().contains(id));
    QVERIFY(m_library->notes().isEmpty());
}

void tst_ScratchpadLibrary::deleteAllWinsOverPendingWork()
{
    const QUuid id = QUuid::createUuid(), open = QUuid::createUuid();
    m_library->saveDocument(doc("first note text"), id, ScratchpadEditSource::typed());
    bool called = false;
    m_library->remove(id, [&](bool) { called = true; });
    // The open note has never been saved, so the library does not have it in its list. Passing its
    // ID is what gets its later save refused.
    m_library->removeAll({open});
    // The list empties at once here, whereas remove() keeps the note until the store confirms.
    QVERIFY(m_library->notes().isEmpty());
    QVERIFY(m_library->deleted().contains(id) && m_library->deleted().contains(open));
    settle();
    // The callback of the delete that was still pending is dropped and gets no answer, not even
    // false.
    QVERIFY(!called);
    QVERIFY(!m_library->deleteAllFailed());
    QVERIFY(!QFileInfo::exists(root()));
    Saved saved;
    m_library->saveDocument(doc("open note"), open, ScratchpadEditSource::typed(), saved.callback());
    QCOMPARE(saved.result, std::optional<bool>(false));
}

void tst_ScratchpadLibrary::searchFoldsCaseAccentsAndWidth()
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    // The text holds an accented "Zürich" and a "MAY" in full-width letters, so both words need
    // folding before a plain query can match.
    m_library->saveDocument(doc(QStringLiteral(u"Trip to Z\u00FCrich in \uFF2D\uFF21\uFF39")), a, ScratchpadEditSource::typed());
    m_library->saveDocument(doc(QStringLiteral("Zurich budget only")), b, ScratchpadEditSource::typed());
    // A query of spaces alone finds all notes.
    QCOMPARE(m_library->search(QStringLiteral("   ")).size(), 2);
    const auto both = m_library->search(QStringLiteral("ZURICH may"));
    // Each word of the query must occur: the other note has "Zurich" but no "may".
    QCOMPARE(both.size(), 1);
    QCOMPARE(both.first().id, a);
    // The query is folded like the text, so an accented query finds the plain spelling too.
    QCOMPARE(m_library->search(QStringLiteral(u"z\u00FCrich")).size(), 2);
    QVERIFY(m_library->search(QStringLiteral("zurich missing")).isEmpty());
}

void tst_ScratchpadLibrary::searchAgreesWithTheAnnouncedList()
{
    // An observer that searches as soon as the list is announced finds the note as it now is.
    QString query;
    QList<int> found;
    // The search runs inside the signal, so it sees the library exactly as it is when the change
    // is announced.
    connect(m_library.get(), &ScratchpadLibrary::notesChanged, this, [&] { found.append(int(m_library->search(query).size())); });
    const QUuid id = QUuid::createUuid();
    query = QStringLiteral("lighthouse");
    m_library->saveDocument(doc(QStringLiteral("The lighthouse keeper")), id, ScratchpadEditSource::typed());
    // The query is set before the change because the signal arrives during the call. This word
    // occurs only in the new title, so titles are searched as well.
    query = QStringLiteral("harbour");
    m_library->setTitle(QStringLiteral("Harbour plans"), id);
    query = QStringLiteral("ferry");
    m_library->saveDocument(doc(QStringLiteral("The ferry timetable")), id, ScratchpadEditSource::typed());
    // Three changes give three announcements, each with one match. A search index updated after
    // the signal would put a 0 here.
    QCOMPARE(found, (QList<int>{1, 1, 1}));
}

void tst_ScratchpadLibrary::versionsWaitForQueuedWrites()
{
    const QUuid id = QUuid::createUuid();
    m_library->saveDocument(doc("one"), id, ScratchpadEditSource::typed());
    m_library->saveDocument(doc("two"), id, ScratchpadEditSource::transform(false, QStringLiteral("Shorter")));
    // There is no settle() before this: versions() itself has to wait for both queued writes, or
    // the list could come back short.
    const QList<ScratchpadVersion> versions = QCoro::waitFor(m_library->versions(id));
    QCOMPARE(versions.size(), 2);
    // Versions run from oldest to newest, and the prompt given with the second save is kept with
    // its version.
    QCOMPARE(versions.last().transformPrompt, std::optional<QString>(QStringLiteral("Shorter")));
}

QTEST_GUILESS_MAIN(tst_ScratchpadLibrary)
#include "tst_ScratchpadLibrary.moc"

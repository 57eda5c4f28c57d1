/*
 * Drives ScratchpadNoteFiles against a real folder and checks what lands on disk: bytes,
 * permissions, file names, and what a later load makes of them. Most tests write through the store
 * or plant raw files at its paths, then load and look at both the result and the folder. A second
 * store on the same root stands for a restarted program, since it knows only what the files tell
 * it. The binary has two roles: with a certain environment variable set it becomes the endless
 * writer that the last test starts and kills.
 */
#include "ScratchpadImageFixtures.h"
#include "ScratchpadTestSupport.h"

#include "core/StoredJson.h"
#include "scratchpad/notes/ScratchpadJson.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace qh;
using namespace qh::test;

namespace {

const QUuid kNote = QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
const QUuid kOther = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));

// A fixed clock makes time-stamped names predictable: this moment shows up as 20260314-092653 in
// the names of quarantined files.
QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC);
}

// Creation and modification share one time. As a whole number it is encoded without a fraction,
// which the golden bytes below rely on.
ScratchpadNote makeNote(const QUuid &id, ScratchpadBlocks blocks, double at = 725760000)
{
    ScratchpadNote note;
    note.id = id;
    note.title = QStringLiteral("T");
    note.document = {std::move(blocks)};
    note.createdAt = at;
    note.modifiedAt = at;
    return note;
}

// A file that is missing or cannot be opened reads as empty, so a comparison with non-empty bytes
// also proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeRaw(const QString &path, const QByteArray &bytes)
{
    // Tests plant files before the store has written anything, so the folder may not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

int mode(const QString &path)
{
    // Zeroed first, so a path that cannot be examined gives mode 0, which matches neither 0600 nor
    // 0700.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// The child process of the crash test: writes two alternating notes until it is killed.
int runWriterLoop(const QString &root)
{
    ScratchpadNoteFiles files(root, fixedNow);
    // The bulk stretches the write, so that a kill has a chance to land inside one, and lets the
    // parent tell a cut text from a whole one by its length.
    const QString big(200'000, QLatin1Char('x'));
    // There is no way out but a failed write; otherwise the loop runs until the parent kills the
    // process.
    for (int i = 0;; ++i) {
        ScratchpadNote note = makeNote(kNote, {para((i % 2 ? QStringLiteral("odd ") : QStringLiteral("even ")) + big)});
        if (!files.writeNote(note))
            return 1;
        // The signal comes only after the first write has returned. From then on the note on disk
        // holds an "even" or "odd" text and no longer the parent's "first".
        if (i == 0) {
            QFile ready(root + QStringLiteral("/ready"));
            ready.open(QIODevice::WriteOnly);
        }
    }
}

} // namespace

class tst_ScratchpadNoteStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void writesPrivateFilesWithGoldenBytes();
    void loadsWithoutFolders();
    void keepsNewerNotesReadOnly();
    void quarantinesUnreadableNotes_data();
    void quarantinesUnreadableNotes();
    void purgesDeletedNotesAtLoad();
    void readsTheFormatOneCopyOfANewerLog();
    void quarantinesAForeignLog();
    void recordsVersionsOnSave();
    void finishesAnInterruptedDelete();
    void keepsSharedImages();
    void deletingANeverWrittenNoteSucceeds();
    void removesEverything();
    void savesImages_data();
    void savesImages();
    void findsAndPrunesImages();
    void killedWriterLeavesOldOrNew();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lies below the temporary folder and is not created here, so a test starts with no store
    // folder at all.
    QString root() const { return m_dir->path() + QStringLiteral("/Scratchpad"); }
};

// Qt Test calls this before each test function and each data row. Replacing the pointer also
// deletes the folder of the run before, so no files carry over.
void tst_ScratchpadNoteStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_ScratchpadNoteStore::writesPrivateFilesWithGoldenBytes()
{
    ScratchpadNoteFiles files(root(), fixedNow);
    ScratchpadNote note = makeNote(kNote, {para("Hi")});
    note.pinned = true;
    note.lastActiveAt = 725760000.5;
    QVERIFY(files.writeNote(note));
    // Pins the stored format byte for byte: keys in sorted order, no spaces, whole times without a
    // decimal point, and 725760000.5 with its fraction kept. A change in the encoder that still
    // reads back correctly would fail here.
    QCOMPARE(readAll(files.notePath(kNote)),
             QByteArray(R"({"createdAt":725760000,"document":{"blocks":[{"paragraph":{"_0":{"runs":[{"marks":0,"text":"Hi"}]},"indent":0}}]},)"
                        R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","isDeleted":false,"lastActiveAt":725760000.5,"modifiedAt":725760000,)"
                        R"("pinned":true,"title":"T","version":1})"));
    QCOMPARE(mode(files.notePath(kNote)), 0600);
    QCOMPARE(mode(root() + QStringLiteral("/notes")), 0700);

    // This overload also records the document in the note's version log and returns that log, so
    // the versions folder and its permissions can be checked only from here on.
    const auto log = files.writeNote(note, note.document, ScratchpadEditSource::typed());
    QVERIFY(log.ok());
    QCOMPARE(mode(files.versionLogPath(kNote)), 0600);
    QCOMPARE(mode(root() + QStringLiteral("/versions")), 0700);
    const auto loaded = files.loadAll();
    QVERIFY(loaded.ok());
    QCOMPARE(loaded->size(), 1);
    // Compares the whole note, so a field that is lost or altered between writing and loading
    // fails the test.
    QVERIFY(loaded->first() == note);
}

void tst_ScratchpadNoteStore::loadsWithoutFolders()
{
    ScratchpadNoteFiles files(root(), fixedNow);
    // Nothing exists under the root yet. That counts as an empty store, not as an error.
    const auto loaded = files.loadAll();
    QVERIFY(loaded.ok());
    QVERIFY(loaded->isEmpty());
    QVERIFY(!files.preservesUnknownImages());

    writeRaw(root() + QStringLiteral("/notes/not-a-uuid.json"), "{}");
    QVERIFY(files.loadAll()->isEmpty());
    QVERIFY(QFile::exists(root() + QStringLiteral("/notes/not-a-uuid.json"))); // ignored, not quarantined
}

void tst_ScratchpadNoteStore::keepsNewerNotesReadOnly()
{
    ScratchpadNoteFiles files(root(), fixedNow);
    ScratchpadNote newer = makeNote(kNote, {para("from the future")});
    newer.version = 2;
    // Encoded outside the store, because the test needs the exact bytes for the later proof that
    // the file was left alone.
    const QByteArray bytes = ScratchpadJson::encodeSorted(ScratchpadJson::fromNote(newer)).value();
    writeRaw(files.notePath(kNote), bytes);
    // Undecodable as a note, but its header tells a newer format: listed with its title, read-only.
    writeRaw(files.notePath(kOther), R"({"version":3,"id":"11111111-2222-3333-4444-555555555555","title":"Later","createdAt":5,"document":{"blocks":[{"future":{}}]}})");

    const auto loaded = files.loadAll();
    QVERIFY(loaded.ok());
    QCOMPARE(loaded->size(), 2);
    QVERIFY(files.readOnly().contains(kNote) && files.readOnly().contains(kOther));
    // Part of a newer note may be beyond this reader, including images it names, so images that
    // seem unused have to be kept.
    QVERIFY(files.preservesUnknownImages());
    const auto placeholder = std::find_if(loaded->begin(), loaded->end(), [](const ScratchpadNote &n) { return n.id == kOther; });
    QCOMPARE(placeholder->title, QStringLiteral("Later"));
    // The unknown block cannot be shown, so the listed note gets an empty document while the
    // header still supplies its id and title.
    QVERIFY(placeholder->document == ScratchpadDocument::empty());
    QVERIFY(!placeholder->pinned);

    ScratchpadNote edited = newer;
    edited.document = {{para("overwritten")}};
    // Writing a read-only note reports success but does nothing: the two calls leave the bytes as
    // they were and start no version log.
    QVERIFY(files.writeNote(edited));
    QVERIFY(files.writeNote(edited, edited.document, ScratchpadEditSource::typed()).ok());
    QCOMPARE(readAll(files.notePath(kNote)), bytes);
    QVERIFY(!QFile::exists(files.versionLogPath(kNote)));
}

void tst_ScratchpadNoteStore::quarantinesUnreadableNotes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty object") << QByteArray("{}");
    // The length is given because the text begins with a zero byte, which would otherwise end it
    // at once: two control bytes and seven letters make 9.
    QTest::newRow("no JSON") << QByteArray("\x00\x01garbage", 9);
    // Well-formed JSON with the right id, but a string where the format has a boolean. Syntax
    // alone does not make a note readable.
    QTest::newRow("wrong type") << QByteArray(R"({"createdAt":1,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","pinned":"yes"})");
}

void tst_ScratchpadNoteStore::quarantinesUnreadableNotes()
{
    QFETCH(QByteArray, content);
    ScratchpadNoteFiles files(root(), fixedNow);
    writeRaw(files.notePath(kNote), content);
    const auto loaded = files.loadAll();
    QVERIFY(loaded.ok());
    QVERIFY(loaded->isEmpty());
    QVERIFY(!QFile::exists(files.notePath(kNote)));
    // The name is the note's id, the word unreadable and the store's clock. The content moves
    // there unchanged, so nothing of the user's is lost.
    const QString aside = root() + QStringLiteral("/notes/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.unreadable-20260314-092653.json");
    QCOMPARE(readAll(aside), content);
    QVERIFY(files.preservesUnknownImages());

    // Still set at the next load, while the quarantined file is there.
    ScratchpadNoteFiles again(root(), fixedNow);
    // A fresh store has no memory of the first load, so the flag must come from finding the
    // set-aside file in the folder.
    QVERIFY(again.loadAll().ok());
    QVERIFY(again.preservesUnknownImages());
}

void tst_ScratchpadNoteStore::purgesDeletedNotesAtLoad()
{
    ScratchpadNoteFiles files(root(), fixedNow);
    ScratchpadNote note = makeNote(kNote, {para("bye")});
    QVERIFY(files.writeNote(note, note.document, ScratchpadEditSource::typed()).ok());
    note.isDeleted = true;
    // Marks the note as deleted without touching the log written before, so the load has both
    // files to clear away.
    QVERIFY(files.writeNote(note));
    QVERIFY(files.loadAll()->isEmpty());
    QVERIFY(!QFile::exists(files.notePath(kNote)));
    QVERIFY(!QFile::exists(files.versionLogPath(kNote)));
}

void tst_ScratchpadNoteStore::readsTheFormatOneCopyOfANewerLog()
{
    ScratchpadNoteFiles files(root(), fixedNow);
    const ScratchpadNote note = makeNote(kNote, {para("a")});
    QVERIFY(files.writeNote(note, note.document, ScratchpadEditSource::typed()).ok());
    // Taken from a log the store wrote itself, so the copy planted below is a genuine one with a
    // single version.
    const QByteArray formatOne = readAll(files.versionLogPath(kNote));
    const QString copy = root() + QStringLiteral("/versions/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.v1.json");
    writeRaw(copy, formatOne);
    writeRaw(files.versionLogPath(kNote), R"({"version":2,"noteID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","entries":[]})");

    // A new store, so that the history has to come from the files and not from what the first one
    // wrote.
    ScratchpadNoteFiles later(root(), fixedNow);
    QCOMPARE(later.versionLog(kNote).versions.size(), 1);
    QVERIFY(later.preservesUnknownImages());
    ScratchpadNote changed = note;
    changed.document = {{para("b")}};
    // The new version joins the one read from the copy, giving two. The result goes to the main
    // log file, which the next check decodes again, while the copy keeps its bytes.
    const auto log = later.writeNote(changed, changed.document, ScratchpadEditSource::dictated());
    QVERIFY(log.ok());
    QCOMPARE(log->versions.size(), 2);
    QCOMPARE(ScratchpadJson::toVersionLog(*json::decode(readAll(later.versionLogPath(kNote))))->versions.size(), 2);
    QCOMPARE(readAll(copy), formatOne);

    // Without a copy the history of a newer log reads as empty.
    QFile::remove(copy);
    writeRaw(files.versionLogPath(kNote), R"({"version":2})");
    // Again a new store, because the one above has already worked with this history.
    QVERIFY(ScratchpadNoteFiles(root(), fixedNow).versionLog(kNote).versions.isEmpty());
}

void tst_ScratchpadNoteStore::quarantinesAForeignLog()
{
    ScratchpadNoteFiles files(root(), fixedNow);
    const ScratchpadNote other = makeNote(kOther, {para("other")});
    QVERIFY(files.writeNote(other, other.document, ScratchpadEditSource::typed()).ok());
    // The log now lies under one note's name while its content belongs to the other. The copy
    // succeeds only because the target does not exist yet.
    QVERIFY(QFile::copy(files.versionLogPath(kOther), files.versionLogPath(kNote)));

    const ScratchpadNote note = makeNote(kNote, {para("mine")});
    const auto log = files.writeNote(note, note.document, ScratchpadEditSource::typed());
    QVERIFY(log.ok());
    // One version, not two: the foreign history is set aside instead of being extended, and the
    // note starts afresh with an Initial entry.
    QCOMPARE(log->versions.size(), 1);
    QCOMPARE(log->versions.first().source, ScratchpadVersion::Source::Initial);
    QVERIFY(QFile::exists(root() + QStringLiteral("/versions/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.unreadable-20260314-092653.json")));
}

void tst_ScratchpadNoteStore::recordsVersionsOnSave()
{
    QDateTime now = fixedNow();
    // The clock reads the local variable by reference, so moving it forward below moves the
    // store's time as well.
    ScratchpadNoteFiles files(root(), [&] { return now; });
    ScratchpadNote note = makeNote(kNote, {para("one")});
    QCOMPARE(files.writeNote(note, note.document, ScratchpadEditSource::dictated())->versions.size(), 1);
    note.document = {{para("two")}};
    // With the steps below, the saves fall at 0, 10, 310 and 970 seconds. Typing after dictation
    // opens a version even 10 seconds later; typing 300 seconds after typing adds none, and 660
    // seconds after that it does. The counts are therefore 1, 2, 2 and 3.
    now = now.addSecs(10);
    QCOMPARE(files.writeNote(note, note.document, ScratchpadEditSource::typed())->versions.size(), 2);
    note.document = {{para("three")}};
    now = now.addSecs(300);
    QCOMPARE(files.writeNote(note, note.document, ScratchpadEditSource::typed())->versions.size(), 2);
    note.document = {{para("four")}};
    now = now.addSecs(660);
    QCOMPARE(files.writeNote(note, note.document, ScratchpadEditSource::typed())->versions.size(), 3);
    QCOMPARE(files.versionLog(kNote).versions.size(), 3);
}

void tst_ScratchpadNoteStore::finishesAnInterruptedDelete()
{
    ScratchpadNoteFiles files(root(), fixedNow);
    const auto only = files.saveImage(pngBytes(300, 200), 0);
    QVERIFY(only.ok());
    const ScratchpadNote note = makeNote(kNote, {para("x"), ScratchpadBlock::imageBlock(*only)});
    QVERIFY(files.writeNote(note, note.document, ScratchpadEditSource::typed()).ok());
    QVERIFY(files.loadAll().ok());

    // The crash came right after the commit point: the note file is already the marker.
    const QString marker = root() + QStringLiteral("/notes/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.deleting");
    // Reproduces the state by hand: the note file carries the marker's name, while its log and
    // image are still in place. The next load has to clear all three.
    QVERIFY(QFile::rename(files.notePath(kNote), marker));
    ScratchpadNoteFiles next(root(), fixedNow);
    const auto loaded = next.loadAll();
    QVERIFY(loaded.ok());
    QVERIFY(loaded->isEmpty());
    QVERIFY(!QFile::exists(marker));
    QVERIFY(!QFile::exists(next.versionLogPath(kNote)));
    QVERIFY(!next.imagePath(only->id)); // only that note used it
}

void tst_ScratchpadNoteStore::keepsSharedImages()
{
    ScratchpadNoteFiles files(root(), fixedNow);
    const auto shared = files.saveImage(pngBytes(120, 90), 0);
    QVERIFY(shared.ok());
    const ScratchpadNote a = makeNote(kNote, {ScratchpadBlock::imageBlock(*shared)});
    ScratchpadNote b = makeNote(kOther, {para("b")});
    QVERIFY(files.writeNote(a, a.document, ScratchpadEditSource::typed()).ok());
    // The other note used the image in an earlier version only.
    ScratchpadNote bWithImage = b;
    bWithImage.document = {{ScratchpadBlock::imageBlock(*shared)}};
    QVERIFY(files.writeNote(bWithImage, bWithImage.document, ScratchpadEditSource::typed()).ok());
    // The current document drops the image, but the version saved just before must keep it; the
    // check after the first removal depends on that.
    QVERIFY(files.writeNote(b, b.document, ScratchpadEditSource::transform(true, {})).ok());
    QVERIFY(files.loadAll().ok());

    // The second argument holds the notes that remain. The current text of b shows no image, so
    // only its version log can save the file.
    QVERIFY(files.remove(kNote, {b}));
    QVERIFY(!QFile::exists(files.notePath(kNote)));
    QVERIFY(files.imagePath(shared->id)); // still in the other note's history
    // With the second note and its log gone, nothing refers to the image any more and its file
    // goes too.
    QVERIFY(files.remove(kOther, {}));
    QVERIFY(!files.imagePath(shared->id));
}

void tst_ScratchpadNoteStore::deletingANeverWrittenNoteSucceeds()
{
    ScratchpadNoteFiles files(root(), fixedNow);
    // No file has to exist for a delete to succeed, so a note that was never saved can be dropped
    // the same way.
    QVERIFY(files.remove(kNote, {}));
    // A delete that cannot commit fails and leaves the note.
    const ScratchpadNote note = makeNote(kNote, {para("x")});
    QVERIFY(files.writeNote(note));
    // A folder with something in it sits where the marker would go, and a file cannot be renamed
    // over a folder. The delete therefore stops before its commit point.
    QDir().mkpath(root() + QStringLiteral("/notes/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.deleting/blocker"));
    QVERIFY(!files.remove(kNote, {}));
    QVERIFY(QFile::exists(files.notePath(kNote)));
}

void tst_ScratchpadNoteStore::removesEverything()
{
    ScratchpadNoteFiles files(root(), fixedNow);
    QVERIFY(files.removeAll());
    // An unreadable note makes the next load set the image flag, so that the last checks can see
    // removeAll reset it.
    writeRaw(files.notePath(kNote), "{}");
    QVERIFY(files.loadAll().ok());
    QVERIFY(files.preservesUnknownImages());
    QVERIFY(files.removeAll());
    QVERIFY(!QFileInfo::exists(root()));
    QVERIFY(!files.preservesUnknownImages());
    QVERIFY(files.readOnly().isEmpty());
}

void tst_ScratchpadNoteStore::savesImages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("code"); // empty: saved
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");

    QByteArray exact = pngBytes(10, 10);
    // Zeros after the end of the picture fill it up to the exact limit. The decoder does not need
    // them, so the image stays readable.
    exact.append(QByteArray(ScratchpadNoteFiles::maximumImageBytes - exact.size(), '\0'));
    QByteArray over = exact + '\0';
    // The bytes are no image either, yet the error is about the number: the count is checked
    // before the content.
    QTest::newRow("ten already") << QByteArray("not an image") << 10 << ScratchpadNoteFiles::tooManyCode << 0.0 << 0.0;
    QTest::newRow("exactly the limit") << exact << 9 << QString() << 100.0 << 100.0;
    QTest::newRow("one byte over") << over << 0 << ScratchpadNoteFiles::tooLargeCode << 0.0 << 0.0;
    // Eleven bytes, the 8 of the signature and 3 zeros: enough to be taken for a PNG, too little
    // to decode. Hence unreadable and not unsupported.
    QTest::newRow("png signature only") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11) << 0 << ScratchpadNoteFiles::unreadableCode << 0.0 << 0.0;
    // WebP files begin with RIFF too, so the type must also be told from the name that follows it.
    QTest::newRow("wave, not webp") << QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) << 0 << ScratchpadNoteFiles::unsupportedTypeCode << 0.0 << 0.0;
    // Widths are held between 100 and 400 and the height follows: 1000 by 500 shrinks by 0.4 to
    // 400 by 200, and 40 by 30 below grows by 2.5 to 100 by 75.
    QTest::newRow("wide") << pngBytes(1000, 500) << 0 << QString() << 400.0 << 200.0;
    QTest::newRow("small") << pngBytes(40, 30) << 0 << QString() << 100.0 << 75.0;
    // The same factor of 0.4 turns a height of 3 into 1.2, which is stored as 1.
    QTest::newRow("thin") << pngBytes(1000, 3) << 0 << QString() << 400.0 << 1.0;
}

void tst_ScratchpadNoteStore::savesImages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(QString, code);
    QFETCH(double, width);
    QFETCH(double, height);
    ScratchpadNoteFiles files(root(), fixedNow);
    const auto saved = files.saveImage(bytes, count);
    if (!code.isEmpty()) {
        QVERIFY(!saved.ok());
        QCOMPARE(saved.error().code, code);
        return;
    }
    QVERIFY(saved.ok());
    QCOMPARE(saved->width, width);
    QCOMPARE(saved->height, height);
    const auto path = files.imagePath(saved->id);
    QVERIFY(path);
    QVERIFY(path->endsWith(QLatin1String(".png")));
    // Only the recorded size is scaled. The file keeps the bytes it was given, padding included.
    QCOMPARE(readAll(*path), bytes);
    QCOMPARE(mode(*path), 0600);
}

void tst_ScratchpadNoteStore::findsAndPrunesImages()
{
    QDateTime now = fixedNow();
    ScratchpadNoteFiles files(root(), [&] { return now; });
    const QString images = root() + QStringLiteral("/images/");
    const QUuid used = QUuid::createUuid(), orphan = QUuid::createUuid();
    writeRaw(images + json::uuidText(used) + QStringLiteral(".gif"), "GIF89a");
    writeRaw(images + json::uuidText(orphan) + QStringLiteral(".img"), "x");
    writeRaw(images + QStringLiteral("keep-me.png"), "x");
    // The id alone finds the file, whatever its extension.
    QVERIFY(files.imagePath(used)->endsWith(QLatin1String(".gif")));

    const ScratchpadNote note = makeNote(kNote, {ScratchpadBlock::imageBlock({used, 100, 100})});
    QVERIFY(files.writeNote(note, note.document, ScratchpadEditSource::typed()).ok());
    QVERIFY(files.loadAll().ok());
    files.pruneImages({note}, 3600); // the orphan is still young
    QVERIFY(files.imagePath(orphan));
    // The files got their times from the real clock, so the store's clock moves to two hours past
    // it. That makes the orphan older than the 3600 seconds allowed.
    now = QDateTime::currentDateTimeUtc().addSecs(7200);
    files.pruneImages({note}, 3600);
    QVERIFY(!files.imagePath(orphan));
    QVERIFY(files.imagePath(used));
    // A name that is not an id is not the store's to delete, however old the file.
    QVERIFY(QFile::exists(images + QStringLiteral("keep-me.png")));
}

// A writer killed with SIGKILL in the middle of its writes leaves the old or the new note.
void tst_ScratchpadNoteStore::killedWriterLeavesOldOrNew()
{
    ScratchpadNoteFiles files(root(), fixedNow);
    QVERIFY(files.writeNote(makeNote(kNote, {para("first")})));
    for (int round = 0; round < 3; ++round) {
        // A file left from the round before would end the wait below at once, before the new
        // writer has written.
        QFile::remove(root() + QStringLiteral("/ready"));
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Sends the child, which is this same program, into the writer loop instead of the tests.
        env.insert(QStringLiteral("QH_SCRATCHPAD_WRITER_ROOT"), root());
        writer.setProcessEnvironment(env);
        writer.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(writer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(root() + QStringLiteral("/ready")), 30000);
        // Waits about 20, 57 and 94 milliseconds in the three rounds, so the kill meets the writer
        // at different points.
        QTest::qWait(20 + round * 37);
        ::kill(pid_t(writer.processId()), SIGKILL);
        // The writer must be gone before the folder is read, or it could still change the note
        // under the checks.
        QVERIFY(writer.waitForFinished(30000));

        const auto loaded = ScratchpadNoteFiles(root(), fixedNow).loadAll();
        QVERIFY(loaded.ok());
        QCOMPARE(loaded->size(), 1);
        const QString text = loaded->first().document.blocks.front().content.text();
        QVERIFY(text.startsWith(QLatin1String("odd ")) || text.startsWith(QLatin1String("even ")));
        // A whole text has 200,004 characters with "odd " or 200,005 with "even ", so one cut
        // short at 200,000 or less fails.
        QCOMPARE(text.size() > 200'000, true);
        QVERIFY(!QFile::exists(root() + QStringLiteral("/notes/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.unreadable-20260314-092653.json")));
    }
}

int main(int argc, char **argv)
{
    // Looked up before the application object exists, so the writer child runs neither Qt's event
    // system nor the tests.
    const QString writerRoot = qEnvironmentVariable("QH_SCRATCHPAD_WRITER_ROOT");
    if (!writerRoot.isEmpty())
        return runWriterLoop(writerRoot);
    QGuiApplication app(argc, argv);
    tst_ScratchpadNoteStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ScratchpadNoteStore.moc"

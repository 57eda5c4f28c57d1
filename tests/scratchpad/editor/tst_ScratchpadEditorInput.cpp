/*
 * Drives the note editor's text view through pastes, drops, copies and spell checking, and
 * compares what comes out with what a saved note should hold. Clipboard or drag data goes in as
 * QMimeData, pictures pass through an importer that the test plugs into the view, and the outcome
 * is read back as blocks, image counts and notices. Importing is asynchronous, so those tests set
 * the importer before pasting and then wait with QTRY_COMPARE. The spelling tests install a shared
 * current ScratchpadSpelling over a checker, load a note and read the marks from the text layout.
 * That shared object points at a checker local to the test, so each such test sets it back to null
 * at its end.
 */
#include "ScratchpadEditorTestSupport.h"
#include "ScratchpadImageFixtures.h"

#include "vocabulary/correction/HunspellSpellChecker.h"
#include "scratchpad/notes/ScratchpadHtmlReader.h"
#include "ui/scratchpad/editor/ScratchpadRestyler.h"
#include "ui/scratchpad/editor/ScratchpadSpelling.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QPromise>
#include <qcoro/qcorofuture.h>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

using namespace qh;
using namespace qh::test;

namespace {

// Writes the bytes under the given name in the temporary folder and returns the full path. The
// QFile is local, so its destructor flushes and closes it before the caller uses the path. The
// folder disappears with the QTemporaryDir, which must therefore outlive the paste that reads the
// file.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Builds what a file manager hands over for a copy or drag of files: a list of local file
// addresses, with no picture bytes in it. The caller owns the result, and the tests hold it in a
// unique_ptr.
QMimeData *filesMime(const QStringList &paths)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime->setUrls(urls);
    return mime;
}

// A stand-in for the note store: keeps what it is given, refuses above 5 MB and at 10 images.
struct FakeStore {
    // Holds accepted images only, so its size tells how many pictures passed both checks of the
    // importer, not how often the importer was called.
    QList<QByteArray> stored;
    // Returns the callback a view calls for each image it wants to keep. The closure holds a
    // pointer to this store, so the store must still exist whenever the view imports something.
    ScratchpadTextView::ImageImporter importer()
    {
        // The size is checked before the signature, so oversized data is refused as TooLarge
        // whatever its format. Data that does not begin with the PNG signature gets Other. There
        // is no co_await inside, so one call runs through to its result without a pause.
        return [this](QByteArray bytes) -> QCoro::Task<std::variant<ScratchpadImageRef, ScratchpadImageRefusal>> {
            if (bytes.size() > ScratchpadTextView::maximumImageBytes)
                co_return ScratchpadImageRefusal::TooLarge;
            if (!bytes.startsWith("\x89PNG"))
                co_return ScratchpadImageRefusal::Other;
            stored.append(bytes);
            // Each accepted image gets a fresh id, so storing the same bytes twice gives two
            // distinct references. The width and height are fixed and do not come from the bytes.
            co_return ScratchpadImageRef{QUuid::createUuid(), 40, 30};
        };
    }
};

} // namespace

// Qt Test finds the tests by their private slots and runs them in the order declared. A slot whose
// name ends in _data fills the table for the slot with the same name before it, which then runs
// once per row, so the two must be renamed together.
class tst_ScratchpadEditorInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void imagesUpToTen();
    void droppedImagesLandAtTheDropPoint();
    void aReloadDropsTheImagesStillBeingStored();
    void tooLargeImagesAreNeverRead();
    void aConvertedFileIsMeasuredAsItIsStored();
    void nonImageFilesAndTiffData();
    void aCopiedImageFilePastesAsTheImage_data();
    void aCopiedImageFilePastesAsTheImage();
    void pastePreferences();
    void pastesTheNoteCannotReadKeepWhatItSaves_data();
    void pastesTheNoteCannotReadKeepWhatItSaves();
    void copyWritesFragmentHtmlAndMarkdown();
    void spellingWords();
    void splitWordsByCharacter_data();
    void splitWordsByCharacter();
    void dictionaryWordsKeepTheirCase_data();
    void dictionaryWordsKeepTheirCase();
    void focusRedrawsMarksWithTodaysDictionary_data();
    void focusRedrawsMarksWithTodaysDictionary();
    void spelling();
    void spellingInTheUsersLanguages_data();
    void spellingInTheUsersLanguages();
};

// Starts one short of the limit and drops three files: 9 + 1 reaches 10, so the first file goes in
// and the other two are left out.
void tst_ScratchpadEditorInput::imagesUpToTen()
{
    QTemporaryDir dir;
    ScratchpadBlocks nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back(image(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    ScratchpadTextView view;
    FakeStore store;
    view.imageImporter = store.importer();
    QStringList notices;
    view.onNotice = [&notices](const QString &n) { notices.append(n); };
    view.load(nine);
    std::unique_ptr<QMimeData> drop(filesMime({writeFile(dir, "a.png", pngBytes()), writeFile(dir, "b.png", pngBytes()),
                                               writeFile(dir, "c.png", pngBytes())}));
    view.pasteFrom(*drop);
    // The whole list is compared, so two files left over from one drop must give one notice, not
    // two. The wait is needed because the images are imported asynchronously.
    QTRY_COMPARE(notices, QStringList{QStringLiteral("A note can have up to 10 images")});
    QCOMPARE(view.countImages(), 10);
    // The dropped files hold the same PNG bytes, so a single stored entry shows that the two
    // surplus ones were stopped before the importer could store them.
    QCOMPARE(store.stored.size(), 1);
}

// Only image data makes the drop overlay come up; a drop lands below the paragraph under the
// pointer and takes the overlay down again.
void tst_ScratchpadEditorInput::droppedImagesLandAtTheDropPoint()
{
    QTemporaryDir dir;
    ScratchpadTextView view;
    FakeStore store;
    view.imageImporter = store.importer();
    QList<bool> drags;
    view.onImageDrag = [&drags](bool over) { drags.append(over); };
    view.load({para("first"), para("second"), para("third")});
    view.resize(400, 300);
    // The drop point is worked out from the laid-out text, so the view is given a size and shown
    // before a position is asked for.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTextCursor second(view.document()->findBlockByNumber(1));
    // Block numbers start at 0, so this is the middle of the caret's place in "second".
    // cursorRect() answers in viewport coordinates, which is also what the events sent to the
    // viewport below expect.
    const QPoint point = view.cursorRect(second).center();

    std::unique_ptr<QMimeData> text(filesMime({writeFile(dir, "notes.txt", "just words")}));
    QDragEnterEvent enterText(point, Qt::CopyAction, text.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &enterText);
    // Tests only that no true was reported; a false is tolerated here. The leave event and the
    // clear() that follow end this drag, so the picture drag starts from an empty record.
    QVERIFY(!drags.contains(true));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view.viewport(), &leave);
    drags.clear();

    std::unique_ptr<QMimeData> png(filesMime({writeFile(dir, "a.png", pngBytes())}));
    QDragEnterEvent enter(point, Qt::CopyAction, png.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(drags, QList<bool>{true});
    QDropEvent drop(QPointF(point), Qt::CopyAction, png.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &drop);
    // Read straight after the drop event and without waiting, so the overlay has to go down during
    // the drop itself, not when the image has been stored.
    QCOMPARE(drags, (QList<bool>{true, false}));
    QTRY_COMPARE(view.countImages(), 1);
    const ScratchpadBlocks blocks = view.blocks();
    // Three paragraphs plus the image plus one empty line make five blocks, with "third" moved
    // from index 2 to index 4.
    QCOMPARE(blocks.size(), 5u);
    QCOMPARE(blocks[1].content.text(), QStringLiteral("second"));
    QCOMPARE(blocks[2].kind, ScratchpadBlock::Kind::Image);
    QCOMPARE(blocks[3].content.text(), QString()); // the caret's new line below the image
    QCOMPARE(blocks[4].content.text(), QStringLiteral("third"));
}

// Loading another note ends the import started for the old one: the image being stored and the
// ones after it never reach the new note.
void tst_ScratchpadEditorInput::aReloadDropsTheImagesStillBeingStored()
{
    QTemporaryDir dir;
    ScratchpadTextView view;
    QPromise<void> gate;
    // The promise is started but not finished, so an import that awaits its future stays suspended
    // until gate.finish(). That fixes the moment of the reload: after the first image is asked for
    // and before it is stored.
    gate.start();
    int asked = 0;
    int stored = 0;
    // The two counters sit on either side of the co_await, so asked counts imports begun and
    // stored counts imports that got past the gate. The captures live in the closure and not in
    // the coroutine's frame, so the closure being called has to outlive the suspension.
    view.imageImporter = [&asked, &stored, future = gate.future()](QByteArray) -> QCoro::Task<std::variant<ScratchpadImageRef, ScratchpadImageRefusal>> {
        ++asked;
        co_await future;
        ++stored; // the view goes on from here as soon as this returns
        co_return ScratchpadImageRef{QUuid::createUuid(), 40, 30};
    };
    view.load({para("old note")});
    std::unique_ptr<QMimeData> pasted(filesMime({writeFile(dir, "a.png", pngBytes()), writeFile(dir, "b.png", pngBytes())}));
    view.pasteFrom(*pasted);
    // Two files were pasted but only one has been asked for: the view waits for one image before
    // it hands over the next.
    QTRY_COMPARE(asked, 1);
    view.load({para("new note")});
    gate.finish();
    QTRY_COMPARE(stored, 1);
    // Gives queued work a chance to run before the checks that nothing happened. Without it, a
    // late insertion or a request for the second file could come after the test had already
    // passed.
    QCoreApplication::processEvents();
    QCOMPARE(asked, 1);
    QCOMPARE(view.countImages(), 0);
    QCOMPARE(view.text(), QStringLiteral("new note"));
}

// Drops a huge file and a small one together: the huge one is turned down by its size alone, and
// the small one behind it still goes in.
void tst_ScratchpadEditorInput::tooLargeImagesAreNeverRead()
{
    QTemporaryDir dir;
    // A sparse file far beyond the limit: reading it whole would take gigabytes.
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    {
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Real PNG bytes at the start make the file look like a picture, so its size is the reason
        // left to refuse it.
        file.write(pngBytes());
        // The cast comes before the shift because 8 << 30 is 2^33, or 8,589,934,592, which does
        // not fit in a 32-bit int.
        QVERIFY(file.resize(qint64(8) << 30));
    }
    const QString small = writeFile(dir, "small.png", pngBytes());
    ScratchpadTextView view;
    FakeStore store;
    view.imageImporter = store.importer();
    QStringList notices;
    view.onNotice = [&notices](const QString &n) { notices.append(n); };
    view.load({para("")});
    std::unique_ptr<QMimeData> drop(filesMime({huge, small}));
    const QList<ScratchpadImageItem> items = ScratchpadTextView::imageData(*drop);
    QCOMPARE(items.size(), 2);
    // The refused file stays in the list as an entry with the flag set and no bytes, which is how
    // pasteFrom() can still give a notice about it.
    QVERIFY(items[0].tooLarge && items[0].bytes.isEmpty());
    view.pasteFrom(*drop);
    QTRY_COMPARE(view.countImages(), 1);
    QCOMPARE(notices, QStringList{QStringLiteral("Images must be under 5 MB")});
    QCOMPARE(store.stored.size(), 1);
}

// A TIFF file over 5 MB whose PNG is small is taken: the limit is on what the note stores.
void tst_ScratchpadEditorInput::aConvertedFileIsMeasuredAsItIsStored()
{
    QTemporaryDir dir;
    // 2000 × 1200 is 2,400,000 pixels, about 7.2 million bytes even at three bytes a pixel. A
    // single flat colour compresses to very little as PNG, so the two formats fall on opposite
    // sides of the limit.
    QImage flat(2000, 1200, QImage::Format_RGB32);
    flat.fill(Qt::darkCyan);
    const QString tiff = dir.filePath(QStringLiteral("scan.tiff"));
    if (!flat.save(tiff, "TIFF"))
        QSKIP("No TIFF writer here");
    // Guards the premise of the test. If the writer produced a small file, the checks below would
    // pass without saying anything about files over the limit.
    QVERIFY(QFileInfo(tiff).size() > ScratchpadTextView::maximumImageBytes);
    ScratchpadTextView view;
    FakeStore store;
    view.imageImporter = store.importer();
    QStringList notices;
    view.onNotice = [&notices](const QString &n) { notices.append(n); };
    view.load({para("")});
    std::unique_ptr<QMimeData> drop(filesMime({tiff}));
    const QList<ScratchpadImageItem> items = ScratchpadTextView::imageData(*drop);
    QCOMPARE(items.size(), 1);
    QVERIFY(!items[0].tooLarge);
    view.pasteFrom(*drop);
    QTRY_COMPARE(view.countImages(), 1);
    QVERIFY(notices.isEmpty());
    QCOMPARE(store.stored.size(), 1);
    QVERIFY(store.stored.first().size() <= ScratchpadTextView::maximumImageBytes);
}

void tst_ScratchpadEditorInput::nonImageFilesAndTiffData()
{
    QTemporaryDir dir;
    const QString textFile = writeFile(dir, "notes.txt", "hello");
    std::unique_ptr<QMimeData> onlyText(filesMime({textFile}));
    QVERIFY(!ScratchpadTextView::holdsImages(*onlyText));
    std::unique_ptr<QMimeData> mixed(filesMime({textFile, writeFile(dir, "p.png", pngBytes())}));
    // The text file adds no entry of its own, so one picture among other files still counts as
    // image data.
    QCOMPARE(ScratchpadTextView::imageData(*mixed).size(), 1);
    // TIFF, which the store does not take, becomes PNG; PNG wins over JPEG.
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    // The TIFF part runs only where Qt has a plugin that can write the format; elsewhere the test
    // goes on with the PNG and JPEG part.
    if (image.save(&buffer, "TIFF")) {
        QMimeData data;
        data.setData(QStringLiteral("image/tiff"), tiff);
        const QList<ScratchpadImageItem> items = ScratchpadTextView::imageData(data);
        QCOMPARE(items.size(), 1);
        QVERIFY(items.first().bytes.startsWith("\x89PNG"));
    }
    QMimeData both;
    // JPEG is set first, so merely taking the first format offered would return it. These four
    // bytes are only the opening of a JPEG, enough to tell which of the two was chosen.
    both.setData(QStringLiteral("image/jpeg"), QByteArray("\xFF\xD8\xFF\xE0", 4));
    both.setData(QStringLiteral("image/png"), pngBytes());
    QCOMPARE(ScratchpadTextView::imageData(both).size(), 1);
    QVERIFY(ScratchpadTextView::imageData(both).first().bytes.startsWith("\x89PNG"));
}

// An image file copied in a file manager pastes as the picture, not as its path: whether the
// file manager names it in a list of addresses or, as the GNOME family's do, in their own list
// (its addresses encoded, so a name with spaces or accents comes through whole). The note saves
// the picture: a reload shows it and no path.
void tst_ScratchpadEditorInput::aCopiedImageFilePastesAsTheImage_data()
{
    // The list column is a template for the clipboard data under the given format: %1 stands for
    // the file's encoded address. In the GNOME format a line with the verb, copy or cut, comes
    // before the addresses.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("name");
    QTest::newRow("list of addresses") << QStringLiteral("text/uri-list") << QStringLiteral("%1\r\n") << QStringLiteral("shot.png");
    QTest::newRow("GNOME family, copy") << QStringLiteral("x-special/gnome-copied-files") << QStringLiteral("copy\n%1") << QStringLiteral("shot.png");
    QTest::newRow("GNOME family, cut") << QStringLiteral("x-special/gnome-copied-files") << QStringLiteral("cut\n%1\n") << QStringLiteral("shot.png");
    QTest::newRow("GNOME family, spaces and accents") << QStringLiteral("x-special/gnome-copied-files") << QStringLiteral("copy\n%1")
                                                      << QStringLiteral("Écran du café 2.png");
}

void tst_ScratchpadEditorInput::aCopiedImageFilePastesAsTheImage()
{
    QFETCH(QString, format);
    QFETCH(QString, list);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = writeFile(dir, name, pngBytes());
    QMimeData copied;
    // toEncoded() yields plain ASCII, with a space written as %20, so fromLatin1() loses nothing.
    // arg() fills the place marker in the template in a single pass, so the percent signs in the
    // inserted address are not taken for further markers.
    copied.setData(format, list.arg(QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded())).toUtf8());
    // Puts the bare path beside the file list as competing text. This is what would show up in the
    // note if the text won over the picture.
    copied.setText(path);
    ScratchpadTextView view;
    FakeStore store;
    view.imageImporter = store.importer();
    view.load({para("")});
    QVERIFY(ScratchpadTextView::holdsImages(copied));
    view.pasteFrom(copied);
    QTRY_COMPARE(view.countImages(), 1);
    QCOMPARE(store.stored.size(), 1);
    QVERIFY2(!view.text().contains(path), qPrintable(view.text()));
    // Takes the note through its saved form, so a path kept in the blocks but not visible in the
    // live view would show up after the reload.
    const ScratchpadBlocks saved = view.blocks();
    view.load(saved);
    QCOMPARE(view.countImages(), 1);
    QVERIFY2(!view.text().contains(name), qPrintable(view.text()));
}

// Goes through the order of preference when the clipboard offers several readings of the same
// content. Each case loads a fresh note first, so no result depends on the one before.
void tst_ScratchpadEditorInput::pastePreferences()
{
    ScratchpadTextView view;
    view.load({para("word")});
    // A web address over a selection makes a link.
    setCaret(view, 4, 0);
    QMimeData address;
    address.setText(QStringLiteral("https://example.com"));
    view.pasteFrom(address);
    // The selected word keeps its text and gains the address as its link; the address itself is
    // not inserted.
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{ScratchpadBlock::paragraph({{run("word", 0, QUrl("https://example.com"))}})}));
    // Markdown-looking text wins over the HTML beside it.
    view.load({para("")});
    QMimeData markdown;
    markdown.setText(QStringLiteral("- a\n- b"));
    // Read as HTML this would give two plain paragraphs, so the two bullets expected below can
    // only come from the text.
    markdown.setHtml(QStringLiteral("<p>a</p><p>b</p>"));
    view.pasteFrom(markdown);
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{bullet("a"), bullet("b")}));
    // A damaged fragment falls back to the text.
    view.load({para("")});
    QMimeData damaged;
    // The JSON breaks off in the middle of an object, so it cannot be parsed. The failure must not
    // swallow the paste while usable text lies beside it.
    damaged.setData(ScratchpadTextView::fragmentMimeType, "{\"blocks\":[{");
    damaged.setText(QStringLiteral("plain"));
    view.pasteFrom(damaged);
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{para("plain")}));
    // Paste as plain text keeps the markup characters.
    view.load({para("")});
    QMimeData plain;
    plain.setText(QStringLiteral("**b**\n- x"));
    view.pastePlainText(plain);
    // The line break still separates two paragraphs, but "- x" stays as typed, whereas pasteFrom()
    // makes bullets of such lines.
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{para("**b**"), para("- x")}));
    // Text never looks for images.
    QVERIFY(!ScratchpadTextView::holdsImages(plain));
}

// What the note shows, character by character: the words, each object and each look (weight,
// slant, size), so a paste that looks unlike its own reload is seen.
namespace {

QStringList shown(const ScratchpadTextView &view)
{
    // Gives one string per text block, built from its fragments, which are runs of text sharing
    // one character format. An empty block gives an empty string, so the length of the list still
    // equals the number of blocks.
    QStringList out;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        QString line;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // An embedded object such as an image is one placeholder character in the text, so the
            // object type is what tells it from ordinary characters.
            line += QStringLiteral("[%1|%2|%3|%4|%5]")
                        .arg(fragment.text())
                        .arg(format.objectType())
                        .arg(format.font().weight())
                        .arg(format.font().italic())
                        .arg(format.font().pointSizeF());
        }
        out.append(line);
    }
    return out;
}

} // namespace

// A paste the note cannot read as its own blocks, images or plain text keeps only what it can
// save: what shows after the paste is what shows after a reload of the saved note.
void tst_ScratchpadEditorInput::pastesTheNoteCannotReadKeepWhatItSaves_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<ScratchpadBlocks>("saved");
    // The filler alone is as long as the reader's limit, and the comment marks add 7 bytes, so the
    // data is too long whatever stands before it. Being an HTML comment, it adds nothing visible
    // to the note.
    const QByteArray overLimit = "<!--" + QByteArray(ScratchpadHtmlReader::maximumBytes, 'x') + "-->";
    // Past the limit the words survive without their look: "big " loses its bold, the image goes
    // and the table cell becomes a paragraph. The short HTML in the last row keeps its bold.
    QTest::newRow("HTML past the reader's limit")
        << QStringLiteral("text/html") << QByteArray("<p><b>big</b> <img src=\"x.png\"></p><table><tr><td>cell</td></tr></table>" + overLimit)
        << ScratchpadBlocks{para("big "), para("cell")};
    QTest::newRow("the toolkit's own rich text")
        << QStringLiteral("application/x-qrichtext") << QByteArray("<p><i>rich</i><img src=\"x.png\"></p>")
        << ScratchpadBlocks{para("rich")};
    // The picture becomes a link that carries its alternative text, since the note has stored no
    // such image, while the heading and the bold are kept.
    QTest::newRow("Markdown with no plain text")
        << QStringLiteral("text/markdown") << QByteArray("# Title\n\n![pic](x.png) and **bold**\n")
        << ScratchpadBlocks{heading("Title"), ScratchpadBlock::paragraph({{run("pic", 0, QUrl("x.png")), run(" and "), run("bold", 1)}})};
    // The format claims a picture but the bytes are none, so nothing may be inserted and the note
    // stays one empty paragraph.
    QTest::newRow("image bytes no reader decodes")
        << QStringLiteral("image/webp") << QByteArray("not an image") << ScratchpadBlocks{para("")};
    // An address on the web is no local file, so it goes in as text even though it ends like an
    // image name.
    QTest::newRow("a web address list")
        << QStringLiteral("text/uri-list") << QByteArray("https://example.com/a.png\r\n")
        << ScratchpadBlocks{para("https://example.com/a.png")};
    QTest::newRow("HTML read as blocks")
        << QStringLiteral("text/html") << QByteArray("<p><b>bold</b> words</p>")
        << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("bold", 1), run(" words")}})};
}

void tst_ScratchpadEditorInput::pastesTheNoteCannotReadKeepWhatItSaves()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, data);
    QFETCH(ScratchpadBlocks, saved);
    ScratchpadTextView view;
    view.load({para("")});
    QMimeData pasted;
    pasted.setData(format, data);
    view.pasteFrom(pasted);
    ScratchpadTextView reloaded;
    // blocks() is what the note would save, so this second view shows the note as it would be
    // opened again.
    reloaded.load(view.blocks());
    QH_COMPARE_BLOCKS(reloaded.blocks(), saved);
    // The check on the blocks cannot notice something that the live document shows but blocks()
    // leaves out, such as an image or a font size brought in by the paste. Comparing both views
    // character by character can.
    QCOMPARE(shown(view), shown(reloaded));
}

// Copies a whole note and pastes it into another view. The blocks must come back identical,
// including the heading level and the ticked item.
void tst_ScratchpadEditorInput::copyWritesFragmentHtmlAndMarkdown()
{
    ScratchpadTextView view;
    const ScratchpadBlocks blocks{heading("Plan", 2), checkItem("done", true, 1)};
    view.load(blocks);
    setCaret(view, view.textLength(), 0);
    std::unique_ptr<QMimeData> mime(view.selectionMimeData());
    // Formats are listed in the order they were set, so this pins the note's own format as the
    // first one offered.
    QCOMPARE(mime->formats().first(), ScratchpadTextView::fragmentMimeType);
    QVERIFY(mime->html().startsWith(QStringLiteral("<meta charset=\"utf-8\">")));
    QVERIFY(mime->text().contains(QStringLiteral("## Plan")));
    ScratchpadTextView other;
    other.load({para("")});
    other.pasteFrom(*mime);
    QH_COMPARE_BLOCKS(other.blocks(), blocks);
}

void tst_ScratchpadEditorInput::spellingWords()
{
    // Both the curly and the straight apostrophe, and the hyphen, hold a word together; the comma
    // and the spaces end it.
    QCOMPARE(ScratchpadSpelling::splitWords(QStringLiteral("O\u2019Brien's well-known, x")),
             (QStringList{QStringLiteral("O\u2019Brien's"), QStringLiteral("well-known"), QStringLiteral("x")}));
    // Entries of several words are split, and a word that differs only in case from an earlier one
    // is dropped, the first spelling being kept. The marks still accept both spellings, as the
    // case twins row further down shows.
    QCOMPARE(ScratchpadSpelling::spellingWords({QStringLiteral("Quillhaven"), QStringLiteral("quillhaven"), QStringLiteral("Ada Lovelace")}),
             (QStringList{QStringLiteral("Quillhaven"), QStringLiteral("Ada"), QStringLiteral("Lovelace")}));
}

// A word character is a whole character as the reader sees it: a letter with its accents, a
// letter beyond the first 65,536 code points, a letter joined by a zero-width non-joiner. A mark
// with no letter before it belongs to no word.
void tst_ScratchpadEditorInput::splitWordsByCharacter_data()
{
    // Each row pairs a text with the words expected from it, in order. Several rows use characters
    // made of more than one UTF-16 unit, which a test of one QChar at a time would cut apart.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("decomposed accent") << QStringLiteral("Cafe\u0301 noir") << QStringList{QStringLiteral("Cafe\u0301"), QStringLiteral("noir")};
    QTest::newRow("Devanagari vowel signs") << QStringLiteral("\u0939\u093F\u0928\u094D\u0926\u0940 x")
                                            << QStringList{QStringLiteral("\u0939\u093F\u0928\u094D\u0926\u0940"), QStringLiteral("x")};
    QTest::newRow("zero-width non-joiner") << QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645")
                                           << QStringList{QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645")};
    // Each of these letters is a surrogate pair, two QChars for one character. Neither half is a
    // letter by itself, so the pair has to be looked at as one code point.
    QTest::newRow("letters past the BMP") << QStringLiteral("\U0001D49Clpha \U00020000")
                                          << QStringList{QStringLiteral("\U0001D49Clpha"), QStringLiteral("\U00020000")};
    QTest::newRow("mark opening the text") << QStringLiteral("\u0301abc") << QStringList{QStringLiteral("abc")};
    QTest::newRow("mark after a space") << QStringLiteral("x \u0301y") << QStringList{QStringLiteral("x"), QStringLiteral("y")};
    QTest::newRow("digits and hyphens") << QStringLiteral("2027-01-03 \u00BD") << QStringList{QStringLiteral("2027-01-03"), QStringLiteral("\u00BD")};
    QTest::newRow("underscore and slash") << QStringLiteral("a_b/c") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
}

void tst_ScratchpadEditorInput::splitWordsByCharacter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(ScratchpadSpelling::splitWords(text), words);
}

namespace {
// Knows no word at all: every word with a letter is misspelled.
class KnowsNothing final : public SpellChecker {
public:
    // With this checker, a word of letters that goes unmarked can owe that only to the Dictionary
    // or to a learned word, so the tests need no installed language.
    bool hasNoMisspelling(const QString &, const QString &) const override { return false; }
    QStringList guesses(const QString &, const QString &) const override { return {}; }
};
} // namespace

// A Dictionary word is spelled the way it must appear: only that spelling goes unmarked, and so
// does a word added from the menu.
void tst_ScratchpadEditorInput::dictionaryWordsKeepTheirCase_data()
{
    // The misspelled column joins the expected words with a bar, in the order of the text. An
    // empty value means that nothing may be marked.
    QTest::addColumn<QStringList>("dictionary");
    QTest::addColumn<QString>("learned");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("misspelled");
    QTest::newRow("its own spelling") << QStringList{QStringLiteral("Zorblat")} << QString() << QStringLiteral("Zorblat") << QString();
    // As Hunspell takes a personal dictionary's words: in capitals too, and capitalised (a
    // sentence's first word) when spelled all in lower case; no other case.
    QTest::newRow("other cases") << QStringList{QStringLiteral("Zorblat")} << QString() << QStringLiteral("zorblat Zorblat ZORBLAT zorBlat")
                                 << QStringLiteral("zorblat|zorBlat");
    QTest::newRow("lower case, capitalised") << QStringList{QStringLiteral("kubectl")} << QString()
                                             << QStringLiteral("kubectl Kubectl KUBECTL KuBectl") << QStringLiteral("KuBectl");
    // Each spelling the Dictionary holds passes: a lower-case word is not lost to an earlier
    // capitalised one, whether a twin or part of a name, nor a word added from the menu beside it.
    QTest::newRow("case twins, both kept") << QStringList{QStringLiteral("Zorblat"), QStringLiteral("zorblat")} << QString()
                                           << QStringLiteral("Zorblat zorblat") << QString();
    QTest::newRow("lower case beside a name") << QStringList{QStringLiteral("Ada Lovelace"), QStringLiteral("ada")} << QString()
                                              << QStringLiteral("Ada ada ADA aDa") << QStringLiteral("aDa");
    // The two parts of the name are accepted each on its own, and the lower-case "ada" is not
    // covered by a capitalised entry.
    QTest::newRow("a two-word name") << QStringList{QStringLiteral("Ada Lovelace")} << QString() << QStringLiteral("Ada Lovelace ada")
                                     << QStringLiteral("ada");
    // The Dictionary stays empty here, so the learned word has to pass by itself, under the same
    // case rule: as spelled and in capitals.
    QTest::newRow("added from the menu") << QStringList() << QStringLiteral("Qwxzv") << QStringLiteral("Qwxzv qwxzv QWXZV")
                                         << QStringLiteral("qwxzv");
}

void tst_ScratchpadEditorInput::dictionaryWordsKeepTheirCase()
{
    QFETCH(QStringList, dictionary);
    QFETCH(QString, learned);
    QFETCH(QString, text);
    QFETCH(QString, misspelled);
    KnowsNothing checker;
    // The Dictionary callback keeps returning the same list and the callback for added words does
    // nothing, so a learned word passes only if it is remembered apart from both.
    ScratchpadSpelling::setCurrent(std::make_shared<ScratchpadSpelling>(
        &checker, [dictionary] { return dictionary; }, [](const QString &) {}));
    // Declared after the checker and so destroyed before it: the shared object lets go of the
    // checker while that still exists, also when a failed check returns early.
    const auto reset = qScopeGuard([] { ScratchpadSpelling::setCurrent(nullptr); });
    ScratchpadTextView view;
    view.resize(500, 300);
    view.show();
    view.load({para(text)});
    if (!learned.isEmpty())
        view.learnWord(learned);
    settle();
    // The underlines of the paragraph and the word the menu finds under the pointer agree.
    QStringList marked;
    const QTextBlock block = view.document()->begin();
    // The marks are extra formats on the layout, not part of the text's own character format, so
    // they are looked for here and do not show in the note's blocks.
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            marked << block.text().mid(range.start, range.length);
    }
    QStringList menu;
    qsizetype at = 0;
    for (const QString &word : text.split(QLatin1Char(' '))) {
        if (const auto miss = view.misspelledWord(int(at)))
            menu << miss->word;
        // Steps over the word and the one space after it, so at is the start of the next word. In
        // "zorblat Zorblat ZORBLAT zorBlat" that gives 0, 8, 16 and 24. The note is one paragraph,
        // so these offsets are also positions in the document.
        at += word.size() + 1;
    }
    QCOMPARE(marked.join(QLatin1Char('|')), misspelled);
    QCOMPARE(menu.join(QLatin1Char('|')), misspelled);
}

namespace {
// Returns the marked words of the first paragraph in layout order, joined with a bar, or an empty
// string when nothing is marked.
QString spellUnderlined(const ScratchpadTextView &view)
{
    QStringList words;
    const QTextBlock block = view.document()->begin();
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            words << block.text().mid(range.start, range.length);
    }
    return words.join(QLatin1Char('|'));
}
} // namespace

// A note drawn before the Dictionary changed (a word added on the Dictionary page or from another
// note's menu, a word taken out) shows today's words once it takes the focus again.
void tst_ScratchpadEditorInput::focusRedrawsMarksWithTodaysDictionary_data()
{
    // before is the Dictionary when the note is first drawn. The change is then either a new list,
    // after, or a word learned in another view; when learnedElsewhere is set, after is not used.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("learnedElsewhere");
    QTest::addColumn<QString>("marked");
    QTest::newRow("added on the Dictionary page") << QStringList() << QStringList{QStringLiteral("Zorblat")} << QString()
                                                  << QStringLiteral("qwxzv");
    QTest::newRow("added from another note") << QStringList() << QStringList() << QStringLiteral("qwxzv") << QStringLiteral("Zorblat");
    QTest::newRow("taken out of the Dictionary") << QStringList{QStringLiteral("Zorblat"), QStringLiteral("qwxzv")}
                                                 << QStringList{QStringLiteral("qwxzv")} << QString() << QStringLiteral("Zorblat");
}

void tst_ScratchpadEditorInput::focusRedrawsMarksWithTodaysDictionary()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, learnedElsewhere);
    QFETCH(QString, marked);
    KnowsNothing checker;
    QStringList dictionary = before;
    // Both callbacks refer to the same local list, so replacing it or learning a word alters what
    // the next Dictionary lookup returns, without a new ScratchpadSpelling.
    ScratchpadSpelling::setCurrent(std::make_shared<ScratchpadSpelling>(
        &checker, [&dictionary] { return dictionary; }, [&dictionary](const QString &w) { dictionary.append(w); }));
    const auto reset = qScopeGuard([] { ScratchpadSpelling::setCurrent(nullptr); });
    ScratchpadTextView other;
    other.load({para("qwxzv")});
    ScratchpadTextView view;
    view.resize(500, 300);
    view.show();
    view.load({para("Zorblat qwxzv")});
    settle();
    // Confirms the old marks before the change. This holds for an empty list or one with both
    // words; a row starting with only one of them would need another expected value.
    QCOMPARE(spellUnderlined(view), before.isEmpty() ? QStringLiteral("Zorblat|qwxzv") : QString());
    if (!learnedElsewhere.isEmpty())
        other.learnWord(learnedElsewhere);
    else
        dictionary = after;
    // The event is sent directly, so the test does not depend on the window system giving the view
    // the real focus.
    QFocusEvent focus(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(&view, &focus);
    settle();
    QCOMPARE(spellUnderlined(view), marked);
}

void tst_ScratchpadEditorInput::spelling()
{
    HunspellSpellChecker checker;
    // This test needs real guesses, so it uses Hunspell and is skipped where no English dictionary
    // can be found.
    if (!checker.hasDictionary(QStringLiteral("en")))
        QSKIP("the en_US dictionary is not installed");
    QStringList dictionary{QStringLiteral("Zorblat")};
    QStringList added;
    // Added words go to a separate list and not back into dictionary, so the marks cleared at the
    // end cannot come from a changed Dictionary list.
    ScratchpadSpelling::setCurrent(std::make_shared<ScratchpadSpelling>(
        &checker, [&dictionary] { return dictionary; }, [&added](const QString &w) { added.append(w); }));
    ScratchpadTextView view;
    view.resize(500, 300);
    view.show();
    view.load({para("the recieve Zorblat qwxzv qwxzv")});
    settle();
    // Underlined: the misspellings, not the Dictionary word.
    const auto underlined = [&view] {
        QStringList words;
        const QTextBlock block = view.document()->begin();
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                words.append(block.text().mid(range.start, range.length));
        }
        return words.join(QString());
    };
    // The words are joined without a separator, and qwxzv appears twice because each copy in the
    // text is marked.
    QCOMPARE(underlined(), QStringLiteral("recieveqwxzvqwxzv"));
    // In this text "the" covers 0 to 2, "recieve" 4 to 10 and "Zorblat" 12 to 18, so position 6
    // lies inside the misspelled word.
    QVERIFY(view.misspelledWord(6));
    QVERIFY(!view.misspelledWord(14)); // Zorblat
    QVERIFY(!view.misspelledWord(1));  // the

    // The menu: at most five guesses, "Add to Dictionary", then the edit group.
    setCaret(view, 0);
    // A point inside "recieve", while the caret stands at the start of the note: the menu has to
    // go by the pointer and not by the caret.
    const QPoint at = view.cursorRect([&] {
                              QTextCursor c(view.document());
                              c.setPosition(6);
                              return c;
                          }())
                          .center();
    const QList<QHMenuItem> items = view.contextMenuItems(at);
    QStringList ids;
    for (const QHMenuItem &item : items)
        ids.append(item.id());
    QVERIFY(ids.contains(QStringLiteral("guess-receive")));
    QVERIFY(ids.indexOf(QStringLiteral("learn")) <= 5);
    QVERIFY(ids.endsWith(QStringLiteral("select-all")));
    for (const QHMenuItem &item : items) {
        // The action changes the note while the loop runs, which is fine because items is a list
        // held by the test. std::get throws if the row with this id is not an action.
        if (item.id() == QStringLiteral("guess-receive"))
            std::get<QHMenuItem::Action>(item.row).perform();
    }
    QCOMPARE(view.text(), QStringLiteral("the receive Zorblat qwxzv qwxzv"));

    // "Add to Dictionary" writes the Dictionary and clears every copy's underline.
    view.learnWord(QStringLiteral("qwxzv"));
    // The word stands twice in the text but is written to the Dictionary once.
    QCOMPARE(added, QStringList{QStringLiteral("qwxzv")});
    settle();
    QCOMPARE(underlined(), QString());
    ScratchpadSpelling::setCurrent(nullptr);
}

namespace {
// Knows a few English and Spanish words, and guesses one word in each language.
class TwoLanguages final : public SpellChecker {
public:
    // Any language other than "es" gets the English list. The text is compared as a whole, so this
    // works for single words only.
    bool hasNoMisspelling(const QString &text, const QString &language) const override
    {
        const QStringList known = language == QLatin1String("es") ? QStringList{QStringLiteral("la"), QStringLiteral("casa")}
                                                                  : QStringList{QStringLiteral("the"), QStringLiteral("house")};
        return known.contains(text);
    }
    QStringList guesses(const QString &, const QString &language) const override
    {
        // One guess that differs by language, so a list of guesses shows which languages were
        // asked and in what order.
        return {language == QLatin1String("es") ? QStringLiteral("queso") : QStringLiteral("quiz")};
    }
};
} // namespace

// A word is misspelled only when none of the user's languages knows it; the guesses come from
// each of them. Without languages the notes are checked in English.
void tst_ScratchpadEditorInput::spellingInTheUsersLanguages_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("misspelled");
    QTest::addColumn<QStringList>("guesses");
    // With no languages the text is held against English alone, so "casa" counts as wrong and only
    // the English guess comes back.
    QTest::newRow("none given") << QStringList() << QStringLiteral("casa|qwxz") << QStringList{QStringLiteral("quiz")};
    QTest::newRow("English and Spanish") << QStringList{QStringLiteral("en"), QStringLiteral("es")} << QStringLiteral("qwxz")
                                         << QStringList{QStringLiteral("quiz"), QStringLiteral("queso")};
}

void tst_ScratchpadEditorInput::spellingInTheUsersLanguages()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, misspelled);
    QFETCH(QStringList, guesses);
    TwoLanguages checker;
    // The fourth callback supplies the user's languages; the other tests here leave it out.
    auto spelling = std::make_shared<ScratchpadSpelling>(
        &checker, [] { return QStringList(); }, [](const QString &) {}, [languages] { return languages; });
    // misspelledRanges() is called without an object and so works on the current one, whereas
    // isMisspelled() and guesses() are called on spelling directly. Installing it makes both look
    // at the same words.
    ScratchpadSpelling::setCurrent(spelling);
    const auto reset = qScopeGuard([] { ScratchpadSpelling::setCurrent(nullptr); });
    const QString text = QStringLiteral("the casa qwxz house");
    QStringList words;
    for (const auto &[start, length] : ScratchpadSpelling::misspelledRanges(text, {}))
        words << text.mid(start, length);
    QCOMPARE(words.join(QLatin1Char('|')), misspelled);
    // The expected answer comes from the same column: "casa" is wrong only in the row that lists
    // it, so the check on one word and the ranges must agree.
    QCOMPARE(spelling->isMisspelled(QStringLiteral("casa"), {}), misspelled.contains(QLatin1String("casa")));
    QVERIFY(spelling->isMisspelled(QStringLiteral("qwxz"), {}));
    QCOMPARE(spelling->guesses(QStringLiteral("qwxz")), guesses);
}

// The test class is declared in a .cpp file, so the code moc generates for its Q_OBJECT has to be
// included here, after the class.
QTEST_MAIN(tst_ScratchpadEditorInput)
#include "tst_ScratchpadEditorInput.moc"

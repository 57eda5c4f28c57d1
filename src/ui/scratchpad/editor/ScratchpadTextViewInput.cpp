// The text view's clipboard, drag and drop, images, mouse, hover, spelling, context menu and
// accessibility.
#include "core/BackgroundPool.h"
#include "core/StoredJson.h"
#include "ui/scratchpad/editor/ScratchpadTextView.h"

#include "ui/scratchpad/editor/ScratchpadEditorParts.h"
#include "scratchpad/notes/ScratchpadHtmlWriter.h"
#include "ui/scratchpad/editor/ScratchpadRestyler.h"
#include "ui/scratchpad/editor/ScratchpadSpelling.h"
#include "scratchpad/notes/ScratchpadJson.h"
#include "scratchpad/notes/ScratchpadMarkdown.h"
#include "scratchpad/notes/ScratchpadNoteStore.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>

#include <optional>
#include <utility>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace qh {

using Case = ScratchpadBlockStyle::Kind::Case;

namespace {

const QStringList &imageMimeTypes()
{
    static const QStringList types = {QStringLiteral("image/png"), QStringLiteral("image/tiff"), QStringLiteral("image/jpeg"),
                                      QStringLiteral("image/gif"), QStringLiteral("image/webp"), QStringLiteral("image/bmp")};
    return types;
}

QString tooManyImagesNotice() { return ScratchpadTextView::tr("A note can have up to 10 images"); }
QString tooLargeNotice() { return ScratchpadTextView::tr("Images must be under 5 MB"); }
QString cannotAddNotice() { return ScratchpadTextView::tr("This image can\u2019t be added"); }

// Image files by what their first bytes (and name) say, without reading them whole.
bool isImageFile(const QString &path)
{
    static const QMimeDatabase database;
    return database.mimeTypeForFile(path).name().startsWith(QLatin1String("image/"));
}

// Whether the store keeps the file's bytes as they are (PNG, JPEG, GIF, BMP, WebP), by its
// first bytes. An unreadable file counts as kept: it is measured as it is, and skipped when read.
bool keptAsItIs(const QString &path)
{
    QFile file(path);
    return !file.open(QIODevice::ReadOnly) || ScratchpadNoteFiles::imageType(file.read(12)).has_value();
}

// The most of a file that is read: what the store may keep of it as it is, or what may still
// become a PNG small enough.
qint64 readLimit(bool kept)
{
    return kept ? ScratchpadTextView::maximumImageBytes : ScratchpadTextView::maximumConvertedFileBytes;
}

// Reads an image file of at most its read limit; bytes the store does not know become PNG, which
// the store then measures. Runs off the main thread.
ScratchpadImageItem readImageFile(const QString &path)
{
    ScratchpadImageItem item;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return item; // unreadable: skipped
    const bool kept = ScratchpadNoteFiles::imageType(file.peek(12)).has_value();
    const QByteArray bytes = file.read(readLimit(kept) + 1);
    if (bytes.size() > readLimit(kept)) {
        item.tooLarge = true; // grew since it was measured
        return item;
    }
    if (kept)
        item.bytes = bytes;
    else if (const std::optional<QByteArray> png = ScratchpadTextView::pngData(bytes))
        item.bytes = *png;
    return item;
}

// The files a copy names: its list of addresses or, where a file manager of the GNOME family
// (Thunar, Caja, Nemo) offers none, its "copy" or "cut" line followed by one address a line.
QList<QUrl> copiedUrls(const QMimeData &mime)
{
    if (mime.hasUrls())
        return mime.urls();
    QList<QUrl> urls;
    const QString copiedFiles = QStringLiteral("x-special/gnome-copied-files");
    if (!mime.hasFormat(copiedFiles))
        return urls;
    const QStringList lines = QString::fromUtf8(mime.data(copiedFiles)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QUrl url(lines.at(i).trimmed());
        if (url.isValid())
            urls.append(url);
    }
    return urls;
}

QList<QString> localFiles(const QMimeData &mime)
{
    QList<QString> files;
    for (const QUrl &url : copiedUrls(mime)) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

// The words of the last copy from a note, until the clipboard first changes hands after it.
std::optional<QString> &lastOwnCopy()
{
    static std::optional<QString> words;
    return words;
}

// While a note's copy is being written: its own change always counts.
bool &writingOwnCopy()
{
    static bool writing = false;
    return writing;
}

// A counter of the clipboard's changes, the window layer's way to tell a later copy apart.
qint64 &clipboardChanges()
{
    static qint64 count = [] {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [clipboard] {
                // A clipboard manager that takes the clipboard over right after a copy, to keep
                // it, offers the same words: that is no later copy. Asked once after each copy.
                if (const std::optional<QString> words = std::exchange(lastOwnCopy(), std::nullopt);
                    words && !writingOwnCopy() && !clipboard->ownsClipboard() && clipboard->text() == *words)
                    return;
                ++clipboardChanges();
            });
        return qint64(0);
    }();
    return count;
}

// What is left of a paste none of the readers took (HTML past the reader's limit, the toolkit's
// own rich text, Markdown with no plain text beside it): Markdown as the note reads it, the rest
// as its words alone. The toolkit would insert images, tables and looks of its own that the note
// never saves, so they would be gone at the next save.
std::optional<ScratchpadBlocks> leftoverBlocks(const QMimeData &mime)
{
    const QString markdownType = QStringLiteral("text/markdown");
    const QString richTextType = QStringLiteral("application/x-qrichtext");
    if (mime.hasFormat(markdownType))
        return ScratchpadMarkdownReader::blocks(QString::fromUtf8(mime.data(markdownType)));
    QTextDocumentFragment fragment;
    if (mime.hasHtml())
        fragment = QTextDocumentFragment::fromHtml(mime.html());
    else if (mime.hasFormat(richTextType))
        fragment = QTextDocumentFragment::fromHtml(QString::fromUtf8(mime.data(richTextType)));
    else
        return std::nullopt;
    QString words = fragment.toPlainText();
    words.remove(QChar::ObjectReplacementCharacter);
    while (words.endsWith(QLatin1Char('\n')))
        words.chop(1);
    if (words.trimmed().isEmpty())
        return std::nullopt;
    return ScratchpadProjection::plainBlocks(words);
}

} // namespace

// --- clipboard ---------------------------------------------------------------------------------------

qint64 ScratchpadTextView::clipboardChangeCount()
{
    return clipboardChanges();
}

void ScratchpadTextView::writeOwnCopy(const std::function<void()> &write, const QString &words)
{
    clipboardChanges();
    writingOwnCopy() = true;
    write();
    writingOwnCopy() = false;
    lastOwnCopy() = words;
}

const QMimeData *ScratchpadTextView::clipboardMime()
{
    static const QMimeData empty;
    const QMimeData *mime = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    return mime ? mime : &empty;
}

ScratchpadBlocks ScratchpadTextView::selectedBlocks() const
{
    const QTextCursor caret = textCursor();
    if (!caret.hasSelection())
        return {};
    const int from = caret.selectionStart();
    const int to = caret.selectionEnd();
    const ScratchpadRichText selected = ScratchpadProjection::richText(*document(), from, to);
    return ScratchpadProjection::blocks(selected, styleAt(to));
}

QMimeData *ScratchpadTextView::selectionMimeData() const
{
    const ScratchpadBlocks blocks = selectedBlocks();
    auto *mime = new QMimeData;
    // The editor's own form first, so a paste into a note keeps every block exactly.
    if (const Result<QByteArray> fragment = json::encode(ScratchpadJson::fromDocument(ScratchpadDocument{blocks})))
        mime->setData(fragmentMimeType, *fragment);
    mime->setHtml(QStringLiteral("<meta charset=\"utf-8\">") + scratchpadHTML(blocks));
    mime->setText(scratchpadMarkdown(ScratchpadDocument::normalize(blocks)));
    return mime;
}

QMimeData *ScratchpadTextView::createMimeDataFromSelection() const
{
    return selectionMimeData();
}

bool ScratchpadTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source && (offersReadableType(*source) || QTextEdit::canInsertFromMimeData(source));
}

void ScratchpadTextView::insertFromMimeData(const QMimeData *source)
{
    if (source)
        pasteFrom(*source);
}

void ScratchpadTextView::copySelection()
{
    if (!textCursor().hasSelection())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        QMimeData *mime = selectionMimeData();
        const QString words = mime->text();
        writeOwnCopy([clipboard, mime] { clipboard->setMimeData(mime); }, words);
        onCopied(clipboardChanges());
    }
}

void ScratchpadTextView::cutSelection()
{
    // Reported like a copy, first: the cut words are the user's own clipboard now, and a
    // dictation still lending the clipboard must not put the one from before it back over them.
    // Then they leave the note, an edit like any other, so nothing waits for their paste
    // elsewhere to close the note as it does for a copy.
    if (!textCursor().hasSelection() || !isEditable() || !QGuiApplication::clipboard())
        return;
    copySelection();
    QTextCursor c = textCursor();
    c.removeSelectedText();
    setTextCursor(c);
}

bool ScratchpadTextView::offersReadableType(const QMimeData &mime)
{
    if (mime.hasFormat(fragmentMimeType) || mime.hasHtml() || mime.hasText() || mime.hasImage()
        || mime.hasFormat(QStringLiteral("text/rtf")) || mime.hasFormat(QStringLiteral("application/rtf")))
        return true;
    for (const QString &type : imageMimeTypes()) {
        if (mime.hasFormat(type))
            return true;
    }
    return false;
}

void ScratchpadTextView::pasteFrom(const QMimeData &mime)
{
    if (!isEditable())
        return;
    const bool hasFileURL = !localFiles(mime).isEmpty();
    const bool skipImages = mime.hasFormat(fragmentMimeType) || (mime.hasText() && !hasFileURL);
    if (!skipImages) {
        const QList<ScratchpadImageItem> items = imageData(mime);
        if (!items.isEmpty()) {
            importImages(items);
            return;
        }
    }
    const QTextCursor caret = textCursor();
    if (caret.hasSelection() && mime.hasText()) {
        if (const std::optional<QUrl> url = linkURL(mime.text())) {
            insertLink(text().mid(caret.selectionStart(), caret.selectionEnd() - caret.selectionStart()), url,
                       caret.selectionStart(), caret.selectionEnd());
            return;
        }
    }
    if (mime.hasFormat(fragmentMimeType)) {
        if (const Result<json::Json> decoded = json::decode(mime.data(fragmentMimeType))) {
            if (const auto document = ScratchpadJson::toDocument(*decoded)) {
                insertBlocks(document->blocks, false);
                return;
            }
        }
    }
    if (const std::optional<ScratchpadBlocks> blocks = ScratchpadProjection::pastedBlocks(mime)) {
        insertBlocks(*blocks, false);
        return;
    }
    if (const std::optional<ScratchpadBlocks> blocks = leftoverBlocks(mime))
        insertBlocks(*blocks, false);
}

void ScratchpadTextView::pastePlainText(const QMimeData &mime)
{
    if (!isEditable() || !mime.hasText())
        return;
    insertBlocks(ScratchpadProjection::plainBlocks(mime.text()), false);
}

// --- images ----------------------------------------------------------------------------------------

std::optional<QByteArray> ScratchpadTextView::pngData(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

bool ScratchpadTextView::holdsImages(const QMimeData &mime)
{
    const QList<QString> files = localFiles(mime);
    if (!files.isEmpty()) {
        for (const QString &path : files) {
            if (isImageFile(path))
                return true;
        }
        return false;
    }
    for (const QString &type : imageMimeTypes()) {
        if (mime.hasFormat(type))
            return true;
    }
    return mime.hasImage();
}

QList<ScratchpadImageItem> ScratchpadTextView::imageData(const QMimeData &mime)
{
    QList<ScratchpadImageItem> items;
    const QList<QString> files = localFiles(mime);
    QList<QString> images;
    for (const QString &path : files) {
        if (isImageFile(path))
            images.append(path);
    }
    if (!images.isEmpty()) {
        // Files are measured now and read later, off the main thread and never past their read
        // limit.
        for (const QString &path : images) {
            const QFileInfo info(path);
            if (!info.isFile() || !info.isReadable())
                continue;
            ScratchpadImageItem item;
            item.path = path;
            // Over the limit as it is; one that becomes PNG is measured once it is one.
            item.tooLarge = info.size() > maximumImageBytes && info.size() > readLimit(keptAsItIs(path));
            items.append(item);
        }
        return items;
    }
    for (const QString &type : imageMimeTypes()) {
        if (!mime.hasFormat(type))
            continue;
        const QByteArray bytes = mime.data(type);
        if (ScratchpadNoteFiles::imageType(bytes))
            items.append({bytes, {}, false});
        else if (const std::optional<QByteArray> png = pngData(bytes))
            items.append({*png, {}, false});
        return items;
    }
    if (mime.hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime.imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull() && image.save(&buffer, "PNG"))
            items.append({png, {}, false});
    }
    return items;
}

void ScratchpadTextView::importImages(QList<ScratchpadImageItem> items)
{
    if (!imageImporter || !isEditable() || items.isEmpty())
        return;
    runImport(std::move(items));
}

QCoro::Task<void> ScratchpadTextView::runImport(QList<ScratchpadImageItem> items)
{
    const QPointer<ScratchpadTextView> self(this);
    const qint64 generation = imageImportGeneration;
    const ImageImporter importer = imageImporter;
    for (ScratchpadImageItem item : items) {
        if (!self || self->imageImportGeneration != generation || !self->isEditable())
            co_return;
        if (self->countImages() >= maximumImages) {
            self->onNotice(tooManyImagesNotice());
            co_return;
        }
        if (!item.path.isEmpty() && !item.tooLarge) {
            const QString path = item.path;
            QFuture<ScratchpadImageItem> read =
                QtConcurrent::run(&backgroundPool(), [path] { return readImageFile(path); });
            item = co_await read;
            if (!self || self->imageImportGeneration != generation || !self->isEditable())
                co_return;
            if (item.bytes.isEmpty() && !item.tooLarge)
                continue; // unreadable or not an image after all
        }
        if (item.tooLarge) {
            self->onNotice(tooLargeNotice());
            continue;
        }
        auto task = importer(item.bytes);
        const std::variant<ScratchpadImageRef, ScratchpadImageRefusal> result = co_await task;
        if (!self)
            co_return;
        if (const auto *refusal = std::get_if<ScratchpadImageRefusal>(&result)) {
            if (*refusal == ScratchpadImageRefusal::Cancelled)
                co_return;
            self->onNotice(*refusal == ScratchpadImageRefusal::TooLarge ? tooLargeNotice() : cannotAddNotice());
            continue;
        }
        if (self->imageImportGeneration != generation || !self->isEditable())
            co_return;
        self->insertAttachment(ScratchpadAttachment::image(std::get<ScratchpadImageRef>(result)));
    }
}

void ScratchpadTextView::dragEnterEvent(QDragEnterEvent *event)
{
    if (holdsImages(*event->mimeData())) {
        onImageDrag(true);
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QTextEdit::dragEnterEvent(event);
}

void ScratchpadTextView::dragMoveEvent(QDragMoveEvent *event)
{
    if (holdsImages(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    // The drop caret follows the lines as drawn, as clicks do.
    QDragMoveEvent lifted(layoutPoint(event->position()).toPoint(), event->possibleActions(), event->mimeData(), event->buttons(),
                          event->modifiers());
    QTextEdit::dragMoveEvent(&lifted);
    event->setDropAction(lifted.dropAction());
    event->setAccepted(lifted.isAccepted());
}

void ScratchpadTextView::dragLeaveEvent(QDragLeaveEvent *event)
{
    onImageDrag(false);
    QTextEdit::dragLeaveEvent(event);
}

void ScratchpadTextView::dropEvent(QDropEvent *event)
{
    onImageDrag(false);
    const QList<ScratchpadImageItem> items = imageData(*event->mimeData());
    if (items.isEmpty()) {
        QDropEvent lifted(layoutPoint(event->position()), event->possibleActions(), event->mimeData(), event->buttons(),
                          event->modifiers());
        QTextEdit::dropEvent(&lifted);
        event->setDropAction(lifted.dropAction());
        event->setAccepted(lifted.isAccepted());
        return;
    }
    QTextCursor c = cursorAtPoint(event->position().toPoint());
    setTextCursor(c);
    importImages(items);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// --- mouse and hover ---------------------------------------------------------------------------------

QTextBlock ScratchpadTextView::blockAt(const QPoint &viewportPoint) const
{
    const QPointF documentPoint = QPointF(viewportPoint) + scrollOffset();
    const QTextBlock block = blockAtDocumentY(documentPoint.y());
    if (!block.isValid() || !block.isVisible())
        return {};
    const QRectF rect = blockRect(block);
    if (documentPoint.y() < rect.top() || documentPoint.y() >= rect.bottom())
        return {};
    return block;
}

bool ScratchpadTextView::handleBlockControlClick(const QPoint &viewportPoint)
{
    // Control squares sit left of the text, where only the height tells the block.
    const QTextBlock block = blockAtDocumentY(viewportPoint.y() + scrollOffset().y());
    if (!block.isValid())
        return false;
    const QRectF grownCheckbox = checkboxFrame(block).value_or(QRectF()).adjusted(-4, -4, 4, 4);
    if (checkboxFrame(block) && grownCheckbox.contains(viewportPoint))
        return toggleChecked(block.position());
    if (cachedStyle(block).kind().kind == Case::Toggle) {
        if (const std::optional<QRectF> frame = disclosureFrame(block); frame && frame->adjusted(-4, -4, 4, 4).contains(viewportPoint))
            return toggleSection(block.position());
    }
    return false;
}

std::optional<QRectF> ScratchpadTextView::hoverRect(const QPoint &viewportPoint) const
{
    if (textLength() == 0 && trailingBlock().kind().kind == Case::Paragraph)
        return std::nullopt;
    const QTextBlock block = blockAt(viewportPoint);
    if (!block.isValid())
        return std::nullopt;
    const ScratchpadBlockStyle &style = cachedStyle(block);
    const Case k = style.kind().kind;
    if (k != Case::Ordered && k != Case::Check && k != Case::Paragraph && k != Case::Bullet)
        return std::nullopt;
    const QRectF rect = blockRect(block).translated(-scrollOffset());
    const double inset = document()->rootFrame()->frameFormat().leftMargin();
    const double left = inset + 24.0 * double(style.indent()) + 20.0 * double(style.owners().size()) - 12;
    const double right = viewport()->width() - inset + 12;
    return QRectF(left, rect.top(), right - left, rect.height());
}

void ScratchpadTextView::updateHover(std::optional<QPoint> viewportPoint)
{
    m_hoverPoint = viewportPoint;
    const std::optional<QRectF> rect = viewportPoint ? hoverRect(*viewportPoint) : std::nullopt;
    m_hover->show(rect);
}

QTextCursor ScratchpadTextView::cursorAtPoint(const QPoint &viewportPoint) const
{
    return cursorForPosition(layoutPoint(viewportPoint).toPoint());
}

QString ScratchpadTextView::linkAt(const QPoint &viewportPoint) const
{
    return anchorAt(layoutPoint(viewportPoint).toPoint());
}

void ScratchpadTextView::passMouseToText(QMouseEvent *event, const std::function<void(QMouseEvent *)> &handler)
{
    QMouseEvent lifted(event->type(), layoutPoint(event->position()), event->scenePosition(), event->globalPosition(),
                       event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
    lifted.setTimestamp(event->timestamp());
    handler(&lifted);
    event->setAccepted(lifted.isAccepted());
}

void ScratchpadTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        if (handleBlockControlClick(point)) {
            event->accept();
            return;
        }
        const QString anchor = linkAt(point);
        if (!anchor.isEmpty() && event->modifiers() == Qt::NoModifier) {
            openLink(QUrl(anchor));
            event->accept();
            return;
        }
    }
    passMouseToText(event, [this](QMouseEvent *lifted) { QTextEdit::mousePressEvent(lifted); });
}

void ScratchpadTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The toolkit sends the second of two quick clicks here instead of as a press: on a block
    // control it is one more click, not a word to select beside it.
    if (event->button() == Qt::LeftButton && handleBlockControlClick(event->position().toPoint())) {
        event->accept();
        return;
    }
    passMouseToText(event, [this](QMouseEvent *lifted) { QTextEdit::mouseDoubleClickEvent(lifted); });
}

void ScratchpadTextView::mouseReleaseEvent(QMouseEvent *event)
{
    passMouseToText(event, [this](QMouseEvent *lifted) { QTextEdit::mouseReleaseEvent(lifted); });
    selectionDidSettle();
}

void ScratchpadTextView::mouseMoveEvent(QMouseEvent *event)
{
    passMouseToText(event, [this](QMouseEvent *lifted) { QTextEdit::mouseMoveEvent(lifted); });
    updateHover(event->position().toPoint());
    viewport()->setCursor(linkAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void ScratchpadTextView::leaveEvent(QEvent *event)
{
    QTextEdit::leaveEvent(event);
    updateHover(std::nullopt);
}

bool ScratchpadTextView::viewportEvent(QEvent *event)
{
    // The scroll bar over the text's right edge and the band under it are the view's but not the
    // text's: the pointer crossing onto them leaves no moves here, and a scroll or a change made
    // from there would place the fill again under a pointer that has gone.
    if (event->type() == QEvent::Leave)
        updateHover(std::nullopt);
    // A pointer can also arrive at rest (the window opens under it, one above it goes), with no
    // move to follow: the entry itself places the fill.
    if (event->type() == QEvent::Enter)
        updateHover(static_cast<QEnterEvent *>(event)->position().toPoint());
    return QTextEdit::viewportEvent(event);
}

// --- spelling and the context menu --------------------------------------------------------------------

void ScratchpadTextView::setSpellChecking(bool on)
{
    m_spellChecking = on;
    refreshSpelling();
}

void ScratchpadTextView::refreshSpelling()
{
    m_restyler->setMisspellings([this](const QString &text) { return ScratchpadSpelling::misspelledRanges(text, m_learned); },
                                m_spellChecking && ScratchpadSpelling::current());
}

std::optional<ScratchpadTextView::Misspelling> ScratchpadTextView::misspelledWord(int position) const
{
    ScratchpadSpelling *spelling = ScratchpadSpelling::current();
    if (!m_spellChecking || !spelling || position < 0 || position >= textLength())
        return std::nullopt;
    QTextCursor c(document());
    c.setPosition(position);
    c.select(QTextCursor::WordUnderCursor);
    const QString word = c.selectedText();
    if (word.isEmpty() || word.size() > 64)
        return std::nullopt;
    bool hasLetter = false;
    for (QChar ch : word)
        hasLetter = hasLetter || ch.isLetter();
    if (!hasLetter || !spelling->isMisspelled(word, m_learned))
        return std::nullopt;
    return Misspelling{word, c.selectionStart(), c.selectionEnd()};
}

void ScratchpadTextView::replaceWord(int from, int to, const QString &replacement)
{
    if (!isEditable())
        return;
    QTextCursor c(document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    c.insertText(replacement);
    QTextCursor caret = textCursor();
    caret.setPosition(from + int(replacement.size()));
    setTextCursor(caret);
}

void ScratchpadTextView::learnWord(const QString &word)
{
    if (ScratchpadSpelling *spelling = ScratchpadSpelling::current()) {
        spelling->add(word);
        m_spellingGeneration = spelling->ignoredGeneration();
    }
    m_learned.insert(word);
    // Every copy of the word loses its underline at once.
    m_restyler->restyleAll();
}

QList<QHMenuItem> ScratchpadTextView::contextMenuItems(const QPoint &viewportPoint)
{
    QList<QHMenuItem> items;
    const QPointer<ScratchpadTextView> self(this);
    const int position = cursorAtPoint(viewportPoint).position();
    const bool editable = isEditable();
    if (const std::optional<Misspelling> miss = misspelledWord(position)) {
        ScratchpadSpelling *spelling = ScratchpadSpelling::current();
        const QStringList guesses = spelling ? spelling->guesses(miss->word) : QStringList();
        // The note can change while the menu is open (a dictation lands in it): the cursor moves
        // with the text, and a guess replaces the word only while it is still there.
        QTextCursor at(document());
        at.setPosition(miss->from);
        at.setPosition(miss->to, QTextCursor::KeepAnchor);
        for (const QString &guess : guesses.mid(0, 5)) {
            QHMenuItem::Action action;
            action.id = QStringLiteral("guess-") + guess;
            action.title = guess;
            action.isEnabled = editable;
            action.perform = [self, at, word = miss->word, guess] {
                if (self && at.document() == self->document() && at.selectedText() == word)
                    self->replaceWord(at.selectionStart(), at.selectionEnd(), guess);
            };
            items.append({action});
        }
        if (guesses.isEmpty()) {
            QHMenuItem::Action none;
            none.id = QStringLiteral("no-guess");
            none.title = tr("No Guesses Found");
            none.isEnabled = false;
            items.append({none});
        }
        if (spelling) {
            QHMenuItem::Action learn;
            learn.id = QStringLiteral("learn");
            learn.title = tr("Add to Dictionary");
            learn.icon = QStringLiteral("bookPlus");
            learn.perform = [self, word = miss->word] {
                if (self)
                    self->learnWord(word);
            };
            items.append({learn});
        }
        items.append({QHMenuItem::Divider{QStringLiteral("spelling")}});
    }
    const bool hasSelection = textCursor().hasSelection();
    const auto action = [&](const QString &id, const QString &title, const QString &icon, bool enabled, std::function<void(ScratchpadTextView *)> run) {
        items.append(scratchpadMenuAction(this, id, title, icon, enabled, std::move(run)));
    };
    action(QStringLiteral("cut"), tr("Cut"), QStringLiteral("scissors"), hasSelection && editable, [](ScratchpadTextView *v) { v->cutSelection(); });
    action(QStringLiteral("copy"), tr("Copy"), QStringLiteral("copy"), hasSelection, [](ScratchpadTextView *v) { v->copySelection(); });
    action(QStringLiteral("paste"), tr("Paste"), QStringLiteral("clipboardPaste"), editable && offersReadableType(*clipboardMime()),
           [](ScratchpadTextView *v) { v->pasteFromClipboard(); });
    items.append({QHMenuItem::Divider{QStringLiteral("select")}});
    action(QStringLiteral("select-all"), tr("Select All"), QStringLiteral("textSelect"), textLength() > 0, [](ScratchpadTextView *v) { v->selectAll(); });
    return items;
}

void ScratchpadTextView::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard (the Menu key, Shift+F10, a screen reader) the menu is the caret's: the
    // word under it and a place beside it, not wherever the pointer happens to rest.
    QPoint at = event->pos();
    QPoint global = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QRect caret = cursorRect();
        at = caret.center();
        global = viewport()->mapToGlobal(caret.bottomLeft());
    }
    const QList<QHMenuItem> items = contextMenuItems(at);
    if (!items.isEmpty() && presenter)
        presenter(items, global);
    event->accept(); // never the platform's text menu
}

// --- accessibility ---------------------------------------------------------------------------------

namespace {

// The note for assistive technology: an editable text with the block actions of the caret's
// paragraph ("Mark as done", "Collapse section", ...).
class ScratchpadTextAccessible final : public QAccessibleWidget,
                                       public QAccessibleTextInterface,
                                       public QAccessibleEditableTextInterface {
public:
    explicit ScratchpadTextAccessible(ScratchpadTextView *view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {
    }
    ScratchpadTextView *view() const { return static_cast<ScratchpadTextView *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        switch (type) {
        case QAccessible::TextInterface: return static_cast<QAccessibleTextInterface *>(this);
        case QAccessible::EditableTextInterface: return static_cast<QAccessibleEditableTextInterface *>(this);
        default: return QAccessibleWidget::interface_cast(type);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.editable = view()->isEditable();
        s.readOnly = !view()->isEditable();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->text();
        return QAccessibleWidget::text(t);
    }

    // Text
    void selection(int index, int *start, int *end) const override
    {
        const QTextCursor c = view()->textCursor();
        *start = index == 0 && c.hasSelection() ? c.selectionStart() : 0;
        *end = index == 0 && c.hasSelection() ? c.selectionEnd() : 0;
    }
    int selectionCount() const override { return view()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override
    {
        QTextCursor c = view()->textCursor();
        c.clearSelection();
        view()->setTextCursor(c);
    }
    void setSelection(int, int start, int end) override
    {
        QTextCursor c = view()->textCursor();
        c.setPosition(std::clamp(start, 0, view()->textLength()));
        c.setPosition(std::clamp(end, 0, view()->textLength()), QTextCursor::KeepAnchor);
        view()->setTextCursor(c);
    }
    int cursorPosition() const override { return view()->textCursor().position(); }
    void setCursorPosition(int position) override { setSelection(0, position, position); }
    QString text(int start, int end) const override { return view()->text().mid(start, end - start); }
    int characterCount() const override { return view()->textLength(); }
    QRect characterRect(int offset) const override
    {
        QTextCursor c(view()->document());
        c.setPosition(std::clamp(offset, 0, view()->textLength()));
        const QRect r = view()->cursorRect(c);
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return view()->cursorAtPoint(view()->viewport()->mapFromGlobal(point)).position();
    }
    void scrollToSubstring(int start, int) override { setCursorPosition(start), view()->ensureCursorVisible(); }
    // A misspelt word carries "invalid:spelling", the attribute screen readers announce; every
    // other run has no attributes. The run around `offset` ends at the edges of the underlines.
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = offset;
        *end = offset;
        const QTextBlock block = view()->document()->findBlock(offset);
        if (!block.isValid() || offset < 0 || offset >= view()->textLength())
            return {};
        int from = block.position();
        int to = block.position() + block.length();
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            if (range.format.underlineStyle() != QTextCharFormat::SpellCheckUnderline)
                continue;
            const int rangeStart = block.position() + range.start;
            const int rangeEnd = rangeStart + range.length;
            if (offset >= rangeStart && offset < rangeEnd) {
                *start = rangeStart;
                *end = rangeEnd;
                return QStringLiteral("invalid:spelling;");
            }
            if (rangeEnd <= offset)
                from = std::max(from, rangeEnd);
            else
                to = std::min(to, rangeStart);
        }
        *start = from;
        *end = std::min(to, view()->textLength());
        return {};
    }

    // Editable text
    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString &text) override
    {
        ScratchpadRichText replacement;
        replacement.lines.first().style = view()->styleAt(start);
        replacement.lines.first().pieces.append({text, QTextCharFormat()});
        view()->replaceText(start, end, replacement);
    }

    // Actions
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        for (const ScratchpadTextView::BlockAction &action : view()->blockActions())
            names.append(action.name);
        return names;
    }
    void doAction(const QString &name) override
    {
        for (const ScratchpadTextView::BlockAction &action : view()->blockActions()) {
            if (action.name == name) {
                action.perform();
                return;
            }
        }
        QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *scratchpadTextAccessibleFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("qh::ScratchpadTextView"))
        return new ScratchpadTextAccessible(static_cast<ScratchpadTextView *>(object));
    // The painted parts around the text: a picture, its resize grip and the empty note's hint.
    if (className == QLatin1String("qh::ScratchpadImageView"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (className == QLatin1String("qh::ScratchpadResizeHandle"))
        return new QAccessibleWidget(widget, QAccessible::Grip);
    if (className == QLatin1String("qh::ScratchpadPlaceholder"))
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    return nullptr;
}

} // namespace

void ScratchpadTextView::installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(scratchpadTextAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace qh

#pragma once

#include "ui/scratchpad/editor/ScratchpadAttachment.h"
#include "ui/scratchpad/editor/ScratchpadBlockStyle.h"
#include "ui/scratchpad/editor/ScratchpadProjection.h"
#include "scratchpad/notes/ScratchpadNote.h"
#include "ui/design/tokens/QHColor.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTextEdit>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

class QMimeData;
class QTextBlock;
class QTextCursor;
class QWindow;

namespace qh {

class ScratchpadCaret;
class ScratchpadRestyler;
class ScratchpadSpelling;
class ScratchpadUndoNames;
class ScratchpadHoverFill;

// One image handed to the importer: its bytes, or the mark that it is over the size limit (so
// the notice can be given without reading it).
struct ScratchpadImageItem {
    QByteArray bytes;
    QString path; // a file still to be read (never past the size it may have)
    bool tooLarge = false;
};

// Why the importer refused an image.
enum class ScratchpadImageRefusal { TooLarge, Cancelled, Other };

// The rich-text editor of one scratchpad note over a QTextDocument: one QTextBlock per
// paragraph carrying its ScratchpadBlockStyle (the last block's style is the trailing block, the
// style of the line after the last line feed), marks on the characters, rules, images and
// tables as attachment characters with live child views. Every look is derived (restyling
// through ScratchpadRestyler), block decorations are painted per visible block, closed toggles
// hide their children's blocks. Programmatic edits are undo steps of their own, named from a
// fixed table; typing rules run one event-loop turn after the keystroke that completed them.
// Main thread.
class ScratchpadTextView final : public QTextEdit, public ScratchpadAttachmentHost {
    Q_OBJECT
public:
    using ImageImporter = std::function<QCoro::Task<std::variant<ScratchpadImageRef, ScratchpadImageRefusal>>(QByteArray bytes)>;

    // Undo step names.
    static QString formattingAction() { return tr("Formatting"); }
    static QString insertAction() { return tr("Insert"); }
    static QString deleteAction() { return tr("Delete"); }
    static QString linkAction() { return tr("Link"); }
    static QString pasteAction() { return tr("Paste"); }
    static QString dictationAction() { return tr("Dictation"); }

    static inline const QString fragmentMimeType = QStringLiteral("application/x-org.quillhaven.quillhaven.scratchpad-fragment");
    static constexpr int maximumImages = 10;
    static constexpr qint64 maximumImageBytes = 5'242'880;
    // A file whose bytes the store does not keep as they are (TIFF and the like) is measured once
    // it is PNG, as it is stored; it is read whole for that only up to this size.
    static constexpr qint64 maximumConvertedFileBytes = 64 * 1024 * 1024;

    // A typing rule found after a change.
    struct InputRule {
        enum class Kind { Block, Rule, Inline, Link };
        Kind kind = Kind::Block;
        int location = 0;
        QString typed;   // block and rule: the prefix; link: the matched text
        ScratchpadBlockStyle::Kind blockKind;
        QString marker;  // inline
        QString content; // inline content; link title
        qint64 marks = 0;
        QUrl url;
    };

    explicit ScratchpadTextView(QWidget *parent = nullptr);
    ~ScratchpadTextView() override;

    // --- content
    void load(const ScratchpadBlocks &blocks);
    // Undoable replacement; false when read-only. `actionName` names the undo step.
    // `finish` runs inside the same edit (one undo step) before it ends.
    bool replaceText(int from, int to, const ScratchpadRichText &text, const QString &actionName = {},
                     const std::function<void(QTextCursor &)> &finish = {});
    ScratchpadBlocks blocks() const { return ScratchpadProjection::blocks(*document(), trailingBlock()); }
    ScratchpadBlockStyle trailingBlock() const;
    int textLength() const { return document()->characterCount() - 1; }
    QString text() const;

    // --- fields the owner sets
    ScratchpadEditSource editSource;
    std::function<void(const ScratchpadEditSource &)> onContentChange;
    std::function<void()> onSelectionChange;
    std::function<void(bool)> onFocusChange;
    std::function<void(const QString &)> onNotice = [](const QString &) {};
    std::function<void(bool)> onImageDrag = [](bool) {};
    std::function<void(qint64 changeCount)> onCopied = [](qint64) {};
    std::function<bool()> onEscape = [] { return false; };
    // Ctrl+F: the host shows its find bar. Unset, the key is left to the window.
    std::function<void()> onFind;
    std::function<std::optional<QString>(const QUuid &)> imageURLProvider = [](const QUuid &) { return std::optional<QString>(); };
    ImageImporter imageImporter;
    qint64 imageImportGeneration = 0;
    bool focusesWhenInWindow = false;
    bool appliesInputRules = true;
    bool isApplyingRule = false;
    MenuPresenter presenter;

    // --- editable state and undo
    bool isEditable() const override { return !isReadOnly(); }
    void setEditable(bool editable);
    void undoStep();
    void redoStep();
    QString undoActionName() const;
    QString redoActionName() const;
    // The next edit starts an undo step of its own.
    void breakUndoCoalescing();
    void setAppearance(QHAppearance appearance);
    QHAppearance appearance() const { return m_appearance; }
    ScratchpadRestyler *restyler() const { return m_restyler; }

    // --- paragraphs
    // The paragraph around a position without its line feed: (start, end).
    std::pair<int, int> paragraphContentRange(int position) const;
    qint64 marksAt(int position) const;
    ScratchpadBlockStyle styleAt(int position) const; // the block at the caret rule
    ScratchpadBlockStyle styleAtCaret() const { return styleAt(textCursor().selectionStart()); }
    void updateTypingAttributes();
    qint64 typingMarks() const;
    QTextCharFormat typingFormat(const ScratchpadBlockStyle &style, qint64 marks) const;

    // --- block commands: range (from, to) of positions
    void updateBlockStyles(int from, int to, const std::function<ScratchpadBlockStyle(const ScratchpadBlockStyle &)> &change);
    void convertToParagraph(int from, int to);
    void convertToUnindentedParagraph(int from, int to);
    void resetToParagraph(int from, int to, const QList<QUuid> &owners);
    void setQuote(int from, int to, bool removing);
    void makeToggle(int from, int to);
    void applyBlockStyle(const ScratchpadBlockStyle &style, int from, int to);
    void toggleChecked(int from, int to);
    void toggleSectionOpen(int from, int to);
    void indent(int from, int to, int delta);
    void outdent(int from, int to);

    // --- closed toggles and accessibility actions
    bool toggleChecked(int position);
    bool toggleSection(int position);
    const QSet<QUuid> &closedToggles() const { return m_closedToggles; }
    struct BlockAction {
        QString name;
        std::function<bool()> perform;
    };
    QList<BlockAction> blockActions();

    // --- typing rules
    std::optional<InputRule> detectInputRule() const;
    void applyInputRule(const InputRule &rule);
    static std::optional<qint64> orderedListStart(const QString &marker);

    // --- links and attachments
    static std::optional<QUrl> linkURL(const QString &text);
    void insertLink(const QString &text, const std::optional<QUrl> &url, int from, int to);
    struct LinkSelection {
        int from = 0;
        int to = 0;
        QString text;
        std::optional<QUrl> url;
    };
    LinkSelection linkAtSelection() const;
    static bool openLink(const QUrl &url);
    void insertAttachment(const ScratchpadAttachmentPtr &attachment);
    void insertRule(int from, int to);
    void removeAttachment(const ScratchpadAttachment *attachment) override;
    void attachmentDidChange(const ScratchpadAttachment *attachment) override;
    void moveCaretAfterAttachment(const ScratchpadAttachment *attachment) override;
    bool leaveAttachmentParagraph();
    bool deleteBackwardAfterAttachment();
    // Position of an attachment's character, none when it is not in the text.
    std::optional<int> attachmentPosition(const ScratchpadAttachment *attachment) const;
    int countImages() const;

    // --- keys
    void toggleMarks(qint64 marks);
    bool rangeHasAllMarks(qint64 marks, int from, int to) const;
    bool insertNewlineInBlock();
    bool indentForTab(int delta);
    bool deleteBackwardAtBlockStart();

    // --- inserting blocks and dictation
    void insertBlocks(const ScratchpadBlocks &blocks, bool forceBlocks);
    bool insertDictatedText(const QString &text);

    // --- clipboard and images
    ScratchpadBlocks selectedBlocks() const;
    QMimeData *selectionMimeData() const;
    void copySelection();
    // Cuts the selection to the clipboard: reported through onCopied as a copy is, then removed
    // as an edit of the note.
    void cutSelection();
    void pasteFromClipboard() { pasteFrom(*clipboardMime()); }
    void pasteFrom(const QMimeData &mime);
    void pastePlainText(const QMimeData &mime);
    // The window's paste-as-plain-text command (Ctrl+Alt+Shift+V), which reaches the view with
    // the keyboard focus by this name.
    Q_INVOKABLE void pasteAsPlainText() { pastePlainText(*clipboardMime()); }
    static bool offersReadableType(const QMimeData &mime);
    // The images a drop or paste holds. Files are checked for their size before they are read
    // and never read past the limit.
    static QList<ScratchpadImageItem> imageData(const QMimeData &mime);
    static bool holdsImages(const QMimeData &mime);
    static std::optional<QByteArray> pngData(const QByteArray &bytes);
    void importImages(QList<ScratchpadImageItem> items);

    // --- mouse, hover, spelling and context menu
    bool handleBlockControlClick(const QPoint &viewportPoint);
    std::optional<QRectF> hoverRect(const QPoint &viewportPoint) const;
    void updateHover(std::optional<QPoint> viewportPoint);
    const ScratchpadHoverFill &hoverFill() const { return *m_hover; }
    QList<QHMenuItem> contextMenuItems(const QPoint &viewportPoint);
    struct Misspelling {
        QString word;
        int from = 0;
        int to = 0;
    };
    std::optional<Misspelling> misspelledWord(int position) const;
    void replaceWord(int from, int to, const QString &replacement);
    void learnWord(const QString &word);
    void setSpellChecking(bool on);
    bool spellChecking() const { return m_spellChecking; }

    // --- geometry of painted block controls (viewport coordinates)
    std::optional<QRectF> checkboxFrame(const QTextBlock &block) const;
    std::optional<QRectF> disclosureFrame(const QTextBlock &block) const;
    // The first line of a block: (minX, top, midY, height) in document coordinates.
    QRectF firstLineBox(const QTextBlock &block) const;
    // A block's lines in document coordinates (textLineHeight a line).
    QRectF blockRect(const QTextBlock &block) const;
    static constexpr int textLineHeight = 28;
    // The caret as it is painted (viewport coordinates): a text line high, also beside an
    // attachment.
    QRect caretRect() const;
    QTextBlock blockAtDocumentY(double y) const;
    // The band at the bottom that the controls over the editor cover: the text is laid out and
    // scrolls above it. It is no part of the document: changing it leaves the text and its undo
    // history alone.
    void setBottomInset(double inset);

    // --- host services
    void registerAttachmentView(ScratchpadAttachmentView *view) override;
    const MenuPresenter &menuPresenter() const override { return presenter; }
    std::optional<QString> imagePath(const QUuid &imageID) const override { return imageURLProvider(imageID); }
    QList<ScratchpadAttachmentView *> attachmentViews() const;
    ScratchpadAttachmentView *viewFor(const ScratchpadAttachmentPtr &attachment, bool create = true);
    double attachmentLineWidth(const QTextBlock &block) const;

    // The clipboard the view copies to and pastes from.
    static const QMimeData *clipboardMime();
    // How many times the clipboard changed since the count was first asked for; the number
    // onCopied reports, so whoever watches a copy counts with the same counter.
    static qint64 clipboardChangeCount();
    // Writes a note's words to the clipboard through `write`, which counts as a change; the
    // clipboard taken over with the same words next (by a clipboard manager) does not.
    static void writeOwnCopy(const std::function<void()> &write, const QString &words);
    // Registers the note's accessible interface (editable text with block actions); once per process.
    static void installAccessibility();

Q_SIGNALS:
    void closedTogglesChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void contentsDidChange();
    void runAfterChange();
    void refreshClosedToggles(bool force);
    void queueAttachmentSync();
    void syncAttachmentViews();
    void takeFocusFrom(QWidget *attachmentView);
    void selectionDidSettle();
    void reportFocus(bool focus);
    void watchWindowFocus();
    void keepCaretOutOfHiddenLines(int previous);
    bool stepOverHiddenLinesBackward();
    void applyInsets();
    void refreshSpelling();
    void replaceRaw(int from, int to, const ScratchpadRichText &text, const std::function<void(QTextCursor &)> &finish = {});
    // Collapses the selection to a position, clamped to the text.
    void placeCaret(int position);
    QTextBlockFormat blockFormatFor(const ScratchpadBlockStyle &style) const;
    const ScratchpadBlockStyle &cachedStyle(const QTextBlock &block) const;
    QTextBlock blockAt(const QPoint &viewportPoint) const;
    QPointF scrollOffset() const;
    // The paragraphs a range touches: first and last block (the empty last line included when
    // the range reaches it).
    std::pair<QTextBlock, QTextBlock> touchedBlocks(int from, int to) const;
    void applyInlineRule(const InputRule &rule);
    QCoro::Task<void> runImport(QList<ScratchpadImageItem> items);

    ScratchpadRestyler *m_restyler = nullptr;
    std::unique_ptr<ScratchpadUndoNames> m_undoNames;
    std::unique_ptr<ScratchpadHoverFill> m_hover;
    ScratchpadCaret *m_caret = nullptr; // painted in the caret colour: Qt inverts the pixels under its own
    std::optional<QPoint> m_hoverPoint;
    QSet<QUuid> m_closedToggles;
    mutable QHash<int, ScratchpadBlockStyle> m_formatCache; // block format index to its style
    QHash<const ScratchpadAttachment *, QPointer<ScratchpadAttachmentView>> m_views;
    QList<QPointer<ScratchpadAttachmentView>> m_registeredViews;
    QSet<QString> m_learned; // words added to the Dictionary from this note, as spelled
    quint64 m_spellingGeneration = 0; // the Dictionary words the marks were drawn with
    QHAppearance m_appearance = QHAppearance::light;
    int m_batchDepth = 0;
    bool m_pendingChange = false;
    bool m_loading = false;
    bool m_composing = false;
    bool m_reportedFocus = false; // what onFocusChange last said
    QPointer<QWindow> m_focusWindow; // the native window whose focus widget changes are watched
    bool m_settingTypingFormat = false;
    bool m_spellChecking = true;
    bool m_syncQueued = false;
    double m_bottomInset = 0;
    // How far below the middle of its line the text layout sets the note's text: the lines
    // themselves (blockRect, attachments, the document's top) stand that much lower, so the text
    // is in their middle.
    double m_textDrop = 0;
};

} // namespace qh

#pragma once

#include "ui/scratchpad/editor/ScratchpadTextView.h"
#include "scratchpad/notes/ScratchpadPorts.h"

#include <QPointer>

namespace qh {

// The model side of one note's editor: owns the text view, publishes the formatting at the
// selection, the empty and focus states and the image-drag state, applies the formatting bar's
// commands, counts revisions, locks editing while the note is read-only or a transform runs,
// and offers the document operations of sessions, dictation and transforms. Main thread.
class ScratchpadEditorController final : public ScratchpadEditorPort {
    Q_OBJECT
public:
    struct FormattingState {
        qint64 marks = 0;
        ScratchpadBlockStyle::Kind block;
        bool operator==(const FormattingState &other) const { return marks == other.marks && block == other.block; }
    };

    struct Command {
        enum class Kind { ToggleMarks, SetList, Table, Quote, Toggle, Rule };
        Kind kind = Kind::ToggleMarks;
        qint64 marks = 0;
        ScratchpadBlockStyle::Kind list;
        int columns = 0;
        int rows = 0;
        static Command toggleMarks(qint64 marks) { Command c; c.marks = marks; return c; }
        static Command setList(ScratchpadBlockStyle::Kind kind) { Command c; c.kind = Kind::SetList; c.list = kind; return c; }
        static Command table(int columns, int rows) { Command c; c.kind = Kind::Table; c.columns = columns; c.rows = rows; return c; }
        static Command quote() { Command c; c.kind = Kind::Quote; return c; }
        static Command toggle() { Command c; c.kind = Kind::Toggle; return c; }
        static Command rule() { Command c; c.kind = Kind::Rule; return c; }
    };

    explicit ScratchpadEditorController(const ScratchpadBlocks &blocks, QObject *parent = nullptr);
    ~ScratchpadEditorController() override;

    ScratchpadTextView *textView() const { return m_textView; }

    // ScratchpadEditorPort
    qint64 revision() const override { return m_revision; }
    bool isEmpty() const override { return m_isEmpty; }
    bool isReadOnly() const override { return m_isReadOnly; }
    bool isTransforming() const override { return m_isTransforming; }
    void setTransforming(bool transforming) override;
    ScratchpadBlocks projectedBlocks() const override { return m_textView->blocks(); }
    ScratchpadTransformTarget makeTransformTarget() const override;
    void insertAnswer(const QString &text, const ScratchpadEditSource &source) override;
    std::pair<QString, QString> surroundingText(int before, int after) const override;
    qint64 selectionStart() const override { return m_textView->textCursor().selectionStart(); }
    bool insertDictatedText(const QString &text) override;

    void setReadOnly(bool readOnly) override;
    const FormattingState &formatting() const { return m_formatting; }
    bool hasFocus() const { return m_hasFocus; }
    bool isDraggingImages() const { return m_isDraggingImages; }

    void updateFormatting();
    void perform(const Command &command);
    void load(const ScratchpadBlocks &blocks) override;
    void replaceDocument(const ScratchpadBlocks &blocks, const ScratchpadEditSource &source) override;
    void insertDictation(const QString &text) { insertDictatedText(text); }
    // Applies an AI rewrite to its target; false when the note changed since the target was
    // made or a block rewrite cannot keep the toggles it cuts through.
    bool applyTransform(const QString &markdown, const ScratchpadTransformTarget &target, const ScratchpadEditSource &source);
    // The editing session reaches the two above through its editor port.
    bool applyTransformResult(const QString &markdown, const ScratchpadTransformTarget &target,
                              const ScratchpadEditSource &source) override
    {
        return applyTransform(markdown, target, source);
    }
    void invalidateImageImports() override { ++m_textView->imageImportGeneration; }
    // The importer is given each image with the number of images the note already holds.
    using Importer = std::function<QCoro::Task<std::variant<ScratchpadImageRef, ScratchpadImageRefusal>>(QByteArray bytes, int imageCount)>;
    void configureImages(std::function<std::optional<QString>(const QUuid &)> urlProvider, Importer importer);

    // onChange and onEscape are the editor port's own: the editing session sets them there.

Q_SIGNALS:
    void formattingChanged();
    void isEmptyChanged(bool empty);
    void hasFocusChanged(bool focus);
    void isDraggingImagesChanged(bool dragging);
    void editableChanged(bool editable);

private:
    void contentChanged(const ScratchpadEditSource &source);
    void updateEmpty();
    void updateEditable();
    // The note's text view takes the keyboard, now or once it is in a window.
    void takeKeyboard();
    ScratchpadBlockStyle::Kind blockAtSelection() const;

    QPointer<ScratchpadTextView> m_textView;
    qint64 m_revision = 0;
    FormattingState m_formatting;
    bool m_isEmpty = true;
    bool m_hasFocus = false;
    bool m_isDraggingImages = false;
    bool m_isReadOnly = false;
    bool m_isTransforming = false;
};

} // namespace qh

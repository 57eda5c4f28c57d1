#pragma once

#include "meetings/records/MeetingMentions.h"
#include "meetings/records/MeetingPerson.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QUndoStack>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace qh {

class MeetingDocument;
class Pasteboard;

// An "@" query found in a note line: the whole text then, the range from the "@" to the caret
// (UTF-16) and what was typed after the "@".
struct MeetingMentionQuery {
    QString text;
    MeetingTextRange range;
    QString query;
    bool operator==(const MeetingMentionQuery &) const = default;
};

// What the note editor hands its text view: the line and the callbacks every change goes to.
struct NoteMentionLine {
    QPointer<MeetingDocument> document;
    QString text;
    std::vector<MeetingMentionSpan> spans;
    QHTextStyle style;
    std::optional<QString> placeholder;
    bool completed = false;
    bool editable = true;
    bool focused = false;
    std::function<void(const QString &, const std::vector<MeetingMentionSpan> &)> write;
    std::function<void(bool)> focus;
    std::function<void()> submit;
    std::function<bool()> removeEmpty;
    std::function<bool(int)> move;
    // Brings the meetings library up to date after one of the line's mentions was linked to
    // another person; none skips it.
    std::function<QCoro::Task<void>(QUuid meeting)> refreshLibrary;
};

// The plain-text editor of one note line. It keeps the line's mentions valid while the user
// types, undoes, redoes, copies and pastes: its own undo stack holds text and mentions together,
// so undoing a change brings back the mentions it removed. After each typed change it looks for
// an "@" query and hands it to the editor (never during input-method composition, nor while the
// picker is open). Return, Delete in an empty line and the arrows at the ends go to the owner
// first. Copies put plain text on the clipboard and remember their mentions in the process.
// Main thread.
class NoteMentionTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    struct State {
        QString text;
        std::vector<MeetingMentionSpan> spans;
        bool operator==(const State &) const = default;
    };
    using QueryHandler = std::function<void(NoteMentionTextView &, const MeetingMentionQuery &)>;

    // `pasteboard`: the clipboard that copies and pastes go through (none: Qt's own, plain).
    explicit NoteMentionTextView(Pasteboard *pasteboard = nullptr, QWidget *parent = nullptr);
    ~NoteMentionTextView() override;

    // From the editor, on making and on every update.
    void configure(const NoteMentionLine &line, QueryHandler onQuery);
    // Drops the line and the history (the editor went away).
    void dismantle();

    // Puts `string` over `range` as one undo step, with `spans` located from the string's start.
    void insert(const QString &string, MeetingTextRange range, const std::vector<MeetingMentionSpan> &spans);
    // Replaces the mention run at `run` by an explicit mention of the person; false when it is not one.
    bool relink(qsizetype run, const MeetingPerson &person);

    bool showingPicker() const { return m_showingPicker; }
    void setShowingPicker(bool showing) { m_showingPicker = showing; }
    const State &value() const { return m_value; }
    QUndoStack &history() { return m_history; }
    const std::optional<NoteMentionLine> &line() const { return m_line; }
    // The text as the line holds it (paragraph breaks as "\n", no-break spaces kept).
    QString currentText() const;
    MeetingTextRange selectedRange() const;

    // False when nothing was put on the clipboard (no selection, or the clipboard refused it).
    bool copySelection();
    // Removes the selection only once it is on the clipboard: a refused copy loses nothing.
    void cutSelection();
    void pasteFromClipboard();
    // The right-click menu: the text menu with its Undo and Redo on the line's own history and
    // Cut, Copy and Paste carrying mentions as the keys do. The caller owns it.
    QMenu *contextMenu();
    // Focuses the view on the next turn when the line still wants focus.
    void focusSoon();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    friend class NoteMentionEdit;
    void contentsChanged(int position, int removed, int added);
    void afterChange();
    void apply(const QString &text, const std::vector<MeetingMentionSpan> &spans);
    void applyLook(const NoteMentionLine &line);
    // Undo and redo put the state back and report it.
    void restore(const State &state);
    void commit(const State &state);
    void replaceText(const QString &text);

    Pasteboard *m_pasteboard;
    QUndoStack m_history;
    State m_value;
    std::vector<MeetingMentionSpan> m_inserting;
    std::optional<NoteMentionLine> m_line;
    QueryHandler m_query;
    bool m_configuring = false;
    bool m_restoring = false;
    bool m_selectingFocus = false;
    bool m_showingPicker = false;
    bool m_composing = false;
    bool m_checkQuery = false;
    // The current edit may join the previous typing step.
    bool m_coalesce = true;
    qsizetype m_lastEditEnd = -1; // where the last edit left the caret
    bool m_lastEditDeleted = false;
    std::optional<QHTextStyle> m_appliedStyle;
    std::optional<bool> m_appliedCompleted;
    std::optional<QHAppearance> m_appliedLook;
};

} // namespace qh

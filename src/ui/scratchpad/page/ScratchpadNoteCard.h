#pragma once

#include "scratchpad/notes/ScratchpadNote.h"

#include <QAbstractButton>

#include <functional>

namespace qh {

class QHAnimator;
class QHDialogCenter;
class QHHoverTracker;
class ScratchpadIconButton;

// One note on the Scratchpad page: its title, a preview of up to three text blocks, the day and
// time of its last change and a pin mark. A click opens it; while hovered or under the page's
// cursor, buttons to open, pin or unpin and delete it show in its corner. Deleting asks first.
// Not a kit control: a whole note card with its own corner buttons, pressed as one.
class ScratchpadNoteCard final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadNoteCard)
public:
    ScratchpadNoteCard(const ScratchpadNote &note, QHDialogCenter *dialogs, QWidget *parent = nullptr);

    std::function<void()> onOpen;
    std::function<void()> onPin;
    std::function<void()> onDelete;

    const ScratchpadNote &note() const { return m_note; }
    // The same note as it now is (pinned, renamed, its text saved): the card shows it in place,
    // so a press, the hover or the focus on it or its corner buttons stay.
    void setNote(const ScratchpadNote &note);
    void setIsCursor(bool isCursor);
    bool isCursor() const { return m_isCursor; }
    // The card the page's keys are on while the keyboard stays in the page's list: a screen
    // reader's focus (its accessible state says focused), told as it becomes it unless the card
    // holds the keyboard itself, whose own focus event has said it.
    void setReaderFocus(bool focused);
    bool hasReaderFocus() const { return m_readerFocus; }
    bool showsActions() const;
    // How far the cursor's fill and the corner buttons have come in (0 to 1); both ease over
    // 0.2 s, a fade under reduce motion.
    double cursorFill() const;
    double actionsOpacity() const;
    // The time of the card's date row ("9:30am", or "14:05" on a 24-hour clock).
    QString dateText() const;
    QString timeText() const;
    void confirmDelete();
    // The lines each preview row shows at the card's width, as drawn: at most the row's line
    // limit, the last one ending in an ellipsis when the row's text goes on.
    QList<QStringList> previewLines() const;
    QAbstractButton *pinButton() const;
    QAbstractButton *deleteButton() const { return m_delete; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateActions();
    void updatePinButton();

    ScratchpadNote m_note;
    QHDialogCenter *m_dialogs;
    QHHoverTracker *m_hover;
    bool m_isCursor = false;
    bool m_readerFocus = false;
    QWidget *m_actions;
    QHAnimator *m_fill;
    QHAnimator *m_actionsShown;
    ScratchpadIconButton *m_pin;
    QAbstractButton *m_delete;
};

} // namespace qh

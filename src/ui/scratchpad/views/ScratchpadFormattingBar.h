#pragma once

#include "scratchpad/session/ScratchpadLinkForm.h"
#include "scratchpad/session/ScratchpadWindowMetrics.h"
#include "ui/design/tokens/QHColor.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

class QPainter;

namespace qh {

class QHButton;
class QHPopoverAnchor;
class QHPopoverCenter;
class ScratchpadEditorController;
class ScratchpadIconButton;

// The card's fill and border in `card` (its bounds): rounded 10, `background`, a 1-point `border`
// inside the edge. For a popover laid over a window by hand, which casts the card's shadow itself.
void paintScratchpadPopoverCard(QPainter &painter, const QRectF &card, QHAppearance look);

// The popover card of the window's popovers: rounded 10, `background`, a 1-point `border` and the
// large shadow, which the popover's frame casts. Subclasses lay their content out inside it.
class ScratchpadPopoverCard : public QWidget {
    Q_OBJECT
public:
    explicit ScratchpadPopoverCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A plain text field on a rounded `backgroundTertiary` box, 32 points high.
class ScratchpadFieldBox final : public QWidget {
    Q_OBJECT
public:
    explicit ScratchpadFieldBox(const QString &accessibleName, QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }
    QSize sizeHint() const override { return {200, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_edit;
};

// The link form of the formatting bar's popover: the link under the selection (or the selected
// text) with its address, applied, removed or left through the note's text view. The range is
// held by ScratchpadLinkForm, so text landing elsewhere meanwhile moves it along and a change of
// the linked text itself makes Apply and Remove change nothing.
class ScratchpadLinkEditor final : public ScratchpadPopoverCard {
    Q_OBJECT
public:
    ScratchpadLinkEditor(ScratchpadEditorController *editor, std::function<void()> onClose, QWidget *parent = nullptr);
    ~ScratchpadLinkEditor() override;

    const ScratchpadLinkForm &form() const { return *m_form; }
    QLineEdit *textField() const;
    QLineEdit *urlField() const;
    QHButton *removeButton() const { return m_remove; }
    QHButton *applyButton() const { return m_apply; }
    void apply();
    void removeLink();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QPointer<ScratchpadEditorController> m_editor;
    std::function<void()> m_onClose;
    std::unique_ptr<ScratchpadLinkForm> m_form;
    ScratchpadFieldBox *m_text;
    ScratchpadFieldBox *m_url;
    QHButton *m_remove;
    QHButton *m_apply;
    bool m_focused = false;
};

// The 10 by 5 grid that picks a table's size (never fewer than 2 rows), with its size below.
class ScratchpadTablePicker final : public ScratchpadPopoverCard {
    Q_OBJECT
public:
    explicit ScratchpadTablePicker(std::function<void(int columns, int rows)> onPick, QWidget *parent = nullptr);
    QSize hovered() const { return m_hovered; }
    QString sizeLabel() const;
    // The cell (counted from 1) at a point, or none.
    std::optional<QPoint> cellAt(const QPoint &pos) const;
    QRect cellRect(int column, int row) const;
    QSize sizeHint() const override;
    static QSize naturalSize();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void(int, int)> m_onPick;
    QSize m_hovered = ScratchpadWindowMetrics::pickerStart;
    // The cell the button went down on: a click picks only where it went down and came up.
    std::optional<QPoint> m_pressedCell;
};

// The row of formatting buttons under a note: marks, lists, quote, toggle, and the link editor
// and table picker in popovers. Mirrors the formatting at the selection; sends one editor
// command per click; disabled while the note is read-only or a transform runs.
class ScratchpadFormattingBar final : public QWidget {
    Q_OBJECT
public:
    explicit ScratchpadFormattingBar(ScratchpadEditorController *editor, QWidget *parent = nullptr);

    enum Button { Bold, Italic, Underline, InlineCode, BulletList, NumberedList, Checklist, Quote, Toggle, InsertLink, InsertTable };
    ScratchpadIconButton *button(Button which) const { return m_buttons.at(which); }
    bool isEditingLink() const;
    bool isPickingTable() const;
    void setEditingLink(bool editing);
    void setPickingTable(bool picking);
    void pickTable(int columns, int rows);
    // Where the popover layer placed the open link editor or table picker (its card, in the
    // overlay host's space); none while neither is open or before the layer has placed it.
    std::optional<QRectF> popoverFrame() const;
    QSize sizeHint() const override { return {0, 44}; }

Q_SIGNALS:
    // A popover opened, closed or was placed anew.
    void popoverChanged();

private:
    void refresh();
    void returnKeyboard();
    void watchPopovers();

    QPointer<ScratchpadEditorController> m_editor;
    QWidget *m_row;
    QList<ScratchpadIconButton *> m_buttons;
    QHPopoverAnchor *m_linkAnchor;
    QHPopoverAnchor *m_tableAnchor;
    QPointer<QHPopoverCenter> m_popovers;
};

} // namespace qh

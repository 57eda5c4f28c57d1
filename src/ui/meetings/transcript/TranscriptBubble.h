#pragma once

#include "core/Clock.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/meetings/transcript/TranscriptFind.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;
class QTextEdit;
class QTextLayout;

namespace qh {

class Pasteboard;
class QHAnimator;
class QHHoverTracker;
class QHIconButton;
class QHPopoverAnchor;

// One transcript line in its bubble: the text with the find marks, the "Edited"/"Moved" mark
// with the original text, in-place editing and the line's menu. Keeps only view state (hover,
// draft, menu and popover) and reports every intent by a signal; the tab owns the change.
// Main thread.
class TranscriptBubble final : public QWidget {
    Q_OBJECT
public:
    struct Position {
        int index = 0;
        int count = 1;
        bool operator==(const Position &) const = default;
    };
    struct Voice {
        QString id;
        QString name;
        bool operator==(const Voice &) const = default;
    };
    struct Inputs {
        QString text;
        std::optional<QString> original;
        Position position;
        QString find;
        std::optional<int> currentFind;
        bool isHighlighted = false;
        bool isPlaying = false;
        bool canPlay = false;
        bool isReassigned = false;
        std::vector<Voice> voices;
        bool canRemove = true;
        bool operator==(const Inputs &) const = default;
    };
    // A menu row as the rules build it; the view adds the actions.
    struct MenuEntry {
        enum class Kind { action, divider, header };
        Kind kind = Kind::action;
        QString id;
        QString title;
        std::optional<QString> icon;
        bool operator==(const MenuEntry &) const = default;
    };
    struct Corners {
        double topLeft = 12, topRight = 12, bottomRight = 12, bottomLeft = 12;
        bool operator==(const Corners &) const = default;
    };

    // `clipboard` takes the selected text on Ctrl+C.
    TranscriptBubble(Inputs inputs, Pasteboard &clipboard, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    ~TranscriptBubble() override;

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }

    static std::vector<MenuEntry> menuEntries(const Inputs &inputs);
    static Corners corners(Position position);
    // "Edited", "Moved" or none.
    static std::optional<QString> changeMarkText(const Inputs &inputs);
    // The draft after trimming, when committing it calls for an edit.
    static std::optional<QString> committedText(const QString &draft, const QString &text);
    // The height of a row holding this text at this width, without building one.
    static int rowHeight(const QString &text, bool hasMark, int width, bool canPlay);

    bool isEditing() const { return m_draft.has_value(); }
    std::optional<QString> draft() const;
    void startEditing();
    // Editing with a draft carried over from an earlier bubble of the same line.
    void startEditing(const QString &draft);
    void cancelEditing();
    void commitEditing();
    bool showsOriginal() const;
    void setShowsOriginal(bool shows);
    bool showsMenu() const;
    void setShowsMenu(bool shows);
    bool areActionsVisible() const;
    // How opaque the actions are drawn: they fade in and out with the pointer, and stay while
    // the line menu is open or one of them holds the keyboard.
    double actionsOpacity() const;
    QList<QHMenuItem> menuItems();
    // The text's marks: (range, is current).
    std::vector<std::pair<TranscriptFind::Range, bool>> marks() const;
    QRectF bubbleRect() const { return m_bubble; }
    QRectF markRect() const { return m_markRect; }
    QHIconButton *editButton() const { return m_edit; }
    QHIconButton *playButton() const { return m_play; }
    QHIconButton *moreButton() const { return m_more; }
    // Where the "Edited" or "Moved" mark wears the keyboard's focus ring, while it does: round
    // the mark in the bubble's padding (the bubble's coordinates).
    std::optional<QRectF> markFocusRing() const;
    QTextEdit *editor() const { return m_editor; }
    QString selectedText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void edited(const QString &text);
    void playRequested();
    void assignRequested(const QString &voice);
    void restoreRequested();
    void removeRequested();
    // The row's height may have changed (editing started, ended or the draft wrapped).
    void heightChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool holdsActionFocus() const;
    struct EditingBox {
        double width = 0;
        double contentHeight = 0;
    };
    EditingBox editingBox(double maxBubble) const;
    // The editor's ink and selection for the window's look.
    void applyEditorLook();
    void relayout();
    void updateActions();
    void updateEditorHeight();
    int textPosition(const QPointF &point) const;
    int actionsWidth() const;
    // Where the pointer is over the line: the bubble and its action buttons.
    QRectF hoverArea() const;

    Inputs m_inputs;
    Pasteboard &m_clipboard;
    const Clock &m_clock;
    QHHoverTracker *m_hover;
    QHAnimator *m_highlight; // 0 plain, 1 highlighted
    QHAnimator *m_playing;   // 0 plain, 1 playing
    QHIconButton *m_edit;
    QHIconButton *m_play;
    QHIconButton *m_more;
    // The "Edited" or "Moved" mark: made with the bubble, its child for the bubble's life.
    QAbstractButton *m_mark = nullptr;
    QHPopoverAnchor *m_menu;
    QHPopoverAnchor *m_originalPopover;
    QTextEdit *m_editor = nullptr;
    std::optional<QString> m_draft;
    bool m_markHovered = false;
    QRectF m_bubble;
    QRectF m_textRect;
    QRectF m_markRect;
    std::unique_ptr<QTextLayout> m_layout;
    int m_selectionAnchor = -1;
    int m_selectionEnd = -1;
};

} // namespace qh

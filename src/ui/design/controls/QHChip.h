#pragma once

#include "core/Clock.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHPopoverToggle.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAbstractButton>
#include <QPainterPath>

#include <optional>

class QFocusEvent;

namespace qh {

class QHAnimator;

// The colours of an outlined capsule chip: text and fill at rest and while hovered, and its
// 1-point inner border.
struct QHChipColors {
    const QHColorValue *text;
    const QHColorValue *hoveredText;
    const QHColorValue *fill;
    const QHColorValue *hoveredFill;
    const QHColorValue *border;

    static QHChipColors askPill();
    static QHChipColors prompt(bool prominent);
};

// What a folder chip files its item under, as its owner reads it: whether the item is in a folder
// at all, the first folder's glyph and tint, the name to show (the folder's, or the offer to add
// the item to one) and the count of further folders ("+2", or empty).
struct QHChipFolder {
    bool filed = false;
    QHIconName icon = QHIconName::folder;
    QHDynamicColor tint = QHColor::neutral600;
    QString name;
    QString more;
};

// A chip: a short label on a capsule that a click acts on. The role says what it is for and how
// it looks and reads to assistive technologies:
// - suggestion: a ready-made choice; its look (below) says where it stands.
// - filter: a 28-point capsule with an optional colour dot, drawn darker while selected; read as
//   a selectable button that says whether it is selected. It does not select itself: the owner
//   sets the state it decides.
// - citation: nothing of its own; a pressable stand-in over a citation drawn in a text, which
//   says when the pointer enters and leaves it.
// - folder: a 26-point box with 4-point corners beside an item in a list: the first folder's
//   12-point glyph, its name and the count of further folders in Figtree 12. At rest a filed
//   chip shows only the glyph, and an unfiled one keeps its place undrawn; while active (the
//   owner's row is hovered or selected) or open it shows its texts, an unfiled one with a dashed
//   outline at rest. Filled under the pointer and while open, outlined while active. A press
//   opens and closes its popover (setPopover).
// - removable: a picked choice in front of a field's text: a 28-point capsule with a 12-point
//   icon, the label cut with an ellipsis, and a remove button (an ×) at its end; outlined while
//   selected (the next Delete removes it). At most 240 wide. It is not itself pressed: only its
//   remove button is, and it takes no keyboard focus; assistive technologies read it by its
//   accessible name.
// The other chips take the keyboard focus by Tab, and the pointing hand shows over them while
// enabled (when the user's setting allows). Main thread.
class QHChip : public QAbstractButton {
    Q_OBJECT
public:
    enum class Role { suggestion, filter, citation, folder, removable };
    // How a suggestion looks:
    // - prompt, prominentPrompt: an outlined capsule 28 points high in Figtree 12 (weight 550),
    //   12 points of padding at the sides, the label cut with an ellipsis rather than growing the
    //   capsule; an optional icon before or after the label.
    // - askPill: the same capsule in the ask bar's colours, at the height and in the text style
    //   the caller chooses.
    // - skill: a filled capsule 36 points high with the skill's 14-point icon before the label,
    //   half opaque when disabled.
    // - pill: a filled 24-point pill of the transforms bar, darker while hovered and enabled.
    enum class Look { prompt, prominentPrompt, askPill, skill, pill };

    // A filter, citation, folder or removable chip.
    QHChip(Role role, const QString &text, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    // A suggestion chip.
    QHChip(Look look, const QString &text, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    Role role() const { return m_role; }
    Look look() const { return m_look; }
    bool isProminent() const { return m_look == Look::prominentPrompt; }

    // Figtree 12, weight 550, line height 16: the prompts' label.
    static const QHTextStyle &promptTextStyle();
    // Figtree 14, weight 600, line height 20: the skills' label.
    static const QHTextStyle &skillTextStyle();

    // The capsule's height (askPill; the other looks keep their own).
    void setChipHeight(double height);
    double chipHeight() const { return m_height; }
    void setTextStyle(const QHTextStyle &style);
    const QHTextStyle &textStyle() const { return m_style; }
    // An icon before the label, or after it instead ("Past chats ↗"), in the capsule's text colour.
    void setLeadingIcon(std::optional<QHIconName> icon);
    void setTrailingIcon(std::optional<QHIconName> icon);
    // Outlined capsules: a label that brings its own colour keeps it at rest and under the
    // pointer; the icon keeps the capsule's colours unless `iconToo`. None: the capsule's colours.
    void setLabelColor(const QHColorValue *color, bool iconToo = false);
    // What assistive technologies read as the chip's value (a citation's cited line); none by default.
    // The value is said after the name, so a new one renames the chip for a reader.
    void setAccessibleValue(const QString &value);
    const QString &accessibleValue() const { return m_accessibleValue; }

    // Filter: the speaker's colour dot before the label. Filter and removable: whether the chip
    // is selected.
    void setDot(std::optional<QHDynamicColor> color);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Removable: the button that asks to remove the chip (none for the other roles).
    QAbstractButton *removeButton() const { return m_remove; }

    // Folder: what the chip shows, and whether the owner's row is active (hovered or selected).
    void setFolder(const QHChipFolder &folder);
    const QHChipFolder &folder() const { return m_folder; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Folder: how far the active look has come (0...1) for an owner whose highlight fades: an
    // unfiled chip fades in with it, a filed one's outline and texts fade and its width follows.
    // setActive puts it at its end at once.
    void setActiveShown(double shown);
    // Folder: the texts drawn now (empty while at rest), and whether the chip is drawn at all.
    QString shownName() const;
    QString shownMore() const;
    bool isDrawn() const;

    // The popover a press opens and closes (its owner's, whose content it builds each time it
    // opens); the chip owns it and deletes the one it had.
    void setPopover(QHPopoverToggle *popover);
    bool isPopoverShown() const;
    void setPopoverShown(bool shown);

    const QHChipColors &colors() const { return m_colors; }
    bool isHovered() const;
    // The folder chip's hover look, 0 to 1: the hover's progress, or 1 while its popover shows.
    double folderHotLevel() const;
    QHHoverTracker *hoverTracker() const { return m_hover; }
    // The label as drawn in the current width (the outlined capsules cut it).
    QString shownText() const;
    QColor currentTextColor() const;
    // What an outlined capsule draws its label and its icon in now.
    QColor currentLabelColor() const;
    QColor currentIconColor() const;
    QColor currentFillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The kit's focus ring round the chip's shape, while the keyboard brought the focus here
    // (a click leaves none).
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

Q_SIGNALS:
    // Citation: the pointer entered (true) or left (false) the chip.
    void pointerHoverChanged(bool hovered);
    // Removable: the remove button was pressed.
    void removeRequested();
    // The popover opened (true) or closed (false).
    void popoverShownChanged(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QHChip(Role role, Look look, const QString &text, QWidget *parent, const Clock &clock);
    bool isCapsule() const;
    QPainterPath focusRingShape() const;
    double labelWidth() const;
    void paintCapsule(QPainter &painter);
    void paintFilter(QPainter &painter);
    void paintSkill(QPainter &painter);
    void paintPill(QPainter &painter);
    void paintRemovable(QPainter &painter);
    void paintFolder(QPainter &painter);
    bool showsFolderTexts() const;
    void fitFolder();
    // How much of the active look shows: all of it while the picker is open.
    double activeLevel() const;

    Role m_role;
    Look m_look;
    QHChipColors m_colors;
    QHTextStyle m_style;
    double m_height;
    std::optional<QHIconName> m_icon;
    bool m_iconTrails = false;
    const QHColorValue *m_labelColor = nullptr;
    bool m_labelColorsIcon = false;
    std::optional<QHDynamicColor> m_dot;
    bool m_selected = false;
    QString m_accessibleValue;
    QHHoverTracker *m_hover = nullptr;
    QHAnimator *m_pillFill = nullptr; // a pill's hover fill, on its spring
    QAbstractButton *m_remove = nullptr;
    QHChipFolder m_folder;
    bool m_active = false;
    double m_activeShown = 0;
    QHPopoverToggle *m_popover = nullptr;
    bool m_keyboardFocus = false;
};

} // namespace qh

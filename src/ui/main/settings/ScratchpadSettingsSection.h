#pragma once

#include "scratchpad/notes/ScratchpadFeature.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <span>

namespace qh {

class QHDialogCenter;
class QHHoverTracker;
class QHIconButton;
class ScratchpadShortcutPill;
class SettingsButton;
class SettingsRow;
struct QHColorValue;

// The open behaviours in the order the settings offer them.
std::span<const ScratchpadOpenBehavior> scratchpadOpenBehaviors();

// One open behaviour as a card: a radio mark beside the behaviour's title and detail, on a
// rounded card filled while it is the chosen one. The whole card, padding included, takes clicks.
// Not a kit control: a whole card with a radio mark and two lines pressed as one.
class ScratchpadBehaviorCard final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadBehaviorCard)
public:
    explicit ScratchpadBehaviorCard(ScratchpadOpenBehavior behavior, QWidget *parent = nullptr);

    ScratchpadOpenBehavior behavior() const { return m_behavior; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const;
    // The ring: lighter on a card under the pointer that is not the chosen one.
    const QHColorValue &ringColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    ScratchpadOpenBehavior m_behavior;
    bool m_selected = false;
    QHHoverTracker *m_hover;
};

// The "Scratchpad open behavior" dialog's whole content: a serif heading with its line and a
// close button of its own, and a card per behaviour. A press chooses at once and the dialog stays;
// only the close button (or a cancel of the dialog queue) ends it.
class ScratchpadOpenBehaviorDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadOpenBehaviorDialog)
public:
    ScratchpadOpenBehaviorDialog(ScratchpadPreferences &preferences, std::function<void()> onClose, QWidget *parent = nullptr);

    QList<ScratchpadBehaviorCard *> cards() const { return m_cards; }
    QHIconButton *closeButton() const { return m_close; }

private:
    void sync();

    QPointer<ScratchpadPreferences> m_preferences;
    QList<ScratchpadBehaviorCard *> m_cards;
    QHIconButton *m_close;
};

// The General tab's "Scratchpad" section: the shortcut that opens the scratchpad (its pill opens
// the shortcut dialog) and what opening does, changed in the open-behaviour dialog. Follows the
// preferences and the shortcut.
class ScratchpadSettingsSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadSettingsSection)
public:
    ScratchpadSettingsSection(ScratchpadPreferences &preferences, QHDialogCenter *dialogs, QWidget *parent = nullptr);

    SettingsRow *shortcutRow() const { return m_shortcutRow; }
    ScratchpadShortcutPill *shortcutPill() const { return m_pill; }
    SettingsRow *openBehaviorRow() const { return m_behaviorRow; }
    SettingsButton *customizeButton() const { return m_customize; }

    // Presents the open-behaviour dialog (behind one already shown).
    void openBehaviorDialog();

private:
    void sync();

    ScratchpadPreferences &m_preferences;
    QPointer<QHDialogCenter> m_dialogs;
    SettingsRow *m_shortcutRow;
    ScratchpadShortcutPill *m_pill;
    SettingsRow *m_behaviorRow;
    SettingsButton *m_customize;
};

} // namespace qh

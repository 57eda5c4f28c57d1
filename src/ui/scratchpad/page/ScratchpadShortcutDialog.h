#pragma once

#include "scratchpad/notes/ScratchpadShortcut.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

class QHAnimator;
class QHButton;
struct QHColorValue;
class QHDialogCenter;
class QHKeycap;
class TokenLabel;
struct QHTextStyle;

// The content of the "Open Scratchpad" dialog: the combination that opens the scratchpad, recorded
// from the keyboard on a click, applied with Done, refused with a message, or switched off. The
// binding registers, checks and stores; the dialog keeps a draft until Done. While recording, key
// presses in the dialog's window are taken before anything else sees them. Main thread.
class ScratchpadShortcutDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadShortcutDialog)
public:
    ScratchpadShortcutDialog(ScratchpadShortcutBinding &binding, std::function<void()> close, QWidget *parent = nullptr);
    ~ScratchpadShortcutDialog() override;

    // The first draft: the configured combination, else the last one applied, else the suggested
    // one (ScratchpadPreferences::suggestedShortcut).
    static ScratchpadShortcut firstDraft(const std::optional<ScratchpadShortcut> &configured, const QString &lastStored);
    // The combination a key press makes: the key as an X keysym (the layout's `nativeKeysym` when
    // known, letters lower-cased) with Ctrl, Alt, Shift and Super. None for a key that is only a
    // modifier or has no name a shortcut can show (only characters and F1 to F35 have one). A
    // letter of a script X names by a keysym of its own (Cyrillic, Greek, Arabic) is the Latin
    // letter the same key (`nativeScanCode`) carries, as the window's own shortcuts take it.
    static std::optional<ScratchpadShortcut> shortcutFromKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeKeysym,
                                                             quint32 nativeScanCode = 0);

    const ScratchpadShortcut &draft() const { return m_draft; }
    bool isRecording() const { return m_recording; }
    bool showsConflict() const { return m_conflict; }
    QHButton *shortcutButton() const { return m_shortcutButton; }
    QHButton *doneButton() const { return m_done; }
    QHButton *disableButton() const { return m_disable; }

    void toggleRecording();
    // The dialog is going (its card fades out before it is deleted): recording and editing end
    // now, so no key of the window behind is taken meanwhile and the shortcuts are back at once.
    void leave();
    void done();
    void disableShortcut();
    // What recording ends with: a combination, or none for Escape.
    void captured(const std::optional<ScratchpadShortcut> &shortcut);
    // A key pressed while recording; true when it was taken (all presses in this window are).
    bool handleKeyPress(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeKeysym, bool autoRepeat,
                        quint32 nativeScanCode = 0);

    // Rings when a key cannot be a shortcut (tests count).
    std::function<void()> beep;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setRecording(bool recording);
    void endCapture();
    void sync();

    ScratchpadShortcutBinding &m_binding;
    // The binding may go first when its owner and the dialog's layer are torn down together.
    QPointer<ScratchpadShortcutBinding> m_bindingAlive;
    std::function<void()> m_close;
    ScratchpadShortcut m_draft;
    bool m_recording = false;
    bool m_conflict = false;
    bool m_editing = false;
    QHButton *m_shortcutButton;
    QLabel *m_message;
    QHButton *m_disable = nullptr;
    QHButton *m_done;
};

// The capsule that shows the scratchpad's shortcut as keycaps and "to Open" (or why there is
// none) and opens the shortcut dialog in the window's dialog layer when clicked. Follows the
// binding. Main thread.
// Not a kit control: a capsule of keycaps that follows the shortcut's binding.
class ScratchpadShortcutPill final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadShortcutPill)
public:
    ScratchpadShortcutPill(ScratchpadShortcutBinding &binding, QHDialogCenter *dialogs, QWidget *parent = nullptr);

    QStringList keycaps() const;
    QString message() const; // the text beside or in place of the keycaps
    bool isHovered() const { return m_hovered; }
    // How far the border has gone to its hovered look (0 at rest, 1 hovered).
    double hoverAmount() const;

    void presentDialog();
    void dismissDialog();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void refresh();

    ScratchpadShortcutBinding &m_binding;
    QPointer<QHDialogCenter> m_dialogs;
    bool m_hovered = false;
    QHAnimator *m_hoverLook;
    QList<QHKeycap *> m_keycaps;            // the combination's, shown from the first
    TokenLabel *m_activeText;     // "to Open" beside the keycaps
    TokenLabel *m_idleText;       // in place of them, without a shortcut
};

} // namespace qh

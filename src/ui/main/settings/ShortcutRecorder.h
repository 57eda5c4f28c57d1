#pragma once

#include <QObject>
#include <QWidget>

class QHBoxLayout;
class QAbstractButton;

#include <functional>
#include <optional>

namespace qh {

class ListText;
class QHKeycap;

// The named global shortcuts the settings record ("toggleRecording", "toggleMeetingNotes"):
// what each holds, and storing one. The application's implementation stores them where the
// hotkeys read them and refuses a chord another X client holds. Main thread.
class NamedShortcuts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The shortcut's text ("Ctrl+Alt+D"); none while nothing is recorded.
    virtual std::optional<QString> description(const QString &name) const = 0;
    // Stores the chord (an X keysym and ModifierFlag bits); false, storing nothing, when it
    // cannot be taken.
    virtual bool record(const QString &name, quint32 keysym, quint32 modifiers) = 0;
    virtual void clear(const QString &name) = 0;
Q_SIGNALS:
    void changed(const QString &name);
};

// Whether a chord can be a global shortcut: it holds Control, Alt or Super, or its key is one of
// F1 to F20 (a letter with Shift alone would take the letter from every application).
bool isRecordableShortcut(int qtKey, Qt::KeyboardModifiers modifiers);
// The ModifierFlag bits of Qt's modifiers.
quint32 shortcutModifierFlags(Qt::KeyboardModifiers modifiers);

// The recorder of one named shortcut: its keycap (or "Record Shortcut"), a clear button, and
// while recording the next chord typed. Escape cancels. A chord it refuses (a bare key, one
// another application holds) is said under it and announced to assistive technology.
// Main thread.
class ShortcutRecorder final : public QWidget {
    Q_OBJECT
public:
    ShortcutRecorder(NamedShortcuts &shortcuts, QString name, QWidget *parent = nullptr);
    ~ShortcutRecorder() override;

    bool isRecording() const { return m_recording; }
    void startRecording();
    void cancelRecording();
    // A key typed while recording; true when it ended the recording.
    bool handleKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeKeysym);
    QString message() const { return m_message; }
    // Runs with true while recording (the hotkeys then ignore what is typed) and false after.
    std::function<void(bool)> onCapturing;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void sync();
    // Shows `message` under the controls (none when empty) and announces it.
    void setMessage(const QString &message);

    NamedShortcuts &m_shortcuts;
    QString m_name;
    bool m_recording = false;
    QString m_message;
    QHBoxLayout *m_line = nullptr;
    ListText *m_messageText = nullptr;
    ListText *m_prompt = nullptr;
    QAbstractButton *m_cancel = nullptr;
    QHKeycap *m_keycap = nullptr;
    QAbstractButton *m_change = nullptr;
    QAbstractButton *m_clear = nullptr;
    QAbstractButton *m_record = nullptr;
};

} // namespace qh

#include "ui/main/settings/ShortcutRecorder.h"

#include "core/ModifierKeys.h"
#include "input/HotkeyTypes.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace qh {

quint32 shortcutModifierFlags(Qt::KeyboardModifiers modifiers)
{
    quint32 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ModifierFlag::Shift;
    if (modifiers & Qt::ControlModifier)
        flags |= ModifierFlag::Control;
    if (modifiers & Qt::AltModifier)
        flags |= ModifierFlag::Option;
    if (modifiers & Qt::MetaModifier)
        flags |= ModifierFlag::Command;
    return flags;
}

bool isRecordableShortcut(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (isModifierOnlyKey(qtKey))
        return false;
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return true;
    return qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F20;
}

ShortcutRecorder::ShortcutRecorder(NamedShortcuts &shortcuts, QString name, QWidget *parent)
    : QWidget(parent)
    , m_shortcuts(shortcuts)
    , m_name(std::move(name))
{
    setObjectName(QStringLiteral("shortcutRecorder.") + m_name);
    setFocusPolicy(Qt::ClickFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_line = new QHBoxLayout;
    m_line->setContentsMargins(0, 0, 0, 0);
    m_line->setSpacing(6);
    column->addLayout(m_line);
    m_messageText = new ListText(QString(), QHTextStyle::caption, QHColor::foregroundSecondary, this);
    m_messageText->setObjectName(QStringLiteral("shortcutMessage"));
    m_messageText->setMaximumWidth(260);
    m_messageText->hide();
    column->addWidget(m_messageText, 0, Qt::AlignRight);
    connect(&m_shortcuts, &NamedShortcuts::changed, this, [this](const QString &changed) {
        if (changed == m_name)
            sync();
    });
    sync();
}

ShortcutRecorder::~ShortcutRecorder()
{
    if (m_recording && onCapturing)
        onCapturing(false);
}

void ShortcutRecorder::sync()
{
    // The controls are made once and shown by state: a change of the stored shortcut (recorded
    // here or elsewhere) keeps the press, the focus and what a screen reader holds.
    if (!m_prompt) {
        m_line->addStretch(1);
        m_prompt = new ListText(tr("Type a shortcut…"), QHTextStyle::body, QHColor::foregroundSecondary, this);
        m_line->addWidget(m_prompt, 0, Qt::AlignVCenter);
        m_cancel = new QHButton(tr("Cancel"), QHButtonStyle{QHButtonStyle::Variant::ghost, QHButtonStyle::Size::sm}, this);
        m_cancel->setObjectName(QStringLiteral("cancelShortcut"));
        m_cancel->setFocusPolicy(Qt::NoFocus);
        connect(m_cancel, &QAbstractButton::clicked, this, &ShortcutRecorder::cancelRecording);
        m_line->addWidget(m_cancel, 0, Qt::AlignVCenter);
        m_keycap = new QHKeycap(QString(), this);
        m_keycap->setObjectName(QStringLiteral("shortcutKeycap"));
        m_line->addWidget(m_keycap, 0, Qt::AlignVCenter);
        m_change = new QHButton(tr("Change"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm}, this);
        m_change->setObjectName(QStringLiteral("changeShortcut"));
        connect(m_change, &QAbstractButton::clicked, this, &ShortcutRecorder::startRecording);
        m_line->addWidget(m_change, 0, Qt::AlignVCenter);
        m_clear = new QHIconButton(QHIconName::x, tr("Clear the shortcut"),
                                   QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::sm}, this);
        m_clear->setObjectName(QStringLiteral("clearShortcut"));
        connect(m_clear, &QAbstractButton::clicked, this, [this] {
            setMessage(QString());
            m_shortcuts.clear(m_name);
        });
        m_line->addWidget(m_clear, 0, Qt::AlignVCenter);
        m_record = new QHButton(tr("Record Shortcut"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::md}, this);
        m_record->setObjectName(QStringLiteral("recordShortcut"));
        connect(m_record, &QAbstractButton::clicked, this, &ShortcutRecorder::startRecording);
        m_line->addWidget(m_record, 0, Qt::AlignVCenter);
    }
    const std::optional<QString> text = m_recording ? std::nullopt : m_shortcuts.description(m_name);
    if (text)
        m_keycap->setLabel(*text);
    m_prompt->setVisible(m_recording);
    m_cancel->setVisible(m_recording);
    m_keycap->setVisible(text.has_value());
    m_change->setVisible(text.has_value());
    m_clear->setVisible(text.has_value());
    m_record->setVisible(!m_recording && !text);
}

void ShortcutRecorder::setMessage(const QString &message)
{
    m_message = message;
    m_messageText->setText(message);
    m_messageText->setVisible(!message.isEmpty());
    // Set again at each change of the recorder's state: told as a description only when it changes.
    if (accessibleDescription() != message)
        setAccessibleDescription(message);
    // Heard as it appears: the focus stays on the recorder, so nothing else would read it.
    QHAnnouncer::announceFrom(this, message);
}

void ShortcutRecorder::startRecording()
{
    if (m_recording)
        return;
    m_recording = true;
    setMessage(QString());
    if (onCapturing)
        onCapturing(true);
    sync();
    setFocus(Qt::OtherFocusReason);
    grabKeyboard();
}

void ShortcutRecorder::cancelRecording()
{
    if (!m_recording)
        return;
    releaseKeyboard();
    m_recording = false;
    if (onCapturing)
        onCapturing(false);
    sync();
}

bool ShortcutRecorder::handleKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeKeysym)
{
    if (!m_recording)
        return false;
    if (qtKey == Qt::Key_Escape && !(modifiers & ~Qt::KeypadModifier)) {
        cancelRecording();
        return true;
    }
    if (isModifierOnlyKey(qtKey))
        return false;
    if (!isRecordableShortcut(qtKey, modifiers)) {
        setMessage(tr("Use Ctrl, Alt or Super with the key, or a function key."));
        return false;
    }
    if (!m_shortcuts.record(m_name, nativeKeysym, shortcutModifierFlags(modifiers))) {
        cancelRecording();
        setMessage(tr("Another app uses this shortcut. Choose another one."));
        return true;
    }
    setMessage(QString());
    cancelRecording();
    return true;
}

bool ShortcutRecorder::event(QEvent *event)
{
    // While recording, every chord is the one being recorded: the window's own shortcuts (the
    // sidebar's, the undo's, which stay on while the settings card is up) wait.
    if (m_recording && event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ShortcutRecorder::changeEvent(QEvent *event)
{
    // Disabled (a dictation started) or put away (another key chosen, the dialog closed) while
    // recording: the recording ends, so the keyboard grab and the paused hotkeys end with it
    // rather than holding every key the user types elsewhere, the dictation's paste too.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        cancelRecording();
    QWidget::changeEvent(event);
}

void ShortcutRecorder::hideEvent(QHideEvent *event)
{
    cancelRecording();
    QWidget::hideEvent(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    if (!m_recording) {
        QWidget::keyPressEvent(event);
        return;
    }
    handleKey(event->key(), event->modifiers(), event->nativeVirtualKey());
    event->accept();
}

} // namespace qh

#include "moc_ShortcutRecorder.cpp"

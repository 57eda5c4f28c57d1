#include "ui/main/settings/ShortcutRecorder.h"

#include "ui/design/controls/TooltipModifier.h"
#include "core/ModifierKeys.h"
#include "input/HotkeyTypes.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayoutItem>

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
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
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
    QLayout *row = layout();
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    auto *layout = static_cast<QHBoxLayout *>(row);
    layout->addStretch(1);
    if (m_recording) {
        layout->addWidget(new ListText(tr("Type a shortcut…"), QHTextStyle::body, QHColor::foregroundSecondary), 0,
                          Qt::AlignVCenter);
        auto *cancel = new QHButton(tr("Cancel"), QHButtonStyle{QHButtonStyle::Variant::ghost, QHButtonStyle::Size::sm});
        cancel->setObjectName(QStringLiteral("cancelShortcut"));
        cancel->setFocusPolicy(Qt::NoFocus);
        connect(cancel, &QAbstractButton::clicked, this, &ShortcutRecorder::cancelRecording);
        layout->addWidget(cancel, 0, Qt::AlignVCenter);
    } else if (const auto text = m_shortcuts.description(m_name)) {
        auto *keycap = new QHKeycap(*text);
        keycap->setObjectName(QStringLiteral("shortcutKeycap"));
        layout->addWidget(keycap, 0, Qt::AlignVCenter);
        auto *change = new QHButton(tr("Change"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm});
        change->setObjectName(QStringLiteral("recordShortcut"));
        connect(change, &QAbstractButton::clicked, this, &ShortcutRecorder::startRecording);
        layout->addWidget(change, 0, Qt::AlignVCenter);
        auto *clear = new QHIconButton(QHIconName::x, tr("Clear the shortcut"),
                                       QHIconButtonStyle{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::sm});
        clear->setObjectName(QStringLiteral("clearShortcut"));
        connect(clear, &QAbstractButton::clicked, this, [this] {
            m_message.clear();
            m_shortcuts.clear(m_name);
        });
        layout->addWidget(clear, 0, Qt::AlignVCenter);
    } else {
        auto *record = new QHButton(tr("Record Shortcut"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::md});
        record->setObjectName(QStringLiteral("recordShortcut"));
        connect(record, &QAbstractButton::clicked, this, &ShortcutRecorder::startRecording);
        layout->addWidget(record, 0, Qt::AlignVCenter);
    }
    TooltipModifier::set(this, {m_message, std::nullopt});
    setAccessibleDescription(m_message);
}

void ShortcutRecorder::startRecording()
{
    if (m_recording)
        return;
    m_recording = true;
    m_message.clear();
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
        m_message = tr("Use Ctrl, Alt or Super with the key, or a function key.");
        return false;
    }
    if (!m_shortcuts.record(m_name, nativeKeysym, shortcutModifierFlags(modifiers))) {
        m_message = tr("Another app uses this shortcut. Choose another one.");
        cancelRecording();
        return true;
    }
    m_message.clear();
    cancelRecording();
    return true;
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

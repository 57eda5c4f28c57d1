#pragma once

#include "audio/AudioInputManager.h"
#include "shell/DictationState.h"
#include "ui/design/overlays/QHMenuItem.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

// The texts of a notice under the recording pill.
QString recordingNoticeTitle(const RecordingNotice &notice);
std::optional<QString> recordingNoticeActionTitle(const RecordingNotice &notice);

// The microphone menu: the system default, a divider, the main devices (the built-in one
// "Recommended") and, when there are any, "Other Devices (N)" with the rest. No row is marked.
QList<QHMenuItem> microphoneMenuItems(const QList<AudioInputDevice> &devices, const std::optional<AudioInputDevice> &systemDefault,
                                      const MicrophoneChoice &current, const std::function<void(MicrophoneChoice)> &onSelect);
QList<QHMenuItem> microphoneMenuItems(const AudioInputManager &manager, const std::function<void(MicrophoneChoice)> &onSelect);

// The small dark capsule attached to the recording pill: symbol, title (shortened in the middle,
// at most 400 px wide) and its accessory ("Change" menu, "Use the Built-in", "Cancel").
class WidgetAttachedNotice : public QWidget {
    Q_OBJECT
public:
    explicit WidgetAttachedNotice(QWidget *parent = nullptr);
    void setNotice(const RecordingNotice &notice);
    const RecordingNotice &notice() const { return m_notice; }
    QAbstractButton *accessoryButton() const { return m_accessory; }
    QSize sizeHint() const override;

    std::function<void(MicrophoneChoice)> onSelect;
    std::function<void()> onCancel;
    // Shows the microphone menu at a global point (the design system's menu window in the app).
    std::function<void(const QPoint &)> onOpenMicrophoneMenu;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void accessoryPressed();
    RecordingNotice m_notice;
    QPointer<QAbstractButton> m_accessory;
};

} // namespace qh

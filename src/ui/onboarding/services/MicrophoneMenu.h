#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace qh {

class AudioInputManager;
class QHMenuSelect;

// The microphone menu: the system default (with its device's name), then the main and the other
// devices in one list, following the devices and the choice in place.
class MicrophoneMenu final : public QWidget {
    Q_OBJECT
public:
    MicrophoneMenu(AudioInputManager &audio, QWidget *parent);

private:
    void rebuild();

    AudioInputManager &m_audio;
    QVBoxLayout *m_layout;
    QPointer<QHMenuSelect> m_select;
};

} // namespace qh

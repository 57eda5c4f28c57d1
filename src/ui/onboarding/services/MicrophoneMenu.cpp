/*
 * Shows the microphones as one drop-down that stays in step with the audio input manager. Each
 * change there runs rebuild(), which reads devices and choice afresh, and a pick in the menu goes
 * back to the manager, whose signals then update the menu. No copy of the choice is kept here, so
 * the manager must outlive this widget.
 */
#include "ui/onboarding/services/MicrophoneMenu.h"

#include "audio/AudioInputManager.h"
#include "ui/design/overlays/QHMenuSelect.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace qh {

MicrophoneMenu::MicrophoneMenu(AudioInputManager &audio, QWidget *parent)
    : QWidget(parent)
    , m_audio(audio)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The four signals share one signature, so a single loop can connect them all to rebuild().
    for (auto signal : {&AudioInputManager::availableDevicesChanged, &AudioInputManager::selectedDeviceIDChanged,
                        &AudioInputManager::selectionModeChanged, &AudioInputManager::systemDefaultDeviceChanged})
        connect(&audio, signal, this, &MicrophoneMenu::rebuild);
    rebuild();
}

void MicrophoneMenu::rebuild()
{
    const MicrophoneChoice choice = m_audio.currentChoice();
    const auto fallback = m_audio.systemDefaultDevice();
    QList<QHMenuSelect::Option> options;
    // -1 stands for the system default: device identifiers are unsigned.
    options.append({qint64(-1), AudioInputManager::systemDefaultTitle(fallback ? std::optional(fallback->name) : std::nullopt), {}});
    const auto [main, other] = AudioInputManager::menuSections(m_audio.availableDevices(), choice.deviceID);
    for (const AudioInputDevice &device : main)
        options.append({qint64(device.id), device.menuTitle(), {}});
    for (const AudioInputDevice &device : other)
        options.append({qint64(device.id), device.name, {}});
    // One menu for the step's life: the devices and the choice change in it, an open menu's rows
    // too, so the keyboard, a press or the pointer on it stay.
    if (m_select) {
        // The options go in before the selection, since the chosen device may be one that has only
        // just appeared.
        m_select->setOptions(options);
        m_select->setSelection(choice.deviceID ? qint64(*choice.deviceID) : qint64(-1));
        return;
    }
    auto *select = new QHMenuSelect(QCoreApplication::translate("Onboarding", "Microphone"), options);
    select->setObjectName(QStringLiteral("microphoneSelect"));
    select->setSelection(choice.deviceID ? qint64(*choice.deviceID) : qint64(-1));
    connect(select, &QHMenuSelect::selectionChosen, this, [this](const QVariant &value) {
        // Reverses the encoding used for the options: -1 follows the system default, while 42
        // selects device 42. qint64 holds every 32-bit identifier without turning a large one
        // negative.
        const qint64 id = value.toLongLong();
        if (id < 0)
            m_audio.useSystemDefault();
        else
            m_audio.selectDevice(uint32_t(id));
    });
    m_layout->addWidget(select);
    m_select = select;
}

} // namespace qh

#include "moc_MicrophoneMenu.cpp"

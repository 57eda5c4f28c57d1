/*
 * Small audio adapters: some put a question to a shared neighbour, the launch cleanup gate or
 * logind, and the others stand in for absent hardware by returning an error value at once.
 */
#include "app/AudioWiring.h"

#include "dictation/recovery/LaunchMaintenance.h"
#include "platform/dbus/LogindClient.h"

namespace qh {

// Passes the same cleanup function and queue as DictationWiring's start() call; the scan's result
// is dropped, so the waiter learns only that it ended.
QCoro::Task<void> ShellLaunchCleanupGate::waitForCleanup()
{
    (void)co_await CleanupGate::shared().scan(&LaunchMaintenance::cleanupRecordings, LaunchMaintenance::recordingsQueue());
}

std::optional<bool> LogindLidState::readClamshellState()
{
    // The QPointer turns null once the client is destroyed, which then reads as unknown, not as an
    // open lid.
    return m_logind ? m_logind->lidClosed() : std::nullopt;
}

Result<AudioRecorder::StreamFormat, AudioRecorderError> NoAudioRecorder::openStream(uint32_t)
{
    return AudioRecorderError{AudioRecorderError::Code::DeviceNotAvailable, kParameterError};
}

Status NoAudioRecorder::startStream()
{
    return AudioRecorderError{AudioRecorderError::Code::DeviceNotAvailable, kParameterError}.toError();
}

Result<std::optional<uint32_t>, OutputMuteError> NoOutputControl::defaultOutputDevice()
{
    // An error, not a success holding an empty optional, which the return type would also allow.
    return OutputMuteError::unavailable(QStringLiteral("dOut"), 0);
}

Result<bool, OutputMuteError> NoOutputControl::isMuteSettable(uint32_t deviceID)
{
    return OutputMuteError::unavailable(QStringLiteral("mute"), deviceID);
}

Result<bool, OutputMuteError> NoOutputControl::isMuted(uint32_t deviceID)
{
    return OutputMuteError::unavailable(QStringLiteral("mute"), deviceID);
}

Result<void, OutputMuteError> NoOutputControl::setMuted(bool, uint32_t deviceID)
{
    // Writes fail as notSettable where the reads above fail as unavailable: for device 7, isMuted
    // gives unavailable and setMuted notSettable, both carrying 7.
    return OutputMuteError::notSettable(QStringLiteral("mute"), deviceID);
}

Result<void, OutputMuteError> NoOutputControl::setOutputVolumes(const OutputVolumes &, uint32_t deviceID)
{
    return OutputMuteError::notSettable(QStringLiteral("volm"), deviceID);
}

} // namespace qh

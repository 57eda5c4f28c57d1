#pragma once

namespace qh {

// Linux has no per-application microphone permission: the recorder is always allowed.
enum class MicrophonePermission { NotDetermined, Restricted, Denied, Authorized };

} // namespace qh

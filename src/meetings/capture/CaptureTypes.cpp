/*
 * Turns the capture's small types into text and back, and reads the clock that stamps captured
 * audio. The two track conversions have to stay each other's inverse, since segment names are
 * built with one and parsed with the other when a folder is recovered. A capture error becomes a
 * general Error through its code and its description.
 */
#include "meetings/capture/CaptureTypes.h"

#include <ctime>

namespace qh {

QString trackRawValue(MeetingTrack track)
{
    return track == MeetingTrack::Microphone ? QStringLiteral("microphone") : QStringLiteral("system");
}

std::optional<MeetingTrack> trackFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("microphone"))
        return MeetingTrack::Microphone;
    if (raw == QLatin1String("system"))
        return MeetingTrack::System;
    return std::nullopt;
}

QString segmentName(MeetingTrack track, int64_t segment)
{
    // The number is padded with zeros to four digits and may grow past them: 7 gives
    // "microphone-0007" and 12345 gives "microphone-12345".
    return QStringLiteral("%1-%2").arg(trackRawValue(track)).arg(segment, 4, 10, QLatin1Char('0'));
}

QString MeetingCaptureError::code() const
{
    switch (kind) {
    case Kind::ConverterUnavailable: return QStringLiteral("converter_unavailable");
    case Kind::TapUnavailable: return QStringLiteral("tap_unavailable");
    case Kind::AggregateUnavailable: return QStringLiteral("aggregate_unavailable");
    case Kind::IoProcUnavailable: return QStringLiteral("io_proc_unavailable");
    case Kind::StartFailed: return QStringLiteral("start_failed");
    case Kind::NoInputDevice: return QStringLiteral("no_input_device");
    }
    // Reached only with a value outside the enum; leaving out a default case lets the compiler
    // warn when a new kind is not handled.
    return QStringLiteral("capture_error");
}

QString MeetingCaptureError::description() const
{
    switch (kind) {
    case Kind::ConverterUnavailable: return QStringLiteral("The audio converter is unavailable (status %1).").arg(status);
    case Kind::TapUnavailable: return QStringLiteral("System audio cannot be recorded (status %1).").arg(status);
    case Kind::AggregateUnavailable: return QStringLiteral("There is no output device to record system audio from (status %1).").arg(status);
    case Kind::IoProcUnavailable: return QStringLiteral("The system audio stream could not be connected (status %1).").arg(status);
    case Kind::StartFailed: return QStringLiteral("The system audio stream did not start (status %1).").arg(status);
    case Kind::NoInputDevice: return QStringLiteral("No microphone is available.");
    }
    return {};
}

Error MeetingCaptureError::toError() const
{
    return Error{code(), description(), QStringLiteral("status=%1").arg(status)};
}

uint64_t captureHostNanosNow()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are widened before the multiplication, so the product is formed in 64 bits: 2 s and
    // 5 ns give 2000000005.
    return uint64_t(ts.tv_sec) * 1'000'000'000ull + uint64_t(ts.tv_nsec);
}

} // namespace qh

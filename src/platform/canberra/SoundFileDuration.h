#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qh {

// The length in seconds of a theme sound: Ogg Vorbis or Ogg Opus (from the last page's granule
// position and the stream header) or PCM WAV (from the data chunk and the byte rate). None for
// anything else or a damaged file.
std::optional<double> soundDataDuration(const QByteArray &data);
std::optional<double> soundFileDuration(const QString &path);

} // namespace qh

#pragma once

#include "audio/DictationSoundService.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qh {

// Plays sounds of a freedesktop sound theme (by default "freedesktop") through libcanberra, to
// the sound server by whichever of its back ends is installed. A sound is looked up as "<theme>/stereo/<id>.{oga,ogg,wav}" under the
// XDG data folders; the same file is played and measured, so the reported length is the length
// of what plays. Without a sound server nothing plays and play() reports none; nothing fails.
// The libcanberra context is opened at the first play. Main thread.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    explicit CanberraSoundPlayer(QString themeName = QStringLiteral("freedesktop"), QStringList dataDirectories = {});
    ~CanberraSoundPlayer() override;
    Q_DISABLE_COPY_MOVE(CanberraSoundPlayer)

    std::optional<double> play(const QString &soundId) override;
    bool exists(const QString &soundId) override;

    // The theme file of a sound id, or none.
    std::optional<QString> soundFile(const QString &soundId) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh

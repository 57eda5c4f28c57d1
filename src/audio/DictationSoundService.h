#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace qh {

class AppDefaults;

// Plays one sound of the desktop's sound theme by its freedesktop id.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // Starts the sound; returns its length in seconds when it started, none when the theme has no
    // such sound or it did not start. Missing sounds are told apart by exists().
    virtual std::optional<double> play(const QString &soundId) = 0;
    virtual bool exists(const QString &soundId) = 0;
};

// The start, stop and lock cues of dictation, each played only while sound effects are not
// switched off ("Quillhaven.DictationSoundEffects" stored false). Main thread.
class DictationSoundService {
public:
    enum class Cue { Start, Stop, Lock };

    DictationSoundService(AppDefaults &defaults, QString domainName, std::shared_ptr<SoundPlayer> player);

    // The theme sound nearest to each cue.
    static QString soundId(Cue cue);
    static const QString settingKey;

    // The cue's length in seconds when it started playing.
    std::optional<double> playStartCue();
    void playStopCue();
    void playLockCue();

private:
    std::optional<double> play(Cue cue);

    AppDefaults &m_defaults;
    QString m_domain;
    std::shared_ptr<SoundPlayer> m_player;
};

} // namespace qh

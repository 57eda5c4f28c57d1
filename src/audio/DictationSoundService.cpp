/*
 * Maps each dictation cue to a theme sound and plays it if the setting allows. The three public
 * cue methods all go through play(), which checks the setting, then the player and the sound, and
 * only then starts playback.
 */
#include "audio/DictationSoundService.h"

#include "audio/AudioLogging.h"
#include "core/AppDefaults.h"

namespace qh {

const QString DictationSoundService::settingKey = QStringLiteral("Quillhaven.DictationSoundEffects");

// The defaults are held by reference and must outlive this service, while the player is shared.
DictationSoundService::DictationSoundService(AppDefaults &defaults, QString domainName, std::shared_ptr<SoundPlayer> player)
    : m_defaults(defaults), m_domain(std::move(domainName)), m_player(std::move(player))
{
}

QString DictationSoundService::soundId(Cue cue)
{
    switch (cue) {
    case Cue::Start: return QStringLiteral("message-new-instant");
    case Cue::Stop: return QStringLiteral("audio-volume-change");
    case Cue::Lock: return QStringLiteral("bell");
    }
    return {};
}

std::optional<double> DictationSoundService::play(Cue cue)
{
    // Read for each cue, so a change applies from the next one. Without a stored value, sounds are
    // on.
    if (!m_defaults.storedBool(settingKey, m_domain).value_or(true))
        return std::nullopt;
    const QString id = soundId(cue);
    // A missing player takes the same path as a missing sound: it is logged and the cue is
    // skipped.
    if (!m_player || !m_player->exists(id)) {
        // The audio area's own category: rules that switch quillhaven.audio on or off reach it.
        qCCritical(lcAudio).noquote() << QStringLiteral("System sound '%1' not found").arg(id);
        return std::nullopt;
    }
    return m_player->play(id);
}

std::optional<double> DictationSoundService::playStartCue()
{
    return play(Cue::Start);
}

void DictationSoundService::playStopCue()
{
    (void)play(Cue::Stop);
}

void DictationSoundService::playLockCue()
{
    (void)play(Cue::Lock);
}

} // namespace qh

#pragma once

#include "speech/models/MeetingModelManifest.h"

#include <QList>
#include <QStringList>

namespace qh {

// Which meeting model packs the dictation languages call for: the transcription model covers
// 25 European languages; other languages leave meetings to the Whisper dictation model, and
// only the speaker-separation pack is then offered.
namespace MeetingModelChoice {

// Not empty, and every code's first two characters, lower-cased, are the model's languages.
bool suitsTranscriptionModel(const QStringList &languages);
// `voices` then `transcription` when the languages suit the model; else `voices` alone.
QList<MeetingPackName> neededPacks(const QStringList &languages);

} // namespace MeetingModelChoice

} // namespace qh

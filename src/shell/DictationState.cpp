/*
 * Turns the dictation enums into fixed names, builds feedback cards with their payloads, and
 * decides how long a card stays and whether another may cover it. The factories start from of(),
 * which sets the kind, and then fill in the fields that kind uses. feedbackDisplayTime() reads
 * those same fields, so a card's payload can change its time as well as its kind.
 */
#include "shell/DictationState.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace qh {

QString dictationPhaseName(DictationPhase phase)
{
    switch (phase) {
    case DictationPhase::Idle: return QStringLiteral("idle");
    case DictationPhase::Recording: return QStringLiteral("recording");
    case DictationPhase::Transcribing: return QStringLiteral("transcribing");
    case DictationPhase::Enhancing: return QStringLiteral("enhancing");
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new phase lacks a name.
    return {};
}

QString audioQualityProblemName(AudioQualityProblem problem)
{
    switch (problem) {
    case AudioQualityProblem::Quiet: return QStringLiteral("quiet");
    case AudioQualityProblem::Noisy: return QStringLiteral("noisy");
    case AudioQualityProblem::Unclear: return QStringLiteral("unclear");
    }
    return {};
}

QString RecordingNotice::traceCode() const
{
    switch (kind) {
    case Kind::NoAudio: return QStringLiteral("no_audio");
    case Kind::InputMuted: return QStringLiteral("input_muted");
    case Kind::BluetoothMicrophone: return QStringLiteral("bluetooth");
    case Kind::UsingMicrophone: return QStringLiteral("using_microphone");
    case Kind::LockHint: return QStringLiteral("lock_hint");
    case Kind::SlowProcessing: return QStringLiteral("slow_processing");
    case Kind::LidClosed: return QStringLiteral("lid_closed");
    case Kind::StillBusy: return QStringLiteral("still_busy");
    }
    return {};
}

InsertionFeedback InsertionFeedback::recordingError(const QString &message)
{
    InsertionFeedback f = of(Kind::RecordingError);
    f.message = message;
    return f;
}

InsertionFeedback InsertionFeedback::failedKeptForRetry(const QString &message, const QUuid &recordingId)
{
    InsertionFeedback f = of(Kind::FailedKeptForRetry);
    f.message = message;
    f.recordingId = recordingId;
    return f;
}

// Without a recording the id stays empty, which also shortens the card's display time.
InsertionFeedback InsertionFeedback::microphoneLost(std::optional<QUuid> recordingId)
{
    InsertionFeedback f = of(Kind::MicrophoneLost);
    f.recordingId = recordingId;
    return f;
}

InsertionFeedback InsertionFeedback::cancelled(const QUuid &recordingId)
{
    InsertionFeedback f = of(Kind::Cancelled);
    f.recordingId = recordingId;
    return f;
}

bool InsertionFeedback::isQuiet() const
{
    switch (kind) {
    case Kind::LearnedWord:
    case Kind::LanguageSuggestion:
    case Kind::AudioQuality:
    case Kind::Milestone:
    case Kind::Inserted:
    case Kind::PasteSent:
    case Kind::LocalCleanFallback:
    case Kind::FirstDictation:
    case Kind::MeetingsSuggestion:
    case Kind::InstantIntroduction: return true;
    // A kind not listed above, such as an error or a cancel, keeps the screen.
    default: return false;
    }
}

std::chrono::milliseconds feedbackDisplayTime(const InsertionFeedback &feedback)
{
    using namespace std::chrono_literals;
    using K = InsertionFeedback::Kind;
    // Longer messages stay longer: reading time by the characters a reader sees.
    const auto readingTime = [&feedback] {
        // Counts graphemes, not UTF-16 units, so an emoji or a letter with combining marks is one
        // character.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, feedback.message);
        qint64 characters = 0;
        // toNextBoundary() returns -1 past the end, which stops the loop; an empty message counts
        // zero.
        while (finder.toNextBoundary() > 0)
            ++characters;
        // One second plus 60 ms per character, kept within 3 to 6 seconds: 10 characters give 1600
        // and are raised to 3000, 50 give 4000, and 100 give 7000 and are cut to 6000.
        return std::chrono::milliseconds(std::clamp<qint64>(1000 + characters * 60, 3000, 6000));
    };
    // Must come before the switch, which gives this kind 2 s: that is right only for the card
    // without a message.
    if (feedback.kind == K::LocalCleanFallback && !feedback.message.isEmpty())
        return readingTime();
    switch (feedback.kind) {
    case K::RecordingError: return readingTime();
    case K::FailedKeptForRetry: return 8s;
    // With a kept recording the card carries an id to act on, so it stays longer.
    case K::MicrophoneLost: return feedback.recordingId ? 10s : 4s;
    case K::LearnedWord: return 6s;
    case K::Cancelled: return 8s;
    case K::LanguageSuggestion: return 6s;
    case K::AudioQuality: return 10s;
    case K::Milestone: return 6s;
    case K::Inserted:
    case K::PasteSent:
    case K::LocalCleanFallback: return 2s;
    case K::PermissionRequired:
    case K::CopiedToClipboard:
    case K::CopiedRest: return 6s;
    case K::NoSpeech: return 3s;
    case K::FirstDictation: return 6s;
    case K::MeetingsSuggestion:
    case K::InstantIntroduction: return 12s;
    }
    return 2s;
}

} // namespace qh

QDebug operator<<(QDebug debug, qh::DictationPhase phase)
{
    // Restores the stream's settings on return, so noquote() does not leak into the caller's
    // output.
    QDebugStateSaver saver(debug);
    debug.noquote() << qh::dictationPhaseName(phase);
    return debug;
}

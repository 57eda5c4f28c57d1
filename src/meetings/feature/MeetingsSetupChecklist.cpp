/*
 * Derives a four-step checklist from the states of system audio, models and calendar and from the
 * user's stored choices, and runs the phases of the card around it. Choices are read by
 * readChoices and changed by setSkipped; derive combines them with the states it is given and
 * stores nothing, so a changed input needs a new call. isComplete and progress work on the derived
 * states alone. The card machine's update takes a completion flag and returns an effect for its
 * caller to carry out, and the celebration ends through finishCelebration and then finishCollapse,
 * in that order.
 */
#include "meetings/feature/MeetingsSetupChecklist.h"

#include "core/AppDefaults.h"
#include "core/FileSizeText.h"
#include "core/IcuFormat.h"
#include "shell/InteractiveTourController.h"
#include "speech/models/ModelDownloadAdvice.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QLocale>

#include <algorithm>

namespace qh {

namespace {

using Step = MeetingsSetupChecklist::Step;
using State = MeetingsSetupChecklist::State;

// derive calls this for open states only, so a stored skip hides neither a finished step nor one
// that is working.
State skippedOr(bool skipped, State otherwise) { return skipped ? State::skipped() : otherwise; }

// A skipped step counts as closed, so the checklist can be completed without doing every step.
bool isClosed(const State &s) { return s.kind == State::Kind::Done || s.kind == State::Kind::Skipped; }

} // namespace

size_t qHash(MeetingsSetupChecklist::Step step, size_t seed) { return ::qHash(int(step), seed); }

// These names are what setSkipped stores. Renaming one makes an already stored entry unknown,
// which loses that skip, and a name with a comma in it would be split apart by skippedSteps.
QString MeetingsSetupChecklist::rawValue(Step step)
{
    switch (step) {
    case Step::HearOthers: return QStringLiteral("hearOthers");
    case Step::Transcription: return QStringLiteral("transcription");
    case Step::Calendar: return QStringLiteral("calendar");
    case Step::Tour: return QStringLiteral("tour");
    }
    return {};
}

// Reverses rawValue by trying each step. The match is exact and case-sensitive: "calendar" is
// found, "Calendar" is not.
std::optional<Step> MeetingsSetupChecklist::step(const QString &raw)
{
    for (Step s : allSteps) {
        if (rawValue(s) == raw)
            return s;
    }
    return std::nullopt;
}

QString MeetingsSetupChecklist::skippedText(const QSet<Step> &steps)
{
    QStringList parts;
    // Walks allSteps and not the set, whose own order is unspecified, so that equal sets give
    // equal text.
    for (Step s : allSteps) {
        if (steps.contains(s))
            parts << rawValue(s);
    }
    return parts.join(QLatin1Char(','));
}

QSet<Step> MeetingsSetupChecklist::skippedSteps(const QString &text)
{
    QSet<Step> steps;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Pieces are not trimmed, and the set merges repeats: "calendar,,other,calendar" gives
        // just Calendar.
        if (const auto s = step(piece))
            steps.insert(*s);
    }
    return steps;
}

bool MeetingsSetupChecklist::isComplete() const
{
    return std::all_of(std::begin(allSteps), std::end(allSteps), [this](Step s) {
        const auto it = states.constFind(s);
        // A step without an entry counts as open, so a default-built checklist is not complete.
        return it != states.constEnd() && isClosed(*it);
    });
}

double MeetingsSetupChecklist::progress() const
{
    int closed = 0;
    for (Step s : allSteps) {
        const auto it = states.constFind(s);
        if (it != states.constEnd() && isClosed(*it))
            ++closed;
    }
    // Each of the four steps is worth a quarter: two done, one skipped and one pending give 0.75.
    // Another entry in allSteps needs another factor, or the sum passes 1.
    return closed * 0.25;
}

QString MeetingsSetupChecklist::percentText(const MeetingModelProgress &progress)
{
    double fraction = 0;
    // A total below 1 leaves the fraction at 0 and avoids dividing by zero. 450 of 1000 gives
    // 0.45, and 1200 of 1000 is held at 1.
    if (progress.total >= 1)
        fraction = std::clamp(double(progress.done) / double(progress.total), 0.0, 1.0);
    return intl::percentText(fraction, QLocale());
}

// Short: they wrap under the step's title in the sidebar's narrow card. Pressing the step tries again.
QString MeetingsSetupChecklist::problemText(MeetingsSetup::SystemAudio systemAudio)
{
    // derive asks for this text for NotConfirmed and Unavailable only; whatever is not Unavailable
    // gets the unheard-sound text.
    if (systemAudio == MeetingsSetup::SystemAudio::Unavailable)
        return QCoreApplication::translate("MeetingsSetupChecklist",
                                           "No sound server answers. Start PulseAudio or PipeWire and try again.");
    return QCoreApplication::translate("MeetingsSetupChecklist", "The test sound wasn’t heard. Check the output and try again.");
}

QString MeetingsSetupChecklist::problemText(const MeetingsSetup::Models &models)
{
    if (models.failure == MeetingsSetup::Models::Failure::Space)
        return QCoreApplication::translate("MeetingsSetupChecklist", "Not enough space. Free up %1 and try again.")
            .arg(fileSizeText(models.spaceNeeded));
    return modelDownloadAdvice(models.cause);
}

MeetingsSetupChecklist MeetingsSetupChecklist::derive(MeetingsSetup::SystemAudio systemAudio, const MeetingsSetup::Models &models,
                                                      MeetingsSetup::Calendar calendar, const Choices &choices)
{
    using SA = MeetingsSetup::SystemAudio;
    using MK = MeetingsSetup::Models::Kind;
    using Cal = MeetingsSetup::Calendar;
    const QSet<Step> &skipped = choices.skipped;
    MeetingsSetupChecklist list;

    switch (systemAudio) {
    case SA::Confirmed: list.states[Step::HearOthers] = State::done(); break;
    // The skip yields to progress: a skipped step shows Skipped while Needed, Working while
    // Checking and Done once Confirmed, though the stored skip is untouched.
    case SA::Needed: list.states[Step::HearOthers] = skippedOr(skipped.contains(Step::HearOthers), State::pending()); break;
    case SA::Checking: list.states[Step::HearOthers] = State::working(); break;
    case SA::NotConfirmed:
    case SA::Unavailable:
        list.states[Step::HearOthers] = skippedOr(skipped.contains(Step::HearOthers), State::problem(problemText(systemAudio)));
        break;
    }

    const bool transcriptionSkipped = skipped.contains(Step::Transcription);
    switch (models.kind) {
    case MK::Missing: list.states[Step::Transcription] = skippedOr(transcriptionSkipped, State::pending()); break;
    case MK::Downloading: list.states[Step::Transcription] = State::working(percentText(models.progress)); break;
    case MK::Failed: list.states[Step::Transcription] = skippedOr(transcriptionSkipped, State::problem(problemText(models))); break;
    // Unknown has no percentage to show, so it works without text, unlike Downloading.
    case MK::Unknown: list.states[Step::Transcription] = State::working(); break;
    case MK::Ready: list.states[Step::Transcription] = State::done(); break;
    }

    switch (calendar) {
    case Cal::Connected: list.states[Step::Calendar] = State::done(); break;
    // The calendar's skip comes from its own state, so choices.skipped is not consulted here.
    // Denied leaves the step pending, not in the problem state.
    case Cal::NotConnected:
    case Cal::Denied: list.states[Step::Calendar] = State::pending(); break;
    case Cal::Requesting: list.states[Step::Calendar] = State::working(); break;
    case Cal::Skipped: list.states[Step::Calendar] = State::skipped(); break;
    }

    // Existing meetings or a tour version of at least 1 win over a skipped tour.
    if (choices.hasMeetings || choices.tourVersion >= 1)
        list.states[Step::Tour] = State::done();
    else
        list.states[Step::Tour] = skippedOr(skipped.contains(Step::Tour), State::pending());
    return list;
}

bool MeetingsSetupChecklist::isEngaged(MeetingsSetup::Calendar calendar, const Choices &choices)
{
    // One sign is enough. Of the skips, the tour's flag and the calendar's state count; the stored
    // list does not.
    return choices.engaged || choices.tourVersion >= 1 || choices.tourSkipped || calendar == MeetingsSetup::Calendar::Skipped
        || choices.hasMeetings;
}

MeetingsSetupChecklist::Choices MeetingsSetupChecklist::readChoices(const AppDefaults &defaults, bool hasMeetings)
{
    Choices c;
    c.skipped = skippedSteps(defaults.value(skippedStepsKey).toString());
    c.tourSkipped = defaults.value(tourSkippedKey).toBool();
    // Folds the separate flag into the set, so derive has one place to look for a skipped tour.
    if (c.tourSkipped)
        c.skipped.insert(Step::Tour);
    c.tourVersion = defaults.value(InteractiveTourController::meetingsTourVersionKey).toInt();
    c.engaged = defaults.value(engagedKey).toBool();
    c.hasMeetings = hasMeetings;
    return c;
}

void MeetingsSetupChecklist::setSkipped(AppDefaults &defaults, Step step, bool skipped)
{
    // Starts from the stored list so that the other steps' skips survive the write. Unknown names
    // are dropped in reading and so vanish from the rewritten text.
    QSet<Step> steps = skippedSteps(defaults.value(skippedStepsKey).toString());
    if (step == Step::Tour) {
        defaults.setValue(tourSkippedKey, skipped);
        // A tour entry in the stored list reads as skipped as well: undoing the skip clears it
        // too, or the step would stay skipped and its undo button would do nothing.
        if (!skipped && steps.remove(Step::Tour))
            defaults.setValue(skippedStepsKey, skippedText(steps));
        return;
    }
    if (skipped)
        steps.insert(step);
    else
        steps.remove(step);
    defaults.setValue(skippedStepsKey, skippedText(steps));
}

MeetingsSetupCardMachine MeetingsSetupCardMachine::create(bool retired, bool engaged)
{
    MeetingsSetupCardMachine m;
    // Retired wins over engaged, so a retired card stays hidden.
    m.phase = retired ? Phase::Hidden : engaged ? Phase::Checklist : Phase::Explore;
    return m;
}

void MeetingsSetupCardMachine::engage()
{
    // Acts from Explore only: a late call can neither bring back a hidden card nor interrupt a
    // celebration.
    if (phase == Phase::Explore)
        phase = Phase::Checklist;
}

MeetingsSetupCardMachine::Effect MeetingsSetupCardMachine::update(bool complete, bool reduceMotion)
{
    switch (phase) {
    case Phase::Explore:
        if (!complete)
            return Effect::None;
        phase = Phase::Hidden;
        return Effect::Retire;
    case Phase::Checklist:
        if (!complete) {
            showedOpenStep = true;
            return Effect::None;
        }
        // Celebrates only if this machine saw an open step in the Checklist phase. update(false,
        // false) and then update(true, false) gives Celebrate; a checklist complete at the first
        // update, or reduced motion, gives Retire at once.
        if (showedOpenStep && !reduceMotion) {
            phase = Phase::Celebrating;
            return Effect::Celebrate;
        }
        phase = Phase::Hidden;
        return Effect::Retire;
    case Phase::Hidden:
    case Phase::Celebrating:
    case Phase::Collapsing:
        // Repeated updates ask for nothing more. No Retire follows a Celebrate from here, as the
        // remaining phases are left through the finish calls.
        return Effect::None;
    }
    return Effect::None;
}

void MeetingsSetupCardMachine::finishCelebration()
{
    // A call out of turn is ignored, so a stray timer cannot move the card.
    if (phase == Phase::Celebrating)
        phase = Phase::Collapsing;
}

void MeetingsSetupCardMachine::finishCollapse()
{
    if (phase == Phase::Collapsing)
        phase = Phase::Hidden;
}

} // namespace qh

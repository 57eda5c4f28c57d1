/*
 * Decides the setup card's phase from the stored flags, the setup state and the user's choices. A
 * relevant change leads to reevaluate(), which derives the checklist anew, compares it with the
 * last one and runs a copy of the phase machine; setMachine() stores the copy and reports a new
 * phase, then carryOut() performs the effect the machine returned. Between disappear() and the
 * next appear() there is no machine, so checklist changes are still reported but no phase moves.
 * Skipping and engaging write to the store or the setup and rely on change signals to come back
 * here.
 */
#include "ui/meetings/setup/MeetingsSetupCardModel.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "shell/InteractiveTourController.h"

#include <QRandomGenerator>

#include <limits>
#include <random>

namespace qh {

MeetingsSetupCardModel::MeetingsSetupCardModel(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    MeetingsSetup &setup = m_services.setup;
    connect(&setup, &MeetingsSetup::systemAudioChanged, this, &MeetingsSetupCardModel::reevaluate);
    connect(&setup, &MeetingsSetup::modelsChanged, this, &MeetingsSetupCardModel::reevaluate);
    connect(&setup, &MeetingsSetup::calendarChanged, this, &MeetingsSetupCardModel::reevaluate);
    connect(&m_services.defaults, &AppDefaults::changed, this, [this](const QString &key) {
        using C = MeetingsSetupChecklist;
        // The store holds unrelated settings too, so other keys are ignored. An empty key names no
        // single setting and counts as a change to the ones listed.
        if (key == C::engagedKey || key == InteractiveTourController::meetingsTourVersionKey || key == C::tourSkippedKey || key == C::skippedStepsKey || key.isEmpty())
            reevaluate();
    });
    // The starting values for reevaluate(); without them the first signal would be compared with
    // an empty checklist and might report a change that is none.
    m_lastChecklist = checklist();
    m_lastEngaged = hasEngaged();
}

MeetingsSetupCardModel::~MeetingsSetupCardModel() = default;

MeetingsSetupChecklist MeetingsSetupCardModel::checklist() const
{
    // An unset hasMeetings counts as no meetings; calling an empty std::function would throw.
    const bool meetings = m_services.hasMeetings && m_services.hasMeetings();
    const auto choices = MeetingsSetupChecklist::readChoices(m_services.defaults, meetings);
    const MeetingsSetup &s = m_services.setup;
    return MeetingsSetupChecklist::derive(s.systemAudio(), s.models(), s.calendar(), choices);
}

bool MeetingsSetupCardModel::hasEngaged() const
{
    const bool meetings = m_services.hasMeetings && m_services.hasMeetings();
    return MeetingsSetupChecklist::isEngaged(m_services.setup.calendar(),
                                             MeetingsSetupChecklist::readChoices(m_services.defaults, meetings));
}

bool MeetingsSetupCardModel::isRetired() const
{
    return m_services.defaults.value(MeetingsSetupChecklist::retiredKey).toBool();
}

void MeetingsSetupCardModel::appear()
{
    m_lastChecklist = checklist();
    m_lastEngaged = hasEngaged();
    MeetingsSetupCardMachine machine = MeetingsSetupCardMachine::create(isRetired(), m_lastEngaged);
    const auto effect = machine.update(m_lastChecklist.isComplete(), m_reduceMotion);
    // Stored before the effect is carried out, since carryOut() and the handlers of its signals
    // read the phase and the machine from m_machine.
    setMachine(machine);
    carryOut(effect);
    // Read again here, because carryOut() may have retired the card a moment ago.
    if (!isRetired()) {
        // The transcription step shows what is installed now.
        [[maybe_unused]] auto refreshing = m_services.setup.refreshModels();
    }
}

void MeetingsSetupCardModel::disappear()
{
    // A celebration under way keeps its retirement; its fold finds no machine and does nothing.
    m_machine.reset();
}

// Stores first and emits after, so a handler that reads phase() gets the new one. The first
// machine after a time without one is reported even if it is Hidden, the phase that phase() also
// gives for no machine.
void MeetingsSetupCardModel::setMachine(const MeetingsSetupCardMachine &machine)
{
    const Phase before = phase();
    const bool had = m_machine.has_value();
    m_machine = machine;
    if (!had || before != machine.phase)
        Q_EMIT phaseChanged();
}

void MeetingsSetupCardModel::reevaluate()
{
    const MeetingsSetupChecklist list = checklist();
    const bool engaged = hasEngaged();
    const bool listChanged = list != m_lastChecklist;
    const bool becameEngaged = engaged && !m_lastEngaged;
    // Both are stored before anything is emitted, so a handler that leads back here does not
    // report the same change twice.
    m_lastChecklist = list;
    m_lastEngaged = engaged;
    if (listChanged)
        Q_EMIT checklistChanged();
    if (!m_machine)
        return;
    if (listChanged) {
        MeetingsSetupCardMachine machine = *m_machine;
        const auto effect = machine.update(list.isComplete(), m_reduceMotion);
        setMachine(machine);
        carryOut(effect);
    }
    // Engagement is looked at separately, as it may change while the checklist stays equal.
    // m_machine is tested again because a handler of the signals above may have called
    // disappear().
    if (becameEngaged && m_machine && m_machine->phase == Phase::Explore) {
        MeetingsSetupCardMachine machine = *m_machine;
        machine.engage();
        // Updated right after engage(), so a checklist that is already complete is acted on now;
        // no further change may come to bring it up.
        const auto effect = machine.update(list.isComplete(), m_reduceMotion);
        setMachine(machine);
        carryOut(effect);
    }
}

void MeetingsSetupCardModel::carryOut(MeetingsSetupCardMachine::Effect effect)
{
    using Effect = MeetingsSetupCardMachine::Effect;
    switch (effect) {
    case Effect::None:
        return;
    case Effect::Retire:
        m_services.defaults.setValue(MeetingsSetupChecklist::retiredKey, true);
        // With showedOpenStep unset the card retires without a word.
        if (m_reduceMotion && m_machine && m_machine->showedOpenStep)
            Q_EMIT announce(tr("All set!"));
        return;
    case Effect::Celebrate: {
        // Retired at once, so an interrupted celebration never brings the card back.
        m_services.defaults.setValue(MeetingsSetupChecklist::retiredKey, true);
        // The range starts at 1, so a seed is never 0.
        std::uniform_int_distribution<quint64> seeds(1, std::numeric_limits<quint64>::max());
        const quint64 seed = seeds(*QRandomGenerator::global());
        Q_EMIT celebrate(seed);
        m_celebrationTimer = m_services.clock.callAfter(kCelebration, this, [this] { fold(); });
        return;
    }
    }
}

void MeetingsSetupCardModel::fold()
{
    if (!m_machine)
        return;
    // Changed as a copy, because setMachine() finds a new phase by comparing it with the stored
    // one.
    MeetingsSetupCardMachine machine = *m_machine;
    machine.finishCelebration();
    setMachine(machine);
    // Sent after setMachine(), so the view already has the new phase when it fixes its height.
    Q_EMIT foldRequested();
    m_foldTimer = m_services.clock.callAfter(kFold, this, [this] {
        // The card may have been put away while it was folding.
        if (!m_machine)
            return;
        MeetingsSetupCardMachine m = *m_machine;
        m.finishCollapse();
        setMachine(m);
    });
}

void MeetingsSetupCardModel::lookAround()
{
    m_services.defaults.setValue(MeetingsSetupChecklist::engagedKey, true);
}

// The calendar's skip is kept by MeetingsSetup, that of the other three steps in the defaults.
void MeetingsSetupCardModel::skip(Step step)
{
    switch (step) {
    case Step::HearOthers:
    case Step::Transcription:
    case Step::Tour:
        MeetingsSetupChecklist::setSkipped(m_services.defaults, step, true);
        break;
    case Step::Calendar:
        m_services.setup.skipCalendar();
        break;
    }
}

// Each step must go to the same place as in skip(), or a skipped step could not be brought back.
void MeetingsSetupCardModel::unskip(Step step)
{
    switch (step) {
    case Step::HearOthers:
    case Step::Transcription:
    case Step::Tour:
        MeetingsSetupChecklist::setSkipped(m_services.defaults, step, false);
        break;
    case Step::Calendar:
        m_services.setup.unskipCalendar();
        break;
    }
}

} // namespace qh

#include "moc_MeetingsSetupCardModel.cpp"

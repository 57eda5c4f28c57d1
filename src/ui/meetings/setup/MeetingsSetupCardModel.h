#pragma once

#include "meetings/feature/MeetingsSetupChecklist.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class AppDefaults;
class Clock;

// The sidebar's setup card without its drawing: the phase machine started from the stored
// flags, the checklist derived from the setup state and the user's choices, skipping and
// unskipping, and the timed celebration (3.4 s, then a 0.4 s fold) on the injected clock.
// The view draws the phase and answers the three requests (confetti, fold, announcement).
class MeetingsSetupCardModel : public QObject {
    Q_OBJECT
public:
    using Step = MeetingsSetupChecklist::Step;
    using Phase = MeetingsSetupCardMachine::Phase;

    static constexpr auto kCelebration = std::chrono::milliseconds(3400);
    static constexpr auto kFold = std::chrono::milliseconds(400);

    struct Services {
        MeetingsSetup &setup;
        AppDefaults &defaults;
        Clock &clock;
        // Whether the meetings library holds a meeting; the host calls meetingsChanged() when
        // that may have changed.
        std::function<bool()> hasMeetings;
    };

    explicit MeetingsSetupCardModel(Services services, QObject *parent = nullptr);
    ~MeetingsSetupCardModel() override;

    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    bool reduceMotion() const { return m_reduceMotion; }

    // The card came on screen: the machine restarts from the stored flags.
    void appear();
    // The card was put away: without a machine it neither celebrates nor retires until it
    // appears again.
    void disappear();
    void meetingsChanged() { reevaluate(); }

    const std::optional<MeetingsSetupCardMachine> &machine() const { return m_machine; }
    Phase phase() const { return m_machine ? m_machine->phase : Phase::Hidden; }
    bool isCelebrating() const { return phase() == Phase::Celebrating || phase() == Phase::Collapsing; }
    MeetingsSetupChecklist checklist() const;
    bool hasEngaged() const;
    bool isRetired() const;

    // "Take a Look" on the explore card: the user engaged (the host then opens the page).
    void lookAround();
    void skip(Step step);
    void unskip(Step step);

Q_SIGNALS:
    void phaseChanged();
    void checklistChanged();
    // A confetti burst at the card's centre.
    void celebrate(quint64 seed);
    // The card keeps its height and folds to nothing over kFold.
    void foldRequested();
    // Said to assistive technologies in place of a celebration.
    void announce(const QString &text);

private:
    void reevaluate();
    void carryOut(MeetingsSetupCardMachine::Effect effect);
    void fold();
    void setMachine(const MeetingsSetupCardMachine &machine);

    Services m_services;
    bool m_reduceMotion = false;
    std::optional<MeetingsSetupCardMachine> m_machine;
    MeetingsSetupChecklist m_lastChecklist;
    bool m_lastEngaged = false;
    std::shared_ptr<void> m_celebrationTimer;
    std::shared_ptr<void> m_foldTimer;
};

} // namespace qh

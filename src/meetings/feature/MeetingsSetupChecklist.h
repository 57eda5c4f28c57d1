#pragma once

#include "meetings/feature/MeetingsSetup.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace qh {

class AppDefaults;

// The setup card's four steps and the state of each, derived from the setup state and the
// user's stored choices (skipped steps, the tour, meetings already made).
class MeetingsSetupChecklist {
public:
    enum class Step { HearOthers, Transcription, Calendar, Tour };
    static constexpr Step allSteps[] = {Step::HearOthers, Step::Transcription, Step::Calendar, Step::Tour};

    struct State {
        enum class Kind { Working, Pending, Problem, Done, Skipped };
        Kind kind = Kind::Pending;
        // Working: shown beside the step (a download percentage); Problem: what failed and what
        // to do, under the step's title.
        std::optional<QString> text;
        bool operator==(const State &) const = default;

        static State working(std::optional<QString> text = std::nullopt) { return {Kind::Working, std::move(text)}; }
        static State pending() { return {Kind::Pending, std::nullopt}; }
        static State problem(std::optional<QString> text = std::nullopt) { return {Kind::Problem, std::move(text)}; }
        static State done() { return {Kind::Done, std::nullopt}; }
        static State skipped() { return {Kind::Skipped, std::nullopt}; }
    };

    static inline const QString retiredKey = QStringLiteral("Quillhaven.MeetingsSetupCardRetired");
    static inline const QString engagedKey = QStringLiteral("Quillhaven.MeetingsSetupEngaged");
    // The meetings tour's version is the tour controller's to write
    // (`InteractiveTourController::meetingsTourVersionKey`); the checklist only reads it.
    static inline const QString tourSkippedKey = QStringLiteral("Quillhaven.MeetingsSetupTourSkipped");
    static inline const QString skippedStepsKey = QStringLiteral("Quillhaven.MeetingsSetupSkippedSteps");

    // What the derivation reads besides the setup state.
    struct Choices {
        QSet<Step> skipped; // the stored steps, with the tour when its own flag is set
        int tourVersion = 0;
        bool engaged = false;
        bool tourSkipped = false;
        bool hasMeetings = false; // the meetings library is not empty
    };

    QMap<Step, State> states;
    bool operator==(const MeetingsSetupChecklist &) const = default;

    bool isComplete() const;
    double progress() const;

    static MeetingsSetupChecklist derive(MeetingsSetup::SystemAudio systemAudio, const MeetingsSetup::Models &models,
                                         MeetingsSetup::Calendar calendar, const Choices &choices);
    static bool isEngaged(MeetingsSetup::Calendar calendar, const Choices &choices);
    // The download percentage in the user's locale, "45%".
    static QString percentText(const MeetingModelProgress &progress);
    // What went wrong with a step in the problem state, and what to do about it.
    static QString problemText(MeetingsSetup::SystemAudio systemAudio);
    static QString problemText(const MeetingsSetup::Models &models);

    static QString rawValue(Step step);
    static std::optional<Step> step(const QString &rawValue);
    // "hearOthers,calendar": case order, comma-joined; reading drops unknown and empty pieces.
    static QString skippedText(const QSet<Step> &steps);
    static QSet<Step> skippedSteps(const QString &text);

    static Choices readChoices(const AppDefaults &defaults, bool hasMeetings);
    // Adds or removes one step of the stored skipped set (the tour has a flag of its own).
    static void setSkipped(AppDefaults &defaults, Step step, bool skipped);
};

// The setup card's phase and the timed steps it asks of the card.
class MeetingsSetupCardMachine {
public:
    enum class Phase { Hidden, Explore, Checklist, Celebrating, Collapsing };
    enum class Effect { None, Celebrate, Retire };

    Phase phase = Phase::Hidden;
    bool showedOpenStep = false;

    static MeetingsSetupCardMachine create(bool retired, bool engaged);
    void engage();
    Effect update(bool complete, bool reduceMotion);
    void finishCelebration();
    void finishCollapse();
};

size_t qHash(MeetingsSetupChecklist::Step step, size_t seed = 0);

} // namespace qh

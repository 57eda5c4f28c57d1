#pragma once

#include "dictation/controller/PracticeResult.h"
#include "dictation/controller/DictationPorts.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <optional>

namespace qh {

enum class PracticeExercise { Message, Email, List };
QList<PracticeExercise> allPracticeExercises();
// The sentence read aloud, in Spanish or English.
QString practiceSampleText(PracticeExercise exercise, bool spanish);
// Spanish when only Spanish is chosen, English when only English is, else the system language's.
bool practiceSamplesInSpanish(const QSet<QString> &selectedLanguages, const QString &localeLanguageCode);

// The onboarding practice: which exercise is on screen and the latest result of each. The
// dictation controller hands it a practice dictation's result while it is the controller's
// practice receiver. Main thread; owned by the onboarding container.
class PracticeSession final : public QObject, public dictation::PracticeReceiver {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PracticeSession)
public:
    explicit PracticeSession(QObject *parent = nullptr);

    PracticeExercise exercise() const { return m_exercise; }
    void setExercise(PracticeExercise exercise);
    std::optional<PracticeDictationResult> result(PracticeExercise exercise) const;
    bool hasResult(PracticeExercise exercise) const { return m_results.contains(exercise); }
    // The speaking speed over every result so far, in exercise order.
    std::optional<PracticeSpeed> speed() const;

    std::optional<EnhancementDestination> destination() const override;
    // Stored under the exercise current now, replacing its earlier result.
    void record(const PracticeDictationResult &result) override;

Q_SIGNALS:
    void exerciseChanged();
    void resultsChanged();

private:
    PracticeExercise m_exercise = PracticeExercise::Message;
    QHash<PracticeExercise, PracticeDictationResult> m_results;
};

} // namespace qh

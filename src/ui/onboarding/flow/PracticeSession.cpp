#include "ui/onboarding/flow/PracticeSession.h"

#include <QCoreApplication>

namespace qh {

QList<PracticeExercise> allPracticeExercises()
{
    return {PracticeExercise::Message, PracticeExercise::Email, PracticeExercise::List};
}

QString practiceSampleText(PracticeExercise exercise, bool spanish)
{
    // Each sentence is read aloud in its own language whatever the interface's language is: the
    // translators' notes (and the dotted keys that keep the two languages' entries apart) say so.
    switch (exercise) {
    case PracticeExercise::Message:
        return spanish
            //: Practice sentence read aloud in Spanish; keep it in Spanish
            ? QCoreApplication::translate("Practice", "Hola Zorur, ¿te va bien vernos mañana para repasar el proyecto?", "practice.message.es")
            //: Practice sentence read aloud in English; keep it in English
            : QCoreApplication::translate("Practice", "Hi Zorur, does tomorrow work to go over the project?", "practice.message.en");
    case PracticeExercise::Email:
        return spanish
            //: Practice sentence read aloud in Spanish, with a filler and a self-correction; keep it in Spanish
            ? QCoreApplication::translate("Practice", "Hola Dori, eh, ¿podemos quedar el viernes a las tres? No, mejor a las cuatro. Un saludo.",
                                          "practice.email.es")
            //: Practice sentence read aloud in English, with a filler and a self-correction; keep it in English
            : QCoreApplication::translate("Practice", "Hi Dori, um, can we meet on Friday at three? No, actually four. Best.",
                                          "practice.email.en");
    case PracticeExercise::List:
        return spanish
            //: Practice list read aloud softly in Spanish; keep it in Spanish
            ? QCoreApplication::translate("Practice", "Para mañana: las diapositivas, el contrato firmado y dos cargadores.", "practice.list.es")
            //: Practice list read aloud softly in English; keep it in English
            : QCoreApplication::translate("Practice", "For tomorrow: the slides, the signed contract and two chargers.", "practice.list.en");
    }
    return {};
}

bool practiceSamplesInSpanish(const QSet<QString> &selected, const QString &localeLanguageCode)
{
    const bool es = selected.contains(QStringLiteral("es"));
    const bool en = selected.contains(QStringLiteral("en"));
    if (es && !en)
        return true;
    if (en && !es)
        return false;
    return localeLanguageCode == QStringLiteral("es");
}

PracticeSession::PracticeSession(QObject *parent)
    : QObject(parent)
{
}

void PracticeSession::setExercise(PracticeExercise exercise)
{
    if (exercise == m_exercise)
        return;
    m_exercise = exercise;
    Q_EMIT exerciseChanged();
}

std::optional<PracticeDictationResult> PracticeSession::result(PracticeExercise exercise) const
{
    const auto it = m_results.constFind(exercise);
    if (it == m_results.cend())
        return std::nullopt;
    return *it;
}

std::optional<PracticeSpeed> PracticeSession::speed() const
{
    QStringList texts;
    double audio = 0;
    std::optional<double> speech = 0.0;
    bool any = false;
    for (PracticeExercise exercise : allPracticeExercises()) {
        const auto it = m_results.constFind(exercise);
        if (it == m_results.cend())
            continue;
        any = true;
        texts.append(it->text);
        audio += it->audioDuration;
        if (speech && it->speechDuration)
            *speech += *it->speechDuration;
        else
            speech.reset();
    }
    if (!any)
        return std::nullopt;
    PracticeDictationResult joined;
    joined.text = texts.join(QLatin1Char(' '));
    joined.audioDuration = audio;
    joined.speechDuration = speech;
    return PracticeSpeed::from(joined);
}

std::optional<EnhancementDestination> PracticeSession::destination() const
{
    EnhancementDestination destination;
    switch (m_exercise) {
    case PracticeExercise::Message: destination.kind = QStringLiteral("chat"); break;
    case PracticeExercise::Email: destination.kind = QStringLiteral("email"); break;
    case PracticeExercise::List: destination.kind = QStringLiteral("document"); break;
    }
    destination.traits = {QStringLiteral("multi_line")};
    return destination;
}

void PracticeSession::record(const PracticeDictationResult &result)
{
    m_results.insert(m_exercise, result);
    Q_EMIT resultsChanged();
}

} // namespace qh

#include "moc_PracticeSession.cpp"

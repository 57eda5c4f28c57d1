/*
 * Defines how steps are stored, named, grouped into sections and ordered. Stored numbers, flow
 * order and sections are separate mappings: the number identifies a step in the settings, steps()
 * alone decides what follows what, and sectionOf() feeds the section lists and the progress
 * fraction. A new step has to be entered in each of them.
 */
#include "ui/onboarding/flow/OnboardingStep.h"

#include <QCoreApplication>

namespace qh {

// Checks the number before the cast, so the result is always a named enumerator. There is no step
// 8: a stored 8 gives none, as do 12 and negative numbers.
std::optional<OnboardingStep> onboardingStepFromRaw(qint64 raw)
{
    switch (raw) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 10: case 11:
        return OnboardingStep(raw);
    default:
        return std::nullopt;
    }
}

std::optional<OnboardingStep> onboardingStepFromStored(const QVariant &stored)
{
    // The type is tested first because QVariant would also convert a bool or a numeric string:
    // true would become step 1 and "3" step 3.
    switch (stored.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return onboardingStepFromRaw(stored.toLongLong());
    default:
        return std::nullopt;
    }
}

QString toRawValue(OnboardingStep step)
{
    // Without a default case, compilers can warn when a new step has no name here. The empty
    // string after the switch is reached only by a value outside the enum.
    switch (step) {
    case OnboardingStep::Welcome: return QStringLiteral("welcome");
    case OnboardingStep::SpeechModel: return QStringLiteral("speechModel");
    case OnboardingStep::Permissions: return QStringLiteral("permissions");
    case OnboardingStep::DictationKey: return QStringLiteral("dictationKey");
    case OnboardingStep::Languages: return QStringLiteral("languages");
    case OnboardingStep::Ready: return QStringLiteral("ready");
    case OnboardingStep::Microphone: return QStringLiteral("microphone");
    case OnboardingStep::Practice: return QStringLiteral("practice");
    case OnboardingStep::PracticeIntro: return QStringLiteral("practiceIntro");
    case OnboardingStep::PracticeEmail: return QStringLiteral("practiceEmail");
    case OnboardingStep::PracticeList: return QStringLiteral("practiceList");
    }
    return {};
}

// The steps of a section must stay next to each other in steps(); otherwise progress() would jump
// back and forth as the user moves on.
OnboardingSection sectionOf(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::Welcome:
    case OnboardingStep::SpeechModel: return OnboardingSection::GetStarted;
    case OnboardingStep::Permissions: return OnboardingSection::Permissions;
    case OnboardingStep::Microphone:
    case OnboardingStep::DictationKey:
    case OnboardingStep::Languages: return OnboardingSection::SetUp;
    case OnboardingStep::PracticeIntro:
    case OnboardingStep::Practice:
    case OnboardingStep::PracticeEmail:
    case OnboardingStep::PracticeList: return OnboardingSection::Learn;
    case OnboardingStep::Ready: return OnboardingSection::Finish;
    }
    return OnboardingSection::GetStarted;
}

QString sectionTitle(OnboardingSection section)
{
    // Each title has a key of its own: "Get Started" is also the welcome button's words, which a
    // language may put differently from the section's name.
    switch (section) {
    case OnboardingSection::GetStarted:
        //: Onboarding progress section
        return QCoreApplication::translate("Onboarding", "Get Started", "onboarding.section.getStarted");
    case OnboardingSection::Permissions:
        //: Onboarding progress section
        return QCoreApplication::translate("Onboarding", "Permissions", "onboarding.section.permissions");
    case OnboardingSection::SetUp:
        //: Onboarding progress section
        return QCoreApplication::translate("Onboarding", "Set Up", "onboarding.section.setUp");
    case OnboardingSection::Learn:
        //: Onboarding progress section
        return QCoreApplication::translate("Onboarding", "Learn", "onboarding.section.learn");
    case OnboardingSection::Finish:
        //: Onboarding progress section
        return QCoreApplication::translate("Onboarding", "Finish", "onboarding.section.finish");
    }
    return {};
}

// Listed in the order of the enum's numbers, which progress() uses as section positions.
QList<OnboardingSection> allOnboardingSections()
{
    return {OnboardingSection::GetStarted, OnboardingSection::Permissions, OnboardingSection::SetUp,
            OnboardingSection::Learn, OnboardingSection::Finish};
}

namespace OnboardingNavigation {

const QList<OnboardingStep> &steps()
{
    using S = OnboardingStep;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Microphone comes before DictationKey here although its stored number is higher;
    // reordering this list leaves saved steps readable.
    static const QList<OnboardingStep> list{S::Welcome, S::SpeechModel, S::Permissions, S::Microphone,
                                            S::DictationKey, S::Languages, S::PracticeIntro, S::Practice,
                                            S::PracticeEmail, S::PracticeList, S::Ready};
    return list;
}

// Filters the full list, so the section's steps keep their flow order.
QList<OnboardingStep> steps(OnboardingSection section)
{
    QList<OnboardingStep> result;
    for (OnboardingStep step : steps()) {
        if (sectionOf(step) == section)
            result.append(step);
    }
    return result;
}

double progress(OnboardingStep step)
{
    const OnboardingSection section = sectionOf(step);
    const QList<OnboardingStep> inSection = steps(section);
    // The fallback to 1 avoids dividing by zero, and a step not found (-1) counts as the first.
    const double n = inSection.isEmpty() ? 1.0 : double(inSection.size());
    const double i = std::max<qsizetype>(inSection.indexOf(step), 0);
    // DictationKey is second of three in section 2: (2 + 1/3) / 5, about 0.47. Ready gives 4 / 5 =
    // 0.8, so the fraction never reaches 1. The divisor is the number of sections and must change
    // with it.
    return (double(int(section)) + i / n) / 5.0;
}

QList<PendingItem> pendingItems(bool hasSpeechModel, bool isDownloadingModel, bool permissionsGranted,
                                bool dictationKeyReady)
{
    QList<PendingItem> items;
    // A model still downloading stays pending, marked as such, although the flow's canContinue()
    // already lets the user past that step. With no model, a running download, permissions granted
    // and no key, the list is SpeechModel (downloading), then DictationKey.
    if (!hasSpeechModel)
        items.append({PendingItem::Kind::SpeechModel, isDownloadingModel});
    if (!permissionsGranted)
        items.append({PendingItem::Kind::Permissions, false});
    if (!dictationKeyReady)
        items.append({PendingItem::Kind::DictationKey, false});
    return items;
}

} // namespace OnboardingNavigation

} // namespace qh

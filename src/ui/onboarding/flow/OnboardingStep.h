#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace qh {

// The onboarding's steps. The numbers are what the settings store; they are not flow positions.
enum class OnboardingStep {
    Welcome = 0, SpeechModel = 1, Permissions = 2, DictationKey = 3, Languages = 4, Ready = 5, Microphone = 6,
    Practice = 7, PracticeIntro = 9, PracticeEmail = 10, PracticeList = 11,
};
std::optional<OnboardingStep> onboardingStepFromRaw(qint64 raw);
// The stored value as a step: only an integer naming a step counts.
std::optional<OnboardingStep> onboardingStepFromStored(const QVariant &stored);
QString toRawValue(OnboardingStep step); // a readable name, for logs

enum class OnboardingSection { GetStarted = 0, Permissions = 1, SetUp = 2, Learn = 3, Finish = 4 };
OnboardingSection sectionOf(OnboardingStep step);
QString sectionTitle(OnboardingSection section);
QList<OnboardingSection> allOnboardingSections();

namespace OnboardingNavigation {

// Every user walks this list in this order.
const QList<OnboardingStep> &steps();
QList<OnboardingStep> steps(OnboardingSection section);
// The header bar's fraction: (section + position in section / steps in section) / 5.
double progress(OnboardingStep step);

struct PendingItem {
    enum class Kind { SpeechModel, Permissions, DictationKey };
    Kind kind = Kind::SpeechModel;
    bool isDownloading = false; // SpeechModel only

    bool operator==(const PendingItem &o) const
    {
        return kind == o.kind && (kind != Kind::SpeechModel || isDownloading == o.isDownloading);
    }
};
QList<PendingItem> pendingItems(bool hasSpeechModel, bool isDownloadingModel, bool permissionsGranted,
                                bool dictationKeyReady);

} // namespace OnboardingNavigation

} // namespace qh

#pragma once

#include "ui/onboarding/flow/OnboardingFlow.h"

#include <QWidget>

class QVBoxLayout;

namespace qh {

// The model step: one row per built-in model (the recommended first) to choose from, and the
// status of the chosen one: downloading with Cancel, failed with Try Again, ready, or the
// Download button. Only the store's state is shown; the step keeps nothing but the choice.
class OnboardingSpeechModelView : public QWidget {
    Q_OBJECT
public:
    enum class Status { empty, notDownloaded, downloading, failed, ready };
    // First match wins: downloading, failed, downloaded, present; else empty.
    static Status statusOf(const std::optional<OnboardingModel> &chosen);
    // The model a running or failed download names, else the recommended one, else the first.
    static QString initialChoice(const QList<OnboardingModel> &models);
    // The line under a running download's bar.
    static QString downloadingCaption(OnboardingModel::Phase phase);

    explicit OnboardingSpeechModelView(OnboardingFlow &flow, QWidget *parent = nullptr);
    const QString &chosen() const { return m_chosen; }
    void choose(const QString &name);

private:
    void rebuild();
    QWidget *statusArea(const std::optional<OnboardingModel> &chosen, const QList<OnboardingModel> &models);

    OnboardingFlow &m_flow;
    QString m_chosen;
    QVBoxLayout *m_layout;
};

} // namespace qh

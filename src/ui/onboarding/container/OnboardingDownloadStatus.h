#pragma once

#include "ui/onboarding/flow/OnboardingFlow.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qh {

// The model download, as the steps after the model step report it while no model is there yet:
// a running download's progress and what it does, a failed one with Try Again, or an offer to
// download the recommended model. Empty once a model is on the computer and nothing downloads.
// It offers no Cancel: that is the model step's.
class OnboardingDownloadStatus final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { nothing, downloading, needsAttention };
    struct Content {
        Kind kind = Kind::nothing;
        OnboardingModel model;
    };
    // First match wins: the first model that downloads; nothing when one is downloaded; the
    // first failed model, else the recommended one; else nothing.
    static Content contentFor(const QList<OnboardingModel> &models);
    static QString statusText(const QString &displayName, OnboardingModel::Phase phase, bool copying = false);

    explicit OnboardingDownloadStatus(OnboardingFlow &flow, QWidget *parent = nullptr);
    Kind kind() const { return m_content.kind; }

private:
    void rebuild();

    OnboardingFlow &m_flow;
    Content m_content;
    QVBoxLayout *m_layout;
    bool m_built = false;
    QString m_news; // what a reader hears of the block as it changes
};

} // namespace qh

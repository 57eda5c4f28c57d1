#pragma once

#include "ui/design/controls/QHLabel.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/onboarding/flow/OnboardingStep.h"

#include <QWidget>

class QVBoxLayout;

namespace qh {

class ListText;
class QHAnimator;

// A step's title and subtitle above its content: 24 apart; the heading block at most 360 wide
// (389 in the splash style, with the serif title).
class OnboardingStepLayout : public QWidget {
    Q_OBJECT
public:
    enum class Style { standard, splash };
    OnboardingStepLayout(const QString &title, const QString &subtitle, Style style, QWidget *parent = nullptr);
    // The step's own content goes here, below the heading.
    QVBoxLayout *content() const { return m_content; }
    // A heading that follows readiness (the ready step once nothing is left open).
    void setHeading(const QString &title, const QString &subtitle);

private:
    QVBoxLayout *m_content;
    ListText *m_title;
    ListText *m_subtitle;
};

// A 30 × 30 badge: the icon on a bordered circle, or the green check when done. Hidden from
// assistive technologies.
class OnboardingIcon : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingIcon(QHIconName icon, bool isDone = false, QWidget *parent = nullptr);
    void setDone(bool done);
    bool isDone() const { return m_done; }
    // How far the badge has turned into the check mark (0: the icon, 1: the check).
    double doneProgress() const;
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHIconName m_icon;
    bool m_done;
    QHAnimator *m_doneMotion;
};

// Badge, title and detail; read as one element.
class OnboardingFeatureRow : public QWidget {
    Q_OBJECT
public:
    OnboardingFeatureRow(QHIconName icon, const QString &title, const QString &detail, QWidget *parent = nullptr);
};

// The mark of a granted permission: "Allowed" with a check, in the caption's semibold style and
// the success text colour.
class OnboardingGrantedLabel : public QHLabel {
    Q_OBJECT
public:
    explicit OnboardingGrantedLabel(QWidget *parent = nullptr);
};

// The sections of the flow over the top of the window with the bar of how far the user is.
// One accessible element: "<section>, step <n> of 11".
class OnboardingProgressHeader : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingProgressHeader(QWidget *parent = nullptr);
    void setStep(OnboardingStep step);
    OnboardingStep step() const { return m_step; }
    static QString accessibleLabel(OnboardingStep step);
    // The bar's fill now: it springs to the step's progress, at once under reduce motion.
    double shownProgress() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    OnboardingStep m_step = OnboardingStep::Welcome;
    QHAnimator *m_progress;
};

} // namespace qh

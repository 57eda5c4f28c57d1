#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QStackedLayout;

namespace qh {

class AppDefaults;

// The main window ("main"): onboarding until it is complete, the main content afterwards.
// Both are stand-ins until the onboarding and main-window areas land. Main thread.
class MainWindow : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    static constexpr QSize defaultSize{1350, 850};
    static constexpr QSize minimumContentSize{1200, 720};

    explicit MainWindow(AppDefaults &defaults, QWidget *parent = nullptr);

    bool showsOnboarding() const;
    // Called when onboarding completes while the window is shown.
    std::function<void()> onOnboardingCompleted;

Q_SIGNALS:
    void contentShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateContent();

    AppDefaults &m_defaults;
    QStackedLayout *m_stack;
    bool m_completed = false;
    bool m_shownOnce = false;
};

} // namespace qh

#pragma once

#include "ui/onboarding/flow/OnboardingFlow.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qh {

class PermissionGuide;
class QHCollapsible;
class QHTransitionFrame;

// A permission's card: the current row (the one to allow next) on the tertiary fill, every other
// row inside a 1 px outline; 12 px corners.
class PermissionRowCard final : public QWidget {
    Q_OBJECT
public:
    explicit PermissionRowCard(bool current, QWidget *parent = nullptr);
    bool isCurrent() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_current;
};

// The permissions step's rows as they are on Linux: the microphone (granted while the sound
// server answers), Accessibility ("Allow…" switches assistive technologies on; where that fails,
// the row says where to turn them on) and pasting (XTest: nothing to ask for; where it is missing
// the row keeps the hotkeys' reason and says that dictation leaves its text on the clipboard).
// The first missing permission is the current row. Re-read on every change of the flow and made
// again only when what they say changes; when the current row moves on (or none is left), the rows
// change on a spring.
class OnboardingPermissionsView : public QWidget {
    Q_OBJECT
public:
    OnboardingPermissionsView(OnboardingFlow &flow, QWidget *parent = nullptr);

    // The row titles in order, for tests: granted titles for granted permissions.
    QStringList rowTitles() const;
    // Shown when switching assistive technologies on was refused.
    PermissionGuide *guide() const { return m_guide; }
    QHTransitionFrame *frame() const { return m_frame; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();

    // What the rows say; they are made again only when it changes.
    struct RowsShown {
        bool microphone;
        bool accessibility;
        bool pasting;
        QString pastingReason;
        bool accessibilityRefused;
        bool microphoneSettingsFailed;
        bool screenRecording;
        bool operator==(const RowsShown &) const = default;
    };

    OnboardingFlow &m_flow;
    QHTransitionFrame *m_frame;
    QVBoxLayout *m_rows;
    QHCollapsible *m_audioReveal = nullptr;
    std::optional<RowsShown> m_builtRows;
    // The current row's place (3: none left) as last built.
    std::optional<int> m_builtCurrent;
    bool m_accessibilityRefused = false;
    // "Open Settings…" started no settings program.
    bool m_microphoneSettingsFailed = false;
    // The press that just failed to start them: its hint is heard as it comes.
    bool m_sayMicrophoneFailure = false;
    PermissionGuide *m_guide;
};

} // namespace qh

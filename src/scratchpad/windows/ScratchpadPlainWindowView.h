#pragma once

#include "scratchpad/transforms_ui/ScratchpadVersionHistory.h"

#include <QPointer>
#include <QWidget>

namespace qh {

class ScratchpadAIService;
class ScratchpadTransformsBar;
class ScratchpadWindowController;

// A window's root view until the full window view (top bar, tabs, rail, content card) is plugged
// into the manager's content factory: the active tab's text view on a plain card, with the
// transforms bar and the version history under it. Tabs still open, close and switch through the window's keys. Main
// thread.
class ScratchpadPlainWindowView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadPlainWindowView)
public:
    // `editorView` gives a session's text view (see ScratchpadWindowController::EditorView).
    ScratchpadPlainWindowView(ScratchpadWindowController &controller, ScratchpadAIService *ai,
                              ScratchpadVersionHistoryButton::Load versions = {}, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    ScratchpadWindowController &m_controller;
    ScratchpadAIService *m_ai;
    ScratchpadVersionHistoryButton::Load m_versions;
    QPointer<QWidget> m_history;
    QPointer<QWidget> m_shown;
    QPointer<ScratchpadTransformsBar> m_bar;
};

} // namespace qh

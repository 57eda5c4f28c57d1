#pragma once

#include <QPointer>
#include <QWidget>

namespace qh {

class ScratchpadAIService;
class ScratchpadTransformsBar;
class ScratchpadWindowController;

// A window's root view until the full window view (top bar, tabs, rail, content card) is plugged
// into the manager's content factory: the active tab's text view on a plain card, with the
// transforms bar under it. Tabs still open, close and switch through the window's keys. Main
// thread.
class ScratchpadPlainWindowView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadPlainWindowView)
public:
    // `editorView` gives a session's text view (see ScratchpadWindowController::EditorView).
    ScratchpadPlainWindowView(ScratchpadWindowController &controller, ScratchpadAIService *ai, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    ScratchpadWindowController &m_controller;
    ScratchpadAIService *m_ai;
    QPointer<QWidget> m_shown;
    QPointer<ScratchpadTransformsBar> m_bar;
};

} // namespace qh

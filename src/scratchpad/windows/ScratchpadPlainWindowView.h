#pragma once

#include <QPointer>
#include <QWidget>

namespace qh {

class ScratchpadWindowController;

// A window's root view until the full window view (top bar, tabs, rail, content card) is plugged
// into the manager's content factory: the active tab's text view on a plain card, nothing else.
// Tabs still open, close and switch through the window's keys. Main thread.
class ScratchpadPlainWindowView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadPlainWindowView)
public:
    // `editorView` gives a session's text view (see ScratchpadWindowController::EditorView).
    explicit ScratchpadPlainWindowView(ScratchpadWindowController &controller, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    ScratchpadWindowController &m_controller;
    QPointer<QWidget> m_shown;
};

} // namespace qh

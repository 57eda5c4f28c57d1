#pragma once

#include "ui/scratchpad/views/ScratchpadViewServices.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace qh {

class QHFadePresence;
class ScratchpadBarSurface;
class ScratchpadCircleButton;
class ScratchpadCopyButton;
class ScratchpadEditorController;
class ScratchpadEditorView;
class ScratchpadFormattingBar;
class ScratchpadNoteFailureNotice;

// The shade over the editor while images are dragged over it: an icon and "Drop images to
// attach". It takes no mouse events, so the drop reaches the editor under it.
class ScratchpadDropOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit ScratchpadDropOverlay(QWidget *parent = nullptr);
    // What the shade stands over, as a picture of its size: shown through it blurred.
    void setBackdrop(const QImage &under);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QImage m_backdrop;
};

// The main area of a scratchpad window for its active tab: failure notices above the note's
// editor, and floating over the editor's bottom the history, "Delete note" and "Copy" buttons
// with the bar the rail's tools chose under them. Everything it shows comes from the session,
// the library and the window model; everything it does goes to them. One card per tab.
class ScratchpadContentCard final : public QWidget {
    Q_OBJECT
public:
    ScratchpadContentCard(ScratchpadSession *session, ScratchpadWindowModel *model, const ScratchpadViewServices &services,
                          QWidget *parent = nullptr);
    ~ScratchpadContentCard() override;

    ScratchpadSession *session() const { return m_session; }
    ScratchpadEditorView *editorView() const { return m_editorView; }
    ScratchpadCopyButton *copyButton() const { return m_copy; }
    ScratchpadCircleButton *deleteButton() const { return m_delete; }
    QWidget *historyButton() const { return m_history; }
    QWidget *bottomBar() const;
    ScratchpadFormattingBar *formattingBar() const { return m_formatting; }
    QList<ScratchpadNoteFailureNotice *> notices() const;
    ScratchpadDropOverlay *dropOverlay() const { return m_drop; }
    double controlsHeight() const { return m_controlsHeight; }

    // The limit on the transforms bar's height for an editor area H points high, and whether the
    // bar is compact there.
    static double transformsLimit(double editorHeight);
    static bool transformsCompact(double editorHeight) { return transformsLimit(editorHeight) < 100; }
    // The editor's extra bottom inset under a controls block this high.
    static double editorInset(double controlsHeight);

    // Takes a session's text view out of an editor view that is about to go.
    static void releaseTextView(QWidget *editorView, ScratchpadEditorController *editor);

    void confirmDelete();
    void deleteNote(const QUuid &noteID);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void followAppearance();
    void syncBar();
    void relayout();

    QPointer<ScratchpadSession> m_session;
    QPointer<ScratchpadWindowModel> m_model;
    ScratchpadViewServices m_services;
    QPointer<ScratchpadEditorController> m_editor;
    ScratchpadEditorView *m_editorView;
    QWidget *m_history = nullptr;
    ScratchpadCircleButton *m_delete;
    ScratchpadCopyButton *m_copy;
    ScratchpadNoteFailureNotice *m_deleteNotice = nullptr;
    ScratchpadNoteFailureNotice *m_saveNotice = nullptr;
    ScratchpadFormattingBar *m_formatting = nullptr;
    ScratchpadBarSurface *m_formattingSurface = nullptr;
    QWidget *m_transforms = nullptr;
    ScratchpadBarSurface *m_transformsSurface = nullptr;
    QScrollArea *m_transformsScroll = nullptr;
    bool m_transformsCompact = false;
    double m_transformsHeight = 0;
    ScratchpadDropOverlay *m_drop;
    QHFadePresence *m_dropPresence;
    double m_controlsHeight = 0;
};

} // namespace qh

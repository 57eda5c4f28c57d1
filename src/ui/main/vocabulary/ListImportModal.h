#pragma once

#include "ui/main/vocabulary/ListImportFlow.h"
#include "ui/main/vocabulary/VocabularyPageContext.h"

#include <QPointer>
#include <QWidget>

#include <utility>

class QSpacerItem;
class QVBoxLayout;

namespace qh {

class ListText;
class PageText;
class QHButton;
class QHFadePresence;
class QHMarkdownText;
class QHShadowBackdrop;
class QHStepProgress;
class QHTransitionFrame;

// The drawing above the import card's title: two sheets and an arrow (99 × 59).
class ListImportIllustration : public QWidget {
    Q_OBJECT
public:
    explicit ListImportIllustration(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {99, 59}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The upload step: the drop area (click, Ctrl+O or a dropped file), the reading line and the
// error. The drop area's border turns destructiveBorder while an error shows.
class ListImportUploadStep : public QWidget {
    Q_OBJECT
public:
    ListImportUploadStep(ListImportFlow *flow, QWidget *parent = nullptr);

    QWidget *dropArea() const { return m_area; }
    PageText *errorLine() const { return m_error; }
    QString statusText() const;
    // Opens the file dialog for the flow's kind.
    void openFileChooser();
    // A drop of these URLs: the first local file goes to the flow; false for none.
    bool dropUrls(const QList<QUrl> &urls);
    // The path of the first local file among dropped URLs.
    static std::optional<QString> firstFile(const QList<QUrl> &urls);
    void setDragging(bool dragging);
    bool isDragging() const { return m_dragging; }

private:
    ListImportFlow *m_flow;
    QWidget *m_area;
    PageText *m_error;
    QHFadePresence *m_errorPresence;
    bool m_dragging = false;
    friend class ListImportDropArea;
};

// The review: summary, counts, the rows that will be added, the note, an add error and the
// buttons; or, when nothing is new, the sentence and Done.
class ListImportPreviewStep : public QWidget {
    Q_OBJECT
public:
    ListImportPreviewStep(ListImportFlow *flow, QUndoStack *undoStack, std::function<void()> onClose,
                          QWidget *parent = nullptr);

    PageText *summary() const { return m_summary; }
    QHButton *addButton() const { return m_add; }
    QHButton *doneButton() const { return m_done; }
    QHButton *chooseAnotherButton() const { return m_another; }
    QStringList countLabels() const { return m_counts; }
    QString note() const { return m_note; }
    QString errorText() const { return m_errorText; }

private:
    PageText *m_summary = nullptr;
    QHButton *m_add = nullptr;
    QHButton *m_done = nullptr;
    QHButton *m_another = nullptr;
    QStringList m_counts;
    QString m_note;
    QString m_errorText;
};

// The import card over the window: step progress, illustration, the step's title, its content
// and, on the upload step, the format line. It owns one flow for its presentation; leaving the
// screen stops a read (an add still finishes). Escape asks the window to close it.
class ListImportModal : public QWidget {
    Q_OBJECT
public:
    ListImportModal(ListImportKind kind, const VocabularyPageContext &context, std::function<void()> onClose,
                    QWidget *parent = nullptr, ListImportFlow::Reader reader = {});
    ~ListImportModal() override;

    ListImportFlow *flow() const { return m_flow; }
    QHMarkdownText *title() const { return m_title; }
    QHStepProgress *stepProgress() const { return m_progress; }
    QWidget *stepView() const { return m_step; }
    // Where the step's title and content are shown; a new step cross-fades in it.
    QHTransitionFrame *stage() const { return m_stage; }
    PageText *formatLine() const { return m_format; }
    // The card's size for the area it is offered.
    static QSize cardSize(const QSize &area, int naturalHeight);

    QSize sizeHint() const override;
    // The card's size follows the area it is offered, not its width alone.
    bool hasHeightForWidth() const override { return false; }

Q_SIGNALS:
    // A new step was announced to assistive technology (not on first show).
    void announced(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildStep();
    // Gives the focus to the step `view` shows.
    void focusStep(QWidget *view, Qt::FocusReason reason);
    void fitColumn();
    void fitCard();
    // In a card shorter than its column, the outer gaps and then the illustration give way so
    // that the step keeps its height.
    void squeezeColumn();

    VocabularyPageContext m_context;
    std::function<void()> m_onClose;
    QPointer<ListImportFlow> m_flow;
    QVBoxLayout *m_column;
    QHStepProgress *m_progress;
    QHTransitionFrame *m_stage;
    QWidget *m_illustration;
    QSpacerItem *m_aboveIllustration;
    QHMarkdownText *m_title = nullptr;
    QPointer<QWidget> m_step;
    PageText *m_format;
    QPointer<QHShadowBackdrop> m_shadow;
    ListImportFlow::Step m_shownStep = ListImportFlow::Step::upload;
    // The reason the last step's control was given the focus: the keyboard's keeps its ring on.
    Qt::FocusReason m_handOver = Qt::OtherFocusReason;
};

// The card the pages ask the window for.
PageCard listImportCard(ListImportKind kind, const VocabularyPageContext &context);

} // namespace qh

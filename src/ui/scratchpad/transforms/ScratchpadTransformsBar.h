#pragma once

#include "scratchpad/notes/ScratchpadPorts.h"
#include "scratchpad/notes/ScratchpadTransformsModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QTextEdit;
class QStackedLayout;
class QVBoxLayout;

namespace qh {

class ScratchpadAIService;
class ScratchpadTransformDetails;
class ScratchpadTransformProgress;

// The compact bar's popover, drawn over the whole window above its disclosure button: a band
// above the button that closes it on a click, and the card (ScratchpadTransformsGeometry::
// popoverFrame) holding the details. Escape inside closes it. Follows window resizes.
// The layer takes clicks only in the band and on the card itself; the card's look and shadow are
// painted by a sibling under it that takes none, so the shadow never swallows a click.
class ScratchpadDisclosureLayer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadDisclosureLayer)
public:
    ScratchpadDisclosureLayer(QWidget *window, QWidget *anchor, QWidget *content, std::function<void()> close);
    ~ScratchpadDisclosureLayer() override;
    QRectF cardFrame() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_look;
    QWidget *m_card;
    std::function<void()> m_close;
};

// The AI transforms under a note: the note's suggestions and the last answer (in the bar, or in
// the compact bar's popover), a follow-up field with its send button, and, while a transform
// runs, the progress row with its stop control. Without an AI service address it only says that
// transforms are unavailable. A view over the session's transforms model; it asks for the note's
// suggestions when it is made and whenever the tab shows another note. Main thread.
class ScratchpadTransformsBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScratchpadTransformsBar)
public:
    // Puts a text on the clipboard for the user; false when the clipboard did not take it.
    using CopyText = std::function<bool(const QString &)>;

    ScratchpadTransformsBar(ScratchpadSessionPort *session, ScratchpadAIService *ai, bool compact, CopyText copyText,
                            QWidget *parent = nullptr);
    ~ScratchpadTransformsBar() override;

    // Once a copy went onto the clipboard the window shows "Copied to clipboard".
    std::function<void(const QString &, bool isError)> showNotice;
    // Gives the keyboard back to the note (Escape in the field).
    std::function<void()> focusNote;

    bool transformsAvailable() const;
    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);
    bool showsDetails() const { return m_showsDetails; }
    void setShowsDetails(bool shows);

    // For tests and pictures.
    QTextEdit *field() const { return m_field; }
    QWidget *sendButton() const { return m_send; }
    QWidget *disclosureButton() const { return m_disclosure; }
    ScratchpadTransformProgress *progress() const { return m_progress; }
    ScratchpadTransformDetails *details() const { return m_details; }
    ScratchpadDisclosureLayer *popover() const { return m_popover; }

    void submit();
    void stop();
    void copy(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    void buildContent();
    void applyLook();
    void refresh();
    void loadSuggestions();
    void reachabilityChanged();
    void fitField();
    // Puts a text in the field, each of its lines on the style's line box.
    void setFieldText(const QString &text);
    // The keyboard of a part of the bar that goes (the answer card) comes here.
    void takeKeyboard(Qt::FocusReason reason);

    QPointer<ScratchpadSessionPort> m_session;
    QPointer<ScratchpadTransformsModel> m_transforms;
    ScratchpadAIService *m_ai;
    CopyText m_copyText;
    bool m_compact;
    // What the bar was built for: whether transforms could be sent, and the reason they could not.
    bool m_builtAvailable = false;
    QString m_builtReason;
    bool m_showsDetails = false;
    bool m_wasWorking = false;
    std::optional<ScratchpadTransformsModel::Answer> m_lastAnswer;
    QVBoxLayout *m_layout = nullptr;
    ScratchpadTransformDetails *m_details = nullptr;
    QWidget *m_separator = nullptr;
    QWidget *m_inputRow = nullptr;
    QWidget *m_disclosure = nullptr;
    QTextEdit *m_field = nullptr;
    QWidget *m_hint = nullptr;
    QWidget *m_send = nullptr;
    ScratchpadTransformProgress *m_progress = nullptr;
    QPointer<ScratchpadDisclosureLayer> m_popover;
};

} // namespace qh

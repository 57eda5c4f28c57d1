#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAbstractButton>
#include <QTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QKeyEvent;
class QLabel;

namespace qh {

class QHAnimator;
class QHHoverTracker;
class QHIconButton;

// The editor inside the question field: every key press goes through the field's routing first.
// Plain text only, in the field's text style, its lines that style's line box apart.
class AskInputEditor final : public QTextEdit {
    Q_OBJECT
public:
    explicit AskInputEditor(const QHTextStyle &style, QWidget *parent = nullptr);
    std::function<bool(QKeyEvent *)> route;
    double lineHeight() const { return m_style.lineBoxHeight(); }
    // How far below the top of its line box the editor's first line stands: each line is drawn
    // at the top of its line and the rest of the line box follows it.
    double lineShift() const { return m_style.textShift(); }
    // The text put in whole, its lines the editor's height; not an edit the undo history keeps.
    void setPlainText(const QString &text);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fixLineHeights();

    // A Tab the route already saw and left to the editor.
    bool m_tabRouted = false;

    const QHTextStyle &m_style;
};

// The rounded, growing field a question about meetings is typed in: one line high, growing with
// its text up to five lines (six in the page look) and then scrolling. Return sends, Shift+Return
// breaks the line, and the trailing end holds the send button, or the stop button while an
// answer streams. The owner may put a view before the text (leading) and after it (accessory).
// The field keeps only its hover state; everything the user does is a signal or a hook.
// Main thread.
class AskInputField final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AskInputField)

public:
    enum class Style { standard, page };
    // The room the field keeps on every side of its rounded shape for the focus halo; its
    // holders measure their spacing from the shape, not from this room.
    static constexpr double haloRoom = 3;

    // A selection as UTF-16 ranges (start, length); an insertion point is an empty range.
    using Ranges = std::vector<std::pair<int, int>>;
    struct Edit {
        QString text;
        int caret = 0;
        bool operator==(const Edit &) const = default;
    };
    // Replaces the selected range (the first of several; the end of the text without one) by a
    // line break and puts the caret just after it.
    static Edit insertLineBreak(const QString &text, const std::optional<Ranges> &selection);

    // The keys the owner sees first: arrows, Tab, Return, Escape and both delete keys.
    static bool isRoutedKey(int key);
    enum class KeyOutcome { handledByOwner, lineBreak, submit, exit, loseFocus, platform };
    static KeyOutcome routeKey(int key, Qt::KeyboardModifiers modifiers, bool ownerHandled, bool hasExit);

    // Nothing to send: the trimmed text is empty and an empty question is not allowed.
    static bool isSubmitDisabled(const QString &text, bool canSubmitEmpty);
    enum class Controls { none, stop, send };
    static Controls controlsFor(bool isEnabled, bool isAnswering, Style style, bool submitDisabled);

    static const QHTextStyle &textStyle(Style style);
    static int maxLines(Style style) { return style == Style::standard ? 5 : 6; }

    // How the border and the halo cross-fade when the focus or the hover changes.
    static QHAnimation focusAnimation(Style style);

    AskInputField(const QString &placeholder, Style style, QWidget *parent = nullptr,
                  const Clock &clock = SystemClock::monotonic());
    ~AskInputField() override;

    QString text() const;
    void setText(const QString &text);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &placeholder);
    Style style() const { return m_style; }
    bool isInputEnabled() const { return m_enabled; }
    void setInputEnabled(bool enabled);
    bool isAnswering() const { return m_answering; }
    void setAnswering(bool answering);
    bool canSubmitEmpty() const { return m_canSubmitEmpty; }
    void setCanSubmitEmpty(bool can);
    // Replaces the view before the text (none removes it); the field takes ownership.
    void setLeading(QWidget *leading);
    // Replaces the view after the text (none removes it); the field takes ownership.
    void setAccessory(QWidget *accessory);
    QWidget *accessory() const { return m_accessory; }

    // The owner's first look at the routed keys; true: handled.
    std::function<bool(QKeyEvent *)> onKey;
    // Escape when the owner's onKey did not take it; unset: the field gives up the focus.
    std::function<void()> onExit;

    bool isFocused() const;
    void setFocused(bool focused);
    bool isHovered() const;
    // Whether a point (in the field's own coordinates) lies on its rounded shape.
    bool isInShape(const QPoint &position) const;
    // 0 to 1 as the focused look and the hovered look come in (the halo, the border's colour).
    QHAnimator *focusLook() const { return m_focusLook; }
    QHAnimator *hoverLook() const { return m_hoverLook; }
    Controls controls() const;
    AskInputEditor *editor() const { return m_editor; }
    QHIconButton *sendButton() const { return m_send; }
    QAbstractButton *stopButton() const { return m_stop; }
    // The field's lines of text as it would show them now (1 up to maxLines()).
    int visibleLines() const;
    // Places the parts again (after the owner showed or hid its leading or accessory view).
    void relayout();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString &text);
    void submitted();
    void stopRequested();
    void focusChanged(bool focused);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    void refreshControls();
    void applyColours();
    int textLines(int width) const;
    // The text's width in a field `fieldWidth` wide.
    int editorWidthAt(int fieldWidth) const;
    int editorHeight(int width) const;

    QString m_placeholder;
    Style m_style;
    bool m_enabled = true;
    bool m_answering = false;
    bool m_canSubmitEmpty = false;
    AskInputEditor *m_editor;
    QHIconButton *m_send;
    QAbstractButton *m_stop;
    QLabel *m_hint = nullptr;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_accessory;
    QHHoverTracker *m_hover;
    QHAnimator *m_focusLook;
    QHAnimator *m_hoverLook;
    bool m_reportedFocus = false; // what focusChanged last said
};

} // namespace qh

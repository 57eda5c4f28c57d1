#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace qh {

class QHAnimator;
class QHHoverTracker;
class QHIconButton;

// The fold control of a section heading: a chevron (right while folded, down while expanded,
// turning between) and, unless an editable title stands beside it, the heading text or a
// ready-made title widget. Reads as a button named by the title with the fold state as value.
// Not a kit control: a turning chevron with the heading (or a widget) beside it, read with the fold
// state as value.
class SummaryFoldButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SummaryFoldButton(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    void setTitle(const QString &title);
    void setShowsTitle(bool shows);
    void setStaticTitle(QWidget *title);
    void setFolded(bool folded);
    bool isFolded() const { return m_folded; }
    // 0 pointing right, 1 pointing down.
    double turn() const;
    QHAnimator *turnAnimator() const { return m_turn; }
    QString accessibleLabel() const;
    QString accessibleValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double titleLeft() const;
    QRectF titleRect(double width) const;
    // Tells a reader of a new label (it was `before`).
    void labelMayHaveChanged(const QString &before);

    QString m_title;
    bool m_showsTitle = true;
    bool m_folded = false;
    QPointer<QWidget> m_static;
    QHAnimator *m_turn;
    class QHHoverFill *m_fill;
};

// The heading of a summary section: fold control, optional editable title, an accessory (a
// topic's time pill), and a copy control that shows while the pointer is over the heading or the
// control holds the keyboard.
// Right-click offers "Copy Section" whether or not the copy control shows. Folding belongs to
// the owner: the heading reflects setFolded() and reports presses.
class SummaryHeading final : public QWidget {
    Q_OBJECT
public:
    explicit SummaryHeading(const QString &title, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    void setTitle(const QString &title);
    // The heading's editor (it takes the title's place); null removes it.
    void setEditableTitle(QWidget *editor);
    // A title widget shown inside the fold control instead of the plain text.
    void setStaticTitle(QWidget *title);
    void setAccessory(QWidget *accessory);
    void setFolded(bool folded);
    bool isFolded() const;

    SummaryFoldButton *foldButton() const { return m_fold; }
    QHIconButton *copyButton() const { return m_copy; }
    bool copyShows() const;
    QHHoverTracker *hoverTracker() const { return m_hover; }

Q_SIGNALS:
    void toggleRequested();
    void copyRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void updateCopy();

    SummaryFoldButton *m_fold;
    QHBoxLayout *m_row;
    QPointer<QWidget> m_editor;
    QPointer<QWidget> m_accessory;
    QHIconButton *m_copy;
    QHHoverTracker *m_hover;
};

// One row of a section: its content across the full width, 12 points in from each side, on a
// soft rounded highlight while the pointer is over it.
class SummaryRow final : public QWidget {
    Q_OBJECT
public:
    explicit SummaryRow(QWidget *content, QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());

    QWidget *content() const { return m_content; }
    bool isHovered() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
    QHHoverTracker *m_hover;
};

// The mark in front of a bullet: a dot at the first level (and for any depth below it), a small
// square deeper down. 16 points wide, one prose line high, hidden from assistive technology.
class SummaryBulletMarker final : public QWidget {
    Q_OBJECT
public:
    explicit SummaryBulletMarker(int depth, QWidget *parent = nullptr);

    int depth() const { return m_depth; }
    bool drawsSquare() const { return m_depth > 1; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_depth;
};

// What the AI added to one of the user's own notes: muted text, 12 points in, with a thin accent
// bar along its leading edge, 4 points below what precedes it. The wrapper owns the content.
class AIAdditionStyle final : public QWidget {
    Q_OBJECT
public:
    explicit AIAdditionStyle(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // The muted colour the content's text is drawn in.
    static const QHColorValue &textColor() { return QHColor::neutral500; }
    static constexpr double barWidth = 1.5;
    static constexpr int leadingPadding = 12;
    static constexpr int topPadding = 4;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
};

// Outside text in one text style and colour token, wrapping, optionally cut to a few lines, read
// as static text. Optionally struck through (a done task).
class SummaryLabel final : public QWidget {
    Q_OBJECT
public:
    SummaryLabel(const QString &text, const QHTextStyle &style, const QHColorValue &color, int maxLines = 0, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void setStruck(bool struck);
    void setMinimumTextWidth(int width) { m_minimumWidth = width; updateGeometry(); }
    // Lets the pointer select the text (Ctrl+A all of it); Ctrl+C hands the selection to `copy`.
    void setSelectable(std::function<void(const QString &)> copy);
    QString selectedText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // The place in the text nearest a point of the lines shown.
    int positionAt(const QPointF &point) const;
    void paintSelection(QPainter &painter);

    std::function<void(const QString &)> m_copy;
    int m_anchor = -1;
    int m_cursor = -1;
    QString m_text;
    QHTextStyle m_style;
    const QHColorValue &m_color;
    int m_maxLines;
    int m_minimumWidth = 0;
    bool m_struck = false;
};

} // namespace qh

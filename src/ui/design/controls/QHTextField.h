#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"

#include <QWidget>

#include <optional>

class QLineEdit;

namespace qh {

class QHAnimator;
class QHHoverTracker;

// The border of the design system's input boxes: 1 px neutral300 at rest, 2 px neutral500 while
// focused or hovered, 2 px destructive in the error state whatever else holds. `activeAmount`
// blends rest into active.
struct QHInputBorder {
    QColor color;
    double width;
    static QHInputBorder of(QHAppearance appearance, bool error, double activeAmount);
};

// Paints an input box (shadeWhite, corner radius 8) with its border stroked inside its edge.
void paintInputBox(QPainter &painter, const QRectF &box, QHAppearance appearance, const QHInputBorder &border);

// A single-line input: a 36-px rounded box with an optional leading icon and a placeholder. The
// border is the only focus indication. The label is never drawn; it names the field for
// assistive technology. Return emits submitted() and leaves the text alone.
class QHTextField : public QWidget {
    Q_OBJECT
public:
    QHTextField(const QString &label, const QString &placeholder, QWidget *parent = nullptr);

    ~QHTextField() override;

    QString text() const;
    void setText(const QString &text);
    std::optional<QHIconName> icon() const { return m_icon; }
    void setIcon(std::optional<QHIconName> icon);
    bool isError() const { return m_error; }
    void setError(bool error);
    QLineEdit *editor() const { return m_editor; }

    // Focus as the caller sees it: true moves keyboard focus into the field.
    bool isFocused() const;
    void setFocused(bool focused);
    bool isHovered() const;
    bool isActive() const { return isFocused() || isHovered(); }
    QHInputBorder border() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString &text);
    void submitted();
    void focusChanged(bool focused);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateActive();
    void layoutEditor();
    void applyLook();

    QLineEdit *m_editor;
    std::optional<QHIconName> m_icon;
    bool m_error = false;
    bool m_reportedFocus = false; // what focusChanged last said
    QHHoverTracker *m_hover;
    QHAnimator *m_active;
    QHAppearance m_appliedLook = QHAppearance::light;
    bool m_lookApplied = false;
};

} // namespace qh

#pragma once

#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/tokens/QHIcon.h"

#include <QVariant>
#include <QWidget>

#include <optional>

namespace qh {

class QHAnimator;
class QHPopoverAnchor;

// The design system's dropdown select: a 36-point control showing the selected option that opens
// a menu of choice rows anchored to itself. Choosing a row closes the menu, then writes the
// option's value. It needs an overlay host above it for its menu.
class QHMenuSelect final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHMenuSelect)
public:
    struct Option {
        QVariant value;
        QString title;
        std::optional<QHIconName> icon;
    };

    static constexpr double controlHeight = 36;

    QHMenuSelect(QString label, QList<Option> options, std::optional<double> width = std::nullopt,
                 std::optional<double> menuWidth = std::nullopt,
                 QHPopoverAlignment alignment = QHPopoverAlignment::Leading, QWidget *parent = nullptr);
    ~QHMenuSelect() override;

    const QString &label() const { return m_label; }
    const QList<Option> &options() const { return m_options; }
    // Options that are known only later (a server's list); the selection is kept as it is.
    void setOptions(QList<Option> options);
    const QVariant &selection() const { return m_selection; }
    void setSelection(const QVariant &value);
    // The first option whose value is the selection; none when no option matches.
    const Option *currentOption() const;
    // One choice row per option, keyed by its value's text (a value's hash could collide; a value
    // two options share, or one with no text, gets a suffix until its key is unique).
    QList<QHMenuItem> menuItems();

    bool isOpen() const;
    void setOpen(bool open);
    bool isHovered() const { return m_hovered; }
    // The chevron's turn as drawn now, in degrees: 0 closed, −180 open. Opening and closing turn
    // it, and move the fill and border to their open look, over 0.2 s; hovering follows at once.
    double chevronRotation() const;

    QSize sizeHint() const override;
    // Whether the current option's title is cut to fit the control as it is now; while it is,
    // the full title is the control's tooltip (it is always its accessible value).
    bool isTitleElided() const;
    // The owner's tooltip (why the select is disabled, say). While it is set it is the tooltip,
    // cut title or not; empty gives the tooltip back to the cut title.
    void setOwnerTooltip(const QString &text);
    const QString &ownerTooltip() const { return m_ownerTooltip; }

Q_SIGNALS:
    // Each choice, also of the option already selected.
    void selectionChosen(const QVariant &value);
    void selectionChanged(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double titleWidth() const;
    void syncTooltip();

    QString m_label;
    QList<Option> m_options;
    std::optional<double> m_width;
    QVariant m_selection;
    QString m_ownerTooltip;
    QHPopoverAnchor *m_anchor;
    bool m_hovered = false;
    bool m_pressed = false;
    QHAnimator *m_openMotion;
    QHAnimator *m_hoverMotion;
};

} // namespace qh

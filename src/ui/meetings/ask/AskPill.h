#pragma once

#include "ui/design/QHIcon.h"

#include <QAbstractButton>

#include <optional>

namespace qh {

class QHHoverTracker;

// A capsule button of the ask bar (skill chips, "Past chats", "Skills"): one line of text in the
// pill text style with an optional icon before or after it, padded 12 on each side, at a height
// the caller picks. Text and fill brighten while hovered.
class AskPill final : public QAbstractButton {
    Q_OBJECT
public:
    enum class IconSide { leading, trailing };

    AskPill(const QString &text, double height, std::optional<QHIconName> icon = std::nullopt,
            IconSide side = IconSide::trailing, QWidget *parent = nullptr);

    double pillHeight() const { return m_height; }
    bool isHovered() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    double m_height;
    std::optional<QHIconName> m_icon;
    IconSide m_side;
    QHHoverTracker *m_hover;
};

} // namespace qh

#pragma once

#include <QHash>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace qh {

// What a widget tooltip points at.
enum class WidgetTooltipTarget { pill, scratchpadButton };

// Where the targets stand, in the panel's coordinates; a later report for a target replaces the
// earlier one.
struct WidgetTooltipTargets {
    QHash<WidgetTooltipTarget, QRectF> bounds;
    void report(WidgetTooltipTarget target, const QRectF &rect) { bounds.insert(target, rect); }
    void merge(const WidgetTooltipTargets &later)
    {
        for (auto it = later.bounds.cbegin(); it != later.bounds.cend(); ++it)
            bounds.insert(it.key(), it.value());
    }
    bool operator==(const WidgetTooltipTargets &) const = default;
};

// Where the pointer is; a hover change of one region sets only its flag.
struct WidgetHoverRegions {
    bool overPill = false;
    bool overScratchpadButton = false;
    bool operator==(const WidgetHoverRegions &) const = default;
};

// The widget's own tooltip bubble: the text (and its shortcut in bold) on one line, an optional
// dimmer hint below, on a black rounded rectangle. Never wraps or truncates; hidden from
// assistive technologies (the controls carry their own labels).
class WidgetTooltip : public QWidget {
    Q_OBJECT
public:
    explicit WidgetTooltip(QWidget *parent = nullptr);
    void setContent(const QString &text, const std::optional<QString> &shortcut = std::nullopt,
                    const std::optional<QString> &hint = std::nullopt);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    std::optional<QString> m_shortcut;
    std::optional<QString> m_hint;
};

} // namespace qh

#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"

#include <QWidget>

#include <optional>

namespace qh {

// A short tag 22 high: an optional 12-point icon, 4 apart from the text (captionMedium, one line,
// never truncated), 8 of padding each side, on a rounded rectangle of radius 6. Assistive
// technologies read its text.
class QHBadge : public QWidget {
    Q_OBJECT
public:
    enum class Variant { dark, brand, brandLight, light, success, warning, destructive };
    // Every badge is this tall, whatever its text.
    static constexpr double badgeHeight = 22;
    // The ink (text and icon) and fill of a variant in a look.
    static QColor ink(Variant variant, QHAppearance appearance);
    static QColor fill(Variant variant, QHAppearance appearance);
    // The badge for a view that paints its rows itself (no widget per row): its size, and the
    // badge drawn with its top-left corner at `topLeft`.
    static QSizeF sizeFor(const QString &text, std::optional<QHIconName> icon = std::nullopt);
    static void paint(QPainter &painter, const QPointF &topLeft, const QString &text, Variant variant,
                      std::optional<QHIconName> icon, QHAppearance appearance);

    QHBadge(const QString &text, Variant variant, std::optional<QHIconName> icon = std::nullopt,
            QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    Variant variant() const { return m_variant; }
    void setVariant(Variant variant);
    std::optional<QHIconName> icon() const { return m_icon; }
    void setIcon(std::optional<QHIconName> icon);

    // Where the icon and the text go (widget coordinates); the icon rectangle is empty without one.
    QRectF iconRect() const;
    QRectF textRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed();

    QString m_text;
    Variant m_variant;
    std::optional<QHIconName> m_icon;
};

// A red pill with a number (the locale's integer format, every digit shown), at least 18 × 18 so
// that one or two digits make a round mark. Assistive technologies read "Needs attention".
class QHCountBadge : public QWidget {
    Q_OBJECT
public:
    explicit QHCountBadge(qint64 count = 0, QWidget *parent = nullptr);

    qint64 count() const { return m_count; }
    void setCount(qint64 count);
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_count;
};

// One key of the keyboard: the label (keycapLabel) on a face at least 22 × 22 with 8 of padding
// each side, bordered with keycapEdge, over a 2-point keycapDrop band below it. Never compressed.
// Assistive technologies read the label.
class QHKeycap : public QWidget {
    Q_OBJECT
public:
    explicit QHKeycap(const QString &label, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    // The key's face; the drop band lies 2 below it.
    QRectF faceRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
};

} // namespace qh

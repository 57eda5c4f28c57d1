#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace qh {

class QHNoticeAnnouncement;

// A 1-pixel hairline in the `border` colour, as wide as its container offers. Hidden from
// assistive technologies.
class QHDivider : public QWidget {
    Q_OBJECT
public:
    explicit QHDivider(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(1, 1); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The same hairline, 1 pixel wide and as high as its container offers.
class QHVerticalDivider : public QWidget {
    Q_OBJECT
public:
    explicit QHVerticalDivider(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(1, 1); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A rounded panel around one content widget, inset by `padding`; the content takes the full
// width. `tertiary` is filled with backgroundTertiary; `outlined` with background and a 1-pixel
// border inside its edge.
class QHCard : public QWidget {
    Q_OBJECT
public:
    enum class Style { tertiary, outlined };

    QHCard(Style style, double padding, double radius, QWidget *content = nullptr, QWidget *parent = nullptr);

    Style style() const { return m_style; }
    QWidget *content() const { return m_content; }
    void setContent(QWidget *content);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
    double m_padding;
    double m_radius;
    QPointer<QWidget> m_content;
};

// A tinted notice: the tone's icon, a text that wraps to every line it needs, and an optional
// accessory (a button, say) at the top of the row. Assistive technologies get one element.
class QHCallout : public QWidget {
    Q_OBJECT
public:
    enum class Tone { warning, info, destructive };
    static const QHColorValue &toneColor(Tone tone);
    static QHIconName defaultIcon(Tone tone);

    QHCallout(Tone tone, std::optional<QHIconName> icon, const QString &text, QWidget *accessory = nullptr,
              QWidget *parent = nullptr);

    Tone tone() const { return m_tone; }
    QHIconName icon() const;
    QString text() const { return m_text; }
    void setText(const QString &text);
    QWidget *accessory() const { return m_accessory; }

    // Where the parts go at a width (widget coordinates).
    struct Layout {
        QRectF icon;
        QRectF text;
        QRectF accessory;
        double height = 0;
    };
    Layout layoutFor(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Tone m_tone;
    std::optional<QHIconName> m_icon;
    QString m_text;
    QHNoticeAnnouncement *m_announcement = nullptr;
    QPointer<QWidget> m_accessory;
};

// A centred icon badge, title, optional message and optional action, for a page or list with
// nothing to show.
class QHEmptyState : public QWidget {
    Q_OBJECT
public:
    QHEmptyState(QHIconName icon, const QString &title, const std::optional<QString> &message = std::nullopt,
                 QWidget *action = nullptr, QWidget *parent = nullptr);

    QHIconName icon() const { return m_icon; }
    QString title() const { return m_title; }
    std::optional<QString> message() const { return m_message; }
    QWidget *action() const { return m_action; }

    struct Layout {
        QRectF badge;
        QRectF title;
        QRectF message; // empty without a message
        QRectF action;  // empty without an action
        double height = 0;
    };
    Layout layoutFor(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QHIconName m_icon;
    QString m_title;
    std::optional<QString> m_message;
    QPointer<QWidget> m_action;
};

} // namespace qh

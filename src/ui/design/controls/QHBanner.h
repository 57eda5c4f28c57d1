#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

namespace qh {

class QHHoverTracker;

enum class QHBannerTone { attention, error, neutral };

// The colours of one tone: box fill, edge (leading bar and border), icon and message, detail.
struct QHBannerColors {
    QColor fill;
    QColor edge;
    QColor message;
    QColor detail;
    static QHBannerColors of(QHBannerTone tone, QHAppearance appearance);
};

// A full-width message strip: a rounded box with a 6-px bar in the tone's edge colour on its
// leading side, an optional 16-px icon, the message (wrapping, never cut) with an optional
// detail line under it, and an optional trailing accessory (usually QHBannerButtons). It holds
// no state; assistive technology reads message, detail and accessory together.
class QHBanner : public QWidget {
    Q_OBJECT
public:
    QHBanner(QHBannerTone tone, std::optional<QHIconName> icon, const QString &message,
             const std::optional<QString> &detail = std::nullopt, QWidget *accessory = nullptr, QWidget *parent = nullptr);

    QHBannerTone tone() const { return m_tone; }
    const QString &message() const { return m_message; }
    const std::optional<QString> &detail() const { return m_detail; }
    // A detail line that follows a running value (a download's sizes) without rebuilding the
    // banner and its accessory.
    void setDetail(const std::optional<QString> &detail);
    // Likewise a message that carries a running value (a download's percentage).
    void setMessage(const QString &message);
    QWidget *accessory() const { return m_accessory; }
    // Where the text column sits, in the banner's coordinates.
    QRect textRect() const;
    QRect iconRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBannerTone m_tone;
    std::optional<QHIconName> m_icon;
    QString m_message;
    std::optional<QString> m_detail;
    QWidget *m_iconView = nullptr;
    QWidget *m_text;
    QWidget *m_accessory;
};

// A light button with dark text for a banner's accessory, the same in both looks: 28 px high,
// never wrapping, at 0.8 opacity at rest and 1 when hovered or pressed, 0.5 disabled; focused
// from the keyboard it wears the kit's focus ring. Its small shadow falls outside its own
// bounds, so the banner it stands in draws it (at the button's opacity); only the rounded box
// takes clicks, hovers and shows the pointing hand.
class QHBannerButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit QHBannerButton(const QString &title, QWidget *parent = nullptr);

    bool isHovered() const;
    double opacity() const;
    // Focused from the keyboard (Tab, a shortcut): the ring shows where the focus is.
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Repaints the shadow around the button: only its reach when the opacity changed, the whole
    // banner when the button came, went or moved.
    void refreshShadow(bool whole);

    QHHoverTracker *m_hover;
    bool m_keyboardFocus = false;
};

} // namespace qh

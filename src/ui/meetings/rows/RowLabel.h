#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QWidget>

namespace qh {

// One line of outside text (titles, names) in a text style and colour token, elided at the
// trailing edge; drawn as plain text whatever it contains.
class RowLabel : public QWidget {
    Q_OBJECT
public:
    RowLabel(QString text, const QHTextStyle &style, const QHColorValue &color, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    const QHTextStyle &textStyle() const { return m_style; }
    void setText(const QString &text);
    void setColor(const QHColorValue &color);
    // A colour `amount` of the way from `from` to `to` (a highlight on its way in or out).
    void setColor(const QHColorValue &from, const QHColorValue &to, double amount);
    void setOpacity(double opacity);
    // Struck through; `spokenAs` is what the line's name must say of the stroke (a declined
    // attendee's "declined"), held to that by the screens' reading check.
    void setStrikeOut(bool strike, const QString &spokenAs = {});

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QHTextStyle m_style;
    const QHColorValue *m_color;
    const QHColorValue *m_towards = nullptr;
    double m_amount = 0;
    double m_opacity = 1;
    bool m_strike = false;
    QString m_strikeSpokenAs;
};

} // namespace qh

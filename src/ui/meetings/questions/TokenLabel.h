#pragma once

#include "ui/design/tokens/QHColor.h"

#include <QLabel>

namespace qh {

// A plain-text label whose colour is a design token, resolved for the look of the window it is
// drawn in (a colour resolved when the label is made would keep the look of that moment).
class TokenLabel final : public QLabel {
    Q_OBJECT
public:
    TokenLabel(const QString &text, const QHColorValue &color, QWidget *parent = nullptr);
    void setColor(const QHColorValue &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QHColorValue *m_color;
};

} // namespace qh

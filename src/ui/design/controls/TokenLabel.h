#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QLabel>

class QAccessibleInterface;

namespace qh {

// The heading-role interface of a plain label: its text (or the name its owner gives) under the
// heading role. For a label class whose instances may be headings; plain ones keep Qt's own.
QAccessibleInterface *headingLabelAccessible(QLabel *label);

// A plain-text label whose colour is a design token, resolved for the look of the window it is
// drawn in (a colour resolved when the label is made would keep the look of that moment).
class TokenLabel final : public QLabel {
    Q_OBJECT
public:
    TokenLabel(const QString &text, const QHColorValue &color, QWidget *parent = nullptr);
    void setColor(const QHColorValue &color);
    // The style's font, and a line at least as tall as its line box (inside the margins), the
    // text centred in it: a plain label would take only the font's height.
    void setTextStyle(const QHTextStyle &style);
    // Read as a heading by assistive technologies (set before the label is first shown).
    void setHeading(bool heading);
    bool isHeading() const { return m_heading; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int atLeast(int height) const;

    const QHColorValue *m_color;
    int m_lineBox = 0;
    bool m_heading = false;
};

} // namespace qh

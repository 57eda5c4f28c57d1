#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QWidget>

#include <optional>

namespace qh {

// A wrapped text in a text style, colour token and alignment; assistive technology reads it as
// static text or, marked so, as a heading.
class PageText : public QWidget {
    Q_OBJECT
public:
    PageText(const QString &text, const QHTextStyle &style, const QHColorValue &color,
             Qt::Alignment alignment = Qt::AlignLeft, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const QHColorValue &color);
    const QHColorValue &color() const { return *m_color; }
    void setHeading(bool heading) { m_heading = heading; }
    // At most this many lines, the last ending in an ellipsis when text is left out (negative: all).
    void setMaxLines(int lines);
    QStringList visibleLines() const;
    bool isHeading() const { return m_heading; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_maxLines = -1;
    QHTextStyle m_style;
    const QHColorValue *m_color;
    Qt::Alignment m_alignment;
    bool m_heading = false;
};

} // namespace qh

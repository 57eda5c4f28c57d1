#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QWidget>

#include <optional>

namespace qh {

// A title with its icon before it, on one line, both in the label's text style and colour: the
// icon at the icon size and stroke of the views around it, centred on the title's line, 6 before
// the title. Assistive
// technologies read it as static text named by the title; the icon says nothing of its own.
// A label that wraps goes on onto as many lines as its width needs, the icon by the first.
class QHLabel : public QWidget {
    Q_OBJECT
public:
    QHLabel(const QString &title, QHIconName icon, const QHTextStyle &style, const QHColorValue &color,
            QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QHIconName icon() const { return m_icon; }
    const QHColorValue &color() const { return *m_color; }
    const QHTextStyle &style() const { return *m_style; }
    // A long title wraps onto further lines, each aligned so within the title's width: the
    // label then takes the width it is given and the height its lines need.
    void setWrapping(Qt::Alignment lines);
    bool wraps() const { return m_lines.has_value(); }
    std::optional<Qt::Alignment> wrapping() const { return m_lines; }

    // Where the icon and the title go (widget coordinates).
    QRectF iconRect() const;
    QRectF titleRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wraps(); }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    double iconSide() const;
    // The title's width in a label `width` wide: its whole line, or less where it wraps.
    double titleWidth(double width) const;
    QRectF titleRectAt(double width) const;

    QString m_title;
    QHIconName m_icon;
    const QHTextStyle *m_style;
    const QHColorValue *m_color;
    double m_laidOutIconSide = QHIcon::defaultSize; // the icon size the label last asked room for
    std::optional<Qt::Alignment> m_lines;            // set: the title wraps, its lines aligned so
};

} // namespace qh

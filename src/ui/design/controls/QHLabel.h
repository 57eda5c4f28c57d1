#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QWidget>

namespace qh {

// A title with its icon before it, on one line, both in the label's text style and colour: the
// icon at the icon size and stroke of the views around it, centred on the title's line, 6 before
// the title. Assistive
// technologies read it as static text named by the title; the icon says nothing of its own.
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

    // Where the icon and the title go (widget coordinates).
    QRectF iconRect() const;
    QRectF titleRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    double iconSide() const;

    QString m_title;
    QHIconName m_icon;
    const QHTextStyle *m_style;
    const QHColorValue *m_color;
    double m_laidOutIconSide = QHIcon::defaultSize; // the icon size the label last asked room for
};

} // namespace qh

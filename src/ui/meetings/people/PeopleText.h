#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QWidget>

#include <optional>

namespace qh {

// Outside text (a name, an address, a message) drawn in a text style and a colour token, taken
// verbatim (never read as markup). Wraps unless limited to one line, then elides.
class PeopleText : public QWidget {
    Q_OBJECT
public:
    PeopleText(QString text, QHTextStyle style, const QHColorValue *color = nullptr, bool oneLine = false,
               QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    // None draws in the `foreground` token.
    void setColor(const QHColorValue *color);
    // What assistive technology calls the text (static text unless told, a heading for headers).
    void setAccessibleRole(QAccessible::Role role) { m_role = role; }
    QAccessible::Role accessibleRole() const { return m_role; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return !m_oneLine; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QHTextStyle m_style;
    const QHColorValue *m_color;
    bool m_oneLine;
    QAccessible::Role m_role = QAccessible::StaticText;
};

// The text styles of the people views.
namespace PeopleStyles {
QHTextStyle figtree(double size, double weight, std::optional<double> lineHeight = 20);
} // namespace PeopleStyles

} // namespace qh

#pragma once

#include "ui/design/tokens/QHTextStyle.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace qh {

class QHAnimator;

// Splits an example message into what a writing style changes: capital letters and punctuation
// marks (", . ; : …"; the big marks "? ! ¿ ¡"), by user-perceived character. A mark between two
// numerals (the colon of 7:30, the comma of 1,000) is plain; one at either end of the text is
// always a mark. The segments' texts put together give the text back.
struct StyleSegment {
    enum class Kind { plain, capital, mark, bigMark };
    QString text;
    Kind kind = Kind::plain;
    bool operator==(const StyleSegment &) const = default;
};
QList<StyleSegment> styleSegments(const QString &text);

// A message whose capitals turn highlightLetter and whose marks get a highlightDot dot (12
// across near the baseline for a mark, 16 at mid-height for a big mark, at 0.6 opacity) while
// active; the change follows a spring. It wraps like any text in its style.
class StyleHighlightText : public QWidget {
    Q_OBJECT
public:
    StyleHighlightText(const QString &text, const QHTextStyle &style, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    bool isActive() const { return m_active; }
    // `animated` false: the highlight stands at once (a drawing of the message).
    void setActive(bool active, bool animated = true);
    // How far the highlight is on (0 to 1).
    double progress() const;
    // Where the dots go at a width: centre and diameter of each.
    struct Dot {
        QPointF centre;
        double diameter;
        bool operator==(const Dot &) const = default;
    };
    QList<Dot> dots(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QHTextStyle m_style;
    bool m_active = false;
    QHAnimator *m_progress;
};

} // namespace qh

#pragma once

#include "ui/design/tokens/QHColor.h"

#include <QObject>

class QWidget;

namespace qh {

class QHAnimator;

// A label colour that cross-fades from the token it had to the one it has now (spring150,
// a plain fade under reduce motion). Tokens are kept, not colours, so both ends resolve for the
// look in effect when drawn. A child of the widget it repaints.
class QHColorFade final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHColorFade)
public:
    QHColorFade(QWidget *owner, const QHColorValue &initial);

    // The colour drawn now.
    QColor displayed(QHAppearance appearance) const;
    // Starts a fade when `next` is another token than the current one; repaints the owner.
    void retarget(const QHColorValue &next);

private:
    QWidget *m_owner;
    const QHColorValue *m_from = nullptr;
    const QHColorValue *m_to;
    QHAnimator *m_fade;
};

} // namespace qh

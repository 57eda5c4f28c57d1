#pragma once

#include <QWidget>

namespace qh {

// The drawing of the empty questions page: three overlapping chat cards, a small pill and a dark
// typing bubble, all from design tokens. 340 by 176 whatever it is offered; no text, no input,
// hidden from assistive technologies.
class AskChatsIllustration final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{340, 176};

    explicit AskChatsIllustration(QWidget *parent = nullptr);
    QSize sizeHint() const override { return kSize; }
    QSize minimumSizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace qh

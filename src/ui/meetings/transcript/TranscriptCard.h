#pragma once

#include "ui/design/tokens/QHShadow.h"

#include <QWidget>

namespace qh {

// The chrome of the transcript's small popovers (the original text, the rename form): a
// rounded card filled with the background, a hairline border inside its edge and a design
// shadow under it. The content is laid out inside with the given padding. Main thread.
class TranscriptCard final : public QWidget {
    Q_OBJECT
public:
    TranscriptCard(double radius, int padding, QHShadow shadow, QWidget *parent = nullptr);
    // Different horizontal and vertical padding.
    TranscriptCard(double radius, int horizontal, int vertical, QHShadow shadow, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
};

} // namespace qh

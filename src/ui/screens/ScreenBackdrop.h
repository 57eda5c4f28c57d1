#pragma once

#include "ui/design/tokens/QHColor.h"

#include <QWidget>

#include <memory>

namespace qh {

// A screen's page: filled with a colour token in the screen's appearance, and holding the data its
// views show. The views go first, so none reads the data after it is gone.
class ScreenBackdrop : public QWidget {
public:
    explicit ScreenBackdrop(const QHColorValue &fill = QHColor::background, std::shared_ptr<void> data = {},
                            QWidget *parent = nullptr);
    ~ScreenBackdrop() override;

    void hold(std::shared_ptr<void> data) { m_data = std::move(data); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QHColorValue *m_fill;
    std::shared_ptr<void> m_data;
};

} // namespace qh

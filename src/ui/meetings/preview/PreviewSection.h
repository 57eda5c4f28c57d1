#pragma once

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qh {

// One block of a side-panel preview: an optional upper-case heading over its content, padded
// 24 points at the sides and below, and 40 above when it opens the panel.
class PreviewSection : public QWidget {
    Q_OBJECT
public:
    PreviewSection(const std::optional<QString> &title, bool isFirst, QWidget *parent = nullptr);

    // The content's own stack (leading-aligned) with the given spacing.
    QVBoxLayout *content() const { return m_content; }
    void setContentSpacing(int spacing);

private:
    QVBoxLayout *m_content = nullptr;
};

} // namespace qh

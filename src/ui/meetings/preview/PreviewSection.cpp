/*
 * Builds a padded block with an optional heading above a content layout that callers fill
 * themselves.
 */
#include "ui/meetings/preview/PreviewSection.h"

#include "ui/main/pagekit/PageText.h"

#include <QVBoxLayout>

namespace qh {

PreviewSection::PreviewSection(const std::optional<QString> &title, bool isFirst, QWidget *parent)
    : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, isFirst ? 40 : 24, 24, 24);
    stack->setSpacing(16);
    if (title) {
        auto *heading = new PageText(*title, QHTextStyle::eyebrow, QHColor::foregroundTertiary, Qt::AlignLeft, this);
        heading->setHeading(true);
        stack->addWidget(heading);
    }
    // The content has a layout of its own, so setContentSpacing() changes the gaps between its
    // rows and leaves the 16 below the heading alone.
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    stack->addLayout(m_content);
}

void PreviewSection::setContentSpacing(int spacing) { m_content->setSpacing(spacing); }

} // namespace qh

#include "moc_PreviewSection.cpp"

#include "ui/scratchpad/editor/ScratchpadAttachment.h"

#include "ui/scratchpad/editor/ScratchpadBlockStyle.h"

#include <QEvent>
#include <QTextFormat>

#include <cmath>

namespace qh {

std::shared_ptr<ScratchpadAttachment> ScratchpadAttachment::rule()
{
    return std::shared_ptr<ScratchpadAttachment>(new ScratchpadAttachment(Kind::Rule));
}

std::shared_ptr<ScratchpadAttachment> ScratchpadAttachment::image(const ScratchpadImageRef &ref)
{
    std::shared_ptr<ScratchpadAttachment> a(new ScratchpadAttachment(Kind::Image));
    a->ref = ref;
    return a;
}

std::shared_ptr<ScratchpadAttachment> ScratchpadAttachment::table(const ScratchpadTable &table)
{
    std::shared_ptr<ScratchpadAttachment> a(new ScratchpadAttachment(Kind::Table));
    a->tableData = table;
    return a;
}

std::shared_ptr<ScratchpadAttachment> ScratchpadAttachment::fromBlock(const ScratchpadBlock &block)
{
    switch (block.kind) {
    case ScratchpadBlock::Kind::Image: return image(block.image);
    case ScratchpadBlock::Kind::Table: return table(block.table);
    default: return rule();
    }
}

ScratchpadBlock ScratchpadAttachment::block() const
{
    switch (m_kind) {
    case Kind::Image: return ScratchpadBlock::imageBlock(ref);
    case Kind::Table: return ScratchpadBlock::tableBlock(tableData);
    case Kind::Rule: break;
    }
    return ScratchpadBlock::rule();
}

double ScratchpadAttachment::imageHeight(const ScratchpadImageRef &ref, double lineWidth)
{
    const double shown = std::min(lineWidth, ref.width);
    return std::round(shown * ref.height / std::max(1.0, ref.width)) + 8;
}

ScratchpadAttachmentPtr scratchpadAttachment(const QTextFormat &format)
{
    const QVariant value = format.property(ScratchpadFormat::Attachment);
    if (value.metaType() != QMetaType::fromType<ScratchpadAttachmentPtr>())
        return nullptr;
    return value.value<ScratchpadAttachmentPtr>();
}

ScratchpadAttachmentHost *ScratchpadAttachmentHost::find(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *host = dynamic_cast<ScratchpadAttachmentHost *>(w))
            return host;
    }
    return nullptr;
}

ScratchpadAttachmentView::ScratchpadAttachmentView(ScratchpadAttachmentPtr attachment, QWidget *parent)
    : QWidget(parent)
    , m_attachment(std::move(attachment))
{
    if (parent)
        findHost();
}

ScratchpadAttachmentHost *ScratchpadAttachmentView::host() const
{
    return m_hostWidget ? m_host : nullptr;
}

bool ScratchpadAttachmentView::hostIsEditable() const
{
    ScratchpadAttachmentHost *h = host();
    return h && h->isEditable();
}

double ScratchpadAttachmentView::heightForWidth(double width)
{
    Q_UNUSED(width);
    return 28;
}

void ScratchpadAttachmentView::findHost()
{
    ScratchpadAttachmentHost *found = parentWidget() ? ScratchpadAttachmentHost::find(parentWidget()) : nullptr;
    if (!found || found == host())
        return; // a move under the same host changes nothing
    m_host = found;
    m_hostWidget = dynamic_cast<QWidget *>(found);
    found->registerAttachmentView(this);
    editableDidChange(found->isEditable());
    hostDidChange();
}

bool ScratchpadAttachmentView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        findHost();
    return handled;
}

} // namespace qh

#include "moc_ScratchpadAttachment.cpp"

#include "ui/meetings/notepad/MeetingAskAccessory.h"

#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHChip.h"
#include "ui/meetings/questions/AskComposer.h"
#include "ui/meetings/skills/MeetingSkillGallery.h"

#include <QHBoxLayout>
#include <QPointer>

namespace qh {

MeetingAskAccessory::MeetingAskAccessory(const QString &missTitle, const QString &conversationTitle, std::function<void()> onMiss,
                                         std::function<void()> onShowChat, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_miss = new QHChip(QHChip::Look::prominentPrompt, missTitle, this);
    connect(m_miss, &QAbstractButton::clicked, this, [onMiss = std::move(onMiss)] { onMiss(); });
    row->addWidget(m_miss);
    m_conversation = new QHIconButton(QHIconName::messagesSquare, conversationTitle,
                                      QHIconButtonStyle{QHIconButtonStyle::Variant::toolbar, QHIconButtonStyle::Size::sm}, this);
    connect(m_conversation, &QAbstractButton::clicked, this, [onShowChat = std::move(onShowChat)] { onShowChat(); });
    row->addWidget(m_conversation);
}

void MeetingAskAccessory::setShown(bool miss, bool conversation)
{
    m_miss->setVisible(miss);
    m_conversation->setVisible(conversation);
    setVisible(miss || conversation);
}

void openMeetingSkillGallery(QWidget &within, AskComposer &composer, MeetingSkillCatalog *catalog, bool newSkill)
{
    QHOverlayHost *host = QHOverlayHost::of(&within);
    if (!host || !catalog) {
        composer.galleryClosed();
        return;
    }
    const QPointer<AskComposer> field = &composer;
    presentSkillGallery(
        *host->dialogs(), *catalog, MeetingSkillScope::Meeting, newSkill,
        [field](const MeetingAskSkill &skill) {
            if (field)
                field->useSkill(skill);
        },
        [field] {
            if (field)
                field->galleryClosed();
        });
}

} // namespace qh

#include "moc_MeetingAskAccessory.cpp"

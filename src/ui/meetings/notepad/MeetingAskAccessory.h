#pragma once

#include <QWidget>

#include <functional>

namespace qh {

class AskComposer;
class MeetingSkillCatalog;
class QHChip;
class QHIconButton;

// The row inside a meeting's question field, shared by the notepad and the meeting page: the
// prominent "What did I miss?" chip and the button back to a conversation that is closed. The
// row itself hides when both of its buttons do. Main thread.
class MeetingAskAccessory final : public QWidget {
    Q_OBJECT
public:
    MeetingAskAccessory(const QString &missTitle, const QString &conversationTitle, std::function<void()> onMiss,
                        std::function<void()> onShowChat, QWidget *parent = nullptr);

    void setShown(bool miss, bool conversation);
    QHChip *missChip() const { return m_miss; }
    QHIconButton *conversationButton() const { return m_conversation; }

private:
    QHChip *m_miss;
    QHIconButton *m_conversation;
};

// Opens the skills gallery of a meeting's question field in the dialogs of the window `within`
// floats in; the field learns of the pick and of the gallery closing. Without a window or a
// catalog the gallery closes at once.
void openMeetingSkillGallery(QWidget &within, AskComposer &composer, MeetingSkillCatalog *catalog, bool newSkill);

} // namespace qh

/*
 * Passes the dictation controller's questions and reports on to the shared AnnouncementCenter,
 * holding no state of its own, so both sides see one log.
 */
#include "ui/onboarding/announcements/DictationAnnouncements.h"

#include "ui/onboarding/announcements/AnnouncementCenter.h"

#include <algorithm>
#include <limits>

namespace qh {

int DictationAnnouncements::shownCount(const QString &cardId) const
{
    const qint64 count = m_center.log().records.value(cardId).shownCount;
    // The log counts in 64 bits and its stored number may be negative or exceed an int, so it is
    // clamped before narrowing.
    return int(std::clamp<qint64>(count, 0, std::numeric_limits<int>::max()));
}

bool DictationAnnouncements::wasActedOn(const QString &cardId) const
{
    return m_center.log().records.value(cardId).actedAt.has_value();
}

std::optional<QDateTime> DictationAnnouncements::lastFeatureCardAt() const
{
    return m_center.log().lastFeatureCardAt;
}

QDateTime DictationAnnouncements::now() const
{
    return m_center.now();
}

void DictationAnnouncements::recordShown(const QString &cardId)
{
    m_center.recordShown(cardId, AnnouncementRule::featureCardOnce());
}

std::optional<dictation::DictationMilestone> DictationAnnouncements::dueMilestone(qint64 words, int streakDays) const
{
    // Callable from a const method because m_center is a reference; the centre itself may change.
    return m_center.dueMilestone(words, streakDays);
}

void DictationAnnouncements::instantDictationTurnedOn()
{
    m_center.recordActed(QStringLiteral("card.instantIntroduction"));
}

void DictationAnnouncements::celebrate(const dictation::DictationMilestone &milestone)
{
    m_center.celebrate(milestone);
}

} // namespace qh

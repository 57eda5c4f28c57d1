#pragma once

#include "dictation/controller/DictationPorts.h"

namespace qh {

class AnnouncementCenter;

// The dictation controller's view of the announcement log: the cards it offers after a
// dictation (each a feature card shown once) and the milestones, read from and recorded in the
// application's one announcement centre, which must outlive it. Main thread.
class DictationAnnouncements final : public dictation::Announcements {
public:
    explicit DictationAnnouncements(AnnouncementCenter &center) : m_center(center) {}

    int shownCount(const QString &cardId) const override;
    bool wasActedOn(const QString &cardId) const override;
    std::optional<QDateTime> lastFeatureCardAt() const override;
    QDateTime now() const override;
    void recordShown(const QString &cardId) override;
    // May seed the log's milestones (an unseeded log is seeded by its first check).
    std::optional<dictation::DictationMilestone> dueMilestone(qint64 words, int streakDays) const override;
    void celebrate(const dictation::DictationMilestone &milestone) override;

    // The instant-dictation card's "Turn On" was taken: the card is never offered again.
    void instantDictationTurnedOn();

private:
    AnnouncementCenter &m_center;
};

} // namespace qh

#include "input/OwnKeystrokeLedger.h"

#include <algorithm>

namespace qh {

OwnKeystrokeLedger &OwnKeystrokeLedger::shared()
{
    static OwnKeystrokeLedger ledger;
    return ledger;
}

quint64 OwnKeystrokeLedger::announce(std::vector<KeyEvent> events, TimePoint now)
{
    std::lock_guard lock(m_mutex);
    expire(now);
    Posting posting;
    posting.ticket = m_nextTicket++;
    posting.announcedAt = now;
    posting.claimed.assign(events.size(), false);
    posting.unclaimed = int(events.size());
    posting.events = std::move(events);
    const quint64 ticket = posting.ticket;
    if (posting.unclaimed > 0)
        m_postings.push_back(std::move(posting));
    return ticket;
}

void OwnKeystrokeLedger::finished(quint64 ticket, TimePoint now)
{
    std::lock_guard lock(m_mutex);
    for (Posting &p : m_postings)
        if (p.ticket == ticket && !p.finishedAt)
            p.finishedAt = now;
    expire(now);
}

bool OwnKeystrokeLedger::claim(int keycode, bool down, TimePoint now)
{
    std::lock_guard lock(m_mutex);
    expire(now);
    // Oldest posting first, and within a posting each key's events in the order they were
    // posted, as the server delivers them: a release we have not posted yet is someone else's.
    for (Posting &p : m_postings) {
        for (std::size_t i = 0; i < p.events.size(); ++i) {
            if (p.claimed[i] || p.events[i].keycode != keycode)
                continue;
            if (p.events[i].down != down)
                break; // this key's next event of ours goes the other way
            p.claimed[i] = true;
            --p.unclaimed;
            expire(now);
            return true;
        }
    }
    return false;
}

int OwnKeystrokeLedger::openPostings(TimePoint now)
{
    std::lock_guard lock(m_mutex);
    expire(now);
    return int(m_postings.size());
}

void OwnKeystrokeLedger::expire(TimePoint now)
{
    std::erase_if(m_postings, [now](const Posting &p) {
        return p.unclaimed == 0 || (p.finishedAt && now - *p.finishedAt > SettleWindow)
            || now - p.announcedAt > AbandonedAfter;
    });
}

} // namespace qh

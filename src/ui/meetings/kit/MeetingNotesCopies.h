#pragma once

#include <QString>

namespace qh {

// The copies of a meeting's notes that its page makes: they save the meeting's pending summary
// corrections first, go through the window's clipboard and say in a toast what was copied. Each
// starts and returns at once. Main thread.
class MeetingNotesCopies {
public:
    virtual ~MeetingNotesCopies() = default;
    // The whole notes.
    virtual void startCopyNotes() = 0;
    // One section of the summary, by its identifier ("decisions", "section-2", ...).
    virtual void startCopySection(const QString &sectionID) = 0;
};

} // namespace qh

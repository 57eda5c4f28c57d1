#pragma once

#include "meetings/notes/MeetingSpeakerNames.h"
#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingTranscript.h"
#include "ui/meetings/transcript/TranscriptFind.h"

#include <QHash>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

namespace qh {

// The transcript as the Transcript tab lays it out: the user's edits over the stored lines,
// grouped into runs by effective speaker, with the derived values the filter chips, run headers
// and bubbles read. Borrows its inputs (the caller keeps them alive); derived on demand, never
// cached, so it always agrees with the edits it is given. Main thread.
class TranscriptRuns {
public:
    using Utterance = MeetingTranscript::Utterance;
    struct Run {
        QString speaker;
        std::vector<const Utterance *> utterances;
        // The first utterance's id, or the speaker without one.
        QString id() const;
    };
    struct Line {
        size_t run = 0;   // index into runs()
        int index = 0;    // position among the run's utterances
        bool isFirstRun = false;
        const Utterance *utterance = nullptr;
    };
    struct Voice {
        QString id;
        QString name;
        bool operator==(const Voice &) const = default;
    };

    TranscriptRuns(const MeetingTranscript &transcript, const MeetingSpeakerNames &names, const MeetingEdits &edits,
                   std::optional<QString> filter);

    // Followed through the merges; where the voices could not be told apart, the voices other
    // than the user's that share a name (the unnamed "Everyone else") are the first of them.
    QString resolved(const QString &speaker) const;
    // The voices the tab shows, in the names' order: each once.
    QStringList shownSpeakers() const;
    // How many voices other than the user's say the transcript's lines, whatever the filter.
    int otherVoiceCount() const;
    QString effectiveSpeaker(const Utterance &u) const;
    QString shownText(const Utterance &u) const;
    bool isRemoved(const Utterance &u) const { return m_edits.removedUtterances.contains(u.id); }
    bool isReassigned(const Utterance &u) const { return m_edits.utteranceSpeakers.contains(u.id); }
    std::optional<QString> original(const Utterance &u) const;

    // Sorted by start (stable), narrowed to the filter's speaker; removed lines stay.
    std::vector<const Utterance *> visibleUtterances() const;
    std::vector<Run> runs() const;
    static std::vector<Line> lines(const std::vector<Run> &runs);
    // The lines find looks at: shown, not removed, with their shown text.
    std::vector<TranscriptFind::Line> findLines() const;

    int colorIndex(const QString &speaker) const;
    // Seconds said by a speaker over the whole transcript, removed lines left out.
    double talkSeconds(const QString &speaker) const;
    static QString talkTimeText(double seconds, const QLocale &locale);
    // The filter after choosing a speaker's chip: off when it already shows that speaker.
    std::optional<QString> toggledFilter(const QString &speaker) const;
    bool isChipSelected(const QString &speaker) const;

    // Start of the speaker's longest line (removed and filtered lines count), for a sample.
    std::optional<double> sampleStart(const QString &speaker) const;
    // The same for every speaker at once, in one pass.
    QHash<QString, double> sampleStarts() const;
    // The name heard for the speaker's final voice, else for the speaker itself.
    static std::optional<QString> heardName(const QString &speaker, const QString &resolved, const QHash<QString, QString> &heard);
    // Every other voice a line of this run can be given to, in the names' order.
    std::vector<Voice> voices(const QString &runSpeaker) const;

    const MeetingTranscript &transcript() const { return m_transcript; }
    const MeetingSpeakerNames &names() const { return m_names; }
    const MeetingEdits &edits() const { return m_edits; }
    const std::optional<QString> &filter() const { return m_filter; }

private:
    QString firstOfItsName(const QString &id) const;

    const MeetingTranscript &m_transcript;
    const MeetingSpeakerNames &m_names;
    const MeetingEdits &m_edits;
    std::optional<QString> m_filter;
    // Merge chains walked once per speaker: a long meeting has few voices and many lines.
    mutable QHash<QString, QString> m_resolved;
};

} // namespace qh

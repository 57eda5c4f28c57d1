#pragma once

#include "meetings/library/MeetingAskRecords.h"
#include "meetings/questions/MeetingAskTurn.h"
#include "meetings/transcript/MeetingLiveTranscript.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

// An answer as it is drawn: paragraphs of inline Markdown, each with its citation chips and one
// private marker character placed in the text wherever a chip goes. A plain value, rebuilt from
// the turn's segments at every redraw; building it only calls the two functions given.
//
// Rebuilding is stable while an answer streams: the answer grows only at its end, so earlier
// paragraphs keep their index and every chip already shown keeps its id.
struct MeetingAnswerDocument {
    using LineRef = MeetingAskRequestBody::LineRef;
    using Segment = MeetingAskTurn::Segment;
    using Render = std::function<QString(const QString &)>;
    using LineLookup = std::function<std::optional<MeetingAskCitedLine>(const LineRef &)>;

    static constexpr int kMaxChips = 5;

    struct Citation {
        QString id; // "<paragraph index>/<key>", unique in the document
        LineRef ref;
        std::optional<QString> title; // the meeting's title, when chips name meetings
        QString clock;
        QString preview;
        bool operator==(const Citation &) const = default;
    };
    struct Paragraph {
        QString markdown;
        QList<Citation> citations; // in the order of their markers; shared, as documents are copied at every update
        QSet<QString> keys;
    };

    // Code points, not QChars: a marker above the basic plane never happens, but U+FFFC is one
    // unit too, so a QChar holds every possible marker.
    QChar marker = QChar(0xE000);
    std::vector<Paragraph> paragraphs;

    MeetingAnswerDocument() = default;
    MeetingAnswerDocument(const std::vector<Segment> &segments, bool groupsByMeeting, bool isAnswering,
                          const Render &render, const LineLookup &line);

    // The chip identity of a cited line: the meeting alone when chips name meetings.
    static QString citationKey(const LineRef &line, bool groupsByMeeting);
    // The first private-use character of the basic plane that `text` does not hold (U+FFFC when
    // it holds them all).
    static QChar markerFor(const QString &text);
};

// Successive documents of one streaming answer. An answer grows only at its end, so what the
// segments before the last one made is kept from one build to the next and not walked again, and
// a paragraph whose text did not change at its place is not rendered again. Anything else (an
// earlier segment changed, the marker taken by new text, other flags) builds from the start; the
// documents are the same either way.
class MeetingAnswerDocumentBuilder {
public:
    using Segment = MeetingAnswerDocument::Segment;

    MeetingAnswerDocument build(const std::vector<Segment> &segments, bool groupsByMeeting, bool isAnswering,
                                const MeetingAnswerDocument::Render &render, const MeetingAnswerDocument::LineLookup &line);
    // Forgets what was kept and rendered: for when the render function's results change (a
    // speaker renamed).
    void reset();

    struct Walk {
        std::vector<MeetingAnswerDocument::Paragraph> working{1};
        QHash<QUuid, QString> meetingKeys;
        qsizetype consumed = 0;
    };

private:
    struct Kept {
        std::vector<Segment> segments; // the segments walked into `walk`
        Walk walk;
        QChar marker;
        bool groupsByMeeting = false;
    };
    std::optional<Kept> m_kept;
    struct Rendered {
        QString source; // the paragraph's text as walked
        QString shown;  // trimmed and rendered
    };
    std::vector<Rendered> m_rendered; // by paragraph index, of the last build
};

// What of a streaming answer may be shown: while answering, a trailing speaker token that is
// still arriving ("{{", "{{S", "{{S1", "{{S12}") is held back so it never flashes up raw.
QString visibleAnswerText(const QString &text, bool isAnswering);

// Equal texts, shared data tested first: a copy held since holds a reference, so data shared with
// it cannot have changed under it. For telling kept parts of an answer from changed ones cheaply.
bool sameAnswerText(const QString &a, const QString &b);

} // namespace qh

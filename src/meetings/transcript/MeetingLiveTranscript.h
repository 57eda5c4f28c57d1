#pragma once

#include "core/Clock.h"
#include "meetings/library/MeetingAskRecords.h"
#include "meetings/records/MeetingRecord.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qh {

struct MeetingSegmentRecord;
class MeetingLiveTranscriptReader;

// A line an answer cites, as the question pane shows it under the answer.
struct MeetingAskCitedLine {
    QString clock;
    QString preview;
    std::optional<QString> meetingTitle;
    bool operator==(const MeetingAskCitedLine &) const = default;
};

// The transcript of the meeting being recorded, as the transcription queue appends it to the
// meeting's "segments.ndjson". Main thread; each pass reads what was appended since the last one
// on the thread pool and publishes the lines only when they changed.
class MeetingLiveTranscript : public QObject {
    Q_OBJECT
public:
    struct Line {
        QString id; // the segment record's key
        bool isUser = false;
        double seconds = 0;
        QString text; // trimmed, never empty
        bool operator==(const Line &) const = default;
    };
    static constexpr Duration kPollInterval = std::chrono::seconds(2);

    explicit MeetingLiveTranscript(Clock &clock, QObject *parent = nullptr);
    ~MeetingLiveTranscript() override;
    Q_DISABLE_COPY_MOVE(MeetingLiveTranscript)

    // Starts reading the meeting folder; the same folder keeps its reader and lines, another
    // one clears the lines first.
    void start(const QString &folder);
    // Ends reading; the lines stay on display.
    void stop();
    bool isReading() const { return bool(m_loop); }
    const std::optional<QString> &folder() const { return m_folder; }
    const std::vector<Line> &lines() const { return m_lines; }

    std::optional<MeetingAskCitedLine> cite(const MeetingAskRequestBody::LineRef &ref) const;
    std::optional<MeetingAskSources> askSources(const QUuid &meetingID, const QDateTime &startedAt,
                                                const std::optional<MeetingRecord> &record,
                                                const std::optional<QString> &userName) const;

    // The lines a list of records shows: the last record of each key decides; finished, non-blank
    // segments in order of capture segment and start.
    static std::vector<Line> lines(const std::vector<MeetingSegmentRecord> &records);

Q_SIGNALS:
    void linesChanged();

private:
    QCoro::Task<void> readLoop(std::shared_ptr<MeetingLiveTranscriptReader> reader, CancellationToken token);
    void publish(std::vector<Line> lines);

    Clock &m_clock;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<QString> m_folder;
    std::optional<CancellationSource> m_loop;
    std::vector<Line> m_lines;
};

// Follows one growing "segments.ndjson": each poll decodes only the bytes appended since the
// previous one and starts over when the file shrank or was replaced. One poll at a time, on
// any thread.
class MeetingLiveTranscriptReader {
public:
    explicit MeetingLiveTranscriptReader(QString path);
    ~MeetingLiveTranscriptReader();
    Q_DISABLE_COPY_MOVE(MeetingLiveTranscriptReader)

    std::vector<MeetingLiveTranscript::Line> poll();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh

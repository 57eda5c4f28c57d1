/*
 * Follows a meeting's growing segment file and turns its records into the sorted lines shown while
 * the meeting runs. readLoop sends each poll to the background pool, waits for it and hands the
 * result to publish, which signals only on a difference. The reader keeps a byte offset and the
 * latest record of each key between polls, so two polls must not overlap. start and stop replace
 * the cancellation source, and a shared flag tells a suspended loop that the object is gone. cite
 * and askSources answer from the last published lines.
 */
#include "meetings/transcript/MeetingLiveTranscript.h"

#include "core/BackgroundPool.h"
#include "meetings/capture/live/MeetingSegmentRecord.h"
#include "meetings/notes/MeetingMarkdownExport.h"
#include "meetings/records/MeetingTitleRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace qh {

namespace {

// What the lines need of the latest record of one key.
struct Latest {
    MeetingTrack track = MeetingTrack::Microphone;
    qint64 captureSegment = 0;
    qint64 start = 0;
    bool done = false;
    QString text; // trimmed
};

Latest latestOf(const MeetingSegmentRecord &r)
{
    // The values fill Latest in declaration order, so a field added or moved there needs the same
    // change here. A record without text gives an empty string, which visibleLines leaves out.
    return {r.job.track, r.job.captureSegment, r.job.speech.start, r.status == MeetingSegmentRecord::Status::Done,
            r.text.value_or(QString()).trimmed()};
}

// Filters on the latest record alone: a key that had a finished line loses it when a later record
// is not done or has blank text.
std::vector<MeetingLiveTranscript::Line> visibleLines(const QHash<QString, Latest> &latest)
{
    struct Sorted {
        qint64 segment;
        qint64 start;
        MeetingLiveTranscript::Line line;
    };
    std::vector<Sorted> sorted;
    sorted.reserve(size_t(latest.size()));
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
        if (!it->done || it->text.isEmpty())
            continue;
        // Dividing by 16000 turns start into seconds, so 40000 becomes 2.5. The integer start
        // stays beside it for exact sorting.
        sorted.push_back({it->captureSegment, it->start,
                          {it.key(), it->track == MeetingTrack::Microphone, double(it->start) / 16000.0, it->text}});
    }
    // Equal positions are ordered by key so that the order does not follow the hash.
    std::sort(sorted.begin(), sorted.end(), [](const Sorted &a, const Sorted &b) {
        return std::tie(a.segment, a.start, a.line.id) < std::tie(b.segment, b.start, b.line.id);
    });
    std::vector<MeetingLiveTranscript::Line> out;
    out.reserve(sorted.size());
    for (auto &s : sorted)
        out.push_back(std::move(s.line));
    return out;
}

} // namespace

// ---- MeetingLiveTranscriptReader

struct MeetingLiveTranscriptReader::Private {
    QString path;
    qint64 offset = 0;          // bytes consumed as whole lines
    QByteArray partial;         // an unfinished last line
    QHash<QString, Latest> latest; // from the whole lines only
    // The unfinished last line's records: they count while the line is in the file, never
    // beyond, since the writer cuts a line the disk refused back off the file, even one that
    // lost only its line feed.
    std::vector<std::pair<QString, Latest>> tail;
    std::vector<MeetingLiveTranscript::Line> lines;
    // Set when latest or tail may give other lines; poll rebuilds the lines only then and clears
    // it.
    bool changed = true;

    void reset()
    {
        offset = 0;
        partial.clear();
        latest.clear();
        tail.clear();
        changed = true;
    }
    void apply(const QByteArray &line)
    {
        for (const MeetingSegmentRecord &record : MeetingSegmentRecord::decodeLines(line)) {
            // Replaces an earlier record of the same key, so lines must be applied in file order
            // for the last one to win.
            latest.insert(record.key, latestOf(record));
            changed = true;
        }
    }
    void setPartial(const QByteArray &bytes)
    {
        // The same unfinished bytes decode to the same records, so nothing needs rebuilding.
        if (bytes == partial)
            return;
        partial = bytes;
        // Losing tail records alters the lines as much as gaining them, so a tail that vanished
        // also counts as a change.
        const bool had = !tail.empty();
        tail.clear();
        for (const MeetingSegmentRecord &record : MeetingSegmentRecord::decodeLines(partial))
            tail.emplace_back(record.key, latestOf(record));
        changed = changed || had || !tail.empty();
    }
    std::vector<MeetingLiveTranscript::Line> visible() const
    {
        if (tail.empty())
            return visibleLines(latest);
        // The tail overrides a copy, which keeps latest free of a line that may yet be cut off the
        // file.
        QHash<QString, Latest> all = latest;
        for (const auto &[key, record] : tail)
            all.insert(key, record);
        return visibleLines(all);
    }
};

MeetingLiveTranscriptReader::MeetingLiveTranscriptReader(QString path) : d(std::make_unique<Private>())
{
    d->path = std::move(path);
}

MeetingLiveTranscriptReader::~MeetingLiveTranscriptReader() = default;

std::vector<MeetingLiveTranscript::Line> MeetingLiveTranscriptReader::poll()
{
    QFile file(d->path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened shows no lines. Going back to offset zero means that a file
        // appearing later is read from its first byte.
        if (d->offset > 0 || !d->partial.isEmpty() || !d->latest.isEmpty())
            d->reset();
        d->lines.clear();
        return d->lines;
    }
    const qint64 size = file.size();
    if (size < d->offset)
        d->reset(); // shrunk: replaced or rewritten, read it again whole
    // An unfinished last line is read again from the file each pass, never kept: the writer cuts
    // a line the disk refused part-way back off the file, and the next record takes its place.
    if (size > d->offset) {
        // Reading resumes behind the last whole line. With offset 100 and new bytes "abc", a line
        // feed and "de", abc is applied, from ends at 4, the offset becomes 104 and "de" goes to
        // setPartial.
        file.seek(d->offset);
        const QByteArray appended = file.readAll();
        qsizetype from = 0;
        for (qsizetype nl = appended.indexOf('\n'); nl >= 0; nl = appended.indexOf('\n', from)) {
            d->apply(appended.mid(from, nl - from));
            from = nl + 1;
        }
        d->offset += from;
        // A last line still being written counts while it decodes; it is kept once its line
        // feed arrives.
        d->setPartial(appended.mid(from));
    } else {
        // Nothing lies beyond the whole lines, so an unfinished line seen earlier is gone and its
        // records must go too.
        d->setPartial({});
    }
    if (d->changed) {
        d->lines = d->visible();
        d->changed = false;
    }
    return d->lines;
}

// ---- MeetingLiveTranscript

MeetingLiveTranscript::MeetingLiveTranscript(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

MeetingLiveTranscript::~MeetingLiveTranscript()
{
    *m_alive = false;
    // Cancelling comes after the flag is cleared, so a loop woken by it already finds the object
    // gone and touches no member.
    if (m_loop)
        m_loop->cancel();
}

void MeetingLiveTranscript::start(const QString &folder)
{
    // Only a folder being read right now is skipped. After stop, which clears both fields, the
    // same folder starts again with empty lines.
    if (m_folder && *m_folder == folder && m_loop)
        return;
    stop();
    publish({});
    m_folder = folder;
    m_loop.emplace();
    // Each start makes its own reader, so an old poll still running on the pool shares no state
    // with the new loop.
    auto reader = std::make_shared<MeetingLiveTranscriptReader>(QDir(folder).filePath(MeetingSegmentRecord::fileName));
    readLoop(std::move(reader), m_loop->token());
}

void MeetingLiveTranscript::stop()
{
    if (m_loop)
        m_loop->cancel();
    m_loop.reset();
    m_folder.reset();
}

QCoro::Task<void> MeetingLiveTranscript::readLoop(std::shared_ptr<MeetingLiveTranscriptReader> reader, CancellationToken token)
{
    // The flag and the clock pointer are copied into the coroutine, since members may be gone
    // after any suspension. Check the flag after each co_await before using one.
    const auto alive = m_alive;
    Clock *clock = &m_clock;
    while (!token.isCancelled()) {
        // The lambda shares ownership of the reader, so a poll that outlasts this object still has
        // its state.
        auto reading = QtConcurrent::run(&backgroundPool(), [reader] { return reader->poll(); });
        std::vector<Line> lines = co_await reading;
        // A start or stop during the read cancels this token, and dropping the result keeps the
        // old folder's lines from replacing the new ones.
        if (!*alive || token.isCancelled())
            co_return;
        publish(std::move(lines));
        auto sleeping = clock->sleep(kPollInterval, token);
        co_await sleeping;
        // The loop condition tests the token next, so only the flag is checked here.
        if (!*alive)
            co_return;
    }
}

void MeetingLiveTranscript::publish(std::vector<Line> lines)
{
    if (lines == m_lines)
        return;
    // Stored before the signal, so receivers that call lines() see the new list.
    m_lines = std::move(lines);
    Q_EMIT linesChanged();
}

std::vector<MeetingLiveTranscript::Line> MeetingLiveTranscript::lines(const std::vector<MeetingSegmentRecord> &records)
{
    QHash<QString, Latest> latest;
    for (const auto &r : records)
        latest.insert(r.key, latestOf(r));
    return visibleLines(latest);
}

std::optional<MeetingAskCitedLine> MeetingLiveTranscript::cite(const MeetingAskRequestBody::LineRef &ref) const
{
    const auto line = std::find_if(m_lines.begin(), m_lines.end(), [&](const Line &l) { return l.id == ref.utteranceID; });
    if (line == m_lines.end())
        return std::nullopt;
    const QString label = line->isUser ? QCoreApplication::translate("MeetingLiveTranscript", "You")
                                       : QCoreApplication::translate("MeetingLiveTranscript", "Them");
    return MeetingAskCitedLine{MeetingMarkdownExporter::timestamp(line->seconds),
                               label + QStringLiteral(": ") + MeetingMarkdownExporter::quoted(line->text, std::nullopt),
                               std::nullopt};
}

std::optional<MeetingAskSources> MeetingLiveTranscript::askSources(const QUuid &meetingID, const QDateTime &startedAt,
                                                                   const std::optional<MeetingRecord> &record,
                                                                   const std::optional<QString> &userName) const
{
    if (m_lines.empty())
        return std::nullopt;
    MeetingAskRequestBody::Meeting meeting;
    meeting.id = meetingID;
    meeting.startedAt = startedAt;
    // A record of another meeting must not lend its title to this one.
    if (record && record->id == meetingID)
        meeting.title = MeetingTitleRules::knownTitle(*record);
    // There are just two speakers here: S0 for the microphone track and S1 for the other audio.
    for (const Line &l : m_lines)
        meeting.lines.push_back({l.id, l.isUser ? QStringLiteral("S0") : QStringLiteral("S1"), l.isUser, l.seconds, l.text});
    MeetingAskSources sources;
    sources.meetings = {std::move(meeting)};
    sources.userName = userName;
    return sources;
}

} // namespace qh

#include "moc_MeetingLiveTranscript.cpp"

/*
 * Rebuilds or corrects "capture.json" from the segment files of a meeting folder. Both entry
 * points read the journal first and leave one of a newer version alone; an unfinished or absent
 * one goes through finishFromFiles(), which adds files the journal does not name, repairs open
 * segments and marks the capture interrupted. reconcile() also holds a finished journal against
 * its files and saves only when something changed. File names are the link between disk and
 * journal, so only names that parse into a track and an index take part.
 */
#include "meetings/capture/MeetingCaptureRecovery.h"

#include "core/AtomicFile.h"
#include "core/Logging.h"
#include "meetings/capture/CaptureLogging.h"
#include "meetings/capture/MeetingTrackWriter.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace qh::MeetingCaptureRecovery {

namespace {

// Gives none for a file that is missing or has no valid time, which leaves the fallback to the
// caller.
std::optional<QDateTime> modificationDate(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QDateTime date = info.lastModified();
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

} // namespace

std::vector<SegmentFile> segmentFiles(const QString &folder)
{
    std::vector<SegmentFile> files;
    const QDir dir(folder);
    // The order is whatever the directory yields, so a caller that needs segment order has to
    // sort, as addUnknownSegments() does.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString &name : names) {
        if (!name.endsWith(QLatin1String(".wav")))
            continue;
        const QString stem = name.left(name.size() - 4);
        // The last dash divides the name: "microphone-0001" gives the track "microphone" and the
        // number "0001".
        const qsizetype dash = stem.lastIndexOf(QLatin1Char('-'));
        if (dash < 0)
            continue;
        const auto track = trackFromRawValue(stem.left(dash));
        const QString number = stem.mid(dash + 1);
        if (!track || number.isEmpty())
            continue;
        bool allDigits = true;
        // toLongLong() alone would take "+1" or a number with spaces around it, so the digits are
        // checked one by one; `ok` is still needed for a number too large for 64 bits. Indexes
        // start at 1, so zero is refused.
        for (const QChar c : number)
            allDigits = allDigits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        bool ok = false;
        const qlonglong index = number.toLongLong(&ok);
        if (!allDigits || !ok || index <= 0)
            continue;
        files.push_back({*track, index, dir.filePath(name)});
    }
    return files;
}

bool segmentPrecedes(const MeetingCaptureJournal::Segment &a, const MeetingCaptureJournal::Segment &b)
{
    if (a.index != b.index)
        return a.index < b.index;
    // Within one index the raw names decide, which puts "microphone" before "system".
    return trackRawValue(a.track) < trackRawValue(b.track);
}

namespace {

// Adds the segment files the journal does not name, in segment order.
void addUnknownSegments(MeetingCaptureJournal &journal, const std::vector<SegmentFile> &files)
{
    for (const SegmentFile &f : files) {
        if (journal.findSegment(f.track, f.index))
            continue;
        // Entered as open, with no frames and no start time, so that the caller's pass over the
        // segments fills it in from the file. Without a file date it takes the start of the
        // meeting.
        journal.segments.push_back({f.track, f.index, 0, modificationDate(f.path).value_or(journal.startedAt), 0, 0, false});
    }
    std::stable_sort(journal.segments.begin(), journal.segments.end(), segmentPrecedes);
}

// A journal left unfinished (or lost) made final from the files: every open segment repaired to
// the samples on disk, the capture "interrupted". None for a later release's journal, or when
// there is nothing at all.
std::optional<MeetingCaptureJournal> finishFromFiles(MeetingCaptureJournal::Read read, const QString &folder, const QDateTime &now)
{
    using Journal = MeetingCaptureJournal;
    // Only the journal is moved out; read.outcome is still needed below to tell an unreadable file
    // from an absent one.
    std::optional<Journal> journal = std::move(read.journal);
    const std::vector<SegmentFile> files = segmentFiles(folder);
    if (!journal) {
        if (files.empty())
            return std::nullopt;
        // Keep what the unreadable journal held (stop reason, masks, health) for a person to see.
        if (read.outcome == Journal::Read::Outcome::Unreadable) {
            const QString path = QDir(folder).filePath(Journal::fileName);
            if (!moveUnreadableFileAside(path, now))
                qCCritical(lcMeetingCaptureRecovery).noquote() << LogEvent("unreadable_journal_not_moved");
        }
        Journal fresh;
        fresh.stage = Journal::Stage::Recording;
        std::optional<QDateTime> earliest;
        bool system = false;
        // File dates stand in for the lost start time: with files last written at 10:05 and 10:35
        // the meeting starts at 10:05. One system segment is enough to show that system audio was
        // captured.
        for (const SegmentFile &f : files) {
            if (const auto date = modificationDate(f.path); date && (!earliest || *date < *earliest))
                earliest = date;
            system = system || f.track == MeetingTrack::System;
        }
        fresh.startedAt = earliest.value_or(now);
        fresh.capturesSystemAudio = system;
        journal = std::move(fresh);
    }

    addUnknownSegments(*journal, files);

    // Begins at the start time, so that a file with an older date cannot put the stop before the
    // start. Only segments still open move it forward.
    QDateTime latest = journal->startedAt;
    for (Journal::Segment &segment : journal->segments) {
        if (segment.closed)
            continue;
        const QString name = segmentName(segment.track, segment.index);
        const QString wav = QDir(folder).filePath(name + QStringLiteral(".wav"));
        if (const auto date = modificationDate(wav); date && *date > latest)
            latest = *date;
        // The repair returns the number of samples found on disk. A segment that cannot be
        // repaired stays in the journal with zero frames, so one bad file does not end the
        // recovery of the others.
        if (auto repaired = PCM16WAVFile::repairHeader(wav)) {
            segment.frames = *repaired;
        } else {
            qCCritical(lcMeetingCaptureRecovery).noquote() << LogEvent("Segment unreadable")
                                                                 .add("segment", name)
                                                                 .add("error", repaired.error().description());
            segment.frames = 0;
        }
        // Zero means that the start is unknown. The first anchor of the timing file supplies it;
        // if there is none, it stays zero.
        if (segment.startHostNanos == 0) {
            auto anchors = MeetingTrackWriter::readTimingFile(QDir(folder).filePath(name + QStringLiteral(".timing")));
            if (anchors && !anchors->empty())
                segment.startHostNanos = anchors->front().hostNanos;
        }
        segment.closed = true;
    }
    journal->stage = Journal::Stage::Interrupted;
    // A stop time already in the journal wins over the one estimated from the files.
    if (!journal->stoppedAt)
        journal->stoppedAt = latest;
    return journal;
}

bool unfinished(const MeetingCaptureJournal::Read &read)
{
    using Stage = MeetingCaptureJournal::Stage;
    // A missing journal counts as unfinished too. One of a newer version must therefore be ruled
    // out before this is asked, as both callers do.
    return !read.journal || read.journal->stage == Stage::Recording || read.journal->stage == Stage::Paused;
}

} // namespace

Result<std::optional<MeetingCaptureJournal>> recover(const QString &folder, const QDateTime &now)
{
    using Journal = MeetingCaptureJournal;
    Journal::Read read = Journal::read(folder);
    // A later release's journal is its own to finish; nothing here may rewrite it.
    if (read.outcome == Journal::Read::Outcome::NewerVersion || !unfinished(read))
        return std::optional<Journal>();
    std::optional<Journal> journal = finishFromFiles(std::move(read), folder, now);
    if (!journal)
        return std::optional<Journal>();
    // The WAV headers are already repaired at this point; a failure here concerns the journal
    // alone.
    if (Status saved = journal->save(folder); !saved)
        return saved.error();
    qCInfo(lcMeetingCaptureRecovery).noquote()
        << LogEvent("Recovered an interrupted meeting capture").add("segments", qlonglong(journal->segments.size()));
    return journal;
}

Reconciled reconcile(const QString &folder, const QDateTime &now)
{
    using Journal = MeetingCaptureJournal;
    Journal::Read read = Journal::read(folder);
    Reconciled out;
    if (read.outcome == Journal::Read::Outcome::NewerVersion)
        return out;
    // Copied before the journal is moved away, because the comparison at the end decides whether
    // to write. It is none for a lost journal, so a rebuilt one counts as changed.
    const std::optional<Journal> before = read.journal;
    if (unfinished(read)) {
        out.journal = finishFromFiles(std::move(read), folder, now);
    } else {
        // A finished journal may still count fewer frames than its files hold: the stop's write
        // (or the one of the segment the full disk cut) may never have reached the disk.
        Journal journal = std::move(*read.journal);
        // Files the journal lacks come in as open segments without frames; the loop below counts
        // and closes them.
        addUnknownSegments(journal, segmentFiles(folder));
        for (Journal::Segment &segment : journal.segments) {
            const QString wav = QDir(folder).filePath(segmentName(segment.track, segment.index) + QStringLiteral(".wav"));
            // A file that is gone (the raw tracks go once their compressed audio was proven)
            // leaves the count the journal kept.
            if (!QFileInfo::exists(wav))
                continue;
            const auto header = PCM16WAVFile::readHeader(wav);
            // An existing file whose header cannot be read counts as empty, whatever the journal
            // said before.
            segment.frames = header ? header->sampleCount : 0;
            segment.closed = true;
        }
        out.journal = std::move(journal);
    }
    // When journal and files already agree nothing is written, and `saved` keeps its default
    // value.
    if (out.journal && out.journal != before) {
        out.saved = out.journal->save(folder);
        qCInfo(lcMeetingCaptureRecovery).noquote() << LogEvent("Capture journal rewritten from the segment files")
                                                          .add("segments", qlonglong(out.journal->segments.size()))
                                                          .add("written", bool(out.saved));
    }
    return out;
}

} // namespace qh::MeetingCaptureRecovery

#include "meetings/notes/MeetingNotepad.h"
#include "core/StoredJson.h"
#include "meetings/detection/MeetingCatalog.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTextBoundaryFinder>

namespace qh {

namespace {

bool isHorizontalSpace(QChar c) { return c == u' ' || c == u'\t'; }

QString trimmedHorizontally(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && isHorizontalSpace(text[b]))
        ++b;
    while (e > b && isHorizontalSpace(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString firstGraphemes(const QString &text, int count)
{
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary())
        if (++seen == count)
            return text.left(end);
    return text;
}

} // namespace

Q_LOGGING_CATEGORY(lcMeetingNotepad, "quillhaven.meetings.notepad", QtInfoMsg)

MeetingNotepad::MeetingNotepad(MeetingStore &store, Clock &clock, std::function<QDateTime()> now, QObject *parent)
    : QObject(parent), m_store(&store), m_clock(&clock), m_now(std::move(now))
{
}

qsizetype MeetingNotepad::indexOf(const QUuid &id) const
{
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].id == id)
            return qsizetype(i);
    return -1;
}

void MeetingNotepad::start(const QUuid &meetingID, const QDateTime &startedAt, const std::optional<QString> &title)
{
    // The last edits of a meeting still go to its folder, not away (a finished meeting's only
    // when its last save was refused). They are sent once the notepad is on the next meeting: a
    // store that answers at once must find the refusal owed to the earlier meeting, not taken
    // for the current one's and then cleared here.
    std::optional<std::pair<QUuid, std::vector<MeetingUserNote>>> last;
    if (m_savePending && m_meetingID)
        last.emplace(*m_meetingID, userNotes());
    m_pendingSave.reset();
    m_savePending = false;
    m_meetingID = meetingID;
    m_title = title;
    m_meetingStart = startedAt;
    m_lines = {Line{}};
    m_finished = false;
    m_finalSeconds = 0;
    // The log says a refusal once a meeting; an earlier meeting's lines are told apart.
    m_saveRefused = false;
    if (last) {
        [[maybe_unused]] auto flushing = save(last->first, std::move(last->second));
    }
    Q_EMIT changed();
}

void MeetingNotepad::refreshTitle(const QHash<QUuid, MeetingStore::IndexEntry> &index)
{
    if (!m_meetingID)
        return;
    const auto it = index.constFind(*m_meetingID);
    if (it == index.cend())
        return;
    const std::optional<QString> candidate = it->title ? it->title : it->appDisplayName(MeetingCatalog::appLookup());
    if (candidate != m_title) {
        m_title = candidate;
        Q_EMIT changed();
    }
}

QCoro::Task<void> MeetingNotepad::finish(double seconds)
{
    if (!m_meetingID || m_finished)
        co_return;
    m_finished = true;
    m_finalSeconds = seconds;
    m_pendingSave.reset();
    m_savePending = false;
    Q_EMIT changed();
    auto saving = saveNow();
    co_await std::move(saving);
}

QCoro::Task<void> MeetingNotepad::saveNow()
{
    // A disk that takes this meeting's lines may take an earlier meeting's refused ones too.
    auto owed = saveOwedLines();
    if (m_meetingID) {
        auto saving = save(*m_meetingID, userNotes());
        co_await std::move(saving);
    }
    co_await std::move(owed);
}

QCoro::Task<void> MeetingNotepad::saveOwedLines()
{
    QPointer<MeetingNotepad> self(this);
    const QList<QUuid> owed = m_owedLines.keys();
    for (const QUuid &id : owed) {
        if (!self)
            co_return;
        const auto it = self->m_owedLines.constFind(id);
        // Saved meanwhile, or a save of them is already on its way: no second copy in the queue.
        if (it == self->m_owedLines.cend() || self->m_savingLines.value(id) > 0)
            continue;
        auto saving = self->save(id, *it);
        co_await std::move(saving);
    }
}

void MeetingNotepad::scheduleOwedRetry()
{
    if (m_owedRetryArmed)
        return;
    m_owedRetryArmed = true;
    QPointer<MeetingNotepad> self(this);
    m_owedRetry = m_clock->callAfter(kSaveDelay, this, [self] {
        if (!self)
            return;
        self->m_owedRetryArmed = false;
        [[maybe_unused]] auto saving = self->saveOwedLines();
    });
}

QCoro::Task<void> MeetingNotepad::save(QUuid id, std::vector<MeetingUserNote> notes)
{
    QPointer<MeetingNotepad> self(this);
    const bool holdsText = !notes.empty();
    if (holdsText)
        ++m_savingLines[id];
    auto writing = m_store->run([id, notes, written = m_written](MeetingStore &s) -> Status {
        // The lines go in over what this notepad last left in the folder: an edit made there
        // meanwhile (on the meeting's page, while a refused write waited) is merged, not written
        // over, and lines no one else touched go as the notepad has them.
        const auto last = written->constFind(id);
        const meetingjson::Json base = last != written->cend() ? *last : meetingjson::Json::array();
        auto saved = s.updateUserNotes(id, base, MeetingUserNote::listToJson(notes));
        if (!saved)
            return saved.error();
        written->insert(id, *saved);
        return {};
    });
    const Status written = co_await std::move(writing);
    if (!self)
        co_return;
    if (holdsText && --self->m_savingLines[id] <= 0)
        self->m_savingLines.remove(id);
    if (!written) {
        // A meeting whose folder is gone (thrown away, deleted) or that a newer version wrote
        // never takes the lines, however often they are offered: nothing is owed for it.
        if (MeetingStore::is(written.error(), MeetingStore::StoreError::NotFound)
            || MeetingStore::is(written.error(), MeetingStore::StoreError::ReadOnly)) {
            qCWarning(lcMeetingNotepad).noquote() << "Notepad lines not saved, the meeting takes none:" << written.error().code;
            self->m_owedLines.remove(id);
            co_return;
        }
        // A refused write (the disk full, say) is never reported as saved: the lines stay owed,
        // for the ways out and for a new try after the save delay, until one holds.
        if (id == self->m_meetingID) {
            if (!self->m_saveRefused)
                qCWarning(lcMeetingNotepad).noquote() << "Notepad lines not saved, trying again:" << written.error().code;
            self->m_saveRefused = true;
            if (!self->m_savePending)
                self->scheduleSave();
        } else if (holdsText) {
            // The notepad moved on to another meeting: these are that earlier meeting's last
            // lines, and nothing else holds them. They wait here for the disk.
            if (!self->m_owedLines.contains(id))
                qCWarning(lcMeetingNotepad).noquote()
                    << "Notepad lines of an earlier meeting not saved, trying again:" << written.error().code;
            self->m_owedLines.insert(id, notes);
            self->scheduleOwedRetry();
        }
        co_return;
    }
    m_owedLines.remove(id);
    if (m_saveRefused && id == m_meetingID) {
        m_saveRefused = false;
        qCInfo(lcMeetingNotepad).noquote() << "Notepad lines saved again";
    }
    ++m_savedCount;
    Q_EMIT saved(id);
    Q_EMIT changed();
}

QCoro::Task<void> MeetingNotepad::savePending()
{
    if (!m_savePending) {
        auto owed = saveOwedLines();
        co_await std::move(owed);
        co_return;
    }
    m_pendingSave.reset();
    m_savePending = false;
    auto saving = saveNow();
    co_await std::move(saving);
}

void MeetingNotepad::scheduleSave()
{
    m_pendingSave.reset();
    m_savePending = true;
    QPointer<MeetingNotepad> self(this);
    m_pendingSave = m_clock->callAfter(kSaveDelay, this, [self] {
        if (!self)
            return;
        self->m_savePending = false;
        [[maybe_unused]] auto saving = self->saveNow();
    });
}

std::optional<MeetingUserNote> MeetingNotepad::userNote(const Line &line)
{
    if (!line.at)
        return std::nullopt;
    const QString trimmed = line.text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    struct Prefix {
        const char16_t *text;
        MeetingUserNote::Kind kind;
        std::optional<bool> done;
    };
    static const Prefix prefixes[] = {
        {u"- ", MeetingUserNote::Kind::Bullet, {}},   {u"* ", MeetingUserNote::Kind::Bullet, {}},
        {u"\u2022 ", MeetingUserNote::Kind::Bullet, {}}, {u"[] ", MeetingUserNote::Kind::Todo, false},
        {u"[ ] ", MeetingUserNote::Kind::Todo, false}, {u"[x] ", MeetingUserNote::Kind::Todo, true},
        {u"[X] ", MeetingUserNote::Kind::Todo, true},  {u"# ", MeetingUserNote::Kind::Heading, {}},
    };
    MeetingUserNote note;
    note.id = line.id;
    note.at = *line.at;
    note.text = trimmed;
    for (const Prefix &prefix : prefixes) {
        const QString p = QString::fromUtf16(prefix.text);
        if (!trimmed.startsWith(p))
            continue;
        const QString rest = trimmedHorizontally(trimmed.mid(p.size()));
        if (!rest.isEmpty()) {
            note.kind = prefix.kind;
            note.done = prefix.done;
            note.text = rest;
        }
        break;
    }
    note.mentions = MeetingMentions::inExcerpt(line.mentions, note.text, line.text);
    return note;
}

std::vector<MeetingUserNote> MeetingNotepad::userNotes() const
{
    std::vector<MeetingUserNote> notes;
    for (const Line &line : m_lines)
        if (auto note = userNote(line))
            notes.push_back(std::move(*note));
    return notes;
}

bool MeetingNotepad::apply(Line &line, const QString &text)
{
    const QString kept = firstGraphemes(text, kMaxCharacters);
    if (kept == line.text)
        return false;
    line.mentions = MeetingMentions::adjusted(line.mentions, line.text, kept);
    line.text = kept;
    if (!line.at && !trimmedHorizontally(kept).isEmpty()) {
        double seconds = 0;
        if (m_meetingStart)
            seconds = std::max(0.0, double(m_meetingStart->msecsTo(m_now())) / 1000.0);
        line.at = seconds;
    }
    return true;
}

std::optional<QUuid> MeetingNotepad::setText(const QString &text, const QUuid &lineID)
{
    qsizetype index = indexOf(lineID);
    if (m_finished || index < 0)
        return std::nullopt;
    QStringList pieces;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            pieces << text.mid(from, i - from);
            from = i + 1;
        }
    }
    pieces << text.mid(from);
    bool changedAny = apply(m_lines[size_t(index)], pieces.first());
    std::optional<QUuid> inserted;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (trimmedHorizontally(pieces[i]).isEmpty() || m_lines.size() >= size_t(kMaxLines))
            continue;
        Line line;
        apply(line, pieces[i]);
        ++index;
        m_lines.insert(m_lines.begin() + index, line);
        inserted = line.id;
        changedAny = true;
    }
    if (changedAny) {
        scheduleSave();
        Q_EMIT changed();
    }
    return inserted;
}

std::optional<QUuid> MeetingNotepad::insertLine(const QUuid &after)
{
    const qsizetype index = indexOf(after);
    if (m_finished || index < 0)
        return std::nullopt;
    if (size_t(index + 1) < m_lines.size() && m_lines[size_t(index + 1)].text.isEmpty())
        return m_lines[size_t(index + 1)].id;
    if (m_lines.size() >= size_t(kMaxLines))
        return std::nullopt;
    Line line;
    m_lines.insert(m_lines.begin() + index + 1, line);
    Q_EMIT changed();
    return line.id;
}

std::optional<QUuid> MeetingNotepad::removeLine(const QUuid &lineID)
{
    const qsizetype index = indexOf(lineID);
    if (m_finished || m_lines.size() < 2 || index < 0 || !m_lines[size_t(index)].text.isEmpty())
        return std::nullopt;
    m_lines.erase(m_lines.begin() + index);
    scheduleSave();
    Q_EMIT changed();
    return m_lines[size_t(std::max<qsizetype>(index - 1, 0))].id;
}

std::optional<QUuid> MeetingNotepad::lineID(const QUuid &from, int offset) const
{
    const qsizetype index = indexOf(from);
    if (index < 0)
        return std::nullopt;
    const qsizetype target = index + offset;
    if (target < 0 || size_t(target) >= m_lines.size())
        return std::nullopt;
    return m_lines[size_t(target)].id;
}

void MeetingNotepad::setMentions(const QUuid &lineID, std::vector<MeetingMentionSpan> mentions)
{
    const qsizetype index = indexOf(lineID);
    if (m_finished || index < 0)
        return;
    m_lines[size_t(index)].mentions = std::move(mentions);
    Q_EMIT changed();
}

} // namespace qh

#include "moc_MeetingNotepad.cpp"

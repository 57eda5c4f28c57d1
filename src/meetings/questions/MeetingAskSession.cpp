/*
 * Runs a chat about meetings: it takes a question, saves it, gathers sources, streams the answer
 * into the turn and saves again. The chat on screen lives in m_turns, m_chatID, m_context and
 * m_task; a chat left while it answers moves to m_background, and answers find their turn by
 * identifier in either place. Because the session can change or vanish at each co_await, the code
 * holds it through a QPointer and checks again afterwards. m_navigationGeneration makes outdated
 * reads drop their result, m_saveGeneration does so for saves. Chats that could not be written
 * wait in m_pendingWrites and count as newer than the file.
 */
#include "meetings/questions/MeetingAskSession.h"

#include "core/Graphemes.h"
#include "core/StoredJson.h"
#include "meetings/questions/MeetingChatStore.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMeetingAsk, "quillhaven.meetings.ask")

namespace qh {

namespace {

using Kind = MeetingAskTurn::State::Kind;

// Keeps the newest turns when there are more than kMaxTurns, so the oldest fall away from what is
// saved.
std::vector<MeetingAskTurn> lastTurns(const std::vector<MeetingAskTurn> &turns)
{
    if (turns.size() <= size_t(MeetingChat::kMaxTurns))
        return turns;
    return {turns.end() - MeetingChat::kMaxTurns, turns.end()};
}

void sortNewestFirst(std::vector<MeetingChatSummary> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.updatedAt > b.updatedAt; });
}

// Turns read back from disk cannot still be answering: their answer is lost.
void adoptStored(std::vector<MeetingAskTurn> &turns)
{
    for (MeetingAskTurn &turn : turns)
        if (turn.state.kind == Kind::Answering)
            turn.state = MeetingAskTurn::State::failed(QStringLiteral("network"));
}

} // namespace

MeetingAskSession::MeetingAskSession(Scope scope, std::optional<QUuid> meetingID, Dependencies dependencies, SourceProvider sources,
                                     QObject *parent)
    : QObject(parent), m_scope(scope), m_meetingID(meetingID), m_dependencies(std::move(dependencies)), m_sources(std::move(sources))
{
}

MeetingAskSession::~MeetingAskSession()
{
    // Answers hold the session weakly; cancelling ends their requests as well.
    if (m_task)
        m_task->cancel();
    for (auto &[id, entry] : m_background)
        if (entry.task)
            entry.task->cancel();
}

// Looking at the last turn is enough, because ask refuses a new question while that one is still
// answering.
bool MeetingAskSession::isAnswering() const
{
    return !m_turns.empty() && m_turns.back().state.kind == Kind::Answering;
}

bool MeetingAskSession::isAnswering(const QUuid &chat) const
{
    return (m_chatID == chat && isAnswering()) || m_answeringChats.contains(chat);
}

// A meeting's session keys its pending write by the meeting, as persistCurrentChat does; other
// sessions key it by the chat.
bool MeetingAskSession::currentChatHasPendingWrite() const
{
    if (m_meetingID)
        return hasPendingWrite(*m_meetingID);
    return m_chatID && hasPendingWrite(*m_chatID);
}

// A chat with a pending write is listed from memory and its stored entry left out, so it appears
// once and with its newer content.
std::vector<MeetingChatSummary> MeetingAskSession::historyChats() const
{
    std::vector<MeetingChatSummary> list;
    for (const auto &[id, chat] : m_pendingWrites)
        list.push_back(chat.summary());
    for (const MeetingChatSummary &entry : m_chats)
        if (!m_pendingWrites.contains(entry.id))
            list.push_back(entry);
    list.insert(list.end(), m_meetingChats.begin(), m_meetingChats.end());
    sortNewestFirst(list);
    return list;
}

void MeetingAskSession::setTurns(std::vector<Turn> turns)
{
    m_turns = std::move(turns);
    Q_EMIT turnsChanged();
}

void MeetingAskSession::setChatID(std::optional<QUuid> id)
{
    if (m_chatID == id)
        return;
    m_chatID = id;
    Q_EMIT chatIDChanged();
}

// An empty chat removes the entry. Removing one that is not there emits nothing, so save can call
// this after each success without waking listeners.
void MeetingAskSession::setPendingWrite(const QUuid &id, std::optional<MeetingChat> chat)
{
    if (chat)
        m_pendingWrites.insert_or_assign(id, std::move(*chat));
    else if (m_pendingWrites.erase(id) == 0)
        return;
    Q_EMIT pendingWritesChanged();
}

void MeetingAskSession::publishStoreChats(const QHash<QUuid, MeetingChatSummary> &summaries)
{
    std::vector<MeetingChatSummary> list(summaries.begin(), summaries.end());
    sortNewestFirst(list);
    m_chats = std::move(list);
    Q_EMIT chatsChanged();
}

// The creation date fills both date fields here, and the turns are cut to the newest kMaxTurns.
MeetingChat MeetingAskSession::record(const QUuid &id, const QDateTime &createdAt, const MeetingAskContext &context,
                                      const std::vector<Turn> &turns) const
{
    return MeetingChat{MeetingChat::kCurrentVersion, id, createdAt, createdAt, std::nullopt, context, lastTurns(turns)};
}

// ---- Loading and moving between chats ----------------------------------------------------------

QCoro::Task<void> MeetingAskSession::load()
{
    QPointer<MeetingAskSession> self(this);
    // Taken before the first wait, so that a new chat, an opened one or a reset during the reads
    // makes the result below outdated.
    const qint64 generation = m_navigationGeneration;
    auto listing = loadChats();
    co_await std::move(listing);
    // Turns that are already there come from a question asked while the list was loading; the file
    // must not replace them.
    if (!self || !m_dependencies.store || !m_meetingID || !m_turns.empty())
        co_return;
    auto reading = m_dependencies.store->read(*m_meetingID);
    const std::optional<MeetingAskFile> file = co_await std::move(reading);
    if (!self || generation != m_navigationGeneration || !m_turns.empty() || !file)
        co_return;
    std::vector<Turn> turns = file->turns;
    adoptStored(turns);
    // The file may still cite meetings that were purged in this session.
    for (Turn &turn : turns)
        turn.removeReferences(m_purgedMeetings);
    setTurns(std::move(turns));
}

QCoro::Task<void> MeetingAskSession::loadChats()
{
    QPointer<MeetingAskSession> self(this);
    if (MeetingChatStore *store = m_dependencies.chats) {
        // The store is used inside the function handed to run, and the session takes up the result
        // only after the wait, once it is known to exist still.
        auto listing = store->run([](MeetingChatStore &s) { return s.summaries(); });
        const auto summaries = co_await std::move(listing);
        if (!self)
            co_return;
        publishStoreChats(summaries);
    }
    if (m_dependencies.meetingChats) {
        auto listing = m_dependencies.meetingChats->list();
        auto list = co_await std::move(listing);
        if (!self)
            co_return;
        m_meetingChats = std::move(list);
        Q_EMIT meetingChatsChanged();
    }
    // Set even when there is no store to list, so whoever waits for the first load is not left
    // waiting. It is announced once.
    if (!m_hasLoadedChats) {
        m_hasLoadedChats = true;
        Q_EMIT hasLoadedChatsChanged();
    }
}

void MeetingAskSession::startNewChat()
{
    // setAside has to come before the fields are cleared: it reads the turns, the chat identifier,
    // the context and the task to keep the answer going or to save it.
    ++m_navigationGeneration;
    setAside();
    m_turns.clear();
    Q_EMIT turnsChanged();
    setChatID(std::nullopt);
    m_chatCreatedAt.reset();
    m_context = {};
}

void MeetingAskSession::setAside()
{
    // With a chat store the answer goes on unseen: turns, context and cancellation handle move to
    // m_background, where updateTurn finds the turn by its identifier. Without a store or a chat
    // identifier the answer is stopped instead.
    if (isAnswering() && m_dependencies.chats && m_chatID) {
        m_background[*m_chatID] = Background{m_turns, m_chatCreatedAt.value_or(m_dependencies.now()), m_context, m_task};
        m_answeringChats.insert(*m_chatID);
        Q_EMIT answeringChatsChanged();
        // Releases the handle without cancelling; the background entry holds it now. Left in
        // place, it would let a later stop of the next chat cancel this answer.
        m_task.reset();
        return;
    }
    // Read before stopAnswering, which ends the answering state this asks about.
    const bool wasAnswering = isAnswering();
    stopAnswering();
    if (wasAnswering && m_dependencies.chats && !m_turns.empty()) {
        MeetingChat chat = record(m_chatID.value_or(QUuid::createUuid()), m_chatCreatedAt.value_or(m_dependencies.now()), m_context, m_turns);
        save(std::move(chat), 0, true);
    }
}

QCoro::Task<void> MeetingAskSession::openChat(QUuid id)
{
    if (m_chatID == id)
        co_return;
    // Marks reads still under way as outdated. If chat A is opened at generation 5 and chat B at 6
    // before A was read, A's result finds 6 and is dropped.
    const qint64 generation = ++m_navigationGeneration;
    if (m_readyChats.remove(id))
        Q_EMIT readyChatsChanged();
    if (auto it = m_background.find(id); it != m_background.end()) {
        // The entry is taken out before setAside runs, because that may put the chat now on screen
        // into the same map.
        Background entry = std::move(it->second);
        m_background.erase(it);
        setAside();
        m_answeringChats.remove(id);
        Q_EMIT answeringChatsChanged();
        setTurns(std::move(entry.turns));
        setChatID(id);
        m_chatCreatedAt = entry.createdAt;
        m_context = entry.context;
        // With the handle back in m_task, stopAnswering can cancel this answer again. Nothing is
        // read from the store, since memory holds the newer turns.
        m_task = entry.task;
        co_return;
    }
    MeetingChatStore *store = m_dependencies.chats;
    if (!store)
        co_return;
    QPointer<MeetingAskSession> self(this);
    auto reading = store->run([id](MeetingChatStore &s) { return s.chat(id); });
    std::optional<MeetingChat> stored = co_await std::move(reading);
    if (!self || generation != m_navigationGeneration)
        co_return;
    // What failed to save is newer than the file.
    if (const auto pending = m_pendingWrites.find(id); pending != m_pendingWrites.end())
        stored = pending->second;
    if (!stored)
        co_return;
    // Left until the read has succeeded, so the chat on screen stays as it is when the other one
    // is missing or the user has moved on.
    setAside();
    std::vector<Turn> turns = stored->turns;
    adoptStored(turns);
    setTurns(std::move(turns));
    setChatID(stored->id);
    m_chatCreatedAt = stored->createdAt;
    m_context = stored->context.value_or(MeetingAskContext{});
}

// A stopped answer that already has text is kept as incomplete. One without text becomes a failed
// turn, which retryLastQuestion accepts.
void MeetingAskSession::markStopped(Turn &turn)
{
    turn.state = turn.segments.empty() ? Turn::State::failed(QStringLiteral("cancelled")) : Turn::State{Kind::Incomplete, {}};
    turn.stoppedByUser = true;
}

void MeetingAskSession::stopAnswering()
{
    // Cancelling makes the answer coroutine return without its closing save, so a caller that
    // wants the stopped turn kept has to save it, as stop and setAside do.
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
    if (isAnswering()) {
        markStopped(m_turns.back());
        Q_EMIT turnsChanged();
    }
}

// ---- Saving ----------------------------------------------------------------------------------

QCoro::Task<bool> MeetingAskSession::save(MeetingChat chat, qint64 generation, bool force)
{
    QPointer<MeetingAskSession> self(this);
    // The generation at the start is compared again after the wait, so a reset in between makes
    // this save's result void. The force flag skips just the first comparison, not the second, and
    // it does not let a deleted chat through.
    const qint64 start = m_saveGeneration;
    MeetingChatStore *store = m_dependencies.chats;
    if (!store || (!force && generation != m_saveGeneration) || m_deletedChats.contains(chat.id))
        co_return false;
    for (Turn &turn : chat.turns)
        turn.removeReferences(m_purgedMeetings);
    // Saving and listing happen in one run on the store, so the published list belongs to this
    // save. The chat is copied in because a failure still needs it below.
    auto saving = store->run([chat](MeetingChatStore &s) { return std::pair(s.save(chat), s.summaries()); });
    const auto [saved, summaries] = co_await std::move(saving);
    if (!self || start != m_saveGeneration || m_deletedChats.contains(chat.id))
        co_return false;
    // A success also clears what an earlier failure left pending for this chat.
    if (saved) {
        setPendingWrite(chat.id, std::nullopt);
        publishStoreChats(summaries);
        co_return true;
    }
    for (Turn &turn : chat.turns)
        turn.removeReferences(m_purgedMeetings); // the set may have grown meanwhile
    const QUuid id = chat.id;
    setPendingWrite(id, std::move(chat));
    co_return false;
}

QCoro::Task<bool> MeetingAskSession::persistCurrentChat()
{
    if (m_deletingMeetingChat)
        co_return false;
    // Having nothing to save counts as success, here and where an identifier or store is missing:
    // answer takes false as a failed save and does not send the question.
    if (m_turns.empty())
        co_return true;
    const std::optional<QUuid> id = m_meetingID ? m_meetingID : m_chatID;
    if (!id)
        co_return true;
    MeetingChat chat = record(*id, m_chatCreatedAt.value_or(m_dependencies.now()), m_context, m_turns);
    if (m_dependencies.chats) {
        auto saving = save(std::move(chat), 0, true);
        co_return co_await std::move(saving);
    }
    if (!m_dependencies.store)
        co_return true;
    QPointer<MeetingAskSession> self(this);
    // Without a chat store the meeting's own file is written. A reset or deletion during the write
    // bumps the generation or sets the flag, and the outcome then touches neither the pending
    // writes nor the callback.
    const qint64 generation = m_saveGeneration;
    auto writing = m_dependencies.store->write(chat.turns, *id);
    const Status written = co_await std::move(writing);
    if (!self || generation != m_saveGeneration || m_deletingMeetingChat)
        co_return false;
    if (written) {
        // Looked up before the entry is removed, so the callback hears of a recovery just when a
        // failure came before it.
        const bool hadPending = m_pendingWrites.contains(*id);
        setPendingWrite(*id, std::nullopt);
        if (hadPending && onMeetingSaveFailure)
            onMeetingSaveFailure(false);
        co_return true;
    }
    setPendingWrite(*id, std::move(chat));
    if (onMeetingSaveFailure)
        onMeetingSaveFailure(true);
    co_return false;
}

QCoro::Task<void> MeetingAskSession::persistChat(std::optional<QUuid> id)
{
    // An answer that ended in the background: its chat leaves the answering set for the ready set,
    // where it stays until it is opened, deleted or the session is reset.
    if (id && m_dependencies.chats) {
        if (auto it = m_background.find(*id); it != m_background.end()) {
            Background entry = std::move(it->second);
            m_background.erase(it);
            m_answeringChats.remove(*id);
            m_readyChats.insert(*id);
            Q_EMIT answeringChatsChanged();
            Q_EMIT readyChatsChanged();
            auto saving = save(record(*id, entry.createdAt, entry.context, entry.turns), 0, true);
            co_await std::move(saving);
            co_return;
        }
    }
    // No identifier means a session without chats. An identifier that is neither in the background
    // nor on screen belongs to a chat that is gone, and nothing is written for it.
    if (!id || id == m_chatID) {
        auto saving = persistCurrentChat();
        co_await std::move(saving);
    }
}

void MeetingAskSession::stop()
{
    stopAnswering();
    if (m_dependencies.chats && m_chatID && !m_turns.empty()) {
        // QCoro tasks start at once and run on when the returned task is dropped, so the save goes
        // ahead without being awaited. stopAnswering comes first so that the stopped state is what
        // gets saved.
        save(record(*m_chatID, m_chatCreatedAt.value_or(m_dependencies.now()), m_context, m_turns), m_saveGeneration, false);
        return;
    }
    persistCurrentChat();
}

void MeetingAskSession::stopAll()
{
    stop([](const Turn *turn) { return turn && turn->state.kind == Kind::Answering; });
}

// Stops the chat on screen and the background chats whose last turn the condition accepts. The
// condition gets null for a chat without turns and has to cope with that.
void MeetingAskSession::stop(const std::function<bool(const Turn *)> &where)
{
    if (where(m_turns.empty() ? nullptr : &m_turns.back()))
        stop();
    // Identifiers are collected first because the second loop erases from the map that this one
    // walks through.
    std::vector<QUuid> stopped;
    for (auto &[id, entry] : m_background)
        if (where(entry.turns.empty() ? nullptr : &entry.turns.back()))
            stopped.push_back(id);
    for (const QUuid &id : stopped) {
        Background entry = std::move(m_background.at(id));
        m_background.erase(id);
        if (entry.task)
            entry.task->cancel();
        if (!entry.turns.empty())
            markStopped(entry.turns.back());
        m_answeringChats.remove(id);
        if (m_dependencies.chats)
            save(record(id, entry.createdAt, entry.context, entry.turns), m_saveGeneration, false);
    }
    if (!stopped.empty())
        Q_EMIT answeringChatsChanged();
}

void MeetingAskSession::mergeTurns(const std::vector<Turn> &restored)
{
    setTurns(mergeAskTurns(m_turns, restored));
}

bool MeetingAskSession::turnUsesMeeting(const Turn *turn, const QUuid &meeting) const
{
    // A turn that is not answering needs no meeting. The entry in m_sourceMeetingsByTurn appears
    // once the sources are settled, and answer removes it when it ends.
    if (!turn || turn->state.kind != Kind::Answering)
        return false;
    const auto it = m_sourceMeetingsByTurn.constFind(turn->id);
    // Sources still being gathered may include the meeting.
    return it == m_sourceMeetingsByTurn.constEnd() || it->contains(meeting);
}

// Throws away the chat on screen, the background answers and the pending writes without saving any
// of them. Both generations move on, so reads and saves still under way change nothing when they
// return.
void MeetingAskSession::reset()
{
    ++m_navigationGeneration;
    ++m_saveGeneration;
    if (!m_pendingWrites.empty()) {
        m_pendingWrites.clear();
        Q_EMIT pendingWritesChanged();
    }
    if (onMeetingSaveFailure)
        onMeetingSaveFailure(false);
    for (auto &[id, entry] : m_background)
        if (entry.task)
            entry.task->cancel();
    m_background.clear();
    m_answeringChats.clear();
    m_readyChats.clear();
    Q_EMIT answeringChatsChanged();
    Q_EMIT readyChatsChanged();
    stopAnswering();
    m_turns.clear();
    Q_EMIT turnsChanged();
    setChatID(std::nullopt);
    m_chatCreatedAt.reset();
    m_context = {};
}

// With a chat store this just opens an empty chat and the old one stays in the history. Without
// one the turns are dropped and the meeting's file is written with none.
void MeetingAskSession::clear()
{
    if (m_dependencies.chats) {
        startNewChat();
        return;
    }
    reset();
    if (m_dependencies.store && m_meetingID)
        removeAskFileIfEmpty(*m_meetingID);
}

QCoro::Task<void> MeetingAskSession::removeAskFileIfEmpty(QUuid meetingID)
{
    if (!m_turns.empty() || !m_dependencies.store)
        co_return;
    auto removing = m_dependencies.store->write({}, meetingID);
    (void)co_await std::move(removing);
}

QCoro::Task<void> MeetingAskSession::purge(QSet<QUuid> existing)
{
    // The session's own meeting is gone, so there is nothing left to keep or to ask about.
    if (m_meetingID && !existing.contains(*m_meetingID)) {
        reset();
        co_return;
    }
    // Starts from the meetings used as sources, since one of them may have been sent without being
    // cited in a turn yet.
    QSet<QUuid> referenced = m_knownSourceMeetings;
    for (const Turn &turn : m_turns)
        referenced.unite(turn.sourceMeetings());
    for (const auto &[id, entry] : m_background)
        for (const Turn &turn : entry.turns)
            referenced.unite(turn.sourceMeetings());
    // With references to A and B and existing meetings B and C, just A is gone; C was not
    // referenced and does not matter here.
    const QSet<QUuid> gone = referenced - existing;
    m_purgedMeetings.unite(gone);
    // Kept for answers still gathering sources: they compare m_purgeGeneration and then drop
    // meetings missing from this set, even ones no turn had referred to at this point.
    m_existingAtLastPurge = existing;
    ++m_purgeGeneration;
    bool changed = false;
    for (Turn &turn : m_turns)
        changed |= turn.removeReferences(gone);
    if (changed)
        Q_EMIT turnsChanged();
    // Background turns are not on screen, so they change without a signal.
    for (auto &[id, entry] : m_background)
        for (Turn &turn : entry.turns)
            turn.removeReferences(gone);
    // A pending chat can cite meetings that neither the screen nor the background mentions, so its
    // own references are checked against the existing ones.
    for (auto &[id, chat] : m_pendingWrites) {
        QSet<QUuid> chatGone;
        for (const Turn &turn : chat.turns)
            chatGone.unite(turn.sourceMeetings());
        chatGone.subtract(existing);
        chatGone.unite(m_purgedMeetings);
        for (Turn &turn : chat.turns)
            turn.removeReferences(chatGone);
    }
    if (MeetingChatStore *store = m_dependencies.chats) {
        auto purging = store->run([existing, gone](MeetingChatStore &s) { s.purge(existing, gone); });
        co_await std::move(purging);
    }
}

// ---- Turn updates by identifier ---------------------------------------------------------------

bool MeetingAskSession::isTurnAnswering(const QUuid &turnID) const
{
    // Looks on screen and then in the background, so an answer can go on after its chat was set
    // aside or brought back.
    for (const Turn &turn : m_turns)
        if (turn.id == turnID && turn.state.kind == Kind::Answering)
            return true;
    for (const auto &[id, entry] : m_background)
        for (const Turn &turn : entry.turns)
            if (turn.id == turnID && turn.state.kind == Kind::Answering)
                return true;
    return false;
}

// Applies a change to the turn wherever its chat is now, and does nothing if the turn is gone.
// Purged references are stripped after each change, so a late citation cannot bring a deleted
// meeting back. The signal is sent just for the chat on screen.
void MeetingAskSession::updateTurn(const QUuid &turnID, const std::function<void(Turn &)> &change)
{
    for (Turn &turn : m_turns) {
        if (turn.id == turnID) {
            change(turn);
            turn.removeReferences(m_purgedMeetings);
            Q_EMIT turnsChanged();
            return;
        }
    }
    for (auto &[id, entry] : m_background) {
        for (Turn &turn : entry.turns) {
            if (turn.id == turnID) {
                change(turn);
                turn.removeReferences(m_purgedMeetings);
                return;
            }
        }
    }
}

void MeetingAskSession::failTurn(const QUuid &turn, const QString &code)
{
    updateTurn(turn, [&](Turn &t) { t.state = Turn::State::failed(code); });
}

// Unlike failTurn, this keeps what has been written: a turn with text becomes incomplete, and the
// code is recorded just when there is none.
void MeetingAskSession::markServiceFailure(const QUuid &turn, const QString &code)
{
    updateTurn(turn, [&](Turn &t) { t.state = t.segments.empty() ? Turn::State::failed(code) : Turn::State{Kind::Incomplete, {}}; });
}

// ---- Asking -----------------------------------------------------------------------------------

bool MeetingAskSession::ask(const QString &rawQuestion, std::optional<std::pair<QDateTime, QDateTime>> range,
                            std::optional<MeetingAskContext::Strategy> strategy, std::optional<std::pair<QString, QString>> skill,
                            std::optional<MeetingAskSkillSnapshot> snapshot, std::optional<QDateTime> referenceDate)
{
    // The refusals come before any change, so false means the session is as it was;
    // retryLastQuestion relies on that to put its turn back.
    if (m_chatID && m_deletedChats.contains(*m_chatID))
        return false;
    const QString question = rawQuestion.trimmed();
    if (question.isEmpty() && !snapshot)
        return false;
    if (isAnswering() || m_deletingMeetingChat)
        return false;
    if (!m_dependencies.permitsRequest || !m_dependencies.permitsRequest())
        return false;
    MeetingAsking *transport = m_dependencies.asker ? m_dependencies.asker() : nullptr;
    if (!transport)
        return false;

    if (snapshot && !referenceDate)
        m_context = {}; // a skill from the menu starts from a fresh context
    // Range and strategy stay in the context and apply to later questions in this chat until they
    // are replaced.
    if (range)
        m_context.range = range;
    if (strategy)
        m_context.strategy = *strategy;

    Turn turn;
    turn.askedAt = m_dependencies.now();
    turn.question = question;
    turn.state = {Kind::Answering, {}};
    if (skill) {
        turn.skillName = skill->first;
        const QString note = skill->second.trimmed();
        if (!note.isEmpty())
            turn.skillNote = note;
        turn.skillSnapshot = snapshot;
        // The context is kept with the turn so that a retry runs the skill under the same
        // conditions, even if the chat's context has changed since.
        turn.skillContext = m_context;
        // The date given by a retry comes first, then the end of the range, then now. A skill
        // asked on 5 June over a range ending 31 May works as of 31 May.
        turn.skillReferenceDate = referenceDate ? *referenceDate : m_context.range ? m_context.range->second : turn.askedAt;
    }
    const QDateTime reference = turn.skillReferenceDate ? *turn.skillReferenceDate : m_context.range ? m_context.range->second : turn.askedAt;
    // Copied before the new turn is added, so the question does not appear in its own history.
    const std::vector<Turn> earlier = m_turns;
    m_turns.push_back(std::move(turn));
    Q_EMIT turnsChanged();
    if (!m_chatCreatedAt)
        m_chatCreatedAt = m_dependencies.now();
    // The chat needs its identifier before answer starts: the first save goes under it, and
    // setAside cannot keep an answer going without one.
    if (m_dependencies.chats && !m_chatID)
        setChatID(QUuid::createUuid());

    AnswerInput input;
    input.turnID = m_turns.back().id;
    input.chatID = m_chatID;
    input.question = question;
    input.snapshot = snapshot;
    input.referenceDate = reference;
    // Failed turns are left out before the limit is applied, so they take none of the
    // kHistoryTurns places.
    for (const Turn &t : earlier)
        if (t.state.kind == Kind::Done || t.state.kind == Kind::Incomplete)
            input.history.push_back(t);
    if (input.history.size() > size_t(kHistoryTurns))
        input.history.erase(input.history.begin(), input.history.end() - kHistoryTurns);
    // In a library chat the lines cited in that history go to the source provider as well, in
    // order of first citation and without repeats.
    if (m_scope == Scope::Library) {
        for (const Turn &t : input.history)
            for (const Turn::Segment &segment : t.segments)
                for (const LineRef &line : segment.lines)
                    if (std::find(input.priorLines.begin(), input.priorLines.end(), line) == input.priorLines.end())
                        input.priorLines.push_back(line);
    }
    input.context = m_context;
    input.transport = transport;

    // The previous handle is released, not cancelled: its turn no longer answers.
    m_task = std::make_shared<CancellationSource>();
    // Not awaited: ask returns true once the answer is under way, and what goes wrong later shows
    // in the turn's state.
    answer(std::move(input), m_task->token());
    return true;
}

void MeetingAskSession::retryLastQuestion()
{
    if (m_turns.empty() || m_turns.back().state.kind != Kind::Failed)
        return;
    // The failed turn is taken out so that the new one takes its place. If ask refuses, the turn
    // and the context go back as they were.
    Turn failed = m_turns.back();
    m_turns.pop_back();
    const MeetingAskContext kept = m_context;
    // Just skill turns carry a context; a plain question is asked again under the chat's present
    // one.
    if (failed.skillContext)
        m_context = *failed.skillContext;
    std::optional<std::pair<QString, QString>> skill;
    if (failed.skillName)
        skill = std::pair(*failed.skillName, failed.skillNote.value_or(QString()));
    if (!ask(failed.question, std::nullopt, std::nullopt, skill, failed.skillSnapshot, failed.skillReferenceDate)) {
        m_turns.push_back(std::move(failed));
        m_context = kept;
    }
    Q_EMIT turnsChanged();
}

// ---- Answering --------------------------------------------------------------------------------

QString MeetingAskSession::replacingSpeakerTokens(const QString &text, const std::function<QString(const QString &)> &replacement)
{
    static const QRegularExpression label(QStringLiteral("^S\\d{1,2}$"));
    if (!text.contains(QLatin1String("{{")))
        return text;
    QString result;
    qsizetype at = 0;
    // Copies the text up to each token, then the token or its replacement. If the replacement for
    // S2 is {{S1}}, "Ask {{S2}} or {{x}}" becomes "Ask {{S1}} or {{x}}". An opening without a
    // close ends the loop, and the rest is copied as it stands.
    while (true) {
        const qsizetype open = text.indexOf(QLatin1String("{{"), at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0)
            break;
        result += text.mid(at, open - at);
        const QString token = text.mid(open + 2, close - open - 2);
        result += label.match(token).hasMatch() ? replacement(token) : QStringLiteral("{{") + token + QStringLiteral("}}");
        at = close + 2;
    }
    return result + text.mid(at);
}

QString MeetingAskSession::historyAnswer(const Turn &turn, const QHash<QString, SpeakerRef> &speakers)
{
    // Labels are given anew for each request, so the new mapping is turned round to lead from
    // speaker to label. If S2 in the old answer is the speaker now called S1, the text gets
    // {{S1}}; a speaker without a label in the new request becomes "another participant".
    QHash<SpeakerRef, QString> labels;
    for (auto it = speakers.cbegin(); it != speakers.cend(); ++it)
        labels.insert(*it, it.key());
    return replacingSpeakerTokens(turn.answerText(), [&](const QString &token) {
        if (token == QLatin1String("S0"))
            return QStringLiteral("{{S0}}");
        const auto earlier = turn.speakers.constFind(token);
        if (earlier != turn.speakers.constEnd()) {
            if (const auto now = labels.constFind(*earlier); now != labels.constEnd())
                return QStringLiteral("{{%1}}").arg(*now);
        }
        return QStringLiteral("another participant");
    });
}

QCoro::Task<void> MeetingAskSession::answer(AnswerInput input, CancellationToken cancel)
{
    QPointer<MeetingAskSession> self(this);
    const QUuid turnID = input.turnID;
    // Asked after the waits: the session may be gone, the answer cancelled, or the turn stopped or
    // removed.
    const auto stillAnswering = [&] { return self && !cancel.isCancelled() && isTurnAnswering(turnID); };
    const auto finish = [&]() -> QCoro::Task<void> {
        // A failure ends with the chat saved; the save's own failure is kept as a pending write.
        auto saving = persistChat(input.chatID);
        co_await std::move(saving);
    };
    // Remembered so that a purge during the save or the gathering is noticed before the sources
    // are used.
    const qint64 purgeMark = m_purgeGeneration;

    // Runs on each way out of the coroutine, so turnUsesMeeting finds no stale entry. It holds the
    // session weakly because the session may end first.
    struct EndMarker {
        QPointer<MeetingAskSession> session;
        QUuid turn;
        ~EndMarker()
        {
            if (session)
                session->m_sourceMeetingsByTurn.remove(turn);
        }
    } end{self, turnID};

    if (!stillAnswering())
        co_return;
    // The question is saved before anything is sent. It is stored as answering, so if the answer
    // is lost, adoptStored turns it into a failed turn at the next load.
    bool saved = false;
    if (input.chatID && m_background.contains(*input.chatID) && m_dependencies.chats) {
        const Background &entry = m_background.at(*input.chatID);
        auto saving = save(record(*input.chatID, entry.createdAt, entry.context, entry.turns), 0, true);
        saved = co_await std::move(saving);
    } else {
        auto saving = persistCurrentChat();
        saved = co_await std::move(saving);
    }
    if (!stillAnswering())
        co_return;
    // An unsaved question is not sent. The turn fails, and finish tries the save again with that
    // state.
    if (!saved) {
        failTurn(turnID, QStringLiteral("chat_save_failed"));
        auto ending = finish();
        co_await std::move(ending);
        co_return;
    }

    // The provider gets question and instructions as one text: the question, a line break, then
    // the instructions. The request further down keeps them apart.
    const QString sourceText = input.snapshot ? input.question + QLatin1Char('\n') + input.snapshot->instructions : input.question;
    std::optional<Sources> sources;
    if (m_sources) {
        auto gathering = m_sources(sourceText, input.priorLines, input.context);
        sources = co_await std::move(gathering);
    }
    // A meeting's session may use just its own meeting, and the request builder refuses more than
    // one source in this scope.
    if (sources && m_scope == Scope::Meeting && m_meetingID)
        std::erase_if(sources->meetings, [&](const auto &m) { return m.id != *m_meetingID; });
    if (!stillAnswering())
        co_return;
    // A purge came in between. Sources fetched before it can include a deleted meeting that no
    // turn referred to, which m_purgedMeetings would miss, so they are checked against the
    // meetings that existed then.
    if (sources && m_purgeGeneration != purgeMark)
        std::erase_if(sources->meetings, [&](const auto &m) { return !m_existingAtLastPurge.contains(m.id); });
    if (sources)
        std::erase_if(sources->meetings, [&](const auto &m) { return m_purgedMeetings.contains(m.id); });
    if (!sources || sources->meetings.empty()) {
        failTurn(turnID, QStringLiteral("no_sources"));
        auto ending = finish();
        co_await std::move(ending);
        co_return;
    }
    QSet<QUuid> used;
    for (const auto &meeting : sources->meetings)
        used.insert(meeting.id);
    // From here a purge counts these meetings as referenced, although the answer has not cited
    // them yet.
    m_knownSourceMeetings.unite(used);
    m_sourceMeetingsByTurn.insert(turnID, used);
    updateTurn(turnID, [&](Turn &t) { t.coverage = sources->coverage; });

    const auto build = [&](std::vector<MeetingAskRequest::Turn> history) {
        MeetingAskRequest::Input in;
        in.operationID = QUuid::createUuid();
        in.safetyIdentifier = m_dependencies.safetyIdentifier ? m_dependencies.safetyIdentifier() : QString();
        in.scope = m_scope;
        // The reference date stands in for today, so a skill that is retried later still works
        // from its first date.
        in.today = input.referenceDate;
        in.timeZone = QTimeZone::systemTimeZone();
        in.question = input.question;
        if (input.snapshot)
            in.skillInstructions = input.snapshot->instructions;
        in.languageHints = m_dependencies.languageHints ? m_dependencies.languageHints() : QStringList();
        in.meetings = sources->meetings;
        in.history = std::move(history);
        return MeetingAskRequest::build(in);
    };
    // The first build, without history, is there for its speaker labels: earlier answers must name
    // people by the labels of this request. The second build sees the same meetings, so it gives
    // the same labels.
    auto request = build({});
    if (request && !input.history.empty()) {
        std::vector<MeetingAskRequest::Turn> history;
        for (const Turn &earlier : input.history)
            history.push_back({earlier.question, earlier.skillSnapshot ? std::optional(earlier.skillSnapshot->instructions) : std::nullopt,
                               historyAnswer(earlier, request->mapping.speakers)});
        request = build(std::move(history));
    }
    if (!request) {
        failTurn(turnID, QStringLiteral("too_large"));
        auto ending = finish();
        co_await std::move(ending);
        co_return;
    }

    QHash<QString, QString> names;
    for (auto it = request->mapping.speakers.cbegin(); it != request->mapping.speakers.cend(); ++it)
        if (const auto name = sources->names.constFind(*it); name != sources->names.constEnd())
            names.insert(it.key(), *name);
    if (sources->userName)
        names.insert(QStringLiteral("S0"), *sources->userName);
    // The turn keeps the labels of its own request; historyAnswer needs them to translate this
    // answer for a later question.
    updateTurn(turnID, [&](Turn &t) {
        t.speakers = request->mapping.speakers;
        t.names = names;
    });
    // Copies speaker, start and text of the lines used, so a citation shows the line as it was
    // when the question was asked. For a repeated key the first line counts.
    QHash<QString, Turn::CitedLine> lookup;
    for (const auto &meeting : sources->meetings)
        for (const auto &line : meeting.lines) {
            const QString key = Turn::citedKey({meeting.id, line.id});
            if (!lookup.contains(key))
                lookup.insert(key, {line.speaker, line.start, line.text});
        }

    // There was no wait since the last check, but updateTurn emits a signal, and a directly
    // connected handler can have stopped the answer.
    if (!stillAnswering())
        co_return;
    // Asked again because saving and gathering take time in which the permission can be withdrawn.
    if (!m_dependencies.permitsRequest || !m_dependencies.permitsRequest()) {
        failTurn(turnID, QStringLiteral("ask_disabled"));
        auto ending = finish();
        co_await std::move(ending);
        co_return;
    }

    // Ordered by block number, so text and citations arriving for blocks 0, 2 and 1 still give
    // segments 0, 1, 2.
    std::map<qint64, Turn::Segment> blocks;
    bool quiet = false;
    const auto mapping = request->mapping;
    // The locals are captured by reference, which holds because this coroutine waits for the
    // transport until the answer has ended.
    auto onEvent = [&, self](const MeetingAskEvent &event) {
        if (quiet || !self || cancel.isCancelled() || !isTurnAnswering(turnID)) {
            // One event for a stopped turn silences the rest, and the flag also keeps the code
            // after the stream from saving.
            quiet = true;
            return;
        }
        if (const auto *text = std::get_if<MeetingAskEvent::Text>(&event.value)) {
            blocks[text->block].text += text->text;
        } else if (const auto *citation = std::get_if<MeetingAskEvent::Citation>(&event.value)) {
            std::vector<LineRef> refs;
            // Leads from identifiers such as "u7" back to transcript lines. Unknown identifiers
            // and lines of purged meetings are dropped.
            for (const QString &id : citation->lines) {
                const auto found = mapping.lines.constFind(id);
                if (found != mapping.lines.constEnd() && !m_purgedMeetings.contains(found->meetingID))
                    refs.push_back(*found);
            }
            Turn::Segment &segment = blocks[citation->block];
            for (const LineRef &ref : refs)
                if (std::find(segment.lines.begin(), segment.lines.end(), ref) == segment.lines.end())
                    segment.lines.push_back(ref);
            updateTurn(turnID, [&](Turn &t) {
                for (const LineRef &ref : refs) {
                    const QString key = Turn::citedKey(ref);
                    if (const auto line = lookup.constFind(key); line != lookup.constEnd())
                        t.cited.insert(key, *line);
                    else
                        t.cited.remove(key);
                }
            });
        } else if (const auto *finished = std::get_if<MeetingAskEvent::Finished>(&event.value)) {
            // Has to be the last event: the turn no longer counts as answering, so a further one
            // would set quiet and skip the closing save.
            updateTurn(turnID, [&](Turn &t) { t.state = finished->incomplete ? Turn::State{Kind::Incomplete, {}} : Turn::State{Kind::Done, {}}; });
        }
        // The segments are rebuilt whole at each event. The blocks can still hold lines of a
        // meeting purged since, and updateTurn strips those from the turn.
        std::vector<Turn::Segment> segments;
        for (const auto &[block, segment] : blocks)
            segments.push_back(segment);
        updateTurn(turnID, [&](Turn &t) { t.segments = std::move(segments); });
    };
    QByteArray body = request->data;
    auto streaming = input.transport->ask(std::move(body), onEvent, cancel);
    const std::optional<AiServiceFailure> failure = co_await std::move(streaming);
    // Whoever stopped the answer has already set the turn's state and dealt with the saving.
    if (!self || quiet || cancel.isCancelled())
        co_return;
    if (failure) {
        if (!isTurnAnswering(turnID) || *failure == AiServiceFailure::cancelled())
            co_return;
        // Logs the code alone, not the question or the answer.
        qCInfo(lcMeetingAsk, "Meeting question failed: %s", qUtf8Printable(failure->code));
        markServiceFailure(turnID, failure->code);
    }
    // A stream that ended without failure and without a finished event counts as done. A turn
    // marked as failed or incomplete above is left alone.
    updateTurn(turnID, [](Turn &t) {
        if (t.state.kind == Kind::Answering)
            t.state = {Kind::Done, {}};
    });
    auto ending = finish();
    co_await std::move(ending);
}

} // namespace qh

namespace qh {

// ---- Chat history operations ------------------------------------------------------------------

QCoro::Task<void> MeetingAskSession::renameChat(MeetingChatSummary chat, QString title)
{
    QPointer<MeetingAskSession> self(this);
    // A blank title leaves this empty, which hands the store no title at all; a longer one is cut
    // to kMaxTitleCharacters.
    std::optional<QString> kept;
    const QString trimmed = title.trimmed();
    if (!trimmed.isEmpty())
        kept = graphemes::prefix(trimmed, kMaxTitleCharacters);
    if (!chat.meetingID && m_dependencies.chats) {
        auto renaming = m_dependencies.chats->run([id = chat.id, kept](MeetingChatStore &s) { s.rename(id, kept); });
        co_await std::move(renaming);
    } else if (chat.meetingID && m_dependencies.meetingChats) {
        auto renaming = m_dependencies.meetingChats->rename(*chat.meetingID, kept);
        co_await std::move(renaming);
    }
    if (!self)
        co_return;
    auto listing = loadChats();
    co_await std::move(listing);
}

QCoro::Task<std::optional<MeetingAskSession::DeletedChat>> MeetingAskSession::deleteChat(QUuid id)
{
    QPointer<MeetingAskSession> self(this);
    // A meeting's chat is kept by the meeting chat source, not by the chat store, and is removed
    // there. Without the removed file there is nothing to give back for a restore.
    const auto meetingEntry = std::find_if(m_meetingChats.begin(), m_meetingChats.end(), [&](const auto &s) { return s.id == id && s.meetingID; });
    if (meetingEntry != m_meetingChats.end()) {
        if (!m_dependencies.meetingChats)
            co_return std::nullopt;
        const QUuid meetingID = *meetingEntry->meetingID;
        auto removing = m_dependencies.meetingChats->remove(meetingID);
        std::optional<MeetingAskFile> file = co_await std::move(removing);
        if (!file || !self)
            co_return std::nullopt;
        auto listing = loadChats();
        co_await std::move(listing);
        co_return DeletedChat{DeletedChat::Meeting{meetingID, std::move(*file)}};
    }

    MeetingChatStore *store = m_dependencies.chats;
    if (!store || m_deletedChats.contains(id))
        co_return std::nullopt;
    // Marked before the first wait: from here ask refuses this chat and save ignores it, so an
    // answer or save under way cannot write it back. A second delete of the same chat returns
    // early.
    m_deletedChats.insert(id);
    std::optional<std::vector<Turn>> inMemory;
    if (auto it = m_background.find(id); it != m_background.end()) {
        Background entry = std::move(it->second);
        m_background.erase(it);
        if (entry.task)
            entry.task->cancel();
        if (!entry.turns.empty() && entry.turns.back().state.kind == Kind::Answering)
            markStopped(entry.turns.back());
        m_answeringChats.remove(id);
        Q_EMIT answeringChatsChanged();
        inMemory = std::move(entry.turns);
    }
    if (m_chatID == id) {
        // Drops reads under way and stops the answer. The turns are copied afterwards, so they
        // carry the stopped state.
        ++m_navigationGeneration;
        stopAnswering();
        inMemory = m_turns;
    }
    // Read before the removal, because this copy is what restoreChat gets.
    auto reading = store->run([id](MeetingChatStore &s) { return s.chat(id); });
    std::optional<MeetingChat> kept = co_await std::move(reading);
    if (!self)
        co_return std::nullopt;
    if (const auto pending = m_pendingWrites.find(id); pending != m_pendingWrites.end())
        kept = pending->second;
    // Memory replaces the stored turns just when both end with the same turn. If they end
    // differently, the stored or pending chat is kept as it is.
    if (inMemory && kept) {
        const bool sameEnd = inMemory->empty() ? kept->turns.empty() : (!kept->turns.empty() && kept->turns.back().id == inMemory->back().id);
        if (sameEnd)
            kept->turns = lastTurns(*inMemory); // with the state the stop gave the last turn
    }
    auto removing = store->run([id](MeetingChatStore &s) { return std::pair(s.remove(id), s.summaries()); });
    const auto [removed, summaries] = co_await std::move(removing);
    if (!self)
        co_return std::nullopt;
    if (removed) {
        if (m_readyChats.remove(id))
            Q_EMIT readyChatsChanged();
        // Checked again, since the user may have moved to another chat during the waits.
        if (m_chatID == id)
            startNewChat();
        setPendingWrite(id, std::nullopt);
        publishStoreChats(summaries);
        if (!kept)
            co_return std::nullopt;
        co_return DeletedChat{std::move(*kept)};
    }
    // The mark goes first because save refuses marked chats. The save then keeps the state the
    // stop gave; a chat with a version above kCurrentVersion is not written.
    m_deletedChats.remove(id);
    if (kept && kept->version <= MeetingChat::kCurrentVersion) {
        auto saving = save(std::move(*kept), 0, true);
        co_await std::move(saving);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> MeetingAskSession::restoreChat(DeletedChat deleted)
{
    QPointer<MeetingAskSession> self(this);
    if (auto *chat = std::get_if<MeetingChat>(&deleted.value)) {
        MeetingChatStore *store = m_dependencies.chats;
        if (!store)
            co_return false;
        auto restoring = store->run([chat = *chat](MeetingChatStore &s) { return s.restore(chat); });
        const auto restored = co_await std::move(restoring);
        if (!restored || !self)
            co_return false;
        // Lifted once the store has the chat again; until then saves for it stay blocked.
        m_deletedChats.remove(chat->id);
    } else {
        const auto &meeting = std::get<DeletedChat::Meeting>(deleted.value);
        if (!m_dependencies.meetingChats)
            co_return false;
        auto restoring = m_dependencies.meetingChats->restore(meeting.meetingID, meeting.file);
        const bool restored = co_await std::move(restoring);
        if (!restored || !self)
            co_return false;
    }
    auto listing = loadChats();
    co_await std::move(listing);
    co_return true;
}

QCoro::Task<Result<std::optional<MeetingAskFile>>> MeetingAskSession::deleteMeetingChat(QUuid meetingID, TakeAskFile take,
                                                                                      QList<QPointer<MeetingAskSession>> sessions)
{
    QList<QPointer<MeetingAskSession>> mine;
    for (const auto &session : sessions)
        if (session && session->m_meetingID == meetingID)
            mine << session;
    // Checked for each session before any is marked: a deletion already running handles this
    // meeting, so this one ends with nothing taken.
    for (const auto &session : mine)
        if (session->m_deletingMeetingChat)
            co_return std::optional<MeetingAskFile>{};
    for (const auto &session : mine) {
        // The mark makes ask and persistCurrentChat refuse, so the file cannot be written again
        // while it is being taken away.
        session->m_deletingMeetingChat = true;
        ++session->m_navigationGeneration;
        session->stopAnswering();
    }
    auto taking = take(meetingID);
    Result<std::optional<MeetingAskFile>> taken = co_await std::move(taking);
    if (!taken) {
        for (const auto &session : mine) {
            if (!session)
                continue;
            // Cleared before the save, which would refuse otherwise. The save keeps the stopped
            // turn in the file that stayed. Sessions are checked each time, since one can end
            // during these waits.
            session->m_deletingMeetingChat = false;
            auto saving = session->persistCurrentChat();
            co_await std::move(saving);
        }
        co_return taken.error();
    }
    std::optional<MeetingAskFile> content = *taken;
    for (const auto &session : mine) {
        // A pending write means the file is behind, so the content comes from that session's
        // turns, with the title of the file if there was one.
        if (session && session->m_pendingWrites.contains(meetingID)) {
            content = MeetingAskFile{MeetingChat::kCurrentVersion, *taken ? (*taken)->title : std::nullopt, lastTurns(session->m_turns)};
            break;
        }
    }
    // The file was saved when the question was asked, so its last turn can still say answering.
    // The session's copy of that turn has the text received and the stopped state, and is
    // preferred.
    if (content && !content->turns.empty() && content->turns.back().state.kind == Kind::Answering) {
        Turn last = content->turns.back();
        for (const auto &session : mine)
            if (session && !session->m_turns.empty() && session->m_turns.back().id == last.id) {
                last = session->m_turns.back();
                break;
            }
        if (last.state.kind == Kind::Answering)
            markStopped(last);
        last.stoppedByUser = true;
        content->turns.back() = std::move(last);
    }
    // Each session is reset while it is still marked, so a handler reacting to the signals cannot
    // start a new question halfway through. The marks are lifted afterwards.
    for (const auto &session : mine)
        if (session)
            session->reset();
    for (const auto &session : mine)
        if (session)
            session->m_deletingMeetingChat = false;
    co_return content;
}

} // namespace qh

#include "moc_MeetingAskSession.cpp"

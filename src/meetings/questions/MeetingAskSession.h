#pragma once

#include "core/Cancellation.h"
#include "meetings/questions/MeetingAskClient.h"
#include "meetings/questions/MeetingAskRequestBuilder.h"
#include "meetings/questions/MeetingChat.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace qh {

class MeetingChatStore;

// One place where the user asks questions about meetings: the open chat with its streamed
// answers, the saved chat lists, the library chats that keep answering after the user moved on,
// and the saving of all of it. Main thread only; late results of loads and saves are recognised
// by the generation counters and dropped.
class MeetingAskSession : public QObject {
    Q_OBJECT
public:
    using Turn = MeetingAskTurn;
    using Scope = MeetingAskRequest::Scope;
    using LineRef = MeetingAskRequestBody::LineRef;
    using SpeakerRef = MeetingAskRequestBody::SpeakerRef;
    using Sources = MeetingAskSources;

    // A meeting's own chat ("ask.json"), reached through the meeting store.
    struct MeetingFileAccess {
        std::function<QCoro::Task<std::optional<MeetingAskFile>>(QUuid meetingID)> read;
        // An empty list removes the file.
        std::function<QCoro::Task<Status>(std::vector<Turn> turns, QUuid meetingID)> write;
    };
    // The meetings' own chats as the library session lists and edits them.
    struct MeetingChatFiles {
        std::function<QCoro::Task<std::vector<MeetingChatSummary>>()> list;
        std::function<QCoro::Task<void>(QUuid meetingID, std::optional<QString> title)> rename;
        std::function<QCoro::Task<std::optional<MeetingAskFile>>(QUuid meetingID)> remove;
        std::function<QCoro::Task<bool>(QUuid meetingID, MeetingAskFile file)> restore;
    };
    struct Dependencies {
        std::function<MeetingAsking *()> asker;
        std::function<QString()> safetyIdentifier;
        std::function<QStringList()> languageHints;
        std::function<bool()> permitsRequest;
        std::function<QDateTime()> now;
        std::optional<MeetingFileAccess> store;
        MeetingChatStore *chats = nullptr;
        std::optional<MeetingChatFiles> meetingChats;
    };
    using SourceProvider =
        std::function<QCoro::Task<std::optional<Sources>>(QString text, std::vector<LineRef> prior, MeetingAskContext context)>;

    // What a deletion took away, for undo: a library chat, or a meeting's "ask.json".
    struct DeletedChat {
        struct Meeting {
            QUuid meetingID;
            MeetingAskFile file;
        };
        std::variant<MeetingChat, Meeting> value;
    };
    // Takes a meeting's "ask.json" off disk and answers what it held (none when there was none).
    using TakeAskFile = std::function<QCoro::Task<Result<std::optional<MeetingAskFile>>>(QUuid meetingID)>;

    static constexpr int kHistoryTurns = 4;
    static constexpr int kMaxTitleCharacters = 120;

    MeetingAskSession(Scope scope, std::optional<QUuid> meetingID, Dependencies dependencies, SourceProvider sources,
                      QObject *parent = nullptr);
    ~MeetingAskSession() override;

    // Published state.
    const std::vector<Turn> &turns() const { return m_turns; }
    std::optional<QUuid> chatID() const { return m_chatID; }
    const std::vector<MeetingChatSummary> &chats() const { return m_chats; }
    const std::vector<MeetingChatSummary> &meetingChats() const { return m_meetingChats; }
    QSet<QUuid> answeringChats() const { return m_answeringChats; }
    QSet<QUuid> readyChats() const { return m_readyChats; }
    bool hasLoadedChats() const { return m_hasLoadedChats; }
    const std::map<QUuid, MeetingChat> &pendingWrites() const { return m_pendingWrites; }
    Scope scope() const { return m_scope; }
    std::optional<QUuid> meetingID() const { return m_meetingID; }
    MeetingAskContext context() const { return m_context; }

    bool isAnswering() const;
    bool isAnswering(const QUuid &chat) const;
    // The question client available at this moment; none while there is none.
    MeetingAsking *asker() const { return m_dependencies.asker ? m_dependencies.asker() : nullptr; }
    bool hasPendingWrite(const QUuid &id) const { return m_pendingWrites.contains(id); }
    bool currentChatHasPendingWrite() const;
    std::vector<MeetingChatSummary> historyChats() const;

    std::function<void(bool)> onMeetingSaveFailure;
    // Where the next question takes its sources from; a reused session gets its new page's.
    void setSources(SourceProvider sources) { m_sources = std::move(sources); }
    // Turns of a restored chat join the open ones (those already present are kept).
    void mergeTurns(const std::vector<Turn> &restored);

    // Loading and moving between chats.
    QCoro::Task<void> load();
    QCoro::Task<void> loadChats();
    void startNewChat();
    QCoro::Task<void> openChat(QUuid id);
    void stopAnswering();

    // Asking.
    bool ask(const QString &question, std::optional<std::pair<QDateTime, QDateTime>> range = {},
             std::optional<MeetingAskContext::Strategy> strategy = {}, std::optional<std::pair<QString, QString>> skill = {},
             std::optional<MeetingAskSkillSnapshot> snapshot = {}, std::optional<QDateTime> referenceDate = {});
    void retryLastQuestion();

    // Saving, stopping, resetting, purging.
    QCoro::Task<bool> save(MeetingChat chat, qint64 generation, bool force);
    QCoro::Task<bool> persistCurrentChat();
    QCoro::Task<void> persistChat(std::optional<QUuid> id);
    void stop();
    void stopAll();
    void stop(const std::function<bool(const Turn *)> &where);
    bool turnUsesMeeting(const Turn *turn, const QUuid &meeting) const;
    void reset();
    void clear();
    QCoro::Task<void> removeAskFileIfEmpty(QUuid meetingID);
    QCoro::Task<void> purge(QSet<QUuid> existing);

    // Turn updates by identifier, wherever the turn lives (open chat or background).
    bool isTurnAnswering(const QUuid &turn) const;
    void updateTurn(const QUuid &turn, const std::function<void(Turn &)> &change);
    void failTurn(const QUuid &turn, const QString &code);
    void markServiceFailure(const QUuid &turn, const QString &code);

    // The chat history's operations.
    QCoro::Task<void> renameChat(MeetingChatSummary chat, QString title);
    QCoro::Task<std::optional<DeletedChat>> deleteChat(QUuid id);
    QCoro::Task<bool> restoreChat(DeletedChat deleted);

    // Removes a meeting's chat from disk and from every live session of that meeting, stopping
    // their answers; answers what was removed (the newest content, a session's unsaved turns
    // included) for undo. A removal already under way answers none; a failed take re-saves the
    // sessions' chats and passes the error on.
    static QCoro::Task<Result<std::optional<MeetingAskFile>>> deleteMeetingChat(QUuid meetingID, TakeAskFile take,
                                                                                QList<QPointer<MeetingAskSession>> sessions);

    // Speaker tokens ("{{S3}}") of answer text.
    static QString replacingSpeakerTokens(const QString &text, const std::function<QString(const QString &)> &replacement);
    static QString historyAnswer(const Turn &turn, const QHash<QString, SpeakerRef> &speakers);

Q_SIGNALS:
    void turnsChanged();
    void chatIDChanged();
    void chatsChanged();
    void meetingChatsChanged();
    void answeringChatsChanged();
    void readyChatsChanged();
    void hasLoadedChatsChanged();
    void pendingWritesChanged();

private:
    struct Background {
        std::vector<Turn> turns;
        QDateTime createdAt;
        MeetingAskContext context;
        std::shared_ptr<CancellationSource> task;
    };
    struct AnswerInput {
        QUuid turnID;
        std::optional<QUuid> chatID;
        QString question;
        std::optional<MeetingAskSkillSnapshot> snapshot;
        QDateTime referenceDate;
        std::vector<Turn> history;
        std::vector<LineRef> priorLines;
        MeetingAskContext context;
        MeetingAsking *transport = nullptr;
    };

    QCoro::Task<void> answer(AnswerInput input, CancellationToken cancel);
    MeetingChat record(const QUuid &id, const QDateTime &createdAt, const MeetingAskContext &context, const std::vector<Turn> &turns) const;
    void setAside();
    void setTurns(std::vector<Turn> turns);
    void setChatID(std::optional<QUuid> id);
    void setPendingWrite(const QUuid &id, std::optional<MeetingChat> chat);
    void publishStoreChats(const QHash<QUuid, MeetingChatSummary> &summaries);
    static void markStopped(Turn &turn);

    Scope m_scope;
    std::optional<QUuid> m_meetingID;
    Dependencies m_dependencies;
    SourceProvider m_sources;

    std::vector<Turn> m_turns;
    std::optional<QUuid> m_chatID;
    std::vector<MeetingChatSummary> m_chats;
    std::vector<MeetingChatSummary> m_meetingChats;
    QSet<QUuid> m_answeringChats;
    QSet<QUuid> m_readyChats;
    bool m_hasLoadedChats = false;
    std::shared_ptr<CancellationSource> m_task;
    std::map<QUuid, Background> m_background;
    std::optional<QDateTime> m_chatCreatedAt;
    MeetingAskContext m_context;
    QSet<QUuid> m_purgedMeetings;
    QSet<QUuid> m_knownSourceMeetings;
    QHash<QUuid, QSet<QUuid>> m_sourceMeetingsByTurn;
    qint64 m_purgeGeneration = 0;
    QSet<QUuid> m_existingAtLastPurge;
    qint64 m_navigationGeneration = 0;
    qint64 m_saveGeneration = 0;
    bool m_deletingMeetingChat = false;
    std::map<QUuid, MeetingChat> m_pendingWrites;
    QSet<QUuid> m_deletedChats;
};

} // namespace qh

#pragma once

#include "core/Clock.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingChatStore.h"

#include <QTemporaryDir>

#include <memory>

namespace qh::test {

// A question client that ends every answer at once, without text.
class SilentAsker final : public MeetingAsking {
public:
    QCoro::Task<std::optional<AiServiceFailure>> ask(QByteArray, std::function<void(const MeetingAskEvent &)>,
                                                     CancellationToken) override
    {
        ++asked;
        co_return std::nullopt;
    }
    int asked = 0;
};

// A library question session over a chat store in a temporary folder; no question client, so
// nothing is ever sent.
struct QuestionsSession {
    QTemporaryDir root;
    ManualClock storeClock;
    std::unique_ptr<MeetingChatStore> chats;
    std::unique_ptr<MeetingAskSession> session;
    MeetingAsking *asker = nullptr;

    QuestionsSession()
    {
        chats = std::make_unique<MeetingChatStore>(root.filePath(QStringLiteral("Chats")), storeClock);
        MeetingAskSession::Dependencies d;
        d.asker = [this] { return asker; };
        d.safetyIdentifier = [] { return QStringLiteral("test"); };
        d.languageHints = [] { return QStringList{QStringLiteral("en")}; };
        d.permitsRequest = [] { return true; };
        d.now = [] { return QDateTime::currentDateTimeUtc(); };
        d.chats = chats.get();
        session = std::make_unique<MeetingAskSession>(
            MeetingAskSession::Scope::Library, std::nullopt, d,
            [](QString, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext)
                -> QCoro::Task<std::optional<MeetingAskSources>> { co_return std::nullopt; });
    }

    // Stores a chat with one answered question.
    MeetingChat store(const QString &question, const QDateTime &updated)
    {
        MeetingChat chat;
        chat.id = QUuid::createUuid();
        chat.createdAt = chat.updatedAt = updated;
        MeetingAskTurn turn;
        turn.askedAt = updated;
        turn.question = question;
        turn.segments = {{QStringLiteral("An answer."), {}}};
        turn.state = {MeetingAskTurn::State::Kind::Done, {}};
        chat.turns = {turn};
        if (!chats->sync([&](MeetingChatStore &s) { return s.restore(chat); }))
            qFatal("could not store a chat");
        return chat;
    }
    static MeetingAskTurn turn(const QString &question, MeetingAskTurn::State state, std::vector<MeetingAskTurn::Segment> segments = {})
    {
        MeetingAskTurn t;
        t.askedAt = QDateTime::currentDateTimeUtc();
        t.question = question;
        t.state = state;
        t.segments = std::move(segments);
        return t;
    }
    std::optional<MeetingChat> stored(const QUuid &id)
    {
        return chats->sync([id](MeetingChatStore &s) { return s.chat(id); });
    }
};

} // namespace qh::test

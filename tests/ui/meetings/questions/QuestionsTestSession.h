#pragma once

#include "core/Clock.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingChatStore.h"

#include <QTemporaryDir>
#include <qcoro/qcorosignal.h>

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

// A question client whose answer streams as the test says its words, until it is finished.
// (The gate's name changing is the end: a signal every QObject has, so no moc is needed.)
class StreamingAsker final : public MeetingAsking {
public:
    QCoro::Task<std::optional<AiServiceFailure>> ask(QByteArray, std::function<void(const MeetingAskEvent &)> onEvent,
                                                     CancellationToken) override
    {
        m_onEvent = std::move(onEvent);
        co_await qCoro(static_cast<QObject *>(&m_gate), &QObject::objectNameChanged);
        m_onEvent = nullptr;
        co_return std::nullopt;
    }
    bool isAnswering() const { return bool(m_onEvent); }
    void say(const QString &words)
    {
        if (m_onEvent)
            m_onEvent(MeetingAskEvent{MeetingAskEvent::Text{0, words}});
    }
    void finish()
    {
        if (m_onEvent)
            m_onEvent(MeetingAskEvent{MeetingAskEvent::Finished{false}});
        m_gate.setObjectName(m_gate.objectName() + QLatin1Char('.'));
    }

private:
    std::function<void(const MeetingAskEvent &)> m_onEvent;
    QObject m_gate;
};

// A library question session over a chat store in a temporary folder; no question client, so
// nothing is ever sent, and no meetings to ask about unless `sources` names some.
struct QuestionsSession {
    QTemporaryDir root;
    ManualClock storeClock;
    std::unique_ptr<MeetingChatStore> chats;
    std::unique_ptr<MeetingAskSession> session;
    MeetingAsking *asker = nullptr;
    std::optional<MeetingAskSources> sources;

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
            [this](QString, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext)
                -> QCoro::Task<std::optional<MeetingAskSources>> { co_return sources; });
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
    // One meeting with one line to ask about.
    static MeetingAskSources oneMeeting()
    {
        MeetingAskRequestBody::Meeting material;
        material.id = QUuid::createUuid();
        material.lines.push_back({QStringLiteral("m0"), QStringLiteral("S1"), false, 0, QStringLiteral("Hello")});
        MeetingAskSources out;
        out.meetings.push_back(std::move(material));
        return out;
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

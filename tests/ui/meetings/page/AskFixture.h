#pragma once

#include "meetings/questions/MeetingAskSession.h"

#include <qcoro/qcorosignal.h>
#include <QObject>

#include <memory>

namespace qh::test {

// Holds every answer open until released, so a test sees a session that is answering. Its
// name's change is the release (a signal every QObject has, so the header needs no moc).
class AnswerGate final : public QObject {
public:
    void release() { setObjectName(objectName() + QLatin1Char('.')); }
};

// A question client that answers nothing: at once, or when the gate opens.
class QuietAsker final : public MeetingAsking {
public:
    AnswerGate *gate = nullptr;
    int asked = 0;
    QCoro::Task<std::optional<AiServiceFailure>> ask(QByteArray, std::function<void(const MeetingAskEvent &)>,
                                                     CancellationToken) override
    {
        ++asked;
        if (gate)
            co_await qCoro(static_cast<QObject *>(gate), &QObject::objectNameChanged);
        co_return std::nullopt;
    }
};

// The meeting as one line of material, enough for a question to go out.
inline QCoro::Task<std::optional<MeetingAskSources>> oneLine(QUuid meeting)
{
    MeetingAskRequestBody::Meeting material;
    material.id = meeting;
    material.lines.push_back({QStringLiteral("m0"), QStringLiteral("S1"), false, 0, QStringLiteral("Hello")});
    MeetingAskSources sources;
    sources.meetings.push_back(std::move(material));
    co_return sources;
}

// A real question session about one meeting over the quiet client; `permits` stands for
// whether a request may go out now (false: every question is refused).
struct AskFixture {
    QuietAsker asker;
    AnswerGate gate;
    bool permits = true;

    std::shared_ptr<MeetingAskSession> session(const QUuid &meeting)
    {
        MeetingAskSession::Dependencies d;
        d.asker = [this]() -> MeetingAsking * { return &asker; };
        d.permitsRequest = [this] { return permits; };
        d.now = [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()); };
        d.safetyIdentifier = [] { return QStringLiteral("s"); };
        d.languageHints = [] { return QStringList{QStringLiteral("en")}; };
        return std::make_shared<MeetingAskSession>(
            MeetingAskSession::Scope::Meeting, meeting, d,
            [meeting](QString, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext) { return oneLine(meeting); });
    }
    // Answers stay open until releaseAnswers().
    void holdAnswers() { asker.gate = &gate; }
    void releaseAnswers() { gate.release(); }
};

} // namespace qh::test

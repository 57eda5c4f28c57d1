/*
 * Drives a MeetingAskSessionObserver with a builder that records each session it is called for.
 * Content is built anew when the session is replaced, by another or by null, while signals from
 * the current session only raise sessionChanged and leave the widget in place. The checks run in
 * one sequence, so the counts of builds and signals carry over from step to step.
 */
#include "meetings/questions/MeetingAskSession.h"
#include "ui/meetings/kit/MeetingAskSessionObserver.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace qh;

namespace {
std::shared_ptr<MeetingAskSession> makeSession()
{
    MeetingAskSession::Dependencies d;
    // The test emits the session's signals itself and never asks a question, so stubs that refuse
    // or return nothing are enough to construct one.
    d.asker = []() -> MeetingAsking * { return nullptr; };
    d.permitsRequest = [] { return false; };
    d.now = [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()); };
    d.safetyIdentifier = [] { return QStringLiteral("s"); };
    d.languageHints = [] { return QStringList{}; };
    return std::make_shared<MeetingAskSession>(
        MeetingAskSession::Scope::Meeting, QUuid::createUuid(), d,
        [](QString, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext) -> QCoro::Task<std::optional<MeetingAskSources>> {
            co_return std::nullopt;
        });
}
} // namespace

class tst_MeetingAskSessionObserver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buildsPerSessionAndPassesChangesOn()
    {
        QList<MeetingAskSession *> builtFor;
        MeetingAskSessionObserver observer(nullptr, [&](MeetingAskSession *session, QWidget *parent) {
            builtFor << session;
            return new QLabel(session ? QStringLiteral("session") : QStringLiteral("none"), parent);
        });
        QWidget *withoutSession = observer.content();
        // By the time content() has returned, the builder has run exactly once, with a null
        // session.
        QCOMPARE(builtFor, QList<MeetingAskSession *>{nullptr});

        auto session = makeSession();
        observer.setSession(session);
        QCOMPARE(builtFor.size(), 2);
        QCOMPARE(builtFor.last(), session.get());
        QVERIFY(observer.content() != withoutSession); // fresh content, fresh state

        QSignalSpy changes(&observer, &MeetingAskSessionObserver::sessionChanged);
        QWidget *content = observer.content();
        // Two different session signals both arrive as sessionChanged, hence a count of 2.
        Q_EMIT session->turnsChanged();
        Q_EMIT session->chatIDChanged();
        QCOMPARE(changes.count(), 2);
        QCOMPARE(observer.content(), content); // the same content follows the session
        QCOMPARE(builtFor.size(), 2);

        observer.setSession(session); // the same session builds nothing
        QCOMPARE(builtFor.size(), 2);
        observer.setSession(nullptr);
        // The local shared_ptr still owns the session, so it can emit after the observer has let
        // go of it.
        Q_EMIT session->turnsChanged(); // no longer observed
        QCOMPARE(changes.count(), 2);
        QCOMPARE(builtFor.last(), nullptr);
    }
};

QTEST_MAIN(tst_MeetingAskSessionObserver)
#include "tst_MeetingAskSessionObserver.moc"

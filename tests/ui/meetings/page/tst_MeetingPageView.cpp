#include "AskFixture.h"
#include "PageFixture.h"

#include "ui/design/QHButton.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/page/ChatDrawer.h"
#include "ui/meetings/page/MeetingComposer.h"

#include "ui/design/QHTabs.h"
#include "ui/meetings/page/MeetingPageHeader.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "ui/meetings/page/MeetingTitleField.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::test;

class tst_MeetingPageView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void tabRowFollowsThePageAndWritesBack()
    {
        PageFixture p;
        MeetingPageView view(*p.document, std::nullopt, p.services());
        QStringList titles;
        for (const QHTabButton *button : view.tabRow()->buttons())
            titles << button->tab().title;
        QCOMPARE(titles, (QStringList{"My Notes", "Transcript", "Summary", "Tasks"}));
        QCOMPARE(view.model().currentTab(), MeetingPageTab::Summary);
        view.tabRow()->setSelection(QVariant::fromValue(int(MeetingPageTab::Transcript)));
        QCOMPARE(view.model().currentTab(), MeetingPageTab::Transcript);
        QVERIFY(view.transcriptTab());
        QCOMPARE(view.transcriptTab()->lineCount(), 2);
    }

    void stepKeysReachTheNavigatorUnlessTyping()
    {
        PageFixture p;
        p.order = {p.id, QUuid::createUuid()};
        MeetingPageView view(*p.document, std::nullopt, p.services());
        view.resize(1110, 850);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        view.setFocus();
        QTRY_VERIFY(view.hasFocus());
        QVERIFY(!view.header()->previousButton()->isEnabled());
        QVERIFY(view.header()->nextButton()->isEnabled());
        QTest::keyClick(&view, Qt::Key_K);
        QCOMPARE(p.steps, std::vector<int>{1});
        view.titleField()->setFocus();
        QTRY_VERIFY(view.titleField()->hasFocus());
        QTest::keyClick(view.titleField(), Qt::Key_K);
        QCOMPARE(p.steps, std::vector<int>{1});
        QVERIFY(view.titleField()->title().contains(QLatin1Char('k')));
    }

    void failedTitleSaveShowsTheLineUnderTheTitle()
    {
        PageFixture p;
        p.f.call([&](MeetingStore &s) { s.markReadOnly(p.id); });
        QCoro::waitFor(p.document->load());
        MeetingPageView view(*p.document, std::nullopt, p.services());
        QVERIFY(!view.showsSaveFailure());
        view.model().setEditedTitle(QStringLiteral("Planning"));
        QCoro::waitFor(view.model().commitTitle());
        QVERIFY(view.showsSaveFailure());
        QCOMPARE(view.titleField()->title(), QStringLiteral("Planning"));
    }

    void headerMenuFollowsTheDocument()
    {
        PageFixture p(readyRecord(QStringLiteral("Weekly")), Json());
        MeetingPageView view(*p.document, std::nullopt, p.services());
        const auto enabled = [&view](const QString &id) {
            for (const auto &row : view.header()->menuItems())
                if (const auto *action = std::get_if<QHMenuItem::Action>(&row.row); action && action->id == id)
                    return action->isEnabled;
            return false;
        };
        QVERIFY(!enabled(QStringLiteral("copy")));
        QVERIFY(!enabled(QStringLiteral("rewrite")));
        QVERIFY(!enabled(QStringLiteral("deleteAudio")));
    }

    void questionAndCitationRoundTrip()
    {
        PageFixture p;
        AskFixture ask;
        MeetingPageServices services = p.services();
        services.askSession = [&ask](MeetingDocument &document) { return ask.session(document.id()); };
        MeetingPageView view(*p.document, std::nullopt, std::move(services));
        view.resize(1110, 850);
        MeetingComposer *composer = view.composer();
        QTRY_VERIFY(composer->session());
        QCOMPARE(composer->field()->placeholder(), QStringLiteral("Ask anything"));
        QVERIFY(composer->submit(QStringLiteral("What was decided?")));
        QVERIFY(view.model().showsChat());
        QVERIFY(composer->showsDrawer());

        // A cited line closes the drawer and shows the line in the transcript, with a way back.
        composer->drawer()->onCite({p.id, QStringLiteral("m10000")});
        QVERIFY(!view.model().showsChat());
        QVERIFY(!composer->showsDrawer());
        QCOMPARE(view.model().currentTab(), MeetingPageTab::Transcript);
        QTRY_COMPARE(view.model().highlighted(), std::optional<QString>(QStringLiteral("m10000")));
        QVERIFY(view.navigationButton());
        QCOMPARE(view.navigationButton()->text(), QStringLiteral("Back to Chat"));

        view.navigationButton()->click();
        QVERIFY(view.model().showsChat());
        QVERIFY(composer->showsDrawer());
        QVERIFY(!view.navigationButton());
        QCOMPARE(view.model().currentTab(), MeetingPageTab::Transcript);
    }

    void pendingChatOpensTheDrawerOnlyWithTurns_data()
    {
        QTest::addColumn<bool>("hasTurn");
        QTest::newRow("a chat with a turn") << true;
        QTest::newRow("an empty chat") << false;
    }
    void pendingChatOpensTheDrawerOnlyWithTurns()
    {
        QFETCH(bool, hasTurn);
        PageFixture p;
        AskFixture ask;
        auto session = ask.session(p.id);
        if (hasTurn) {
            MeetingAskSession::Turn turn;
            turn.question = QStringLiteral("What did I commit to?");
            turn.segments = {{QStringLiteral("To the draft."), {}}};
            turn.state.kind = MeetingAskTurn::State::Kind::Done;
            session->mergeTurns({turn});
        }
        int taken = 0;
        MeetingPageServices services = p.services();
        services.askSession = [session](MeetingDocument &) { return session; };
        services.navigation.takePendingChat = [&taken] { return ++taken == 1; };
        MeetingPageView view(*p.document, std::nullopt, std::move(services));
        QTRY_VERIFY(view.composer()->session());
        QCOMPARE(taken, 1);
        QCOMPARE(view.model().showsChat(), hasTurn);
        QCOMPARE(view.composer()->showsDrawer(), hasTurn);
    }

    void noQuestionClientLeavesTheFieldOff()
    {
        PageFixture p;
        MeetingPageServices services = p.services();
        services.askSession = [](MeetingDocument &) { return std::shared_ptr<MeetingAskSession>(); };
        MeetingPageView view(*p.document, std::nullopt, std::move(services));
        QVERIFY(!view.composer()->session());
        QVERIFY(!view.composer()->field()->isInputEnabled());
        QCOMPARE(view.composer()->field()->placeholder(), QStringLiteral("Questions open when the transcript is ready"));
        QVERIFY(!view.composer()->submit(QStringLiteral("Anything?")));
        QVERIFY(!view.model().showsChat());
    }
};

QTEST_MAIN(tst_MeetingPageView)
#include "tst_MeetingPageView.moc"

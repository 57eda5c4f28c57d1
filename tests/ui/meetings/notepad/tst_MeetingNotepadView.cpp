#include "ui/design/overlays/InWindowTooltipModifier.h"
#include "ui/meetings/notepad/MeetingNotepadView.h"

#include "../../../meetings/store/StoreFixture.h"
#include "../people/FakePasteboard.h"
#include "keeping/KeepCheck.h"
#include "design/AccessibilityEvents.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/notes/MeetingNotepad.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/transcript/MeetingLiveTranscript.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/kit/LiveTranscriptContent.h"
#include "ui/meetings/kit/SelectableText.h"
#include "ui/meetings/notepad/LiveTranscriptList.h"
#include "ui/meetings/notepad/MeetingNotepadNotesTab.h"
#include "ui/meetings/notepad/NotepadComposer.h"
#include "ui/meetings/notepad/NotepadPinButton.h"
#include "ui/meetings/notepad/NotepadRecordPill.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/people/MeetingNoteMentionInput.h"
#include "ui/meetings/people/NoteMentionTextView.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::test;
using Phase = MeetingNotepadStatus::Phase;

Q_DECLARE_METATYPE(MeetingNotepadStatus::Phase)

namespace {

// Ends every answer at once, without text.
class SilentAsker final : public MeetingAsking {
public:
    QCoro::Task<std::optional<AiServiceFailure>> ask(QByteArray, std::function<void(const MeetingAskEvent &)>,
                                                     CancellationToken) override
    {
        co_return std::nullopt;
    }
};

std::shared_ptr<MeetingAskSession> askSession(MeetingAsking *asker)
{
    MeetingAskSession::Dependencies d;
    d.asker = [asker]() { return asker; };
    d.permitsRequest = [] { return true; };
    d.now = [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()); };
    d.safetyIdentifier = [] { return QStringLiteral("s"); };
    d.languageHints = [] { return QStringList{QStringLiteral("en")}; };
    return std::make_shared<MeetingAskSession>(
        MeetingAskSession::Scope::Meeting, QUuid::createUuid(), d,
        [](QString, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext) -> QCoro::Task<std::optional<MeetingAskSources>> {
            co_return std::nullopt;
        });
}

// The notepad of a meeting while its lines are typed: the composer (one per meeting) keeps its
// question and what is selected in it, and the line being typed keeps the focus.
const QList<keep_check::Row> &viewKeeping()
{
    static const QList<keep_check::Row> table{
        {"notepad", "a line typed in the same meeting", [] {
             struct Stands {
                 StoreFixture fixture;
                 MeetingNotepad pad{*fixture.store, fixture.clock, [] { return QDateTime::currentDateTimeUtc(); }};
                 MeetingLiveTranscript live{fixture.clock};
                 test::FakePasteboard clipboard;
                 SilentAsker asker;
             };
             auto stands = std::make_shared<Stands>();
             stands->pad.start(stands->fixture.create(), QDateTime::currentDateTimeUtc(), std::nullopt);
             stands->pad.setText(QStringLiteral("Budget agreed"), stands->pad.lines().back().id);
             auto *view = new MeetingNotepadView(stands->pad, stands->fixture.clock, stands->clipboard, &stands->live);
             view->setAsk(askSession(&stands->asker), AIFeatureAvailability::on);
             keep_check::Scene scene;
             scene.keep = stands;
             scene.root = keep_check::window(view, {500, 640});
             if (auto *line = view->notesTab()->editors().value(0))
                 scene.focused = line->textView();
             AskInputField *field = view->composer()->field();
             field->editor()->setPlainText(QStringLiteral("What did we decide?"));
             scene.selectable = field->editor();
             Stands *raw = stands.get();
             scene.publish = [raw] {
                 const QUuid added = *raw->pad.insertLine(raw->pad.lines().back().id);
                 raw->pad.setText(QStringLiteral("Timeline"), added);
             };
             return scene;
         }},
        // The Transcript tab's waveform goes when the recording pauses: the row stays under the
        // keyboard and a held tab.
        {"notepad's tabs", "the recording is paused", [] {
             struct Stands {
                 StoreFixture fixture;
                 MeetingNotepad pad{*fixture.store, fixture.clock, [] { return QDateTime::currentDateTimeUtc(); }};
                 MeetingLiveTranscript live{fixture.clock};
                 test::FakePasteboard clipboard;
             };
             auto stands = std::make_shared<Stands>();
             stands->pad.start(stands->fixture.create(), QDateTime::currentDateTimeUtc(), std::nullopt);
             auto *view = new MeetingNotepadView(stands->pad, stands->fixture.clock, stands->clipboard, &stands->live);
             MeetingNotepadStatus status;
             status.phase = Phase::Recording;
             view->setStatus(status);
             keep_check::Scene scene;
             scene.keep = stands;
             scene.root = keep_check::window(view, {500, 640});
             scene.focused = view->tabs();
             scene.pressed = view->tabs()->buttons().value(1);
             scene.publish = [view, status]() mutable {
                 status.phase = Phase::Paused;
                 view->setStatus(status);
             };
             return scene;
         }},
    };
    return table;
}

} // namespace

class tst_MeetingNotepadView : public QObject {
    Q_OBJECT
    std::unique_ptr<StoreFixture> m_fixture;
    std::unique_ptr<MeetingNotepad> m_pad;
    std::unique_ptr<MeetingLiveTranscript> m_live;
    test::FakePasteboard m_clipboard;
    std::unique_ptr<MeetingNotepadView> m_view;
    QStringList m_calls;

    MeetingNotepadActions actions()
    {
        MeetingNotepadActions a;
        a.allowSystemAudio = [this] { m_calls << QStringLiteral("allowSystemAudio"); };
        a.dock = [this] { m_calls << QStringLiteral("dock"); };
        a.togglePin = [this] { m_calls << QStringLiteral("togglePin"); };
        a.open = [this] { m_calls << QStringLiteral("open"); };
        a.splitScreen = [this] { m_calls << QStringLiteral("splitScreen"); };
        return a;
    }
    static MeetingNotepadStatus status(Phase phase, bool hearsOthers = true)
    {
        MeetingNotepadStatus s;
        s.phase = phase;
        s.hearsOthers = hearsOthers;
        s.recordedSeconds = 307;
        return s;
    }

private Q_SLOTS:
    // Tab from the field before stands on the pin, which wears the kit's ring there as the
    // toolbar's other buttons do; a click's focus draws none.
    void thePinWearsTheRingOnlyFromTheKeyboard()
    {
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        auto *before = new QLineEdit;
        row->addWidget(before);
        auto *pin = new NotepadPinButton;
        row->addWidget(pin);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QImage rest = pin->grab().toImage();
        pin->setFocus(Qt::MouseFocusReason);
        QVERIFY(pin->hasFocus() && !pin->showsFocusRing());
        QCOMPARE(pin->grab().toImage(), rest);

        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), pin);
        QVERIFY(pin->showsFocusRing());
        QVERIFY(pin->grab().toImage() != rest);
    }
    void init()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        m_calls.clear();
        m_fixture = std::make_unique<StoreFixture>();
        m_pad = std::make_unique<MeetingNotepad>(*m_fixture->store, m_fixture->clock, [] { return QDateTime::currentDateTimeUtc(); });
        m_pad->start(m_fixture->create(), QDateTime::currentDateTimeUtc(), std::nullopt);
        m_live = std::make_unique<MeetingLiveTranscript>(m_fixture->clock);
        m_view = std::make_unique<MeetingNotepadView>(*m_pad, m_fixture->clock, m_clipboard, m_live.get());
        m_view->setActions(actions());
        m_view->resize(500, 640);
    }
    void cleanup()
    {
        m_view.reset();
        m_live.reset();
        m_pad.reset();
        m_fixture.reset();
    }

    void keeping_data() { keep_check::addRows(viewKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(viewKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The warnings turn up while the meeting records, away from the focus: each is heard once as
    // it comes, again when it comes back, and not with the window that shows it.
    // The row is as wide as its tabs, their padding past the column included: the first tab's
    // leading padding and the last one's trailing padding are the tabs' to the pointer.
    void theTabsAreWholeToThePointer()
    {
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        for (QHTabButton *button : m_view->tabs()->buttons())
            QTRY_COMPARE(button->visibleRegion().boundingRect(), button->rect());
    }

    void theWarningsAreHeardAsTheyTurnUp()
    {
        MeetingNotepadStatus unplugged = status(Phase::Recording, false);
        unplugged.hearsYou = false;
        m_view->setStatus(unplugged);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QSignalSpy said(QHAnnouncer::of(m_view.get()), &QHAnnouncer::announced);
        QCoreApplication::processEvents();
        QCOMPARE(said.size(), 0);

        m_view->setStatus(status(Phase::Recording, true));
        QCoreApplication::processEvents();
        QCOMPARE(said.size(), 0);
        m_view->setStatus(unplugged);
        m_view->setStatus(unplugged);
        QTRY_COMPARE(said.size(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(said.size(), 2);
        QStringList heard;
        for (const auto &args : said)
            heard << args.first().toString();
        heard.sort();
        QCOMPARE(heard, (QStringList{
                            QStringLiteral("Meetings can’t hear the others yet. Allow Quillhaven to record the system’s audio so the others appear in the notes."),
                            QStringLiteral("The microphone is gone. What you say isn’t recorded until a microphone is connected again."),
                        }));
    }

    // The divider along the tab row's bottom edge runs on the row's own hairline: one line under
    // a tab and beside the row, which the selected tab's underline covers.
    void theTabsHairlineIsOneLine()
    {
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QHTabs *tabs = m_view->tabs();
        QVERIFY(tabs);
        QImage image(m_view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        m_view->render(&image);
        const QColor border = QHColor::border.resolve(QHDrawContext::of(m_view.get()).appearance);
        const int top = tabs->mapTo(m_view.get(), QPoint(0, 0)).y();
        const auto ruleRows = [&](int x) {
            QList<int> rows;
            for (int y = top; y < top + tabs->height() + 6; ++y)
                if (image.pixelColor(x, y) == border)
                    rows << y;
            return rows;
        };
        const auto centreX = [&](int tab) { return tabs->buttons().at(tab)->geometry().center().x() + tabs->mapTo(m_view.get(), QPoint(0, 0)).x(); };
        const int selected = tabs->selection().toInt() == 0 ? 0 : 1;
        const QList<int> underTab = ruleRows(centreX(1 - selected));
        QCOMPARE(underTab.size(), 1);
        QCOMPARE(ruleRows(m_view->width() - 4), underTab);
        QVERIFY(ruleRows(centreX(selected)).isEmpty());
    }

    void byPhase_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("hearsOthers");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<bool>("meters");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("label");
        QTest::newRow("recording, others heard") << Phase::Recording << true << false << true << true << "Taking notes \u00B7 05:07";
        QTest::newRow("recording, others unheard") << Phase::Recording << false << true << true << true << "Taking notes \u00B7 05:07";
        QTest::newRow("paused") << Phase::Paused << false << true << false << true << "Notes paused \u00B7 05:07";
        QTest::newRow("finished hides the warning") << Phase::Finished << false << false << false << false << "The meeting ended";
    }
    void byPhase()
    {
        QFETCH(Phase, phase);
        QFETCH(bool, hearsOthers);
        QFETCH(bool, warning);
        QFETCH(bool, meters);
        QFETCH(bool, split);
        QFETCH(QString, label);
        m_view->setStatus(status(phase, hearsOthers));
        QCOMPARE(m_view->showsWarning(), warning);
        QVERIFY(!m_view->showsMicrophoneWarning());
        // With the microphone unplugged the recording says so; a paused or ended one records nothing.
        MeetingNotepadStatus unplugged = status(phase, hearsOthers);
        unplugged.hearsYou = false;
        m_view->setStatus(unplugged);
        QCOMPARE(m_view->showsMicrophoneWarning(), phase == Phase::Recording);
        m_view->setStatus(status(phase, hearsOthers));
        QCOMPARE(m_view->showsMeters(), meters);
        QCOMPARE(m_view->splitButton()->isEnabled(), split);
        QCOMPARE(m_view->timeAccessibleLabel(), label);
        QCOMPARE(m_view->titleText(), QStringLiteral("Meeting"));
        // The Transcript tab's small waveform comes and goes with the meters: while recording.
        QCOMPARE(qobject_cast<LiveWaveform *>(m_view->tabs()->buttons().at(1)->leadingView()) != nullptr, meters);
        QCOMPARE(m_view->tabs()->selection().toInt(), int(MeetingNotepadView::Tab::notes));
        // The composer follows: the ended notice only once the meeting is over.
        QCOMPARE(m_view->composer()->openButton()->isVisibleTo(m_view.get()), phase == Phase::Finished);
        QCOMPARE(m_view->composer()->recordPill()->isVisibleTo(m_view.get()), phase != Phase::Finished);
    }

    // While paused the time's label says so ("Notes paused · 05:07"): the word beside it is for
    // the eye only, not read a second time.
    void pausedWordIsNotReadTwice()
    {
        m_view->setStatus(status(Phase::Paused));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        const QList<ListText *> texts = m_view->findChildren<ListText *>();
        const auto word = std::find_if(texts.begin(), texts.end(), [](ListText *t) { return t->text() == QStringLiteral("Paused"); });
        QVERIFY(word != texts.end());
        QVERIFY((*word)->isVisible());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(*word);
        QVERIFY(face);
        QVERIFY(face->state().invisible);
        QVERIFY(face->text(QAccessible::Name).isEmpty());
    }

    // A long meeting title keeps to two lines, the second ending in an ellipsis: the notes below
    // keep their room.
    void longTitleKeepsToTwoLines()
    {
        MeetingNotepadStatus s = status(Phase::Recording);
        s.title = QStringLiteral("Quarterly planning review with product, design, engineering, marketing, sales and support "
                                 "leads about the roadmap");
        m_view->setStatus(s);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        const QList<ListText *> texts = m_view->findChildren<ListText *>();
        const auto title = std::find_if(texts.begin(), texts.end(), [&](ListText *t) { return t->text() == *s.title; });
        QVERIFY(title != texts.end());
        const QHTextLayout layout((*title)->text(), (*title)->style());
        QVERIFY(layout.lines((*title)->width()).size() > 2);
        QCOMPARE((*title)->height(), 2 * 28);
        QVERIFY(layout.lines((*title)->width(), 2).constLast().endsWith(QChar(0x2026)));
        QCOMPARE(QAccessible::queryAccessibleInterface(*title)->text(QAccessible::Name), *s.title);
    }

    void allowCallsOnlyItsAction()
    {
        m_view->setStatus(status(Phase::Recording, false));
        m_view->allowButton()->click();
        QCOMPARE(m_calls, QStringList{QStringLiteral("allowSystemAudio")});
    }

    void elapsedTime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("under an hour") << 3599.0 << "59:59";
        QTest::newRow("an hour") << 3600.0 << "1:00:00";
        QTest::newRow("fraction dropped") << 62.9 << "01:02";
        QTest::newRow("negative") << -5.0 << "00:00";
    }
    void elapsedTime()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        auto s = status(Phase::Recording);
        s.recordedSeconds = seconds;
        m_view->setStatus(s);
        QCOMPARE(m_view->timeText(), text);
    }

    // The status is published again and again with nothing new in it; the notepad is renamed only
    // where its words change, or a reader on the clock or the record pill hears them again at
    // every publish.
    void aPublishWithNothingNewRenamesNothing_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("nextTime");
        QTest::newRow("recording") << int(Phase::Recording) << QStringLiteral("Taking notes \u00B7 05:08");
        QTest::newRow("paused") << int(Phase::Paused) << QStringLiteral("Notes paused \u00B7 05:08");
        QTest::newRow("ended") << int(Phase::Finished) << QString();
    }
    void aPublishWithNothingNewRenamesNothing()
    {
        QFETCH(int, phase);
        QFETCH(QString, nextTime);
        m_view->setStatus(status(Phase(phase)));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        test::AccessibilityEvents told;
        // A fraction of a second on: the clock still shows the same time.
        MeetingNotepadStatus later = status(Phase(phase));
        later.recordedSeconds += 0.4;
        m_view->setStatus(later);
        QCOMPARE(told.objects(QAccessible::NameChanged), QList<QObject *>{});
        later.recordedSeconds += 1;
        m_view->setStatus(later);
        QStringList renamed;
        for (QObject *o : told.objects(QAccessible::NameChanged))
            renamed << qobject_cast<QWidget *>(o)->accessibleName();
        QCOMPARE(renamed, nextTime.isEmpty() ? QStringList{} : QStringList{nextTime});
    }

    void moreMenuFollowsDockAndPin()
    {
        m_view->setDocked(true);
        m_view->setPinned(true);
        const auto items = m_view->moreMenuItems();
        QCOMPARE(items.size(), 2);
        QVERIFY(!std::get<QHMenuItem::Action>(items[0].row).isEnabled);
        QVERIFY(std::get<QHMenuItem::Choice>(items[1].row).isSelected);
        QCOMPARE(m_view->pinButton()->tooltip()->text(), QStringLiteral("Stop Keeping in Front"));
        QVERIFY(m_view->pinButton()->toolTip().isEmpty());
        QCOMPARE(QAccessible::queryAccessibleInterface(m_view->pinButton())->text(QAccessible::Value),
                 QStringLiteral("On"));
        // A leaning pin that shows its state itself, not the toolbar's active fill.
        QVERIFY(!m_view->pinButton()->buttonStyle().isActive);
        std::get<QHMenuItem::Choice>(items[1].row).perform();
        QCOMPARE(m_calls, QStringList{QStringLiteral("togglePin")});
    }

    void calendarButtonOnlyWhileUnconnected()
    {
        m_view->setCalendarConnected(false);
        QVERIFY(m_view->calendarButton()->isVisibleTo(m_view.get()));
        m_view->setCalendarConnected(true);
        QVERIFY(!m_view->calendarButton()->isVisibleTo(m_view.get()));
    }

    // Ctrl+Return stops the notes from wherever the keyboard is in the notepad: the line being
    // typed and the question field do not keep it for themselves.
    void ctrlReturnStopsFromTheTypingPlaces_data()
    {
        QTest::addColumn<bool>("inQuestion");
        QTest::newRow("a note line") << false;
        QTest::newRow("the question field") << true;
    }
    void ctrlReturnStopsFromTheTypingPlaces()
    {
        QFETCH(bool, inQuestion);
        MeetingNotepadActions a = actions();
        a.stop = [this] { m_calls << QStringLiteral("stop"); };
        a.pause = [this] { m_calls << QStringLiteral("pause"); };
        a.resume = [this] { m_calls << QStringLiteral("resume"); };
        m_view->setActions(a);
        m_view->setStatus(status(Phase::Recording));
        SilentAsker asker;
        if (inQuestion)
            m_view->setAsk(askSession(&asker), AIFeatureAvailability::on);
        m_view->show();
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        QWidget *target = nullptr;
        if (inQuestion) {
            QVERIFY(m_view->composer()->field());
            target = m_view->composer()->field()->editor();
        } else {
            auto *line = m_view->notesTab()->editors().value(0);
            QVERIFY(line);
            target = line->textView();
        }
        QVERIFY(target);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(m_calls, QStringList{QStringLiteral("stop")});
    }

    void focusRequestReturnsToMyNotes()
    {
        m_view->setTab(MeetingNotepadView::Tab::transcript);
        m_view->setFocusRequest(1);
        QCOMPARE(m_view->tab(), MeetingNotepadView::Tab::notes);
        QCOMPARE(m_view->notesTab()->focusedLine(), std::optional<QUuid>(m_pad->lines().back().id));
    }

    void citedLineTwiceAndForgottenOnNotes()
    {
        const MeetingAskRequestBody::LineRef line{*m_pad->meetingID(), QStringLiteral("u7")};
        m_view->showTranscript(line);
        QCOMPARE(m_view->tab(), MeetingNotepadView::Tab::transcript);
        const auto first = m_view->transcriptTarget();
        QVERIFY(first);
        m_view->showTranscript(line);
        QVERIFY(m_view->transcriptTarget() != first); // same line, a new request
        QCOMPARE(m_view->transcriptList()->following()->target(), m_view->transcriptTarget());
        m_view->setTab(MeetingNotepadView::Tab::notes);
        QVERIFY(!m_view->transcriptTarget());
        QVERIFY(!m_view->transcriptList()->following()->target());
    }

    // The panel stays open from one meeting to the next: a line cited in the first meeting is
    // not held against the second one's transcript, which follows its end with no jump button.
    void anotherMeetingForgetsTheCitation()
    {
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        std::vector<MeetingLiveTranscript::Line> lines;
        for (int i = 0; i < 80; ++i)
            lines.push_back({QStringLiteral("l%1").arg(i), i % 3 == 0, double(i), QStringLiteral("Line number %1").arg(i)});
        LiveTranscriptList *list = m_view->transcriptList();
        list->content()->setLines(lines);
        m_view->showTranscript({*m_pad->meetingID(), QStringLiteral("l10")});
        QCoreApplication::processEvents();
        QVERIFY(!list->following()->followsEnd());

        m_pad->start(m_fixture->create(800000100), QDateTime::currentDateTimeUtc(), std::nullopt);
        QCOMPARE(m_view->tab(), MeetingNotepadView::Tab::notes);
        QVERIFY(!m_view->transcriptTarget());
        QVERIFY(!list->following()->target());
        m_view->setTab(MeetingNotepadView::Tab::transcript);
        QCoreApplication::processEvents();
        QVERIFY(list->following()->followsEnd());
        QVERIFY(list->following()->jumpButton()->isHidden());
        QScrollBar *bar = list->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
    }

    // The transcript comes back at its end: the user read back, typed a note on My Notes, and
    // returns to a transcript that has grown meanwhile.
    void transcriptReturnsToItsEnd()
    {
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        std::vector<MeetingLiveTranscript::Line> lines;
        for (int i = 0; i < 80; ++i)
            lines.push_back({QStringLiteral("l%1").arg(i), i % 3 == 0, double(i), QStringLiteral("Line number %1").arg(i)});
        LiveTranscriptList *list = m_view->transcriptList();
        list->content()->setLines(lines);
        // The tabs are pressed: the keyboard is on their row, not on a note line they hide.
        m_view->tabs()->setFocus();
        m_view->setTab(MeetingNotepadView::Tab::transcript);
        QCoreApplication::processEvents();
        QScrollBar *bar = list->verticalScrollBar();
        QVERIFY(bar->maximum() > 200);
        bar->setSliderPosition(0);
        bar->triggerAction(QAbstractSlider::SliderMove);
        QVERIFY(!list->following()->followsEnd());
        m_view->setTab(MeetingNotepadView::Tab::notes);
        m_view->tabs()->setFocus();
        m_view->setTab(MeetingNotepadView::Tab::transcript);
        QCoreApplication::processEvents();
        QVERIFY(list->following()->followsEnd());
        QVERIFY(list->following()->jumpButton()->isHidden());
        QCOMPARE(bar->value(), bar->maximum());
        // A cited line still wins over the end.
        m_view->setTab(MeetingNotepadView::Tab::notes);
        m_view->tabs()->setFocus();
        m_view->showTranscript({*m_pad->meetingID(), QStringLiteral("l10")});
        QVERIFY(!list->following()->followsEnd());
        QVERIFY(bar->value() < bar->maximum());
    }

    // A line cited from My Notes, with the transcript never shown yet in this panel, or grown
    // since: the list opens with that line in view, not at its top or its end.
    void citedLineInViewWhenTheTranscriptOpens()
    {
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        std::vector<MeetingLiveTranscript::Line> lines;
        for (int i = 0; i < 80; ++i)
            lines.push_back({QStringLiteral("l%1").arg(i), i % 3 == 0, double(i), QStringLiteral("Line number %1").arg(i)});
        LiveTranscriptList *list = m_view->transcriptList();
        list->content()->setLines(lines);
        QCoreApplication::processEvents();
        const auto inView = [list](const QString &id) {
            QWidget *row = list->content()->bubble(id);
            if (!row || !row->isVisible())
                return false;
            const QRect box(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
            return list->viewport()->rect().contains(box);
        };
        for (const QString &id : {QStringLiteral("l40"), QStringLiteral("l5")}) {
            m_view->setTab(MeetingNotepadView::Tab::notes);
            m_view->tabs()->setFocus();
            m_view->showTranscript({*m_pad->meetingID(), id});
            QCoreApplication::processEvents();
            QVERIFY2(inView(id), qPrintable(id));
            QVERIFY(!list->following()->followsEnd());
        }
    }

    // A transcript line's words are copied through the notepad's clipboard, not the toolkit's.
    void transcriptWordsCopyThroughTheNotepadsClipboard()
    {
        LiveTranscriptList *list = m_view->transcriptList();
        list->content()->setLines({{QStringLiteral("l0"), true, 0, QStringLiteral("We ship on Friday")}});
        auto *words = list->content()->bubble(QStringLiteral("l0"))->findChild<SelectableText *>();
        QVERIFY(words);
        words->copySelection();
        QCOMPARE(m_clipboard.text, std::optional<QString>(QStringLiteral("We ship on Friday")));
    }

    void levelsFromTheReaderAtMostFifteenTimesASecond()
    {
        int reads = 0;
        m_view->setStatus(status(Phase::Recording));
        m_view->setLiveLevels([&reads] {
            ++reads;
            return std::pair{-30.0F, -160.0F};
        });
        QCOMPARE(m_view->meterLevels(), (std::pair{-30.0F, -160.0F}));
        const int before = reads;
        m_fixture->clock.advance(std::chrono::milliseconds(MeetingNotepadView::kLevelInterval - 1));
        QCOMPARE(reads, before);
        m_fixture->clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(reads, before + 1);
    }

    // Walked through a whole second a millisecond at a time, the meters read the levels no more
    // than 15 times, the first read at the start of that second included.
    void levelsReadNoMoreThanFifteenTimesInAnySecond()
    {
        int reads = 0;
        m_view->setStatus(status(Phase::Recording));
        m_view->setLiveLevels([&reads] {
            ++reads;
            return std::pair{-30.0F, -160.0F};
        });
        QCOMPARE(reads, 1); // shown at once
        for (int ms = 0; ms < 1000; ++ms)
            m_fixture->clock.advance(std::chrono::milliseconds(1));
        QVERIFY2(reads <= 15, qPrintable(QStringLiteral("%1 reads in one second").arg(reads)));
        QVERIFY(reads >= 14);
    }

    void composerNotice_data()
    {
        using O = MeetingNotepadStatus::Outcome;
        QTest::addColumn<bool>("notes");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("waitsForAI");
        QTest::addColumn<QString>("text");
        QTest::newRow("notes expected") << true << int(O::OnItsWay) << false << "The meeting ended. Your notes are on their way.";
        QTest::newRow("transcript only") << false << int(O::OnItsWay) << false << "The meeting ended. Its transcript is on its way.";
        QTest::newRow("notes wait for AI") << true << int(O::OnItsWay) << true
                                           << "The meeting ended. Its notes are written once AI can be used here.";
        QTest::newRow("too little said") << false << int(O::TranscriptReady) << false << "The meeting ended. Its transcript is ready.";
        QTest::newRow("notes written") << true << int(O::NotesReady) << false << "The meeting ended. Your notes are ready.";
        QTest::newRow("notes failed") << true << int(O::NotesFailed) << false << "The meeting ended. Its notes couldn’t be written.";
        QTest::newRow("transcript failed") << true << int(O::TranscriptFailed) << false
                                           << "The meeting ended. Its transcript couldn’t be finished.";
    }
    void composerNotice()
    {
        QFETCH(bool, notes);
        QFETCH(int, outcome);
        QFETCH(bool, waitsForAI);
        QFETCH(QString, text);
        auto s = status(Phase::Finished);
        s.notesExpected = notes;
        s.outcome = MeetingNotepadStatus::Outcome(outcome);
        s.notesWaitForAI = waitsForAI;
        m_view->setStatus(s);
        QCOMPARE(m_view->composer()->noticeText(), text);
        m_view->composer()->openButton()->click();
        QCOMPARE(m_calls, QStringList{QStringLiteral("open")});
    }

    // The notes' people come from the meeting's document, loaded for each meeting; a load that
    // ends after the notepad moved on to another meeting is never installed.
    void peopleDocumentFollowsTheMeeting()
    {
        MeetingPeopleStore people(m_fixture->root() + QStringLiteral("/people.json"));
        QList<QUuid> opened;
        int gone = 0;
        m_view->setDocumentOpener([&](const QUuid &id, QObject *parent) {
            opened << id;
            auto *document = new MeetingDocument(id, *m_fixture->store, people, QStringLiteral("Ada"), {}, parent);
            connect(document, &QObject::destroyed, this, [&gone] { ++gone; });
            return document;
        });
        const QUuid first = *m_pad->meetingID();
        QTRY_VERIFY(m_view->peopleDocument());
        QCOMPARE(m_view->peopleDocument()->id(), first);

        const QUuid second = m_fixture->create(800000100);
        const QUuid third = m_fixture->create(800000200);
        m_pad->start(second, QDateTime::currentDateTimeUtc(), std::nullopt);
        // The first meeting's document is gone at once. The second's is there only when the
        // store's thread finished reading before the load was awaited (a busy machine).
        QVERIFY(!m_view->peopleDocument() || m_view->peopleDocument()->id() == second);
        m_pad->start(third, QDateTime::currentDateTimeUtc(), std::nullopt);
        QTRY_VERIFY(m_view->peopleDocument());
        QCOMPARE(m_view->peopleDocument()->id(), third);
        QCOMPARE(opened, (QList<QUuid>{first, second, third}));
        // The first meeting's document went with its meeting, the second's once its load ended.
        QTRY_COMPARE(gone, 2);
        QCOMPARE(m_view->peopleDocument()->id(), third);
        m_view.reset();
    }

    // "All Notes" beside the chevron while the toolbar has room for it and every control at its
    // size; without room the words go, and nothing is squeezed or pushed out of the row.
    void allNotesWordsOnlyWithRoom_data()
    {
        QTest::addColumn<bool>("calendarConnected");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("words");
        QTest::newRow("the narrowest window, calendar connected") << true << 420 << true;
        QTest::newRow("the narrowest window, Connect Calendar shown") << false << 420 << false;
        QTest::newRow("a wide window, Connect Calendar shown") << false << 700 << true;
    }
    void allNotesWordsOnlyWithRoom()
    {
        QFETCH(bool, calendarConnected);
        QFETCH(int, width);
        QFETCH(bool, words);
        m_view->setCalendarConnected(calendarConnected);
        m_view->resize(width, 640);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QWidget *toolbar = m_view->allNotesButton()->parentWidget();
        QTRY_COMPARE(!m_view->allNotesButton()->text().isEmpty(), words);
        toolbar->layout()->activate();
        for (auto *button : toolbar->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!button->isVisible())
                continue;
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->accessibleName()));
            QVERIFY2(button->geometry().right() < toolbar->width(), qPrintable(button->accessibleName()));
        }
    }

    // The All Notes button's chevron is drawn heavier than the kit's icons (2.25), and its words
    // stand 4 after it, closer than a kit button's 6; without the words the chevron stands alone.
    void allNotesChevronAndWords()
    {
        m_view->setCalendarConnected(false);
        m_view->resize(700, 640);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QHButton *button = m_view->allNotesButton();
        QTRY_VERIFY(!button->text().isEmpty());
        QCOMPARE(env::value(button, qhIconStroke), 2.25);
        const double words = QHTextLayout(button->text(), button->buttonStyle().textStyle()).idealWidth();
        QCOMPARE(button->labelSize().width(), button->buttonStyle().iconSize() + 4 + words);
        m_view->setCalendarConnected(false);
        m_view->resize(420, 640);
        QTRY_VERIFY(button->text().isEmpty());
        QCOMPARE(button->labelSize().width(), button->buttonStyle().iconSize());
    }

    // AI notes turned off and on again while a question is typed: the same field says why it is
    // off, then takes questions again, with the question still in it.
    void aiNotesTurnedOffKeepTheTypedQuestion()
    {
        SilentAsker asker;
        const auto session = askSession(&asker);
        m_view->setStatus(status(Phase::Recording));
        m_view->setAsk(session, AIFeatureAvailability::on);
        QPointer<NotepadComposer> composer = m_view->composer();
        QVERIFY(composer && composer->field());
        composer->field()->editor()->setPlainText(QStringLiteral("What did we decide?"));
        m_view->setAsk(session, AIFeatureAvailability::offByUser);
        QCOMPARE(m_view->composer(), composer.data());
        QCOMPARE(composer->field()->placeholder(), QStringLiteral("Turn on AI notes to ask about this meeting"));
        QVERIFY(!composer->submit(QStringLiteral("What did we decide?")));
        m_view->setAsk(session, AIFeatureAvailability::on);
        QCOMPARE(m_view->composer(), composer.data());
        QCOMPARE(composer->field()->placeholder(), QStringLiteral("Ask anything"));
        QCOMPARE(composer->field()->editor()->toPlainText(), QStringLiteral("What did we decide?"));
        QVERIFY(composer->submit(composer->field()->editor()->toPlainText()));
    }

    void composerWithoutSessionHoldsOnlyThePill()
    {
        m_view->setStatus(status(Phase::Recording));
        QVERIFY(!m_view->composer()->field());
        QVERIFY(!m_view->composer()->submit(QStringLiteral("  \n ")));
        QVERIFY(!m_view->composer()->showsChat());
    }
};

QTEST_MAIN(tst_MeetingNotepadView)
#include "tst_MeetingNotepadView.moc"

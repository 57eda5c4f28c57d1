/*
 * Drives the join button against a real coordinator and judges each click by its effects: the URLs
 * that reach a recording opener and the join request the coordinator holds afterwards. init()
 * makes a store, clock and processor for each test, a test that builds a button calls
 * coordinator() to put them together, and cleanup() takes the coordinator down before the store.
 * The menu and focus tests show a real window, because they depend on pointer and keyboard focus.
 * The enabling and colour rules are static and are checked without a button.
 */
#include "ui/meetings/ask/JoinSplitButton.h"

#include "core/Clock.h"
#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/store/MeetingStore.h"
#include "ui/design/overlays/QHMenuPanel.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/Environment.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace qh;

// The button through a real coordinator whose link opener is a fake: what the coordinator's join
// rule lets through is what the user's system would have opened.
class tst_JoinSplitButton : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The store and the coordinator are both built from *m_clock. Members are destroyed in reverse
    // order, so its place above them lets it outlive both.
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<MeetingStore> m_store;
    std::unique_ptr<DeferredMeetingProcessor> m_processor;
    std::unique_ptr<MeetingCoordinator> m_coordinator;
    // URLs handed to the opener, in call order. init() empties the list, so each data row counts
    // from zero.
    QList<QUrl> m_opened;

    // Builds a new coordinator on each call and destroys the previous one, so the returned
    // reference lasts until the next call or cleanup(). Call it once per test; a second call would
    // leave an earlier button with a dangling reference.
    MeetingCoordinator &coordinator()
    {
        MeetingCoordinator::Dependencies deps;
        // Raw pointers: the store and the processor stay owned by the fixture and have to outlive
        // the coordinator.
        deps.store = m_store.get();
        deps.processor = m_processor.get();
        // Reports success without touching the system, so the coordinator carries on as after a
        // real open.
        deps.openURL = [this](const QUrl &url) {
            m_opened << url;
            return true;
        };
        m_coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), *m_clock);
        return *m_coordinator;
    }
    static MeetingCalendarEvent eventFor(const QUrl &link)
    {
        MeetingCalendarEvent e;
        e.identifier = QStringLiteral("evt");
        e.title = QStringLiteral("Weekly sync");
        e.link = link;
        // The match comes from the link itself, so the URL in a test row alone decides whether the
        // event counts as a recognised meeting.
        e.meeting = MeetingCatalog::pageMatch(link);
        return e;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<ManualClock>();
        // The store is given the temporary folder's path, so m_dir has to exist first.
        m_store = std::make_unique<MeetingStore>(m_dir->path(), *m_clock);
        m_processor = std::make_unique<DeferredMeetingProcessor>();
        m_opened.clear();
    }
    void cleanup()
    {
        // The coordinator goes first because it was given plain pointers to the store and the
        // processor. The other parts are replaced by the next init().
        m_coordinator.reset();
        m_store.reset();
    }

    // A link must be both recognised and https to open, and a request is armed only when the link
    // opens and notes were asked for. The Zoom link with notes gives one open and a request,
    // without notes one open and no request, and a refused link gives neither, even with notes.
    void joinRule_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("withNotes");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("armed");
        const QString zoom = QStringLiteral("https://us02web.zoom.us/j/123456789");
        QTest::newRow("recognised https: joins and arms notes") << zoom << true << true << true;
        QTest::newRow("recognised https without notes") << zoom << false << true << false;
        QTest::newRow("unrecognised https never opens") << QStringLiteral("https://example.org/room/42") << true << false << false;
        QTest::newRow("unrecognised https, join only") << QStringLiteral("https://example.org/room/42") << false << false << false;
        QTest::newRow("file link never opens") << QStringLiteral("file:///usr/bin/xterm") << true << false << false;
        QTest::newRow("desktop entry never opens") << QStringLiteral("file:///home/me/evil.desktop") << false << false << false;
        QTest::newRow("custom scheme never opens") << QStringLiteral("zoommtg://zoom.us/join?confno=1") << true << false << false;
        // A Zoom host and a /j/ path are not enough: the scheme has to be https as well.
        QTest::newRow("plain http never opens") << QStringLiteral("http://zoom.us/j/123456789") << true << false << false;
    }
    void joinRule()
    {
        QFETCH(QString, link);
        QFETCH(bool, withNotes);
        QFETCH(bool, opened);
        QFETCH(bool, armed);
        const QUrl url(link);
        JoinSplitButton button(url, eventFor(url), true, true, coordinator());
        // A click on the main half is the path that also asks for notes; joinOnly() opens the link
        // and leaves no request behind.
        if (withNotes)
            button.mainPart()->click();
        else
            button.joinOnly();
        // Polls while events are processed, so an open that arrives through the event loop still
        // counts.
        QTRY_COMPARE(m_opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(m_opened.front(), url);
        // joinRequest() is an optional; holding a value is what "armed" means in the rows.
        QCOMPARE(m_coordinator->joinRequest().has_value(), armed);
    }

    void joinOnlyIsTheFirstMenuRow()
    {
        const QUrl url(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        JoinSplitButton button(url, eventFor(url), false, false, coordinator());
        const QList<QHMenuItem> items = button.menuItems();
        QCOMPARE(items.size(), 2);
        // The references point into the local items list, which has to stay alive while they are
        // used. std::get throws if a row is something other than an action.
        const auto &join = std::get<QHMenuItem::Action>(items.at(0).row);
        const auto &notes = std::get<QHMenuItem::Action>(items.at(1).row);
        QCOMPARE(join.id, QStringLiteral("join"));
        QCOMPARE(join.title, QStringLiteral("Join Meeting"));
        QVERIFY(join.isEnabled);
        QCOMPARE(notes.id, QStringLiteral("notes"));
        QCOMPARE(notes.title, QStringLiteral("Take Notes"));
        QVERIFY(!notes.isEnabled); // not begun yet
        // Runs the row's action directly, so no panel or window is needed here.
        join.perform();
        QTRY_COMPARE(m_opened, QList<QUrl>{url});
        QVERIFY(!m_coordinator->joinRequest());
    }

    // The meeting begins while "More ways to join" is open: "Take Notes" is enabled in the open
    // panel itself, and the row under the pointer stays highlighted.
    void theOpenMenuFollowsTheMeeting()
    {
        // Declared on the stack, so it goes, together with the button it parents, when the test
        // returns. That is before cleanup() resets the coordinator the button was built with.
        QWidget content;
        content.resize(600, 400);
        env::set(&content, qhStaticRendering, true);
        auto *host = new QHOverlayHost(&content, *m_clock);
        const QUrl url(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        auto *button = new JoinSplitButton(url, eventFor(url), false, false, coordinator(), &content);
        button->move(300, 40);
        content.show();
        // The native window must be on screen before the mouse is simulated; windowHandle() below
        // is null until it has been created.
        QVERIFY(QTest::qWaitForWindowExposed(&content));
        button->chevronPart()->click();
        QVERIFY(button->showsMenu());
        // Looks the panel up afresh at each call and gives null when no popover is current or its
        // frame is missing. A menu that was closed and opened again would therefore show up as a
        // different pointer.
        const auto panel = [host]() -> QHMenuPanel * {
            const auto &current = host->popovers()->current();
            QHPopoverPanelFrame *frame = current ? host->popoverLayer()->panel(current->id) : nullptr;
            return frame ? qobject_cast<QHMenuPanel *>(frame->content()) : nullptr;
        };
        QHMenuPanel *open = panel();
        QVERIFY(open);
        // Reads the rows held by the open panel, not those button->menuItems() would build anew.
        const auto notesEnabled = [&] { return std::get<QHMenuItem::Action>(open->items().at(1).row).isEnabled; };
        QVERIFY(!notesEnabled());
        // rowRect() is in the panel's coordinates, so its centre is mapped to the window that
        // receives the event.
        QTest::mouseMove(content.windowHandle(), open->mapTo(&content, open->rowRect(0).center().toPoint()));
        QCOMPARE(open->highlighted(), std::optional<QString>(QStringLiteral("join")));

        // The checks that follow do not wait, so the open panel has to be updated within this
        // call.
        button->setHappeningNow(true);
        QCOMPARE(panel(), open);
        QVERIFY(notesEnabled());
        QCOMPARE(open->highlighted(), std::optional<QString>(QStringLiteral("join")));
        QVERIFY(button->showsMenu());
    }

    // "Take Notes" needs both an idle coordinator and a meeting under way, while the main half
    // needs only the idle state. The busy rows keep happeningNow true, so the state alone is what
    // disables them.
    void enabling_data()
    {
        QTest::addColumn<MeetingCoordinator::State>("state");
        QTest::addColumn<bool>("happeningNow");
        QTest::addColumn<bool>("main");
        QTest::addColumn<bool>("takeNotes");
        using S = MeetingCoordinator::State;
        QTest::newRow("idle, under way") << S::Idle << true << true << true;
        QTest::newRow("idle, not begun") << S::Idle << false << true << false;
        QTest::newRow("recording") << S::Recording << true << false << false;
        QTest::newRow("paused") << S::Paused << true << false << false;
        QTest::newRow("finishing") << S::Finishing << true << false << false;
    }
    void enabling()
    {
        QFETCH(MeetingCoordinator::State, state);
        QFETCH(bool, happeningNow);
        QFETCH(bool, main);
        QFETCH(bool, takeNotes);
        QCOMPARE(JoinSplitButton::isMainEnabled(state), main);
        QCOMPARE(JoinSplitButton::isTakeNotesEnabled(state, happeningNow), takeNotes);
    }

    void accessibleLabelNamesTheService()
    {
        QCOMPARE(JoinSplitButton::accessibleLabel(std::nullopt), QStringLiteral("Join + Start"));
        QCOMPARE(JoinSplitButton::accessibleLabel(MeetingCatalog::PageMatch{MeetingCatalog::Service::Zoom, {}}),
                 QStringLiteral("Join with Zoom and start notes"));
        // This host matches no known service, so the button falls back to the same label as
        // std::nullopt.
        const QUrl url(QStringLiteral("https://example.org/room"));
        JoinSplitButton button(url, eventFor(url), false, false, coordinator());
        QCOMPARE(button.mainPart()->accessibleName(), QStringLiteral("Join + Start"));
        QCOMPARE(button.chevronPart()->accessibleName(), QStringLiteral("More ways to join"));
    }

    // Tab stops at each half; the half the keyboard is on wears the kit's ring, which a click
    // leaves off.
    void theKeyboardsHalfWearsTheRing()
    {
        MeetingCoordinator &c = coordinator();
        QWidget window;
        const QUrl link(QStringLiteral("https://meet.google.com/abc-defg-hij"));
        auto *button = new JoinSplitButton(link, eventFor(link), true, false, c, &window);
        // An empty painter keeps the provider's icon out of the grabbed images.
        button->setProviderIconPainter([](QPainter &, const QRectF &, std::optional<MeetingCatalog::Service>, const QColor &) {});
        button->move(10, 10);
        window.resize(button->sizeHint() + QSize(20, 20));
        window.show();
        window.activateWindow();
        // A widget has keyboard focus only in the active window, so hasFocus() below would fail
        // without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        for (QAbstractButton *part : {button->mainPart(), button->chevronPart()}) {
            part->setFocus(Qt::MouseFocusReason);
            QVERIFY(part->hasFocus());
            const QImage clicked = button->grab().toImage();
            // Setting focus on a widget that already has it does nothing, so focus is cleared
            // before the Tab reason is tried. The unfocused picture must equal the clicked one,
            // which proves that mouse focus draws nothing.
            part->clearFocus();
            QCOMPARE(button->grab().toImage(), clicked);
            part->setFocus(Qt::TabFocusReason);
            // The accessible name in the message tells which half failed.
            QVERIFY2(button->grab().toImage() != clicked, qPrintable(part->accessibleName()));
            part->clearFocus();
        }
    }

    void prominenceSwitchesEveryColour()
    {
        const auto prominent = JoinSplitButton::colorsFor(true);
        const auto plain = JoinSplitButton::colorsFor(false);
        // The prominent style has no border at all, so its border pointer is null; every other
        // colour must differ between the two styles.
        QCOMPARE(prominent.border, nullptr);
        QCOMPARE(plain.border, &QHColor::border);
        QVERIFY(prominent.fill != plain.fill && prominent.text != plain.text && prominent.tile != plain.tile
                && prominent.hover != plain.hover && prominent.divider != plain.divider);
    }
};

// The test class is declared in this source file, so the output of moc has to be included after
// it.
QTEST_MAIN(tst_JoinSplitButton)
#include "tst_JoinSplitButton.moc"

#include "ai/EnhancementService.h"
#include "ai/PipelineTraceSink.h"
#include "audio/AudioInputManager.h"
#include "core/AppDefaults.h"
#include "shell/MainWindowPresenter.h"
#include "shell/MenuBarManager.h"
#include "speech/models/LocalModelStore.h"
#include "ui/tray/MeetingsMenuSection.h"
#include "ui/tray/TrayMenu.h"
#include "doubles/FixedMicrophones.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QNetworkAccessManager>

#include <qpa/qplatformmenu.h>

#include <algorithm>

using namespace qh;
using namespace qh::menubar;
using State = MeetingsMenuSource::State;

namespace {

// A meetings source that answers with whatever its fields hold and notes each command in `calls`.
// Setting a field tells nobody: the test has to emit changed() or aboutToShow() before the menu
// reads it again.
class FakeMeetings final : public MeetingsMenuSource {
public:
    State current = State::idle;
    double seconds = 0;
    std::optional<NextMeeting> next;
    QList<RecentMeeting> recent;
    QStringList calls;
    // Holds real ids only; a call without an id shows up as "home" in `calls` and adds nothing
    // here.
    QList<QUuid> opened;

    State state() const override { return current; }
    double recordedSeconds() const override { return seconds; }
    std::optional<NextMeeting> nextMeeting() const override { return next; }
    QList<RecentMeeting> recentMeetings() const override { return recent; }
    void showNotepad() override { calls << QStringLiteral("notepad"); }
    void pause() override { calls << QStringLiteral("pause"); }
    void resume() override { calls << QStringLiteral("resume"); }
    void stop() override { calls << QStringLiteral("stop"); }
    void startNotes() override { calls << QStringLiteral("start"); }
    void join(const QUrl &link) override { calls << QStringLiteral("join:") + link.toString(); }
    void openMeeting(const std::optional<QUuid> &id) override
    {
        calls << (id ? QStringLiteral("open") : QStringLiteral("home"));
        if (id)
            opened << *id;
    }
};

// Flattens the top level of a menu for comparison: a separator becomes a dash and a disabled item
// gets " (off)", as in "Start Dictation (off)". The text is the raw one, with any doubled '&'
// still in it, and the items of submenus are not included.
QStringList texts(const QMenu &menu)
{
    QStringList out;
    for (QAction *a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("—") : a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return out;
}

// Finds the first item by its raw text, or null. The callers trigger the result directly, so they
// name texts they have just checked to be there.
QAction *action(const QMenu &menu, const QString &text)
{
    for (QAction *a : menu.actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// The text as a menu draws it (and as the desktop's menu gets it): a lone '&' marks a mnemonic
// and is not drawn, "&&" draws one '&'.
QString drawn(const QAction &action)
{
    const QString text = action.text();
    QString out;
    // "Q&&A" gives 'Q', then one '&' for the pair, then 'A'; "Q&A" gives "QA". The extra step
    // inside the second branch skips the pair's second '&', which would otherwise be judged again,
    // and the length test keeps an '&' at the very end from reading past the text.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            out += text.at(i);
        else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
            out += text.at(++i);
    }
    return out;
}

// Object names stay put when an item's text changes, which makes them the steadier handle. Only
// the menu's own items are searched, not those of its submenus, and the result is null when there
// is none.
QAction *named(const QMenu &menu, const QString &name)
{
    for (QAction *a : menu.actions()) {
        if (a->objectName() == name)
            return a;
    }
    return nullptr;
}

// Counts what a desktop's menu needs an item for: separators count, and a submenu counts as its
// own entry plus everything in it. A submenu of four items therefore adds five.
int actionsIn(const QMenu &menu)
{
    int n = 0;
    for (QAction *a : menu.actions())
        n += 1 + (a->menu() ? actionsIn(*a->menu()) : 0);
    return n;
}

// What the tray icon hands the menu to: the desktop's menu, which Qt fills with an item of its own
// for each action shown. Like the D-Bus menu it frees an item when the action is removed from its
// menu, not when a submenu goes with its items still in it: those are `orphans` for good.
struct PlatformItems {
    // Items that exist now; it goes down when one is destroyed.
    int live = 0;
    // Items ever created. It never goes down, so the difference between two readings tells how
    // many a change cost, even if they are gone again.
    int made = 0;
    QList<QPlatformMenuItem *> orphans;
    // Destroying the orphans lowers `live`, which is still there while this body runs. The menus
    // write into this object when they go, so it has to outlive them.
    ~PlatformItems() { qDeleteAll(std::exchange(orphans, {})); }
};

// The setters do nothing because the tests look only at how many items exist; construction and
// destruction do the counting.
class CountingItem final : public QPlatformMenuItem {
public:
    explicit CountingItem(PlatformItems &items)
        : m_items(items)
    {
        ++items.live;
        ++items.made;
    }
    ~CountingItem() override { --m_items.live; }
    void setText(const QString &) override {}
    void setIcon(const QIcon &) override {}
    void setMenu(QPlatformMenu *) override {}
    void setVisible(bool) override {}
    void setIsSeparator(bool) override {}
    void setFont(const QFont &) override {}
    void setRole(MenuRole) override {}
    void setCheckable(bool) override {}
    void setChecked(bool) override {}
    void setShortcut(const QKeySequence &) override {}
    void setEnabled(bool) override {}
    void setIconSize(int) override {}

private:
    PlatformItems &m_items;
};

// Keeps the list of items it shows, without owning them. An item taken out with removeMenuItem is
// freed by QMenu; an item still listed when this menu is destroyed has nobody left to free it and
// is handed to the orphans.
class CountingMenu final : public QPlatformMenu {
public:
    explicit CountingMenu(PlatformItems &items)
        : m_items(items)
    {
    }
    ~CountingMenu() override { m_items.orphans += m_shown; }
    void insertMenuItem(QPlatformMenuItem *item, QPlatformMenuItem *before) override
    {
        // With no item to go before, or with one this menu doesn't hold, the new item goes to the
        // end.
        const qsizetype at = before ? m_shown.indexOf(before) : -1;
        m_shown.insert(at < 0 ? m_shown.size() : at, item);
    }
    // Takes the item off the list and no more. QMenu deletes it afterwards, so deleting it here
    // would free it twice.
    void removeMenuItem(QPlatformMenuItem *item) override { m_shown.removeAll(item); }
    void syncMenuItem(QPlatformMenuItem *) override {}
    void syncSeparatorsCollapsible(bool) override {}
    void setText(const QString &) override {}
    void setIcon(const QIcon &) override {}
    void setEnabled(bool) override {}
    void setVisible(bool) override {}
    QPlatformMenuItem *menuItemAt(int position) const override { return m_shown.value(position); }
    // QMenu tags each item with its action and asks for it by that tag when the action changes or
    // goes; without a match here, items would never be taken out.
    QPlatformMenuItem *menuItemForTag(quintptr tag) const override
    {
        for (QPlatformMenuItem *item : m_shown) {
            if (item->tag() == tag)
                return item;
        }
        return nullptr;
    }
    QPlatformMenuItem *createMenuItem() const override { return new CountingItem(m_items); }
    // A submenu shares the same counters, so the totals cover the whole tree of menus.
    QPlatformMenu *createSubMenu() const override { return new CountingMenu(m_items); }

private:
    PlatformItems &m_items;
    QList<QPlatformMenuItem *> m_shown;
};

} // namespace

class tst_TrayMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timestamps_data()
    {
        // Fractions are cut off, not rounded: 3599.9 reads 59:59, where rounding would give a full
        // hour. The hour appears only once there is one and is not padded, so 3725 = 3600 + 2 × 60
        // + 5 reads 1:02:05.
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << 59.0 << "00:59";
        QTest::newRow("just under an hour") << 3599.9 << "59:59";
        QTest::newRow("3,725 s") << 3725.0 << "1:02:05";
    }
    void timestamps()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(meetingTimestamp(seconds), text);
    }

    // An empty link stands for no next meeting at all. The 9:30 in the expected texts is the start
    // the test gives to a next meeting.
    void meetingsSection_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");
        const QStringList take{"Take Meeting Notes"};
        QTest::newRow("idle, no next meeting") << int(State::idle) << "" << "" << take;
        QTest::newRow("next meeting over https") << int(State::idle) << "https://meet.example.org/abc" << "Standup"
                                                 << QStringList{"Join Standup · 9:30 AM", "Take Meeting Notes"};
        QTest::newRow("untitled") << int(State::idle) << "https://meet.example.org/abc" << ""
                                  << QStringList{"Join Untitled meeting · 9:30 AM", "Take Meeting Notes"};
        // In this row and the two below, the meeting exists but its link is not https. The
        // expected items are those of a day without a meeting: the Join item is left out, not
        // merely disabled.
        QTest::newRow("a plain http link is not offered") << int(State::idle) << "http://meet.example.org/abc" << "Standup" << take;
        QTest::newRow("a file link is not offered") << int(State::idle) << "file:///home/me/run.desktop" << "Standup" << take;
        QTest::newRow("another program's link is not offered") << int(State::idle) << "zoommtg://x" << "Standup" << take;
        QTest::newRow("finishing") << int(State::finishing) << "" << "" << QStringList{"Take Meeting Notes (off)"};
        QTest::newRow("recording") << int(State::recording) << "" << ""
                                   << QStringList{"Taking notes · 1:02:05 (off)", "Show Notepad", "Pause Notes", "Stop Notes"};
        QTest::newRow("paused") << int(State::paused) << "" << ""
                                << QStringList{"Notes paused · 1:02:05 (off)", "Show Notepad", "Resume Notes", "Stop Notes"};
    }
    void meetingsSection()
    {
        QFETCH(int, state);
        QFETCH(QString, link);
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        // The expected "9:30 AM" is written the American way, so the locale is fixed. The default
        // holds for the whole process and stays set for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        FakeMeetings meetings;
        meetings.current = State(state);
        // Set in every row, but the text shows it only while notes are recording or paused.
        meetings.seconds = 3725;
        if (!link.isEmpty())
            meetings.next = MeetingsMenuSource::NextMeeting{title, QDateTime(QDate(2026, 3, 10), QTime(9, 30)), QUrl(link)};
        QMenu menu;
        addMeetingsSection(&menu, &meetings, [](const QString &) { return QIcon(); });
        QCOMPARE(texts(menu), items);
        // The rows without a Join item skip this; that the item is there when it should be was
        // settled by the comparison above. The click must pass on the full link.
        if (QAction *join = named(menu, QStringLiteral("joinMeeting"))) {
            join->trigger();
            QCOMPARE(meetings.calls, QStringList{"join:" + link});
        }
    }

    // While notes record the clock ticks every second. A panel reads the menu, the clock ticks,
    // then the user's click arrives for the items it read: they are still the menu's (over D-Bus
    // an item's id is its action's), and the click stops the notes.
    void aClickWhileTheClockTicksLands()
    {
        FakeMeetings meetings;
        meetings.current = State::recording;
        // From 59 to 60 seconds the text goes from "00:59" to "01:00", so a refresh that didn't
        // happen would show.
        meetings.seconds = 59;
        QString dictationStatus = QStringLiteral("Ready");
        TrayMenuServices services;
        services.meetings = &meetings;
        // Captured by reference, so the assignment further down is what the menu reads at its next
        // refresh. The fields are the status text, whether it is recording, whether it can start,
        // and whether there is a transcript.
        services.dictationState = [&] { return TrayDictationState{dictationStatus, false, true, false}; };
        TrayMenu tray(services);
        Q_EMIT tray.menu()->aboutToShow();
        // The item pointers, not their texts: the later comparison holds only if the very same
        // items are still there in the same order.
        const QList<QAction *> read = tray.menu()->actions();
        // A QPointer turns null when its item is deleted, so the check before the click tells a
        // kept item from a replaced one without touching freed memory.
        QPointer<QAction> stop = named(*tray.menu(), QStringLiteral("stopNotes"));
        QVERIFY(stop);

        meetings.seconds = 60;
        dictationStatus = QStringLiteral("Ready to dictate");
        Q_EMIT meetings.changed();
        // A change signal only schedules the refresh, so the test polls for the new text. The
        // dictation status changed as well and is picked up by the same refresh.
        QTRY_COMPARE(named(*tray.menu(), QStringLiteral("meetingStatus"))->text(), QStringLiteral("Taking notes · 01:00"));
        QCOMPARE(named(*tray.menu(), QStringLiteral("status"))->text(), dictationStatus);
        QCOMPARE(tray.menu()->actions(), read);
        QVERIFY(stop);
        stop->trigger();
        QCOMPARE(meetings.calls, QStringList{"stop"});

        // A change of what the items are still gives new ones.
        meetings.current = State::paused;
        Q_EMIT meetings.changed();
        QTRY_VERIFY(named(*tray.menu(), QStringLiteral("resumeNotes")));
        QCOMPARE(named(*tray.menu(), QStringLiteral("meetingStatus"))->text(), QStringLiteral("Notes paused · 01:00"));
        // Pause must be gone and not just disabled, since Resume has taken its place.
        QVERIFY(!named(*tray.menu(), QStringLiteral("pauseNotes")));
    }

    // Without meetings there is no submenu at all. With twelve, only the first five are listed,
    // then a divider and the way to the full library; the second has no title and gets a
    // substitute.
    void recentMeetings()
    {
        FakeMeetings meetings;
        QMenu empty;
        addMeetingsSection(&empty, &meetings, [](const QString &) { return QIcon(); });
        QVERIFY(!empty.findChild<QMenu *>(QStringLiteral("recentMeetings")));
        for (int i = 0; i < 12; ++i)
            meetings.recent << MeetingsMenuSource::RecentMeeting{QUuid::createUuid(), i == 1 ? QString() : QString::number(i)};
        QMenu menu;
        addMeetingsSection(&menu, &meetings, [](const QString &) { return QIcon(); });
        QMenu *recent = menu.findChild<QMenu *>(QStringLiteral("recentMeetings"));
        QVERIFY(recent);
        QCOMPARE(texts(*recent), (QStringList{"0", "Untitled meeting", "2", "3", "4", "—", "All Meetings…"}));
        // The last item carries no meeting id and arrives as "home"; the first opens its meeting
        // and arrives as "open".
        recent->actions().constLast()->trigger();
        recent->actions().constFirst()->trigger();
        QCOMPARE(meetings.calls, (QStringList{"home", "open"}));
    }

    // A dictation's start and end change its items only: the submenus stay the very ones the
    // desktop's menu shows (Qt never frees what it made for one that went), in their places.
    void aDictationKeepsTheSubmenus()
    {
        bool recording = false;
        TrayMenuServices services;
        services.dictationState = [&] { return TrayDictationState{QStringLiteral("Ready"), recording, !recording, false}; };
        TrayMenu tray(services);
        QList<QPointer<QMenu>> submenus;
        // Only the menu's direct submenus are remembered, in order. A submenu nested in another
        // would not appear in this list.
        for (QMenu *submenu : tray.menu()->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
            submenus << submenu;
        QVERIFY(submenus.size() >= 3);
        const auto stillShown = [&] {
            QList<QPointer<QMenu>> now;
            for (QMenu *submenu : tray.menu()->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
                now << submenu;
            // Both conditions are needed: a submenu that was deleted leaves a null entry, and the
            // comparison with the present list finds one that was added, moved or replaced.
            return std::all_of(submenus.begin(), submenus.end(), [](const QPointer<QMenu> &m) { return !m.isNull(); })
                && now == submenus;
        };
        // The texts before the dictation, to be found again unchanged after it.
        const QStringList idle = texts(*tray.menu());
        recording = true;
        Q_EMIT tray.menu()->aboutToShow();
        QVERIFY(named(*tray.menu(), QStringLiteral("stopDictation")));
        QVERIFY(stillShown());
        recording = false;
        Q_EMIT tray.menu()->aboutToShow();
        QCOMPARE(texts(*tray.menu()), idle);
        QVERIFY(stillShown());
    }

    // Items that read the same but act on different things are new items: a new untitled meeting
    // among untitled ones opens itself, not the one that stood there before.
    void itemsThatReadTheSameActOnTheirOwn()
    {
        // All three meetings are untitled and so read the same; only their ids tell them apart.
        FakeMeetings meetings;
        const QUuid older = QUuid::createUuid(), old = QUuid::createUuid(), fresh = QUuid::createUuid();
        meetings.recent = {{old, QString()}, {older, QString()}};
        TrayMenuServices services;
        services.meetings = &meetings;
        services.dictationState = [] { return TrayDictationState{QStringLiteral("Ready"), false, true, false}; };
        TrayMenu tray(services);
        // The list goes from {old, older} to {fresh, old}. Both show two untitled meetings, so a
        // menu that compared texts alone would keep the first item and open `old`.
        meetings.recent = {{fresh, QString()}, {old, QString()}};
        Q_EMIT tray.menu()->aboutToShow();
        QMenu *recent = tray.menu()->findChild<QMenu *>(QStringLiteral("recentMeetings"));
        QVERIFY(recent);
        recent->actions().constFirst()->trigger();
        QCOMPARE(meetings.opened, QList<QUuid>{fresh});

        // The next meeting moved to another call at the same time under the same title: Join
        // opens the new link.
        const QDateTime start = QDateTime::currentDateTime().addSecs(600);
        meetings.next = MeetingsMenuSource::NextMeeting{QStringLiteral("Standup"), start, QUrl(QStringLiteral("https://meet.example.org/a"))};
        Q_EMIT tray.menu()->aboutToShow();
        // Only the link changes; title and start stay, so the item's text is the same before and
        // after.
        meetings.next->link = QUrl(QStringLiteral("https://meet.example.org/b"));
        Q_EMIT tray.menu()->aboutToShow();
        named(*tray.menu(), QStringLiteral("joinMeeting"))->trigger();
        // The earlier click on a recent meeting is in the list as well, so only the latest entry
        // is compared.
        QCOMPARE(meetings.calls.constLast(), QStringLiteral("join:https://meet.example.org/b"));
    }

    void orderedLanguages()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Selected first (French before German by name), then preferred but not selected.
        const QList<SupportedLanguage> list = TrayMenu::orderedLanguages({"fr", "de"}, {"es", "de", "it"});
        QStringList codes;
        for (const auto &l : list)
            codes << l.code;
        // "de" is both selected and preferred and appears once, among the selected. The other two
        // follow by name and not by code: Italian before Spanish, although "es" sorts before "it".
        QCOMPARE(codes, (QStringList{"fr", "de", "it", "es"}));
    }

    void dictationItems_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("canStart");
        QTest::addColumn<bool>("hasTranscript");
        QTest::addColumn<QStringList>("items"); // after the status line and its separator
        QTest::newRow("idle") << false << true << true
                              << QStringList{"Start Dictation", "Copy Last Transcript"};
        QTest::newRow("processing or blocked") << false << false << true
                                               << QStringList{"Start Dictation (off)", "Copy Last Transcript"};
        QTest::newRow("recording") << true << false << false
                                   << QStringList{"Stop Dictation", "Cancel Dictation", "Copy Last Transcript (off)"};
    }
    // The status line is at 0 and a separator at 1, so the dictation items start at 2. With two of
    // them the next separator is at 4, and checking it proves that no further item slipped in.
    void dictationItems()
    {
        QFETCH(bool, recording);
        QFETCH(bool, canStart);
        QFETCH(bool, hasTranscript);
        QFETCH(QStringList, items);
        TrayMenuServices services;
        services.dictationState = [=] { return TrayDictationState{QStringLiteral("Listening…"), recording, canStart, hasTranscript}; };
        TrayMenu tray(services);
        const QStringList all = texts(*tray.menu());
        QCOMPARE(all.at(0), QStringLiteral("Listening… (off)"));
        QCOMPARE(all.mid(2, items.size()), items);
        QCOMPARE(all.at(2 + items.size()), QStringLiteral("—"));
    }

    // What changes again and again over a day: the menu keeps its items and the desktop's menu
    // gets items only for what changed (Qt never frees those of a submenu that went, and gives
    // each a new id from a 16-bit counter), so nothing piles up.
    void aDayOfChangesLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("madePerChange"); // items the desktop's menu gets each time
        // Starting makes Stop and Cancel, and ending makes Start anew, first disabled. Enabling it
        // once the text is ready changes that same item and costs nothing, which gives three.
        QTest::newRow("a dictation") << "dictation" << 3; // Stop and Cancel, then Start again
        QTest::newRow("a meeting's clock") << "clock" << 0;
        QTest::newRow("a meeting renamed") << "rename" << 0;
        // Its four are the two meetings, the divider and "All Meetings…"; with the entry of the
        // submenu itself that makes five.
        QTest::newRow("the recent meetings gone and back") << "recent" << 5; // the submenu and its four
    }
    void aDayOfChangesLeavesNothingBehind()
    {
        QFETCH(QString, change);
        QFETCH(int, madePerChange);
        // Declared before the menu so that it is destroyed after it: the counting menus still
        // report their leftovers here while they go.
        PlatformItems platform;
        FakeMeetings meetings;
        const QList<MeetingsMenuSource::RecentMeeting> recent{{QUuid::createUuid(), QStringLiteral("Standup")},
                                                              {QUuid::createUuid(), QStringLiteral("Review")}};
        meetings.recent = recent;
        if (change == QStringLiteral("clock"))
            meetings.current = State::recording;
        TrayDictationState dictation{QStringLiteral("Ready"), false, true, false};
        TrayMenuServices services;
        services.meetings = &meetings;
        services.dictationState = [&] { return dictation; };
        TrayMenu tray(services);
        // The QMenu owns the counting menu from here on and fills it with the items it has now, so
        // those count as made before the first round.
        tray.menu()->setPlatformMenu(new CountingMenu(platform)); // as the tray icon does
        // The event loop runs after every signal, so each step becomes a refresh of its own.
        // Without that, the steps of one round would merge and the states in between would never
        // reach the menu.
        const auto shown = [&] {
            Q_EMIT meetings.changed();
            QCoreApplication::processEvents();
        };
        int round = 0;
        // One round of the chosen change. Apart from the clock and the new title, which move on
        // with the round number, it ends where it began, so the counts of any two rounds can be
        // compared.
        const auto once = [&] {
            ++round;
            if (change == QStringLiteral("dictation")) {
                // The transcript flag is carried over: it is false in the first round and true
                // from the end of that round on.
                dictation = {QStringLiteral("Listening…"), true, false, dictation.hasTranscript};
                shown();
                dictation = {QStringLiteral("Transcribing…"), false, false, dictation.hasTranscript};
                shown();
                dictation = {QStringLiteral("Ready"), false, true, true};
                shown();
            } else if (change == QStringLiteral("clock")) {
                meetings.seconds = round;
                shown();
            } else if (change == QStringLiteral("rename")) {
                meetings.recent[0].title = QStringLiteral("Standup %1").arg(round);
                shown();
            } else {
                meetings.recent.clear();
                shown();
                meetings.recent = recent;
                shown();
            }
        };
        once(); // the first dictation enables "Copy Last Transcript"
        // Read after the warm-up round, when the menu has settled. The search goes through the
        // whole tree, so an action or submenu left behind by any of the next hundred rounds raises
        // the number.
        const int children = int(tray.menu()->findChildren<QObject *>().size());
        const int made = platform.made;
        for (int i = 0; i < 100; ++i)
            once();
        QCOMPARE(int(tray.menu()->findChildren<QObject *>().size()), children);
        // None, also where the submenu itself goes each round: its items have to be removed from
        // it before it is deleted.
        QCOMPARE(platform.orphans.size(), 0);
        // Each action in the tree has exactly one living item on the desktop's side.
        QCOMPARE(platform.live, actionsIn(*tray.menu()));
        // For a dictation that is 300 items made over the hundred rounds, and for the clock none.
        QCOMPARE(platform.made - made, 100 * madePerChange);
        // One warm-up round and a hundred more make 101, which shows that the kept item did take
        // each new title.
        if (change == QStringLiteral("rename"))
            QCOMPARE(texts(*tray.menu()->findChild<QMenu *>(QStringLiteral("recentMeetings"))).constFirst(),
                     QStringLiteral("Standup 101"));
    }

    // A dictation that ends while the user has the menu open changes its items under the pointer:
    // the menu stays open and the highlighted item stays highlighted.
    void anOpenMenuKeepsItsHighlight()
    {
        FakeMeetings meetings;
        bool recording = true;
        TrayMenuServices services;
        services.meetings = &meetings;
        services.dictationState = [&] { return TrayDictationState{QStringLiteral("Listening…"), recording, !recording, true}; };
        TrayMenu tray(services);
        // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
        tray.menu()->popup(QPoint(20, 20));
        QTRY_VERIFY(tray.menu()->isVisible());
        QPointer<QAction> settings = named(*tray.menu(), QStringLiteral("settings"));
        tray.menu()->setActiveAction(settings);
        recording = false;
        // The dictation itself sends no signal here. The meetings' signal starts a refresh, which
        // reads the dictation state again as well.
        Q_EMIT meetings.changed();
        QTRY_VERIFY(named(*tray.menu(), QStringLiteral("startDictation")));
        QVERIFY(!named(*tray.menu(), QStringLiteral("stopDictation")));
        QVERIFY(tray.menu()->isVisible());
        // Checked first, because a deleted item would compare equal to a menu with no highlight at
        // all.
        QVERIFY(settings);
        QCOMPARE(tray.menu()->activeAction(), settings.data());
        tray.menu()->hide();
    }

    // The microphone and language submenus over the real services.
    void microphonesAndLanguages()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QTemporaryDir dir;
        // The settings live in the temporary directory, so the test neither reads nor changes the
        // user's own.
        AppDefaults defaults(dir.filePath(QStringLiteral("t.conf")), QStringLiteral("t"));
        FixedMicrophones hardware;
        QList<AudioInputDevice> devices{{1, QStringLiteral("builtin"), QStringLiteral("Built-in Microphone"), {}},
                                        {2, QStringLiteral("usb"), QStringLiteral("USB Mic"), {}}};
        // The same devices are entered twice, as a list and as ids by their unique name, so both
        // views of the hardware agree.
        for (const auto &d : devices)
            hardware.current.knownDeviceIDsByUID.insert(d.uid, d.id);
        hardware.current.availableDevices = devices;
        hardware.current.defaultInputDeviceID = 1;
        AudioInputManager audio(defaults, QStringLiteral("t"), hardware, [](auto) { return std::make_unique<UnwatchedMicrophones>(); });
        ManualClock clock;
        NullPipelineTrace trace;
        EnhancementService::Options options;
        options.preferredLanguages = QStringList{QStringLiteral("en_US")};
        QNetworkAccessManager session;
        EnhancementService enhancement(defaults, clock, trace, session, options);
        enhancement.setSelectedLanguages({QStringLiteral("fr")});

        TrayMenuServices services;
        services.audio = &audio;
        services.enhancement = &enhancement;
        services.preferredLanguages = [] { return QStringList{QStringLiteral("de_DE"), QStringLiteral("en_US")}; };
        TrayMenu tray(services);

        QMenu *microphones = tray.menu()->findChild<QMenu *>(QStringLiteral("microphone"));
        const QStringList mics = texts(*microphones);
        QCOMPARE(mics.size(), 4); // the default, a divider, the two devices
        QVERIFY(mics.at(0).contains(QStringLiteral("Built-in Microphone")));
        QVERIFY(microphones->actions().at(0)->isChecked());
        // Index 3 comes after the default at 0, the divider at 1 and the built-in device at 2; it
        // is the USB device, whose id is 2.
        microphones->actions().at(3)->trigger(); // a device of the user's own
        QCOMPARE(audio.currentChoice(), MicrophoneChoice::device(2));
        Q_EMIT tray.menu()->aboutToShow();
        // Each rebuild replaces the submenus; none is left behind.
        QCOMPARE(tray.menu()->findChildren<QMenu *>(QStringLiteral("microphone")).size(), 1);
        // Looked up again instead of using the earlier pointer, which need not be valid after a
        // refresh.
        microphones = tray.menu()->findChild<QMenu *>(QStringLiteral("microphone"));
        QVERIFY(!microphones->actions().at(0)->isChecked());

        // French is selected (alone: it can't be turned off); German and English follow unchecked.
        QMenu *languages = tray.menu()->findChild<QMenu *>(QStringLiteral("languages"));
        // "Off" here means disabled, not unselected: French is marked, and being the last one
        // selected it can't be removed. The unselected ones are sorted by name, English before
        // German.
        QCOMPARE(texts(*languages), (QStringList{"French (off)", "English", "German", "—", "Edit Languages…"}));
        QVERIFY(languages->actions().at(0)->isChecked());
        action(*languages, QStringLiteral("German"))->trigger(); // turned on and stored
        QCOMPARE(enhancement.selectedLanguages(), (QSet<QString>{"fr", "de"}));
        Q_EMIT tray.menu()->aboutToShow();
        languages = tray.menu()->findChild<QMenu *>(QStringLiteral("languages"));
        // With two selected, either may be turned off, so French is enabled again. German has
        // moved up to the selected ones, ahead of English.
        QCOMPARE(texts(*languages), (QStringList{"French", "German", "English", "—", "Edit Languages…"}));
        action(*languages, QStringLiteral("French"))->trigger(); // off again: German stays
        QCOMPARE(enhancement.selectedLanguages(), QSet<QString>{"de"});
    }

    // Names and titles read as they are written, an '&' in them too ("Q&A" is not "QA" with an
    // underlined A): the status line, a microphone, the default's title, the next and the recent
    // meetings.
    void namesReadAsTheyAreWritten()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("t.conf")), QStringLiteral("t"));
        FixedMicrophones hardware;
        QList<AudioInputDevice> devices{{1, QStringLiteral("a"), QStringLiteral("Line & Mic"), {}},
                                        {2, QStringLiteral("b"), QStringLiteral("Desk Mic"), {}}};
        for (const auto &d : devices)
            hardware.current.knownDeviceIDsByUID.insert(d.uid, d.id);
        hardware.current.availableDevices = devices;
        hardware.current.defaultInputDeviceID = 1;
        AudioInputManager audio(defaults, QStringLiteral("t"), hardware, [](auto) { return std::make_unique<UnwatchedMicrophones>(); });
        FakeMeetings meetings;
        // A single '&' in the title: handed to the item unchanged, it would be taken for a
        // mnemonic and vanish from the drawn text.
        meetings.next = MeetingsMenuSource::NextMeeting{QStringLiteral("Q&A"), QDateTime(QDate(2026, 3, 10), QTime(9, 30)),
                                                        QUrl(QStringLiteral("https://meet.example.org/a"))};
        meetings.recent << MeetingsMenuSource::RecentMeeting{QUuid::createUuid(), QStringLiteral("R&D review")};
        TrayMenuServices services;
        services.audio = &audio;
        services.meetings = &meetings;
        services.dictationState = [] { return TrayDictationState{QStringLiteral("Ready: Line & Mic"), false, true, false}; };
        TrayMenu tray(services);
        QMenu *menu = tray.menu();
        QMenu *microphones = menu->findChild<QMenu *>(QStringLiteral("microphone"));
        QMenu *recent = menu->findChild<QMenu *>(QStringLiteral("recentMeetings"));
        QVERIFY(microphones && recent);
        // Compared as drawn and not by the raw text, which has to hold a doubled '&' for this to
        // come out right.
        QCOMPARE(drawn(*named(*menu, QStringLiteral("status"))), QStringLiteral("Ready: Line & Mic"));
        QVERIFY2(drawn(*microphones->actions().at(0)).contains(QStringLiteral("Line & Mic")),
                 qPrintable(drawn(*microphones->actions().at(0))));
        // The default's entry also contains the device's name, so it is left out; otherwise it
        // could pass for the device's own item.
        const QList<QAction *> deviceItems = microphones->actions().mid(1);
        QVERIFY(std::any_of(deviceItems.begin(), deviceItems.end(),
                            [](QAction *a) { return drawn(*a).startsWith(QStringLiteral("Line & Mic")); }));
        QVERIFY2(drawn(*named(*menu, QStringLiteral("joinMeeting"))).startsWith(QStringLiteral("Join Q&A · ")),
                 qPrintable(drawn(*named(*menu, QStringLiteral("joinMeeting")))));
        QCOMPARE(drawn(*recent->actions().at(0)), QStringLiteral("R&D review"));
    }

    // Choosing the marked microphone again keeps its mark: no item turns a choice off, also where
    // the devices report no change for it.
    void theMarkedChoiceChosenAgainStaysMarked()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("t.conf")), QStringLiteral("t"));
        FixedMicrophones hardware;
        const AudioInputDevice builtin{1, QStringLiteral("builtin"), QStringLiteral("Built-in Microphone"), {}};
        hardware.current.knownDeviceIDsByUID.insert(builtin.uid, builtin.id);
        hardware.current.availableDevices = {builtin};
        hardware.current.defaultInputDeviceID = 1;
        AudioInputManager audio(defaults, QStringLiteral("t"), hardware, [](auto) { return std::make_unique<UnwatchedMicrophones>(); });
        TrayMenuServices services;
        services.audio = &audio;
        TrayMenu tray(services);
        // Finds the item afresh each time, since a refresh may have put another in its place. With
        // one device the default is at 0, the divider at 1 and the device at 2.
        const auto first = [&](int i) {
            return tray.menu()->findChild<QMenu *>(QStringLiteral("microphone"))->actions().at(i);
        };
        QVERIFY(first(0)->isChecked()); // the system default
        // A checkable QAction outside an exclusive group drops its mark when it is triggered while
        // marked. The choice itself doesn't change here, so no device change can be counted on to
        // bring the mark back.
        first(0)->trigger();
        QCoreApplication::processEvents();
        QVERIFY(first(0)->isChecked());
        QCOMPARE(audio.currentChoice(), MicrophoneChoice::systemDefault());
        first(2)->trigger(); // the device itself, chosen twice
        QCoreApplication::processEvents();
        QVERIFY(first(2)->isChecked() && !first(0)->isChecked());
        first(2)->trigger();
        QCoreApplication::processEvents();
        QVERIFY(first(2)->isChecked());
    }

    // Without the services the menu still offers what works and disables the rest.
    void menuWithoutServices()
    {
        // Only the onboarding flag and the window callback are given. The other services stay
        // unset, and the menu must cope with that.
        bool onboarded = false;
        QList<MainWindowRequest> requests;
        TrayMenuServices services;
        services.hasCompletedOnboarding = [&] { return onboarded; };
        services.openMainWindow = [&](MainWindowRequest r) { requests << r; };
        TrayMenu tray(services);
        QMenu *menu = tray.menu();
        QVERIFY(!named(*menu, QStringLiteral("startDictation"))->isEnabled());
        QVERIFY(!named(*menu, QStringLiteral("copyLastTranscript"))->isEnabled());
        QVERIFY(!named(*menu, QStringLiteral("settings"))->isEnabled());
        QVERIFY(!named(*menu, QStringLiteral("checkForUpdates"))->isEnabled());
        // Quit is Ctrl+Q on every desktop, also where the theme binds nothing to the standard key.
        QCOMPARE(named(*menu, QStringLiteral("quit"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        // With no model store there is nothing to choose from, but the way to the models' settings
        // stays.
        QCOMPARE(texts(*menu->findChild<QMenu *>(QStringLiteral("speechModel"))), QStringList{"Manage Models…"});
        QCOMPARE(texts(*menu->findChild<QMenu *>(QStringLiteral("microphone"))),
                 QStringList{"No microphone available (off)"});
        named(*menu, QStringLiteral("openApp"))->trigger();
        QCOMPARE(requests, QList<MainWindowRequest>{MainWindowRequest::open});
        // Opening the menu again with nothing changed keeps its items, so a panel that read them
        // can still click them; a change of state changes the very item it is about.
        QPointer<QAction> openApp = named(*menu, QStringLiteral("openApp"));
        QPointer<QAction> settings = named(*menu, QStringLiteral("settings"));
        Q_EMIT menu->aboutToShow();
        QCOMPARE(named(*menu, QStringLiteral("openApp")), openApp.data());
        // Nothing announces this change, as no settings object was passed; the menu learns of it
        // when it is opened again.
        onboarded = true;
        Q_EMIT menu->aboutToShow();
        QVERIFY(settings && openApp);
        QCOMPARE(named(*menu, QStringLiteral("settings")), settings.data());
        QVERIFY(settings->isEnabled());
        QCOMPARE(named(*menu, QStringLiteral("openApp")), openApp.data());
        // The kept item must carry out its command now that it is enabled; it was created while
        // onboarding was still open.
        settings->trigger();
        QCOMPARE(requests, (QList<MainWindowRequest>{MainWindowRequest::open, MainWindowRequest::settings}));
    }

    // Finishing onboarding enables "Settings…" at once, also in a menu that is not opened again.
    void followsTheOnboardingFlag()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("t.conf")), QStringLiteral("t"));
        const QString key = QStringLiteral("t.HasCompletedOnboarding");
        TrayMenuServices services;
        services.hasCompletedOnboarding = [&] { return defaults.boolValue(key); };
        services.defaults = &defaults;
        // The menu is told which key to watch. It is the same key the callback reads, so the
        // refresh and the value it finds belong together.
        services.onboardingKey = key;
        TrayMenu tray(services);
        QVERIFY(!named(*tray.menu(), QStringLiteral("settings"))->isEnabled());
        // Another key changes first, in the same turn of the event loop. It must not hide the
        // change that counts, which follows right after.
        defaults.setValue(QStringLiteral("t.Other"), true);
        defaults.setValue(key, true);
        QCoreApplication::processEvents(); // the coalesced rebuild
        QVERIFY(named(*tray.menu(), QStringLiteral("settings"))->isEnabled());
        // The flag is followed in both directions: clearing it disables the item again.
        defaults.setValue(key, false);
        QCoreApplication::processEvents();
        QVERIFY(!named(*tray.menu(), QStringLiteral("settings"))->isEnabled());
    }

    // A model chosen elsewhere (the settings) moves the mark in a menu that is not opened again:
    // a panel that keeps the items it read last would show the old choice.
    void aModelChosenElsewhereMovesTheMark()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("t.conf")), QStringLiteral("t"));
        const QString folder = dir.filePath(QStringLiteral("Models"));
        QVERIFY(QDir().mkpath(folder));
        // Two model files whose names differ only in their ending, so a mark set by a loose match
        // of names would land on the wrong one or on both.
        for (const char *name : {"ggml-base", "ggml-base.en"}) {
            QFile file(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".bin")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("lmgg model");
        }
        LocalModelStore::Config config;
        config.modelsFolder = folder;
        config.defaults = &defaults;
        LocalModelStore models(config);
        // The folder has to be read before a model can be looked up by name, as the lookups below
        // are dereferenced directly.
        models.refreshAvailableModels();
        QVERIFY(models.select(*models.availableModel(QStringLiteral("ggml-base"))));
        TrayMenuServices services;
        services.models = &models;
        TrayMenu tray(services);
        // Collects the names of all marked models, not just the first, so a mark left on the old
        // choice fails the comparison. The name is read from the item's data, not from its
        // displayed text.
        const auto marked = [&] {
            QStringList out;
            for (QAction *a : tray.menu()->findChild<QMenu *>(QStringLiteral("speechModel"))->actions())
                if (a->isChecked())
                    out << a->data().toString();
            return out;
        };
        QCOMPARE(marked(), QStringList{"ggml-base"});
        QVERIFY(models.select(*models.availableModel(QStringLiteral("ggml-base.en"))));
        QCoreApplication::processEvents(); // the coalesced rebuild
        QCOMPARE(marked(), QStringList{"ggml-base.en"});
    }

    // Each of the menu's ways into the main window names its settings tab and anchor in the menu
    // bar's mailbox (a stale focus cleared), then brings the window forward.
    void mainWindowRequests_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<std::optional<SettingsTab>>("tab");
        QTest::addColumn<std::optional<SettingsAnchor>>("anchor");
        // Just opening the window asks for no tab and leaves the focus of the earlier request as
        // it was. The two rows below expect it cleared, and the last one sets it itself.
        QTest::newRow("open") << int(MainWindowRequest::open) << std::optional<SettingsTab>()
                              << std::optional<SettingsAnchor>(SettingsAnchor::Languages);
        QTest::newRow("settings") << int(MainWindowRequest::settings) << std::optional<SettingsTab>(SettingsTab::General)
                                  << std::optional<SettingsAnchor>();
        QTest::newRow("manage models") << int(MainWindowRequest::manageModels)
                                       << std::optional<SettingsTab>(SettingsTab::SpeechModel) << std::optional<SettingsAnchor>();
        QTest::newRow("edit languages") << int(MainWindowRequest::editLanguages)
                                        << std::optional<SettingsTab>(SettingsTab::General)
                                        << std::optional<SettingsAnchor>(SettingsAnchor::Languages);
    }

    void mainWindowRequests()
    {
        QFETCH(int, request);
        QFETCH(std::optional<SettingsTab>, tab);
        QFETCH(std::optional<SettingsAnchor>, anchor);
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("t.conf")), QStringLiteral("t"));
        ManualClock clock;
        // Every hook into the desktop is replaced, so no real window is touched. The application
        // counts as active, and work put off to the next turn is dropped.
        MainWindowPresenter::System system;
        system.activationPolicy = [] { return ActivationPolicy::Regular; };
        system.setActivationPolicy = [](ActivationPolicy) {};
        system.activate = [] {};
        system.isActive = [] { return true; };
        system.nextTurn = [](std::function<void()>) {};
        MainWindowPresenter presenter(system);
        int opened = 0;
        // Counts the openings in place of a window; each request must lead to exactly one.
        presenter.installOpener([&opened] { ++opened; });
        MenuBarManager menuBar(defaults, QStringLiteral("t"), clock, &presenter);
        // Set beforehand so that the rows can tell a focus that is cleared from one that was never
        // there.
        menuBar.setSettingsFocus(SettingsAnchor::Languages); // left by an earlier request

        showMainWindow(menuBar, MainWindowRequest(request));
        QCOMPARE(menuBar.pendingSettingsRequest(), tab);
        QCOMPARE(menuBar.settingsFocus(), anchor);
        QCOMPARE(opened, 1);
    }
};

// Menus are widgets, so this needs the main function that creates a full application object,
// unlike a test without windows.
QTEST_MAIN(tst_TrayMenu)
#include "tst_TrayMenu.moc"

#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/kit/MeetingButtonStyles.h"
#include "ui/meetings/people/ApplicationIcons.h"
#include "ui/meetings/kit/MeetingHoverPreview.h"
#include "ui/meetings/rows/MeetingRow.h"
#include "ui/meetings/rows/MeetingRowServices.h"
#include "ui/meetings/rows/RowLabel.h"
#include "design/AccessibilityEvents.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHMotion.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFontMetricsF>
#include <QTest>

#include <qcoro/qcorosignal.h>

using namespace qh;

class RowGate : public QObject {
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

namespace {

// What the row's tail says on hover: the design kit's tooltip over it.
QString statusTooltip(MeetingRow &row)
{
    TooltipModifier *why = TooltipModifier::of(row.statusWidget());
    return why ? why->content().text : QString();
}

MeetingStore::IndexEntry entry(MeetingPhase phase = MeetingPhase::Ready, MeetingNotesState notes = MeetingNotesState::Ready)
{
    MeetingStore::IndexEntry e;
    e.id = QUuid::createUuid();
    e.title = QStringLiteral("Weekly sync");
    e.startedAt = QDateTime(QDate(2026, 3, 4), QTime(9, 30), Qt::UTC);
    e.durationSeconds = 1800;
    e.phase = phase;
    e.notes = notes;
    return e;
}

struct Fixture {
    ManualClock clock;
    MeetingsNavigator navigator;
    MeetingRowServices services;
    int taskCount = 0;
    Fixture()
    {
        services.navigator = &navigator;
        services.clock = &clock;
        services.tasks = [this](const QUuid &) { return std::vector<library::TaskItem>(size_t(taskCount)); };
    }
};

// A row whose notes failed, its Retry held while the meeting is renamed and while the notes
// service publishes a change that leaves the failure as it was.
const QList<keep_check::Row> &rowKeeping()
{
    const auto scene = [](std::function<void(Fixture &, MeetingRow &)> change) {
        auto f = std::make_shared<Fixture>();
        const MeetingStore::IndexEntry e = entry(MeetingPhase::Ready, MeetingNotesState::Failed);
        auto *row = new MeetingRow(e, f->services, {});
        row->setMinimumSize(640, 60);
        keep_check::Scene scene;
        scene.keep = f;
        scene.root = keep_check::window(row, {700, 120});
        scene.pressed = row->statusWidget()->findChild<InlineRowActionButton *>();
        scene.focused = scene.pressed;
        Fixture *fixture = f.get();
        QPointer<MeetingRow> shown = row;
        scene.publish = [fixture, shown, change] {
            if (shown)
                change(*fixture, *shown);
        };
        return scene;
    };
    static const QList<keep_check::Row> table{
        {"meeting row", "the meeting is renamed", [scene] {
             return scene([](Fixture &, MeetingRow &row) {
                 MeetingStore::IndexEntry renamed = row.model().entry();
                 renamed.title = QStringLiteral("Weekly sync, moved");
                 row.model().setEntry(renamed);
             });
         }},
        {"meeting row", "the notes service publishes", [scene] {
             return scene([](Fixture &f, MeetingRow &) { f.services.notifyChanged(); });
         }},
    };
    return table;
}

// A resting row of a meeting with two tasks, without a navigator (so hovering selects nothing);
// `change` is what the pointer does.
motion_check::Scene rowMotionScene(std::function<void(MeetingRow &)> change, const MeetingStore::IndexEntry &e = entry(),
                                   std::optional<QHChipFolder> folder = std::nullopt)
{
    auto f = std::make_shared<Fixture>();
    f->services.navigator = nullptr;
    f->taskCount = 2;
    if (folder)
        f->services.makeFolderChip = [folder](const QUuid &, QWidget *parent) -> QWidget * {
            auto *chip = new QHChip(QHChip::Role::folder, QString(), parent);
            chip->setFolder(*folder);
            return chip;
        };
    auto *row = new MeetingRow(e, f->services, {});
    row->setMinimumSize(640, 60);
    motion_check::Scene scene;
    scene.keep = f;
    scene.root = motion_check::window(row, {700, 120});
    scene.moves = row;
    QPointer<MeetingRow> shown = row;
    scene.change = [shown, change] {
        if (shown)
            change(*shown);
    };
    return scene;
}

// The row lights up over 0.15 s (its fill, the title's opacity, the subtitle's ink, the tile's
// dimming and the task count, all on the one curve) and its "More options" button slides and
// fades in over 0.2 s (the row's ease, control points (0.25, 0.1) and (0.25, 1)), both the kit's
// fade under reduce motion; the task count's fill follows the pointer with the kit's 150 ms ease.
// The status tail's Retry and its shimmer take the subtitle's ink on its curve, and the folder
// chip its active look: an unfiled one fades in, a filed one widens to its folder's name.
const QList<motion_check::Row> &rowMotion()
{
    using motion_check::Row;
    const QHAnimation ease15 = QHAnimation::timingCurve(QHTimingCurve{0.25, 0.1, 0.25, 1}, 0.15);
    const QHAnimation ease20 = QHAnimation::timingCurve(QHTimingCurve{0.25, 0.1, 0.25, 1}, 0.2);
    const auto enter = [](MeetingRow &row) { motion_check::hoverTracker(&row)->setHovered(true); };
    static const QList<Row> table{
        {"meeting row", "the pointer enters", ease15, "the fill, the title, the subtitle's ink, the tile and the count", QHReducedMotion::Fade,
         [enter] { return rowMotionScene(enter); }},
        {"meeting row", "the pointer enters", ease20, "the More options button and its slot", QHReducedMotion::Fade,
         [enter] { return rowMotionScene(enter); }},
        {"meeting row", "the pointer enters a row whose notes failed", ease15, "the Retry action's ink with the line's",
         QHReducedMotion::Fade,
         [enter] { return rowMotionScene(enter, entry(MeetingPhase::Ready, MeetingNotesState::Failed)); }},
        {"meeting row", "the pointer enters a row whose notes are being written", ease15,
         "the progress shimmer's ink with the line's", QHReducedMotion::Fade,
         [enter] { return rowMotionScene(enter, entry(MeetingPhase::Ready, MeetingNotesState::Pending)); }},
        {"meeting row", "the pointer enters a row of a meeting in no folder", ease15, "the Add to folder chip's opacity",
         QHReducedMotion::Fade, [enter] { return rowMotionScene(enter, entry(), QHChipFolder{}); }},
        {"meeting row", "the pointer enters a row of a filed meeting", ease15,
         "the folder chip's outline, its name and its width", QHReducedMotion::Fade, [enter] {
             return rowMotionScene(enter, entry(),
                                   QHChipFolder{true, QHIconName::folder, QHColor::neutral600, QStringLiteral("Design"), QStringLiteral("+1")});
         }},
        {"meeting row", "the pointer reaches the task count", QHMotion::ease150(), "the count's hover fill", QHReducedMotion::Keep,
         [] {
             return rowMotionScene([](MeetingRow &row) { row.taskCountButton()->findChild<QHHoverFill *>()->tracker()->setHovered(true); });
         }},
    };
    return table;
}

} // namespace

class tst_MeetingRow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void motion_data() { motion_check::addRows(rowMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(rowMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void keeping_data() { keep_check::addRows(rowKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(rowKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void moreOptionsKeepsItsPlaceOnlyWithoutATaskCount()
    {
        Fixture f;
        f.taskCount = 2;
        MeetingRow withTasks(entry(), f.services, {});
        MeetingRow withoutTasks(entry(), f.services, {});
        f.taskCount = 0;
        withoutTasks.model().setEntry(entry()); // read again without tasks
        QCOMPARE(withTasks.moreButton()->parentWidget()->width(), 0);
        QVERIFY(!withTasks.moreButton()->isVisibleTo(&withTasks));
        QCOMPARE(withoutTasks.moreButton()->parentWidget()->width(), 28);
        f.taskCount = 2;
        withTasks.setHoveredForDisplay(true);
        f.clock.advance(std::chrono::milliseconds(200)); // the slot opens over 0.2 s
        QTRY_COMPARE(withTasks.moreButton()->parentWidget()->width(), 28);
        QVERIFY(withTasks.moreButton()->isVisibleTo(&withTasks));
    }

    // Half way in, the slot shows the button's trailing part: it comes in from the row's end.
    void moreOptionsSlidesInFromTheTrailingEdge()
    {
        Fixture f;
        f.taskCount = 2;
        MeetingRow row(entry(), f.services, {});
        QWidget *slot = row.moreButton()->parentWidget();
        row.setHoveredForDisplay(true);
        f.clock.advance(std::chrono::milliseconds(100));
        QTRY_VERIFY(slot->width() > 0 && slot->width() < 28);
        QCOMPARE(row.moreButton()->width(), 28);
        QCOMPARE(row.moreButton()->geometry().right(), slot->width() - 1);
        f.clock.advance(std::chrono::milliseconds(200));
        QTRY_COMPARE(slot->width(), 28);
        QCOMPARE(row.moreButton()->x(), 0);
    }

    // The button stays lit while its menu is open, the pointer gone from it into the menu.
    void moreOptionsIsLitWhileItsMenuIsOpen()
    {
        Fixture f;
        QWidget window;
        window.resize(700, 500);
        QHOverlayHost host(&window, f.clock);
        auto *row = new MeetingRow(entry(), f.services, {}, &window);
        row->setGeometry(0, 0, 640, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        row->setShowsMenu(true);
        QVERIFY(row->showsMenu());
        QVERIFY(!row->moreButton()->isHovered());
        QVERIFY(row->moreButton()->isHighlighted());
        row->setShowsMenu(false);
        QVERIFY(!row->moreButton()->isHighlighted());
    }

    void theAppTileIsTheMeetingsOwnAndRestsDimmed()
    {
        Fixture f;
        auto e = entry();
        e.appName = QStringLiteral("Zoom");
        e.appBundleID = QStringLiteral("us.zoom.Zoom");
        MeetingRow row(e, f.services, {});
        MeetingRow other(entry(), f.services, {});
        auto *tile = qobject_cast<MeetingAppTile *>(row.appTile());
        QVERIFY(tile);
        QCOMPARE(tile->size(), QSize(36, 36));
        QVERIFY(tile->isDimmed());
        // The dimming follows the row's highlight over its curve.
        row.setHoveredForDisplay(true);
        f.clock.advance(std::chrono::seconds(1));
        QTRY_VERIFY(!tile->isDimmed());
        // Hovering selects, so the row stays lit until another takes the selection.
        row.setHoveredForDisplay(false);
        f.clock.advance(std::chrono::seconds(1));
        QTRY_VERIFY(!tile->isDimmed());
        other.setHoveredForDisplay(true);
        f.clock.advance(std::chrono::seconds(1));
        QTRY_VERIFY(tile->isDimmed());
    }

    void hoverSelectsAndTheHighlightFollowsTheSelection()
    {
        Fixture f;
        MeetingRow first(entry(), f.services, {});
        MeetingRow second(entry(), f.services, {});
        first.setHoveredForDisplay(true);
        QVERIFY(first.isHighlighted());
        first.setHoveredForDisplay(false);
        QVERIFY(first.isHighlighted()); // it became the selection
        second.setHoveredForDisplay(true);
        QVERIFY(!first.isHighlighted());
        QVERIFY(second.isHighlighted());
    }

    // The flexible space between the title and the trailing controls keeps at least 8 points
    // and the row's 12-point spacing on both of its sides: a long title stops 32 points short.
    void aLongTitleStopsShortOfTheTrailingControls()
    {
        Fixture f;
        f.taskCount = 1;
        auto e = entry();
        e.title = QString(QStringLiteral("Quarterly planning with the whole product group ")).repeated(4);
        MeetingRow row(e, f.services, {});
        row.resize(640, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        const QWidget *titleBlock = row.findChild<RowLabel *>()->parentWidget();
        QCOMPARE(row.taskCountButton()->x() - (titleBlock->geometry().right() + 1), 32);
    }

    void clicksOpenTheMeetingOrItsTasks()
    {
        Fixture f;
        f.taskCount = 1;
        QList<std::optional<MeetingPageTab>> opened;
        MeetingRow row(entry(), f.services, [&](std::optional<MeetingPageTab> tab) { opened << tab; });
        row.resize(640, 60);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(300, 30));
        row.taskCountButton()->click();
        QCOMPARE(opened, (QList<std::optional<MeetingPageTab>>{std::nullopt, MeetingPageTab::Tasks}));
    }

    // Tab stops at the task count; the keyboard's place shows as the kit's ring, which a click
    // leaves off.
    void theTaskCountTheKeyboardIsOnWearsTheRing()
    {
        Fixture f;
        f.taskCount = 2;
        QWidget window;
        auto *row = new MeetingRow(entry(), f.services, [](std::optional<MeetingPageTab>) {}, &window);
        row->resize(640, 60);
        window.resize(660, 80);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAbstractButton *count = row->taskCountButton();
        QVERIFY(count->isVisibleTo(row));
        count->setFocus(Qt::MouseFocusReason);
        QVERIFY(count->hasFocus());
        const QImage clicked = count->grab().toImage();
        count->clearFocus();
        count->setFocus(Qt::TabFocusReason);
        QVERIFY(count->grab().toImage() != clicked);
    }

    void accessibleActions()
    {
        Fixture f;
        auto e = entry();
        f.services.liveState = [id = e.id](const QUuid &meeting) { return meeting == id ? std::optional(false) : std::nullopt; };
        QList<std::optional<MeetingPageTab>> opened;
        MeetingRow row(e, f.services, [&](std::optional<MeetingPageTab> tab) { opened << tab; });
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&row);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Button);
        QVERIFY(face->text(QAccessible::Name).startsWith("Weekly sync"));
        QAccessibleActionInterface *actions = face->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames(), (QStringList{"Open", "Add to Folder", "Copy Notes", "Show Menu"})); // no Delete while recorded
        actions->doAction("Open");
        QCOMPARE(opened.size(), 1);
        actions->doAction("Add to Folder");
        QVERIFY(row.model().showsFolders());
    }

    // A reader on the row hears what its tail shows: that the meeting is being recorded, or the
    // progress phrase its shimmer shows now.
    void theNameSaysTheStatusTail_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("live"); // -1: not recorded now, 0: recording, 1: paused
        QTest::addColumn<QString>("tail");
        QTest::newRow("recording") << int(MeetingPhase::Recording) << int(MeetingNotesState::NotRequested) << 0 << "Recording";
        QTest::newRow("paused") << int(MeetingPhase::Paused) << int(MeetingNotesState::NotRequested) << 1 << "Paused";
        QTest::newRow("notes written") << int(MeetingPhase::Ready) << int(MeetingNotesState::Pending) << -1
                                       << "Writing your notes";
        QTest::newRow("transcript finished") << int(MeetingPhase::Processing) << int(MeetingNotesState::NotRequested) << -1
                                             << "Finishing the transcript";
        QTest::newRow("nothing after the subtitle") << int(MeetingPhase::Ready) << int(MeetingNotesState::Ready) << -1 << "";
    }
    void theNameSaysTheStatusTail()
    {
        QFETCH(int, phase);
        QFETCH(int, notes);
        QFETCH(int, live);
        QFETCH(QString, tail);
        Fixture f;
        const auto e = entry(MeetingPhase(phase), MeetingNotesState(notes));
        f.services.liveState = [id = e.id, live](const QUuid &meeting) {
            return meeting == id && live >= 0 ? std::optional(live == 1) : std::nullopt;
        };
        MeetingRow row(e, f.services, {});
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&row);
        QVERIFY(face);
        QStringList expected{row.model().title(), row.model().subtitle()};
        if (!tail.isEmpty())
            expected << tail;
        QCOMPARE(face->text(QAccessible::Name), expected.join(QStringLiteral(", ")));
    }

    // A reader keeps the name it read: a new one (the meeting renamed, the recording over) is
    // told once; an entry taken again with the same words tells nothing.
    void aNewNameIsToldOnce()
    {
        test::AccessibilityEvents events;
        Fixture f;
        MeetingStore::IndexEntry e = entry(MeetingPhase::Ready, MeetingNotesState::Ready);
        MeetingRow row(e, f.services, {});
        row.resize(760, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        const auto told = [&] { return events.objects(QAccessible::NameChanged).count(&row); };
        events.clear();
        e.title = QStringLiteral("Planning");
        row.model().setEntry(e);
        QCOMPARE(told(), 1);
        QVERIFY(QAccessible::queryAccessibleInterface(&row)->text(QAccessible::Name).startsWith(QStringLiteral("Planning, ")));
        events.clear();
        e.durationSeconds += 1; // a change the name does not say
        row.model().setEntry(e);
        row.model().setEntry(e);
        QCOMPARE(told(), 0);
        e.notes = MeetingNotesState::Pending;
        row.model().setEntry(e);
        QCOMPARE(told(), 1);
    }

    // The row's parts set again at each refresh tell a reader only what changed: the task
    // count's name only for a new count, the row's description (why the notes stalled) once for
    // a new failure, nothing for the same one.
    void aRefreshTellsOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("countTold");
        QTest::addColumn<int>("descriptionTold");
        QTest::newRow("nothing said changes") << QStringLiteral("duration") << 0 << 0;
        QTest::newRow("a new task count") << QStringLiteral("tasks") << 1 << 0;
        QTest::newRow("another failure") << QStringLiteral("failure") << 0 << 1;
    }
    void aRefreshTellsOnlyWhatChanged()
    {
        QFETCH(QString, change);
        QFETCH(int, countTold);
        QFETCH(int, descriptionTold);
        test::AccessibilityEvents events;
        Fixture f;
        f.taskCount = 2;
        QString code = QStringLiteral("untrusted_certificate");
        f.services.activity = [](const QUuid &) { return std::optional(MeetingNotesService::Activity::Kind::Failed); };
        f.services.failureCode = [&code](const QUuid &) { return code; };
        MeetingStore::IndexEntry e = entry(MeetingPhase::Ready, MeetingNotesState::Failed);
        MeetingRow row(e, f.services, {});
        row.resize(760, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&row);
        const QString described = face->text(QAccessible::Description);
        events.clear();
        if (change == u"duration") {
            e.durationSeconds += 1;
            row.model().setEntry(e);
        } else if (change == u"tasks") {
            f.taskCount = 3;
            e.durationSeconds += 1;
            row.model().setEntry(e);
        } else {
            code = QStringLiteral("ai_service_stopped");
            f.services.notifyChanged();
            QTRY_VERIFY(face->text(QAccessible::Description) != described);
        }
        QCOMPARE(events.objects(QAccessible::NameChanged).count(row.taskCountButton()), countTold);
        QCOMPARE(events.objects(QAccessible::DescriptionChanged).count(&row), descriptionTold);
    }

    // When the work moves on (the transcript finished, the notes being written) the progress
    // caption stays and takes the new phrases, its count of advances carried on.
    void progressCaptionCarriesOnIntoTheNextStage()
    {
        Fixture f;
        MeetingStore::IndexEntry e = entry(MeetingPhase::Processing, MeetingNotesState::NotRequested);
        MeetingRow row(e, f.services, {});
        row.resize(760, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QPointer<ShimmerText> caption = row.statusWidget()->findChild<ShimmerText *>();
        QVERIFY(caption && caption->isCycling());
        f.clock.advance(std::chrono::seconds(7));
        QCOMPARE(caption->currentPhrase(), QStringLiteral("Tidying up the transcript"));
        e.phase = MeetingPhase::Ready;
        e.notes = MeetingNotesState::Pending;
        row.model().setEntry(e);
        QCOMPARE(row.statusWidget()->findChild<ShimmerText *>(), caption.data());
        QCOMPARE(caption->index(), 1);
        QCOMPARE(caption->currentPhrase(), QStringLiteral("Spotting action items"));
    }

    // The status tail goes on where the subtitle's words end, as one line of text would.
    void statusTailFollowsTheSubtitlesWords()
    {
        Fixture f;
        MeetingRow row(entry(MeetingPhase::Ready, MeetingNotesState::Failed), f.services, {});
        row.resize(760, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QList<RowLabel *> line;
        for (RowLabel *label : row.findChildren<RowLabel *>()) {
            if (label->text().contains(QChar(0x2022)) && !row.statusWidget()->isAncestorOf(label))
                line << label;
        }
        QCOMPARE(line.size(), 1); // the subtitle
        line << row.statusWidget()->findChildren<RowLabel *>(); // " • The notes couldn’t be written", " "
        QCOMPARE(line.size(), 3);
        const QList<InlineRowActionButton *> retry = row.statusWidget()->findChildren<InlineRowActionButton *>();
        QCOMPARE(retry.size(), 1);
        for (qsizetype i = 0; i < line.size(); ++i) {
            const double end = line[i]->mapTo(&row, QPoint()).x()
                + QFontMetricsF(line[i]->textStyle().font()).horizontalAdvance(line[i]->text());
            QWidget *next = i + 1 < line.size() ? static_cast<QWidget *>(line[i + 1]) : retry.first();
            const double gap = next->mapTo(&row, QPoint()).x() - end;
            QVERIFY2(gap >= 0 && gap < 1,
                     qPrintable(QStringLiteral("%1 px after \"%2\"").arg(gap).arg(line[i]->text())));
        }
    }

    // A stalled tail says why on hover and to assistive technologies, and follows the notes
    // service as it tells other failures; Retry stays beside it whatever the failure.
    void aStalledTailSaysWhy()
    {
        Fixture f;
        auto e = entry(MeetingPhase::Ready, MeetingNotesState::Failed);
        QString code = QStringLiteral("untrusted_certificate");
        f.services.activity = [](const QUuid &) { return std::optional(MeetingNotesService::Activity::Kind::Failed); };
        f.services.failureCode = [&code](const QUuid &) { return code; };
        MeetingRow row(e, f.services, {});
        const QString why = QStringLiteral("The AI service’s certificate isn’t trusted: see Settings › AI Enhancement.");
        QCOMPARE(statusTooltip(row), why);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&row);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Description), QStringLiteral("The notes couldn’t be written ") + why);
        QCOMPARE(row.statusWidget()->findChildren<InlineRowActionButton *>().size(), 1);

        code = QStringLiteral("ai_service_stopped");
        f.services.notifyChanged();
        QTRY_COMPARE(statusTooltip(row), QStringLiteral("The AI service stopped while it was answering."));
        QCOMPARE(row.statusWidget()->findChildren<InlineRowActionButton *>().size(), 1);

        code = QStringLiteral("context_too_small");
        f.services.notifyChanged();
        QTRY_VERIFY(statusTooltip(row).startsWith(QStringLiteral("This AI model can’t read enough at once")));
        QCOMPARE(row.statusWidget()->findChildren<InlineRowActionButton *>().size(), 1);
    }

    void retryButtonLeavesWhileItsTaskRuns()
    {
        Fixture f;
        RowGate gate;
        int retries = 0;
        f.services.retry = [&](QUuid, MeetingPhase) -> QCoro::Task<void> {
            ++retries;
            co_await qCoro(&gate, &RowGate::released);
        };
        MeetingRow row(entry(MeetingPhase::Ready, MeetingNotesState::Failed), f.services, {});
        auto buttons = row.statusWidget()->findChildren<InlineRowActionButton *>();
        QCOMPARE(buttons.size(), 1);
        buttons.first()->click();
        QCOMPARE(retries, 1);
        QVERIFY(row.statusWidget()->findChildren<InlineRowActionButton *>().isEmpty());
        gate.release();
        QTRY_COMPARE(row.statusWidget()->findChildren<InlineRowActionButton *>().size(), 1);
    }
};

QTEST_MAIN(tst_MeetingRow)
#include "tst_MeetingRow.moc"

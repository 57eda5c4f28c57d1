#include "ui/meetings/summary/ActionItemDueLabel.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/tasks/TaskDays.h"

#include <QCoreApplication>
#include <QTest>
#include <QScopeGuard>
#include <QTranslator>

#include <cmath>

using namespace qh;
using State = ActionItemDueLabel::State;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QTimeZone zone("America/New_York");

// Now is Thursday 2026-10-29 at 09:00 in New York; the meeting started on Monday the 26th.
ActionItemDueLabel::Now now()
{
    return {QDateTime(QDate(2026, 10, 29), QTime(9, 0), zone), zone, QLocale(QLocale::English, QLocale::UnitedStates)};
}

QDateTime meetingStart()
{
    return QDateTime(QDate(2026, 10, 26), QTime(15, 30), zone);
}

std::optional<QString> opt(const char *text)
{
    return text ? std::optional(QString::fromUtf8(text)) : std::nullopt;
}

// Knows "Check date" only under its translator's comment, as a translation would hold it.
class CheckDateTranslator final : public QTranslator {
public:
    static inline const QString words = QStringLiteral("Datum vor dem Termin prüfen");
    QString translate(const char *context, const char *source, const char *disambiguation, int) const override
    {
        if (qstrcmp(context, "ActionItemDueLabel") == 0 && qstrcmp(source, "Check date") == 0
            && qstrcmp(disambiguation, "The day worked out from what was said falls before the meeting") == 0)
            return words;
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

class tst_ActionItemDueLabel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromTheNotes_data()
    {
        QTest::addColumn<std::optional<QString>>("due");
        QTest::addColumn<std::optional<QString>>("dueDate");
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("labelled");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("tooltip");

        QTest::newRow("two days ago, said") << opt(" by Tuesday ") << opt("2026-10-27") << false << true
                                            << QStringLiteral("Overdue · Tue, Oct 27") << int(State::overdue)
                                            << QStringLiteral("Said “by Tuesday”");
        QTest::newRow("two days ago, nothing said") << opt(nullptr) << opt("2026-10-27") << false << true
                                                    << QStringLiteral("Overdue · Tue, Oct 27") << int(State::overdue)
                                                    << QStringLiteral("Tue, Oct 27");
        QTest::newRow("two days ago, done") << opt(nullptr) << opt("2026-10-27") << true << true << QStringLiteral("Tue, Oct 27")
                                            << int(State::upcoming) << QStringLiteral("Tue, Oct 27");
        QTest::newRow("today") << opt(nullptr) << opt("2026-10-29") << false << true << QStringLiteral("Today") << int(State::upcoming)
                               << QStringLiteral("Today");
        QTest::newRow("yesterday") << opt(nullptr) << opt("2026-10-28") << false << true << QStringLiteral("Overdue · Yesterday")
                                   << int(State::overdue) << QStringLiteral("Yesterday");
        QTest::newRow("tomorrow") << opt(nullptr) << opt("2026-10-30") << false << true << QStringLiteral("Tomorrow")
                                  << int(State::upcoming) << QStringLiteral("Tomorrow");
        QTest::newRow("next year") << opt(nullptr) << opt("2027-01-04") << false << true << QStringLiteral("Mon, Jan 4, 2027")
                                   << int(State::upcoming) << QStringLiteral("Mon, Jan 4, 2027");
        QTest::newRow("before the meeting") << opt("last week") << opt("2026-10-20") << false << true
                                            << QStringLiteral("Tue, Oct 20 · Check date") << int(State::check)
                                            << QStringLiteral("Said “last week”");
        QTest::newRow("before the meeting, done") << opt(nullptr) << opt("2026-10-20") << true << true
                                                  << QStringLiteral("Tue, Oct 20 · Check date") << int(State::check)
                                                  << QStringLiteral("Tue, Oct 20");
        // Its own day is not before the meeting, whatever the time (and overdue by now).
        QTest::newRow("the meeting's day") << opt(nullptr) << opt("2026-10-26") << false << true
                                           << QStringLiteral("Overdue · Mon, Oct 26") << int(State::overdue)
                                           << QStringLiteral("Mon, Oct 26");
        QTest::newRow("said only, trimmed") << opt("  next sprint \n") << opt(nullptr) << false << true
                                            << QStringLiteral("“next sprint”") << int(State::said) << QStringLiteral("“next sprint”");
        QTest::newRow("unreadable day") << opt("soon") << opt("2026-13-40") << false << true << QStringLiteral("“soon”")
                                        << int(State::said) << QStringLiteral("“soon”");
        QTest::newRow("two parts") << opt(nullptr) << opt("2026-10") << false << false << QString() << 0 << QString();
        QTest::newRow("blank said") << opt("   ") << opt(nullptr) << false << false << QString() << 0 << QString();
        QTest::newRow("nothing") << opt(nullptr) << opt(nullptr) << false << false << QString() << 0 << QString();
    }

    void fromTheNotes()
    {
        QFETCH(std::optional<QString>, due);
        QFETCH(std::optional<QString>, dueDate);
        QFETCH(bool, done);
        QFETCH(bool, labelled);
        QFETCH(QString, display);
        QFETCH(int, state);
        QFETCH(QString, tooltip);
        MeetingNotesPayload::ActionItem item;
        item.text = QStringLiteral("Send the deck");
        item.due = due;
        item.dueDate = dueDate;
        // Late in the evening the zone's day is not UTC's; the day worked out once for a whole
        // summary must be the zone's, as each label's own is.
        ActionItemDueLabel::Now evening = now();
        evening.now = QDateTime(QDate(2026, 10, 29), QTime(21, 30), zone);
        for (const auto &at : {now(), evening, evening.withToday()}) {
            const auto label = ActionItemDueLabel::compute(item, nullptr, done, meetingStart(), at);
            QCOMPARE(bool(label), labelled);
            if (!label)
                continue;
            QCOMPARE(ActionItemDueLabel::displayText(*label), display);
            QCOMPARE(int(label->state), state);
            QCOMPARE(ActionItemDueLabel::tooltip(*label), tooltip);
        }
    }

    void fromTheLibraryTask_data()
    {
        QTest::addColumn<std::optional<QString>>("due");
        QTest::addColumn<std::optional<QString>>("dueDay");
        QTest::addColumn<bool>("setByUser");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("tooltip");
        // The notes' item says "Friday" for 2026-10-30 in every row.
        QTest::newRow("the user's day before the meeting") << opt("last week") << opt("2026-10-20") << true << false
                                                          << QStringLiteral("Overdue · Tue, Oct 20") << int(State::overdue)
                                                          << QStringLiteral("Tue, Oct 20");
        QTest::newRow("the user's day, done") << opt(nullptr) << opt("2026-10-20") << true << true << QStringLiteral("Tue, Oct 20")
                                              << int(State::upcoming) << QStringLiteral("Tue, Oct 20");
        QTest::newRow("worked out before the meeting") << opt("last week") << opt("2026-10-20") << false << true
                                                      << QStringLiteral("Tue, Oct 20 · Check date") << int(State::check)
                                                      << QStringLiteral("Said “last week”");
        QTest::newRow("no day, empty words: the notes decide") << opt("") << opt(nullptr) << false << false
                                                              << QStringLiteral("Tomorrow") << int(State::upcoming)
                                                              << QStringLiteral("Said “Friday”");
        QTest::newRow("unreadable day, words") << opt("after launch") << opt("someday") << false << false
                                               << QStringLiteral("“after launch”") << int(State::said)
                                               << QStringLiteral("“after launch”");
    }

    void fromTheLibraryTask()
    {
        QFETCH(std::optional<QString>, due);
        QFETCH(std::optional<QString>, dueDay);
        QFETCH(bool, setByUser);
        QFETCH(bool, done);
        QFETCH(QString, display);
        QFETCH(int, state);
        QFETCH(QString, tooltip);
        MeetingNotesPayload::ActionItem item;
        item.text = QStringLiteral("Send the deck");
        item.due = QStringLiteral("Friday");
        item.dueDate = QStringLiteral("2026-10-30");
        library::TaskItem task;
        task.due = due;
        task.dueDay = dueDay;
        task.dueSetByUser = setByUser;
        task.isDone = done;
        task.meetingStartedAt = meetingStart();
        const auto label = ActionItemDueLabel::compute(item, &task, done, meetingStart(), now());
        QVERIFY(label);
        QCOMPARE(ActionItemDueLabel::displayText(*label), display);
        QCOMPARE(int(label->state), state);
        QCOMPARE(ActionItemDueLabel::tooltip(*label), tooltip);
    }

    // A library task's day is labelled with the task lists' own value: My Tasks and the summary
    // say the same of it.
    void aTasksDayIsTheTaskListsLabel_data()
    {
        QTest::addColumn<std::optional<QString>>("due");
        QTest::addColumn<QString>("dueDay");
        QTest::addColumn<bool>("setByUser");
        QTest::addColumn<bool>("done");
        QTest::newRow("worked out, before the meeting") << opt("last week") << QStringLiteral("2026-10-20") << false << false;
        QTest::newRow("the user's, before the meeting") << opt("last week") << QStringLiteral("2026-10-20") << true << false;
        QTest::newRow("worked out, overdue") << opt("by Tuesday") << QStringLiteral("2026-10-27") << false << false;
        QTest::newRow("done, overdue day") << opt(nullptr) << QStringLiteral("2026-10-27") << false << true;
        QTest::newRow("tomorrow") << opt(nullptr) << QStringLiteral("2026-10-30") << true << false;
    }
    void aTasksDayIsTheTaskListsLabel()
    {
        QFETCH(std::optional<QString>, due);
        QFETCH(QString, dueDay);
        QFETCH(bool, setByUser);
        QFETCH(bool, done);
        MeetingNotesPayload::ActionItem item;
        item.text = QStringLiteral("Send the deck");
        library::TaskItem task;
        task.due = due;
        task.dueDay = dueDay;
        task.dueSetByUser = setByUser;
        task.isDone = done;
        task.meetingStartedAt = meetingStart();
        const std::optional<TaskDueLabel> shown = ActionItemDueLabel::compute(item, &task, done, meetingStart(), now());
        QCOMPARE(shown, TaskDueLabel::of(task, now().now, zone, now().locale));
    }

    // A translated "Check date" is what the label says, measures and draws alike.
    void aCheckedDaySaysAndDrawsTheTranslatedWords()
    {
        CheckDateTranslator translator;
        QCoreApplication::installTranslator(&translator);
        const auto removed = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
        const TaskDueLabel label{QStringLiteral("Fri, Oct 23"), State::check, std::nullopt};
        QVERIFY(ActionItemDueLabel::displayText(label).endsWith(CheckDateTranslator::words));
        ActionItemDueLabelView view(label);
        QVERIFY(view.accessibleName().endsWith(CheckDateTranslator::words));
        // The day with its dot, 4 points, then the words in the caption's 550 weight.
        const double day = QHTextLayout(label.text + QStringLiteral(" ·"), QHTextStyle::caption).idealWidth();
        const double words = QHTextLayout(CheckDateTranslator::words, QHTextStyle::captionMedium).idealWidth();
        QCOMPARE(view.sizeHint().width(), int(std::ceil(day + 4 + words)));
    }

    // A day reads as the task lists read it, in the locale's own order of day and month.
    void theDayFollowsTheLocale()
    {
        ActionItemDueLabel::Now german = now();
        german.locale = QLocale(QLocale::German, QLocale::Germany);
        MeetingNotesPayload::ActionItem item;
        item.text = QStringLiteral("Send the deck");
        item.dueDate = QStringLiteral("2026-10-27");
        const auto label = ActionItemDueLabel::compute(item, nullptr, true, meetingStart(), german);
        QVERIFY(label);
        QCOMPARE(label->text, QStringLiteral("Di., 27. Okt."));
    }
};

QTEST_MAIN(tst_ActionItemDueLabel)
#include "tst_ActionItemDueLabel.moc"

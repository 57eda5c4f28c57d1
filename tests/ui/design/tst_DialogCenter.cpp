/*
 * Exercises the dialog queue by itself, without the widgets that draw it: which action a gesture
 * picks, when its callback runs and which dialog shows next. Actions are built from short text
 * specs and write their titles to a log, so the log tells what ran and in which order. The centre
 * shows one dialog and keeps the others waiting; when an action closes the current one, the next
 * is already current by the time the callback runs. Forms differ, as a cancel only asks them to
 * close.
 */
#include "ui/design/overlays/QHDialogCenter.h"

#include <QTest>

using namespace qh;
using Dialog = QHDialogCenter::Dialog;
using Action = QHDialogCenter::Action;
using Role = Action::Role;

namespace {

// "Cancel:cancel Delete:destructive!" — title:role, a trailing "!" for a disabled action.
QList<Action> parseActions(const QString &text, QStringList &log)
{
    static const QHash<QString, Role> roles{{QStringLiteral("cancel"), Role::Cancel},
                                            {QStringLiteral("primary"), Role::Primary},
                                            {QStringLiteral("destructive"), Role::Destructive},
                                            {QStringLiteral("secondary"), Role::Secondary},
                                            {QStringLiteral("outline"), Role::Outline}};
    QList<Action> actions;
    // Actions are split at spaces, so a title can't contain one. "Delete:destructive!" becomes a
    // disabled action titled Delete with the destructive role.
    for (QString part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        Action a;
        // Read before the mark is removed; otherwise every action would count as enabled.
        a.isEnabled = !part.endsWith(QLatin1Char('!'));
        part.remove(QLatin1Char('!'));
        a.title = part.section(QLatin1Char(':'), 0, 0);
        // A role missing from the table comes back as the enum's zero value without any error, so
        // a misspelt role in a spec goes unnoticed.
        a.role = roles.value(part.section(QLatin1Char(':'), 1, 1));
        // The log is held by reference and must outlive the dialog; the title is copied, because
        // the loop's variables are gone when this runs.
        a.perform = [&log, title = a.title] { log << title; };
        actions.append(a);
    }
    return actions;
}

// A filler for the queue, told apart by its title.
Dialog dialog(const QString &title, QStringList &log)
{
    Dialog d;
    d.title = title;
    d.actions = parseActions(QStringLiteral("OK:primary"), log);
    return d;
}

} // namespace

class tst_DialogCenter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gestures_data()
    {
        QTest::addColumn<QString>("actions");
        QTest::addColumn<bool>("isExplicit");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QString>("ran");   // the action's title, "onCancel", or empty
        QTest::addColumn<bool>("stays");    // the dialog is still current afterwards
        const QString cancelDelete = QStringLiteral("Cancel:cancel Delete:destructive");
        QTest::newRow("escape runs cancel") << cancelDelete << false << "escape" << "Cancel" << false;
        // Return answers the question with the last action that is not a cancel, a Delete too.
        QTest::newRow("return runs delete") << cancelDelete << false << "return" << "Delete" << false;
        QTest::newRow("return runs the last of keep and delete")
            << "Keep:secondary Delete:destructive" << false << "return" << "Delete" << false;
        QTest::newRow("return skips a disabled delete")
            << "Keep:secondary Delete:destructive!" << false << "return" << "Keep" << false;
        // A single action that isn't destructive answers Escape too, even without the cancel role.
        QTest::newRow("alert escape") << "OK:primary" << false << "escape" << "OK" << false;
        QTest::newRow("alert return") << "OK:primary" << false << "return" << "OK" << false;
        // A cancel gesture never runs a lone destructive action: Escape must not delete.
        QTest::newRow("lone destructive escape") << "Delete:destructive" << false << "escape" << "onCancel" << false;
        QTest::newRow("lone destructive return") << "Delete:destructive" << false << "return" << "Delete" << false;
        // With two actions and no cancel role, Escape picks neither and falls back to onCancel.
        QTest::newRow("no cancel role escape") << "Later:outline Go:primary" << false << "escape" << "onCancel" << false;
        QTest::newRow("no cancel role return") << "Later:outline Go:primary" << false << "return" << "Go" << false;
        QTest::newRow("last disabled") << "Later:secondary Save:primary!" << false << "return" << "Later" << false;
        // Return passes over Cancel for its role and Save for being disabled. Nothing is left to
        // run, so the dialog stays.
        QTest::newRow("all disabled") << "Cancel:cancel Save:primary!" << false << "return" << "" << true;
        // Being disabled stops an action for Return but not for Escape.
        QTest::newRow("disabled cancel still cancels") << "Cancel:cancel! Go:primary" << false << "escape" << "Cancel"
                                                       << false;
        // An explicit dialog ignores Escape altogether: neither Cancel nor onCancel runs. Return
        // still answers it, as the next row shows.
        QTest::newRow("explicit escape") << cancelDelete << true << "escape" << "" << true;
        QTest::newRow("explicit return") << "Cancel:cancel Go:primary" << true << "return" << "Go" << false;
    }
    void gestures()
    {
        QFETCH(QString, actions);
        QFETCH(bool, isExplicit);
        QFETCH(QString, gesture);
        QFETCH(QString, ran);
        QFETCH(bool, stays);
        QStringList log;
        QHDialogCenter center;
        bool openDuringCallback = false;
        Dialog d;
        d.title = QStringLiteral("Delete note?");
        d.actions = parseActions(actions, log);
        // Every callback runs after the dialog is gone.
        for (Action &a : d.actions) {
            // Replaces the callback from parseActions with one that also notes whether a dialog is
            // still current. Nothing else is queued here, so any current dialog would be this one.
            a.perform = [&, title = a.title] {
                log << title;
                openDuringCallback = center.current().has_value();
            };
        }
        d.dismissal = isExplicit ? QHDialogCenter::Dismissal::Explicit : QHDialogCenter::Dismissal::Cancellable;
        d.onCancel = [&] {
            log << QStringLiteral("onCancel");
            openDuringCallback = center.current().has_value();
        };
        center.present(d);
        if (gesture == QLatin1String("escape"))
            center.cancel();
        else
            center.performDefaultAction();
        // Comparing the whole log also shows that onCancel doesn't run in addition to a Cancel
        // action.
        QCOMPARE(log, ran.isEmpty() ? QStringList() : QStringList{ran});
        QCOMPARE(center.current().has_value(), stays);
        // Also holds for the rows where no callback runs, as the flag starts out false.
        QVERIFY(!openDuringCallback);
    }

    void callbacksSeeTheNextDialog()
    {
        QStringList log;
        QHDialogCenter center;
        Dialog first;
        first.title = QStringLiteral("first");
        first.actions = parseActions(QStringLiteral("Cancel:cancel Go:primary"), log);
        // Go presents another dialog: it lands behind the one already waiting.
        first.actions[1].perform = [&] {
            // Reads current() without a check, so it relies on another dialog waiting when Go
            // runs; here that is "second".
            log << center.current()->title;
            center.present(dialog(QStringLiteral("third"), log));
        };
        // Unlike Go, this one also runs with nothing left to show, so it has to handle an empty
        // current().
        first.actions[0].perform = [&] { log << (center.current() ? center.current()->title : QStringLiteral("none")); };
        center.present(first);
        center.present(dialog(QStringLiteral("second"), log));
        QCOMPARE(center.current()->title, QStringLiteral("first"));
        // The dialog on show isn't counted, only those waiting behind it.
        QCOMPARE(center.queuedCount(), 1);

        // Go is the default, as Cancel is passed over. Its callback already sees "second" and
        // queues "third" behind it.
        center.performDefaultAction();
        QCOMPARE(log, QStringList{QStringLiteral("second")});
        QCOMPARE(center.current()->title, QStringLiteral("second"));
        // Moves on to the next dialog without running an action, which is why the final count of
        // the log stays at 3.
        center.dismiss();
        QCOMPARE(center.current()->title, QStringLiteral("third"));
        center.dismiss();
        QVERIFY(!center.current());

        // Presented twice, shown twice; Escape on an idle centre does nothing.
        center.present(first);
        center.present(first);
        // The first cancel logs "first", because the second presentation is current by then; the
        // next one finds the queue empty and logs "none".
        center.cancel();
        QCOMPARE(log.last(), QStringLiteral("first"));
        center.cancel();
        QCOMPARE(log.last(), QStringLiteral("none"));
        center.cancel();
        center.performDefaultAction();
        center.dismiss();
        QVERIFY(!center.current());
        // "second", "first" and "none": the three calls on the idle centre added nothing.
        QCOMPARE(log.size(), 3);
    }

    void formDecidesWhetherToClose()
    {
        QHDialogCenter center;
        int requests = 0;
        bool cancelled = false;
        Dialog form;
        // The view builder is left empty, as nothing is drawn here; the second member is called
        // for each request to close.
        form.style = QHDialogCenter::FormStyle{{}, [&requests] { ++requests; }};
        form.onCancel = [&cancelled] { cancelled = true; };
        center.present(form);
        center.cancel();
        center.cancel();
        // Each cancel is passed on, since the form stays current after the first; onCancel is not
        // used for it.
        QCOMPARE(requests, 2);
        QVERIFY(center.current());
        QVERIFY(!cancelled);
        // Closes the form whatever it would have decided: this is the call a form makes once it
        // agrees to go.
        center.dismiss();
        QVERIFY(!center.current());
    }
};

QTEST_APPLESS_MAIN(tst_DialogCenter)
#include "tst_DialogCenter.moc"

// The "/" skills menu as a screen reader hears it over the accessibility bus: a list named
// "Skills" of its rows, the row Up and Down highlight (the one Return picks) reported as
// selected while the keyboard stays in the question, and the picked skill's chip reported as
// selected when the next Delete removes it.

#include "atspi/AtspiEventLog.h"
#include "ui/design/controls/QHChip.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/questions/AskComposer.h"
#include "ui/meetings/questions/MeetingAskSkillsMenu.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

MeetingAskSkill skill(const QString &command, const QString &name)
{
    MeetingAskSkill s;
    s.command = command;
    s.name = name;
    s.summary = name + QStringLiteral(" summary");
    s.icon = QStringLiteral("sparkles");
    return s;
}

QStringList childNames(QAccessibleInterface *list)
{
    QStringList names;
    for (int i = 0; list && i < list->childCount(); ++i)
        names << (list->child(i) ? list->child(i)->text(QAccessible::Name) : QStringLiteral("<none>"));
    return names;
}

} // namespace

class tst_SkillsMenuReading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theHighlightedRowAndThePickedChipAreHeard()
    {
        AtspiEventLog reader;
        QCOMPARE(reader.start(), QString());
        // In a window, as on the questions page: the menu floats over the window, not on its own.
        QWidget window;
        window.resize(600, 500);
        auto &view = *new AskComposer(QStringLiteral("Ask"), AskComposer::Options{}, &window);
        view.setSkills({skill(QStringLiteral("recap-week"), QStringLiteral("Recap my week")),
                        skill(QStringLiteral("week-tasks"), QStringLiteral("My tasks this week")),
                        skill(QStringLiteral("decisions"), QStringLiteral("Decisions"))});
        view.setGeometry(20, 360, 560, 120);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY2(reader.waitUntilHeard(&window, 15000), "this process never sent what the listener hears");
        const qint64 pid = QCoreApplication::applicationPid();
        // The pointer away from the menu: a row under it would highlight itself.
        QCursor::setPos(window.mapToGlobal(QPoint(window.width() + 400, window.height() / 2)));
        QWidget *editor = view.field()->editor();
        // Straight to the question's editor, as the key the window hands it.
        const auto press = [editor](Qt::Key key) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(editor, &event);
        };
        editor->setFocus(Qt::OtherFocusReason);
        view.setText(QStringLiteral("/"));
        view.field()->setFocused(true);
        QVERIFY(view.model().showsSlashMenu());
        QTRY_VERIFY(view.menu()->isVisible());

        // The rows are the list's children, named; the highlighted one is selected and is the
        // list's focus child; a press picks like a click.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.menu());
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Skills"));
        QCOMPARE(childNames(list), (QStringList{QStringLiteral("Recap my week"), QStringLiteral("My tasks this week"),
                                                QStringLiteral("Decisions"), QStringLiteral("Browse all Skills"),
                                                QStringLiteral("Create Skill")}));
        QCOMPARE(list->child(0)->role(), QAccessible::ListItem);
        QCOMPARE(list->child(0)->text(QAccessible::Description), QStringLiteral("/recap-week, Recap my week summary"));
        QCOMPARE(list->child(3)->role(), QAccessible::PushButton);
        QVERIFY(list->child(0)->state().selected);
        QCOMPARE(list->focusChild(), list->child(0));
        QCOMPARE(list->indexOfChild(list->child(2)), 2);

        for (const auto &step : {std::pair{Qt::Key_Down, QStringLiteral("My tasks this week")},
                                 std::pair{Qt::Key_Down, QStringLiteral("Decisions")},
                                 std::pair{Qt::Key_Up, QStringLiteral("My tasks this week")}}) {
            const Qt::Key key = step.first;
            const QString name = step.second;
            reader.forget();
            press(key);
            QCOMPARE(QApplication::focusWidget(), editor);
            QCOMPARE(view.menu()->highlighted(), view.model().highlight());
            QCOMPARE(list->focusChild()->text(QAccessible::Name), name);
            QVERIFY(list->focusChild()->state().selected);
            QVERIFY2(reader.waitFor(
                         pid,
                         [&](const HeardEvent &e) {
                             return e.type == QLatin1String("object:state-changed:selected") && e.detail1 == 1
                                    && e.role == QLatin1String("list item") && e.name == name;
                         },
                         15000),
                     qPrintable(QStringLiteral("\"%1\" was not heard as selected; heard:\n%2").arg(name, reader.describe(pid))));
        }

        // Nothing matching: the list says so in a row of its own, the footer's after it.
        QTest::keyClicks(editor, QStringLiteral("zzz"));
        QTRY_COMPARE(childNames(list).value(0), view.menu()->emptyMessage());
        QCOMPARE(list->child(0)->role(), QAccessible::StaticText);
        QCOMPARE(childNames(list).mid(1), (QStringList{QStringLiteral("Browse all Skills"), QStringLiteral("Create Skill")}));
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_Backspace);

        // A press on a row picks its skill; Delete in the empty question then marks the chip,
        // heard as selected.
        QTRY_COMPARE(childNames(list).value(1), QStringLiteral("My tasks this week"));
        auto *action = list->child(1)->actionInterface();
        QVERIFY(action);
        action->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(view.skill());
        QCOMPARE(view.skill()->command, QStringLiteral("week-tasks"));
        auto *chip = view.findChild<QHChip *>();
        QVERIFY(chip);
        QVERIFY(!QAccessible::queryAccessibleInterface(chip)->state().selected);
        editor->setFocus(Qt::OtherFocusReason);
        reader.forget();
        press(Qt::Key_Backspace);
        QVERIFY(chip->isSelected());
        QVERIFY(QAccessible::queryAccessibleInterface(chip)->state().selected);
        const QString chipName = chip->accessibleName();
        QVERIFY2(reader.waitFor(
                     pid,
                     [&](const HeardEvent &e) {
                         return e.type == QLatin1String("object:state-changed:selected") && e.detail1 == 1 && e.name == chipName;
                     },
                     15000),
                 qPrintable(QStringLiteral("the chip was not heard as selected; heard:\n%1").arg(reader.describe(pid))));
    }

    // The composer redraws its field at every key; the field's name is its placeholder, and a
    // screen reader speaks each rename of the field it is in. Typing renames nothing; picking a
    // skill (the placeholder changes) renames it once.
    void typingDoesNotRenameTheField()
    {
        static QList<QObject *> renamed;
        renamed.clear();
        AskComposer view(QStringLiteral("Ask"), AskComposer::Options{});
        view.setSkills({skill(QStringLiteral("recap-week"), QStringLiteral("Recap my week"))});
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.field()->setFocused(true);
        QTRY_VERIFY(view.field()->editor()->hasFocus());
        // Events reach a handler only while accessibility is on, as a reader on the bus turns it.
        struct Listening {
            bool wasActive = QAccessible::isActive();
            QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
                if (event->type() == QAccessible::NameChanged)
                    renamed.append(event->object());
            });
            Listening() { QAccessible::setActive(true); }
            ~Listening()
            {
                QAccessible::installUpdateHandler(previous);
                QAccessible::setActive(wasActive);
            }
        } listening;
        QTest::keyClicks(view.field()->editor(), QStringLiteral("what changed"));
        QCOMPARE(view.text(), QStringLiteral("what changed"));
        QCOMPARE(renamed.count(view.field()->editor()), 0);
        view.setSkill(skill(QStringLiteral("recap-week"), QStringLiteral("Recap my week")));
        QCOMPARE(renamed.count(view.field()->editor()), 1);
    }
};

QTEST_MAIN(tst_SkillsMenuReading)
#include "tst_SkillsMenuReading.moc"

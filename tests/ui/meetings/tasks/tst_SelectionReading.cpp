// A selection changed by the user, as a screen reader hears it over the accessibility bus, in the
// views that show one: a tab row (the meeting page's, the meetings home's), My Tasks' rows, the
// settings sidebar, the dictation languages and the transcript's speaker chips. Each change is
// heard once on each item it changed, and on no other.

#include "PageFixture.h"

#include "atspi/AtspiEventLog.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHLanguageSelectionList.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/main/settings/SettingsSidebar.h"
#include "ui/main/settings/SettingsTabs.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace qh;
using namespace qh::test;

namespace {

// Bounds each wait for an event, in milliseconds, so it costs time only when something is missing:
// a run that goes well returns as soon as the event is in the log.
constexpr int kHeardBoundMs = 15000;

// A view shown in `window`, the items its change selects and deselects, and the change itself;
// `prepare`, when set, selects the items to deselect once the reader listens.
struct Scene {
    // Not owned here: `keep` holds the object that owns this widget and the items below.
    QWidget *window = nullptr;
    // Items expected to report selected (detail1 of 1) after `change`; those in `deselecting` are
    // expected to report 0.
    QList<QWidget *> selecting;
    QList<QWidget *> deselecting;
    std::function<void()> prepare;
    std::function<void()> change;
    // Keeps the page fixture or the window alive after sceneOf returns. The closures capture raw
    // pointers and references into it, so dropping it before `change` has run would leave them
    // dangling. A shared_ptr<void> still destroys the object as the type it was made with.
    std::shared_ptr<void> keep;
};

void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// Builds the scene for one row of the data table. A name that matches no branch comes back with a
// window but no `change`, and a task list that never shows its row comes back empty; the test's
// check of both members stops either one.
Scene sceneOf(const QString &view)
{
    Scene s;
    if (view == QLatin1String("tasks")) {
        auto f = std::make_shared<PageFixture>();
        f->meeting(QStringLiteral("Sync"), {{QStringLiteral("Alpha")}, {QStringLiteral("Beta"), false, {}, 1}});
        f->load();
        MyTasksView &page = f->page();
        // The rows may come some time after load(), and the pointers to them are taken just below,
        // so the row has to exist first.
        if (!QTest::qWaitFor([&] { return page.row(f->idOf(QStringLiteral("Beta"))) != nullptr; }))
            return {};
        const QString alpha = f->idOf(QStringLiteral("Alpha"));
        const QString beta = f->idOf(QStringLiteral("Beta"));
        // Alpha is selected by a click made later, not here, so that the reader is already
        // listening when its selection is announced.
        s.prepare = [&page, alpha] { page.clickRow(alpha, ListClick::Plain); };
        s.window = &page;
        s.selecting = {page.row(beta)};
        s.deselecting = {page.row(alpha)};
        s.change = [&page, beta] { page.clickRow(beta, ListClick::Plain); };
        s.keep = f;
        return s;
    }
    auto window = std::make_shared<QWidget>();
    window->resize(900, 900);
    // The layout gives the widgets added to it to the window as children, so the plain `new` in
    // the branches below is released with the window.
    auto *layout = new QVBoxLayout(window.get());
    s.window = window.get();
    s.keep = window;
    if (view == QLatin1String("tabs")) {
        auto *tabs = new QHTabs({QHTab{1, QStringLiteral("Notes"), {}, {}, {}}, QHTab{2, QStringLiteral("Transcript"), {}, {}, {}},
                                 QHTab{3, QStringLiteral("Tasks"), {}, {}, {}}},
                                1);
        layout->addWidget(tabs);
        // Tab ids start at 1 but the buttons are indexed from 0: the tab with id 1, chosen at the
        // start, is button 0, and the click goes to button 1, "Transcript".
        s.selecting = {tabs->buttons().at(1)};
        s.deselecting = {tabs->buttons().at(0)};
        s.change = [b = tabs->buttons().at(1)] { click(b); };
    } else if (view == QLatin1String("settings sidebar")) {
        auto *sidebar = new SettingsSidebar(allSettingsTabs(), nullptr);
        layout->addWidget(sidebar);
        // The starting tab is read from the sidebar and the target worked out from it, so the
        // scene does not depend on which tab is selected first.
        const SettingsTab from = sidebar->selectedTab();
        const SettingsTab to = steppedSettingsTab(from, 1);
        s.selecting = {sidebar->row(to)};
        s.deselecting = {sidebar->row(from)};
        s.change = [r = sidebar->row(to)] { click(r); };
    } else if (view == QLatin1String("languages")) {
        auto *list = new QHLanguageSelectionList({QStringLiteral("en")}, 600);
        layout->addWidget(list);
        s.selecting = {list->rowFor(QStringLiteral("de"))};
        s.deselecting = {list->rowFor(QStringLiteral("en"))};
        // Several languages can be chosen at once, so moving the choice takes two clicks: one
        // takes "en" out, the other puts "de" in.
        s.change = [list] {
            click(list->rowFor(QStringLiteral("en")));
            click(list->rowFor(QStringLiteral("de")));
        };
    } else if (view == QLatin1String("speaker chips")) {
        auto *ada = new QHChip(QHChip::Role::filter, QStringLiteral("Ada"));
        auto *bo = new QHChip(QHChip::Role::filter, QStringLiteral("Bo"));
        ada->setSelected(true);
        layout->addWidget(ada);
        layout->addWidget(bo);
        s.selecting = {bo};
        s.deselecting = {ada};
        // The transcript's filter moves the one chosen speaker.
        s.change = [ada, bo] {
            ada->setSelected(false);
            bo->setSelected(true);
        };
    }
    return s;
}

} // namespace

class tst_SelectionReading : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aReaderHearsTheSelectionChange_data()
    {
        QTest::addColumn<QString>("view");
        for (const char *view : {"tabs", "tasks", "settings sidebar", "languages", "speaker chips"})
            QTest::newRow(view) << QString::fromLatin1(view);
    }
    void aReaderHearsTheSelectionChange()
    {
        QFETCH(QString, view);
        AtspiEventLog reader;
        QCOMPARE(reader.start(), QString());
        Scene s = sceneOf(view);
        QVERIFY(s.window && s.change);
        // A lookup that found no row gives a null pointer, which has to fail here before its
        // accessible name is asked for.
        for (QWidget *item : s.selecting + s.deselecting)
            QVERIFY(item);
        s.window->show();
        s.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.window));
        // Shows that events from this process reach the listener at all. Without it, a silent bus
        // would look the same as a control that announces nothing.
        QVERIFY2(reader.waitUntilHeard(s.window, kHeardBoundMs), "this process never sent what the listener hears");
        const qint64 pid = QCoreApplication::applicationPid();
        const auto nameOf = [](QWidget *item) { return QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name); };
        // Matches on event type, state and name. Events are told apart by name and not by widget,
        // so the items of one scene need different names.
        const auto heardAs = [&](const QString &name, int selected) {
            const bool heard = reader.waitFor(
                pid,
                [&](const HeardEvent &e) {
                    return e.type == QLatin1String("object:state-changed:selected") && e.detail1 == selected && e.name == name;
                },
                kHeardBoundMs);
            if (!heard)
                qWarning("\"%s\" not heard %s; heard:\n%s", qPrintable(name), selected ? "selected" : "deselected",
                         qPrintable(reader.describe(pid)));
            return heard;
        };
        if (s.prepare) {
            s.prepare();
            // The selections made by prepare() must have arrived before the log is cleared; one
            // that came in late would be counted with the change.
            for (QWidget *item : s.deselecting)
                QVERIFY(heardAs(nameOf(item), 1));
        }
        // The reader has met the items before the change.
        QList<std::pair<QString, int>> expected;
        // Names and expected states are collected before the change, as (name, 1) for selected and
        // (name, 0) for deselected.
        for (QWidget *item : s.selecting)
            expected.append({nameOf(item), 1});
        for (QWidget *item : s.deselecting)
            expected.append({nameOf(item), 0});
        reader.forget();

        s.change();
        for (const auto &item : expected)
            QVERIFY(heardAs(item.first, item.second));
        // Leaves out name and state on purpose, so a repeated event or one from a third item
        // raises the total. For the tabs two events are expected, "Transcript" 1 and "Notes" 0;
        // one more from "Tasks" would make three and fail the comparison.
        const auto anySelection = [](const HeardEvent &e) { return e.type == QLatin1String("object:state-changed:selected"); };
        const int heard = reader.count(pid, anySelection, 200);
        if (heard != expected.size())
            qWarning("heard:\n%s", qPrintable(reader.describe(pid)));
        QCOMPARE(heard, int(expected.size()));
    }
};

QTEST_MAIN(tst_SelectionReading)
#include "tst_SelectionReading.moc"

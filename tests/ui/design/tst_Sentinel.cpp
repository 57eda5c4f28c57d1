// The sentinel over what the user holds, held to planted views: each kind of view that remakes
// what the user holds (on a publish, through a single-shot timer, on its own toggle, by its
// parent's setter, a painted list that drops its rows, a text set again under a selection, a name
// told again unchanged) must fail it for each thing held, and a look-alike that keeps it in place
// must pass.

#include "core/EventWait.h"
#include "design/AccessibilityEvents.h"
#include "sentinel/KnownFaults.h"
#include "sentinel/Sentinel.h"
#include "ui/design/controls/QHPopoverToggle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace qh::sentinel_test {

class Model final : public QObject {
    Q_OBJECT
public:
    void publish() { Q_EMIT changed(); }
Q_SIGNALS:
    void changed();
};

// A popover a control holds open (as the kit's anchors do): presented through its signal.
class Popover final : public QHPopoverToggle {
    Q_OBJECT
public:
    using QHPopoverToggle::QHPopoverToggle;
    bool isPresented() const override { return m_presented; }
    void setPresented(bool presented) override
    {
        m_presented = presented;
        Q_EMIT presentedChanged(presented);
    }

private:
    bool m_presented = false;
};

// A view that tells a reader its hint's words at each publish: again, or only when they change.
class HintView final : public QWidget {
    Q_OBJECT
public:
    HintView(Model *model, bool description, bool guarded)
        : hint(new QLabel(QStringLiteral("Hold the key to dictate"), this))
    {
        connect(model, &Model::changed, this, [this, description, guarded] {
            const QString words = QStringLiteral("Hold Right Option to dictate");
            if (description) {
                if (!guarded || hint->accessibleDescription() != words)
                    hint->setAccessibleDescription(words);
            } else if (!guarded || hint->accessibleName() != words) {
                hint->setAccessibleName(words);
            }
        });
    }
    QLabel *hint;
};

// A view whose field goes when its edit ends: hidden as it hears its focus-out, or at once.
class EditRow final : public QWidget {
    Q_OBJECT
public:
    EditRow() : field(new QLineEdit(this)), other(new QLineEdit(this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(field);
        layout->addWidget(other);
        field->installEventFilter(this);
    }
    bool hidesOnFocusOut = false;
    QLineEdit *field;
    QLineEdit *other;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == field && event->type() == QEvent::FocusOut && hidesOnFocusOut)
            field->hide();
        return QWidget::eventFilter(watched, event);
    }
};

// A view whose actions button shows only while its menu is open.
class Cell final : public QWidget {
    Q_OBJECT
public:
    Cell() : actions(new QPushButton(QStringLiteral("Folder actions"), this)), menu(new Popover(actions))
    {
        auto *layout = new QVBoxLayout(this);
        actions->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(actions);
        layout->addWidget(new QPushButton(QStringLiteral("Stays"), this));
        connect(menu, &QHPopoverToggle::presentedChanged, actions, [this](bool presented) { actions->setVisible(presented); });
    }
    QPushButton *actions;
    Popover *menu;
};

// How a view answers its model: at once, through a zero-time or a timed single shot.
enum class Answer { atOnce, zeroShot, timedShot };

// Two buttons over a model. One that remakes deletes them and builds them anew on each change;
// the look-alike renames them in place.
class Buttons final : public QWidget {
    Q_OBJECT
public:
    Buttons(Model &model, bool remakes, Answer answer) : m_remakes(remakes), m_layout(new QVBoxLayout(this))
    {
        connect(&model, &Model::changed, this, [this, answer] {
            if (answer == Answer::atOnce)
                sync();
            else
                QTimer::singleShot(answer == Answer::zeroShot ? 0 : 5, this, [this] { sync(); });
        });
        sync();
    }
    QPushButton *first() const { return m_buttons.value(0); }
    int changes = 0;

private:
    void sync()
    {
        ++changes;
        if (m_remakes || m_buttons.isEmpty()) {
            qDeleteAll(m_buttons);
            m_buttons.clear();
            for (int i = 0; i < 2; ++i) {
                auto *button = new QPushButton(this);
                m_layout->addWidget(button);
                m_buttons << button;
                button->show();
            }
        }
        for (int i = 0; i < m_buttons.size(); ++i)
            m_buttons[i]->setText(QStringLiteral("Row %1 (%2)").arg(i).arg(changes));
    }

    bool m_remakes;
    QVBoxLayout *m_layout;
    QList<QPushButton *> m_buttons;
};

// "Show more" and its rows: one that remakes builds the whole card again when toggled, the toggle
// with it; the look-alike shows and hides the extra rows.
class Toggle final : public QWidget {
    Q_OBJECT
public:
    explicit Toggle(bool remakes) : m_remakes(remakes), m_layout(new QVBoxLayout(this)) { build(); }
    QPushButton *toggle() const { return m_toggle; }
    int changes = 0;

private:
    void build()
    {
        if (m_card)
            m_card->deleteLater();
        m_card = new QWidget(this);
        auto *layout = new QVBoxLayout(m_card);
        m_toggle = new QPushButton(m_expanded ? QStringLiteral("Show less") : QStringLiteral("Show 2 more"), m_card);
        layout->addWidget(m_toggle);
        m_extra = new QLabel(QStringLiteral("Two more"), m_card);
        m_extra->setVisible(m_expanded);
        layout->addWidget(m_extra);
        m_layout->addWidget(m_card);
        connect(m_toggle, &QPushButton::clicked, this, [this] {
            ++changes;
            m_expanded = !m_expanded;
            if (m_remakes) {
                build();
            } else {
                m_toggle->setText(m_expanded ? QStringLiteral("Show less") : QStringLiteral("Show 2 more"));
                m_extra->setVisible(m_expanded);
            }
        });
    }

    bool m_remakes;
    bool m_expanded = false;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_card;
    QPushButton *m_toggle = nullptr;
    QLabel *m_extra = nullptr;
};

// A step of a walk-through: its Continue ends it (the step hides, the next shows), as do Skip beside
// it and a publish.
class Steps final : public QWidget {
    Q_OBJECT
public:
    explicit Steps(Model &model)
        : m_step(new QWidget(this)), m_continue(new QPushButton(QStringLiteral("Continue"), m_step)),
          m_skip(new QPushButton(QStringLiteral("Skip"), this)), m_next(new QLabel(QStringLiteral("Step 2"), this))
    {
        auto *layout = new QVBoxLayout(this);
        (new QVBoxLayout(m_step))->addWidget(m_continue);
        layout->addWidget(m_step);
        layout->addWidget(m_next);
        layout->addWidget(m_skip);
        m_next->hide();
        connect(m_continue, &QPushButton::clicked, this, &Steps::advance);
        connect(m_skip, &QPushButton::clicked, this, &Steps::advance);
        connect(&model, &Model::changed, this, &Steps::advance);
    }
    QPushButton *continueButton() const { return m_continue; }
    QPushButton *skipButton() const { return m_skip; }
    int changes = 0;

private:
    void advance()
    {
        ++changes;
        m_step->hide();
        m_next->show();
    }

    QWidget *m_step;
    QPushButton *m_continue;
    QPushButton *m_skip;
    QLabel *m_next;
};

// A column whose content its parent sets: one that remakes replaces the content with a new one;
// the look-alike hands the new title to the content it has.
class Content final : public QWidget {
    Q_OBJECT
public:
    explicit Content(const QString &title, QWidget *parent = nullptr) : QWidget(parent), m_button(new QPushButton(title, this))
    {
        (new QVBoxLayout(this))->addWidget(m_button);
    }
    QPushButton *button() const { return m_button; }
    void setTitle(const QString &title) { m_button->setText(title); }

private:
    QPushButton *m_button;
};

class Column final : public QWidget {
    Q_OBJECT
public:
    explicit Column(bool remakes) : m_remakes(remakes), m_layout(new QVBoxLayout(this)) { setContent(QStringLiteral("Notes")); }
    void setContent(const QString &title)
    {
        ++changes;
        if (m_content && !m_remakes) {
            m_content->setTitle(title);
            return;
        }
        delete m_content;
        m_content = new Content(title, this);
        m_layout->addWidget(m_content);
        m_content->show();
    }
    Content *content() const { return m_content; }
    int changes = 0;

private:
    bool m_remakes;
    QVBoxLayout *m_layout;
    Content *m_content = nullptr;
};

class Page final : public QWidget {
    Q_OBJECT
public:
    Page(Model &model, bool remakes) : m_column(new Column(remakes))
    {
        (new QVBoxLayout(this))->addWidget(m_column);
        connect(&model, &Model::changed, this, [this] { m_column->setContent(QStringLiteral("Notes (%1)").arg(m_column->changes)); });
    }
    Column *column() const { return m_column; }

private:
    Column *m_column;
};

// A list that paints its rows, each with an accessible interface of its own. One that remakes
// deletes its rows' interfaces and forgets the hovered row on each change; the look-alike keeps
// them.
class PaintedList;

class RowAccessible final : public QAccessibleInterface {
public:
    RowAccessible(PaintedList *list, int row) : m_list(list), m_row(row) {}
    bool isValid() const override { return true; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(reinterpret_cast<QObject *>(m_list)); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? QStringLiteral("Row %1").arg(m_row) : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

private:
    PaintedList *m_list;
    int m_row;
};

class PaintedList final : public QWidget {
    Q_OBJECT
public:
    PaintedList(Model &model, bool remakes) : m_remakes(remakes)
    {
        setMouseTracking(true);
        setMinimumSize(200, 3 * rowHeight);
        connect(&model, &Model::changed, this, [this] {
            ++changes;
            if (m_remakes) {
                for (const QAccessible::Id id : std::as_const(m_rows))
                    QAccessible::deleteAccessibleInterface(id);
                m_rows.clear();
                m_hovered = -1;
            }
            update();
        });
    }
    ~PaintedList() override
    {
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }
    static constexpr int rowHeight = 30;
    QAccessibleInterface *row(int i)
    {
        if (!m_rows.contains(i))
            m_rows.insert(i, QAccessible::registerAccessibleInterface(new RowAccessible(this, i)));
        return QAccessible::accessibleInterface(m_rows.value(i));
    }
    int rowAt(const QPoint &p) const { return p.y() / rowHeight < 3 ? p.y() / rowHeight : -1; }
    int hovered() const { return m_hovered; }
    int changes = 0;

protected:
    void mouseMoveEvent(QMouseEvent *event) override { m_hovered = rowAt(event->position().toPoint()); }
    void leaveEvent(QEvent *) override { m_hovered = -1; }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_hovered >= 0)
            painter.fillRect(0, m_hovered * rowHeight, width(), rowHeight, Qt::lightGray);
    }

private:
    bool m_remakes;
    QHash<int, QAccessible::Id> m_rows;
    int m_hovered = -1;
};

QWindow *RowAccessible::window() const { return m_list->window()->windowHandle(); }
QRect RowAccessible::rect() const
{
    return QRect(m_list->mapToGlobal(QPoint(0, m_row * PaintedList::rowHeight)), QSize(m_list->width(), PaintedList::rowHeight));
}
QAccessible::State RowAccessible::state() const
{
    QAccessible::State s;
    s.hotTracked = m_list->hovered() == m_row;
    return s;
}

class PaintedListAccessible final : public QAccessibleWidget {
public:
    explicit PaintedListAccessible(PaintedList *list) : QAccessibleWidget(list, QAccessible::List) {}
    int childCount() const override { return 3; }
    QAccessibleInterface *child(int i) const override { return list()->row(i); }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const int i = list()->rowAt(list()->mapFromGlobal(QPoint(x, y)));
        return i >= 0 ? list()->row(i) : nullptr;
    }

private:
    PaintedList *list() const { return static_cast<PaintedList *>(widget()); }
};

QAccessibleInterface *listFactory(const QString &, QObject *object)
{
    if (auto *list = qobject_cast<PaintedList *>(object))
        return new PaintedListAccessible(list);
    return nullptr;
}

// A text shown under a selection: one that remakes sets the same text again on each change (a
// line edit drops its selection; a label is cleared first), the look-alike leaves it.
class Text final : public QWidget {
    Q_OBJECT
public:
    Text(Model &model, bool remakes, bool line)
    {
        auto *layout = new QVBoxLayout(this);
        if (line) {
            auto *edit = new QLineEdit(QStringLiteral("Quarterly planning"), this);
            edit->setReadOnly(true);
            m_text = edit;
        } else {
            auto *label = new QLabel(QStringLiteral("Quarterly planning"), this);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            m_text = label;
        }
        layout->addWidget(m_text);
        connect(&model, &Model::changed, this, [this, remakes] {
            ++changes;
            if (!remakes)
                return;
            if (auto *edit = qobject_cast<QLineEdit *>(m_text)) {
                edit->setText(edit->text());
            } else {
                auto *label = static_cast<QLabel *>(m_text);
                const QString text = label->text();
                label->clear();
                label->setText(text);
            }
        });
    }
    QWidget *text() const { return m_text; }
    bool select()
    {
        if (auto *edit = qobject_cast<QLineEdit *>(m_text))
            edit->selectAll();
        else
            static_cast<QLabel *>(m_text)->setSelection(0, 9);
        return m_text->property("selectedText").toString().size() > 0;
    }
    int changes = 0;

private:
    QWidget *m_text;
};

} // namespace qh::sentinel_test

using namespace qh;
using namespace qh::sentinel_test;

namespace {

enum class Kind { publish, zeroShot, timedShot, toggle, parentSetter };
enum class Hold { focus, press, hover, popover, reader };
// How a step ends: its own control clicked or keyed, another control clicked, a publish.
enum class Ending { ownClick, ownKey, clickElsewhere, publish };

const char *holdName(Hold hold)
{
    switch (hold) {
    case Hold::focus: return "the keyboard focus";
    case Hold::press: return "a press";
    case Hold::hover: return "the pointer's hover";
    case Hold::popover: return "an open menu or popover";
    case Hold::reader: return "the screen reader's focus";
    }
    return "";
}

// A view shown in a window of its own, what the user holds in it and the change.
struct Scene {
    std::unique_ptr<Model> model = std::make_unique<Model>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::function<QWidget *()> target;
    std::function<void()> change;
    std::function<int()> changes;
    QString view;
};

Scene makeScene(Kind kind, bool remakes)
{
    Scene scene;
    auto *layout = new QVBoxLayout(scene.window.get());
    switch (kind) {
    case Kind::publish:
    case Kind::zeroShot:
    case Kind::timedShot: {
        const Answer answer = kind == Kind::publish ? Answer::atOnce : kind == Kind::zeroShot ? Answer::zeroShot : Answer::timedShot;
        auto *view = new Buttons(*scene.model, remakes, answer);
        layout->addWidget(view);
        scene.target = [view] { return view->first(); };
        scene.change = [model = scene.model.get()] { model->publish(); };
        scene.changes = [view] { return view->changes; };
        scene.view = QStringLiteral("qh::sentinel_test::Buttons");
        break;
    }
    case Kind::toggle: {
        auto *view = new Toggle(remakes);
        layout->addWidget(view);
        scene.target = [view] { return view->toggle(); };
        // The user's own key on the toggle: a keyboard user presses it with Space.
        scene.change = [view] { QTest::keyClick(view->toggle(), Qt::Key_Space); };
        scene.changes = [view] { return view->changes + 1; };
        scene.view = QStringLiteral("qh::sentinel_test::Toggle");
        break;
    }
    case Kind::parentSetter: {
        auto *view = new Page(*scene.model, remakes);
        layout->addWidget(view);
        scene.target = [view] { return view->column()->content()->button(); };
        scene.change = [model = scene.model.get()] { model->publish(); };
        scene.changes = [view] { return view->column()->changes; };
        scene.view = QStringLiteral("qh::sentinel_test::Column");
        break;
    }
    }
    scene.window->resize(320, 240);
    scene.window->show();
    return scene;
}

bool shown(QWidget *window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Reports a focus on the accessibility bus as the bridge would hear it.
// Accessibility on, as a reader on the bus turns it, with the sentinel's handler left in place.
// Whose events a test keeps beside the sentinel's hearing.
enum Reader { none, listening, cameAndWent };

QPlatformAccessibility *platformAccessibility()
{
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

void reportReaderFocus(QAccessibleInterface *iface)
{
    const QAccessible::UpdateHandler handler = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(handler);
    QAccessibleEvent event(iface, QAccessible::Focus);
    if (handler)
        handler(&event);
}

// Puts the pointer in the window's corner, whatever an earlier test left there: a move to the
// point where the pointer already is reaches no widget.
void enterFromTheCorner(QWidget *window)
{
    QCursor::setPos(window->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::processEvents();
}

// Holds `hold` on the target; false when the scene cannot take it.
bool holdOn(QWidget *target, Hold hold)
{
    switch (hold) {
    case Hold::focus:
        target->setFocus(Qt::TabFocusReason);
        return QApplication::focusWidget() == target;
    case Hold::press:
        target->setFocusPolicy(Qt::NoFocus);
        QTest::mousePress(target, Qt::LeftButton);
        return true;
    case Hold::hover:
        target->setFocusPolicy(Qt::NoFocus);
        enterFromTheCorner(target->window());
        QTest::mouseMove(target);
        return processEventsUntil([&] { return target->underMouse(); }, 5000);
    case Hold::popover: {
        target->setFocusPolicy(Qt::NoFocus);
        (new Popover(target))->setPresented(true);
        return true;
    }
    case Hold::reader:
        target->setFocusPolicy(Qt::NoFocus);
        reportReaderFocus(QAccessible::queryAccessibleInterface(target));
        return true;
    }
    return false;
}

} // namespace

class tst_Sentinel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The pointer starts away from every window of the test.
        QCursor::setPos(QPoint(1, 1));
    }

    void plantedViewsFailAndLookAlikesPass_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("hold");
        QTest::addColumn<bool>("remakes");
        const std::pair<Kind, const char *> kinds[] = {{Kind::publish, "remade on a publish"},
                                                       {Kind::zeroShot, "remade through a zero-time single shot"},
                                                       {Kind::timedShot, "remade through a single-shot timer"},
                                                       {Kind::toggle, "remade on its own toggle"},
                                                       {Kind::parentSetter, "remade by its parent's setter"}};
        const Hold holds[] = {Hold::focus, Hold::press, Hold::hover, Hold::popover, Hold::reader};
        for (const auto &[kind, name] : kinds) {
            for (const Hold hold : holds) {
                // The toggle is the user's own click or key, which ends a press and takes the focus;
                // the hover may go with it (aHoverGoesOnlyWithTheControlTheUserActsOn).
                if (kind == Kind::toggle && (hold == Hold::press || hold == Hold::popover || hold == Hold::hover))
                    continue;
                for (const bool remakes : {true, false})
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(QLatin1String(name), QLatin1String(holdName(hold)),
                                                                                remakes ? QStringLiteral("fails") : QStringLiteral("look-alike"))))
                        << int(kind) << int(hold) << remakes;
            }
        }
    }

    void plantedViewsFailAndLookAlikesPass()
    {
        QFETCH(int, kind);
        QFETCH(int, hold);
        QFETCH(bool, remakes);
        QVERIFY(sentinel::isInstalled());
        Scene scene = makeScene(Kind(kind), remakes);
        QVERIFY(shown(scene.window.get()));
        sentinel::Capture capture;
        QPointer<QWidget> target = scene.target();
        QVERIFY(holdOn(target, Hold(hold)));
        const int before = scene.changes();
        scene.change();
        QVERIFY(processEventsUntil([&] { return scene.changes() > before; }, 5000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (Hold(hold) == Hold::press)
            QTest::mouseRelease(scene.window.get(), Qt::LeftButton);
        if (!remakes) {
            QVERIFY2(capture.faults().isEmpty(), qPrintable(capture.texts()));
            QVERIFY(target);
            return;
        }
        QVERIFY(!target);
        QVERIFY2(!capture.faults().isEmpty(), "the sentinel saw nothing");
        const sentinel::Fault fault = capture.faults().constFirst();
        QCOMPARE(fault.view, scene.view);
        QVERIFY2(fault.held.contains(QLatin1String(holdName(Hold(hold)))), qPrintable(fault.text()));
        // The route names what led there.
        switch (Kind(kind)) {
        case Kind::publish:
        case Kind::parentSetter:
            QVERIFY2(fault.route.contains(QLatin1String("qh::sentinel_test::Model::changed()")), qPrintable(fault.route));
            break;
        case Kind::zeroShot:
            QVERIFY2(fault.route.contains(QLatin1String("a queued call to qh::sentinel_test::Buttons"))
                         && fault.route.contains(QLatin1String("after qh::sentinel_test::Model::changed()")),
                     qPrintable(fault.route));
            break;
        case Kind::timedShot:
            QVERIFY2(fault.route.contains(QLatin1String("a single-shot timer (started while delivering qh::sentinel_test::Model::changed()")),
                     qPrintable(fault.route));
            break;
        case Kind::toggle:
            QVERIFY2(fault.route.contains(QLatin1String("the user's KeyRelease on QPushButton")), qPrintable(fault.route));
            break;
        }
    }

    // A control the user clicks or keys that ends its own step takes only the pointer's hover with
    // it; the keyboard focus it held must still go somewhere, and a hover lost to a click on another
    // control or to a publish is the view's fault.
    void aHoverGoesOnlyWithTheControlTheUserActsOn_data()
    {
        QTest::addColumn<int>("ending");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("fault"); // what the fault names as held; none expected when empty
        QTest::newRow("its own click") << int(Ending::ownClick) << false << QString();
        QTest::newRow("its own key") << int(Ending::ownKey) << false << QString();
        QTest::newRow("its own click, with the keyboard focus") << int(Ending::ownClick) << true << QStringLiteral("the keyboard focus");
        QTest::newRow("a click on Skip beside it") << int(Ending::clickElsewhere) << false << QStringLiteral("the pointer's hover");
        QTest::newRow("a publish") << int(Ending::publish) << false << QStringLiteral("the pointer's hover");
    }

    void aHoverGoesOnlyWithTheControlTheUserActsOn()
    {
        QFETCH(int, ending);
        QFETCH(bool, focused);
        QFETCH(QString, fault);
        Model model;
        QWidget window;
        auto *view = new Steps(model);
        (new QVBoxLayout(&window))->addWidget(view);
        window.resize(320, 240);
        window.show();
        QVERIFY(shown(&window));
        sentinel::Capture capture;
        QPushButton *control = view->continueButton();
        QVERIFY(holdOn(control, Hold::hover));
        // The window gave Continue the keyboard focus, and the reader's with it.
        view->skipButton()->setFocus(Qt::TabFocusReason);
        reportReaderFocus(QAccessible::queryAccessibleInterface(view->skipButton()));
        if (focused) {
            control->setFocusPolicy(Qt::StrongFocus);
            QVERIFY(holdOn(control, Hold::focus));
        }
        switch (Ending(ending)) {
        case Ending::ownClick: QTest::mouseClick(control, Qt::LeftButton); break;
        case Ending::ownKey: QTest::keyClick(control, Qt::Key_Space); break;
        case Ending::clickElsewhere: QTest::mouseClick(view->skipButton(), Qt::LeftButton); break;
        case Ending::publish: model.publish(); break;
        }
        QCOMPARE(view->changes, 1);
        QVERIFY(control->isHidden() || !control->isVisible());
        if (fault.isEmpty()) {
            QVERIFY2(capture.faults().isEmpty(), qPrintable(capture.texts()));
            return;
        }
        QVERIFY2(!capture.faults().isEmpty(), "the sentinel saw nothing");
        const sentinel::Fault found = capture.faults().constFirst();
        QCOMPARE(found.view, QStringLiteral("qh::sentinel_test::Steps"));
        QCOMPARE(found.removed, QStringLiteral("QPushButton \u201cContinue\u201d"));
        QVERIFY2(found.held.contains(fault), qPrintable(found.text()));
        // The focus lost in the user's own click is the fault, not the hover that went with it.
        if (focused)
            QVERIFY2(!found.held.contains(QLatin1String("hover")), qPrintable(found.text()));
    }

    // Home's history does both: the row under a still pointer and the row a reader is on lose
    // their accessible interfaces on a publish.
    void aPaintedListThatDropsItsRowsFails_data()
    {
        QTest::addColumn<bool>("reader");
        QTest::addColumn<bool>("remakes");
        QTest::newRow("the hovered row, dropped") << false << true;
        QTest::newRow("the hovered row, kept") << false << false;
        QTest::newRow("the reader's row, dropped") << true << true;
        QTest::newRow("the reader's row, kept") << true << false;
    }

    void aPaintedListThatDropsItsRowsFails()
    {
        QFETCH(bool, reader);
        QFETCH(bool, remakes);
        QAccessible::installFactory(listFactory);
        Model model;
        QWidget window;
        auto *list = new PaintedList(model, remakes);
        (new QVBoxLayout(&window))->addWidget(list);
        window.resize(300, 200);
        window.show();
        QVERIFY(shown(&window));
        sentinel::Capture capture;
        if (reader) {
            reportReaderFocus(list->row(1));
        } else {
            enterFromTheCorner(&window);
            QTest::mouseMove(list, QPoint(50, PaintedList::rowHeight + 10));
            QVERIFY(processEventsUntil([&] { return list->hovered() == 1; }, 5000));
        }
        model.publish();
        QCoreApplication::processEvents();
        QAccessible::removeFactory(listFactory);
        if (!remakes) {
            QVERIFY2(capture.faults().isEmpty(), qPrintable(capture.texts()));
            return;
        }
        QVERIFY2(!capture.faults().isEmpty(), "the sentinel saw nothing");
        const sentinel::Fault fault = capture.faults().constFirst();
        QCOMPARE(fault.view, QStringLiteral("qh::sentinel_test::PaintedList"));
        QVERIFY2(fault.how.contains(QStringLiteral("dropped its row \u201cRow 1\u201d")), qPrintable(fault.text()));
        QVERIFY2(fault.held.contains(QLatin1String(reader ? "the screen reader's focus" : "the pointer's hover")), qPrintable(fault.text()));
        QVERIFY2(fault.route.contains(QLatin1String("qh::sentinel_test::Model::changed()")), qPrintable(fault.route));
    }

    void aTextSetAgainUnderASelectionFails_data()
    {
        QTest::addColumn<bool>("line");
        QTest::addColumn<bool>("remakes");
        QTest::addColumn<bool>("usersKey");
        QTest::newRow("a label, set again") << false << true << false;
        QTest::newRow("a label, left") << false << false << false;
        QTest::newRow("a line edit, set again") << true << true << false;
        QTest::newRow("a line edit, left") << true << false << false;
        // The user's own arrow key ends the selection over the same text.
        QTest::newRow("a line edit, the user's arrow key") << true << false << true;
    }

    void aTextSetAgainUnderASelectionFails()
    {
        QFETCH(bool, line);
        QFETCH(bool, remakes);
        QFETCH(bool, usersKey);
        Model model;
        QWidget window;
        auto *view = new Text(model, remakes, line);
        (new QVBoxLayout(&window))->addWidget(view);
        window.show();
        QVERIFY(shown(&window));
        sentinel::Capture capture;
        QVERIFY(view->select());
        if (usersKey) {
            QTest::keyClick(view->text(), Qt::Key_Left);
            QVERIFY(view->text()->property("selectedText").toString().isEmpty());
        }
        model.publish();
        QCoreApplication::processEvents();
        if (!remakes) {
            QVERIFY2(capture.faults().isEmpty(), qPrintable(capture.texts()));
            return;
        }
        // The label set again also tells its name again: the selection's fault is the one looked at.
        const auto found = std::find_if(capture.faults().cbegin(), capture.faults().cend(),
                                        [](const sentinel::Fault &f) { return f.how == QLatin1String("set its text again"); });
        QVERIFY2(found != capture.faults().cend(), qPrintable(QStringLiteral("the sentinel saw no lost selection: ") + capture.texts()));
        const sentinel::Fault fault = *found;
        QCOMPARE(fault.view, QStringLiteral("qh::sentinel_test::Text"));
        QVERIFY2(fault.held.contains(QLatin1String("Quarterly")), qPrintable(fault.text()));
    }

    // A name or description told again with the words it last told is heard again by a reader on
    // the control; one told only when it changes, or on a hidden control, is not. The sentinel
    // hears it in every test, with no reader's events kept (Qt tells nothing while accessibility
    // is off), under a reader's, and after one has come and gone.

    void aTextToldAgainUnchangedFails_data()
    {
        QTest::addColumn<bool>("description");
        QTest::addColumn<bool>("guarded");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("reader");
        QTest::addColumn<bool>("fails");
        for (const bool description : {false, true}) {
            const QString what = description ? QStringLiteral("description") : QStringLiteral("name");
            QTest::newRow(qPrintable(what + QStringLiteral(" told at each publish"))) << description << false << true << int(none) << true;
            QTest::newRow(qPrintable(what + QStringLiteral(" told only when it changes"))) << description << true << true << int(none) << false;
            QTest::newRow(qPrintable(what + QStringLiteral(" told again while hidden"))) << description << false << false << int(none) << false;
        }
        QTest::newRow("name told at each publish, a reader's events kept") << false << false << true << int(listening) << true;
        QTest::newRow("name told only when it changes, a reader's events kept") << false << true << true << int(listening) << false;
        QTest::newRow("name told at each publish, after a reader's events") << false << false << true << int(cameAndWent) << true;
    }

    void aTextToldAgainUnchangedFails()
    {
        QFETCH(bool, description);
        QFETCH(bool, guarded);
        QFETCH(bool, visible);
        QFETCH(int, reader);
        QFETCH(bool, fails);
        if (reader == cameAndWent) {
            const test::AccessibilityEvents gone;
        }
        QVERIFY(QAccessible::isActive());
        std::optional<test::AccessibilityEvents> heard;
        if (reader == listening)
            heard.emplace();
        sentinel_test::Model model;
        sentinel_test::HintView view(&model, description, guarded);
        view.show();
        QVERIFY(shown(&view));
        if (!visible)
            view.hint->hide();
        if (heard)
            heard->clear(); // the label's text, told as it was laid out
        sentinel::Capture capture;
        // The first telling has nothing to compare with.
        model.publish();
        QVERIFY2(capture.faults().isEmpty(), qPrintable(capture.texts()));
        model.publish();
        const QAccessible::Event told = description ? QAccessible::DescriptionChanged : QAccessible::NameChanged;
        if (heard)
            QCOMPARE(heard->objects(told).count(view.hint), guarded ? 1 : 2);
        if (!fails) {
            QVERIFY2(capture.faults().isEmpty(), qPrintable(capture.texts()));
            return;
        }
        QCOMPARE(capture.faults().size(), 1);
        const sentinel::Fault fault = capture.faults().constFirst();
        QCOMPARE(fault.view, QStringLiteral("qh::sentinel_test::HintView"));
        QVERIFY2(fault.how.contains(description ? QLatin1String("description") : QLatin1String("name"))
                     && fault.how.contains(QLatin1String("Hold Right Option to dictate")),
                 qPrintable(fault.text()));
        QVERIFY2(fault.route.contains(QLatin1String("qh::sentinel_test::Model::changed()")), qPrintable(fault.route));
    }

    // The events go on to the platform's bridge only while a reader is on the bus: one that comes
    // turns the bridge on, one that leaves turns it off, and the sentinel still hears.
    void theBridgeIsToldOnlyWhileAReaderIsOn()
    {
        QPlatformAccessibility *platform = platformAccessibility();
        if (!platform)
            QSKIP("this platform has no accessibility");
        QVERIFY(QAccessible::isActive());
        const bool before = sentinel::forwardsToPlatform();
        const auto restore = qScopeGuard([&] {
            platform->setActive(true);
            if (!before)
                platform->setActive(false);
        });
        platform->setActive(true);
        QVERIFY(sentinel::forwardsToPlatform());
        platform->setActive(false);
        QVERIFY(!sentinel::forwardsToPlatform());
        QVERIFY(QAccessible::isActive());
        // A test's own reader neither turns the bridge on nor, leaving, accessibility off.
        { test::AccessibilityEvents heard; }
        QVERIFY(!sentinel::forwardsToPlatform());
        QVERIFY(QAccessible::isActive());
    }

    // A new widget at a gone one's address has told nothing yet.
    void aGoneWidgetsWordsAreForgotten()
    {
        QWidget window;
        window.show();
        QVERIFY(shown(&window));
        sentinel::Capture capture;
        for (int i = 0; i < 3; ++i) {
            auto *label = new QLabel(&window);
            label->show();
            label->setAccessibleName(QStringLiteral("Recording"));
            delete label;
        }
        QVERIFY2(capture.faults().isEmpty(), qPrintable(capture.texts()));
    }

    // What the user holds goes with its window, or where a test says it means to take it away.
    // A state change told without its states (the bus bridge would read past it) fails; the same
    // change told with them passes.
    void aStateChangeWithoutItsStatesFails()
    {
        QWidget window;
        auto *button = new QPushButton(QStringLiteral("Bold"), &window);
        window.show();
        QVERIFY(shown(&window));
        // Handed to the update handler as the bridge's updates are (the test's platform may have
        // no accessibility to turn on).
        const QAccessible::UpdateHandler handler = QAccessible::installUpdateHandler(nullptr);
        QAccessible::installUpdateHandler(handler);
        QVERIFY(handler);
        sentinel::Capture capture;
        QAccessible::State checked;
        checked.checked = true;
        QAccessibleStateChangeEvent told(button, checked);
        handler(&told);
        QVERIFY2(capture.faults().isEmpty(), qPrintable(capture.texts()));
        QAccessibleEvent bare(button, QAccessible::StateChanged);
        handler(&bare);
        QCOMPARE(capture.faults().size(), 1);
        QCOMPARE(capture.faults().first().view, QStringLiteral("QPushButton"));
    }

    void aClosingWindowAndAnAllowanceAreNoFaults()
    {
        Scene scene = makeScene(Kind::publish, true);
        QVERIFY(shown(scene.window.get()));
        sentinel::Capture capture;
        scene.target()->setFocus();
        {
            const sentinel::Allowance allow("the test remakes the rows on purpose");
            scene.change();
        }
        QVERIFY2(capture.faults().isEmpty(), qPrintable(capture.texts()));
        scene.target()->setFocus();
        scene.window->hide();
        scene.change();
        scene.window.reset();
        QVERIFY2(capture.faults().isEmpty(), qPrintable(capture.texts()));
    }

    // An allowance another process holds (the end-to-end test over the application): asked as
    // something goes, so only what goes while it stands is no fault.
    void anAllowanceHeldElsewhereCountsWhileItStands()
    {
        bool standing = true;
        sentinel::setAllowanceSource([&standing] { return standing; });
        const auto reset = qScopeGuard([] { sentinel::setAllowanceSource(nullptr); });
        Scene scene = makeScene(Kind::publish, true);
        QVERIFY(shown(scene.window.get()));
        sentinel::Capture capture;
        scene.target()->setFocus();
        scene.change();
        QVERIFY2(capture.faults().isEmpty(), qPrintable(capture.texts()));
        standing = false;
        scene.target()->setFocus();
        scene.change();
        QVERIFY2(!capture.faults().isEmpty(), "the sentinel saw nothing once the allowance was gone");
    }

    // A popover that closes holds nothing from then on: its owner hiding as it hears so (a cell's
    // actions button shown only while its menu is open) takes nothing away.
    void anOwnerHidingAsItsPopoverClosesIsNoFault()
    {
        sentinel_test::Cell cell;
        cell.show();
        QVERIFY(shown(&cell));
        sentinel::Capture capture;
        cell.menu->setPresented(true);
        cell.menu->setPresented(false);
        QVERIFY(cell.actions->isHidden());
        QVERIFY2(capture.faults().isEmpty(), qPrintable(capture.texts()));
    }

    // Qt hands the focus on before it tells the widget that had it: a field that goes as it hears
    // its focus-out (an edit ended by Tab) holds the keyboard no longer. One hidden while it holds
    // the keyboard is a fault.
    void aFieldHiddenAsItsFocusGoesIsNoFault_data()
    {
        QTest::addColumn<bool>("onFocusOut");
        QTest::newRow("hidden as its focus-out comes") << true;
        QTest::newRow("hidden while it holds the focus") << false;
    }
    void aFieldHiddenAsItsFocusGoesIsNoFault()
    {
        QFETCH(bool, onFocusOut);
        sentinel_test::EditRow row;
        row.show();
        QVERIFY(shown(&row));
        row.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&row));
        row.field->setFocus(Qt::OtherFocusReason);
        QVERIFY(row.field->hasFocus());
        sentinel::Capture capture;
        row.hidesOnFocusOut = onFocusOut;
        if (onFocusOut)
            row.other->setFocus(Qt::TabFocusReason);
        else
            row.field->hide();
        QVERIFY(row.field->isHidden());
        if (onFocusOut) {
            QVERIFY2(capture.faults().isEmpty(), qPrintable(capture.texts()));
            return;
        }
        QVERIFY2(!capture.faults().isEmpty(), "the sentinel saw nothing");
        QVERIFY2(capture.faults().constFirst().held.contains(QLatin1String("the keyboard focus")), qPrintable(capture.texts()));
    }

    // A fault of a view listed for this test is counted, not reported, and the line is met.
    void aKnownFaultIsCountedNotReported()
    {
        QTemporaryFile known;
        QVERIFY(known.open());
        const QString line = QStringLiteral("qh::sentinel_test::Buttons %1 remade on a publish").arg(qEnvironmentVariable("QUILLHAVEN_TEST_CLASS"));
        known.write(QByteArrayLiteral("# a comment\n") + line.toUtf8() + '\n');
        known.close();
        sentinel::loadKnownFaults(known.fileName());
        QVERIFY(sentinel::knownFaultsNotMet().contains(line));
        Scene scene = makeScene(Kind::publish, true);
        QVERIFY(shown(scene.window.get()));
        sentinel::Capture capture;
        scene.target()->setFocus();
        scene.change();
        QVERIFY2(capture.faults().isEmpty(), qPrintable(capture.texts()));
        QVERIFY(!sentinel::knownFaultsNotMet().contains(line));
        QVERIFY(sentinel::knownFaultsMet().contains(line));
    }

    // A line met only in some runs ("~ ") is counted when it is met, and a run that misses it is
    // not told to remove it; every other line is.
    void aFaultOfSomeRunsIsNeverStale()
    {
        QTemporaryFile known;
        QVERIFY(known.open());
        const QString test = QStringLiteral("tst_Elsewhere");
        const QString sometimes = QStringLiteral("~ qh::A %1 hidden under a resting pointer").arg(test);
        const QString always = QStringLiteral("qh::B %1 remade on a publish").arg(test);
        known.write((sometimes + '\n' + always + '\n').toUtf8());
        known.close();
        const QList<sentinel::KnownFaultLine> lines = sentinel::readKnownFaults(known.fileName());
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).view, QStringLiteral("qh::A"));
        QCOMPARE(lines.at(0).test, test);
        QCOMPARE(sentinel::knownFaultsNotMetIn(known.fileName(), test, {}), QStringList{always});
        QVERIFY(sentinel::knownFaultsNotMetIn(known.fileName(), test, {always}).isEmpty());
    }
};

QTEST_MAIN(tst_Sentinel)
#include "tst_Sentinel.moc"

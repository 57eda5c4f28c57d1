// Every screen a user reaches in the composed application, walked under the changes the
// application publishes in a user's day. On each page and settings pane of the real main window
// (the whole service root, offscreen) the keyboard focus goes to each control that takes it in
// turn, each button is held pressed and each popover opened, and meanwhile every change the
// services announce is published: each signal "…Changed" without arguments of every service
// object on the running root (found on it, not listed here). The sentinel over what the user holds
// (tests/support/sentinel) must see nothing; a planted view that remakes its button on one of
// those publishes must fail the walk.
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/SettingsWiring.h"
#include "core/AppDefaults.h"
#include "core/EventWait.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "dictation/recovery/DictationRecoveryCenter.h"
#include "insertion/context/WritingContextPreferences.h"
#include "sentinel/Sentinel.h"
#include "shell/InteractiveTourController.h"
#include "shell/MainWindowRequests.h"
#include "speech/models/LocalModelStore.h"
#include "ui/onboarding/announcements/AnnouncementCenter.h"
#include "ui/design/controls/QHPopoverToggle.h"
#include "ui/main/settings/SettingsModalView.h"
#include "ui/main/shell/MainWindowView.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QAbstractButton>
#include <QMetaMethod>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

namespace qh::walk_test {

// A view that remakes its button whenever the publish it listens to comes.
class Remaking final : public QWidget {
    Q_OBJECT
public:
    Remaking(QObject *sender, const QMetaMethod &signal, QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
    {
        remake();
        connect(sender, signal, this, metaObject()->method(metaObject()->indexOfSlot("remake()")));
    }
public Q_SLOTS:
    void remake()
    {
        delete m_button;
        m_button = new QPushButton(QStringLiteral("Planted"), this);
        m_layout->addWidget(m_button);
        m_button->show();
    }

private:
    QVBoxLayout *m_layout;
    QPushButton *m_button = nullptr;
};

} // namespace qh::walk_test

namespace {

// One change the application announces: a service object and its signal.
struct Publish {
    QPointer<QObject> sender;
    QMetaMethod signal;
    QString name() const { return QStringLiteral("%1::%2").arg(QLatin1String(sender->metaObject()->className()), QLatin1String(signal.name())); }
};

// Every signal "…Changed" without arguments that a service of ours declares, on the objects of
// the running root.
QList<Publish> publishesOf(QObject *root)
{
    QList<Publish> publishes;
    QList<QObject *> objects = root->findChildren<QObject *>();
    objects.prepend(root);
    for (QObject *object : std::as_const(objects)) {
        if (object->isWidgetType())
            continue;
        for (const QMetaObject *type = object->metaObject(); type && qstrncmp(type->className(), "qh::", 4) == 0;
             type = type->superClass()) {
            for (int i = type->methodOffset(); i < type->methodCount(); ++i) {
                const QMetaMethod method = type->method(i);
                if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 0
                    && method.name().endsWith("Changed") && method.access() == QMetaMethod::Public)
                    publishes.append({object, method});
            }
        }
    }
    return publishes;
}

void flush()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

class tst_ScreenWalkComposition : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<SettingsWiring> m_settings;
    std::unique_ptr<MainWindow> m_window;
    QList<Publish> m_publishes;
    int m_controls = 0;
    int m_presses = 0;
    int m_popovers = 0;
    QStringList m_screens;

    MainWindowView &view() const { return *m_window->content(); }

    void publishAll()
    {
        for (const Publish &publish : std::as_const(m_publishes))
            if (publish.sender)
                publish.signal.invoke(publish.sender, Qt::DirectConnection);
        flush();
    }

    // Opening a screen is the user's own navigation: what showed before goes with it.
    void open(const std::function<void()> &show)
    {
        const sentinel::Allowance allow("the walk moves from one screen to the next");
        m_window->setFocus();
        QCursor::setPos(QPoint(-1000, -1000));
        show();
        flush();
        QCoreApplication::processEvents();
        flush();
    }

    // Each control of the shown window that takes the keyboard, focused in turn; each button held
    // pressed; each popover opened: every publish meanwhile.
    void walkShown(const QString &screen)
    {
        m_screens << screen;
        // The controls shown now and those a publish brings, each once (a view that remakes its
        // controls at every publish would bring new ones for ever: the walk stops at three times
        // the first count).
        QSet<QWidget *> visited;
        const auto next = [&]() -> QPointer<QWidget> {
            for (QWidget *w : m_window->findChildren<QWidget *>())
                if (!visited.contains(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
                    && w->window() == m_window.get())
                    return w;
            return nullptr;
        };
        int budget = -1;
        for (QPointer<QWidget> control = next(); control; control = next()) {
            visited.insert(control);
            if (budget < 0)
                budget = 3 * int(m_window->findChildren<QWidget *>().size());
            if (--budget == 0)
                break;
            control->setFocus(Qt::TabFocusReason);
            if (QApplication::focusWidget() != control)
                continue;
            ++m_controls;
            publishAll();
            if (auto *button = qobject_cast<QAbstractButton *>(control.data()); button && button->isVisible()) {
                ++m_presses;
                QTest::mousePress(button, Qt::LeftButton);
                publishAll();
                // Let go away from it: no click.
                if (button)
                    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-500, -500));
            }
        }
        for (QHPopoverToggle *toggle : m_window->findChildren<QHPopoverToggle *>()) {
            auto *owner = qobject_cast<QWidget *>(toggle->parent());
            if (!owner || !owner->isVisible() || toggle->isPresented())
                continue;
            QPointer<QHPopoverToggle> held = toggle;
            toggle->setPresented(true);
            if (!toggle->isPresented())
                continue;
            ++m_popovers;
            publishAll();
            const sentinel::Allowance allow("the walk closes the popover it opened");
            if (held)
                held->setPresented(false);
            flush();
        }
    }

    // Every page of the sidebar and every settings pane, in the order of their enumerations.
    void walkEveryScreen()
    {
        for (int page = int(SidebarPage::Home); page <= int(SidebarPage::Scratchpad); ++page) {
            open([&] { view().setSelectedPage(SidebarPage(page)); });
            if (view().selectedPage() != SidebarPage(page))
                continue; // a page this window does not show
            walkShown(QStringLiteral("page %1").arg(page));
        }
        for (int tab = int(SettingsTab::General); tab <= int(SettingsTab::DataPrivacy); ++tab) {
            open([&] {
                view().openGeneralSettings();
                if (SettingsModalView *modal = view().settingsModal())
                    modal->setSelectedTab(SettingsTab(tab));
            });
            if (!view().settingsModal())
                continue;
            walkShown(QStringLiteral("settings %1").arg(tab));
        }
        open([&] { view().dismissModal(); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Tests"));
        m_defaults->setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        m_defaults->setValue(InteractiveTourController::appTourVersionKey, 1);
        m_defaults->setValue(InteractiveTourController::meetingsTourVersionKey, 1);
        m_services = std::make_unique<AppServices>(*m_defaults, false);
        // Rows on the lists: dictations, words and replacements a user has.
        for (int i = 0; i < 3; ++i) {
            HistoryTranscript t;
            t.id = QUuid::createUuid();
            t.rawText = QStringLiteral("A dictation about the quarterly plan, number %1").arg(i);
            t.capturedAt = QDateTime::currentDateTime().addSecs(-600 * (i + 1));
            t.audioDuration = 3;
            (void)m_services->historyStore()->add(t);
        }
        m_services->dictionaryStore()->addWords(QStringLiteral("Quillhaven, Marguerite, Okonkwo"));
        m_services->dictionaryStore()->addReplacement(QStringLiteral("my address"), QStringLiteral("12 Example Street"), true);
        m_settings = std::make_unique<SettingsWiring>(*m_services, nullptr, [] {});
        m_window = std::make_unique<MainWindow>(*m_defaults, nullptr, m_services->announcementCenter());
        m_window->setSettingsWiring(m_settings.get());
        m_window->setServices(m_services.get());
        m_window->resize(MainWindow::defaultSize);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QVERIFY(m_window->content());
        QCoreApplication::processEvents();
        view().dismissModal();
        // The service root and the stores it hands the pages (held apart from its children).
        for (QObject *root : std::initializer_list<QObject *>{
                 m_services.get(), m_services->historyStore(), m_services->dictionaryStore(), m_services->localModelStore(),
                 m_services->recoveryCenter(), m_services->announcementCenter(), m_services->dictationController(),
                 m_services->writingContextPreferences(), m_settings.get()})
            if (root)
                m_publishes += publishesOf(root);
        QVERIFY2(m_publishes.size() > 10, qPrintable(QString::number(m_publishes.size())));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_settings.reset();
        m_services.reset();
        m_defaults.reset();
    }

    // The walk itself: the sentinel reports what goes (known faults still to mend are counted).
    void everyScreenKeepsWhatTheUserHolds()
    {
        sentinel::Capture capture;
        walkEveryScreen();
        qInfo("walked %d screens (%s): %d controls focused, %d held pressed, %d popovers opened, under %d publishes",
              int(m_screens.size()), qPrintable(m_screens.join(QStringLiteral(", "))), m_controls, m_presses, m_popovers,
              int(m_publishes.size()));
        QStringList names;
        for (const Publish &publish : std::as_const(m_publishes))
            names << publish.name();
        qInfo("publishes: %s", qPrintable(names.join(QStringLiteral(", "))));
        QVERIFY(m_controls > 20);
        // One line for each fault however many controls and publishes met it.
        QStringList faults;
        for (const sentinel::Fault &fault : capture.faults())
            if (!faults.contains(fault.text()))
                faults << fault.text();
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults:\n").arg(faults.size()) + faults.join(QLatin1Char('\n'))));
    }

    // The walk sees a view that remakes its button on one of the publishes it makes.
    void aPlantedViewFailsTheWalk()
    {
        open([&] { view().setSelectedPage(SidebarPage::Home); });
        auto *planted = new walk_test::Remaking(m_publishes.constLast().sender, m_publishes.constLast().signal, view().page());
        planted->setGeometry(0, 0, 120, 40);
        planted->show();
        planted->raise();
        sentinel::Capture capture;
        walkShown(QStringLiteral("Home with a planted view"));
        delete planted;
        bool found = false;
        for (const sentinel::Fault &fault : capture.faults())
            found = found || (fault.view == QLatin1String("qh::walk_test::Remaking") && fault.route.contains(QLatin1String(m_publishes.constLast().signal.name())));
        QVERIFY2(found, qPrintable(capture.texts()));
    }
};

QTEST_MAIN(tst_ScreenWalkComposition)
#include "tst_ScreenWalkComposition.moc"

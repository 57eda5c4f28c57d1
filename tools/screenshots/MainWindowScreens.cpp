/*
 * Builds the main window on services made for one picture and registers each of its states as a
 * factory in the screen catalogue. A factory calls mainWindow with an Options value, which writes
 * the settings, makes a model store if one is asked for, fills the page registry and creates the
 * view. ScreenServices holds what the view points at and becomes its child, so both go together.
 * States that need a click are reached in an afterShown step, which also reports through the
 * context when the click did not open what the picture is named after.
 */
#include "MainWindowScreens.h"

#include "shell/MenuBarManager.h"
#include "core/AppDefaults.h"
#include "speech/models/LocalModelStore.h"
#include "speech/models/ModelDownloadTransport.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHTips.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/settings/ModelRows.h"
#include "ui/main/home/HomeScreens.h"
#include "ui/main/settings/SettingsModalView.h"
#include "ui/main/settings/SettingsPanes.h"
#include "ui/main/settings/SettingsScreens.h"
#include "ui/main/settings/SettingsSidebar.h"
#include "ui/main/settings/SettingsTabs.h"
#include "ui/main/settings/SpeechModelPane.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/main/shell/SidebarView.h"
#include "ui/main/shell/WindowHeader.h"
#include "ui/main/style/StylePage.h"
#include "ui/onboarding/announcements/WhatsNewSheets.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotimer.h>

namespace qh {

namespace {
constexpr QSize designed{1350, 850};
constexpr QSize minimum{1200, 720};

// A download that reports 42 % and then waits until it is cancelled.
class StalledDownloader final : public ModelDownloading {
public:
    // The control is a by-value shared pointer, so the coroutine's frame keeps it alive across
    // each wait.
    QCoro::Task<Result<ModelDownloadResponse, ModelDownloadError>> transfer(
        ModelDownloadRequest, std::shared_ptr<ModelDownloadControl> control, Progress onProgress) override
    {
        onProgress(42, 100);
        // Cancelling is only looked at between sleeps, so it can take about a second to be
        // noticed. The sleep suspends the coroutine and leaves the event loop free to paint the
        // screen.
        while (!control->isCancelled())
            co_await QCoro::sleepFor(std::chrono::seconds(1));
        co_return ModelDownloadError{};
    }
};

// The Speech Model pane's actions for a picture: nothing runs.
class StillActions final : public SpeechModelActions {
public:
    bool isDictationBusy() const override { return false; }
    void download(const LocalModelItem &) override {}
    void deleteModel(const LocalModelItem &) override {}
    void moveModelsFolder(const QString &) override {}
    void showError(const LocalModelStoreError &) override {}
    void selectionChanged() override {}
};

// `none` still makes a store, on an empty folder. That differs from an Options without models,
// where no store exists and the Speech Model tab comes from the general settings panes.
enum class Models { none, downloading, downloadedAndImported };

// What one screen of the main window is built on; kept alive by the view.
struct ScreenServices : QObject {
    explicit ScreenServices(ScreenContext &context)
        : defaults(dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("screens"))
        , menuBar(defaults, QStringLiteral("screens"), context.clock())
        , toasts(context.clock())
    {
        // The run's own settings: the appearance the screen is drawn in.
        defaults.setValue(QString::fromLatin1(AppAppearances::settingKey), AppAppearances::rawValue(context.appearance()));
    }
    // Has to run before the window asks for its settings pane, since the pane callback decides by
    // whether `store` is set.
    void makeStore(Models models)
    {
        const QString folder = dir.filePath(QStringLiteral("Models"));
        QDir().mkpath(folder);
        const auto write = [&](const QString &name) {
            QFile file(QDir(folder).filePath(name + QStringLiteral(".bin")));
            if (file.open(QIODevice::WriteOnly))
                file.write("lmgg");
        };
        // The files and the selected model are in place before the store is constructed below, so
        // it cannot start from a half-filled folder. The delete dialog screen finds its row by the
        // third name, so the two must change together.
        if (models == Models::downloadedAndImported) {
            write(QStringLiteral("ggml-large-v3-turbo-q5_0"));
            write(QStringLiteral("ggml-base.en"));
            write(QStringLiteral("my-finetuned-whisper"));
            defaults.setValue(LocalModelStore::selectedModelKey, QStringLiteral("ggml-large-v3-turbo-q5_0"));
        }
        // The config takes plain pointers to members of this object; they stay valid because
        // `store` is declared after them and so destroyed before them.
        LocalModelStore::Config config;
        config.modelsFolder = folder;
        config.defaults = &defaults;
        config.downloader = &downloader;
        // The journal's writes the store chained go on after the screen has gone: its folder goes
        // with the journal itself, once they have run, never under them.
        auto journalFolder = std::make_shared<QTemporaryDir>();
        // The deleter holds the shared folder. When the last user lets go, the journal is deleted
        // first, and the folder is released only with the deleter itself.
        config.journalStore = std::shared_ptr<ModelDownloadJournalStore>(
            new ModelDownloadJournalStore(journalFolder->filePath(QStringLiteral("Downloads"))),
            [journalFolder](ModelDownloadJournalStore *journal) { delete journal; });
        store = std::make_unique<LocalModelStore>(config);
        if (models == Models::downloading) {
            // The lambda captures nothing because captures would die with the temporary lambda
            // while the coroutine is still suspended; parameters live on in its frame. The item is
            // therefore a copy, and the store a reference. The task is not awaited, as this
            // download never finishes by itself. If the store does not know the model, no download
            // starts.
            if (const auto model = store->availableModel(QStringLiteral("ggml-large-v3-turbo-q5_0")))
                [](LocalModelStore &s, LocalModelItem item) -> QCoro::Task<void> { (void)co_await s.download(item, false); }(*store, *model);
        }
    }

    // The order of these members matters. `defaults` keeps its file inside `dir`, and `menuBar`
    // and `store` use `defaults`, so each must come after what it needs. Destruction runs the
    // other way: the store goes first and the folder last.
    QTemporaryDir dir;
    AppDefaults defaults;
    MenuBarManager menuBar;
    ToastCenter toasts;
    SettingsAttentionModel attention;
    QHTipStore tips;
    StalledDownloader downloader;
    StillActions actions;
    std::unique_ptr<LocalModelStore> store;
};

// What sets one screen apart from the plain window. The with-methods return the object itself, so
// a screen can be described in one chained expression; a value left unset leaves that part of the
// window as it starts.
struct Options {
    bool collapsed = false;
    std::optional<SettingsTab> settings;
    // Read only when `settings` is set too; alone it changes nothing.
    std::optional<SettingsAnchor> focus;
    std::optional<Models> models;
    std::optional<SidebarPage> page;
    bool attention = false;

    Options &withCollapsed() { collapsed = true; return *this; }
    Options &withAttention() { attention = true; return *this; }
    Options &withSettings(SettingsTab tab) { settings = tab; return *this; }
    Options &withFocus(SettingsAnchor anchor) { focus = anchor; return *this; }
    Options &withModels(Models m) { models = m; return *this; }
    Options &withPage(SidebarPage p) { page = p; return *this; }
};

// Creates the view with everything it points at. The context must outlive the returned window,
// which keeps the address of its clock and a Home page callback that refers to it.
MainWindowView *mainWindow(ScreenContext &context, const Options &options)
{
    // Nothing owns the services until the window exists and takes them as a child further down.
    // The settings are written before that, so the window finds them when it is built.
    auto *services = new ScreenServices(context);
    if (options.collapsed)
        services->defaults.setValue(MainWindowView::sidebarCollapsedKey, true);
    if (options.attention)
        services->attention.setPermissions(false, true);
    if (options.models)
        services->makeStore(*options.models);
    services->tips.setEligible(StylePage::tipId, true);

    MainWindowServices view;
    view.defaults = &services->defaults;
    view.menuBar = &services->menuBar;
    view.toasts = &services->toasts;
    view.attention = &services->attention;
    view.clock = &context.clock();
    view.openUrl = [](const QUrl &) { return true; };
    // The general panes need the finished window, while the window needs this callback to be
    // built. The shared holder breaks the circle: it starts empty, the callback keeps a copy of
    // the pointer, and the function is put in once the window exists. A pane asked for earlier
    // comes back null.
    auto panes = std::make_shared<std::function<QWidget *(SettingsTab, QHDialogCenter *)>>();
    view.settingsPane = [services, panes](SettingsTab tab, const MainWindowContext &window) -> QWidget * {
        // With a store, the real Speech Model pane is built on it. Both panels answer with no
        // choice at once, so no file dialog can open and hold up a picture.
        if (tab == SettingsTab::SpeechModel && services->store) {
            SpeechModelPanels panels;
            panels.chooseFolder = [](const QString &) { return std::optional<QString>(); };
            panels.chooseModelFile = [] { return std::optional<QString>(); };
            return settingsPaneColumn({new SpeechModelSettingsPane(*services->store, services->actions, window.dialogs,
                                                                   nullptr, panels)});
        }
        return *panes ? (*panes)(tab, window.dialogs) : nullptr;
    };
    MainWindowRegistry registry;
    registry.setPage(SidebarPage::Home, [&context](const MainWindowContext &window) -> QWidget * {
        return homeScreenPage(context, window.toasts, window.undoStack);
    });
    // With no entry up to this version there is no sheet to show, and the null card makes the
    // main-whats-new step report a failure. The language is fixed so that the text does not follow
    // the machine's.
    registry.setCard(AppModal::Kind::whatsNewLibrary, [](const AppModal &, const MainWindowContext &window) -> QWidget * {
        const QList<WhatsNewEntry> entries = WhatsNewEntry::entriesUpTo(applicationShortVersion());
        if (entries.isEmpty())
            return nullptr;
        return new WhatsNewView(entries, {[](const WhatsNewEntry::Action &) {}, window.dismissCard, [](const QUrl &) {},
                                          QStringLiteral("en")});
    });
    registry.setPage(SidebarPage::Style, [services](const MainWindowContext &window) -> QWidget * {
        StylePage::Inputs inputs;
        inputs.defaults = window.defaults;
        inputs.tips = &services->tips;
        inputs.enhancementEnabled = false;
        inputs.fullName = QStringLiteral("Ada Lovelace");
        inputs.onTurnOn = [] {};
        auto *page = new StylePage(inputs);
        // Set again after the page is built, so the tip is eligible whatever the page's
        // constructor did with it.
        services->tips.setEligible(StylePage::tipId, true);
        return page;
    });
    // The registry is moved away here, so every page and card must be registered above.
    auto *window = new MainWindowView(view, std::move(registry));
    // From here the window owns the services. Children are deleted after the view's own destructor
    // body has run, so the pointers given to it in `view` still hold there.
    services->setParent(window);
    *panes = settingsScreenPanes(context, services->menuBar, window);
    auto *anchor = new AppAppearanceAnchor(window);
    anchor->setChoice(context.appearance());
    if (options.page)
        window->setSelectedPage(*options.page);
    if (options.settings) {
        // The focus goes in before the request, so it is already there when the request is taken
        // up.
        services->menuBar.setSettingsFocus(options.focus);
        services->menuBar.setPendingSettingsRequest(*options.settings);
    }
    return window;
}

using Factory = std::function<QWidget *(ScreenContext &)>;

// Registers one factory under two names: "main-toast" gives "main-toast" and "main-toast-small".
// The factory therefore has to build a new window at each call.
void addBoth(ScreenCatalogue &catalogue, const QString &name, const Factory &factory)
{
    catalogue.add(name, designed, factory);
    catalogue.add(name + QStringLiteral("-small"), minimum, factory);
}

// Puts a dash before each capital and lowers it: "speechModel" would become "speech-model". A raw
// value that began with a capital would get a leading dash.
QString tabName(SettingsTab tab)
{
    QString raw = toRawValue(tab);
    QString name;
    for (QChar c : raw) {
        if (c.isUpper())
            name += QLatin1Char('-') + c.toLower();
        else
            name += c;
    }
    return name;
}
} // namespace

void registerMainWindowScreens(ScreenCatalogue &catalogue)
{
    addBoth(catalogue, QStringLiteral("main-sidebar-open"), [](ScreenContext &c) {
        return mainWindow(c, Options().withAttention());
    });
    addBoth(catalogue, QStringLiteral("main-sidebar-collapsed"), [](ScreenContext &c) {
        return mainWindow(c, Options().withCollapsed().withAttention());
    });
    addBoth(catalogue, QStringLiteral("main-theme-menu"), [](ScreenContext &c) {
        MainWindowView *view = mainWindow(c, {});
        // The click waits until the window is shown. Without the check after it, a menu that
        // stayed shut would leave a picture of the plain window under the menu's name.
        c.afterShown([&c, view] {
            QTest::mouseClick(view->header()->themeButton(), Qt::LeftButton);
            if (!view->overlays()->popovers()->current())
                c.fail(QStringLiteral("the theme menu did not open"));
        });
        return view;
    });
    addBoth(catalogue, QStringLiteral("main-help-menu"), [](ScreenContext &c) {
        MainWindowView *view = mainWindow(c, {});
        c.afterShown([&c, view] {
            QTest::mouseClick(view->sidebar()->helpRow(), Qt::LeftButton);
            if (!view->overlays()->popovers()->current())
                c.fail(QStringLiteral("the Help menu did not open"));
        });
        return view;
    });
    // The window as the desktop shows it: its menu bar above the content, as the main window
    // places it.
    addBoth(catalogue, QStringLiteral("main-menu-bar"), [](ScreenContext &c) -> QWidget * {
        MainWindowView *view = mainWindow(c, {});
        auto *window = new QWidget;
        auto *stack = new QStackedLayout(window);
        stack->addWidget(view);
        // The layout sets the menu bar above its content and takes the bar's height from the view.
        // The bar then belongs to the outer window, which needs an appearance anchor of its own
        // because the one in mainWindow hangs on the view.
        stack->setMenuBar(view->menuBar());
        (new AppAppearanceAnchor(window))->setChoice(c.appearance());
        return window;
    });
    addBoth(catalogue, QStringLiteral("main-whats-new"), [](ScreenContext &c) {
        MainWindowView *view = mainWindow(c, {});
        c.afterShown([&c, view] {
            view->performHelpAction(HelpMenuAction::WhatsNew);
            if (!qobject_cast<WhatsNewView *>(view->card()))
                c.fail(QStringLiteral("the What’s New sheet did not open"));
        });
        return view;
    });
    addBoth(catalogue, QStringLiteral("main-style"), [](ScreenContext &c) {
        return mainWindow(c, Options().withPage(SidebarPage::Style));
    });
    addBoth(catalogue, QStringLiteral("main-toast"), [](ScreenContext &c) {
        MainWindowView *view = mainWindow(c, {});
        // No click is needed, so the toast is put up while the window is being built. Its Undo
        // does nothing.
        ToastCenter *toasts = view->context().toasts;
        ToastCenter::Toast toast;
        toast.message = QStringLiteral("3 words deleted");
        toast.undo = ToastCenter::UndoAction{QStringLiteral("Undo"), [] {}, true};
        toasts->show(toast, std::chrono::seconds(5));
        return view;
    });
    for (SettingsTab tab : allSettingsTabs()) {
        // The tab is captured by value, as the factory runs after this loop has ended.
        addBoth(catalogue, QStringLiteral("settings-") + tabName(tab), [tab](ScreenContext &c) {
            Options options = Options().withSettings(tab);
            // An empty store gives this tab the real pane with no model in its folder.
            if (tab == SettingsTab::SpeechModel)
                options.models = Models::none;
            return mainWindow(c, options);
        });
    }
    addBoth(catalogue, QStringLiteral("settings-speech-model-downloading"), [](ScreenContext &c) {
        return mainWindow(c, Options().withSettings(SettingsTab::SpeechModel).withModels(Models::downloading));
    });
    addBoth(catalogue, QStringLiteral("settings-speech-model-downloaded"), [](ScreenContext &c) {
        return mainWindow(c, Options().withSettings(SettingsTab::SpeechModel).withModels(Models::downloadedAndImported));
    });
    addBoth(catalogue, QStringLiteral("settings-speech-model-delete-dialog"), [](ScreenContext &c) {
        MainWindowView *view = mainWindow(c, Options().withSettings(SettingsTab::SpeechModel).withModels(Models::downloadedAndImported));
        c.afterShown([&c, view] {
            // Each lookup passes a null on to the next, so a missing modal, pane, row or button
            // ends in the one failure below, before anything is clicked.
            QWidget *pane = view->settingsModal() ? view->settingsModal()->pane() : nullptr;
            auto *row = pane ? pane->findChild<ModelRow *>(QStringLiteral("model.my-finetuned-whisper")) : nullptr;
            // The trash button shows only under the pointer.
            if (row)
                row->setHovered(true);
            auto *remove = row ? row->findChild<QAbstractButton *>(QStringLiteral("delete")) : nullptr;
            if (!remove) {
                c.fail(QStringLiteral("no delete button on the imported model's row"));
                return;
            }
            QTest::mouseClick(remove, Qt::LeftButton);
            if (!view->context().dialogs->current())
                c.fail(QStringLiteral("the delete dialog did not open"));
        });
        return view;
    });
    addBoth(catalogue, QStringLiteral("settings-glow"), [](ScreenContext &c) {
        return mainWindow(c, Options().withSettings(SettingsTab::General).withFocus(SettingsAnchor::Microphone));
    });
}

} // namespace qh

/*
 * Drives the speech model settings pane against a real LocalModelStore in a temporary folder, with
 * a local HTTP server in place of the download host. init() builds the store and its surroundings,
 * writeModel() puts files in the models folder, and makePane() shows the pane, whose buttons are
 * then found by object name and clicked. The pane's requests go through StoreActions, which
 * records them and passes downloads and deletions to the store. The store's changes reach the rows
 * a little later, so checks on rows mostly wait with QTRY macros. The keeping and motion tests
 * build their own panes and hand them to shared checkers.
 */
#include "ui/main/settings/SpeechModelPane.h"

#include "../../../speech/LocalHttpServer.h"
#include "../../../support/BackgroundPoolHold.h"

#include "core/AppDefaults.h"
#include "design/AccessibilityEvents.h"
#include "core/Clock.h"
#include "dictation/recovery/FileManagerReveal.h"
#include "modelgen/ModelGen.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"
#include "speech/models/ModelDownloadTransport.h"
#include "ui/design/controls/QHActivityViews.h"
#include "ui/design/controls/QHTransitionFrame.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/lists/ListPage.h"
#include "ui/main/settings/ModelRows.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/design/controls/TooltipModifier.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>

#include <cmath>

using namespace qh;

namespace {
// The one built-in model whose catalogue entry init() points at the local server. The other
// built-ins keep their own definitions, so this is the only one the tests download.
const QString recommendedName = QStringLiteral("ggml-large-v3-turbo-q5_0");

// The controller's side of the pane, done straight on the store.
class StoreActions final : public SpeechModelActions {
public:
    // Only a reference to the store is kept, so the store must outlive this object; cleanup()
    // resets them in that order.
    explicit StoreActions(LocalModelStore &store) : m_store(store) {}
    bool isDictationBusy() const override { return busy; }
    void download(const LocalModelItem &model) override
    {
        ++downloads;
        // The item is taken by value because the caller's reference may be gone once the coroutine
        // suspends. The lambda captures nothing, since its closure dies at the end of this
        // statement while the coroutine may still be running. A QCoro task starts at once and runs
        // on when its Task object is dropped, so a click returns while the download continues.
        [](LocalModelStore &store, LocalModelItem item) -> QCoro::Task<void> {
            (void)co_await store.download(item, false);
        }(m_store, model);
    }
    // The name is noted before the store is asked, so the list shows the pane's request whatever
    // the store answers.
    void deleteModel(const LocalModelItem &model) override { deleted << model.name, (void)m_store.deleteModel(model); }
    // Only notes the folder. The store is not told, so its modelsDirectory() is the same after a
    // choice as before.
    void moveModelsFolder(const QString &folder) override { moves << folder; }
    void showError(const LocalModelStoreError &error) override { errors << error; }
    void selectionChanged() override { ++selectionChanges; }

    // Nothing announces a change of this flag: a test sets it and then emits
    // dictationBusyChanged() itself.
    bool busy = false;
    int downloads = 0;
    int selectionChanges = 0;
    QStringList deleted;
    QStringList moves;
    QList<LocalModelStoreError> errors;

private:
    LocalModelStore &m_store;
};

// Opens no file manager, but keeps the paths of each call as one entry. One instance serves all
// the tests and init() does not empty it, which is why rowsActOnTheModelAsItIsNow() clears it
// before comparing the whole list.
class RecordingReveal final : public FileManagerReveal {
public:
    bool reveal(const QStringList &paths) override
    {
        revealed << paths;
        return true;
    }
    QList<QStringList> revealed;
};

// Searches all descendants of the row by object name. A null row gives null, so the result of
// modelRow() or statusRow() can be passed in even while that row is absent.
QAbstractButton *buttonIn(QWidget *row, const char *name)
{
    return row ? row->findChild<QAbstractButton *>(QLatin1String(name)) : nullptr;
}
} // namespace

class SpeechModelPaneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void listingOrder();
    void listingOrderWithinATier();
    void status_data();
    void status();
    void downloadShowsProgressAndCancelsFromTheStatusRow();
    void chooseAndDeleteThroughTheDialog();
    void rowsActOnTheModelAsItIsNow_data();
    void rowsActOnTheModelAsItIsNow();
    void importsAGeneratedModelWithoutChoosingIt();
    void refusesABinThatIsNoModel();
    void anImportShowsItsCopyAndCancels();
    void changesTheModelsFolderFromThePanel();
    void keeping_data();
    void keeping();
    void motion_data();
    void motion();
    void choosingAModelRedrawsWithoutTheSpring();
    void followsAChoiceMadeElsewhere();
    void aRowIsRenamedOnlyWhenItsNameChanges();

private:
    QList<keep_check::Row> keepingRows();
    QList<motion_check::Row> motionRows();
    void makePane();
    // Built from m_dir, so it may be called only between init() and cleanup().
    QString folder() const { return m_dir->filePath(QStringLiteral("Models")); }
    void writeModel(const QString &name);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    // Given to both the store and the pane, so the two read the same time.
    ManualClock m_clock;
    QNetworkAccessManager m_network;
    std::unique_ptr<test::LocalHttpServer> m_server;
    std::unique_ptr<NetworkModelDownloader> m_downloader;
    std::unique_ptr<LocalModelStore> m_store;
    std::unique_ptr<StoreActions> m_actions;
    std::unique_ptr<QHDialogCenter> m_dialogs;
    RecordingReveal m_reveal;
    std::unique_ptr<SpeechModelSettingsPane> m_pane;
    // The answer of the file panel that makePane() sets up; nullopt stands for a cancelled panel.
    // It is read when the panel opens, so a test may set it after the pane is built.
    std::optional<QString> m_chosenFile;
    std::optional<QString> m_chosenFolder;
    // One entry for each time the folder panel opens, holding the folder it was told to start in.
    // An empty list therefore shows that it never opened.
    QStringList m_folderPanelStarts;
    QByteArray m_body;
};

void SpeechModelPaneTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("defaults.conf")), QStringLiteral("test"));
    m_server = std::make_unique<test::LocalHttpServer>();
    m_downloader = std::make_unique<NetworkModelDownloader>(&m_network, 20000);
    m_body.resize(2 * 1024 * 1024);
    // The fixed seed gives the same bytes in every run. fillRange() counts 32-bit words, hence the
    // division: 2,097,152 bytes are 524,288 words. The first four bytes are then overwritten with
    // the mark that writeModel() also uses, which has to happen before the body is copied into the
    // resource and hashed.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(m_body.data()), m_body.size() / 4);
    m_body.replace(0, 4, "lmgg");
    // The recommended model comes from the local server; it stalls half way, so that the
    // download stays running until it is cancelled.
    test::LocalHttpServer::Resource resource{m_body};
    // The stall comes after 1,048,576 of 2,097,152 bytes, so progress can reach about 0.5, well
    // above the 0.1 that the download test waits for.
    resource.stallAfter = m_body.size() / 2;
    m_server->resources.insert(recommendedName + QStringLiteral(".bin"), resource);

    LocalModelStore::Config config;
    config.modelsFolder = folder();
    // The store gets plain pointers to the defaults, the downloader and the clock, so all three
    // must outlive it.
    config.defaults = m_defaults.get();
    config.downloader = m_downloader.get();
    config.journalStore = std::make_shared<ModelDownloadJournalStore>(m_dir->filePath(QStringLiteral("Downloads")));
    config.clock = &m_clock;
    // The catalogue is filled again from the built-ins in their own order, with one entry changed.
    // That entry needs the size and the hash of the generated body as well as the server's
    // address, because its original values describe another file.
    config.catalogue.clear();
    for (SpeechModelDownload definition : SpeechModelDownload::builtIns()) {
        if (definition.model.name == recommendedName) {
            definition.bytes = m_body.size();
            definition.sha256Hex = QCryptographicHash::hash(m_body, QCryptographicHash::Sha256).toHex();
            definition.baseURL = m_server->baseURL();
        }
        config.catalogue.append(definition);
    }
    // Opening a file for writing does not create its folder, so writeModel() depends on this one
    // being there.
    QDir().mkpath(folder());
    m_store = std::make_unique<LocalModelStore>(config);
    m_actions = std::make_unique<StoreActions>(*m_store);
    m_dialogs = std::make_unique<QHDialogCenter>();
    // The same test object runs every test, so an answer set by one of them would otherwise still
    // be given in the next.
    m_chosenFile.reset();
    m_chosenFolder.reset();
    m_folderPanelStarts.clear();
}

// Takes things down from the users to what they use: the pane refers to the actions and the store,
// the actions to the store, and the store to the downloader and the defaults. In another order,
// something still alive would hold a dangling reference.
void SpeechModelPaneTest::cleanup()
{
    m_pane.reset();
    m_actions.reset();
    m_store.reset();
    m_server.reset();
    m_downloader.reset();
    m_defaults.reset();
    // Last: settings saved on the way out would make the folder again.
    m_dir.reset();
}

// Shows a pane whose panels are answered from the test's own fields, since a real file dialog
// would wait for a user. The panels capture this object and read those fields at each opening.
// Call it after writeModel() for files that should be there from the start, and before it for
// files that should arrive while the pane shows.
void SpeechModelPaneTest::makePane()
{
    SpeechModelPanels panels;
    panels.chooseFolder = [this](const QString &start) {
        m_folderPanelStarts << start;
        return m_chosenFolder;
    };
    panels.chooseModelFile = [this] { return m_chosenFile; };
    m_pane = std::make_unique<SpeechModelSettingsPane>(*m_store, *m_actions, m_dialogs.get(), &m_reveal, panels, nullptr, m_clock);
    m_pane->resize(760, 900);
    m_pane->show();
}

// Puts a tiny file in the models folder and has the store look again. The name decides what it
// becomes: "ggml-base" turns that built-in into a downloaded model, while "zeta" appears as an
// imported one. The content only carries the opening mark and is no usable model. A failed QVERIFY
// here returns from this helper alone, and the calling test goes on.
void SpeechModelPaneTest::writeModel(const QString &name)
{
    QFile file(QDir(folder()).filePath(name + QStringLiteral(".bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("lmgg model");
    // Closing writes out what is still buffered, so the store finds the whole file when it looks.
    file.close();
    m_store->refreshAvailableModels();
}

void SpeechModelPaneTest::listingOrder()
{
    // Written in reverse order, so that Alpha coming first below is due to sorting and not to the
    // order of arrival. Neither is a built-in, and the built-ins are listed although none of them
    // is on disk.
    writeModel(QStringLiteral("zeta"));
    writeModel(QStringLiteral("Alpha"));
    const SpeechModelListing listing = speechModelListing(m_store->availableModels());
    QStringList builtIns;
    for (const auto &m : listing.builtIns)
        builtIns << m.name;
    // Recommended, most accurate, lightweight, lightweight English.
    QCOMPARE(builtIns, (QStringList{recommendedName, QStringLiteral("ggml-large-v3-turbo"), QStringLiteral("ggml-base"),
                                    QStringLiteral("ggml-base.en")}));
    QCOMPARE(listing.imported.size(), 2);
    QCOMPARE(listing.imported.at(0).name, QStringLiteral("Alpha"));
    QCOMPARE(listing.recommended->name, recommendedName);
}

// Within a tier the display names decide, whatever their case; a built-in model without guidance
// comes after every model that has some, and the first recommended one is offered.
void SpeechModelPaneTest::listingOrderWithinATier()
{
    const auto builtIn = [](const QString &name, std::optional<WhisperModelRecommendationTier> tier) {
        WhisperModelDefinition d;
        d.name = name;
        d.displayName = name;
        LocalModelItem item = LocalModelItem::fromDefinition(d, std::nullopt);
        // Any guidance that came with the definition is dropped, so that only the tier passed in
        // can influence the order.
        item.guidance.reset();
        if (tier)
            item.guidance = WhisperModelGuidance{*tier, {}};
        return item;
    };
    using Tier = WhisperModelRecommendationTier;
    // The input is shuffled so that each rule shows. "alpha" comes before "Zeta" only if case is
    // ignored, because by character code Z (90) is less than a (97). "Accurate" would come first
    // by name alone, but its tier places it third.
    const SpeechModelListing listing = speechModelListing(
        {builtIn(QStringLiteral("unguided"), std::nullopt), builtIn(QStringLiteral("base"), Tier::Lightweight),
         builtIn(QStringLiteral("Zeta"), Tier::Recommended), builtIn(QStringLiteral("alpha"), Tier::Recommended),
         builtIn(QStringLiteral("Accurate"), Tier::MostAccurate)});
    QStringList names;
    for (const auto &m : listing.builtIns)
        names << m.name;
    QCOMPARE(names, (QStringList{QStringLiteral("alpha"), QStringLiteral("Zeta"), QStringLiteral("Accurate"),
                                 QStringLiteral("base"), QStringLiteral("unguided")}));
    // Zeta stands before alpha in the input, so the offered model is taken from the sorted list.
    QCOMPARE(listing.recommended->name, QStringLiteral("alpha"));
    QVERIFY(listing.imported.isEmpty());
}

// Title and control are decided separately. The title asks for a choice when several models are
// downloaded, and for a download otherwise, also when no issue is reported. The control depends on
// the recommended model: progress while it downloads, a button while it is merely absent from
// disk, and nothing when it is already downloaded or does not exist. The detail line appears in
// just those last two cases.
void SpeechModelPaneTest::status_data()
{
    using Issue = LocalModelStore::SelectionIssue;
    using Kind = LocalModelStore::SelectionIssueKind;
    using C = SpeechModelStatus::Control;
    QTest::addColumn<std::optional<Issue>>("issue");
    QTest::addColumn<bool>("recommendedExists");
    QTest::addColumn<bool>("recommendedDownloaded");
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("detail");
    QTest::addColumn<C>("control");
    const Issue none{Kind::NoDownloadedModels, {}, 0};
    const Issue choose{Kind::MultipleDownloadedModels, {}, 2};
    QTest::newRow("nothing downloaded") << std::optional<Issue>(none) << true << false << false
                                        << QStringLiteral("Download a speech model to start dictating.") << false << C::downloadButton;
    QTest::newRow("recommended downloading") << std::optional<Issue>(none) << true << false << true
                                             << QStringLiteral("Download a speech model to start dictating.") << false << C::progress;
    QTest::newRow("recommended among the downloaded") << std::optional<Issue>(choose) << true << true << false
                                                      << QStringLiteral("Choose a speech model to start dictating.") << true << C::none;
    QTest::newRow("others downloaded") << std::optional<Issue>(choose) << true << false << false
                                       << QStringLiteral("Choose a speech model to start dictating.") << false << C::downloadButton;
    QTest::newRow("no recommended tier") << std::optional<Issue>(none) << false << false << false
                                         << QStringLiteral("Download a speech model to start dictating.") << true << C::none;
    QTest::newRow("no issue reported") << std::optional<Issue>() << true << false << false
                                       << QStringLiteral("Download a speech model to start dictating.") << false << C::downloadButton;
}

void SpeechModelPaneTest::status()
{
    QFETCH(std::optional<LocalModelStore::SelectionIssue>, issue);
    QFETCH(bool, recommendedExists);
    QFETCH(bool, recommendedDownloaded);
    QFETCH(bool, downloading);
    QFETCH(QString, title);
    QFETCH(bool, detail);
    QFETCH(SpeechModelStatus::Control, control);
    std::optional<LocalModelItem> recommended;
    if (recommendedExists) {
        recommended = LocalModelItem{};
        recommended->name = recommendedName;
        // A made-up path is enough, because speechModelStatus() works from its arguments alone. A
        // set fileURL is the only difference between the downloaded and the missing model here,
        // while an empty optional means that no model is recommended.
        if (recommendedDownloaded)
            recommended->fileURL = QStringLiteral("/models/x.bin");
    }
    const SpeechModelStatus status = speechModelStatus(issue, recommended, downloading);
    QCOMPARE(status.title, title);
    QCOMPARE(status.detail.has_value(), detail);
    // The rows that have a detail share one sentence, so the column only needs to say whether
    // there is one.
    if (detail)
        QCOMPARE(*status.detail, QStringLiteral("Choose one of your downloaded models below."));
    QCOMPARE(status.control, control);
}

void SpeechModelPaneTest::downloadShowsProgressAndCancelsFromTheStatusRow()
{
    makePane();
    QVERIFY(m_pane->statusRow());
    QAbstractButton *download = buttonIn(m_pane->statusRow(), "downloadRecommended");
    QVERIFY(download);
    QCOMPARE(download->text(), QStringLiteral("Download Balanced"));
    m_actions->busy = true;
    Q_EMIT m_actions->dictationBusyChanged();
    // The button is looked up again at every check instead of being kept, because the status row's
    // control can be replaced between two of them.
    QTRY_VERIFY(!buttonIn(m_pane->statusRow(), "downloadRecommended")->isEnabled());
    m_actions->busy = false;
    Q_EMIT m_actions->dictationBusyChanged();
    QTRY_VERIFY(buttonIn(m_pane->statusRow(), "downloadRecommended")->isEnabled());

    QTest::mouseClick(buttonIn(m_pane->statusRow(), "downloadRecommended"), Qt::LeftButton);
    QCOMPARE(m_actions->downloads, 1);
    // The status row's control turns into the progress view, which follows the download.
    QTRY_VERIFY(m_pane->statusRow() && m_pane->statusRow()->findChild<QWidget *>(QStringLiteral("downloadProgress")));
    // The transport reports at most every 0.1 s, so the last bytes before the stall may go
    // unreported: some progress is what can be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(m_store->downloadState(recommendedName) && m_store->downloadState(recommendedName)->progress > 0.1, 20000);
    // The shown percentage is rounded down, so a progress of 0.376 is expected to read 37%.
    const int percent = int(std::floor(m_store->downloadState(recommendedName)->progress * 100));
    auto *progress = m_pane->statusRow()->findChild<ModelDownloadProgressView *>(QStringLiteral("downloadProgress"));
    QVERIFY(progress);
    QCOMPARE(progress->width(), 164);
    // Progress moves the views in place: the rows (and the button under the pointer) stay.
    QPointer<SettingsRow> statusRow = m_pane->statusRow();
    // Emitted by hand, because the stalled transfer may have nothing more to report.
    Q_EMIT m_store->downloadStatesChanged();
    QCoreApplication::processEvents();
    // An object let go with deleteLater() is destroyed when its DeferredDelete event is delivered,
    // which processEvents() need not do. Sending those events makes a replaced row really
    // disappear, so that the QPointer would turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(statusRow);
    // The second half covers progress that moved on after the percentage was taken: with 37
    // remembered and the store now at 0.41, the text is no longer expected to read 37%.
    QTRY_VERIFY(progress->percentView()->text() == QStringLiteral("%1%").arg(percent)
                || int(std::floor(m_store->downloadState(recommendedName)->progress * 100)) != percent);
    // While a download runs, the folder and the import wait.
    QTRY_VERIFY(!buttonIn(m_pane->importRow(), "importModel")->isEnabled());
    QVERIFY(!buttonIn(m_pane->folderRow(), "changeModelsFolder")->isEnabled());
    // Their tooltips say why, and say what they do again once it is over.
    const auto tooltip = [](QWidget *row, const char *name) {
        const TooltipModifier *modifier = TooltipModifier::of(buttonIn(row, name));
        // A button without a tooltip gives an empty text, so the comparison fails with a message
        // instead of the test crashing.
        return modifier ? modifier->content().text : QString();
    };
    QCOMPARE(tooltip(m_pane->importRow(), "importModel"), QStringLiteral("Wait for downloads to finish first."));
    QCOMPARE(tooltip(m_pane->folderRow(), "changeModelsFolder"), QStringLiteral("Wait for downloads to finish first."));

    // The actions check again: no panel opens while a download runs.
    m_pane->chooseModelsFolder();
    // The buttons are disabled and would ignore a click, so both methods are called directly to
    // reach their own check.
    m_pane->importModelFile();
    QVERIFY(m_folderPanelStarts.isEmpty());

    // The progress view found earlier is still the one on screen, because updates leave the row's
    // views in place.
    QTest::mouseClick(buttonIn(progress, "cancelDownload"), Qt::LeftButton);
    QTRY_VERIFY(!m_store->isDownloading(recommendedName));
    QTRY_VERIFY(buttonIn(m_pane->statusRow(), "downloadRecommended"));
    // The half that did arrive must not count as a downloaded model.
    QVERIFY(!m_store->availableModel(recommendedName)->isDownloaded());
    QTRY_VERIFY(buttonIn(m_pane->importRow(), "importModel")->isEnabled());
    QVERIFY(buttonIn(m_pane->folderRow(), "changeModelsFolder")->isEnabled());
    QCOMPARE(tooltip(m_pane->importRow(), "importModel"), QStringLiteral("Import a Whisper .bin file"));
    QCOMPARE(tooltip(m_pane->folderRow(), "changeModelsFolder"), QStringLiteral("Choose another folder for your models"));
}

void SpeechModelPaneTest::chooseAndDeleteThroughTheDialog()
{
    // Two files are needed, because the store may use a single model without being asked. With two
    // it reports that a choice is due, and the status row appears.
    writeModel(QStringLiteral("ggml-base"));
    writeModel(QStringLiteral("ggml-base.en"));
    makePane();
    QCOMPARE(m_pane->statusRow()->title(), QStringLiteral("Choose a speech model to start dictating."));

    QTest::mouseClick(buttonIn(m_pane->modelRow(QStringLiteral("ggml-base")), "select"), Qt::LeftButton);
    QCOMPARE(m_store->selectedModel()->name, QStringLiteral("ggml-base"));
    QCOMPARE(m_actions->selectionChanges, 1);
    // The store holds the choice as soon as the click returns, but the rows are redrawn later.
    // Hence plain checks above and waiting ones here.
    QTRY_VERIFY(!m_pane->statusRow());
    QTRY_VERIFY(m_pane->modelRow(QStringLiteral("ggml-base"))->findChild<QWidget *>(QStringLiteral("inUse")));

    // A selected model's menu starts with revealing it; the trash shows only under the pointer.
    QList<QHMenuItem> menu = m_pane->modelRow(QStringLiteral("ggml-base"))->contextMenuItems();
    QCOMPARE(menu.constFirst().id(), QStringLiteral("reveal"));
    // A menu row is a variant, and std::get throws if the first entry is something other than an
    // action.
    std::get<QHMenuItem::Action>(menu.constFirst().row).perform();
    QCOMPARE(m_reveal.revealed.size(), 1);
    QCOMPARE(m_reveal.revealed.constFirst(), QStringList{QDir(folder()).filePath(QStringLiteral("ggml-base.bin"))});

    // isVisibleTo() asks whether the button would show if the pane did, so the answer does not
    // depend on the window being on screen already.
    QVERIFY(!buttonIn(m_pane->modelRow(QStringLiteral("ggml-base")), "delete")->isVisibleTo(m_pane.get()));
    // The hover is set by hand in place of a real pointer. The trash button has to be showing
    // before it can be clicked.
    m_pane->modelRow(QStringLiteral("ggml-base"))->setHovered(true);
    QTest::mouseClick(buttonIn(m_pane->modelRow(QStringLiteral("ggml-base")), "delete"), Qt::LeftButton);
    QVERIFY(m_dialogs->current());
    QCOMPARE(m_dialogs->current()->title, QStringLiteral("Delete Lightweight?"));
    QCOMPARE(*m_dialogs->current()->message,
             QStringLiteral("The model file is removed from this computer. You can download it again later."));
    // Cancel changes nothing.
    m_dialogs->cancel();
    QVERIFY(m_actions->deleted.isEmpty());
    m_pane->modelRow(QStringLiteral("ggml-base"))->setHovered(true);
    QTest::mouseClick(buttonIn(m_pane->modelRow(QStringLiteral("ggml-base")), "delete"), Qt::LeftButton);
    // The action is copied, because dismiss() ends the dialog it belongs to before perform() runs.
    // The title and role checks make sure that index 1 is Delete and not Cancel.
    const QHDialogCenter::Action remove = m_dialogs->current()->actions.at(1);
    QCOMPARE(remove.title, QStringLiteral("Delete"));
    QCOMPARE(remove.role, QHDialogCenter::Action::Role::Destructive);
    m_dialogs->dismiss();
    remove.perform();
    QCOMPARE(m_actions->deleted, QStringList{QStringLiteral("ggml-base")});
    QVERIFY(!QFile::exists(QDir(folder()).filePath(QStringLiteral("ggml-base.bin"))));
    // A built-in model stays listed without its file, and its row offers the download again.
    QTRY_VERIFY(buttonIn(m_pane->modelRow(QStringLiteral("ggml-base")), "download"));
}

// A row stays while its model is listed, so its buttons must act on the model as the store has
// it now: a model whose file arrived after the row was built (downloaded, or copied into the
// folder) is chosen, shown and deleted by that file.
void SpeechModelPaneTest::rowsActOnTheModelAsItIsNow_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("choose") << QStringLiteral("use");
    QTest::newRow("show in file manager") << QStringLiteral("reveal");
    QTest::newRow("delete") << QStringLiteral("delete");
}

void SpeechModelPaneTest::rowsActOnTheModelAsItIsNow()
{
    QFETCH(QString, action);
    const QString name = QStringLiteral("ggml-base");
    const QString file = QDir(folder()).filePath(name + QStringLiteral(".bin"));
    // Another model on disk, so that the one arriving is not taken as the only one there is.
    writeModel(QStringLiteral("ggml-base.en"));
    makePane();
    // A QPointer turns null if the pane throws the row away, so a rebuilt row shows up as a failed
    // check and not as a dangling pointer.
    QPointer<ModelRow> row = m_pane->modelRow(name);
    QVERIFY(row && buttonIn(row, "download"));
    // The file arrives after the row was built with a Download button. The row has to switch to
    // Select and still be the same object, which the next two checks establish.
    writeModel(name);
    QTRY_VERIFY(buttonIn(row, "select"));
    QCOMPARE(m_pane->modelRow(name), row.data());

    // Choosing and showing from the row's menu, deleting from its trash button.
    const auto perform = [&row](const QString &id) {
        // If no entry has the id, nothing happens here, and the checks on the store or the reveal
        // list then fail.
        for (const QHMenuItem &item : row->contextMenuItems()) {
            if (item.id() == id)
                std::get<QHMenuItem::Action>(item.row).perform();
        }
    };
    if (action == QLatin1String("use")) {
        perform(action);
        // A row still holding the model from before the file arrived would be asking for one that
        // is not on disk.
        QVERIFY(m_actions->errors.isEmpty());
        QVERIFY(m_store->selectedModel());
        QCOMPARE(m_store->selectedModel()->name, name);
    } else if (action == QLatin1String("reveal")) {
        m_reveal.revealed.clear();
        perform(action);
        QCOMPARE(m_reveal.revealed, QList<QStringList>{QStringList{file}});
    } else {
        row->setHovered(true);
        QTest::mouseClick(buttonIn(row, "delete"), Qt::LeftButton);
        QVERIFY(m_dialogs->current());
        const QHDialogCenter::Action remove = m_dialogs->current()->actions.at(1);
        m_dialogs->dismiss();
        remove.perform();
        QVERIFY(!QFile::exists(file));
        QVERIFY(!m_store->availableModel(name)->isDownloaded());
    }
}

void SpeechModelPaneTest::importsAGeneratedModelWithoutChoosingIt()
{
    const QString source = m_dir->filePath(QStringLiteral("tiny-test.bin"));
    // The import looks at the file's content, as refusesABinThatIsNoModel() shows, so this test
    // uses a generated model. It is written outside the models folder, which makes its later
    // presence there proof of the copy.
    const auto written = modelgen::writeWhisperModel(source.toStdString(), modelgen::WhisperModelSpec{});
    QVERIFY(written.ok);
    makePane();
    m_chosenFile = source;
    QTest::mouseClick(buttonIn(m_pane->importRow(), "importModel"), Qt::LeftButton);
    // The pane reports once the import is done, although it chooses nothing itself. The copy runs
    // off the main thread, so this wait is also what makes the file checks below valid.
    QTRY_COMPARE(m_actions->selectionChanges, 1);
    QVERIFY(m_actions->errors.isEmpty());
    QTRY_VERIFY(m_pane->modelRow(QStringLiteral("tiny-test")));
    QVERIFY(QFile::exists(QDir(folder()).filePath(QStringLiteral("tiny-test.bin"))));
    // The pane does not choose it (the store may still use it as the only model there is).
    QVERIFY(!m_defaults->contains(LocalModelStore::selectedModelKey));
    // The separator is a middle dot between two no-break spaces (U+00A0); ordinary spaces would
    // not match.
    QVERIFY(ModelRow::subtitle(m_pane->modelRow(QStringLiteral("tiny-test"))->model())
                .startsWith(QStringLiteral(u"Imported\u00A0·\u00A0")));

    m_pane->modelRow(QStringLiteral("tiny-test"))->setHovered(true);
    QTest::mouseClick(buttonIn(m_pane->modelRow(QStringLiteral("tiny-test")), "delete"), Qt::LeftButton);
    // An imported file has no download to return to, so unlike the text for a built-in model this
    // one does not promise that it can be downloaded again.
    QCOMPARE(*m_dialogs->current()->message, QStringLiteral("The imported file is removed from the models folder."));
}

void SpeechModelPaneTest::refusesABinThatIsNoModel()
{
    const QString source = m_dir->filePath(QStringLiteral("notes.bin"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("shopping list");
    file.close();
    makePane();
    m_chosenFile = source;
    QTest::mouseClick(buttonIn(m_pane->importRow(), "importModel"), Qt::LeftButton);
    // Checked without waiting: the refusal has already been reported when the click returns, so it
    // does not depend on a background copy.
    QCOMPARE(m_actions->errors.size(), 1);
    QCOMPARE(m_actions->errors.constFirst().kind, LocalModelStoreError::Kind::NotAWhisperModel);
    QCOMPARE(m_actions->selectionChanges, 0);
    QVERIFY(!QFile::exists(QDir(folder()).filePath(QStringLiteral("notes.bin"))));
    QVERIFY(!m_store->availableModel(QStringLiteral("notes")));
}

// The file is copied off the main thread: its row shows the copy's progress with a Cancel, as
// a download's does, the import waits meanwhile, and the Cancel leaves no model and no alert.
void SpeechModelPaneTest::anImportShowsItsCopyAndCancels()
{
    const QString source = m_dir->filePath(QStringLiteral("tiny-test.bin"));
    QVERIFY(modelgen::writeWhisperModel(source.toStdString(), modelgen::WhisperModelSpec{}).ok);
    makePane();
    m_chosenFile = source;
    auto hold = std::make_unique<test::BackgroundPoolHold>(); // the copy waits behind it
    // While the pool is held the copy cannot finish, so the row and its Cancel can be examined
    // without a race.
    QTest::mouseClick(buttonIn(m_pane->importRow(), "importModel"), Qt::LeftButton);
    QTRY_VERIFY(m_pane->modelRow(QStringLiteral("tiny-test")));
    ModelRow *row = m_pane->modelRow(QStringLiteral("tiny-test"));
    QTRY_VERIFY(row->findChild<ModelDownloadProgressView *>(QStringLiteral("downloadProgress")));
    QVERIFY(!QFile::exists(QDir(folder()).filePath(QStringLiteral("tiny-test.bin"))));
    QTRY_VERIFY(!buttonIn(m_pane->importRow(), "importModel")->isEnabled());
    // It downloads nothing: its x is a plain Cancel, heard and shown.
    QAbstractButton *cancel = buttonIn(row, "cancelDownload");
    QCOMPARE(cancel->accessibleName(), QStringLiteral("Cancel"));
    const TooltipModifier *tip = TooltipModifier::of(cancel);
    QVERIFY(tip);
    QCOMPARE(tip->content().text, QStringLiteral("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The pool is released only after the Cancel, so the waiting copy gets its turn already
    // cancelled. The checks below then show that it leaves no file, row or error behind.
    hold.reset();
    QTRY_VERIFY(!m_store->isDownloading(QStringLiteral("tiny-test")));
    QTRY_VERIFY(!m_pane->modelRow(QStringLiteral("tiny-test")));
    QVERIFY(!QFile::exists(QDir(folder()).filePath(QStringLiteral("tiny-test.bin"))));
    QVERIFY(m_actions->errors.isEmpty());
    // A finished import reports one change, as importsAGeneratedModelWithoutChoosingIt() expects;
    // a cancelled one reports none.
    QCOMPARE(m_actions->selectionChanges, 0);
    QTRY_VERIFY(buttonIn(m_pane->importRow(), "importModel")->isEnabled());
}

void SpeechModelPaneTest::changesTheModelsFolderFromThePanel()
{
    makePane();
    // Cancelling the panel changes nothing.
    QTest::mouseClick(buttonIn(m_pane->folderRow(), "changeModelsFolder"), Qt::LeftButton);
    // The panel starts in the folder now in use. It answered nullopt here, so no move may be
    // requested.
    QCOMPARE(m_folderPanelStarts, QStringList{m_store->modelsDirectory()});
    QVERIFY(m_actions->moves.isEmpty());
    m_chosenFolder = m_dir->filePath(QStringLiteral("Elsewhere"));
    QTest::mouseClick(buttonIn(m_pane->folderRow(), "changeModelsFolder"), Qt::LeftButton);
    QCOMPARE(m_actions->moves, QStringList{*m_chosenFolder});
    QTest::mouseClick(buttonIn(m_pane->folderRow(), "showModelsFolder"), Qt::LeftButton);
    // Still the old folder, because StoreActions only notes the move. The last entry is compared,
    // as the list may hold reveals from earlier tests.
    QCOMPARE(m_reveal.revealed.constLast(), QStringList{m_store->modelsDirectory()});

    // The two folder buttons stand 8 apart at the row's end.
    const auto gap = [this] {
        const QRect show = buttonIn(m_pane->folderRow(), "showModelsFolder")->geometry();
        const QRect change = buttonIn(m_pane->folderRow(), "changeModelsFolder")->geometry();
        // QRect::right() is left plus width minus 1, hence the extra 1. A button 100 wide at 0 has
        // its right at 99, and with the next one starting at 108 the gap is 108 - 99 - 1 = 8.
        return change.left() - show.right() - 1;
    };
    QTRY_COMPARE(gap(), 8);
}

// Two models downloaded, one of them chosen, the pane shown; the user holds a button of the
// other model's row or of the folder row while dictation starts, a download starts or a model
// file arrives. The buttons those leave enabled keep the keyboard and the press.
QList<keep_check::Row> SpeechModelPaneTest::keepingRows()
{
    using namespace keep_check;
    // Returns a function that builds the scene, so making the list touches neither the store nor
    // the screen. "pressed" and "focused" are object names, looked up once the pane exists.
    const auto pane = [this](const char *pressed, const char *focused, std::function<void()> publish) {
        return [this, pressed, focused, publish] {
            // Undoes what an earlier publish may have left, so that a scene can be built again on
            // the same store: a running download, the busy flag and zeta.bin. The file goes before
            // writeModel() is called, whose refresh then also takes it off the store's list.
            if (m_store->isDownloading(recommendedName)) {
                m_store->cancelDownload(recommendedName);
                (void)QTest::qWaitFor([this] { return !m_store->isDownloading(recommendedName); });
            }
            m_actions->busy = false;
            QFile::remove(QDir(folder()).filePath(QStringLiteral("zeta.bin")));
            writeModel(QStringLiteral("ggml-base"));
            writeModel(QStringLiteral("ggml-base.en"));
            (void)m_store->select(*m_store->availableModel(QStringLiteral("ggml-base")));
            // A click that ends a held press opens the panels, which answer at once.
            SpeechModelPanels panels;
            panels.chooseFolder = [](const QString &) { return std::optional<QString>(); };
            panels.chooseModelFile = [] { return std::optional<QString>(); };
            auto *view = new SpeechModelSettingsPane(*m_store, *m_actions, m_dialogs.get(), &m_reveal, panels, nullptr, m_clock);
            Scene scene;
            scene.root = window(view, {800, 1000});
            const auto find = [view](const char *name) -> QWidget * {
                // The row of the model not in use is searched first, so "select" is found there.
                // "importModel" is not in that row and is found in a settings row by the loop
                // below.
                ModelRow *other = view->modelRow(QStringLiteral("ggml-base.en"));
                if (QWidget *inRow = other ? buttonIn(other, name) : nullptr)
                    return inRow;
                // The pane's other controls are its settings rows' trailing controls, which a
                // publish may replace in another row (Download becoming its progress).
                for (SettingsRow *row : view->findChildren<SettingsRow *>()) {
                    if (QWidget *inRow = buttonIn(row, name))
                        return inRow;
                }
                return view->findChild<QAbstractButton *>(QLatin1String(name));
            };
            scene.pressed = find(pressed);
            scene.focused = find(focused);
            scene.publish = publish;
            return scene;
        };
    };
    return {
        {"speech model pane", "dictation starts", pane("importModel", "changeModelsFolder", [this] {
             m_actions->busy = true;
             Q_EMIT m_actions->dictationBusyChanged();
         })},
        {"speech model pane", "a download starts", pane("select", "showModelsFolder", [this] {
             // The server stalls half way, so the download is still running while the checker
             // looks. A running download disables the import and the folder change, which is why
             // this scene holds Select and Show instead.
             m_actions->download(*m_store->availableModel(recommendedName));
             (void)QTest::qWaitFor([this] { return m_store->isDownloading(recommendedName); });
         })},
        {"speech model pane", "a model file arrives", pane("select", "changeModelsFolder",
                                                           [this] { writeModel(QStringLiteral("zeta")); })},
    };
}

void SpeechModelPaneTest::keeping_data()
{
    // The list is built here for the row names and again in keeping() for the check. The two meet
    // only through the row number, so both must give the same order.
    keep_check::addRows(keepingRows());
}

void SpeechModelPaneTest::keeping()
{
    QFETCH(int, row);
    const QString fault = keep_check::check(keepingRows().at(row));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The "Models" section springs whenever a model's file arrives or goes; the pane below it moves
// with the section instead of jumping.
QList<motion_check::Row> SpeechModelPaneTest::motionRows()
{
    using namespace motion_check;
    // "before" runs while there is no pane, so what it does to the files is simply the starting
    // state. "change" is handed over with the scene and runs against the finished pane, where it
    // sets off the movement.
    const auto pane = [this](const std::function<void()> &before, const std::function<void()> &change) {
        before();
        auto *view = new SpeechModelSettingsPane(*m_store, *m_actions, m_dialogs.get(), &m_reveal, {}, nullptr, m_clock);
        Scene scene;
        scene.root = window(view, {800, 1000});
        scene.moves = view;
        scene.change = change;
        return scene;
    };
    // The lambdas below copy this name, because they run after the function has returned.
    const QString base = QStringLiteral("ggml-base");
    return {
        {"Models section", "a model is deleted", QHMotion::spring350(), "the rows and the section's height",
         QHReducedMotion::Fade,
         [=] {
             // The file is written again for each scene, since the change deletes it.
             return pane([=] { writeModel(base); },
                         [=] { m_actions->deleteModel(*m_store->availableModel(base)); });
         }},
        {"Models section", "an imported model arrives", QHMotion::spring350(), "the rows and the section's height",
         QHReducedMotion::Fade,
         [=] {
             // Removing the file alone would leave zeta on the store's list. After the refresh its
             // arrival is a real change each time the scene is built.
             return pane([=] { QFile::remove(QDir(folder()).filePath(QStringLiteral("zeta.bin"))), m_store->refreshAvailableModels(); },
                         [=] { writeModel(QStringLiteral("zeta")); });
         }},
    };
}

void SpeechModelPaneTest::motion_data()
{
    motion_check::addRows(motionRows());
}

void SpeechModelPaneTest::motion()
{
    QFETCH(int, row);
    const QString fault = motion_check::check(motionRows().at(row));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// Choosing a model changes no file: the section is redrawn without the spring.
void SpeechModelPaneTest::choosingAModelRedrawsWithoutTheSpring()
{
    writeModel(QStringLiteral("ggml-base"));
    writeModel(QStringLiteral("ggml-base.en"));
    makePane();
    // Without an exposed window, the absence of an animation would say little about the choice.
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    m_pane->select(*m_store->availableModel(QStringLiteral("ggml-base")));
    // Delivers the redraw at once instead of waiting in the event loop. A spring started by it
    // would still be running when the frame is asked.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!m_pane->modelsFrame()->isReplacing());
    QVERIFY(!m_pane->statusRow());
}

// The tray's menu chooses a model while the pane shows: the status row goes and the chosen
// row marks itself, as when the choice is made in the pane.
void SpeechModelPaneTest::followsAChoiceMadeElsewhere()
{
    writeModel(QStringLiteral("ggml-base"));
    writeModel(QStringLiteral("ggml-base.en"));
    makePane();
    QVERIFY(m_pane->statusRow());
    const auto inUse = [this](const char *name) {
        return m_pane->modelRow(QLatin1String(name))->findChild<QWidget *>(QStringLiteral("inUse")) != nullptr;
    };
    QVERIFY(!inUse("ggml-base"));

    // Goes straight to the store, past the pane, which has to learn of the choice from the store.
    // The second choice below checks that the mark also leaves a row.
    QVERIFY(m_store->select(*m_store->availableModel(QStringLiteral("ggml-base"))));
    QTRY_VERIFY(!m_pane->statusRow());
    QTRY_VERIFY(inUse("ggml-base"));
    QVERIFY(!inUse("ggml-base.en"));

    QVERIFY(m_store->select(*m_store->availableModel(QStringLiteral("ggml-base.en"))));
    QTRY_VERIFY(inUse("ggml-base.en"));
    QTRY_VERIFY(!inUse("ggml-base"));
    // StoreActions counts what the pane reports, and here the pane only follows a choice made
    // elsewhere.
    QCOMPARE(m_actions->selectionChanges, 0);
}

// Every change brings the rows their models again: a dictation's phases, a choice, a download.
// A reader on a row hears its name told again only when the name is new.
void SpeechModelPaneTest::aRowIsRenamedOnlyWhenItsNameChanges()
{
    writeModel(QStringLiteral("ggml-base"));
    writeModel(QStringLiteral("ggml-base.en"));
    makePane();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    ModelRow *row = m_pane->modelRow(QStringLiteral("ggml-base"));
    QVERIFY(row);
    const QString name = row->accessibleName();
    // Created after the pane is up, so that names set while the rows were built are not counted.
    test::AccessibilityEvents heard;
    m_actions->busy = true;
    Q_EMIT m_actions->dictationBusyChanged();
    // Sent between the two changes, so that each reaches the rows by itself; otherwise both could
    // end in a single update with the old state.
    QCoreApplication::sendPostedEvents();
    m_actions->busy = false;
    Q_EMIT m_actions->dictationBusyChanged();
    QCoreApplication::sendPostedEvents();
    QVERIFY(m_store->select(*m_store->availableModel(QStringLiteral("ggml-base.en"))));
    QTRY_VERIFY(!m_pane->statusRow());
    // The count below is kept for this very object. Had the row been replaced, zero events on the
    // old one would prove nothing.
    QCOMPARE(m_pane->modelRow(QStringLiteral("ggml-base")), row);
    QCOMPARE(row->accessibleName(), name);
    QCOMPARE(heard.objects(QAccessible::NameChanged).count(row), 0);
}

QTEST_MAIN(SpeechModelPaneTest)
#include "tst_SpeechModelPane.moc"

#include "ui/main/settings/SpeechModelPane.h"
#include "ui/design/tokens/AppAppearance.h"

#include "speech/models/ModelCatalogue.h"
#include "dictation/recovery/FileManagerReveal.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/controls/QHTransitionFrame.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/main/settings/ModelRows.h"
#include "ui/main/settings/SettingsBlocks.h"

#include <QCollator>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {
constexpr int noTier = 4;

int tierKey(const LocalModelItem &model)
{
    return model.guidance ? int(model.guidance->recommendationTier) : noTier;
}

void sortByName(QList<LocalModelItem> &models)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(models.begin(), models.end(), [&](const LocalModelItem &a, const LocalModelItem &b) {
        return collator.compare(a.displayName, b.displayName) < 0;
    });
}

QString tr(const char *text)
{
    return QCoreApplication::translate("SpeechModelSettingsPane", text);
}

const QString waitForDownloads = QStringLiteral("Wait for downloads to finish first.");

QHButton *rowButton(const QString &title, QHButtonStyle::Variant variant)
{
    return new QHButton(title, QHButtonStyle{variant, QHButtonStyle::Size::sm, QHButtonStyle::Shape::rounded});
}

QWidget *controlBox(const QList<QWidget *> &widgets)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    for (QWidget *w : widgets)
        layout->addWidget(w, 0, Qt::AlignVCenter);
    return box;
}
} // namespace

SpeechModelListing speechModelListing(const QList<LocalModelItem> &models)
{
    SpeechModelListing listing;
    for (const LocalModelItem &model : models)
        (model.source.kind == LocalModelItem::SourceKind::BuiltIn ? listing.builtIns : listing.imported).append(model);
    sortByName(listing.builtIns);
    std::stable_sort(listing.builtIns.begin(), listing.builtIns.end(),
                     [](const LocalModelItem &a, const LocalModelItem &b) { return tierKey(a) < tierKey(b); });
    sortByName(listing.imported);
    for (const LocalModelItem &model : std::as_const(listing.builtIns)) {
        if (tierKey(model) == int(WhisperModelRecommendationTier::Recommended)) {
            listing.recommended = model;
            break;
        }
    }
    return listing;
}

SpeechModelStatus speechModelStatus(const std::optional<LocalModelStore::SelectionIssue> &issue,
                                    const std::optional<LocalModelItem> &recommended, bool recommendedDownloading)
{
    SpeechModelStatus status;
    status.title = issue ? issue->message() : tr("Download a speech model to start dictating.");
    const bool offersRecommended = recommended && !recommended->isDownloaded();
    if (!offersRecommended)
        status.detail = tr("Choose one of your downloaded models below.");
    if (offersRecommended)
        status.control = recommendedDownloading ? SpeechModelStatus::Control::progress
                                                : SpeechModelStatus::Control::downloadButton;
    return status;
}

SpeechModelPanels SpeechModelPanels::live(QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    SpeechModelPanels panels;
    panels.chooseFolder = [owner](const QString &start) -> std::optional<QString> {
        QFileDialog dialog(owner, QString(), start);
        AppAppearances::prepareDialog(dialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, tr("Use Folder"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    panels.chooseModelFile = [owner]() -> std::optional<QString> {
        QFileDialog dialog(owner, tr("Choose a Whisper model file (.bin)."));
        AppAppearances::prepareDialog(dialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(tr("Whisper models (*.bin)"));
        dialog.setLabelText(QFileDialog::Accept, tr("Import"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    return panels;
}

SpeechModelSettingsPane::SpeechModelSettingsPane(LocalModelStore &store, SpeechModelActions &actions,
                                                 QHDialogCenter *dialogs, FileManagerReveal *reveal,
                                                 SpeechModelPanels panels, QWidget *parent, const Clock &clock)
    : QWidget(parent)
    , m_store(store)
    , m_actions(actions)
    , m_dialogs(dialogs)
    , m_reveal(reveal)
    , m_panels(std::move(panels))
    , m_modelsFrame(new QHTransitionFrame(this, clock))
    , m_layout(new QVBoxLayout(this))
{
    if (!m_panels.chooseFolder || !m_panels.chooseModelFile) {
        const SpeechModelPanels live = SpeechModelPanels::live(this);
        if (!m_panels.chooseFolder)
            m_panels.chooseFolder = live.chooseFolder;
        if (!m_panels.chooseModelFile)
            m_panels.chooseModelFile = live.chooseModelFile;
    }
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(24);
    m_modelsFrame->setObjectName(QStringLiteral("modelsFrame"));
    m_layout->addWidget(m_modelsFrame);
    const auto changed = [this] {
        // One rebuild for a burst of changes (a download reports many).
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuild();
        });
    };
    connect(&m_store, &LocalModelStore::availableModelsChanged, this, changed);
    // Progress alone moves the progress views; only a download starting or ending changes rows.
    connect(&m_store, &LocalModelStore::downloadStatesChanged, this, [this, changed] {
        const QList<QString> names = m_store.downloadStates().keys();
        if (QSet<QString>(names.begin(), names.end()) != m_downloading)
            changed();
    });
    connect(&m_store, &LocalModelStore::modelsDirectoryChanged, this, changed);
    connect(&m_actions, &SpeechModelActions::dictationBusyChanged, this, changed);
    rebuild();
}

ModelRow *SpeechModelSettingsPane::modelRow(const QString &name) const
{
    return m_rows.value(name);
}

bool SpeechModelSettingsPane::downloadsRunning() const
{
    return !m_store.downloadStates().isEmpty();
}

void SpeechModelSettingsPane::rebuild()
{
    if (m_storage) {
        m_layout->removeWidget(m_storage);
        m_storage->hide();
        m_storage->deleteLater();
    }
    m_rows.clear();
    m_statusRow = nullptr;

    const QList<QString> downloading = m_store.downloadStates().keys();
    m_downloading = QSet<QString>(downloading.begin(), downloading.end());
    const SpeechModelListing listing = speechModelListing(m_store.availableModels());
    const std::optional<LocalModelItem> selected = m_store.selectedModel();
    const bool busy = m_actions.isDictationBusy();
    const bool running = downloadsRunning();

    auto *models = new SettingsSection(tr("Models"));
    models->setObjectName(QStringLiteral("modelsSection"));
    if (!selected) {
        const bool recommendedDownloading = listing.recommended && m_store.isDownloading(listing.recommended->name);
        const SpeechModelStatus status = speechModelStatus(m_store.selectionIssue(), listing.recommended, recommendedDownloading);
        auto *row = new SettingsRow(status.title, status.detail);
        row->setObjectName(QStringLiteral("modelStatusRow"));
        row->setIcon(QHIconName::triangleAlert, QHColor::warning);
        row->setControlWidth(SettingsControlWidth::fitting);
        if (status.control == SpeechModelStatus::Control::progress) {
            auto *progress = progressControl(*listing.recommended);
            progress->setFixedWidth(164);
            row->setTrailing(progress);
        } else if (status.control == SpeechModelStatus::Control::downloadButton) {
            const LocalModelItem model = *listing.recommended;
            auto *button = new QHButton(tr("Download %1").arg(model.displayName),
                                        QHButtonStyle{QHButtonStyle::Variant::primary, QHButtonStyle::Size::md});
            button->setObjectName(QStringLiteral("downloadRecommended"));
            button->setEnabled(!busy);
            connect(button, &QAbstractButton::clicked, this, [this, model] { download(model); });
            row->setTrailing(button);
        }
        m_statusRow = row;
        models->addRow(row);
        models->addDivider();
    }
    bool first = true;
    const auto addModelRow = [&](const LocalModelItem &model) {
        if (!first)
            models->addDivider();
        first = false;
        ModelRowState state;
        state.isSelected = selected && selected->name == model.name;
        state.isDownloading = m_store.isDownloading(model.name);
        if (const auto download = m_store.downloadState(model.name))
            state.progress = download->progress;
        state.isBusy = busy;
        ModelRowActions actions;
        actions.onSelect = [this, model] { select(model); };
        actions.onDownload = [this, model] { download(model); };
        actions.onCancelDownload = [this, model] { cancelDownload(model); };
        actions.onReveal = [this, model] { reveal(model); };
        actions.onDelete = [this, model] { askToDelete(model); };
        auto *row = new ModelRow(model, state, std::move(actions));
        // Progress moves without rebuilding the rows.
        if (state.isDownloading)
            connect(&m_store, &LocalModelStore::downloadStatesChanged, row, [this, row, name = model.name] {
                if (const auto state = m_store.downloadState(name))
                    row->setProgress(state->progress);
            });
        m_rows.insert(model.name, row);
        models->addRow(row);
    };
    for (const LocalModelItem &model : listing.builtIns)
        addModelRow(model);
    for (const LocalModelItem &model : listing.imported)
        addModelRow(model);
    auto *importRow = new SettingsRow(tr("Use a model file you have"));
    importRow->setObjectName(QStringLiteral("importRow"));
    auto *import = new SettingsButton(tr("Import Model…"), QHButtonStyle::Variant::secondary, 164);
    import->setObjectName(QStringLiteral("importModel"));
    import->setEnabled(!running);
    TooltipModifier::attach(import, {running ? waitForDownloads : tr("Import a Whisper .bin file"), std::nullopt});
    connect(import, &QAbstractButton::clicked, this, &SpeechModelSettingsPane::importModelFile);
    importRow->setTrailing(import);
    m_importRow = importRow;
    models->addRow(importRow);
    QList<bool> downloads;
    for (const LocalModelItem &model : m_store.availableModels())
        downloads.append(model.isDownloaded());
    const bool arrivedOrWent = m_builtDownloads && *m_builtDownloads != downloads;
    m_builtDownloads = downloads;
    m_modelsFrame->replace(models, arrivedOrWent ? std::optional(QHMotion::spring350()) : std::nullopt, QHReducedMotion::Fade);

    auto *storage = new SettingsSection(tr("Storage"));
    auto *folderRow = new SettingsRow(tr("Models folder"));
    folderRow->setObjectName(QStringLiteral("folderRow"));
    folderRow->setControlWidth(SettingsControlWidth::fitting);
    auto *show = rowButton(tr("Show in File Manager"), QHButtonStyle::Variant::secondary);
    show->setButtonStyle(QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::md});
    show->setObjectName(QStringLiteral("showModelsFolder"));
    connect(show, &QAbstractButton::clicked, this, &SpeechModelSettingsPane::revealModelsFolder);
    auto *change = new QHButton(tr("Change…"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::md});
    change->setObjectName(QStringLiteral("changeModelsFolder"));
    change->setEnabled(!running);
    TooltipModifier::attach(change, {running ? waitForDownloads : tr("Choose another folder for your models"), std::nullopt});
    connect(change, &QAbstractButton::clicked, this, &SpeechModelSettingsPane::chooseModelsFolder);
    folderRow->setTrailing(controlBox({show, change}));
    m_folderRow = folderRow;
    storage->addRow(folderRow);
    m_storage = storage;
    m_layout->addWidget(storage);
    // Shown now, where the layout puts it below the models section's shown height, not on a
    // later turn of the event loop: the old section is already hidden, and a frame without
    // either would show the place empty while the section above springs.
    if (isVisible())
        storage->show();
}

QWidget *SpeechModelSettingsPane::progressControl(const LocalModelItem &model)
{
    const std::optional<ModelDownloadState> state = m_store.downloadState(model.name);
    auto *view = new ModelDownloadProgressView(state ? state->progress : 0, [this, model] { cancelDownload(model); },
                                               model.displayName);
    view->setObjectName(QStringLiteral("downloadProgress"));
    // Progress moves without rebuilding the rows.
    connect(&m_store, &LocalModelStore::downloadStatesChanged, view, [this, view, name = model.name] {
        if (const auto state = m_store.downloadState(name))
            view->setProgress(state->progress);
    });
    return view;
}

void SpeechModelSettingsPane::select(const LocalModelItem &model)
{
    const auto selected = m_store.select(model);
    if (!selected) {
        m_actions.showError(selected.error());
        return;
    }
    m_actions.selectionChanged();
    rebuild();
}

void SpeechModelSettingsPane::download(const LocalModelItem &model)
{
    m_actions.download(model);
}

void SpeechModelSettingsPane::cancelDownload(const LocalModelItem &model)
{
    m_store.cancelDownload(model.name);
}

void SpeechModelSettingsPane::reveal(const LocalModelItem &model)
{
    if (model.fileURL)
        revealOrShowPaths(m_reveal, m_dialogs, {*model.fileURL});
}

void SpeechModelSettingsPane::askToDelete(const LocalModelItem &model)
{
    if (!m_dialogs)
        return;
    QHDialogCenter::Dialog dialog;
    dialog.title = tr("Delete %1?").arg(model.displayName);
    dialog.message = model.source.kind == LocalModelItem::SourceKind::Imported
                         ? tr("The imported file is removed from the models folder.")
                         : tr("The model file is removed from this computer. You can download it again later.");
    QHDialogCenter::Action cancel;
    cancel.title = tr("Cancel");
    cancel.role = QHDialogCenter::Action::Role::Cancel;
    cancel.perform = [] {};
    QHDialogCenter::Action remove;
    remove.title = tr("Delete");
    remove.role = QHDialogCenter::Action::Role::Destructive;
    QPointer<SpeechModelActions> actions(&m_actions);
    remove.perform = [actions, model] {
        if (actions)
            actions->deleteModel(model);
    };
    dialog.actions = {cancel, remove};
    m_dialogs->present(std::move(dialog));
}

void SpeechModelSettingsPane::revealModelsFolder()
{
    revealOrShowPaths(m_reveal, m_dialogs, {m_store.modelsDirectory()});
}

void SpeechModelSettingsPane::chooseModelsFolder()
{
    if (downloadsRunning())
        return;
    const std::optional<QString> folder = m_panels.chooseFolder(m_store.modelsDirectory());
    if (folder)
        m_actions.moveModelsFolder(*folder);
}

void SpeechModelSettingsPane::importModelFile()
{
    if (downloadsRunning())
        return;
    const std::optional<QString> file = m_panels.chooseModelFile();
    if (!file)
        return;
    const auto imported = m_store.importModel(*file);
    if (!imported) {
        m_actions.showError(imported.error());
        return;
    }
    // The imported model is not chosen; readiness and warming follow whatever is.
    m_actions.selectionChanged();
}

} // namespace qh

#include "moc_SpeechModelPane.cpp"

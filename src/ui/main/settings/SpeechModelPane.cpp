/*
 * Lists the speech models with their actions and lets the user pick the folder that holds them.
 * Pure functions order the models and word the status row; the pane's sync() reads the store and
 * the controller and brings the rows, dividers and buttons in line with them. Store and controller
 * signals queue one sync() per turn of the event loop, while progress goes straight to the
 * progress views. Clicks run the pane's public actions, which call the store or
 * SpeechModelActions, and the rows follow through the store's signals. Rows are keyed by model
 * name and reused, so a row that stays listed keeps its widget.
 */
#include "ui/main/settings/SpeechModelPane.h"
#include "ui/design/tokens/AppAppearance.h"

#include "speech/models/ModelCatalogue.h"
#include "dictation/recovery/FileManagerReveal.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHPageFocus.h"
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
// Has to stay above the number of each real tier, so that models without guidance sort after them.
constexpr int noTier = 4;

// Casts the tier to its enum number, so the enum's declaration order is the order in which the
// list shows the tiers.
int tierKey(const LocalModelItem &model)
{
    return model.guidance ? int(model.guidance->recommendationTier) : noTier;
}

// Compares as the user's locale does rather than by code point, so "base" and "Base" are equal.
// The sort is stable, and such equals keep the order the store gave them.
void sortByName(QList<LocalModelItem> &models)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(models.begin(), models.end(), [&](const LocalModelItem &a, const LocalModelItem &b) {
        return collator.compare(a.displayName, b.displayName) < 0;
    });
}

// For the code here that is no member of a QObject class, such as speechModelStatus() and
// SpeechModelPanels::live(); inside the pane's own methods, tr names the class's function instead.
QString tr(const char *text)
{
    return QCoreApplication::translate("SpeechModelSettingsPane", text);
}

// The tooltip of the import and change buttons alike while a download runs, the state in which
// sync() disables both.
const QString waitForDownloads = QStringLiteral("Wait for downloads to finish first.");

QHButton *rowButton(const QString &title, QHButtonStyle::Variant variant)
{
    return new QHButton(title, QHButtonStyle{variant, QHButtonStyle::Size::sm, QHButtonStyle::Shape::rounded});
}

// The stretch comes first and takes the spare width, so the widgets sit together at the trailing
// edge. The box has no parent until the caller hands it to a row.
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

// Two passes order the built-ins: by name, then stably by tier, which keeps the names in order
// within a tier. With B and C in tier 0 and A in tier 1, the first pass gives A, B, C and the
// second B, C, A. Swapping the passes would leave a list ordered by name alone.
SpeechModelListing speechModelListing(const QList<LocalModelItem> &models)
{
    SpeechModelListing listing;
    // Whatever is not built in counts as imported, so a further source kind would land in that
    // list.
    for (const LocalModelItem &model : models)
        (model.source.kind == LocalModelItem::SourceKind::BuiltIn ? listing.builtIns : listing.imported).append(model);
    sortByName(listing.builtIns);
    std::stable_sort(listing.builtIns.begin(), listing.builtIns.end(),
                     [](const LocalModelItem &a, const LocalModelItem &b) { return tierKey(a) < tierKey(b); });
    sortByName(listing.imported);
    // Has to follow the sorts: the first match is then the alphabetically first model of the
    // recommended tier. It stays empty when no built-in has that tier.
    for (const LocalModelItem &model : std::as_const(listing.builtIns)) {
        if (tierKey(model) == int(WhisperModelRecommendationTier::Recommended)) {
            listing.recommended = model;
            break;
        }
    }
    return listing;
}

// The title tells what is wrong; detail and control exclude each other. A recommended model not
// yet downloaded gives a control and no detail: progress while it downloads, else the button. When
// it is already downloaded, or there is none, the detail points to the list and the control stays
// none.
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
    // The closures may be called after the parent is gone; the guarded pointer then gives the
    // dialog a null parent instead of a dangling one.
    QPointer<QWidget> owner(parent);
    SpeechModelPanels panels;
    panels.chooseFolder = [owner](const QString &start) -> std::optional<QString> {
        QFileDialog dialog(owner, QString(), start);
        AppAppearances::prepareDialog(dialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, tr("Use Folder"));
        // A cancelled dialog and an accepted one without a selection both answer none, so
        // constFirst() is reached with at least one entry.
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
    // Each panel is filled in by itself, so a caller may replace one and still get the live
    // version of the other. After this both can be called without a check.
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

    // The sections are made once: every change of the store or the controller brings their rows
    // to it in place, so what the user holds in them (the keyboard on a button, a press, its
    // tooltip) stays.
    m_models = new SettingsSection(tr("Models"));
    m_models->setObjectName(QStringLiteral("modelsSection"));
    auto *importRow = new SettingsRow(tr("Use a model file you have"));
    importRow->setObjectName(QStringLiteral("importRow"));
    m_import = new SettingsButton(tr("Import Model…"), QHButtonStyle::Variant::secondary, 164);
    m_import->setObjectName(QStringLiteral("importModel"));
    connect(m_import, &QAbstractButton::clicked, this, &SpeechModelSettingsPane::importModelFile);
    importRow->setTrailing(m_import);
    // Kept as a member because sync() takes it out of the card's layout and puts it back after the
    // model rows on each pass.
    m_importRow = importRow;

    auto *storage = new SettingsSection(tr("Storage"));
    auto *folderRow = new SettingsRow(tr("Models folder"));
    folderRow->setObjectName(QStringLiteral("folderRow"));
    folderRow->setControlWidth(SettingsControlWidth::fitting);
    auto *show = rowButton(tr("Show in File Manager"), QHButtonStyle::Variant::secondary);
    // Replaces the small rounded style from rowButton() with the one the Change button beside it
    // uses.
    show->setButtonStyle(QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::md});
    show->setObjectName(QStringLiteral("showModelsFolder"));
    connect(show, &QAbstractButton::clicked, this, &SpeechModelSettingsPane::revealModelsFolder);
    m_change = new QHButton(tr("Change…"), QHButtonStyle{QHButtonStyle::Variant::secondary, QHButtonStyle::Size::md});
    m_change->setObjectName(QStringLiteral("changeModelsFolder"));
    connect(m_change, &QAbstractButton::clicked, this, &SpeechModelSettingsPane::chooseModelsFolder);
    folderRow->setTrailing(controlBox({show, m_change}));
    m_folderRow = folderRow;
    storage->addRow(folderRow);
    // Added after the models frame, so it moves down or up as the frame's height changes.
    m_layout->addWidget(storage);

    const auto changed = [this] {
        // One update for a burst of changes (a download reports many).
        if (m_syncQueued)
            return;
        m_syncQueued = true;
        // A zero timer runs once control is back in the event loop, after the burst. The flag is
        // cleared before sync(), so a change signalled during the pass queues another one. With
        // the pane as context, the timer's call is dropped if the pane is destroyed first.
        QTimer::singleShot(0, this, [this] {
            m_syncQueued = false;
            sync();
        });
    };
    connect(&m_store, &LocalModelStore::availableModelsChanged, this, changed);
    // A model chosen elsewhere (the tray's menu) moves the in-use mark and the status row too.
    connect(&m_store, &LocalModelStore::selectedModelChanged, this, changed);
    // Progress alone moves the progress views; only a download starting or ending changes rows.
    connect(&m_store, &LocalModelStore::downloadStatesChanged, this, [this, changed] {
        const QList<QString> names = m_store.downloadStates().keys();
        // Compares names, not progress: one model going from 40% to 41% leaves the set equal and
        // does nothing, while a second download or the end of the first differs and queues a sync.
        if (QSet<QString>(names.begin(), names.end()) != m_downloading)
            changed();
    });
    connect(&m_store, &LocalModelStore::modelsDirectoryChanged, this, changed);
    connect(&m_actions, &SpeechModelActions::dictationBusyChanged, this, changed);
    // Called directly rather than queued, so the section already has its rows when the frame takes
    // it. No earlier download list exists yet, so this first pass starts no cross-fade.
    sync();
    m_modelsFrame->replace(m_models);
}

// Null when the name has no row. A model that leaves the list and returns gets a new row, so look
// it up again rather than keep the pointer.
ModelRow *SpeechModelSettingsPane::modelRow(const QString &name) const
{
    return m_rows.value(name);
}

// The gate for importing and for moving the folder. sync() disables the two buttons by it, and the
// actions ask again when they run, because a queued sync leaves the buttons enabled for a moment
// after a download starts.
bool SpeechModelSettingsPane::downloadsRunning() const
{
    return !m_store.downloadStates().isEmpty();
}

// Can run any number of times: it compares or rebuilds from the store's present state and keeps
// nothing it cannot derive again. The order matters: the cross-fade starts before any row changes,
// and the rows are settled before the card is laid out.
void SpeechModelSettingsPane::sync()
{
    const QList<QString> downloading = m_store.downloadStates().keys();
    // Records what this pass shows; the downloadStatesChanged handler compares against it to tell
    // a start or an end from mere progress.
    m_downloading = QSet<QString>(downloading.begin(), downloading.end());
    const SpeechModelListing listing = speechModelListing(m_store.availableModels());
    const std::optional<LocalModelItem> selected = m_store.selectedModel();
    const bool busy = m_actions.isDictationBusy();
    const bool running = downloadsRunning();

    // A model arriving, going or finishing its download changes the section on a spring: a
    // picture of the rows as they were fades out over the rows as they are now.
    QList<bool> downloads;
    for (const LocalModelItem &model : m_store.availableModels())
        downloads.append(model.isDownloaded());
    // Lists compare by length and position: [true, false] becoming [true, true] is a finished
    // download, becoming [true, false, true] an added model, and both fade. The call stands before
    // the row changes so that the picture still holds the old rows.
    if (m_builtDownloads && *m_builtDownloads != downloads)
        m_modelsFrame->crossFade(QHMotion::spring350(), QHReducedMotion::Fade);
    m_builtDownloads = downloads;

    QList<QWidget *> rows;
    if (!selected) {
        const bool recommendedDownloading = listing.recommended && m_store.isDownloading(listing.recommended->name);
        const SpeechModelStatus status = speechModelStatus(m_store.selectionIssue(), listing.recommended, recommendedDownloading);
        if (!m_statusRow) {
            m_statusRow = new SettingsRow(status.title, status.detail);
            m_statusRow->setObjectName(QStringLiteral("modelStatusRow"));
            m_statusRow->setIcon(QHIconName::triangleAlert, QHColor::warning);
            m_statusRow->setControlWidth(SettingsControlWidth::fitting);
            // Forgets the control of an earlier status row; otherwise an equal one would count as
            // already in place and the new row would stay without it.
            m_statusControl.reset();
        } else {
            m_statusRow->setTitle(status.title);
            m_statusRow->setDetail(status.detail);
        }
        const QString recommendedName = listing.recommended ? listing.recommended->name : QString();
        const StatusControl control{status.control, recommendedName};
        // An empty optional differs from any value, so a new row gets its control here. Later
        // passes replace it when its kind or the recommended model's name changes, and else leave
        // the widget alone, with its focus and press.
        if (m_statusControl != control) {
            m_statusControl = control;
            QWidget *trailing = nullptr;
            if (status.control == SpeechModelStatus::Control::progress) {
                trailing = progressControl(*listing.recommended);
                trailing->setFixedWidth(164);
            } else if (status.control == SpeechModelStatus::Control::downloadButton) {
                const LocalModelItem model = *listing.recommended;
                auto *button = new QHButton(tr("Download %1").arg(model.displayName),
                                            QHButtonStyle{QHButtonStyle::Variant::primary, QHButtonStyle::Size::md});
                button->setObjectName(QStringLiteral("downloadRecommended"));
                connect(button, &QAbstractButton::clicked, this, [this, model] { download(model); });
                trailing = button;
            }
            m_statusRow->setTrailing(trailing);
        }
        // Outside the block above because dictation can become busy while the button stays the
        // same. The cast gives null when there is no trailing widget, and nothing is done.
        if (auto *button = qobject_cast<QAbstractButton *>(m_statusRow->trailing()))
            button->setEnabled(!busy);
        rows << m_statusRow;
    } else if (m_statusRow) {
        m_statusRow->hide();
        m_statusRow->deleteLater();
        m_statusRow = nullptr;
        m_statusControl.reset();
    }

    // Starts m_rows afresh. Each listed model takes its old row out of kept, so what is left there
    // has no model any more: with rows A and B and models B and C, B is reused, C is made and A
    // remains to be removed. This relies on names being unique across both lists.
    QHash<QString, QPointer<ModelRow>> kept = std::exchange(m_rows, {});
    QList<QWidget *> modelRows;
    const auto placeModelRow = [&](const LocalModelItem &model) {
        ModelRowState state;
        state.isSelected = selected && selected->name == model.name;
        state.isDownloading = m_store.isDownloading(model.name);
        if (const auto download = m_store.downloadState(model.name)) {
            state.progress = download->progress;
            state.isCopying = download->copying;
        }
        state.isBusy = busy;
        ModelRow *row = kept.take(model.name);
        if (row) {
            row->setModel(model, state);
        } else {
            // The row outlives the model as it was listed when the row was made (its file
            // arrives, goes or moves with the folder): each action takes the store's model now.
            const auto current = [this, name = model.name](void (SpeechModelSettingsPane::*act)(const LocalModelItem &)) {
                return [this, name, act] {
                    // Does nothing when the model is no longer listed. The action gets a reference
                    // to this local copy, which holds for the whole call even if the store's list
                    // changes meanwhile.
                    if (const std::optional<LocalModelItem> now = m_store.availableModel(name))
                        (this->*act)(*now);
                };
            };
            ModelRowActions actions;
            actions.onSelect = current(&SpeechModelSettingsPane::select);
            actions.onDownload = current(&SpeechModelSettingsPane::download);
            actions.onCancelDownload = current(&SpeechModelSettingsPane::cancelDownload);
            actions.onReveal = current(&SpeechModelSettingsPane::reveal);
            actions.onDelete = current(&SpeechModelSettingsPane::askToDelete);
            row = new ModelRow(model, state, std::move(actions));
            // Progress moves without laying the rows again.
            connect(&m_store, &LocalModelStore::downloadStatesChanged, row, [this, row, name = model.name] {
                if (const auto state = m_store.downloadState(name))
                    row->setProgress(state->progress);
            });
        }
        m_rows.insert(model.name, row);
        modelRows << row;
    };
    for (const LocalModelItem &model : listing.builtIns)
        placeModelRow(model);
    for (const LocalModelItem &model : listing.imported)
        placeModelRow(model);
    for (ModelRow *gone : std::as_const(kept)) {
        if (gone) {
            // The keyboard on a row that goes (an imported file's copy cancelled) moves to the
            // import button, which stays.
            if (holdsFocus(gone)) {
                // The previous pass may have left the button disabled for the copy now ended, and
                // a disabled widget cannot take the keyboard. If another download still runs it
                // stays disabled, and the focus goes to the next widget. All this precedes hide(),
                // on which Qt would move the focus by itself.
                m_import->setEnabled(!running);
                if (!handFocusOver(gone, m_import))
                    handFocusToNext(gone);
            }
            gone->hide();
            // Deferred, since select() calls sync() from within a row's own click, and a row must
            // not be destroyed while its handler is still running.
            gone->deleteLater();
        }
    }

    // The card's rows laid again around the rows kept: the status row and a divider, the model
    // rows with dividers between them, the import row.
    QVBoxLayout *card = m_models->card()->rows();
    // Deletes the layout's items, not their widgets: the rows stay children of the card and are
    // added again below.
    while (QLayoutItem *item = card->takeAt(0))
        delete item;
    for (QWidget *divider : std::as_const(m_dividers)) {
        divider->hide();
        divider->deleteLater();
    }
    m_dividers.clear();
    const auto add = [&](QWidget *row) {
        m_models->addRow(row);
        // A widget given a new parent is hidden until shown, and a hidden one gets no room in the
        // layout pass below.
        row->show();
    };
    const auto divider = [&] {
        QWidget *line = m_models->addDivider();
        line->show();
        m_dividers << line;
    };
    if (m_statusRow) {
        add(m_statusRow);
        divider();
    }
    // With a status row and two models this yields status, divider, first, divider, second, then
    // the import row: two dividers. No divider is added here before the import row.
    for (int i = 0; i < modelRows.size(); ++i) {
        if (i > 0)
            divider();
        add(modelRows[i]);
    }
    add(m_importRow);

    // Laid out at once, as a new section was: a click or a picture just after the change finds
    // each row where it goes (the card takes its rows, the section its card, the frame places it).
    QCoreApplication::sendPostedEvents(m_models->card(), QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(m_models, QEvent::LayoutRequest);

    // Downloads alone disable these two buttons; busy dictation is passed to the model rows and
    // the status row's button.
    m_import->setEnabled(!running);
    TooltipModifier::set(m_import, {running ? waitForDownloads : tr("Import a Whisper .bin file"), std::nullopt});
    m_change->setEnabled(!running);
    TooltipModifier::set(m_change, {running ? waitForDownloads : tr("Choose another folder for your models"), std::nullopt});
}

// Starts at 0 when the store has no state for the model. The view is the connection's context, so
// the updates end with it, and a missing state leaves the last progress standing.
QWidget *SpeechModelSettingsPane::progressControl(const LocalModelItem &model)
{
    const std::optional<ModelDownloadState> state = m_store.downloadState(model.name);
    auto *view = new ModelDownloadProgressView(state ? state->progress : 0, [this, model] { cancelDownload(model); },
                                               model.displayName, nullptr, state && state->copying);
    view->setObjectName(QStringLiteral("downloadProgress"));
    // Progress moves without rebuilding the rows.
    connect(&m_store, &LocalModelStore::downloadStatesChanged, view, [this, view, name = model.name] {
        if (const auto state = m_store.downloadState(name))
            view->setProgress(state->progress);
    });
    return view;
}

// A refused choice is reported and changes nothing here. After a successful one, sync() runs at
// once so that the in-use mark moves within the click; a further pass queued by the store's signal
// finds the same state.
void SpeechModelSettingsPane::select(const LocalModelItem &model)
{
    const auto selected = m_store.select(model);
    if (!selected) {
        m_actions.showError(selected.error());
        return;
    }
    m_actions.selectionChanged();
    sync();
}

// Goes through the controller, not the store, because dictation's readiness has to follow when the
// download ends. Cancelling needs no such follow-up and calls the store directly.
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
    // A model without a file has nothing to reveal, and the call does nothing.
    if (model.fileURL)
        revealOrShowPaths(m_reveal, m_dialogs, {*model.fileURL});
}

void SpeechModelSettingsPane::askToDelete(const LocalModelItem &model)
{
    // Without a dialog centre nobody can confirm, so nothing is deleted.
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
    // The dialog may be answered much later: the guarded pointer covers the controller being gone
    // by then, and the captured copy keeps the model that the title named.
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
    // Asked again before the dialog opens, as the method is public and the button's state can lag
    // behind the store.
    if (downloadsRunning())
        return;
    const std::optional<QString> folder = m_panels.chooseFolder(m_store.modelsDirectory());
    if (folder)
        m_actions.moveModelsFolder(*folder);
}

namespace {

// The copy runs on the thread pool; its row shows the progress meanwhile, with its Cancel.
QCoro::Task<void> importInto(LocalModelStore &store, QPointer<SpeechModelActions> actions, QString file)
{
    // The file name and the guarded pointer are held by value, as the caller has returned long
    // before the copy ends. The store is held by reference and has to outlive the copy.
    const auto imported = co_await store.importModel(std::move(file));
    // The controller may have been destroyed while the copy ran; with nobody left to tell, the
    // result is dropped.
    if (!actions)
        co_return;
    if (!imported) {
        // A Cancel the user pressed needs no alert.
        if (imported.error().kind != LocalModelStoreError::Kind::DownloadCancelled)
            actions->showError(imported.error());
        co_return;
    }
    // The imported model is not chosen; readiness and warming follow whatever is.
    actions->selectionChanged();
}

} // namespace

void SpeechModelSettingsPane::importModelFile()
{
    if (downloadsRunning())
        return;
    const std::optional<QString> file = m_panels.chooseModelFile();
    if (!file)
        return;
    // The task starts at once and runs to its first wait; dropping the returned object neither
    // waits for it nor cancels it. The coroutine holds nothing of the pane, so the pane may close
    // during the copy.
    [[maybe_unused]] auto importing = importInto(m_store, QPointer<SpeechModelActions>(&m_actions), *file);
}

} // namespace qh

#include "moc_SpeechModelPane.cpp"

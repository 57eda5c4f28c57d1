#include "ui/main/settings/AIEnhancementSettingsPane.h"

#include "ai/AiAvailability.h"
#include "ai/AiLocalModels.h"
#include "ai/AiServiceSupervisor.h"
#include "ai/EnhancementService.h"
#include "dictation/recovery/FileManagerReveal.h"
#include "dictation/recovery/PipelineTraceDiagnostics.h"
#include "platform/secret/SecretTokenProvider.h"
#include "ui/design/DialogCenter.h"
#include "ui/design/QHTextField.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/SettingsLogging.h"
#include "ui/main/settings/WritingContextSection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <memory>

namespace qh {

QString AIEnhancementSettingsPane::enhancementDetail(bool instantInEffect)
{
    return instantInEffect ? tr("Fixes punctuation, capitals, and filler words.")
                           : tr("Fixes punctuation, capitals, and filler words. Only the text is sent, never the audio.");
}

AIEnhancementSettingsPane::AIEnhancementSettingsPane(Services services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    auto *section = new SettingsSection(QString());
    EnhancementService *enhancement = m_services.enhancement;
    m_availability = enhancement ? enhancement->availability() : nullptr;
    if (m_availability) {
        // Says why nothing can reach the AI service and what would change that.
        m_unavailableRow = new SettingsRow(tr("AI features are unavailable"));
        m_unavailableRow->setObjectName(QStringLiteral("aiUnavailable"));
        section->addRow(m_unavailableRow);
        m_unavailableDivider = section->addDivider();
    }

    m_enhancementRow = new SettingsToggleRow(tr("Enhance dictations with AI"), QString());
    m_enhancementRow->setObjectName(QStringLiteral("enhance"));
    m_enhancementRow->onToggled = [enhancement](bool on) {
        if (enhancement)
            enhancement->setEnabled(on);
    };
    section->addRow(m_enhancementRow);
    if (enhancement && enhancement->resolvedProxyUrl()) {
        section->addDivider();
        m_instantRow = new SettingsToggleRow(
            tr("Instant dictation"), tr("Sends your voice to the cloud as you speak, so the text is ready the moment you stop."));
        m_instantRow->setObjectName(QStringLiteral("instantDictation"));
        m_instantRow->onToggled = [enhancement](bool on) {
            // Off and disabled while enhancement is off: the stored choice waits unchanged.
            if (enhancement->isEnabled())
                enhancement->setInstantDictationEnabled(on);
        };
        section->addRow(m_instantRow);
    }

    if (m_services.localModels && m_services.localService) {
        // AI on this computer: what runs it, and a way to bring a model in.
        section->addDivider();
        m_localRow = new SettingsRow(tr("AI runs on this computer"));
        m_localRow->setObjectName(QStringLiteral("localModel"));
        m_importModel = new SettingsButton(tr("Import Model…"), QHButtonStyle::Variant::secondary, 164);
        m_importModel->setObjectName(QStringLiteral("importModel"));
        connect(m_importModel, &QAbstractButton::clicked, this, &AIEnhancementSettingsPane::chooseModelFile);
        m_localRow->setTrailing(m_importModel);
        section->addRow(m_localRow);
        // The catalogue: each model with its size, downloaded here or chosen.
        for (const AiCatalogueModel &model : AiCatalogueModel::builtIns()) {
            section->addDivider();
            CatalogueRow entry{model, new SettingsRow(model.displayName), nullptr};
            entry.row->setObjectName(QStringLiteral("model-") + model.name);
            entry.button = new SettingsButton(QString(), QHButtonStyle::Variant::secondary, 164);
            entry.button->setObjectName(QStringLiteral("modelAction-") + model.name);
            connect(entry.button, &QAbstractButton::clicked, this, [this, model] { catalogueAction(model); });
            entry.row->setTrailing(entry.button);
            section->addRow(entry.row);
            m_catalogueRows.append(entry);
        }
        connect(m_services.localModels, &AiLocalModels::changed, this, &AIEnhancementSettingsPane::sync);
        connect(m_services.localModels, &AiLocalModels::downloadChanged, this, &AIEnhancementSettingsPane::sync);
        connect(m_services.localService, &AiServiceSupervisor::stateChanged, this, &AIEnhancementSettingsPane::sync);
    } else if (m_services.tokens) {
        section->addDivider();
        m_tokenRow = new SettingsRow(tr("Access token"));
        m_tokenRow->setObjectName(QStringLiteral("accessToken"));
        auto *buttons = new QWidget;
        auto *row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_removeToken = new SettingsButton(tr("Remove"), QHButtonStyle::Variant::secondary, 100);
        m_removeToken->setObjectName(QStringLiteral("removeToken"));
        connect(m_removeToken, &QAbstractButton::clicked, this, &AIEnhancementSettingsPane::removeToken);
        m_setToken = new SettingsButton(tr("Set Token…"), QHButtonStyle::Variant::secondary, 164);
        m_setToken->setObjectName(QStringLiteral("setToken"));
        connect(m_setToken, &QAbstractButton::clicked, this, &AIEnhancementSettingsPane::askForToken);
        row->addWidget(m_removeToken);
        row->addWidget(m_setToken);
        m_tokenRow->setControlWidth(SettingsControlWidth::fitting);
        m_tokenRow->setTrailing(buttons);
        section->addRow(m_tokenRow);
        connect(m_services.tokens, &SecretTokenProvider::tokenChanged, this, &AIEnhancementSettingsPane::readTokenState);
        readTokenState();
    }

    if (m_services.tracingEnabled) {
        section->addDivider();
        m_diagnosticsRow = new SettingsRow(tr("Timing diagnostics"));
        m_diagnosticsRow->setObjectName(QStringLiteral("timingDiagnostics"));
        m_export = new SettingsButton(tr("Export…"), QHButtonStyle::Variant::secondary, 164);
        m_export->setObjectName(QStringLiteral("exportDiagnostics"));
        m_export->setAccessibleDescription(tr("Exports content-free local timing diagnostics as JSON and CSV files."));
        connect(m_export, &QAbstractButton::clicked, this, &AIEnhancementSettingsPane::exportDiagnostics);
        m_diagnosticsRow->setTrailing(m_export);
        section->addRow(m_diagnosticsRow);
    }
    layout->addWidget(section);

    if (m_services.writingContext) {
        auto *context = new WritingContextSection(*m_services.writingContext, enhancement && enhancement->isEnabled());
        if (enhancement)
            connect(enhancement, &EnhancementService::enabledChanged, context, &WritingContextSection::setEnhancementEnabled);
        layout->addWidget(context);
    }
    layout->addStretch(1);
    if (enhancement) {
        connect(enhancement, &EnhancementService::enabledChanged, this, &AIEnhancementSettingsPane::sync);
        connect(enhancement, &EnhancementService::instantDictationEnabledChanged, this, &AIEnhancementSettingsPane::sync);
    }
    if (m_availability) {
        connect(m_availability, &AiAvailability::changed, this, &AIEnhancementSettingsPane::sync);
        // A keyring started since the last look counts now.
        m_availability->refresh();
    }
    sync();
}

void AIEnhancementSettingsPane::sync()
{
    const EnhancementService *e = m_services.enhancement;
    const bool enabled = e && e->isEnabled();
    const bool instantInEffect = e && e->resolvedProxyUrl() && enabled && e->instantDictationEnabled();
    const bool unreachable = m_availability && m_availability->isUnavailable();
    m_enhancementRow->setOn(enabled);
    const bool local = m_availability && m_availability->isOnThisComputer();
    m_enhancementRow->setDetail(unreachable ? tr("Fixes punctuation, capitals, and filler words once the AI service can be "
                                                 "reached. Until then nothing is sent.")
                                : local     ? tr("Fixes punctuation, capitals, and filler words on this computer.")
                                            : enhancementDetail(instantInEffect));
    if (m_unavailableRow) {
        m_unavailableRow->setDetail(m_availability->reason());
        m_unavailableRow->setVisible(unreachable);
        if (m_unavailableDivider)
            m_unavailableDivider->setVisible(unreachable);
    }
    if (m_instantRow) {
        m_instantRow->setOn(enabled && e->instantDictationEnabled());
        m_instantRow->setEnabled(enabled);
    }
    if (m_tokenRow) {
        const bool available = m_services.tokens->isStoreAvailable();
        QString detail;
        if (!available)
            detail = tr("No keyring is running, so a token can’t be stored. Start your desktop’s keyring, then open Settings again.");
        else if (!m_tokenFailure.isEmpty())
            detail = m_tokenFailure;
        else if (!m_tokenStored)
            detail = tr("Checking your keyring…");
        else
            detail = *m_tokenStored ? tr("A token is stored in your keyring.") : tr("No token is stored.");
        m_tokenRow->setDetail(detail);
        m_setToken->setEnabled(available);
        m_removeToken->setVisible(available && m_tokenStored.value_or(false));
    }
    if (m_localRow) {
        QString state;
        switch (m_services.localService->state()) {
        case AiServiceSupervisor::State::stopped: state = tr("Starts when a feature asks for it."); break;
        case AiServiceSupervisor::State::starting:
        case AiServiceSupervisor::State::loading: state = tr("Starting…"); break;
        case AiServiceSupervisor::State::ready: state = tr("Running."); break;
        case AiServiceSupervisor::State::failed: state = m_services.localService->failureReason(); break;
        }
        const auto model = m_services.localModels->current();
        QString detail = model ? localModelDetail(model->name, model->bytes, state)
                               : tr("No model yet. Download one below or import a GGUF instruct model; nothing you write leaves this computer.");
        if (m_importing)
            detail = tr("Importing the model…");
        else if (!m_importMessage.isEmpty())
            detail = m_importMessage + QLatin1Char(' ') + detail;
        m_localRow->setDetail(detail);
        m_importModel->setEnabled(!m_importing);
        m_importModel->setLoading(m_importing);
        syncCatalogue();
    }
    if (m_diagnosticsRow) {
        m_diagnosticsRow->setDetail(m_exportMessage.value_or(
            tr("Exports local timing records only. Transcript text, prompt text, generated text, safety identifiers, and "
               "secrets are not included.")));
        m_export->setEnabled(!m_exporting);
        m_export->setLoading(m_exporting);
    }
}

QString AIEnhancementSettingsPane::localModelDetail(const QString &name, qint64 bytes, const QString &state)
{
    const QString size = QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
    return tr("%1 (%2). Nothing you write leaves this computer. %3").arg(name, size, state);
}

void AIEnhancementSettingsPane::syncCatalogue()
{
    AiLocalModels *models = m_services.localModels;
    const auto &download = models->currentDownload();
    const auto chosen = models->current();
    const QLocale locale;
    for (const CatalogueRow &entry : std::as_const(m_catalogueRows)) {
        const AiCatalogueModel &model = entry.model;
        const QString size = locale.formattedDataSize(model.bytes, 1, QLocale::DataSizeTraditionalFormat);
        QString detail = tr("%1. %2").arg(size, model.summary);
        QString action;
        bool enabled = true;
        if (download && download->name == model.name) {
            const int percent = download->total > 0 ? int(download->done * 100 / download->total) : 0;
            detail = download->paused ? tr("Paused at %1%.").arg(percent) : tr("Downloading… %1% of %2.").arg(percent).arg(size);
            action = download->paused ? tr("Resume") : tr("Pause");
        } else if (models->isDownloaded(model)) {
            const bool inUse = chosen && QFileInfo(chosen->path).fileName() == model.file;
            action = inUse ? tr("In Use") : tr("Use");
            enabled = !inUse;
        } else {
            action = tr("Download");
            enabled = models->canDownload() && !(download && !download->paused);
            if (!download && !models->downloadFailure().isEmpty() && m_lastDownload == model.name)
                detail = models->downloadFailure();
        }
        entry.row->setDetail(detail);
        entry.button->setText(action);
        entry.button->setEnabled(enabled);
    }
}

void AIEnhancementSettingsPane::catalogueAction(const AiCatalogueModel &model)
{
    AiLocalModels *models = m_services.localModels;
    const auto &download = models->currentDownload();
    if (download && download->name == model.name && !download->paused) {
        models->pauseDownload();
        return;
    }
    if (models->isDownloaded(model)) {
        models->choose(model);
        return;
    }
    m_lastDownload = model.name;
    // The models object outlives the pane; its signals carry the outcome to the rows.
    [](AiLocalModels *models, AiCatalogueModel model) -> QCoro::Task<void> {
        auto task = models->download(std::move(model));
        (void)co_await std::move(task);
    }(models, model);
}

void AIEnhancementSettingsPane::chooseModelFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Import Model"), QDir::homePath(), tr("GGUF models (*.gguf)"));
    if (!path.isEmpty())
        importModel(path);
}

void AIEnhancementSettingsPane::importModel(const QString &path)
{
    if (!m_services.localModels || m_importing)
        return;
    m_importing = true;
    m_importMessage.clear();
    sync();
    QPointer<AIEnhancementSettingsPane> self(this);
    [](QPointer<AIEnhancementSettingsPane> self, AiLocalModels *models, QString path) -> QCoro::Task<void> {
        auto importing = models->importModel(path);
        const auto imported = co_await std::move(importing);
        if (!self)
            co_return;
        self->m_importing = false;
        self->m_importMessage = imported ? QString() : imported.error().message;
        self->sync();
        Q_EMIT self->importFinished();
    }(self, m_services.localModels, path);
}

void AIEnhancementSettingsPane::readTokenState()
{
    if (!m_services.tokens || !m_services.tokens->isStoreAvailable())
        return;
    QPointer<AIEnhancementSettingsPane> self(this);
    [](QPointer<AIEnhancementSettingsPane> self, SecretTokenProvider *tokens) -> QCoro::Task<void> {
        auto read = tokens->hasToken();
        const bool stored = co_await std::move(read);
        if (!self)
            co_return;
        self->m_tokenStored = stored;
        self->sync();
        Q_EMIT self->tokenStateChanged();
    }(self, m_services.tokens);
}

void AIEnhancementSettingsPane::askForToken()
{
    if (!m_services.dialogs || !m_services.tokens || !m_services.tokens->isStoreAvailable())
        return;
    // The field lives in the dialog; what it holds is read once, on Save, and never kept here.
    auto field = std::make_shared<QPointer<QHTextField>>();
    QHDialogCenter::Dialog dialog;
    dialog.title = tr("Access token");
    dialog.message = tr("Paste the access token of your AI service account. It is kept in your keyring, not in the settings.");
    dialog.showsCloseButton = true;
    dialog.width = 464;
    dialog.content = [field](QWidget *parent) -> QWidget * {
        auto *input = new QHTextField(tr("Access token"), tr("Token"), parent);
        input->setObjectName(QStringLiteral("tokenField"));
        if (auto *edit = input->findChild<QLineEdit *>())
            edit->setEchoMode(QLineEdit::Password);
        *field = input;
        return input;
    };
    QHDialogCenter::Action cancel;
    cancel.title = tr("Cancel");
    cancel.role = QHDialogCenter::Action::Role::Cancel;
    cancel.perform = [] {};
    QHDialogCenter::Action save;
    save.title = tr("Save");
    save.role = QHDialogCenter::Action::Role::Primary;
    QPointer<AIEnhancementSettingsPane> self(this);
    save.perform = [self, field] {
        const QString token = *field ? (*field)->text().trimmed() : QString();
        if (self && !token.isEmpty())
            self->storeToken(token);
    };
    dialog.actions = {cancel, save};
    m_services.dialogs->present(std::move(dialog));
}

void AIEnhancementSettingsPane::storeToken(const QString &token)
{
    if (!m_services.tokens)
        return;
    QPointer<AIEnhancementSettingsPane> self(this);
    [](QPointer<AIEnhancementSettingsPane> self, SecretTokenProvider *tokens, QString token) -> QCoro::Task<void> {
        auto write = tokens->setToken(std::move(token));
        const bool written = co_await std::move(write);
        if (!self)
            co_return;
        self->m_tokenFailure = written ? QString() : tr("Couldn’t store the token in your keyring. Try again.");
        self->sync();
        if (!written)
            Q_EMIT self->tokenStateChanged();
    }(self, m_services.tokens, token);
}

void AIEnhancementSettingsPane::removeToken()
{
    if (!m_services.tokens)
        return;
    QPointer<AIEnhancementSettingsPane> self(this);
    [](QPointer<AIEnhancementSettingsPane> self, SecretTokenProvider *tokens) -> QCoro::Task<void> {
        auto clear = tokens->removeToken();
        const bool cleared = co_await std::move(clear);
        if (!self)
            co_return;
        self->m_tokenFailure = cleared ? QString() : tr("Couldn’t remove the token from your keyring. Try again.");
        self->sync();
        if (!cleared)
            Q_EMIT self->tokenStateChanged();
    }(self, m_services.tokens);
}

void AIEnhancementSettingsPane::exportDiagnostics()
{
    if (m_exporting)
        return;
    m_exporting = true;
    m_exportMessage.reset();
    sync();
    const QString folder = QDir(m_services.supportFolder).filePath(QStringLiteral("Diagnostics"));
    const QList<PipelineTraceRecord> records =
        m_services.records ? m_services.records() : PipelineTraceDiagnosticRecordStore::shared().records();
    auto *watcher = new QFutureWatcher<Result<PipelineTraceDiagnosticExport>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const Result<PipelineTraceDiagnosticExport> result = watcher->result();
        watcher->deleteLater();
        if (result.ok()) {
            m_exportMessage = tr("Exported %1 diagnostic records.").arg(result.value().recordCount);
            revealOrShowPaths(m_services.reveal, m_services.dialogs, {result.value().jsonPath, result.value().csvPath});
        } else {
            qCCritical(lcSystemSettings).noquote() << "Failed to export pipeline diagnostics:" << result.error().code;
            m_exportMessage = tr("Couldn’t export diagnostics.");
        }
        m_exporting = false;
        sync();
        Q_EMIT exportFinished();
    });
    watcher->setFuture(QtConcurrent::run([records, folder] { return PipelineTraceDiagnosticExport::write(records, folder); }));
}

} // namespace qh

#include "moc_AIEnhancementSettingsPane.cpp"

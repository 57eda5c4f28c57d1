/*
 * Builds the settings page for AI text enhancement and keeps it in step with the services behind
 * it. The constructor decides once, from the services it is given, which rows exist; after that
 * sync() rewrites what they say and which of them show, from the services' state and the pane's
 * own progress flags and messages. Change signals lead back to sync(), directly or by way of a
 * keyring read. Slow work runs in coroutines or on a background pool, and its result touches the
 * pane only after a check that the pane still exists. Secrets go straight to their stores: the
 * pane's state records only whether one is stored.
 */
#include "ui/main/settings/AIEnhancementSettingsPane.h"
#include "ui/design/tokens/AppAppearance.h"

#include "ai/AiAvailability.h"
#include "ai/AiCertificateTrust.h"
#include "ai/AiLocalModels.h"
#include "ai/AiServerKeys.h"
#include "ai/AiServerProbe.h"
#include "ai/AiServerSettings.h"
#include "ai/AiServiceSupervisor.h"
#include "ai/EnhancementService.h"
#include "core/BackgroundPool.h"
#include "core/FileSizeText.h"
#include "dictation/recovery/FileManagerReveal.h"
#include "dictation/recovery/PipelineTraceDiagnostics.h"
#include "ai/SecretTokenProvider.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHMenuSelect.h"
#include "ui/design/controls/QHCountText.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/main/settings/CertificateFingerprintView.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/SettingsLogging.h"
#include "ui/main/settings/WritingContextSection.h"

#include <QApplication>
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

#include <algorithm>
#include <memory>

namespace qh {

namespace {

// The widest the server's model menu grows before a name is cut (its tooltip then says it whole).
constexpr int kLongestModelMenu = 360;

} // namespace

// The promise that audio stays here holds only while instant dictation is off, because that mode
// sends the voice as it is spoken. So the second sentence is dropped when it is in effect.
QString AIEnhancementSettingsPane::enhancementDetail(bool instantInEffect)
{
    return instantInEffect ? tr("Fixes punctuation, capitals, and filler words.")
                           : tr("Fixes punctuation, capitals, and filler words. Only the text is sent, never the audio.");
}

// A service that is missing leaves its rows out, and sync() tests row pointers such as
// m_instantRow, m_tokenRow and m_localRow before it uses them. A row added here under a condition
// needs the same test there.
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
    // Writes to the service only. The switch and the sentences that depend on it follow when
    // enabledChanged, connected further down, runs sync().
    m_enhancementRow->onToggled = [enhancement](bool on) {
        if (enhancement)
            enhancement->setEnabled(on);
    };
    section->addRow(m_enhancementRow);
    // Asked once, while the pane is built: the row isn't added later if an address turns up. The
    // handler below can use `enhancement` without a null check because the row exists only inside
    // this condition.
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

    // The two branches exclude each other: a pane has the local and server rows, or the access
    // token row. Each can build the certificate row, so it is made at most once.
    if (m_services.localModels && m_services.localService) {
        // The server rows need all three services. buildServerRows() sets m_where, and sync()
        // takes that pointer as the sign that they exist. They are added first so that the choice
        // of place stands above the local rows it hides.
        if (m_services.server && m_services.serverKeys && m_services.serverProbe)
            buildServerRows(section);
        // AI on this computer: what runs it, and a way to bring a model in.
        m_localWidgets.append(section->addDivider());
        m_localRow = new SettingsRow(tr("AI runs on this computer"));
        m_localRow->setObjectName(QStringLiteral("localModel"));
        m_importModel = new SettingsButton(tr("Import Model…"), QHButtonStyle::Variant::secondary, 164);
        m_importModel->setObjectName(QStringLiteral("importModel"));
        connect(m_importModel, &QAbstractButton::clicked, this, &AIEnhancementSettingsPane::chooseModelFile);
        m_localRow->setTrailing(m_importModel);
        section->addRow(m_localRow);
        // The catalogue: each model with its size, downloaded here or chosen.
        m_localWidgets.append(m_localRow);
        // Each model's divider and row also go into m_localWidgets, so syncServer() can hide the
        // whole catalogue when a server is chosen.
        for (const AiCatalogueModel &model : AiCatalogueModel::builtIns()) {
            m_localWidgets.append(section->addDivider());
            // The two buttons are filled in below, and the entry is copied into m_catalogueRows as
            // the last step of the loop. Appended any earlier, the copy would hold null buttons,
            // which syncCatalogue() dereferences.
            CatalogueRow entry{model, new SettingsRow(model.displayName), nullptr, nullptr};
            entry.row->setObjectName(QStringLiteral("model-") + model.name);
            entry.button = new SettingsButton(QString(), QHButtonStyle::Variant::secondary, 164);
            entry.button->setObjectName(QStringLiteral("modelAction-") + model.name);
            // The model is captured by value, so a later click doesn't depend on the loop's
            // reference.
            connect(entry.button, &QAbstractButton::clicked, this, [this, model] { catalogueAction(model); });
            // Cancel stands before Pause or Resume while the model downloads, as Remove stands
            // before Set on the key rows.
            entry.cancel = new SettingsButton(tr("Cancel"), QHButtonStyle::Variant::secondary, 100);
            entry.cancel->setObjectName(QStringLiteral("modelCancel-") + model.name);
            entry.cancel->setAccessibleName(tr("Cancel the download of %1").arg(model.displayName));
            entry.cancel->setVisible(false);
            connect(entry.cancel, &QAbstractButton::clicked, this,
                    [this] { m_services.localModels->cancelDownload(); });
            auto *buttons = new QWidget;
            auto *buttonRow = new QHBoxLayout(buttons);
            buttonRow->setContentsMargins(0, 0, 0, 0);
            buttonRow->setSpacing(8);
            buttonRow->addWidget(entry.cancel);
            buttonRow->addWidget(entry.button);
            entry.row->setControlWidth(SettingsControlWidth::fitting);
            entry.row->setTrailing(buttons);
            section->addRow(entry.row);
            m_localWidgets.append(entry.row);
            m_catalogueRows.append(entry);
        }
        // These three signals cover the model list, the progress of a download and the state of
        // the local service. Each reruns the whole of sync(), so none has to know which row it
        // affects.
        connect(m_services.localModels, &AiLocalModels::changed, this, &AIEnhancementSettingsPane::sync);
        connect(m_services.localModels, &AiLocalModels::downloadChanged, this, &AIEnhancementSettingsPane::sync);
        connect(m_services.localService, &AiServiceSupervisor::stateChanged, this, &AIEnhancementSettingsPane::sync);
    } else if (m_services.tokens) {
        section->addDivider();
        // secretRow() hands the two buttons back through its last two arguments, so the
        // connections below can only be made after this call.
        m_tokenRow = secretRow(tr("Access token"), QStringLiteral("accessToken"), tr("Set Token…"), QStringLiteral("Token"),
                               m_removeToken, m_setToken);
        connect(m_removeToken, &QAbstractButton::clicked, this, &AIEnhancementSettingsPane::removeToken);
        connect(m_setToken, &QAbstractButton::clicked, this, &AIEnhancementSettingsPane::askForToken);
        section->addRow(m_tokenRow);
        // storeToken() and removeToken() don't read the store again after a success. They leave
        // that to this connection, which updates m_tokenStored and the row.
        connect(m_services.tokens, &SecretTokenProvider::tokenChanged, this, &AIEnhancementSettingsPane::readTokenState);
        readTokenState();
        // A team's service with a certificate of its own: what it is checked against, and the ways in.
        if (m_services.certificates && enhancement && enhancement->resolvedProxyUrl())
            buildCertificateRow(section);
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
        // The section gets the current state here and later changes through the signal below,
        // because sync() doesn't touch it.
        auto *context = new WritingContextSection(*m_services.writingContext, enhancement && enhancement->isEnabled(),
                                                  m_services.applications, m_services.applicationInfo);
        context->setScreenReadsX11AppsOnly(m_services.screenTextX11AppsOnly);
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
    // Comes last, when all rows exist, and gives them their first text and visibility even if no
    // service signals a change.
    sync();
}

// Builds a row with a Remove and a Set button and returns the buttons through the two reference
// parameters, leaving connections to the caller. The object names come from `buttonsName`:
// "ServerKey" gives "removeServerKey" and "setServerKey". buildCertificateRow() uses the same row
// but gives both buttons other names and the first another text.
SettingsRow *AIEnhancementSettingsPane::secretRow(const QString &title, const QString &name, const QString &setTitle,
                                                 const QString &buttonsName, SettingsButton *&remove, SettingsButton *&set)
{
    auto *secret = new SettingsRow(title);
    secret->setObjectName(name);
    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    remove = new SettingsButton(tr("Remove"), QHButtonStyle::Variant::secondary, 100);
    remove->setObjectName(QStringLiteral("remove") + buttonsName);
    set = new SettingsButton(setTitle, QHButtonStyle::Variant::secondary, 164);
    set->setObjectName(QStringLiteral("set") + buttonsName);
    row->addWidget(remove);
    row->addWidget(set);
    secret->setControlWidth(SettingsControlWidth::fitting);
    secret->setTrailing(buttons);
    return secret;
}

// Works everything out afresh instead of tracking what changed, so any signal can be connected
// straight to it and calling it twice in a row does no harm. Code that changes a message or
// progress member has to call it for the change to show.
void AIEnhancementSettingsPane::sync()
{
    const EnhancementService *e = m_services.enhancement;
    const bool enabled = e && e->isEnabled();
    // Three things must hold: a service address, enhancement switched on, and the stored choice.
    // With the choice stored as on but enhancement off this is false, and the sentence about audio
    // stays as for ordinary dictation.
    const bool instantInEffect = e && e->resolvedProxyUrl() && enabled && e->instantDictationEnabled();
    const bool unreachable = m_availability && m_availability->isUnavailable();
    m_enhancementRow->setOn(enabled);
    // This can be true for the user's own server as well, when it runs on this computer. That is
    // why the chain below asks about `onServer` before it asks about `local` alone.
    const bool local = m_availability && m_availability->isOnThisComputer();
    const bool onServer = m_services.server && m_services.server->usesServer();
    const QString serverHost = onServer ? m_services.server->host() : QString();
    // Where the text goes, said for the server the user chose (a server on this computer too).
    QString detail;
    // The first match wins. A missing host comes first because the other server sentences name the
    // host, and `unreachable` comes before `local` so that a server on this computer which can't
    // be used yet isn't described as working.
    if (onServer && serverHost.isEmpty())
        detail = tr(
            "Fixes punctuation, capitals, and filler words with your server once its address and model are set. Until "
            "then nothing is sent.");
    else if (onServer && unreachable)
        detail = tr("Fixes punctuation, capitals, and filler words with your server %1 once it can be used. Until then "
                    "nothing is "
                    "sent.")
                     .arg(serverHost);
    else if (onServer && local)
        detail = tr("Fixes punctuation, capitals, and filler words with your server at %1, on this computer.")
                     .arg(serverHost);
    else if (onServer)
        detail = tr("Fixes punctuation, capitals, and filler words with your server at %1. Only the text is sent, "
                    "never the audio.")
                     .arg(serverHost);
    else if (local)
        // On this computer nothing is ever sent: without a ready model there is only nothing to run.
        detail = unreachable
            ? tr("Fixes punctuation, capitals, and filler words on this computer once its AI model is ready.")
            : tr("Fixes punctuation, capitals, and filler words on this computer.");
    else
        detail = unreachable
            ? tr("Fixes punctuation, capitals, and filler words once the AI service can be reached. Until then "
                 "nothing is sent.")
            : enhancementDetail(instantInEffect);
    m_enhancementRow->setDetail(detail);
    // One row carries two messages: why AI is unavailable, or which server it runs on and whether
    // that has answered. When neither applies, as with a working model on this computer, the row
    // and its divider are hidden.
    if (m_unavailableRow) {
        // Until a request fails, the user's server is named with whether it has answered yet.
        const bool serverStatus = onServer && !serverHost.isEmpty() && !unreachable
            && m_availability->state() != AiAvailability::State::checking;
        if (unreachable) {
            m_unavailableRow->setTitle(tr("AI features are unavailable"));
            m_unavailableRow->setDetail(m_availability->reason(AiAvailability::Place::aiSettings));
        } else if (serverStatus) {
            m_unavailableRow->setTitle(tr("AI runs on your server"));
            m_unavailableRow->setDetail(m_availability->serverReached()
                                            ? tr("What AI reads goes to %1, which answered.").arg(serverHost)
                                            : tr("What AI reads goes to %1. It hasn’t been reached yet: that happens "
                                                 "when a feature first needs it, or "
                                                 "with Test below.")
                                                  .arg(serverHost));
        }
        m_unavailableRow->setVisible(unreachable || serverStatus);
        if (m_unavailableDivider)
            m_unavailableDivider->setVisible(unreachable || serverStatus);
    }
    if (m_instantRow) {
        // `enabled` is true only when there is a service, so `e` isn't read while null. The switch
        // shows off while enhancement is off, even if the stored choice is on.
        m_instantRow->setOn(enabled && e->instantDictationEnabled());
        m_instantRow->setEnabled(enabled);
    }
    if (m_tokenRow) {
        const bool available = m_services.tokens->isStoreAvailable();
        QString detail;
        // The first match wins: a missing keyring hides an earlier failure, and a failure hides
        // the stored state until a write succeeds. m_tokenStored is empty until the keyring has
        // answered, so it is tested before it is dereferenced.
        if (!available)
            detail = tr("No keyring is running, so a token can’t be stored. Start your desktop’s keyring, then set the token.");
        else if (!m_tokenFailure.isEmpty())
            detail = m_tokenFailure;
        else if (!m_tokenStored)
            detail = tr("Checking your keyring…");
        else
            detail = *m_tokenStored ? tr("A token is stored in your keyring.") : tr("No token is stored.");
        m_tokenRow->setDetail(detail);
        // Looked for again on Set Token…: a keyring started since counts without a restart.
        m_setToken->setEnabled(true);
        // An unanswered read counts as no token here, so Remove appears only once a token is known
        // to be stored.
        m_removeToken->setVisible(available && m_tokenStored.value_or(false));
    }
    if (m_certificateRow)
        syncCertificate();
    // The row is built only when both the local models and the local service are given, so neither
    // is checked for null in this block.
    if (m_localRow) {
        QString state;
        switch (m_services.localService->state()) {
        case AiServiceSupervisor::State::stopped: state = tr("Starts when a feature asks for it."); break;
        case AiServiceSupervisor::State::starting:
        case AiServiceSupervisor::State::loading: state = tr("Starting…"); break;
        case AiServiceSupervisor::State::ready: state = tr("Running."); break;
        case AiServiceSupervisor::State::failed: state = m_services.localService->failureReason(); break;
        }
        // The current model is known by its full path and a catalogue entry by its file name, so
        // only the last part of the path is compared: "/data/models/a.gguf" matches an entry whose
        // file is "a.gguf". An imported file with the same name as an entry therefore counts as
        // listed.
        const auto model = m_services.localModels->current();
        // A model of the list below is named there, marked In Use; an imported one only here.
        const bool listed = model
            && std::any_of(AiCatalogueModel::builtIns().begin(), AiCatalogueModel::builtIns().end(),
                           [&](const AiCatalogueModel &entry) {
                               return QFileInfo(model->path).fileName() == entry.file;
                           });
        // The service's state is part of the sentence only when there is a model. Without one the
        // row says how to get a model instead of "Starts when a feature asks for it."
        QString detail = listed
            ? tr("The model in use is marked below. Nothing you write leaves this computer. %1").arg(state)
            : model ? localModelDetail(model->name, model->bytes, state)
                    : tr("No model yet. Download one below or import a GGUF instruct model; nothing you write leaves "
                         "this computer.");
        // A running import replaces the sentence. The message of a failed one is put in front of
        // it, so the row still says which model is in use.
        if (m_importing)
            detail = tr("Importing the model…");
        else if (!m_importMessage.isEmpty())
            detail = m_importMessage + QLatin1Char(' ') + detail;
        m_localRow->setDetail(detail);
        m_importModel->setEnabled(!m_importing);
        m_importModel->setLoading(m_importing);
        syncCatalogue();
    }
    // Runs after the local rows are filled because it decides whether they are shown at all.
    if (m_where)
        syncServer();
    if (m_diagnosticsRow) {
        // The outcome of the last export stands in for the explanation until the next export
        // resets it.
        m_diagnosticsRow->setDetail(m_exportMessage.value_or(
            tr("Exports local timing records only. Transcript text, prompt text, generated text, safety identifiers, and "
               "secrets are not included.")));
        m_export->setEnabled(!m_exporting);
        m_export->setLoading(m_exporting);
    }
}

QString AIEnhancementSettingsPane::localModelDetail(const QString &name, qint64 bytes, const QString &state)
{
    const QString size = fileSizeText(bytes);
    // All three values go into one arg() call, which fills the places together. In chained calls a
    // model name that contains "%2" would have part of itself replaced by the size.
    return tr("%1 (%2). Nothing you write leaves this computer. %3").arg(name, size, state);
}

// Puts each catalogue row into one of three states: downloading (Cancel with Pause or Resume),
// downloaded (Use, or a disabled In Use) or not here (Download). The button's text is for display
// only. catalogueAction() works the state out again on a click, so a new state has to be added in
// both places.
void AIEnhancementSettingsPane::syncCatalogue()
{
    AiLocalModels *models = m_services.localModels;
    const auto &download = models->currentDownload();
    const auto chosen = models->current();
    const QLocale locale;
    for (const CatalogueRow &entry : std::as_const(m_catalogueRows)) {
        const AiCatalogueModel &model = entry.model;
        const QString size = fileSizeText(model.bytes, locale);
        QString detail = tr("%1. %2").arg(size, model.summary);
        QString action;
        bool enabled = true;
        const bool downloading = download && download->name == model.name;
        entry.cancel->setVisible(downloading);
        if (downloading) {
            // Multiplying before dividing keeps the fraction: 1500 of 6000 gives 150000 / 6000 =
            // 25. The result is cut, not rounded, so 999 of 1000 shows 99. A total that isn't
            // known yet shows 0 instead of dividing by zero.
            const int percent = download->total > 0 ? int(download->done * 100 / download->total) : 0;
            detail = download->paused ? tr("Paused at %1%.").arg(percent) : tr("Downloading… %1% of %2.").arg(percent).arg(size);
            action = download->paused ? tr("Resume") : tr("Pause");
        } else if (models->isDownloaded(model)) {
            const bool inUse = chosen && QFileInfo(chosen->path).fileName() == model.file;
            action = inUse ? tr("In Use") : tr("Use");
            enabled = !inUse;
        } else {
            action = tr("Download");
            // Another model's running download blocks this button, but a paused one doesn't: with
            // one model paused at 40%, Download on a different row can still be pressed.
            enabled = models->canDownload() && !(download && !download->paused);
            // The failure text doesn't say which model it belongs to. m_lastDownload, set when a
            // download is started from this pane, picks the row that shows it. The other rows keep
            // their size and summary.
            if (!download && !models->downloadFailure().isEmpty() && m_lastDownload == model.name)
                detail = models->downloadFailure();
        }
        entry.row->setDetail(detail);
        entry.button->setText(action);
        entry.button->setEnabled(enabled);
    }
}

// Reads the state at the time of the click: a running download of this model is paused, and a
// model already here is chosen. Everything else goes to download(), so Resume takes the same path
// as Download, because a paused download passes the first test.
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
    // Set before the download starts, so that a failure reported at once already finds its row.
    m_lastDownload = model.name;
    // The models object outlives the pane; its signals carry the outcome to the rows.
    [](AiLocalModels *models, AiCatalogueModel model) -> QCoro::Task<void> {
        // The lambda captures nothing and takes its values as parameters. Parameters are copied
        // into the coroutine's frame, while captures would stay in the temporary lambda and be
        // gone once the coroutine had been suspended. The other coroutines in this pane are
        // written the same way and need to stay so.
        auto task = models->download(std::move(model));
        (void)co_await std::move(task);
    }(models, model);
}

void AIEnhancementSettingsPane::chooseModelFile()
{
    QFileDialog dialog(this, tr("Import Model"), QDir::homePath(), tr("GGUF models (*.gguf)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    AppAppearances::prepareDialog(dialog);
    // exec() waits in an event loop of its own until the dialog closes. Cancelling leaves the pane
    // as it was.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        importModel(dialog.selectedFiles().constFirst());
}

void AIEnhancementSettingsPane::importModel(const QString &path)
{
    // One import at a time: a second call while one runs is dropped, and no importFinished signal
    // is sent for it.
    if (!m_services.localModels || m_importing)
        return;
    m_importing = true;
    m_importMessage.clear();
    sync();
    QPointer<AIEnhancementSettingsPane> self(this);
    [](QPointer<AIEnhancementSettingsPane> self, AiLocalModels *models, QString path) -> QCoro::Task<void> {
        auto importing = models->importModel(path);
        // The pane can be destroyed during this wait. `self` is then null, and only the pane's own
        // update is skipped.
        const auto imported = co_await std::move(importing);
        if (!self)
            co_return;
        self->m_importing = false;
        self->m_importMessage = imported ? QString() : imported.error().message;
        self->sync();
        // Sent after sync(), so a listener finds the row with its final text.
        Q_EMIT self->importFinished();
    }(self, m_services.localModels, path);
}

// Without a keyring it returns early, leaves m_tokenStored as it was and sends no signal. sync()
// asks about the keyring itself and says that none is running.
void AIEnhancementSettingsPane::readTokenState()
{
    if (!m_services.tokens || !m_services.tokens->isStoreAvailable())
        return;
    // Capturing `this` plainly is enough because readSecret() runs the callback only while the
    // pane exists.
    readSecret(m_services.tokens, [this](bool stored) {
        m_tokenStored = stored;
        sync();
        Q_EMIT tokenStateChanged();
    });
}

void AIEnhancementSettingsPane::readSecret(SecretTokenProvider *store, std::function<void(bool)> done)
{
    [](QPointer<AIEnhancementSettingsPane> self, SecretTokenProvider *store, std::function<void(bool)> done) -> QCoro::Task<void> {
        auto read = store->hasToken();
        const bool stored = co_await std::move(read);
        if (self)
            done(stored);
    }(this, store, std::move(done));
}

// An empty optional removes the secret, and a value stores it. An empty string is still a value
// and would be passed on to the store, so storeToken() turns it away before it gets here.
void AIEnhancementSettingsPane::writeSecret(SecretTokenProvider *store, std::optional<QString> value, std::function<void(bool)> done)
{
    // The store outlives the pane; `done` runs only while the pane is there.
    [](QPointer<AIEnhancementSettingsPane> self, SecretTokenProvider *store, std::optional<QString> value,
       std::function<void(bool)> done) -> QCoro::Task<void> {
        bool written = false;
        if (value) {
            auto write = store->setToken(std::move(*value));
            written = co_await std::move(write);
        } else {
            auto clear = store->removeToken();
            written = co_await std::move(clear);
        }
        // `done` usually captures the pane as a plain pointer, so this check has to stay between
        // the wait and the call.
        if (self)
            done(written);
    }(this, store, std::move(value), std::move(done));
}

void AIEnhancementSettingsPane::askForToken()
{
    if (!m_services.tokens)
        return;
    // No dialog is opened when there is nowhere to keep a token. sync() updates the row, which
    // then says that no keyring is running.
    if (!m_services.tokens->isStoreAvailable()) {
        sync();
        return;
    }
    // Still empty if the keyring wasn't there when the pane opened, because readTokenState() then
    // returned without reading. The read happens now, so the row knows about a token stored
    // earlier.
    if (!m_tokenStored)
        readTokenState();
    askForSecret(tr("Access token"),
                 tr("Paste the access token of your AI service account. It is kept in your keyring, not in the settings."),
                 tr("Access token"), tr("Token"), [this](QString token) { storeToken(token); });
}

// Shared by the access token and the server's API key. `store` runs on Save only, with the trimmed
// text, and only while the pane exists. Cancel and a missing dialog centre leave everything
// unchanged.
void AIEnhancementSettingsPane::askForSecret(const QString &title, const QString &message, const QString &label,
                                             const QString &placeholder, std::function<void(QString)> store)
{
    if (!m_services.dialogs)
        return;
    // The field lives in the dialog; what it holds is read once, on Save, and never kept here.
    auto field = std::make_shared<QPointer<QHTextField>>();
    QHDialogCenter::Dialog dialog;
    dialog.title = title;
    dialog.message = message;
    dialog.showsCloseButton = true;
    dialog.width = 464;
    // The field is created only when the dialog asks for its content, so its address isn't known
    // while the actions are being set up. The shared box links the two: it is filled here and read
    // by Save. The QPointer inside becomes null if the field is destroyed, and Save then passes an
    // empty text.
    dialog.content = [field, label, placeholder](QWidget *parent) -> QWidget * {
        auto *input = new QHTextField(label, placeholder, parent);
        input->setObjectName(QStringLiteral("tokenField"));
        // The editor sits inside the control, so it is looked up there. Password mode keeps the
        // secret from being read off the screen.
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
    // An empty field stores nothing; `store` says so.
    save.perform = [self, field, store = std::move(store)] {
        // Trimming takes off what often comes along with a paste: " abc\n" is stored as "abc", and
        // a field with only spaces counts as empty.
        const QString token = *field ? (*field)->text().trimmed() : QString();
        if (self)
            store(token);
    };
    dialog.actions = {cancel, save};
    m_services.dialogs->present(std::move(dialog));
}

void AIEnhancementSettingsPane::storeToken(const QString &token)
{
    if (!m_services.tokens)
        return;
    // Saving an empty field isn't a way to remove a token: what is in the keyring stays, and the
    // row says that nothing was stored. The signal is sent so that a listener waiting for an
    // outcome gets one here too.
    if (token.isEmpty()) {
        m_tokenFailure = tr("Nothing was typed, so no token was stored.");
        sync();
        Q_EMIT tokenStateChanged();
        return;
    }
    writeSecret(m_services.tokens, token, [this](bool written) {
        m_tokenFailure = written ? QString() : tr("Couldn’t store the token in your keyring. Try again.");
        sync();
        // Sent here on failure only. After a success readTokenState(), connected to the store's
        // tokenChanged, sends it once the new state has been read, so a listener doesn't see the
        // old one.
        if (!written)
            Q_EMIT tokenStateChanged();
    });
}

void AIEnhancementSettingsPane::removeToken()
{
    if (!m_services.tokens)
        return;
    // The empty optional selects removal in writeSecret(). The outcome is handled as in
    // storeToken(): a success clears an older failure message, and a failure sets one and sends
    // the signal here.
    writeSecret(m_services.tokens, std::nullopt, [this](bool cleared) {
        m_tokenFailure = cleared ? QString() : tr("Couldn’t remove the token from your keyring. Try again.");
        sync();
        if (!cleared)
            Q_EMIT tokenStateChanged();
    });
}

// Finds the address whose certificate the row is about: the AI service's own address if there is
// one, else the user's server if that is chosen. Without a host, or with plain http, there is no
// certificate to speak of and the result is empty, which makes syncCertificate() hide the row.
std::optional<QUrl> AIEnhancementSettingsPane::certificateUrl() const
{
    const EnhancementService *e = m_services.enhancement;
    std::optional<QUrl> url;
    if (e && e->resolvedProxyUrl())
        url = *e->resolvedProxyUrl();
    else if (m_services.server && m_services.server->usesServer())
        url = m_services.server->baseUrl();
    if (!url || url->host().isEmpty() || url->scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return url;
}

void AIEnhancementSettingsPane::buildCertificateRow(SettingsSection *section)
{
    m_certificateDivider = section->addDivider();
    m_certificateRow = secretRow(tr("Server certificate"), QStringLiteral("aiCertificate"), tr("CA File…"),
                                 QStringLiteral("Certificate"), m_trustCertificate, m_chooseAuthority);
    // secretRow() made a Remove and a Set button. Here the first becomes Trust… and the second CA
    // File…, so the text and object names it gave them are replaced.
    m_trustCertificate->setText(tr("Trust…"));
    m_trustCertificate->setObjectName(QStringLiteral("trustCertificate"));
    m_chooseAuthority->setObjectName(QStringLiteral("chooseAuthorityFile"));
    // Beside CA File… while a CA file, or a certificate the user trusted, is in use and nothing
    // asks to be trusted: takes the file away, else the trust.
    m_clearAuthority = new SettingsButton(tr("Remove"), QHButtonStyle::Variant::secondary, 100);
    m_clearAuthority->setObjectName(QStringLiteral("clearAuthorityFile"));
    // Inserted at the index of CA File…, which moves that button to the right. With Trust… at 0
    // and CA File… at 1 the new button lands at 1, so the order becomes Trust…, Remove, CA File….
    if (auto *buttons = qobject_cast<QHBoxLayout *>(m_chooseAuthority->parentWidget()->layout()))
        buttons->insertWidget(buttons->indexOf(m_chooseAuthority), m_clearAuthority);
    m_fingerprint = new CertificateFingerprintView;
    m_certificateRow->setDetailView(m_fingerprint);
    connect(m_trustCertificate, &QAbstractButton::clicked, this, &AIEnhancementSettingsPane::trustCertificate);
    connect(m_chooseAuthority, &QAbstractButton::clicked, this, &AIEnhancementSettingsPane::chooseAuthorityFile);
    connect(m_clearAuthority, &QAbstractButton::clicked, this, &AIEnhancementSettingsPane::clearAuthorityFile);
    section->addRow(m_certificateRow);
    connect(m_services.certificates, &AiCertificateTrust::changed, this, &AIEnhancementSettingsPane::sync);
    connect(m_services.certificates, &AiCertificateTrust::trustChanged, this, [this] {
        // What the user's server showed before may be let in now: asked again.
        if (m_services.server && m_services.server->usesServer()) {
            // The last check was made under the old trust, so its outcome is dropped before the
            // server is asked again.
            m_testMessage.clear();
            listServerModels();
        }
    });
}

void AIEnhancementSettingsPane::syncCertificate()
{
    const std::optional<QUrl> url = certificateUrl();
    m_certificateRow->setVisible(url.has_value());
    m_certificateDivider->setVisible(url.has_value());
    if (!url)
        return;
    const QString host = url->host();
    const QString origin = AiServerSettings::originOf(*url);
    const auto problem = m_services.certificates->problem(origin);
    const QString file = m_services.certificates->authorityFile();
    const QList<QByteArray> trusted = m_services.certificates->trustedFor(origin);
    // A certificate to compare shows its fingerprint under a sentence of its own; the rest is
    // said in a sentence.
    std::optional<QString> detail;
    QString lead;
    QByteArray shown;
    // A refusal comes before the description of how certificates are checked, so it is shown even
    // while a CA file is in use. Branches with a certificate to compare fill `lead` and `shown`,
    // the others fill `detail`, and exactly one of the two forms is used.
    if (problem && problem->trustable) {
        lead = tr("Not trusted yet. Trust it only if its SHA-256 fingerprint is the one your team gave you, or choose "
                  "your team’s CA file.");
        shown = problem->sha256;
    } else if (problem) {
        detail = tr("%1 can’t be reached safely: %2. Trusting it wouldn’t help; its certificate needs fixing.").arg(host, problem->reason);
    } else if (!file.isEmpty()) {
        detail = tr("Certificates are also checked against the authorities in %1.").arg(file);
    } else if (!trusted.isEmpty()) {
        lead = tr("You trusted the certificate of %1 with this SHA-256 fingerprint.").arg(host);
        // More than one certificate can be trusted for an address. The last in the list is the one
        // shown.
        shown = trusted.constLast();
    } else {
        detail = tr("Checked against this computer’s authorities. If your team runs its own, choose its CA file.");
    }
    // The message of a CA file that couldn't be used goes in front of whichever form was chosen,
    // so it doesn't hide the current state.
    if (!m_certificateMessage.isEmpty()) {
        if (detail)
            detail = m_certificateMessage + QLatin1Char(' ') + *detail;
        else
            lead = m_certificateMessage + QLatin1Char(' ') + lead;
    }
    // Both forms are written each time. The one not in use is passed on empty, so nothing from an
    // earlier state stays behind: a fingerprint goes away once the row turns to a plain sentence.
    m_fingerprint->setContent(lead, shown);
    m_certificateRow->setDetail(detail);
    // The warning belongs to a refusal, not to a file that is simply in use.
    if (problem)
        m_certificateRow->setIcon(QHIconName::triangleAlert, QHColor::warning);
    else
        m_certificateRow->setIcon(std::nullopt);
    m_trustCertificate->setVisible(problem && problem->trustable);
    // Trust… and Remove don't appear together. If a CA file is in use and the server still shows a
    // certificate that could be trusted, only Trust… is offered. If the problem can't be solved by
    // trusting, Remove stays so that the file can be taken away.
    m_clearAuthority->setVisible((!file.isEmpty() || !trusted.isEmpty()) && !(problem && problem->trustable));
    // The CA file is named first because clearAuthorityFile() removes it first. The two have to
    // agree, or a screen reader would announce something other than what the button does.
    m_clearAuthority->setAccessibleName(!file.isEmpty() ? tr("Remove the CA file") : tr("Forget the trusted certificate"));
}

void AIEnhancementSettingsPane::trustCertificate()
{
    const std::optional<QUrl> certificate = certificateUrl();
    if (!m_services.certificates || !m_services.dialogs || !certificate)
        return;
    const QUrl url = *certificate;
    const QString origin = AiServerSettings::originOf(url);
    const auto problem = m_services.certificates->problem(origin);
    // Asked again on the click, because the problem may have gone since the row was last drawn.
    if (!problem || !problem->trustable)
        return;
    // The very certificate that was shown, for this origin only.
    const QByteArray digest = problem->sha256;
    // The dialog's action needs only the trust store, the origin and the digest, so it doesn't
    // hold the pane and works after the pane has gone. The QPointer covers the store itself going
    // away.
    QPointer<AiCertificateTrust> certificates(m_services.certificates);
    QHDialogCenter::Dialog dialog = QHDialogCenter::Dialog::confirmation(
        tr("Trust this certificate?"),
        tr("Quillhaven will accept this certificate from %1 from now on. Compare its SHA-256 fingerprint with the one your "
           "team gave you: a different one could be someone else’s, reading what you send.")
            .arg(url.host()),
        tr("Cancel"), tr("Trust Certificate"), QHDialogCenter::Action::Role::Primary, [certificates, origin, digest] {
            if (certificates)
                certificates->trust(origin, digest);
        });
    // The fingerprint on lines of its own between the question and its buttons.
    dialog.content = [digest](QWidget *parent) -> QWidget * {
        auto *fingerprint = new CertificateFingerprintView(parent);
        fingerprint->setContent(QString(), digest);
        return fingerprint;
    };
    dialog.showsCloseButton = true;
    m_services.dialogs->present(std::move(dialog));
}

void AIEnhancementSettingsPane::chooseAuthorityFile()
{
    QFileDialog dialog(this, tr("Choose CA File"), QDir::homePath(), tr("Certificates (*.pem *.crt *.cer);;All files (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    AppAppearances::prepareDialog(dialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        useAuthorityFile(dialog.selectedFiles().constFirst());
}

void AIEnhancementSettingsPane::useAuthorityFile(const QString &path)
{
    if (!m_services.certificates)
        return;
    // A file that can't be used leaves a message, which syncCertificate() puts before the row's
    // usual sentence. A later file that works clears it.
    const Result<int> used = m_services.certificates->setAuthorityFile(path);
    m_certificateMessage = used ? QString() : used.error().message;
    sync();
    // Other authorities can change whether the service is reachable, so availability is looked at
    // again, but only when the file was really taken over.
    if (used && m_availability)
        m_availability->refresh();
}

void AIEnhancementSettingsPane::clearAuthorityFile()
{
    const std::optional<QUrl> url = certificateUrl();
    if (!m_services.certificates || !url)
        return;
    m_certificateMessage.clear();
    // Undoes one thing at a time. With both a CA file and a trusted certificate, the first call
    // takes the file away and leaves the trust, and the next one forgets the certificate. Only
    // trust for the current address is forgotten.
    if (!m_services.certificates->authorityFile().isEmpty())
        m_services.certificates->clearAuthorityFile();
    else
        m_services.certificates->forget(AiServerSettings::originOf(*url));
    sync();
}

// Adds the rows for running AI on the user's own server. Those that show whenever a server is
// chosen go into m_serverWidgets and are switched together by syncServer(). The rows for plain
// http and for the certificate have conditions of their own and are left out of that list.
void AIEnhancementSettingsPane::buildServerRows(SettingsSection *section)
{
    AiServerSettings *server = m_services.server;
    section->addDivider();
    auto *where = new SettingsRow(tr("Where AI runs"));
    where->setObjectName(QStringLiteral("aiWhere"));
    m_where = new QHMenuSelect(tr("Where AI runs"),
                               {{QStringLiteral("thisComputer"), tr("This Computer"), {}}, {QStringLiteral("server"), tr("Your Server"), {}}},
                               164, std::nullopt, QHPopoverAlignment::Trailing);
    m_where->setObjectName(QStringLiteral("aiWhereSelect"));
    // m_serverModels is created further down in this function. The handler reads it only when a
    // choice is made, which is after the rows have been built.
    connect(m_where, &QHMenuSelect::selectionChosen, this, [this, server](const QVariant &value) {
        const bool toServer = value.toString() == QLatin1String("server");
        server->setWhere(toServer ? AiServerSettings::Where::server : AiServerSettings::Where::thisComputer);
        // An address given before: its models are listed for the pick.
        if (toServer && m_serverModels->options().isEmpty())
            listServerModels();
    });
    where->setTrailing(m_where);
    section->addRow(where);

    // The address, with the field beneath its row.
    m_serverWidgets.append(section->addDivider());
    m_serverRow = new SettingsRow(tr("Server address"));
    m_serverRow->setObjectName(QStringLiteral("aiServer"));
    m_serverAddress = new QHTextField(tr("Server address"), tr("For example: https://ai.example.com/v1"));
    m_serverAddress->setObjectName(QStringLiteral("aiServerAddress"));
    // The field is filled here and after a commit, not by syncServer(). A sync() that runs while
    // the user is typing therefore doesn't overwrite the text.
    m_serverAddress->setText(server->baseUrl().toString());
    QWidget *addressBlock = fieldBlock(m_serverRow, m_serverAddress, &AIEnhancementSettingsPane::commitServerAddress);
    section->addRow(addressBlock);
    // The whole block goes into the list, not just the row, so that the field beneath is hidden
    // with it.
    m_serverWidgets.append(addressBlock);

    // Plain http to another computer: said plainly, and nothing is sent before it is confirmed.
    m_insecureDivider = section->addDivider();
    m_insecureRow = new SettingsRow(tr("Unencrypted connection"));
    m_insecureRow->setObjectName(QStringLiteral("aiServerInsecure"));
    m_insecureRow->setIcon(QHIconName::triangleAlert, QHColor::warning);
    m_confirmInsecure = new SettingsButton(tr("Allow…"), QHButtonStyle::Variant::secondary, 100);
    m_confirmInsecure->setObjectName(QStringLiteral("aiServerConfirmInsecure"));
    connect(m_confirmInsecure, &QAbstractButton::clicked, this, &AIEnhancementSettingsPane::confirmInsecureHttp);
    m_insecureRow->setTrailing(m_confirmInsecure);
    section->addRow(m_insecureRow);

    // Over https, the server's certificate: shown with the address it belongs to.
    if (m_services.certificates)
        buildCertificateRow(section);

    // The model: picked from the server's list, or typed.
    m_serverWidgets.append(section->addDivider());
    m_serverModelRow = new SettingsRow(tr("Model"));
    m_serverModelRow->setObjectName(QStringLiteral("aiServerModelRow"));
    // As wide as the longest name the server lists: a model's name is cut only past what the row
    // can give it, and then said whole in the tooltip.
    m_serverModels = new QHMenuSelect(tr("The server’s models"), {}, std::nullopt, std::nullopt, QHPopoverAlignment::Trailing);
    m_serverModels->setObjectName(QStringLiteral("aiServerModels"));
    m_serverModels->setMinimumWidth(int(minimumControlWidth(SettingsControlWidth::standard)));
    m_serverModels->setMaximumWidth(kLongestModelMenu);
    // A picked name is put into the text field and committed from there. Picked and typed names
    // thus reach the settings by the same path, and the field holds the right name if it is shown
    // later.
    connect(m_serverModels, &QHMenuSelect::selectionChosen, this, [this](const QVariant &value) {
        m_serverModel->setText(value.toString());
        commitServerModel();
    });
    m_serverModelRow->setTrailing(m_serverModels);
    m_serverModel = new QHTextField(tr("Model name"), tr("For example: qwen2.5:7b-instruct"));
    m_serverModel->setObjectName(QStringLiteral("aiServerModel"));
    m_serverModel->setText(server->model());
    QWidget *modelBlock = fieldBlock(m_serverModelRow, m_serverModel, &AIEnhancementSettingsPane::commitServerModel);
    section->addRow(modelBlock);
    m_serverWidgets.append(modelBlock);

    // The key, in the keyring only; shown as stored or not.
    m_serverWidgets.append(section->addDivider());
    m_serverKeyRow = secretRow(tr("API key"), QStringLiteral("aiServerKey"), tr("Set Key…"), QStringLiteral("ServerKey"),
                               m_removeServerKey, m_setServerKey);
    connect(m_removeServerKey, &QAbstractButton::clicked, this, &AIEnhancementSettingsPane::removeServerKey);
    connect(m_setServerKey, &QAbstractButton::clicked, this, &AIEnhancementSettingsPane::askForServerKey);
    section->addRow(m_serverKeyRow);
    m_serverWidgets.append(m_serverKeyRow);

    m_serverWidgets.append(section->addDivider());
    m_serverTestRow = new SettingsRow(tr("Check the server"));
    m_serverTestRow->setObjectName(QStringLiteral("aiServerTest"));
    m_testServer = new SettingsButton(tr("Test"), QHButtonStyle::Variant::secondary, 164);
    m_testServer->setObjectName(QStringLiteral("testServer"));
    connect(m_testServer, &QAbstractButton::clicked, this, &AIEnhancementSettingsPane::testServer);
    m_serverTestRow->setTrailing(m_testServer);
    section->addRow(m_serverTestRow);
    m_serverWidgets.append(m_serverTestRow);

    connect(server, &AiServerSettings::changed, this, [this] {
        // Another origin has a key of its own, or none, and what went wrong with the last one's
        // is not its own.
        if (m_services.server->origin() != m_serverKeyOrigin) {
            m_serverKeyFailure.clear();
            readServerKeyState();
        }
        sync();
    });
    // storeServerKey() and removeServerKey() rely on this after a success: they don't read the new
    // state themselves.
    connect(m_services.serverKeys, &AiServerKeys::keyChanged, this, &AIEnhancementSettingsPane::readServerKeyState);
    // A keyring started since: the key it holds is read and the server's models listed with it.
    connect(m_services.serverKeys, &AiServerKeys::storeAppeared, this, [this] {
        readServerKeyState();
        if (m_services.server->usesServer())
            listServerModels();
    });
    // readServerKeyState() calls sync() at once, and through it syncServer(), which uses all the
    // server rows. So this has to stay at the end of the function. The local rows are built after
    // it returns and get their state from the constructor's last sync().
    readServerKeyState();
    if (server->usesServer())
        listServerModels();
}

// Stacks a field under its row and ties both ways of finishing an edit to `commit`. One edit can
// trigger it twice, first by Return and then by leaving the field, so a commit function has to do
// nothing when the value hasn't changed. Both of the present ones return early in that case.
QWidget *AIEnhancementSettingsPane::fieldBlock(SettingsRow *row, QHTextField *field, void (AIEnhancementSettingsPane::*commit)())
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(row);
    column->addWidget(field);
    // Return, or leaving the field, keeps what was typed.
    connect(field, &QHTextField::submitted, this, commit);
    connect(field, &QHTextField::focusChanged, this, [this, commit](bool focused) {
        if (!focused)
            (this->*commit)();
    });
    return block;
}

void AIEnhancementSettingsPane::syncServer()
{
    const AiServerSettings *server = m_services.server;
    const bool onServer = server->usesServer();
    m_where->setSelection(onServer ? QStringLiteral("server") : QStringLiteral("thisComputer"));
    // The two lists are opposites: choosing a server hides the model import and the catalogue and
    // shows the address, model, key and test rows. The lines below then decide about single
    // widgets inside those blocks.
    for (QWidget *widget : std::as_const(m_localWidgets))
        widget->setVisible(!onServer);
    for (QWidget *widget : std::as_const(m_serverWidgets))
        widget->setVisible(onServer);
    const QString host = server->host();
    const bool insecure = onServer && server->isInsecure();
    m_insecureRow->setVisible(insecure);
    m_insecureDivider->setVisible(insecure);
    if (insecure) {
        m_insecureRow->setDetail(server->insecureHttpConfirmed()
                                     ? tr("You allowed plain http to %1: your text travels to it unencrypted.").arg(host)
                                     : tr("Plain http would send your text to %1 unencrypted, readable on the way. Nothing is sent "
                                          "there until you allow it; an https address needs no permission.")
                                           .arg(host));
        // Only the button goes once plain http has been allowed. The row stays for as long as the
        // connection is unencrypted and says so.
        m_confirmInsecure->setVisible(!server->insecureHttpConfirmed());
    }
    // The first match wins. A server on this computer is described as such before plain http is
    // considered, because what it reads stays here. The last sentence is left for a server
    // elsewhere that may be used as it is.
    if (!server->baseUrl().isValid() || host.isEmpty())
        m_serverRow->setDetail(tr("Any OpenAI-compatible server: Ollama, llama.cpp, LM Studio, vLLM, LocalAI or a hosted API."));
    else if (server->isOnThisComputer())
        m_serverRow->setDetail(tr("A server on this computer: what AI reads stays on it."));
    else if (server->needsConfirmation())
        m_serverRow->setDetail(tr("Nothing goes to %1 until you allow plain http below.").arg(host));
    else
        m_serverRow->setDetail(tr("What AI reads (dictations, meeting transcripts, notes) goes to %1.").arg(host));

    // The model is picked from the server's list when it gives one, and typed only when it gives
    // none, or when the name kept is not among them: one control, never two of one value.
    const qsizetype listed = m_serverModels->options().size();
    // The names must match exactly. With an empty list this is false, so the sentences for `listed
    // == 0` have to come before those for a name that isn't listed.
    const bool modelListed = std::any_of(m_serverModels->options().begin(), m_serverModels->options().end(),
                                         [&](const QHMenuSelect::Option &option) { return option.value.toString() == server->model(); });
    QString modelDetail;
    // Progress and errors come before the list itself. With five models and a stored name that
    // isn't one of them, the row says the name isn't among them. With no name stored it says "Pick
    // one of the server's 5 models", and with a listed name "One of the server's 5 models".
    if (m_listing)
        modelDetail = tr("Listing the server’s models…");
    else if (!m_modelsMessage.isEmpty())
        modelDetail = m_modelsMessage;
    else if (listed == 0 && server->needsConfirmation())
        modelDetail = tr("Type the model’s name; the server’s models are listed once you allow plain http.");
    else if (listed == 0)
        modelDetail = tr("Type the model’s name, or give the address to list the server’s models.");
    else if (!modelListed && !server->model().isEmpty())
        modelDetail = tr("“%1” isn’t among the server’s models: pick one, or keep the name if the server takes it.")
                          .arg(server->model());
    else if (!modelListed && listed == 1)
        modelDetail = tr("Pick the one model the server serves.");
    else if (!modelListed)
        modelDetail = tr("Pick one of the server’s %1 models.").arg(groupedNumber(listed));
    // The menu beside names the model: the sentence does not say it again.
    else if (listed == 1)
        modelDetail = tr("The one model the server serves.");
    else
        modelDetail = tr("One of the server’s %1 models.").arg(groupedNumber(listed));
    m_serverModelRow->setDetail(modelDetail);
    m_serverModels->setVisible(listed > 0);
    m_serverModels->setSelection(server->model());
    // With no list the field stands alone. With three models and a kept name that isn't one of
    // them it is shown as well, so the name can be seen and changed. With a listed name, or none
    // yet, the menu is enough.
    m_serverModel->setVisible(onServer && (listed == 0 || (!modelListed && !server->model().isEmpty())));

    // The keyring is looked for again whenever a key is read or stored, so one started since
    // counts without a restart; Set Key… stays there for it.
    const QString origin = AiServerSettings::displayOrigin(server->origin());
    QString keyDetail;
    // The first match wins, and a failure outranks the rest. So it has to be cleared when it no
    // longer applies, as happens when the address changes to another origin or a later write
    // succeeds. The stored state is empty until the keyring has answered and is dereferenced only
    // in the last case.
    if (!m_serverKeyFailure.isEmpty())
        keyDetail = m_serverKeyFailure;
    else if (!m_serverKeyring)
        keyDetail = tr("No keyring is running, so a key can’t be stored. Start your desktop’s keyring to set one; servers "
                       "that need no key still work.");
    else if (origin.isEmpty())
        keyDetail = tr("Give the server’s address first: a key goes only to the server it was set for.");
    else if (!m_serverKeyStored)
        keyDetail = tr("Checking your keyring…");
    else
        keyDetail = *m_serverKeyStored           ? tr("A key for %1 is stored in your keyring. It goes only there.").arg(origin)
            : server->isOnThisComputer() ? tr("No key for %1. Servers on your own computer usually need none.").arg(origin)
                                         : tr("No key for %1. Set one if the server asks for it.").arg(origin);
    m_serverKeyRow->setDetail(keyDetail);
    // Depends on the address alone, not on the keyring: askForServerKey() looks for a keyring
    // again on each click.
    m_setServerKey->setEnabled(!origin.isEmpty());
    m_removeServerKey->setVisible(m_serverKeyring && !origin.isEmpty() && m_serverKeyStored.value_or(false));

    m_serverTestRow->setDetail(m_testing ? tr("Checking %1…").arg(host)
                               : !m_testMessage.isEmpty() ? m_testMessage
                                                          : tr("Lists the models and sends a tiny request."));
    // server() has no value while the settings don't describe a server that can be asked.
    // testServer() makes the same check, so a call that doesn't come from the button is covered
    // too.
    m_testServer->setEnabled(!m_testing && server->server().has_value());
    m_testServer->setLoading(m_testing);
}

void AIEnhancementSettingsPane::commitServerAddress()
{
    AiServerSettings *server = m_services.server;
    const QString text = m_serverAddress->text().trimmed();
    const QUrl parsed = AiServerSettings::parseAddress(text);
    // An empty field isn't an error: it goes on and clears the address. Text that can't be read as
    // an address marks the field and leaves the stored address as it was.
    m_serverAddress->setError(!text.isEmpty() && !parsed.isValid());
    if (!text.isEmpty() && !parsed.isValid())
        return;
    // Compares the parsed address, not the text, so another spelling that parses to the same
    // address doesn't throw away the model list and the test result.
    if (parsed == server->baseUrl())
        return;
    server->setBaseUrl(text);
    // Shows the address as the settings keep it, which may differ from what was typed.
    m_serverAddress->setText(server->baseUrl().toString());
    m_testMessage.clear();
    // The old server's names go before the new listing starts, so none of them can be picked for
    // the new address while the answer is awaited.
    m_serverModels->setOptions({});
    listServerModels();
}

void AIEnhancementSettingsPane::commitServerModel()
{
    if (m_serverModel->text().trimmed() == m_services.server->model())
        return;
    m_services.server->setModel(m_serverModel->text());
    // The last check was made with the previous model, so its outcome is no longer shown.
    m_testMessage.clear();
    sync();
}

void AIEnhancementSettingsPane::confirmInsecureHttp()
{
    AiServerSettings *server = m_services.server;
    if (!m_services.dialogs || !server->needsConfirmation())
        return;
    QPointer<AIEnhancementSettingsPane> self(this);
    const QString host = server->host();
    QHDialogCenter::Dialog dialog = QHDialogCenter::Dialog::confirmation(
        tr("Send text unencrypted?"),
        tr("Your dictations, meeting transcripts and notes would travel to %1 over plain http, which anyone on the network "
           "between can read. Allow this only for a server on a network you trust.")
            .arg(host),
        tr("Cancel"), tr("Send Unencrypted"), QHDialogCenter::Action::Role::Primary, [self, host] {
            // Only for the host that was asked about.
            if (self && self->m_services.server->host() == host) {
                self->m_services.server->confirmInsecureHttp();
                // The listing was held back while the address needed permission, so it is started
                // now.
                self->listServerModels();
            }
        });
    dialog.showsCloseButton = true;
    m_services.dialogs->present(std::move(dialog));
}

// The key given for the origin of `url`, read for one request there; none when none was given
// for it, so a key never goes to another server than its own.
static QCoro::Task<std::optional<QString>> serverKeyFor(QPointer<AiServerSettings> server, QPointer<AiServerKeys> keys, QUrl url)
{
    const QString origin = AiServerSettings::originOf(url);
    // The result is empty in two cases: no key was given for this address, or the keyring didn't
    // hand it out. Callers that need to tell them apart ask keyGiven() again.
    if (!server || !keys || !server->keyGiven(origin))
        co_return std::nullopt;
    auto reading = keys->key(origin);
    co_return co_await std::move(reading);
}

void AIEnhancementSettingsPane::listServerModels()
{
    AiServerSettings *server = m_services.server;
    // Each call takes a new number, and a listing whose number is no longer the latest drops out
    // after its next wait. If the address changes while listing 4 is running, listing 5 starts,
    // and the late answer to 4 changes neither the menu nor m_listing.
    const quint64 generation = ++m_serverGeneration;
    m_modelsMessage.clear();
    // Nothing goes to an address that needs the user's permission first.
    const QUrl url = server->baseUrl();
    // The number above is raised before this early return on purpose: a listing still running for
    // the previous address becomes stale as well. Since that one will no longer reset m_listing,
    // it is reset here.
    if (!url.isValid() || url.host().isEmpty() || server->needsConfirmation()) {
        m_listing = false;
        sync();
        return;
    }
    m_listing = true;
    sync();
    // A copy of the address and model as they are now. The key, the request and the note to
    // m_availability all go by this copy, even if the settings change during a wait.
    AiServerSettings::Server target{url, server->model(), server->isInsecure()};
    [](QPointer<AIEnhancementSettingsPane> self, AiServerSettings::Server target, quint64 generation) -> QCoro::Task<void> {
        // A QCoro task runs straight away up to its first wait, so `self` is still valid here.
        // After each co_await it has to be checked again.
        auto reading = serverKeyFor(self->m_services.server, self->m_services.serverKeys, target.baseUrl);
        const std::optional<QString> key = co_await std::move(reading);
        if (!self || generation != self->m_serverGeneration)
            co_return;
        // A key was given but the keyring does not hand it out: asking without it would only
        // be refused. Listed again when a keyring appears.
        if (self->m_services.server->keyGiven(AiServerSettings::originOf(target.baseUrl)) && !key) {
            self->m_listing = false;
            self->m_modelsMessage = tr("The key can’t be read from your keyring: unlock it, or set the key again.");
            // Empties the menu, so the row doesn't offer an earlier list beside a message that the
            // key couldn't be read. The name can still be typed.
            self->m_serverModels->setOptions({});
            self->sync();
            Q_EMIT self->serverModelsListed();
            co_return;
        }
        auto listing = self->m_services.serverProbe->listModels(target, key);
        const Result<QStringList> models = co_await std::move(listing);
        if (!self || generation != self->m_serverGeneration)
            co_return;
        self->m_listing = false;
        QList<QHMenuSelect::Option> options;
        // On an error `options` stays empty: the menu is cleared below, the name field appears and
        // the row gives the reason. An empty list from a server that did answer gets a sentence of
        // its own.
        if (models) {
            for (const QString &name : *models)
                options.append({name, name, {}});
            if (models->isEmpty())
                self->m_modelsMessage = tr("The server lists no models: type the model’s name.");
            // The list is the server's answer: the pane's head no longer says it wasn't reached.
            if (self->m_availability)
                self->m_availability->noteServerListed(AiServerSettings::originOf(target.baseUrl), *models);
        } else {
            self->m_modelsMessage = models.error().message;
        }
        self->m_serverModels->setOptions(options);
        self->sync();
        // Sent for a failed listing too, but not for one overtaken by a newer call, nor when
        // listServerModels() returns before asking.
        Q_EMIT self->serverModelsListed();
    }(this, target, generation);
}

void AIEnhancementSettingsPane::testServer()
{
    const auto target = m_services.server->server();
    // One check at a time. A call while one is running, or without a complete server, does nothing
    // and sends no serverTestFinished.
    if (!target || m_testing)
        return;
    m_testing = true;
    m_testMessage.clear();
    sync();
    [](QPointer<AIEnhancementSettingsPane> self, AiServerSettings::Server target) -> QCoro::Task<void> {
        auto reading = serverKeyFor(self->m_services.server, self->m_services.serverKeys, target.baseUrl);
        const std::optional<QString> key = co_await std::move(reading);
        if (!self)
            co_return;
        // The same rule as in listServerModels(): a key that was given but can't be read ends the
        // check with a message, and no request is made without it.
        if (self->m_services.server->keyGiven(AiServerSettings::originOf(target.baseUrl)) && !key) {
            self->m_testing = false;
            self->m_testMessage = tr("The key can’t be read from your keyring: unlock it, or set the key again.");
            self->sync();
            Q_EMIT self->serverTestFinished();
            co_return;
        }
        auto checking = self->m_services.serverProbe->test(target, key);
        const AiServerProbe::Outcome outcome = co_await std::move(checking);
        if (!self)
            co_return;
        self->m_testing = false;
        self->m_testMessage = outcome.message;
        // What the check found is what the pane's head and the features go by.
        if (self->m_availability)
            self->m_availability->noteServerCheck(outcome);
        self->sync();
        // Sent last, when the message, the button and the availability are all up to date.
        Q_EMIT self->serverTestFinished();
    }(this, *target);
}

// Finds out whether a key is stored for the current address, without fetching the key itself.
// m_serverKeyOrigin records which address the answer belongs to: the handler of the settings'
// change signal compares against it to see that a new read is needed, and a read that is under way
// uses it to notice that it is out of date.
void AIEnhancementSettingsPane::readServerKeyState()
{
    const QString origin = m_services.server->origin();
    m_serverKeyOrigin = origin;
    m_serverKeyStored.reset();
    m_serverKeyring = m_services.serverKeys->isStoreAvailable();
    // There is nothing to read without an address or a keyring. The signal is still sent, so a
    // listener gets an answer in this case too.
    if (origin.isEmpty() || !m_serverKeyring) {
        sync();
        Q_EMIT serverKeyChanged();
        return;
    }
    // Called before the wait, with the stored state just reset, so the row says that the keyring
    // is being checked and Remove is hidden meanwhile.
    sync();
    [](QPointer<AIEnhancementSettingsPane> self, AiServerKeys *keys, QString origin) -> QCoro::Task<void> {
        auto reading = keys->hasKey(origin);
        const bool stored = co_await std::move(reading);
        // A read for an address since changed is dropped; the new one's is under way.
        if (!self || origin != self->m_serverKeyOrigin)
            co_return;
        self->m_serverKeyStored = stored;
        self->sync();
        Q_EMIT self->serverKeyChanged();
    }(this, m_services.serverKeys, origin);
}

void AIEnhancementSettingsPane::askForServerKey()
{
    const QString origin = m_services.server->origin();
    if (origin.isEmpty())
        return;
    // A keyring started since the pane opened counts now.
    m_serverKeyring = m_services.serverKeys->isStoreAvailable();
    // An older failure would outrank the sentence about the missing keyring in syncServer(), so it
    // is cleared first.
    if (!m_serverKeyring) {
        m_serverKeyFailure.clear();
        sync();
        return;
    }
    // The key is kept for this origin only: another address asks for its own.
    askForSecret(tr("API key"),
                 tr("Paste the key your server asks for. It is kept in your keyring, not in the settings, and goes only to "
                    "%1.")
                     .arg(AiServerSettings::displayOrigin(origin)),
                 tr("API key"), tr("Key"), [this, origin](QString key) { storeServerKey(key, origin); });
}

void AIEnhancementSettingsPane::storeServerKey(const QString &key, const QString &forOrigin)
{
    // The dialog passes the origin it asked about. If the address changes while it is open, the
    // key is still kept for the server named in its text. An empty `forOrigin` stands for the
    // current address.
    const QString origin = forOrigin.isEmpty() ? m_services.server->origin() : forOrigin;
    if (origin.isEmpty())
        return;
    if (key.isEmpty()) {
        m_serverKeyFailure = tr("Nothing was typed, so no key was stored.");
        sync();
        Q_EMIT serverKeyChanged();
        return;
    }
    [](QPointer<AIEnhancementSettingsPane> self, AiServerKeys *keys, QString origin, QString key) -> QCoro::Task<void> {
        auto storing = keys->setKey(origin, std::move(key));
        const bool written = co_await std::move(storing);
        if (!self)
            co_return;
        // Said apart: no keyring at all, or one that refused.
        self->m_serverKeyring = keys->isStoreAvailable();
        // The failure sentence blames the keyring only if there is one. With no keyring at all the
        // message stays empty, and syncServer() says that none is running.
        self->m_serverKeyFailure = written || !self->m_serverKeyring ? QString() : tr("Couldn’t store the key in your keyring. Try again.");
        if (written) {
            // With a key the server may answer differently, so the old test result is dropped and
            // the models are listed again.
            self->m_testMessage.clear();
            self->listServerModels();
        }
        self->sync();
        // Only a failure is announced here. After a success the signal comes from
        // readServerKeyState(), which keyChanged leads to, once the new state has been read.
        if (!written)
            Q_EMIT self->serverKeyChanged();
    }(this, m_services.serverKeys, origin, key);
}

void AIEnhancementSettingsPane::removeServerKey()
{
    // The origin is taken at the time of the click and passed along by value, so a change of
    // address during the wait doesn't turn the removal on another server's key.
    const QString origin = m_services.server->origin();
    if (origin.isEmpty())
        return;
    [](QPointer<AIEnhancementSettingsPane> self, AiServerKeys *keys, QString origin) -> QCoro::Task<void> {
        auto removing = keys->removeKey(origin);
        const bool cleared = co_await std::move(removing);
        if (!self)
            co_return;
        self->m_serverKeyring = keys->isStoreAvailable();
        self->m_serverKeyFailure = cleared ? QString() : tr("Couldn’t remove the key from your keyring. Try again.");
        self->sync();
        if (!cleared)
            Q_EMIT self->serverKeyChanged();
    }(this, m_services.serverKeys, origin);
}

void AIEnhancementSettingsPane::exportDiagnostics()
{
    // A second click while an export runs is ignored.
    if (m_exporting)
        return;
    m_exporting = true;
    m_exportMessage.reset();
    // Disabled while the export runs, the button hands the keyboard on to the next control; it
    // takes it back when the export ends, unless the user has moved it meanwhile.
    const bool hadFocus = m_export->hasFocus();
    // Read before sync() disables the button. If the button was showing its focus ring, it gets it
    // back later with the keyboard's focus reason. Otherwise focus returns without claiming that
    // Tab was used.
    const Qt::FocusReason focusReason = m_export->showsFocusRing() ? Qt::TabFocusReason : Qt::OtherFocusReason;
    sync();
    // Has to come after sync(): disabling the button moves the focus, and this records where it
    // went. When the export ends, focus still being there means that the user hasn't moved it.
    const QPointer<QWidget> focusMovedTo = hadFocus ? QApplication::focusWidget() : nullptr;
    const QString folder = QDir(m_services.supportFolder).filePath(QStringLiteral("Diagnostics"));
    // Every record since launch, read from the store's file off the main thread.
    std::function<QList<PipelineTraceRecord>()> records = m_services.records;
    // A source passed in with the services is used first, and the shared store otherwise. The
    // function runs on a background thread, so whatever is passed in has to allow that.
    if (!records)
        records = [] { return PipelineTraceDiagnosticRecordStore::shared().records(); };
    // The export outlives the pane: files written after the settings moved on are still shown
    // (and a failure still logged); only the pane's own line needs the pane.
    auto *watcher = new QFutureWatcher<Result<PipelineTraceDiagnosticExport>>;
    const QPointer<AIEnhancementSettingsPane> self(this);
    FileManagerReveal *reveal = m_services.reveal;
    const QPointer<QHDialogCenter> dialogs(m_services.dialogs);
    // The watcher is both sender and context, so the handler runs even if the pane has been
    // destroyed. It is connected before setFuture() below, so that an export which finishes
    // quickly isn't missed.
    connect(watcher, &QFutureWatcherBase::finished, watcher, [self, watcher, reveal, dialogs, hadFocus, focusReason,
                                                              focusMovedTo] {
        const Result<PipelineTraceDiagnosticExport> result = watcher->result();
        // The watcher has no parent and removes itself. deleteLater() is needed because this code
        // runs inside the watcher's own signal.
        watcher->deleteLater();
        QString message;
        if (result.ok()) {
            message = tr("Exported %1 diagnostic records.").arg(result.value().recordCount);
            revealOrShowPaths(reveal, dialogs, {result.value().jsonPath, result.value().csvPath});
        } else {
            const Error &error = result.error();
            // The log gets the technical detail when there is one, and the pane shows only a
            // general sentence.
            qCCritical(lcSystemSettings).noquote()
                << "Failed to export pipeline diagnostics:" << (error.detail.isEmpty() ? error.message : error.detail);
            message = tr("Couldn’t export diagnostics.");
        }
        // What doesn't need the pane, showing the files or logging the failure, is done by now.
        if (!self)
            return;
        self->m_exportMessage = message;
        self->m_exporting = false;
        self->sync();
        // Comes after sync() because a disabled button can't take the focus. If the user has gone
        // on to another control, the two differ and the focus stays there.
        if (hadFocus && QApplication::focusWidget() == focusMovedTo.data())
            self->m_export->setFocus(focusReason);
        // The outcome replaces the row's detail, which a reader is not told of by itself.
        QHAnnouncer::announceFrom(self, message);
        Q_EMIT self->exportFinished();
    });
    // Reading the records and writing the files both happen on the pool. The task holds only
    // copies of the record source and the folder, so it doesn't depend on the pane.
    watcher->setFuture(QtConcurrent::run(
        &backgroundPool(), [records, folder] { return PipelineTraceDiagnosticExport::write(records(), folder); }));
}

} // namespace qh

#include "moc_AIEnhancementSettingsPane.cpp"

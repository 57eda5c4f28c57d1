#pragma once

#include "ai/AiLocalModels.h"

#include "dictation/recovery/PipelineTrace.h"
#include "ui/main/settings/SettingsAppRows.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

class AiAvailability;
class AiCertificateTrust;
class CertificateFingerprintView;
class AiLocalModels;
class AiServerKeys;
class AiServerProbe;
class AiServerSettings;
class QHMenuSelect;
class QHTextField;
class AiServiceSupervisor;
class EnhancementService;
class FileManagerReveal;
class QHDialogCenter;
class SecretTokenProvider;
class SettingsButton;
class SettingsSection;
class SettingsRow;
class SettingsToggleRow;
class WritingContextPreferences;

// The AI Enhancement tab: AI enhancement and instant dictation (both owned by the enhancement
// service), the access token (kept in the desktop's secret store, shown only as stored or not),
// the export of the local timing diagnostics while tracing is on, and the writing-context
// section. Main thread; the export writes its files away from it.
class AIEnhancementSettingsPane final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        EnhancementService *enhancement = nullptr;
        WritingContextPreferences *writingContext = nullptr;
        // A Wayland session: the screen is read in X11 apps' windows only.
        bool screenTextX11AppsOnly = false;
        // Where "Never read text in" finds the applications to add, and their names.
        AddAppButton::Sources applications;
        ApplicationInfoCache *applicationInfo = nullptr;
        SecretTokenProvider *tokens = nullptr;
        // The certificates the service address's connections accept: a refused one is shown
        // with its fingerprint, to trust, or a CA file named. None: no certificate row.
        AiCertificateTrust *certificates = nullptr;
        // AI on this computer (no service address set): the models and the service that runs
        // them. None: the pane shows no local row.
        AiLocalModels *localModels = nullptr;
        AiServiceSupervisor *localService = nullptr;
        // Where that service's answers come from: this computer or the user's own server, the
        // servers' keys in the keyring (one for each origin) and the check of the server. None:
        // always this computer.
        AiServerSettings *server = nullptr;
        AiServerKeys *serverKeys = nullptr;
        AiServerProbe *serverProbe = nullptr;
        QHDialogCenter *dialogs = nullptr;
        FileManagerReveal *reveal = nullptr;
        // Pipeline tracing was switched on for this process.
        bool tracingEnabled = false;
        // Where the export goes (the application's folder; "Diagnostics" is added).
        QString supportFolder;
        // Every traced record since launch, read off the main thread; the process's shared
        // store when none.
        std::function<QList<PipelineTraceRecord>()> records;
    };
    explicit AIEnhancementSettingsPane(Services services, QWidget *parent = nullptr);

    // The enhancement switch's detail: without the audio sentence while instant dictation works.
    static QString enhancementDetail(bool instantInEffect);

    // Why the AI service cannot be reached; shown only then.
    SettingsRow *unavailableRow() const { return m_unavailableRow; }
    SettingsToggleRow *enhancementRow() const { return m_enhancementRow; }
    SettingsToggleRow *instantRow() const { return m_instantRow; }
    SettingsRow *tokenRow() const { return m_tokenRow; }
    // Where AI runs when it runs on this computer: the model, its size and the service's state.
    SettingsRow *localModelRow() const { return m_localRow; }
    SettingsButton *importModelButton() const { return m_importModel; }
    // The catalogue's rows and their Download / Pause / Resume / Use buttons, in catalogue order.
    SettingsRow *catalogueRow(qsizetype i) const { return m_catalogueRows.value(i).row; }
    SettingsButton *catalogueButton(qsizetype i) const { return m_catalogueRows.value(i).button; }
    // Beside Pause or Resume while the row's model downloads: ends it and removes what arrived.
    SettingsButton *catalogueCancelButton(qsizetype i) const { return m_catalogueRows.value(i).cancel; }
    // What a catalogue row's button does now: pause or resume its download, choose it, or download it.
    void catalogueAction(const AiCatalogueModel &model);
    // Where AI runs ("thisComputer" or "server") and the user's server: address, the line that
    // asks to confirm plain http, model (listed by the server or typed), key and Test.
    QHMenuSelect *whereSelect() const { return m_where; }
    SettingsRow *serverRow() const { return m_serverRow; }
    QHTextField *serverAddressField() const { return m_serverAddress; }
    SettingsRow *insecureRow() const { return m_insecureRow; }
    SettingsButton *confirmInsecureButton() const { return m_confirmInsecure; }
    SettingsRow *serverModelRow() const { return m_serverModelRow; }
    QHMenuSelect *serverModelList() const { return m_serverModels; }
    QHTextField *serverModelField() const { return m_serverModel; }
    SettingsRow *serverKeyRow() const { return m_serverKeyRow; }
    SettingsButton *setServerKeyButton() const { return m_setServerKey; }
    SettingsButton *removeServerKeyButton() const { return m_removeServerKey; }
    SettingsRow *serverTestRow() const { return m_serverTestRow; }
    SettingsButton *testServerButton() const { return m_testServer; }
    void commitServerAddress();
    void commitServerModel();
    // Asks the user to confirm sending text over plain http to the server's host.
    void confirmInsecureHttp();
    void listServerModels();
    void testServer();
    // Asks for the key of the current address's origin; the keyring is looked for again first.
    void askForServerKey();
    // Stores `key` for `origin` (the current address's when empty).
    void storeServerKey(const QString &key, const QString &origin = QString());
    void removeServerKey();
    // The certificate of the service address, or of the user's server over https: what it is
    // checked against, why it was refused and its fingerprint; Trust…, CA File… and Remove (the
    // CA file in use, else the certificate trusted). Shown before any refusal, so a CA file can
    // be given up front.
    SettingsRow *certificateRow() const { return m_certificateRow; }
    // Under the row's title in place of its detail while a certificate is refused or trusted:
    // what to compare, and the fingerprint on lines of its own.
    CertificateFingerprintView *certificateFingerprint() const { return m_fingerprint; }
    SettingsButton *trustCertificateButton() const { return m_trustCertificate; }
    SettingsButton *chooseAuthorityButton() const { return m_chooseAuthority; }
    SettingsButton *clearAuthorityButton() const { return m_clearAuthority; }
    // Asks to confirm trusting the refused certificate, showing its fingerprint.
    void trustCertificate();
    void chooseAuthorityFile();
    void useAuthorityFile(const QString &path);
    // Remove: the CA file in use, else the trust in this origin's certificate.
    void clearAuthorityFile();
    SettingsButton *setTokenButton() const { return m_setToken; }
    SettingsButton *removeTokenButton() const { return m_removeToken; }
    SettingsRow *diagnosticsRow() const { return m_diagnosticsRow; }
    SettingsButton *exportButton() const { return m_export; }
    std::optional<bool> tokenStored() const { return m_tokenStored; }
    bool isExporting() const { return m_exporting; }

    void exportDiagnostics();
    // Opens the dialog with the masked field; saving stores what was typed.
    void askForToken();
    void storeToken(const QString &token);
    void removeToken();
    // Asks for a GGUF file and imports it as this computer's model.
    void chooseModelFile();
    void importModel(const QString &path);
    static QString localModelDetail(const QString &name, qint64 bytes, const QString &state);

Q_SIGNALS:
    void exportFinished();
    void tokenStateChanged();
    void importFinished();
    void serverModelsListed();
    void serverTestFinished();
    void serverKeyChanged();

private:
    void sync();
    void syncCatalogue();
    void readTokenState();
    void buildServerRows(SettingsSection *section);
    // A row with its text field beneath, whose text `commit` keeps.
    QWidget *fieldBlock(SettingsRow *row, QHTextField *field, void (AIEnhancementSettingsPane::*commit)());
    // A row for a secret kept in the keyring, with its Remove and Set… buttons.
    SettingsRow *secretRow(const QString &title, const QString &name, const QString &setTitle, const QString &buttonsName,
                           SettingsButton *&remove, SettingsButton *&set);
    // Whether `store` holds a secret; storing `value`, or removing it with none. `done` gets the
    // outcome while the pane is there.
    void readSecret(SecretTokenProvider *store, std::function<void(bool)> done);
    void writeSecret(SecretTokenProvider *store, std::optional<QString> value, std::function<void(bool)> done);
    void syncServer();
    void readServerKeyState();
    // The https address whose certificate the row speaks of: the service address, else the
    // user's server while AI runs there.
    std::optional<QUrl> certificateUrl() const;
    void buildCertificateRow(SettingsSection *section);
    void syncCertificate();
    // The dialog with a masked field; `store` gets what was typed, on Save.
    void askForSecret(const QString &title, const QString &message, const QString &label, const QString &placeholder,
                      std::function<void(QString)> store);

    Services m_services;
    QPointer<AiAvailability> m_availability;
    SettingsRow *m_unavailableRow = nullptr;
    QWidget *m_unavailableDivider = nullptr;
    SettingsToggleRow *m_enhancementRow = nullptr;
    SettingsToggleRow *m_instantRow = nullptr;
    SettingsRow *m_tokenRow = nullptr;
    SettingsRow *m_localRow = nullptr;
    SettingsButton *m_importModel = nullptr;
    struct CatalogueRow {
        AiCatalogueModel model;
        SettingsRow *row = nullptr;
        SettingsButton *button = nullptr;
        SettingsButton *cancel = nullptr;
    };
    QList<CatalogueRow> m_catalogueRows;
    QString m_lastDownload; // the model whose failure the pane shows
    QString m_importMessage;
    bool m_importing = false;
    QHMenuSelect *m_where = nullptr;
    QList<QWidget *> m_localWidgets;  // shown while AI runs on this computer
    QList<QWidget *> m_serverWidgets; // shown while it runs on the user's server
    SettingsRow *m_serverRow = nullptr;
    QHTextField *m_serverAddress = nullptr;
    SettingsRow *m_insecureRow = nullptr;
    QWidget *m_insecureDivider = nullptr;
    SettingsButton *m_confirmInsecure = nullptr;
    SettingsRow *m_serverModelRow = nullptr;
    QHMenuSelect *m_serverModels = nullptr;
    QHTextField *m_serverModel = nullptr;
    SettingsRow *m_serverKeyRow = nullptr;
    SettingsButton *m_setServerKey = nullptr;
    SettingsButton *m_removeServerKey = nullptr;
    SettingsRow *m_serverTestRow = nullptr;
    SettingsButton *m_testServer = nullptr;
    std::optional<bool> m_serverKeyStored;
    QString m_serverKeyOrigin; // whose key m_serverKeyStored tells of
    bool m_serverKeyring = true; // a Secret Service answered at the last look
    QString m_serverKeyFailure;
    QString m_modelsMessage;
    QString m_testMessage;
    bool m_listing = false;
    bool m_testing = false;
    quint64 m_serverGeneration = 0; // a list or check of an address since changed is dropped
    SettingsButton *m_setToken = nullptr;
    SettingsButton *m_removeToken = nullptr;
    SettingsRow *m_certificateRow = nullptr;
    QWidget *m_certificateDivider = nullptr;
    SettingsButton *m_trustCertificate = nullptr;
    SettingsButton *m_chooseAuthority = nullptr;
    SettingsButton *m_clearAuthority = nullptr;
    CertificateFingerprintView *m_fingerprint = nullptr;
    QString m_certificateMessage;
    SettingsRow *m_diagnosticsRow = nullptr;
    SettingsButton *m_export = nullptr;
    std::optional<QString> m_exportMessage;
    std::optional<bool> m_tokenStored;
    QString m_tokenFailure;
    bool m_exporting = false;
};

} // namespace qh

#pragma once

#include "core/Clock.h"
#include "speech/models/LocalModelStore.h"
#include "ui/main/settings/SettingsBlocks.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace qh {

class FileManagerReveal;
class ModelRow;
class QHDialogCenter;
class QHTransitionFrame;

// The built-in models in tier order (recommended, most accurate, lightweight, lightweight
// English, then models without a tier), each tier by name, case-insensitively; the imported
// models by name; and the first built-in model of the recommended tier, if any.
struct SpeechModelListing {
    QList<LocalModelItem> builtIns;
    QList<LocalModelItem> imported;
    std::optional<LocalModelItem> recommended;
};
SpeechModelListing speechModelListing(const QList<LocalModelItem> &models);

// The status row shown while no model is chosen.
struct SpeechModelStatus {
    enum class Control { none, progress, downloadButton };
    QString title;
    std::optional<QString> detail;
    Control control = Control::none;
    bool operator==(const SpeechModelStatus &) const = default;
};
SpeechModelStatus speechModelStatus(const std::optional<LocalModelStore::SelectionIssue> &issue,
                                    const std::optional<LocalModelItem> &recommended, bool recommendedDownloading);

// What the pane asks of the dictation controller: each action runs there, which reports its own
// failures and refreshes dictation's readiness. Main thread.
class SpeechModelActions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Dictation records, transcribes or enhances.
    virtual bool isDictationBusy() const = 0;
    // Downloads the model; when it ends well dictation gets ready and warms the chosen model.
    virtual void download(const LocalModelItem &model) = 0;
    virtual void deleteModel(const LocalModelItem &model) = 0;
    virtual void moveModelsFolder(const QString &folder) = 0;
    // Shows a store error as the controller's alert.
    virtual void showError(const LocalModelStoreError &error) = 0;
    // The chosen model changed (or a model arrived): refresh readiness, then warm the model.
    virtual void selectionChanged() = 0;
Q_SIGNALS:
    void dictationBusyChanged();
};

// The panels the pane opens; tests replace them. Each answers none when the user cancels.
struct SpeechModelPanels {
    std::function<std::optional<QString>(const QString &startFolder)> chooseFolder;
    std::function<std::optional<QString>()> chooseModelFile;
    static SpeechModelPanels live(QWidget *parent);
};

// The Speech Model tab: the "Models" section (the status row while no model is chosen, a row per
// built-in model, a row per imported model, the import row) and the "Storage" section (the models
// folder). Every change of the store or the controller brings the rows to it in place: a model's
// row stays while the model is listed, and the import row and the folder row stay for good. When
// a model arrives, goes or finishes downloading, the "Models" section changes on a spring: the old
// rows fade out as the new ones fade in and what lies below moves with the section's height.
class SpeechModelSettingsPane : public QWidget {
    Q_OBJECT
public:
    SpeechModelSettingsPane(LocalModelStore &store, SpeechModelActions &actions, QHDialogCenter *dialogs,
                            FileManagerReveal *reveal, SpeechModelPanels panels = {}, QWidget *parent = nullptr,
                            const Clock &clock = SystemClock::monotonic());

    // The status row, or none while a model is chosen.
    SettingsRow *statusRow() const { return m_statusRow; }
    // The row of a model by its name.
    ModelRow *modelRow(const QString &name) const;
    SettingsRow *importRow() const { return m_importRow; }
    SettingsRow *folderRow() const { return m_folderRow; }
    // The frame the "Models" section is shown in.
    QHTransitionFrame *modelsFrame() const { return m_modelsFrame; }

    // The actions the rows run, for the rows' buttons and for tests.
    void select(const LocalModelItem &model);
    void download(const LocalModelItem &model);
    void cancelDownload(const LocalModelItem &model);
    void reveal(const LocalModelItem &model);
    void askToDelete(const LocalModelItem &model);
    void revealModelsFolder();
    void chooseModelsFolder();
    void importModelFile();

private:
    void sync();
    bool downloadsRunning() const;
    QWidget *progressControl(const LocalModelItem &model);

    LocalModelStore &m_store;
    SpeechModelActions &m_actions;
    QPointer<QHDialogCenter> m_dialogs;
    FileManagerReveal *m_reveal;
    SpeechModelPanels m_panels;
    QHTransitionFrame *m_modelsFrame;
    SettingsSection *m_models = nullptr;
    QList<QWidget *> m_dividers; // the models section's, between its rows
    QAbstractButton *m_import = nullptr;
    QAbstractButton *m_change = nullptr;
    // What the status row's control stands for: its kind and the recommended model.
    struct StatusControl {
        SpeechModelStatus::Control kind;
        QString model;
        bool operator==(const StatusControl &) const = default;
    };
    std::optional<StatusControl> m_statusControl;
    // Whether each of the store's models is downloaded, in the store's order: the section
    // animates when it changes.
    std::optional<QList<bool>> m_builtDownloads;
    QPointer<SettingsRow> m_statusRow;
    QPointer<SettingsRow> m_importRow;
    QPointer<SettingsRow> m_folderRow;
    QHash<QString, QPointer<ModelRow>> m_rows;
    QSet<QString> m_downloading; // the downloads the rows show
    QVBoxLayout *m_layout;
    bool m_syncQueued = false;
};

} // namespace qh

#pragma once

#include "ui/onboarding/flow/OnboardingFlow.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace qh {

class ModelDownloadProgressView;

// The model step: one row per built-in model (the recommended first) to choose from, and the
// status of the chosen one, which may be an imported model (then without a row): downloading with Cancel, failed with Try Again,
// ready, or the Download button. While nothing downloads, "Use a Model File…" imports a model
// the user already has, so the step can be passed without a connection. Only the store's state
// is shown; the step keeps nothing but the choice and the last import's failure.
class OnboardingSpeechModelView : public QWidget {
    Q_OBJECT
public:
    enum class Status { empty, notDownloaded, downloading, failed, ready };
    // First match wins: downloading, failed, downloaded, present; else empty.
    static Status statusOf(const std::optional<OnboardingModel> &chosen);
    // The first model, in the store's order, that a running or failed download names, else the
    // recommended one, else the first row.
    static QString initialChoice(const QList<OnboardingModel> &models);
    // The rows, from the store's models: the built-in ones, those with guidance first by tier.
    static QList<OnboardingModel> rowOrder(const QList<OnboardingModel> &models);
    // The line under a running download's bar.
    static QString downloadingCaption(OnboardingModel::Phase phase);
    // All that line says of a model's running download: the caption, after the word that the
    // computer is offline when it is.
    static QString downloadingWords(const OnboardingModel &model);

    explicit OnboardingSpeechModelView(OnboardingFlow &flow, QWidget *parent = nullptr);
    const QString &chosen() const { return m_chosen; }
    void choose(const QString &name);
    // "Use a Model File…": the imported model becomes the choice; a refused file says why.
    void importModelFile();

private:
    // What an import gave, now or once a waiting download gave way.
    void takeImport(const OnboardingModelImport &imported);
    void rebuild();
    // The rows of a list whose models are as they were take each model's state in place: the
    // row under the pointer keeps its fill, a press its button, the keyboard and a reader
    // their place.
    void updateRows(const QList<OnboardingModel> &models, bool anyDownloading);
    // A running download's bar and the line under it, moved and rewritten in place.
    void followDownload();
    // `heard`: what the area says now came up while the step was read, and a reader hears it.
    QWidget *statusArea(const std::optional<OnboardingModel> &chosen, const QList<OnboardingModel> &models, bool heard);
    QWidget *fileArea();

    OnboardingFlow &m_flow;
    QString m_chosen;
    // While a chosen file is copied in (the status shows its progress): the choice before it.
    std::optional<QString> m_chosenBeforeImport;
    QString m_importFailure;
    // What the view was last built from, a download's progress aside.
    bool m_built = false;
    QList<OnboardingModel> m_builtModels;
    QString m_builtChosen;
    QString m_builtFailure;
    // What the rows were made from (each model's name, words and badge), what the status area
    // showed and the model file's line below it (none, or with the import's failure): each is
    // made anew only when it changes.
    QStringList m_builtRows;
    struct StatusShown {
        // A running download's progress, phase and offline word aside: its line follows them.
        std::optional<OnboardingModel> chosen;
        // The model already on the computer, which the Download line names.
        QString alreadyDownloaded;
        bool operator==(const StatusShown &) const = default;
    };
    StatusShown m_builtStatus;
    std::optional<QString> m_builtFile;
    QPointer<QWidget> m_card;
    QPointer<QWidget> m_status;
    QPointer<QWidget> m_file;
    // What the status area said when last built (a running download's line, the ready line).
    QString m_builtStatusWords;
    QPointer<ModelDownloadProgressView> m_progress;
    // The line under the bar, which a new phase of the download rewrites in place.
    QPointer<QWidget> m_caption;
    QVBoxLayout *m_layout;
};

} // namespace qh

#pragma once

#include "speech/models/ModelCatalogue.h"
#include "speech/models/SpeechModelCatalogue.h"
#include "ui/design/overlays/QHMenuItem.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace qh {

class ListText;
class QHIconButton;
class QHProgressBar;
class QHRollingText;

// One line of a running model download: the bar, the whole percentage (in the view's locale,
// rolling up to each new number with the bar's glide) and, when the caller can cancel, an x
// button ("Cancel download of <model>"; "Cancel" for a file being copied in, which downloads
// nothing).
class ModelDownloadProgressView final : public QWidget {
    Q_OBJECT
public:
    ModelDownloadProgressView(double progress, std::function<void()> onCancel, const QString &modelName,
                              QWidget *parent = nullptr, bool copying = false);
    void setProgress(double progress);
    double progress() const { return m_progress; }
    QString percentText() const;
    QHRollingText *percentView() const { return m_percent; }
    QHIconButton *cancelButton() const { return m_cancel; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QHProgressBar *m_bar;
    QHRollingText *m_percent;
    QHIconButton *m_cancel = nullptr;
    double m_progress = 0;
};

// "Recommended" for the recommended tier; none for the others.
QWidget *modelRecommendationBadge(WhisperModelRecommendationTier tier, QWidget *parent = nullptr);

// The right-click menu of a model row: "Use This Model" (unless selected), "Show in File
// Manager", a divider and "Delete Model…".
QList<QHMenuItem> modelRowMenuItems(bool isSelected, std::function<void()> onSelect, std::function<void()> onReveal,
                                    std::function<void()> onDelete);

// What a row's host decides and does; the row decides nothing itself.
struct ModelRowState {
    bool isSelected = false;
    bool isDownloading = false;
    double progress = 0;
    bool isBusy = false;
    // What runs is a file of the user's being copied in, not a download.
    bool isCopying = false;
};
struct ModelRowActions {
    std::function<void()> onSelect;
    std::function<void()> onDownload;
    std::function<void()> onCancelDownload;
    std::function<void()> onReveal;
    std::function<void()> onDelete;
};

// A speech model's row: name and (for a catalogue model) its badge over a subtitle, and the
// control of its state in a 164-point column: the download progress, "In use", "Download" or
// "Use". The trash button keeps its place but shows only under the pointer. Built-in rows and
// imported rows differ in their subtitle and in whether they can download.
class ModelRow final : public QWidget {
    Q_OBJECT
public:
    enum class Control { progress, inUse, download, use };
    ModelRow(const LocalModelItem &model, ModelRowState state, ModelRowActions actions, QWidget *parent = nullptr);

    // The second line: the use case (or "A Whisper model you imported.") · the size for a
    // built-in row; "Imported · <size>" for an imported one.
    static QString subtitle(const LocalModelItem &model);
    static Control control(const LocalModelItem &model, const ModelRowState &state);
    Control control() const { return control(m_model, m_state); }
    QList<QHMenuItem> contextMenuItems() const;
    // The row's model and state now, in place: a control of the same kind stays (enabled or not
    // as the state says), another one takes its column.
    void setModel(const LocalModelItem &model, ModelRowState state);

    const LocalModelItem &model() const { return m_model; }
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    void setProgress(double progress);
    QHIconButton *deleteButton() const { return m_delete; }
    ModelDownloadProgressView *progressView() const { return m_progress; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void buildControls();
    void updateDeleteButton();

    LocalModelItem m_model;
    ModelRowState m_state;
    ModelRowActions m_actions;
    ListText *m_name;
    ListText *m_subtitle;
    QWidget *m_trailing;
    QHIconButton *m_delete = nullptr;
    ModelDownloadProgressView *m_progress = nullptr;
    QAbstractButton *m_download = nullptr;
    QAbstractButton *m_use = nullptr;
    bool m_hovered = false;
};

} // namespace qh

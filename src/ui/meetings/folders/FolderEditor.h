#pragma once

#include "meetings/library/FolderEditorMode.h"
#include "ui/meetings/folders/MeetingFolderActions.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

class FolderAppearanceButton;
class ListText;
class QHButton;
class QHTextArea;
class QHTextField;

// The modal card that creates a folder or changes one: name, description and appearance, and
// Delete for an existing folder. Writes only through the folder store, reloads the library
// after a write, and shows the store's reasons under the fields. One save at a time.
class FolderEditor final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDescriptionLimit = 2000;

    FolderEditor(FolderEditorMode mode, FolderActionsEnvironment env, std::function<void()> onClose, QWidget *parent = nullptr);

    // The folder being edited, while the library has it.
    std::optional<MeetingFolder> editedFolder() const;
    QString title() const;
    QString confirmTitle() const;
    bool canSave() const;
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString> &error() const { return m_error; }

    QHTextField *nameField() const { return m_name; }
    QHTextArea *descriptionField() const { return m_details; }
    FolderAppearanceButton *appearanceButton() const { return m_appearanceButton; }
    QHButton *confirmButton() const { return m_confirm; }
    QHButton *cancelButton() const { return m_cancel; }
    QHButton *deleteButton() const { return m_delete; }

    void setName(const QString &name);
    void setDescription(const QString &text);
    void setAppearance(const FolderAppearance &appearance);
    const FolderAppearance &appearance() const { return m_appearance; }
    void save();
    void requestDelete();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void loadInitialValues();
    void setError(std::optional<QString> error);
    void refresh();

    FolderEditorMode m_mode;
    FolderActionsEnvironment m_env;
    std::function<void()> m_onClose;
    FolderAppearance m_appearance;
    std::optional<QString> m_error;
    bool m_isSaving = false;
    bool m_filling = false;
    ListText *m_title;
    QHTextField *m_name;
    QHTextArea *m_details;
    FolderAppearanceButton *m_appearanceButton;
    ListText *m_errorLabel;
    QHButton *m_delete;
    QHButton *m_cancel;
    QHButton *m_confirm;
};

} // namespace qh

#pragma once

#include "input/DictationKeyLayers.h"

#include <QWidget>

#include <functional>
#include <optional>

class QTextEdit;
class QVBoxLayout;

namespace qh {

class ListText;
class QHButton;

// Under the dictation key in Settings and in onboarding's key step: which layer delivers the key
// on this desktop, what the user must do, and the exact lines for the desktop's configuration
// (selectable text that screen readers read, and a Copy button). Hidden in an X11 session, where our own listeners hear every key. On GNOME
// without the portal a button adds the toggle shortcut to the desktop's own custom shortcuts.
class DictationKeyLayerNote final : public QWidget {
    Q_OBJECT
public:
    using Source = std::function<DictationKeyLayerStatus()>;
    using AddShortcut = std::function<GnomeCustomShortcuts::Result(const GnomeCustomShortcut &)>;
    explicit DictationKeyLayerNote(Source source, QWidget *parent = nullptr);

    // What the GNOME button does; GSettings unless replaced (tests, screens).
    void setAddShortcut(AddShortcut add) { m_addShortcut = std::move(add); }
    void addGnomeShortcut();
    // Puts the configuration lines on the clipboard (the Copy button).
    void copyLines();
    // What became of the last press of the GNOME button, empty before it.
    QString shortcutResultText() const;

    void refresh();
    const DictationKeyLayerStatus &status() const { return m_status; }

protected:
    // The portal may have bound, or a binding press arrived, since the note was made.
    void showEvent(QShowEvent *event) override;

private:
    void showStatus();

    Source m_source;
    AddShortcut m_addShortcut;
    DictationKeyLayerStatus m_status;
    std::optional<GnomeCustomShortcuts::Result> m_shortcutResult;
    ListText *m_summary;
    ListText *m_instruction;
    QTextEdit *m_lines;
    QHButton *m_copyButton;
    QHButton *m_addButton;
    ListText *m_shortcutResultLabel;
};

} // namespace qh

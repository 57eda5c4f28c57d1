#pragma once

#include "input/DictationKeyLayers.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace qh {

class ListText;

// Under the dictation key in Settings and in onboarding's key step: which layer delivers the key
// on this desktop, what the user must do, and the exact lines for the desktop's configuration
// (selectable, to copy). Hidden in an X11 session, where our own listeners hear every key.
class DictationKeyLayerNote final : public QWidget {
    Q_OBJECT
public:
    using Source = std::function<DictationKeyLayerStatus()>;
    explicit DictationKeyLayerNote(Source source, QWidget *parent = nullptr);

    void refresh();
    const DictationKeyLayerStatus &status() const { return m_status; }

protected:
    // The portal may have bound, or a binding press arrived, since the note was made.
    void showEvent(QShowEvent *event) override;

private:
    void showStatus();

    Source m_source;
    DictationKeyLayerStatus m_status;
    ListText *m_summary;
    ListText *m_instruction;
    QLabel *m_lines;
};

} // namespace qh

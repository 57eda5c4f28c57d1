#pragma once

#include "shell/MainWindowRequests.h"

#include <QWidget>

namespace qh {

class AppDefaults;
class SettingsToggleRow;

// "Experimental": the stacked-messages switch, written to "Quillhaven.StackedMessages.Enabled"
// (off when never written).
class ExperimentalSettingsSection : public QWidget {
    Q_OBJECT
public:
    static inline const QString stackedMessagesKey = QStringLiteral("Quillhaven.StackedMessages.Enabled");
    explicit ExperimentalSettingsSection(AppDefaults &defaults, QWidget *parent = nullptr);
    SettingsToggleRow *stackedMessages() const { return m_row; }

private:
    SettingsToggleRow *m_row;
};

// A pane's sections stacked 24 apart.
QWidget *settingsPaneColumn(const QList<QWidget *> &sections);

} // namespace qh

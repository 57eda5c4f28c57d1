#pragma once

#include "ui/main/settings/SettingsBlocks.h"

#include <QPointer>
#include <QWidget>

namespace qh {

class QHButton;
class QHPopoverAnchor;
class SettingsRow;
class SettingsSection;
class SettingsToggleRow;
class WritingContextPreferences;

// "Writing Context" in the AI Enhancement tab: whether dictations read the text around the
// cursor, share it with AI enhancement and read the screen, and which applications are never
// read. The switches show what a dictation will really do (sharing needs reading and AI
// enhancement, screen reading needs sharing) and write the shared preferences at once. On X11
// any client may read a window, so no screen permission is asked for and no settings link is
// offered. Applications are application ids with their desktop entries' names and icons.
class WritingContextSection : public QWidget {
    Q_OBJECT
public:
    WritingContextSection(WritingContextPreferences &preferences, bool enhancementEnabled, QWidget *parent = nullptr);

    void setEnhancementEnabled(bool enabled);
    // The XDG folders whose entries name the applications (tests point it elsewhere).
    void setApplicationDirs(const QStringList &dirs);

    SettingsToggleRow *nearbyRow() const { return m_nearby; }
    SettingsToggleRow *shareRow() const { return m_share; }
    SettingsToggleRow *screenRow() const { return m_screen; }
    QWidget *screenBlock() const { return m_screenBlock; }
    QHButton *addButton() const { return m_add; }
    QList<SettingsRow *> excludedRows() const { return m_excludedRows; }

private:
    void refresh();
    void rebuildExcluded();

    QPointer<WritingContextPreferences> m_preferences;
    bool m_aiOn;
    QStringList m_applicationDirs;
    SettingsSection *m_section;
    SettingsToggleRow *m_nearby;
    SettingsToggleRow *m_share;
    QWidget *m_screenBlock;
    SettingsToggleRow *m_screen;
    QHButton *m_add;
    QHPopoverAnchor *m_addMenu;
    QList<SettingsRow *> m_excludedRows;
    QList<QWidget *> m_excludedWidgets;
};

} // namespace qh

#pragma once

#include "ui/main/settings/SettingsAppRows.h"
#include "ui/main/settings/SettingsBlocks.h"

#include <QPointer>
#include <QWidget>

namespace qh {

class SettingsRow;
class SettingsSection;
class SettingsToggleRow;
class WritingContextPreferences;

// "Writing Context" in the AI Enhancement tab: whether dictations read the text around the
// cursor, share it with AI enhancement and read the screen, and which applications are never
// read. The switches show what a dictation will really do (sharing needs reading and AI
// enhancement, screen reading needs sharing) and write the shared preferences at once. On X11
// any client may read a window, so no screen permission is asked for and no settings link is
// offered. Applications are added through the shared "Add App…" (the running applications and
// the desktop's entries) and listed with their desktop entries' names and icons.
class WritingContextSection : public QWidget {
    Q_OBJECT
public:
    // `applications` are where "Add App…" finds them; `cache` names them (the shared one when
    // none).
    WritingContextSection(WritingContextPreferences &preferences, bool enhancementEnabled,
                          AddAppButton::Sources applications, ApplicationInfoCache *cache = nullptr,
                          QWidget *parent = nullptr);

    void setEnhancementEnabled(bool enabled);
    // A Wayland session: a Wayland app's window gives no picture, only X11 apps' windows do.
    void setScreenReadsX11AppsOnly(bool x11Only);

    SettingsToggleRow *nearbyRow() const { return m_nearby; }
    SettingsToggleRow *shareRow() const { return m_share; }
    SettingsToggleRow *screenRow() const { return m_screen; }
    QWidget *screenBlock() const { return m_screenBlock; }
    AddAppButton *addButton() const { return m_add; }
    QList<SettingsAppRow *> excludedRows() const;

private:
    void refresh();
    void rebuildExcluded();

    QPointer<WritingContextPreferences> m_preferences;
    bool m_aiOn;
    bool m_screenX11Only = false;
    ApplicationInfoCache *m_cache;
    SettingsSection *m_section;
    SettingsToggleRow *m_nearby;
    SettingsToggleRow *m_share;
    QWidget *m_screenBlock;
    SettingsToggleRow *m_screen;
    AddAppButton *m_add;
    SettingsAppList *m_excluded;
};

} // namespace qh

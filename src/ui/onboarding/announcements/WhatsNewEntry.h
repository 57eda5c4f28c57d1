#pragma once

#include "shell/MainWindowRequests.h"
#include "shell/TourModel.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qh {

// One entry of the built-in what's-new catalogue, its texts already translated.
struct WhatsNewEntry {
    enum class Scene { MeetingsSetup, InstantDictation, NewLook, MeetingsLibrary, Anywhere, EveryDetail, Scratchpad };

    struct Action {
        enum class Kind { OpenSettings, OpenPage, OpenMeetingsSetup, StartMeetingsTour, StartAppTour, OpenPastChats };
        Kind kind = Kind::OpenPage;
        SettingsTab tab = SettingsTab::General; // OpenSettings only
        SidebarPage page = SidebarPage::Home;   // OpenPage only

        static Action openSettings(SettingsTab tab) { return {Kind::OpenSettings, tab, SidebarPage::Home}; }
        static Action openPage(SidebarPage page) { return {Kind::OpenPage, SettingsTab::General, page}; }
        static Action of(Kind kind) { return {kind, SettingsTab::General, SidebarPage::Home}; }
        bool operator==(const Action &o) const
        {
            return kind == o.kind && (kind != Kind::OpenSettings || tab == o.tab) && (kind != Kind::OpenPage || page == o.page);
        }
    };

    QString id;
    QString version;
    Scene scene = Scene::NewLook;
    QString title;
    QString message;
    QStringList points;
    Action action;
    QString actionTitle;

    bool operator==(const WhatsNewEntry &) const = default;

    // The whole catalogue, newest first, translated for the current locale (English where the
    // translation has no entry). Built afresh on each call.
    static QList<WhatsNewEntry> catalog();
    // Entries newer than `lower` and not newer than `upper`, in catalogue order.
    static QList<WhatsNewEntry> entries(const QString &lower, const QString &upper);
    // Entries not newer than `version`, in catalogue order.
    static QList<WhatsNewEntry> entriesUpTo(const QString &version);
};

QString toRawValue(WhatsNewEntry::Scene scene);

} // namespace qh

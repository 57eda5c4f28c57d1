/*
 * Puts two pictures of the tray menu in the screen catalogue, one idle and one recording. Each
 * factory call builds a widget that feeds a real TrayMenu with sample meetings and a fixed
 * dictation state, colours its menu, rebuilds it and grabs it into a pixmap, all in the
 * constructor. Painting afterwards only draws that pixmap, so later changes to the menu would not
 * show.
 */
#include "ui/tray/TrayMenuScreens.h"

#include "ui/tray/MeetingsMenuSection.h"
#include "ui/tray/TrayMenu.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/screens/ScreenCatalogue.h"

#include <QMenu>
#include <QPainter>

namespace qh {

namespace {

using menubar::MeetingsMenuSource;

class SampleMeetings final : public MeetingsMenuSource {
public:
    using MeetingsMenuSource::MeetingsMenuSource;
    State state() const override { return State::idle; }
    double recordedSeconds() const override { return 0; }
    std::optional<NextMeeting> nextMeeting() const override
    {
        // Fifteen minutes (900 seconds) after the context's fixed time rather than the real clock,
        // so the start time shown does not shift between runs.
        return NextMeeting{QStringLiteral("Weekly design review"), ScreenContext::fixedNow().addSecs(15 * 60),
                           QUrl(QStringLiteral("https://meet.example.org/design-review"))};
    }
    QList<RecentMeeting> recentMeetings() const override
    {
        return {{QUuid::createUuid(), QStringLiteral("Roadmap planning")}, {QUuid::createUuid(), QStringLiteral("Team sync")}};
    }
    void showNotepad() override {}
    void pause() override {}
    void resume() override {}
    void stop() override {}
    void startNotes() override {}
    void join(const QUrl &) override {}
    void openMeeting(const std::optional<QUuid> &) override {}
};

// The menu as the desktop's panel shows it, over the window background.
class TrayMenuPicture final : public QWidget {
public:
    TrayMenuPicture(ScreenContext &context, bool recording)
    {
        auto *meetings = new SampleMeetings(this);
        menubar::TrayMenuServices services;
        services.meetings = meetings;
        services.hasCompletedOnboarding = [] { return true; };
        // Stands in for the controller, the activity and the history, which stay null here. The
        // flag is captured by value because the menu can call this after the constructor has
        // returned.
        services.dictationState = [recording] {
            menubar::TrayDictationState state;
            state.status = recording ? QObject::tr("Listening…") : QObject::tr("Ready to dictate");
            state.recording = recording;
            state.canStart = true;
            state.hasTranscript = true;
            return state;
        };
        m_tray = new menubar::TrayMenu(services, this);
        QMenu *menu = m_tray->menu();
        const QHAppearance look = context.look();
        QPalette palette = menu->palette();
        for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
            palette.setColor(role, QHColor::background.resolve(look));
        for (const auto role : {QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow})
            palette.setColor(role, QHColor::border.resolve(look));
        palette.setColor(QPalette::WindowText, QHColor::foreground.resolve(look));
        palette.setColor(QPalette::Text, QHColor::foreground.resolve(look));
        palette.setColor(QPalette::ButtonText, QHColor::foreground.resolve(look));
        // The calls above set a colour for all palette groups, so the disabled colours must come
        // after them or they would be overwritten.
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QHColor::foregroundTertiary.resolve(look));
        palette.setColor(QPalette::Disabled, QPalette::Text, QHColor::foregroundTertiary.resolve(look));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QHColor::foregroundTertiary.resolve(look));
        menu->setPalette(palette);
        m_tray->rebuild(); // at once: the picture is taken now
        // The menu is never popped up, so it is styled and sized to its items here; the grab takes
        // whatever size the widget has.
        menu->ensurePolished();
        menu->adjustSize();
        m_picture = menu->grab();
        // Logical size, not pixels, plus the 24 points paintEvent leaves on each side: a 250 by
        // 300 menu gives 298 by 348, also at a pixel ratio of 2.
        setMinimumSize(m_picture.deviceIndependentSize().toSize() + QSize(48, 48));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QHColor::backgroundSecondary.resolve(QHDrawContext::of(this).appearance));
        painter.drawPixmap(24, 24, m_picture);
    }

private:
    menubar::TrayMenu *m_tray;
    QPixmap m_picture;
};

} // namespace

void registerTrayMenuScreens(ScreenCatalogue &catalogue)
{
    catalogue.add(QStringLiteral("tray-menu-idle"), {400, 400},
                  [](ScreenContext &context) { return new TrayMenuPicture(context, false); });
    catalogue.add(QStringLiteral("tray-menu-recording"), {400, 400},
                  [](ScreenContext &context) { return new TrayMenuPicture(context, true); });
}

} // namespace qh

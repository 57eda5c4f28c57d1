#pragma once

#include "ui/main/home/HomePageContext.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace qh {

class PageText;
class QHBanner;
class QHButton;
class QHCollapsible;
class QHProgressBar;

// The banner of one alert: the kind's icon, the message, a progress bar while a model downloads
// and the alert's one button.
class HomeAlertBanner : public QWidget {
    Q_OBJECT
public:
    HomeAlertBanner(const HomeAlert &alert, std::optional<double> downloadProgress,
                    std::function<void(HomeAlert::Action)> onAction, QWidget *parent = nullptr);
    const HomeAlert &alert() const { return m_alert; }
    std::optional<double> downloadProgress() const { return m_progress; }
    QHBanner *banner() const { return m_banner; }
    QHProgressBar *progressBar() const { return m_bar; }
    // Shows a new state of the same alert (a download's next percentage) in place, so the bar
    // runs its spring from where it was; false when the alert is another and wants a new banner.
    bool follow(const HomeAlert &alert, std::optional<double> downloadProgress);

private:
    HomeAlert m_alert;
    std::optional<double> m_progress;
    QHBanner *m_banner;
    QHProgressBar *m_bar = nullptr;
};

// The top of the Home page: the most urgent alert, sliding in and out, above the greeting.
class HomeHeader : public QWidget {
    Q_OBJECT
public:
    HomeHeader(const HomePageContext &context, QWidget *parent = nullptr);

    std::optional<HomeAlert> currentAlert() const { return m_current; }
    HomeAlertBanner *banner() const { return m_banner; }
    PageText *greeting() const { return m_greeting; }
    QHCollapsible *alertSlot() const { return m_slot; }
    // The alert button's action.
    void handle(HomeAlert::Action action);
    // What lets Quillhaven type when the paste check finds no XTest, shown after a refused Allow….
    static QString pasteGuidance();
    void refresh();

private:
    HomePageContext m_context;
    QHCollapsible *m_slot;
    QWidget *m_slotContent;
    QPointer<HomeAlertBanner> m_banner;
    PageText *m_greeting;
    std::optional<HomeAlert> m_current;
    std::optional<HomeAlert> m_leaving;
    std::optional<QString> m_firstName;
    bool m_firstRefresh = true;
    bool m_pasteRefused = false;
};

// The figures of the user's dictation: words in total, speed and streak.
class HomeMetricsCard : public QWidget {
    Q_OBJECT
public:
    // `clock` times the values rolling in.
    explicit HomeMetricsCard(QWidget *parent = nullptr, const Clock &clock = SystemClock::monotonic());
    void setValues(qint64 totalWordCount, qint64 averageWPM, qint64 streakDays);
    // Value, label, help and accessible name of each line, top to bottom.
    struct Line {
        QString value;
        QString label;
        QString help;
        QString accessibleName;
    };
    static QList<Line> lines(qint64 totalWordCount, qint64 averageWPM, qint64 streakDays);
    QList<QWidget *> lineWidgets() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QWidget *> m_lines;
};

// The next calendar meeting that has a link Join may open, with Join; it slides away with the
// last meeting it showed when there is none.
class HomeNextMeetingCard : public QWidget {
    Q_OBJECT
public:
    HomeNextMeetingCard(HomeMeetingSource *source, Clock *clock, QWidget *parent = nullptr);
    std::optional<HomeMeeting> visibleEvent() const;
    std::optional<HomeMeeting> shown() const { return m_shown; }
    QHCollapsible *collapsible() const { return m_slot; }
    QString timeLine() const;
    // Joins a link through the source; a link from outside that may not be opened (anything but
    // https) is dropped. Invokable by name for the tests of the whole application, whose meetings
    // headers can't meet the Home page's.
    Q_INVOKABLE void join(const QUrl &link);
    void refresh();

private:
    void rebuild();
    void scheduleMinute();
    QPointer<HomeMeetingSource> m_source;
    Clock *m_clock;
    QHCollapsible *m_slot;
    QWidget *m_content;
    std::optional<HomeMeeting> m_shown;
    std::shared_ptr<void> m_minute;
    PageText *m_title = nullptr;
    PageText *m_time = nullptr;
    QHButton *m_join = nullptr;
};

// The shape of the Home page's right column: 250 wide, radius 16, backgroundTertiary, bordered.
void paintHomeCard(QPainter &painter, const QRectF &rect, QHAppearance look);

} // namespace qh

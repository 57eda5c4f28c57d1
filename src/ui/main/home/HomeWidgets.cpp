#include "ui/main/home/HomeWidgets.h"

#include "dictation/controller/DictationTypes.h"
#include "ui/design/controls/QHCountText.h"

#include "core/OutsideLinks.h"
#include "shell/MenuBarManager.h"
#include "ui/design/controls/QHTimeText.h"
#include "ui/design/controls/QHActivityViews.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHBanner.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHCollapsible.h"
#include "ui/design/controls/QHLabel.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/main/home/HomePresentation.h"
#include "ui/main/pagekit/PageText.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace qh {

void paintHomeCard(QPainter &painter, const QRectF &rect, QHAppearance look)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::roundedRect(rect, 16), QHColor::backgroundTertiary.resolve(look));
    painter.setPen(QPen(QHColor::border.resolve(look), 1));
    painter.drawPath(QHShapeTokens::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 15.5));
}

// --- alert banner ---

HomeAlertBanner::HomeAlertBanner(const HomeAlert &alert, std::optional<double> downloadProgress,
                                 std::function<void(HomeAlert::Action)> onAction, QWidget *parent)
    : QWidget(parent)
    , m_alert(alert)
    , m_progress(downloadProgress)
{
    auto *accessory = new QWidget;
    auto *row = new QHBoxLayout(accessory);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (alert.kind == HomeAlert::Kind::speechModelDownloading && downloadProgress) {
        m_bar = new QHProgressBar(HomeAlertPresentation::downloadPercent(*downloadProgress) / 100.0);
        m_bar->setTint(QHColor::foreground);
        m_bar->setTrack(QHColor::backgroundSecondary);
        m_bar->setAnimation(QHAnimation::spring(0.07905, 1));
        m_bar->setFixedWidth(90);
        row->addWidget(m_bar, 0, Qt::AlignVCenter);
    }
    if (alert.action) {
        auto *button = new QHBannerButton(HomeAlert::title(*alert.action));
        const HomeAlert::Action action = *alert.action;
        connect(button, &QAbstractButton::clicked, this, [onAction, action] {
            if (onAction)
                onAction(action);
        });
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    m_banner = new QHBanner(HomeAlert::bannerTone(alert.tone), HomeAlert::icon(alert.kind), alert.message, std::nullopt,
                            accessory, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->addWidget(m_banner);
}

bool HomeAlertBanner::follow(const HomeAlert &alert, std::optional<double> downloadProgress)
{
    if (alert.kind != m_alert.kind || alert.action != m_alert.action || alert.tone != m_alert.tone
        || downloadProgress.has_value() != m_progress.has_value())
        return false;
    m_alert = alert;
    m_progress = downloadProgress;
    m_banner->setMessage(alert.message);
    if (m_bar && downloadProgress)
        m_bar->setValue(HomeAlertPresentation::downloadPercent(*downloadProgress) / 100.0);
    return true;
}

// --- header ---

HomeHeader::HomeHeader(const HomePageContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    m_slotContent = new QWidget;
    auto *slotLayout = new QVBoxLayout(m_slotContent);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_slot = new QHCollapsible(m_slotContent, false, QHCollapsible::Style::reveal, this, *context.clock);
    m_greeting = new PageText(QString(), QHTextStyle::pageTitle, QHColor::foreground, Qt::AlignLeft, this);
    m_greeting->setHeading(true);
    m_greeting->setObjectName(QStringLiteral("HomeGreeting"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_slot);
    column->addWidget(m_greeting);
    m_firstName = HomePresentation::firstName(context.fullName ? context.fullName() : QString());
    if (context.status)
        connect(context.status, &HomeStatusSource::changed, this, &HomeHeader::refresh);
    if (context.history)
        connect(context.history, &TranscriptHistoryStore::transcriptsChanged, this, &HomeHeader::refresh);
    refresh();
}

void HomeHeader::refresh()
{
    const bool firstDictation = !m_context.history || m_context.history->transcripts().empty();
    m_greeting->setText(HomePresentation::greeting(m_firstName, firstDictation));
    const HomeAlertPresentation::Input input = m_context.status ? m_context.status->alertInput()
                                                                : HomeAlertPresentation::Input{};
    const std::optional<HomeAlert> alert = m_context.status ? HomeAlertPresentation::alert(input) : std::nullopt;
    // The words of a refused paste request stand while the paste alert does.
    if (!alert || alert->kind != HomeAlert::Kind::pastingNotAllowed)
        m_pasteRefused = false;
    // A change to an alert is remembered, so a leaving banner keeps its content while it slides out.
    if (!m_firstRefresh && alert && alert != m_current)
        m_leaving = alert;
    m_firstRefresh = false;
    m_current = alert;
    const std::optional<HomeAlert> shown = alert ? alert : m_leaving;
    const std::optional<double> progress = input.modelDownloadProgress;
    const bool changed = shown && m_banner && (m_banner->alert() != *shown || m_banner->downloadProgress() != progress);
    if (shown && (!m_banner || (changed && !m_banner->follow(*shown, progress)))) {
        QPointer<HomeAlertBanner> old = m_banner;
        m_banner = new HomeAlertBanner(*shown, progress, [this](HomeAlert::Action a) { handle(a); }, m_slotContent);
        m_slotContent->layout()->addWidget(m_banner);
        // A press on the old banner's button often brings the new alert (Cancel brings
        // "Download…"): the keyboard, and a screen reader with it, goes on to the new banner's
        // button, or past the banner when it has none, instead of going with the old one.
        if (old && holdsFocus(old)) {
            // Shown now, not on the layout's next turn: only a shown control takes the focus.
            m_banner->show();
            if (!handFocusOver(old, m_banner, handOverReason(QApplication::focusWidget())))
                handFocusToNext(old);
        }
        delete old.data();
    }
    if (alert && m_banner)
        m_banner->banner()->setDetail(m_pasteRefused && alert->kind == HomeAlert::Kind::pastingNotAllowed
                                          ? std::optional<QString>(pasteGuidance())
                                          : std::nullopt);
    m_slot->setExpanded(alert.has_value());
}

QString HomeHeader::pasteGuidance()
{
    return dictation::pasteUnavailableGuidance();
}

void HomeHeader::handle(HomeAlert::Action action)
{
    using A = HomeAlert::Action;
    const auto openSettings = [this](SettingsTab tab, std::optional<SettingsAnchor> anchor) {
        if (m_context.requests.openSettings) {
            m_context.requests.openSettings(tab, anchor);
        } else if (m_context.menuBar) {
            // The anchor first, then the tab, then the window.
            m_context.menuBar->setSettingsFocus(anchor);
            m_context.menuBar->setPendingSettingsRequest(tab);
        }
    };
    switch (action) {
    case A::allowMicrophone:
    case A::openMicrophoneSettings:
        // Linux has no microphone permission to ask for.
        return;
    case A::allowPasting:
        // No desktop setting adds the X server's XTest: a request the fresh read refuses says,
        // under the alert and to a screen reader, what would let Quillhaven type.
        if (m_context.status && !m_context.status->requestPasting()) {
            m_pasteRefused = true;
            refresh();
            QHAnnouncer::announceFrom(this, pasteGuidance());
        }
        return;
    case A::allowFnInput:
        if (m_context.status)
            m_context.status->requestInputPermissions();
        return;
    case A::downloadModel:
    case A::chooseModel:
        openSettings(SettingsTab::SpeechModel, std::nullopt);
        return;
    case A::cancelDownload:
        if (m_context.status)
            m_context.status->cancelDownloads();
        return;
    case A::chooseShortcut:
    case A::recordShortcut:
    case A::setUpFn:
        openSettings(SettingsTab::General, SettingsAnchor::DictationKey);
        return;
    case A::retryFn:
        if (m_context.status)
            m_context.status->retryFn();
        return;
    }
}

// --- metrics ---

namespace {

QHTextStyle metricValueStyle()
{
    QHTextStyle style = QHTextStyle::serifTitle;
    style.lineHeight = 36;
    return style;
}

} // namespace

// One figure and its label, read as one phrase ("1,234 total words"): its pieces stay out of
// the accessibility tree, so a screen reader does not read them again one by one.
class HomeMetricLine : public QWidget {
    Q_OBJECT
public:
    HomeMetricLine(QWidget *parent, const Clock &clock)
        : QWidget(parent)
        // A new value rolls in (critically damped, 0.18445 s).
        , m_value(new QHRollingText(QString(), metricValueStyle(), QHAnimation::spring(0.18445, 1.0), this, clock))
        , m_label(new PageText(QString(), QHTextStyle::bodyLarge, QHColor::foreground, Qt::AlignLeft, this))
    {
        // The label stands on the value's first baseline.
        const auto baseline = [](const QHTextStyle &style) { return style.textShift() + QFontMetricsF(style.font()).ascent(); };
        const int drop = int(std::lround(baseline(metricValueStyle()) - baseline(QHTextStyle::bodyLarge)));
        auto *labelColumn = new QVBoxLayout;
        labelColumn->setContentsMargins(0, std::max(0, drop), 0, 0);
        labelColumn->addWidget(m_label);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(m_value, 0, Qt::AlignTop);
        row->addLayout(labelColumn, 1);
        registerControlAccessible("qh::HomeMetricLine", [](QObject *o) -> QAccessibleInterface * {
            return new Accessible(static_cast<QWidget *>(o));
        });
    }
    void set(const HomeMetricsCard::Line &line)
    {
        m_value->setText(line.value);
        m_label->setText(line.label);
        // Renamed only on a change: every rename is told to a screen reader, and the card is
        // given its values again at every refresh.
        if (accessibleName() != line.accessibleName)
            setAccessibleName(line.accessibleName);
        // The help (and the accessible description it gives) follows the values.
        if (m_tooltip)
            m_tooltip->setContent({line.help, std::nullopt});
        else
            m_tooltip = TooltipModifier::attach(this, {line.help, std::nullopt});
        m_help = line.help;
    }
    QString help() const { return m_help; }

private:
    class Accessible final : public QAccessibleWidget {
    public:
        explicit Accessible(QWidget *w)
            : QAccessibleWidget(w, QAccessible::StaticText)
        {
        }
        int childCount() const override { return 0; }
        QAccessibleInterface *child(int) const override { return nullptr; }
        int indexOfChild(const QAccessibleInterface *) const override { return -1; }
        QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    };

    QHRollingText *m_value;
    PageText *m_label;
    QPointer<TooltipModifier> m_tooltip;
    QString m_help;
};

HomeMetricsCard::HomeMetricsCard(QWidget *parent, const Clock &clock)
    : QWidget(parent)
{
    setFixedWidth(250);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    for (int i = 0; i < 3; ++i) {
        auto *line = new HomeMetricLine(this, clock);
        m_lines << line;
        column->addWidget(line);
    }
    setValues(0, 0, 0);
}

QList<HomeMetricsCard::Line> HomeMetricsCard::lines(qint64 words, qint64 wpm, qint64 streak)
{
    const QLocale locale;
    return {{HomePresentation::formattedValue(words, locale), words == 1 ? tr("word in total") : tr("total words"),
             countText(words, tr("%1 word dictated, not counting hidden transcripts."),
                       tr("%1 words dictated, not counting hidden transcripts."), locale),
             // Spoken as one phrase whatever the count: the label beside the value switches
             // phrase at exactly 1, but its reading only takes the count's number.
             countText(words, tr("%1 total word"), tr("%1 total words"), locale)},
            {HomePresentation::formattedValue(wpm, locale), tr("words/min"),
             tr("Average speaking speed across your dictations."),
             countText(wpm, tr("%1 word per minute"), tr("%1 words per minute"), locale)},
            {HomePresentation::formattedValue(streak, locale), streak == 1 ? tr("day in a row") : tr("day streak"),
             tr("Days in a row, ending today, with at least one dictation."),
             countText(streak, tr("Current streak: %1 day"), tr("Current streak: %1 days"), locale)}};
}

void HomeMetricsCard::setValues(qint64 totalWordCount, qint64 averageWPM, qint64 streakDays)
{
    const QList<Line> values = lines(totalWordCount, averageWPM, streakDays);
    for (int i = 0; i < 3; ++i)
        static_cast<HomeMetricLine *>(m_lines[i])->set(values[i]);
}

void HomeMetricsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintHomeCard(p, QRectF(rect()), QHDrawContext::of(this).appearance);
}

// --- next meeting ---

namespace {

class MeetingCardContent : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The card's bottom padding of 16 lies outside its shape.
        paintHomeCard(p, QRectF(0, 0, width(), height() - 16), QHDrawContext::of(this).appearance);
    }
};

} // namespace

HomeNextMeetingCard::HomeNextMeetingCard(HomeMeetingSource *source, Clock *clock, QWidget *parent)
    : QWidget(parent)
    , m_source(source)
    , m_clock(clock)
    , m_content(new MeetingCardContent)
{
    setFixedWidth(250);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(24, 24, 24, 24 + 16);
    layout->setSpacing(12);
    m_slot = new QHCollapsible(m_content, false, QHCollapsible::Style::reveal, this, *clock);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_slot);
    if (source)
        connect(source, &HomeMeetingSource::changed, this, &HomeNextMeetingCard::refresh);
    scheduleMinute();
    refresh();
}

// The countdown moves on at the start of every minute of the clock, as meetings start on the minute.
void HomeNextMeetingCard::scheduleMinute()
{
    const qint64 intoMinute = m_clock->wallNow().toMSecsSinceEpoch() % 60'000;
    m_minute = m_clock->callAfter(std::chrono::milliseconds(60'000 - intoMinute), this, [this] {
        rebuild();
        scheduleMinute();
    });
}

std::optional<HomeMeeting> HomeNextMeetingCard::visibleEvent() const
{
    if (!m_source)
        return std::nullopt;
    std::optional<HomeMeeting> event = m_source->nextMeeting();
    if (!event || !event->link || !mayOpenOutsideLink(*event->link))
        return std::nullopt;
    return event;
}

QString HomeNextMeetingCard::timeLine() const
{
    if (!m_shown)
        return {};
    const QDateTime now = m_clock->wallNow();
    return tr("%1 \u00B7 %2")
        .arg(shortTimeText(m_shown->start, QLocale(), QTimeZone::systemTimeZone()),
             HomePresentation::countdownText(m_shown->start, now));
}

void HomeNextMeetingCard::refresh()
{
    if (const auto event = visibleEvent())
        m_shown = event;
    rebuild();
    m_slot->setExpanded(visibleEvent().has_value());
}

void HomeNextMeetingCard::rebuild()
{
    if (!m_shown || !m_shown->link)
        return;
    const QString title = m_shown->title.isEmpty() ? tr("Untitled meeting") : m_shown->title;
    // Made once, then told the meeting and the countdown: a press on Join, or the focus on it,
    // stays across the minute's tick and the calendar's next read.
    if (m_join) {
        m_title->setText(title);
        m_time->setText(timeLine());
        return;
    }
    QLayout *layout = m_content->layout();
    auto *heading = new QHLabel(tr("Next Meeting"), QHIconName::calendar, QHTextStyle::eyebrow, QHColor::neutral500);
    m_title = new PageText(title, QHTextStyle::bodySemibold, QHColor::foreground);
    m_title->setMaxLines(2);
    m_time = new PageText(timeLine(), QHTextStyle::caption, QHColor::foregroundTertiary);
    m_join = new QHButton(tr("Join"), {QHButtonStyle::Variant::primary, QHButtonStyle::Size::sm,
                                       QHButtonStyle::Shape::rounded, false, false});
    // The link of the meeting shown when the click lands, not of the one the button was made for.
    connect(m_join, &QAbstractButton::clicked, this, [this] {
        if (m_shown && m_shown->link)
            join(*m_shown->link);
    });
    auto *texts = new QWidget;
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(4);
    textColumn->addWidget(m_title);
    textColumn->addWidget(m_time);
    layout->addWidget(heading);
    static_cast<QVBoxLayout *>(layout)->setAlignment(heading, Qt::AlignLeft);
    layout->addWidget(texts);
    layout->addWidget(m_join);
    static_cast<QVBoxLayout *>(layout)->setAlignment(m_join, Qt::AlignLeft);
}

void HomeNextMeetingCard::join(const QUrl &link)
{
    if (m_source && mayOpenOutsideLink(link))
        m_source->join(link);
}

} // namespace qh

#include "HomeWidgets.moc"
#include "moc_HomeWidgets.cpp"

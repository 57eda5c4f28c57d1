#include "ui/meetings/page/AudioPill.h"

#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/meetings/page/MeetingPageText.h"
#include "meetings/notes/MeetingMarkdownExport.h"
#include "meetings/transcript/MeetingAudioPlayer.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHPopoverToggle.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/TooltipPresenter.h"

#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace qh {

namespace {

const QHTextStyle &timeStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 12, 400, false, {}}, 20, 0, false};
    return style;
}

const QHTextStyle &speedStyle()
{
    static const QHTextStyle style{QHFontSpec{QHFontFamily::figtree, 12, 550, false, {}}, 20, 0, false};
    return style;
}

// The scrubber as assistive technology sees it: an adjustable slider named "Position" whose
// value is the position as written, stepping ten seconds. The accessibility bus carries a
// slider's position and its setting only through the value interface, so it has one too.
class ScrubberAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ScrubberAccessible(AudioScrubber *scrubber) : QAccessibleWidget(scrubber, QAccessible::Slider) {}
    AudioScrubber *scrubber() const { return static_cast<AudioScrubber *>(widget()); }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return scrubber()->position(); }
    void setCurrentValue(const QVariant &value) override { scrubber()->commitTo(value.toDouble()); }
    QVariant maximumValue() const override { return scrubber()->duration(); }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return AudioScrubber::kStep; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return pageTr("Position");
        if (t == QAccessible::Value)
            return MeetingMarkdownExporter::timestamp(scrubber()->position());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString &name) override
    {
        if (name == increaseAction())
            scrubber()->adjust(true);
        else if (name == decreaseAction())
            scrubber()->adjust(false);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *scrubberFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("qh::AudioScrubber") && object && object->isWidgetType())
        return new ScrubberAccessible(static_cast<AudioScrubber *>(object));
    return nullptr;
}

// The speed button: its text on a 6-pixel rounded hover fill, in a frame at least 32 by 24 and
// no padding of its own (the fill hugs a label wider than that).
// Not a kit control: its label is the changing rate, and the kit has no 24-point text button on a
// 6-point hover fill.
class SpeedButton final : public QAbstractButton {
public:
    explicit SpeedButton(QWidget *parent) : QAbstractButton(parent), m_hover(new QHHoverTracker(this, QHHoverMotion::Spring150))
    {
        setAccessibleName(pageTr("Speed"));
        QHPointerModifier::attach(this);
        // Tab stops here: the keyboard's place shows as the kit's ring.
        QHFocusRing::attach(this);
        connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
    }
    bool open = false;
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(speedStyle().font());
        return {std::max(32, int(std::ceil(metrics.horizontalAdvance(text())))), 24};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto context = QHDrawContext::of(this);
        const double amount = isEnabled() ? (open ? 1.0 : m_hover->progress()) : 0.0;
        if (amount > 0) {
            QColor fill = QHColor::rowActionHover.resolve(context.appearance);
            fill.setAlphaF(fill.alphaF() * amount);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPath(QHShapeTokens::roundedRect(QRectF(rect()), 6));
        }
        painter.setFont(speedStyle().font());
        painter.setPen(QHColor::foreground.resolve(context.appearance));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
        QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
    }

private:
    QHHoverTracker *m_hover;
};

} // namespace

// "position / length" in the pill's text style.
class AudioTimeText final : public QWidget {
public:
    explicit AudioTimeText(QWidget *parent) : QWidget(parent) { setFixedHeight(20); }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        // Heard as it reads: the slider says where playback is, this line also how long it lasts.
        setAccessibleName(text);
        setFixedWidth(int(std::ceil(QFontMetricsF(timeStyle().font()).horizontalAdvance(text))) + 1);
        update();
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(timeStyle().font());
        painter.setPen(QHColor::neutral600.resolve(QHDrawContext::of(this).appearance));
        painter.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    QString m_text;
};

AudioScrubber::AudioScrubber(QWidget *parent) : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(scrubberFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFixedSize(120, 24);
    QHPointerModifier::attach(this);
    setFocusPolicy(Qt::TabFocus);
    // Tab stops on the track (its arrow keys step it): the keyboard's place shows as the kit's
    // ring round the whole hit area.
    QHFocusRing::attach(this);
}

void AudioScrubber::setPosition(double position, double duration)
{
    if (position == m_position && duration == m_duration)
        return;
    m_position = position;
    m_duration = duration;
    update();
}

double AudioScrubber::timeAt(double x, double width, double duration)
{
    if (!(width > 0))
        return 0;
    return std::clamp(x / width * duration, 0.0, std::max(0.0, duration));
}

double AudioScrubber::playedWidth(double position, double duration, double width)
{
    const double fraction = duration > 0 ? std::clamp(position / duration, 0.0, 1.0) : 0.0;
    return std::max(4.0, width * fraction);
}

void AudioScrubber::adjust(bool increment)
{
    commitTo(m_position + (increment ? kStep : -kStep));
}

void AudioScrubber::commitTo(double seconds)
{
    // A value that is not a number seeks nowhere.
    if (std::isnan(seconds))
        return;
    const double target = std::clamp(seconds, 0.0, m_duration);
    if (onCommit)
        onCommit(target);
    // A reader speaks a focused slider's new value only when told; playback moving on is not
    // told, or it would talk over the recording.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, m_position);
        QAccessible::updateAccessibility(&event);
    }
}

void AudioScrubber::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto context = QHDrawContext::of(this);
    const QRectF track(0, (height() - 4) / 2.0, width(), 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QHColor::backgroundSecondary.resolve(context.appearance));
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(QHColor::foreground.resolve(context.appearance));
    painter.drawRoundedRect(QRectF(track.left(), track.top(), playedWidth(m_position, m_duration, width()), 4), 2, 2);
    QHFocusRing::paint(painter, this, QHShapeTokens::capsule(QRectF(rect()).adjusted(1, 1, -1, -1)));
}

void AudioScrubber::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    if (onChange)
        onChange(timeAt(event->position().x(), width(), m_duration));
}

void AudioScrubber::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && onChange)
        onChange(timeAt(event->position().x(), width(), m_duration));
}

void AudioScrubber::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    if (onCommit)
        onCommit(timeAt(event->position().x(), width(), m_duration));
}

// The arrow keys are a focused slider's adjustment for a screen reader on this desktop: the
// same ten-second steps as its increase and decrease actions.
void AudioScrubber::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        adjust(true);
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        adjust(false);
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    event->accept();
}

const QList<float> &AudioPill::speeds()
{
    static const QList<float> values{1.0f, 1.25f, 1.5f, 2.0f};
    return values;
}

AudioPill::AudioPill(MeetingAudioPlayer &player, QWidget *parent, Clock &clock, QLocale locale)
    : QWidget(parent), m_player(&player), m_clock(clock), m_locale(std::move(locale)),
      m_play(new QHIconButton(QHIconName::play, pageTr("Play"),
                              {QHIconButtonStyle::Variant::primary, QHIconButtonStyle::Size::lg, false, std::nullopt}, this)),
      m_scrubber(new AudioScrubber(this)), m_time(new AudioTimeText(this)), m_speed(new SpeedButton(this)),
      m_speedMenu(new QHPopoverAnchor(m_speed, QHPopoverAlignment::Trailing, 120, {}))
{
    m_speedMenu->setMenu([this] {
        m_menuRate = m_player ? m_player->rate() : 1.0f;
        return QHPopoverPresentation::Menu{speedMenu(), 0, false, std::nullopt};
    });
    connect(m_speedMenu, &QHPopoverToggle::presentedChanged, this, [this](bool open) {
        static_cast<SpeedButton *>(m_speed)->open = open;
        m_speed->update();
    });
    setFixedHeight(48);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_play->setIconSizeOverride(14);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(10);
    layout->addWidget(m_play);
    layout->addWidget(m_scrubber);
    layout->addWidget(m_time);
    layout->addWidget(m_speed);
    TooltipModifier::attach(m_speed, {pageTr("Speed"), std::nullopt}, TooltipDelay::immediate);

    connect(m_play, &QAbstractButton::clicked, this, [this] {
        if (!m_player)
            return;
        if (m_player->isPlaying())
            m_player->pause();
        else
            m_player->play();
        refresh();
    });
    m_scrubber->onChange = [this](double t) {
        m_scrubbing = t;
        refresh();
    };
    m_scrubber->onCommit = [this](double t) {
        if (m_player)
            m_player->seek(t);
        m_scrubbing.reset();
        refresh();
    };
    connect(m_speed, &QAbstractButton::clicked, this, &AudioPill::toggleSpeed);
    for (auto signal : {&MeetingAudioPlayer::isPlayingChanged, &MeetingAudioPlayer::durationChanged,
                        &MeetingAudioPlayer::rateChanged})
        connect(&player, signal, this, &AudioPill::refresh);
    refresh();
}

AudioPill::~AudioPill()
{
    // The menu closes while the pill is still whole (the audio deleted or unloaded while it was
    // open): closing it hides the popover layer, and the pointer's leave that follows must not
    // land on buttons half taken apart.
    m_speedMenu->setPresented(false);
}

bool AudioPill::showsSpeed() const
{
    return m_speedMenu->isPresented();
}

QString AudioPill::speedText(float rate, const QLocale &locale)
{
    QString digits = locale.toString(double(rate), 'f', 2);
    const QString point = locale.decimalPoint();
    if (digits.contains(point)) {
        while (digits.endsWith(QLatin1Char('0')) || digits.endsWith(locale.zeroDigit()))
            digits.chop(1);
        if (digits.endsWith(point))
            digits.chop(point.size());
    }
    return digits + QStringLiteral("×");
}

QString AudioPill::timeText(double position, double duration)
{
    return MeetingMarkdownExporter::timestamp(position) + QStringLiteral(" / ") + MeetingMarkdownExporter::timestamp(duration);
}

double AudioPill::trackDuration(double duration)
{
    return duration > 1 ? duration : 1;
}

double AudioPill::shownPosition() const
{
    if (m_scrubbing)
        return *m_scrubbing;
    return m_player ? m_player->currentTime() : 0;
}

QString AudioPill::shownTimeText() const
{
    return m_time->text();
}

QList<QHMenuItem> AudioPill::speedMenu() const
{
    QList<QHMenuItem> rows;
    const float rate = m_player ? m_player->rate() : 1.0f;
    QPointer<MeetingAudioPlayer> player = m_player;
    for (float value : speeds()) {
        QHMenuItem::Choice choice;
        choice.id = QString::number(double(value), 'f', value == 1.25f ? 2 : 1);
        choice.title = speedText(value, m_locale);
        choice.isSelected = rate == value;
        // The player sets the engine's time-pitch rate with its own; playback goes on.
        choice.perform = [player, value] {
            if (player)
                player->setRate(value);
        };
        rows.append(QHMenuItem{choice});
    }
    return rows;
}

void AudioPill::toggleSpeed()
{
    m_speedMenu->setPresented(!m_speedMenu->isPresented());
}

void AudioPill::refresh()
{
    if (!m_player)
        return;
    const bool playing = m_player->isPlaying();
    m_play->setIconName(playing ? QHIconName::pause : QHIconName::play);
    // Renamed only when it turns: every rename is told to a screen reader, and this runs at each
    // redraw, four times a second.
    const QString playName = playing ? pageTr("Pause") : pageTr("Play");
    if (m_play->accessibleName() != playName || !TooltipModifier::of(m_play)) {
        m_play->setAccessibleName(playName);
        TooltipModifier::set(m_play, {playName, std::nullopt}, TooltipDelay::immediate);
    }
    const double position = shownPosition();
    m_scrubber->setPosition(position, trackDuration(m_player->duration()));
    m_time->setText(timeText(position, m_player->duration()));
    const QString speed = speedText(m_player->rate(), m_locale);
    if (m_speed->text() != speed) {
        m_speed->setText(speed);
        m_speed->setFixedSize(m_speed->sizeHint());
    }
    // An open menu marks the rate set now (set elsewhere too), under the same menu.
    if (m_speedMenu->isPresented() && m_player->rate() != m_menuRate)
        m_speedMenu->updateMenu();
    adjustSize();
    update();
}

void AudioPill::tick()
{
    refresh();
    m_tick = m_clock.callAfter(kRedraw, this, [this] { tick(); });
}

void AudioPill::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_tick)
        tick();
}

void AudioPill::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_tick.reset();
}

QSize AudioPill::sizeHint() const
{
    return {8 + m_play->sizeHint().width() + 10 + 120 + 10 + m_time->width() + 10 + m_speed->sizeHint().width() + 8, 48};
}

namespace {

void paintPillGround(QWidget *pill, QPainter &painter)
{
    const auto context = QHDrawContext::of(pill);
    const QRectF r = QRectF(pill->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QHColor::border.resolve(context.appearance), 1));
    painter.setBrush(QHColor::shadeWhite.resolve(context.appearance));
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// The notice's parts: 16 of padding, the 16-point glyph, 10 apart from its two lines of text.
constexpr double kNoticeInset = 16;
constexpr double kNoticeGlyph = 16;
constexpr double kNoticeGap = 10;

class KeptAudioNoticeAccessible final : public QAccessibleWidget {
public:
    explicit KeptAudioNoticeAccessible(QWidget *notice) : QAccessibleWidget(notice, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return KeptAudioNotice::title();
        if (t == QAccessible::Description)
            return KeptAudioNotice::detail();
        return QAccessibleWidget::text(t);
    }
};

} // namespace

void AudioPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPillGround(this, painter);
}

KeptAudioNotice::KeptAudioNotice(QWidget *parent) : QWidget(parent)
{
    static const bool registered = [] {
        registerControlAccessible("qh::KeptAudioNotice", [](QObject *o) -> QAccessibleInterface * {
            return new KeptAudioNoticeAccessible(static_cast<QWidget *>(o));
        });
        return true;
    }();
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("keptAudioNotice"));
    setFixedHeight(48);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString KeptAudioNotice::title() { return pageTr("Audio kept, not compressed yet"); }

QString KeptAudioNotice::detail() { return pageTr("It’s compressed again the next time Quillhaven starts."); }

QSize KeptAudioNotice::sizeHint() const
{
    const double text = std::max(QHTextLayout(title(), QHTextStyle::captionSemibold).idealWidth(),
                                 QHTextLayout(detail(), QHTextStyle::caption).idealWidth());
    return {int(std::ceil(kNoticeInset + kNoticeGlyph + kNoticeGap + text + kNoticeInset)), 48};
}

void KeptAudioNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPillGround(this, painter);
    const auto appearance = QHDrawContext::of(this).appearance;
    QHIcon::paint(painter, QRectF(kNoticeInset, (height() - kNoticeGlyph) / 2, kNoticeGlyph, kNoticeGlyph), QHIconName::audioLines,
                  QHColor::neutral600.resolve(appearance));
    const double left = kNoticeInset + kNoticeGlyph + kNoticeGap;
    const double width = std::max(0.0, double(this->width()) - left - kNoticeInset);
    const double lines = QHTextStyle::captionSemibold.lineBoxHeight() + QHTextStyle::caption.lineBoxHeight();
    const double top = (height() - lines) / 2;
    QHTextLayout(title(), QHTextStyle::captionSemibold).draw(painter, QPointF(left, top), width, 1, QHColor::foreground.resolve(appearance));
    QHTextLayout(detail(), QHTextStyle::caption)
        .draw(painter, QPointF(left, top + QHTextStyle::captionSemibold.lineBoxHeight()), width, 1, QHColor::neutral600.resolve(appearance));
}

} // namespace qh

#include "moc_AudioPill.cpp"

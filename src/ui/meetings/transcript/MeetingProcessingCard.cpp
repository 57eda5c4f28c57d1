/*
 * Builds and updates two widgets that report on a meeting's notes: a card with processing steps,
 * buttons and a recap, and a smaller banner for a rewrite. Both create their fixed parts once in
 * the constructor, and later states only fill, show or hide them. In the card, setStatus swaps the
 * status and runs apply, which compares step and recap rows with the new data and rebuilds a set
 * only when it differs. In the banner, setActivity drops an unchanged state and otherwise runs
 * refresh, which asks MeetingNotesRewriteStatusRules what to show. Each hands a callback for its
 * current words to a QHNoticeAnnouncement and calls wordsChanged on it; button presses leave as
 * signals.
 */
#include "ui/meetings/transcript/MeetingProcessingCard.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHActivityViews.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/kit/SelectableText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace qh {

namespace {

// One look for the buttons of both the card and the banner, so a change here reaches both.
QHButtonStyle buttonStyle()
{
    QHButtonStyle style;
    style.variant = QHButtonStyle::Variant::secondary;
    style.size = QHButtonStyle::Size::sm;
    style.shape = QHButtonStyle::Shape::rounded;
    return style;
}

// An icon drawn in a fixed square, hidden from assistive technologies.
class IconView final : public QWidget {
public:
    // Keeps the address of `color`, not a copy, so the value passed must outlive the view: a
    // colour token fits, a temporary does not. `side` is the widget's square and `iconSize` the
    // glyph in it, as with the recap's 14-point icon in a 20-point box.
    IconView(QHIconName name, const QHColorValue &color, double side, double iconSize, QWidget *parent)
        : QWidget(parent), m_name(name), m_color(&color), m_iconSize(iconSize)
    {
        setFixedSize(int(side), int(side));
        setAccessibleName(QString());
        // A click on the icon goes to the widget under it, as if the icon were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Colours are compared by address: the same token with the same icon costs no repaint, while
    // two tokens that happen to hold equal values still count as a change.
    void setIcon(QHIconName name, const QHColorValue &color)
    {
        if (name == m_name && &color == m_color)
            return;
        m_name = name;
        m_color = &color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved at each paint, so the icon follows a change of appearance without
        // being told of it.
        QHIcon::paint(painter, QRectF(rect()), m_name, m_color->resolve(QHDrawContext::of(this).appearance), QHIcon::Options{.size = m_iconSize, .stroke = std::nullopt, .filled = false});
    }

private:
    QHIconName m_name;
    const QHColorValue *m_color;
    double m_iconSize;
};

// Reads the title and state straight from the row on each query and keeps no copy. The cast in
// text() holds only for a MeetingProcessingStepRow, so this class may be created for no other
// widget.
class StepAccessible final : public QAccessibleWidget {
public:
    explicit StepAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        const auto &step = static_cast<MeetingProcessingStepRow *>(widget())->step();
        if (t == QAccessible::Name)
            return step.title;
        // The bus carries no text value for a static element: the state travels as the
        // description too, which a reader says after the title.
        if (t == QAccessible::Value || t == QAccessible::Description)
            return MeetingProcessingStatus::stepValueText(step.state);
        return QAccessibleWidget::text(t);
    }
    // The indicator and the shimmer are not read out on their own.
    int childCount() const override { return 0; }
    // Has to agree with childCount: with a count of 0 there is no index that could give a child.
    QAccessibleInterface *child(int) const override { return nullptr; }
};

// Called by every row's constructor, but the initialiser of the local static runs once per
// process, so the factory is registered with the first row. The string is the class's qualified
// name; renaming or moving the class means changing it here too.
void registerStepAccessible()
{
    static const bool registered = [] {
        registerControlAccessible("qh::MeetingProcessingStepRow", [](QObject *o) -> QAccessibleInterface * {
            return new StepAccessible(static_cast<QWidget *>(o));
        });
        return true;
    }();
    Q_UNUSED(registered);
}

// Makes one line of the recap, owned by `parent`. The text is selectable only with a clipboard,
// which is dereferenced on that branch alone, so null is a valid argument. The cast to QWidget
// gives both branches of the choice one pointer type.
QWidget *recapRow(const MeetingProcessingStatus::RecapItem &item, Pasteboard *clipboard, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // A task gets the empty square; any other kind falls to the question mark.
    const QHIconName icon = item.kind == MeetingProcessingStatus::RecapItem::Kind::task ? QHIconName::square : QHIconName::circleQuestionMark;
    // The icon's box is one line of the 15-point text, so it sits on the first line.
    auto *iconBox = new IconView(icon, QHColor::foregroundTertiary, 20, 14, row);
    layout->addWidget(iconBox, 0, Qt::AlignTop);
    // The words of the previous meeting's tasks and questions can be selected and copied.
    QWidget *text = clipboard
        ? static_cast<QWidget *>(new SelectableText(item.text, QHTextStyle::body, QHColor::foreground, *clipboard, row))
        : new ListText(item.text, QHTextStyle::body, QHColor::foreground, row);
    // The text takes all the width the icon leaves.
    layout->addWidget(text, 1);
    return row;
}

} // namespace

// Indicator and title are chosen here from the step's state and are not changed afterwards. A step
// that moves on therefore needs a new row, which MeetingProcessingCard::updateSteps makes.
MeetingProcessingStepRow::MeetingProcessingStepRow(const MeetingProcessingStatus::Step &step, Clock &clock, QWidget *parent)
    : QWidget(parent), m_step(step)
{
    registerStepAccessible();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *frame = new QWidget(this);
    // The frame is 16 points wide in every state, so titles line up at 16 + 8 = 24 points from the
    // row's edge. The 14-point spinner is centred in it with 1 point to spare on each side, and
    // the icons fill it.
    frame->setFixedSize(16, 16);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    using State = MeetingProcessingStatus::Step::State;
    // Stays null until a case below sets it, and the switch has no default: a state added to the
    // enum needs its own case before the row can be laid out.
    QWidget *title = nullptr;
    switch (step.state) {
    case State::done:
        frameLayout->addWidget(new IconView(QHIconName::circleCheck, QHColor::success, 16, 16, frame));
        title = new ListText(step.title, QHTextStyle::body, QHColor::foreground, this);
        break;
    case State::running:
        frameLayout->addWidget(new QHSpinner(14, QHSpinner::Period::standard, frame, clock), 0, Qt::AlignCenter);
        title = new ShimmerText({step.title}, std::chrono::seconds(7), QHTextStyle::body, QHDynamicColor(QHColor::foregroundTertiary),
                                this, clock);
        break;
    case State::waiting:
        frameLayout->addWidget(new IconView(QHIconName::circleDashed, QHColor::foregroundTertiary, 16, 16, frame));
        title = new ListText(step.title, QHTextStyle::body, QHColor::foregroundTertiary, this);
        break;
    }
    row->addWidget(frame, 0, Qt::AlignVCenter);
    row->addWidget(title, 1, Qt::AlignVCenter);
}

// The clock is held by reference and the clipboard by plain pointer, and both are used again
// whenever rows are rebuilt. Neither is owned, so both must outlive the card.
MeetingProcessingCard::MeetingProcessingCard(MeetingProcessingStatus status, QWidget *parent, Clock &clock,
                                             QLocale locale, QTimeZone zone, Pasteboard *clipboard)
    : QWidget(parent)
    , m_status(std::move(status))
    , m_clock(clock)
    , m_locale(std::move(locale))
    , m_zone(std::move(zone))
    , m_clipboard(clipboard)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Every part is made once; a status shows, hides and fills them.
    m_title = new ListText(QString(), QHTextStyle::cardTitle, QHColor::foreground, this);
    m_subtitle = new ListText(QString(), QHTextStyle::body, QHColor::neutral600, this);
    m_failureReason = new ListText(QString(), QHTextStyle::body, QHColor::foreground, this);
    m_failureReason->setObjectName(QStringLiteral("notesFailureReason"));
    m_waitReason = new ListText(QString(), QHTextStyle::body, QHColor::foreground, this);
    m_waitReason->setObjectName(QStringLiteral("notesWaitReason"));
    m_steps = new QWidget(this);
    auto *steps = new QVBoxLayout(m_steps);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(8);
    // The caption is a child of m_steps and the first item of its column, so step rows appended
    // later stand below it. It is not in m_stepRows and survives their rebuilding.
    m_caption = new QHRollingText(QString(), QHTextStyle::caption, QHMotion::spring800(), m_steps, m_clock);
    m_caption->setColor(QHDynamicColor(QHColor::foregroundTertiary));
    steps->addWidget(m_caption);
    m_buttons = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_openSettings = new QHButton(tr("Open Settings…"), buttonStyle(), m_buttons);
    m_openSettings->setObjectName(QStringLiteral("openAiSettings"));
    m_openSettings->setAccessibleDescription(tr("Opens Settings › AI Enhancement."));
    // Signal to signal: the card does nothing itself on a press, and the same goes for the two
    // buttons below.
    connect(m_openSettings, &QAbstractButton::clicked, this, &MeetingProcessingCard::openSettingsRequested);
    m_retry = new QHButton(tr("Try Again"), buttonStyle(), m_buttons);
    connect(m_retry, &QAbstractButton::clicked, this, &MeetingProcessingCard::retryRequested);
    m_write = new QHButton(tr("Write the Notes"), buttonStyle(), m_buttons);
    connect(m_write, &QAbstractButton::clicked, this, &MeetingProcessingCard::writeNotesRequested);
    buttons->addWidget(m_openSettings);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_write);
    // The stretch takes the spare width at the end, so whichever buttons are visible pack together
    // at the start of the row.
    buttons->addStretch(1);
    m_recap = new QWidget(this);
    auto *recap = new QVBoxLayout(m_recap);
    // The 4 points on top add to the card's spacing of 12, which puts the recap 16 points below
    // the part before it.
    recap->setContentsMargins(0, 4, 0, 0);
    recap->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new ListText(tr("Last time"), QHTextStyle::eyebrow, QHColor::foregroundTertiary, m_recap));
    m_recapCaption = new ListText(QString(), QHTextStyle::caption, QHColor::neutral500, m_recap);
    header->addWidget(m_recapCaption, 1);
    recap->addLayout(header);
    // The order of this list, then the buttons and the recap, is the order on screen. Hidden parts
    // take neither room nor spacing. The list's type is spelled out because it mixes ListText and
    // QWidget pointers.
    for (QWidget *part : std::initializer_list<QWidget *>{m_title, m_subtitle, m_failureReason, m_waitReason, m_steps})
        layout->addWidget(part);
    layout->addWidget(m_buttons);
    layout->addWidget(m_recap);
    // Null means there was no earlier status, so a caption shown at once appears without rolling.
    // This runs before the announcer is attached, so the labels its callback reads are already
    // filled; apply itself does not touch m_heard.
    apply(nullptr);
    // The meeting moves on while the user reads the page: a failure, a wait or notes that will
    // not come is heard as the card turns to it; a step that moves on alone is not.
    m_heard = QHNoticeAnnouncement::attach(this, [this] { return spokenWords(); });
}

QString MeetingProcessingCard::spokenWords() const
{
    // isHidden tells whether the label itself was hidden by apply. isVisible would also be false
    // while the card or its window is not yet shown, and the reasons would drop out of the words.
    // Steps and their caption are left out on purpose of the list, so their progress does not
    // count as new words.
    return qhSpokenSentences({m_title->text(), m_subtitle->text(), m_failureReason->isHidden() ? QString() : m_failureReason->text(),
                              m_waitReason->isHidden() ? QString() : m_waitReason->text()});
}

// Has no early return for an equal status: the parts below compare what is costly to rebuild, and
// the words are compared here. A step going from running to done with the same title, subtitle and
// reasons changes only the rows, so nothing is announced; a failure reason that appears changes
// the words and is.
void MeetingProcessingCard::setStatus(MeetingProcessingStatus status)
{
    const MeetingProcessingStatus before = std::exchange(m_status, std::move(status));
    // m_status is already the new one here, but spokenWords reads the labels, which hold the old
    // words until apply runs. Taken after apply, this would equal the new words and no change
    // would be noticed.
    const QString said = spokenWords();
    apply(&before);
    // The page publishes for any change of the meeting: only other words are said.
    if (spokenWords() != said)
        m_heard->wordsChanged();
}

QHButton *MeetingProcessingCard::retryButton() const
{
    // Asks the same question of the status that apply uses to show the button, so the answer and
    // the screen agree. The other two accessors work alike.
    return m_status.showsRetry() ? m_retry : nullptr;
}

QHButton *MeetingProcessingCard::openSettingsButton() const
{
    return m_status.showsOpenSettings() ? m_openSettings : nullptr;
}

QHButton *MeetingProcessingCard::writeNotesButton() const
{
    return m_status.showsWriteNotes() ? m_write : nullptr;
}

// Brings every part in line with m_status. `before` is the status it replaces, null on the first
// call, and is used only during the call to decide whether the caption rolls.
void MeetingProcessingCard::apply(const MeetingProcessingStatus *before)
{
    m_title->setText(m_status.title());
    m_subtitle->setText(m_status.subtitle());
    const QString failure = m_status.failureReason();
    m_failureReason->setText(failure);
    m_failureReason->setVisible(!failure.isEmpty());
    const QString wait = m_status.waitReason();
    m_waitReason->setText(wait);
    m_waitReason->setVisible(!wait.isEmpty());
    updateSteps(before);
    m_openSettings->setVisible(m_status.showsOpenSettings());
    m_retry->setVisible(m_status.showsRetry());
    m_write->setVisible(m_status.showsWriteNotes());
    // The row is hidden as a whole when it has no button to show; left visible and empty, it would
    // still cost the card's spacing of 12.
    m_buttons->setVisible(m_status.showsOpenSettings() || m_status.showsRetry() || m_status.showsWriteNotes());
    updateRecap();
}

void MeetingProcessingCard::updateSteps(const MeetingProcessingStatus *before)
{
    const bool shows = m_status.showsSteps();
    const auto caption = shows ? m_status.stepCaption() : std::nullopt;
    // False for a null `before`, for a status without steps and for one with steps but no caption;
    // in each of these there is no number on screen to roll from.
    const bool captionWasShown = before && before->showsSteps() && before->stepCaption();
    if (caption) {
        // From one step to the next the number rolls; a caption that comes back starts where it is.
        if (!captionWasShown) {
            // The order matters: with the roll off, the text is replaced at once, and the spring
            // is put back for the next change. Set with the spring on, the text would roll from
            // whatever the caption held when it was last hidden.
            m_caption->setRoll(std::nullopt);
            m_caption->setText(*caption);
            m_caption->setRoll(QHAnimation::spring(0.4216, 1.0));
        } else {
            m_caption->setText(*caption);
        }
    }
    m_caption->setVisible(caption.has_value());
    // A status that shows no steps gives an empty list, so the old rows are deleted rather than
    // kept hidden.
    const std::vector<MeetingProcessingStatus::Step> steps = shows ? m_status.steps() : std::vector<MeetingProcessingStatus::Step>{};
    // The rows are made again only when a step moves on; their spinner and shimmer run on.
    bool same = m_stepRows.size() == qsizetype(steps.size());
    // The sizes are compared first, which keeps the index valid in both lists, and the loop ends
    // at the first difference. With four rows and a change in the second, i = 0 matches, i = 1
    // does not, and all four rows are made again.
    for (qsizetype i = 0; same && i < m_stepRows.size(); ++i)
        same = m_stepRows.at(i)->step() == steps.at(size_t(i));
    if (!same) {
        // Deleting a row also takes it out of the layout. qDeleteAll leaves the pointers in the
        // list, so it must be cleared before the next comparison reads it.
        qDeleteAll(m_stepRows);
        m_stepRows.clear();
        // Holds because the constructor gives m_steps a QVBoxLayout; another kind of layout there
        // needs a change here. updateRecap relies on the same for m_recap.
        auto *column = static_cast<QVBoxLayout *>(m_steps->layout());
        for (const auto &step : steps) {
            auto *row = new MeetingProcessingStepRow(step, m_clock, m_steps);
            column->addWidget(row);
            m_stepRows << row;
        }
    }
    m_steps->setVisible(shows);
}

void MeetingProcessingCard::updateRecap()
{
    const bool shows = m_status.showsLastTime();
    // lastTime is dereferenced without a check of its own: showsLastTime may be true only when it
    // holds a value. While the recap is hidden, the caption keeps its old text.
    if (shows)
        m_recapCaption->setText(MeetingProcessingStatus::lastTimeCaption(*m_status.lastTime, m_locale, m_zone));
    std::vector<MeetingProcessingStatus::RecapItem> items = shows ? m_status.recapItems() : std::vector<MeetingProcessingStatus::RecapItem>{};
    // The rows are made again only for other items: a selection in them stays otherwise.
    if (items != m_recapItems || m_recapRows.size() != qsizetype(items.size())) {
        // Only the item rows go; the "Last time" header is not in m_recapRows and stays first in
        // the column.
        qDeleteAll(m_recapRows);
        m_recapRows.clear();
        auto *column = static_cast<QVBoxLayout *>(m_recap->layout());
        for (const auto &item : items) {
            QWidget *row = recapRow(item, m_clipboard, m_recap);
            column->addWidget(row);
            m_recapRows << row;
        }
        // Moved only after the loop, which still reads `items`. What is stored here is what the
        // next status is compared with.
        m_recapItems = std::move(items);
    }
    m_recap->setVisible(shows);
}

void MeetingProcessingCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fills only the rounded shape, so what lies behind the card shows at its corners.
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 16), QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

// Takes the first state, builds the parts empty and lets refresh fill them. The clock is held by
// reference and must outlive the banner.
MeetingNotesRewriteStatus::MeetingNotesRewriteStatus(MeetingNotesService::Activity activity, QWidget *parent, Clock &clock,
                                                     QString aiUnavailable, bool aiMendedInSettings)
    : QWidget(parent)
    , m_activity(std::move(activity))
    , m_aiUnavailable(std::move(aiUnavailable))
    , m_aiMendedInSettings(aiMendedInSettings)
    , m_clock(clock)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    setAccessibleName(tr("Notes status"));
    // Made once: a new activity updates the parts in place, so a press on Try Again or the
    // keyboard on a button outlives the next change of stage or reason.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *frame = new QWidget(this);
    frame->setFixedSize(16, 16);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new QHSpinner(14, QHSpinner::Period::standard, frame, m_clock);
    frameLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // Shares the 16-point frame with the spinner; refresh shows exactly one of the two, so they
    // never compete for the space. The icon given here is only a start value that refresh replaces
    // when an icon is needed.
    m_icon = new IconView(QHIconName::circleDashed, QHColor::foregroundTertiary, 16, 16, frame);
    frameLayout->addWidget(m_icon);
    row->addWidget(frame, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    m_message = new ListText(QString(), QHTextStyle::body, QHColor::neutral600, this);
    texts->addWidget(m_message);
    m_reason = new ListText(QString(), QHTextStyle::body, QHColor::foreground, this);
    m_reason->setObjectName(QStringLiteral("notesRewriteReason"));
    texts->addWidget(m_reason);
    row->addLayout(texts, 1);
    // Sets the buttons further from the texts than the row's own spacing of 10 would.
    row->addSpacing(8);
    m_openSettings = new QHButton(tr("Open Settings…"), buttonStyle(), this);
    m_openSettings->setObjectName(QStringLiteral("openAiSettings"));
    m_openSettings->setAccessibleDescription(tr("Opens Settings › AI Enhancement."));
    connect(m_openSettings, &QAbstractButton::clicked, this, &MeetingNotesRewriteStatus::openSettingsRequested);
    row->addWidget(m_openSettings, 0, Qt::AlignVCenter);
    m_retry = new QHButton(tr("Try Again"), buttonStyle(), this);
    connect(m_retry, &QAbstractButton::clicked, this, &MeetingNotesRewriteStatus::retryRequested);
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    // The notes' rewrite goes on, fails or waits while the user reads the page: each new state is
    // heard as it comes.
    m_heard = QHNoticeAnnouncement::attach(this, [this] {
        // The reason counts only while it is shown, by the label's own hidden flag, so the words
        // are right even before the banner is on screen.
        return qhSpokenSentences({m_message->text(), m_reason->isHidden() ? QString() : m_reason->text()});
    });
    // Must come after the attach, since refresh ends by calling m_heard. The card does it the
    // other way round, because its apply makes no such call.
    refresh();
}

QHButton *MeetingNotesRewriteStatus::retryButton() const
{
    // Reads the button's own flag as refresh last set it, rather than asking the rules again,
    // which would need the `blocked` value worked out there. It is also correct while the banner's
    // window is not shown.
    return m_retry->isHidden() ? nullptr : m_retry;
}

QHButton *MeetingNotesRewriteStatus::openSettingsButton() const
{
    return m_openSettings->isHidden() ? nullptr : m_openSettings;
}

QWidget *MeetingNotesRewriteStatus::reasonLabel() const
{
    return m_reason->isHidden() ? nullptr : m_reason;
}

// All three values are replaced together. The last two have defaults, so a call with the activity
// alone also clears an earlier AI reason and its flag.
void MeetingNotesRewriteStatus::setActivity(MeetingNotesService::Activity activity, const QString &aiUnavailable,
                                            bool aiMendedInSettings)
{
    // Keeps repeated updates quiet: refresh calls wordsChanged each time it runs, without
    // comparing the words first.
    if (activity == m_activity && aiUnavailable == m_aiUnavailable && aiMendedInSettings == m_aiMendedInSettings)
        return;
    m_activity = std::move(activity);
    m_aiUnavailable = aiUnavailable;
    m_aiMendedInSettings = aiMendedInSettings;
    refresh();
}

void MeetingNotesRewriteStatus::refresh()
{
    using Indicator = MeetingNotesRewriteStatusRules::Indicator;
    const Indicator indicator = MeetingNotesRewriteStatusRules::indicator(m_activity);
    // The header knows m_icon only as a QWidget because IconView is local to this file. The cast
    // holds as the constructor puts nothing else there.
    auto *icon = static_cast<IconView *>(m_icon);
    m_spinner->setVisible(indicator == Indicator::spinner);
    icon->setVisible(indicator != Indicator::spinner);
    switch (indicator) {
    // The hidden icon keeps its last glyph; it is set anew before an icon is shown again.
    case Indicator::spinner: break;
    case Indicator::warning: icon->setIcon(QHIconName::circleAlert, QHColor::warning); break;
    case Indicator::offline: icon->setIcon(QHIconName::wifiOff, QHColor::foregroundTertiary); break;
    case Indicator::waiting: icon->setIcon(QHIconName::circleDashed, QHColor::foregroundTertiary); break;
    }
    m_message->setText(MeetingNotesRewriteStatusRules::message(m_activity));
    const QString why = MeetingNotesRewriteStatusRules::reason(m_activity, m_aiUnavailable);
    m_reason->setText(why);
    m_reason->setVisible(!why.isEmpty());
    // True only when there is a reason the AI cannot be used and Settings can mend it: the flag
    // with an empty reason gives false, and so does a reason without the flag. Both buttons are
    // decided from this one value.
    const bool blocked = m_aiMendedInSettings && !m_aiUnavailable.isEmpty();
    m_openSettings->setVisible(MeetingNotesRewriteStatusRules::showsOpenSettings(m_activity, blocked));
    m_retry->setVisible(MeetingNotesRewriteStatusRules::showsRetry(m_activity, blocked));
    // Last, so that the callback finds the new message and the reason already shown or hidden.
    m_heard->wordsChanged();
}

void MeetingNotesRewriteStatus::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Same ground as the card's, with a corner radius of 12 instead of 16.
    painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 12), QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

} // namespace qh

#include "moc_MeetingProcessingCard.cpp"

// The gallery's small controls: progress indicators, badges, keycaps, the checkbox, the activity
// views, the copy glyph, tips, Markdown text and the dark illustration. Every control that keeps
// time gets the screens' fixed clock, so a picture is the same on every run.

#include "ui/screens/GalleryScreens.h"

#include "ui/design/controls/CopyFeedback.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHActivityViews.h"
#include "ui/design/controls/QHBadge.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHCheckbox.h"
#include "ui/design/controls/QHDarkArt.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHMarkdownText.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/controls/QHTips.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace qh::gallery {

namespace {

// Gives the control itself if it is a T, otherwise the first T among its descendants, so a state
// works on a bare control and on one wrapped in a container. The result is null if there is none.
// The states below use it unchecked, so they belong only with rows that contain a T.
template <typename T>
T *find(QWidget *control)
{
    return qobject_cast<T *>(control) ? static_cast<T *>(control) : control->findChild<T *>();
}

// A control at a fixed width in a box of that width, for controls that take the width offered.
QWidget *atWidth(QWidget *control, int width)
{
    control->setFixedWidth(width);
    // Returning the same control lets a builder create, size and return it in one expression.
    return control;
}

// The layout makes root the parent of the items, so they are deleted with it and must not be owned
// elsewhere. A width of 0 or less means no fixed width.
QWidget *column(std::initializer_list<QWidget *> items, int spacing, int width = 0)
{
    auto *root = new QWidget;
    if (width > 0)
        root->setFixedWidth(width);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *item : items)
        layout->addWidget(item);
    return root;
}

// The builder runs later than this function, so the value is captured by copy. The clock is
// captured by reference and must outlive the row. The value is passed on as it is: the row for 130
// % hands 1.3 to the bar, and any limiting is up to the bar.
Row progressBar(const QString &label, double value, Clock &clock)
{
    return {label, [value, &clock] {
                auto *bar = new QHProgressBar(value, nullptr, clock);
                bar->setAccessibleName(QStringLiteral("Download"));
                return atWidth(bar, 200);
            }};
}

// The row's label is worked out at once, the widget only when the builder runs. English is fixed
// for the label, so it does not change with the locale of the machine.
Row stepProgress(qint64 current, qint64 count, Clock &clock)
{
    return {QHProgressMath::stepLabel(current, count, QLocale(QLocale::English)),
            [current, count, &clock] { return new QHStepProgress(current, count, nullptr, clock); }};
}

Row badge(const QString &label, QHBadge::Variant variant)
{
    // The label is used twice: as the name of the row and as the text on the badge.
    return {label, [label, variant] { return new QHBadge(label, variant); }};
}

State badgeWithIcon()
{
    return State::with(QStringLiteral("With icon"), [](QWidget *c) { find<QHBadge>(c)->setIcon(QHIconName::sparkles); });
}

State badgeLongText()
{
    // Appends to whatever text the badge has, so one state serves every row: "Dark" becomes "Dark
    // since the last update".
    return State::with(QStringLiteral("Long text"), [](QWidget *c) {
        auto *b = find<QHBadge>(c);
        b->setText(b->text() + QStringLiteral(" since the last update"));
    });
}

// The label names the row only; the box carries the same text in every row. Both properties are
// set before the box is returned, so it is complete when the first state is applied.
Row checkbox(const QString &label, bool on, bool labelHidden, Clock &clock)
{
    return {label, [on, labelHidden, &clock] {
                auto *box = new QHCheckbox(QStringLiteral("Also add past meetings"), nullptr, clock);
                box->setChecked(on);
                box->setLabelHidden(labelHidden);
                return static_cast<QWidget *>(box);
            }};
}

State toggledByLabel()
{
    return State::input(QStringLiteral("Clicked label"), [](QWidget *c) {
        auto *box = find<QHCheckbox>(c);
        // The earlier value is remembered because the rows start differently: a click turns the
        // Off row on and the On row off. Comparing with a fixed value would fail for one of them.
        const bool before = box->isChecked();
        // The label's end: the whole row is the hit area, not only the mark.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 2));
        // False when the click changed nothing, which tells the caller that the input did not take
        // effect.
        return box->isChecked() != before;
    });
}

// A stage text that rolls on to the next stage when the button beside it is clicked.
QWidget *rollingStages(Clock &clock)
{
    auto *root = new QWidget;
    auto *row = new QHBoxLayout(root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *text = new QHRollingText(QStringLiteral("Transcribing…"), QHTextStyle::bodyMedium,
                                   QHMotion::spring800(), nullptr, clock);
    // A fixed width keeps the button in place when the text changes to a longer or shorter stage.
    text->setFixedWidth(180);
    auto *next = new QHButton(QStringLiteral("Next stage"), {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm});
    row->addWidget(text);
    row->addWidget(next);
    // The text is also the connection's context object, so the connection ends with it and the
    // lambda cannot run on a deleted widget.
    QObject::connect(next, &QAbstractButton::clicked, text, [text] {
        // Switches between two stages by comparing the current text; anything other than the first
        // stage goes back to it. The first stage is written out again in the constructor call
        // above and in the "Rolled on" state, so change all of them together.
        text->setText(text->text() == QStringLiteral("Transcribing…") ? QStringLiteral("Writing the summary…")
                                                                       : QStringLiteral("Transcribing…"));
    });
    return root;
}

// A skeleton of a list row: a round icon and two lines of text.
QWidget *skeletonRow(Clock &clock)
{
    auto *root = new QWidget;
    // With the icon's 32 and the spacing of 12, the width of 280 leaves 236 for the two lines.
    root->setFixedWidth(280);
    auto *row = new QHBoxLayout(root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new QHSkeleton(32, 32, std::nullopt, nullptr, clock));
    // Only the second line has a width of its own, 140, so the pair looks like a title over a
    // shorter detail. The stretch of 1 gives this column all the width the icon leaves.
    row->addWidget(column({new QHSkeleton(std::nullopt, 12, std::nullopt, nullptr, clock),
                           new QHSkeleton(140, 10, std::nullopt, nullptr, clock)},
                          8),
                   1);
    return root;
}

// A copy button: the copy glyph, with a soft fill under the pointer.
// Not a kit control: a catalogue sheet's own copy glyph, not part of the application.
class CopyButton : public QAbstractButton {
public:
    // The glyph is a child of the button, so it is deleted with it.
    CopyButton(Clock &clock)
        : glyph(new QHCopyGlyph(false, 16, this, clock))
    {
        setFixedSize(28, 28);
        // The button shows no text, so this name is all a screen reader has to announce.
        setAccessibleName(QStringLiteral("Copy"));
        // Makes Qt repaint the button when the pointer enters or leaves. paintEvent depends on
        // underMouse, and without this the fill could appear late or stay behind.
        setAttribute(Qt::WA_Hover);
        // Centres the glyph: (28 - 16) / 2 = 6 on each side. The three figures have to change
        // together.
        glyph->setGeometry(QRect(QPoint(6, 6), QSize(16, 16)));
    }
    // Public because CopyRowsDemo sets its copied state and copyClicks reads it.
    QHCopyGlyph *glyph;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // At rest the button paints nothing of its own; the glyph is a separate widget and still
        // shows. The isDown test keeps the fill while the button is held, even if the press did
        // not come from the pointer.
        if (!underMouse() && !isDown())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

// Two transcript rows sharing one copy feedback: copying one row checks its button, copying
// the other moves the check there at once.
class CopyRowsDemo : public QWidget {
public:
    // One feedback object serves both rows, with the row's number as the key. A click confirms
    // that number, the feedback reports the change, and every button is then set again from it.
    explicit CopyRowsDemo(Clock &clock)
        : feedback(this, clock)
    {
        setFixedWidth(320);
        auto *rows = new QVBoxLayout(this);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        for (int i = 0; i < 2; ++i) {
            auto *line = new QWidget;
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(new ListText(i == 0 ? QStringLiteral("Send the draft to Priya by Friday.")
                                               : QStringLiteral("Book the room for the review."),
                                        QHTextStyle::body, QHColor::foreground),
                           1);
            auto *button = new CopyButton(clock);
            row->addWidget(button);
            // Appended in row order, so a button's index in the list is also its key in the
            // feedback. The update below and copyClicks both rely on this.
            buttons.append(button);
            // The row number is captured by value, since i is gone by the time of the click.
            QObject::connect(button, &QAbstractButton::clicked, &feedback, [this, i] { feedback.confirm(i); });
            rows->addWidget(line);
        }
        // The value sent with the signal is ignored; each button asks the feedback for its own
        // number instead. After row 0 and then row 1 are confirmed, button 0 is cleared and button
        // 1 set in the same pass, so two checks are not left standing.
        QObject::connect(&feedback, &CopyFeedback::confirmedChanged, this, [this](const QVariant &) {
            for (int i = 0; i < buttons.size(); ++i)
                buttons[i]->glyph->setCopied(feedback.isConfirmed(i));
        });
    }
    // As a member it is destroyed before the QWidget base deletes the buttons, which ends the
    // connections in both directions.
    CopyFeedback feedback;
    QList<CopyButton *> buttons;
};

// Clicks the given rows in order and checks that only the last one is marked as copied. The list
// must not be empty, because last() needs an element.
State copyClicks(const QString &name, QList<int> rows)
{
    return State::input(name, [rows](QWidget *c) {
        // An unchecked cast: the class has no Q_OBJECT macro, so qobject_cast cannot be used for
        // it. The state may therefore be used only with rows that build a CopyRowsDemo.
        auto *demo = static_cast<CopyRowsDemo *>(c);
        for (int row : rows)
            clickOn(demo->buttons.at(row));
        // For the rows 0 and 1, button 0 must be clear again and button 1 set. The first button
        // that differs ends the check with false.
        for (int i = 0; i < demo->buttons.size(); ++i) {
            if (demo->buttons.at(i)->glyph->isCopied() != (i == rows.last()))
                return false;
        }
        return true;
    });
}

// The parts left out are passed as empty optionals, not as empty strings or icons, so the card can
// tell that they are absent.
QWidget *tipCard(bool icon, bool message)
{
    auto *card = new QHTipCard(QStringLiteral("Hold Fn to dictate anywhere"),
                               message ? std::optional(QStringLiteral("Release the key and the words land in the field you are typing in."))
                                       : std::nullopt,
                               icon ? std::optional(QHIconName::lightbulb) : std::nullopt);
    // The height depends on how the text wraps, so it is asked for at the very width the card is
    // then fixed to.
    card->setFixedSize(360, card->heightForWidth(360));
    return card;
}

// A tip over the page's first line: closing it invalidates the tip and the line moves up.
class TipViewDemo : public QWidget {
public:
    explicit TipViewDemo(Clock &clock)
        : store(nullptr, this)
    {
        setFixedWidth(360);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        // The id "gallery.dictionary" is the key under which the store keeps this tip. The states
        // in smallControlSections use the same string to read its status and to make it
        // ineligible, so it must match there.
        view = new QHTipView({QStringLiteral("gallery.dictionary"), QStringLiteral("Teach it your words"),
                              QStringLiteral("Names and terms you add are spelled right from then on."), QHIconName::bookPlus},
                             store, nullptr, clock);
        // Placed by the layout, so a hidden tip gives up its space and the line below moves to the
        // top.
        layout->addWidget(view);
        layout->addWidget(new ListText(QStringLiteral("Dictionary · 128 words"), QHTextStyle::bodyMedium, QHColor::foreground));
    }
    // Declared before the view, which is created with it. The states also reach it directly, to
    // check or change the tip.
    QHTipStore store;
    QHTipView *view;
};

QWidget *markdown(const QString &text, const QHTextStyle &style, double strongWeight, int wrapWidth = 0)
{
    auto *view = new QHMarkdownText(text, style, strongWeight);
    // Only a width above 0 fixes the size, with the height worked out for that width. The other
    // rows leave it at 0 and keep the size the view chooses itself.
    if (wrapWidth > 0)
        view->setFixedSize(wrapWidth, view->heightForWidth(wrapWidth));
    return view;
}

// The size comes from the caller because the rows show the same drawing in two proportions: 320 by
// 200, which is 1.6 to 1, and 480 by 120, which is 4 to 1.
QWidget *darkArt(QSize size)
{
    auto *art = new QHDarkArt;
    art->setFixedSize(size);
    return art;
}

} // namespace

QList<Section> progressSections(ScreenContext &context)
{
    // The builders below capture this reference and run after the function has returned, so the
    // context must outlive the sections.
    ManualClock &clock = context.clock();
    using V = QHBadge::Variant;
    // Each section gives a title, then its states, then its rows. The rows hold functions that
    // make the controls, so no control is created while this list is put together.
    return {
        {QStringLiteral("Spinners"),
         {State::rest()},
         {{QStringLiteral("16, standard"), [&clock] { return new QHSpinner(16, QHSpinner::Period::standard, nullptr, clock); }},
          {QStringLiteral("24, sync"), [&clock] { return new QHSpinner(24, QHSpinner::Period::sync, nullptr, clock); }},
          {QStringLiteral("32, in primary"), [&clock] {
               // This spinner needs a longer builder than its neighbours because the colour is set
               // after construction.
               auto *s = new QHSpinner(32, QHSpinner::Period::standard, nullptr, clock);
               s->setColor(QHColor::primary);
               return s;
           }}}},
        {QStringLiteral("Progress bars"),
         {State::rest()},
         {progressBar(QStringLiteral("0 %"), 0, clock), progressBar(QStringLiteral("42 %"), 0.42, clock),
          progressBar(QStringLiteral("100 %"), 1, clock), progressBar(QStringLiteral("130 % (over)"), 1.3, clock),
          {QStringLiteral("Indeterminate"), [&clock] { return new QHIndeterminateBar(200, nullptr, clock); }}}},
        {QStringLiteral("Step progress"),
         {State::rest()},
         {stepProgress(1, 4, clock), stepProgress(2, 4, clock), stepProgress(4, 4, clock), stepProgress(1, 1, clock)}},
        {QStringLiteral("Badges"),
         {State::rest().named(QStringLiteral("Text")), badgeWithIcon(), badgeLongText()},
         {badge(QStringLiteral("Dark"), V::dark), badge(QStringLiteral("Brand"), V::brand),
          badge(QStringLiteral("Brand light"), V::brandLight), badge(QStringLiteral("Light"), V::light),
          badge(QStringLiteral("Success"), V::success), badge(QStringLiteral("Warning"), V::warning),
          badge(QStringLiteral("Destructive"), V::destructive)}},
        {QStringLiteral("Count badges"),
         {State::rest()},
         {{QStringLiteral("7"), [] { return new QHCountBadge(7); }},
          {QStringLiteral("42"), [] { return new QHCountBadge(42); }},
          {QStringLiteral("1234"), [] { return new QHCountBadge(1234); }},
          {QStringLiteral("−3"), [] { return new QHCountBadge(-3); }}}},
        {QStringLiteral("Keycaps"),
         {State::rest()},
         {{QStringLiteral("Letter"), [] { return new QHKeycap(QStringLiteral("K")); }},
          {QStringLiteral("Modifier"), [] { return new QHKeycap(QStringLiteral("Ctrl")); }},
          {QStringLiteral("Wide"), [] { return new QHKeycap(QStringLiteral("Space")); }}}},
    };
}

QList<Section> smallControlSections(ScreenContext &context)
{
    ManualClock &clock = context.clock();
    // The last value of a section is given only for the copy feedback and the tip view, whose rows
    // are whole demo widgets; the other sections leave it at its default.
    return {
        {QStringLiteral("Checkboxes"),
         {State::rest(), State::hover(), State::press(), State::focus(), State::disabled(), toggledByLabel()},
         {checkbox(QStringLiteral("Off"), false, false, clock), checkbox(QStringLiteral("On"), true, false, clock),
          checkbox(QStringLiteral("Label hidden"), true, true, clock)}},
        {QStringLiteral("Rolling text"),
         {State::rest(), State::input(QStringLiteral("Rolled on"),
                                      [](QWidget *c) {
                                          // The row's widget is a plain container, so find looks
                                          // inside it: once for the button to click and once for
                                          // the text to check.
                                          clickOn(find<QHButton>(c));
                                          return find<QHRollingText>(c)->text() != QStringLiteral("Transcribing…");
                                      })},
         {{QStringLiteral("Stage text"), [&clock] { return rollingStages(clock); }}}},
        {QStringLiteral("Spinning icons and skeletons"),
         {State::rest()},
         {{QStringLiteral("Refresh, 16"), [&clock] { return new QHSpinningIcon(QHIconName::refreshCw, 16, 0.8, nullptr, clock); }},
          {QStringLiteral("Loader, 24"), [&clock] { return new QHSpinningIcon(QHIconName::loaderCircle, 24, 1, nullptr, clock); }},
          {QStringLiteral("Skeleton capsule"), [&clock] { return new QHSkeleton(160, 12, std::nullopt, nullptr, clock); }},
          {QStringLiteral("Skeleton block"), [&clock] { return new QHSkeleton(160, 64, 8, nullptr, clock); }},
          {QStringLiteral("Skeleton row"), [&clock] { return skeletonRow(clock); }}}},
        {QStringLiteral("Copy feedback"),
         {State::rest().named(QStringLiteral("Copy")), State::hover().on([](QWidget *c) {
              // The pointer goes to the first copy button, not to the demo as a whole, because
              // only the buttons have a hover fill.
              return static_cast<QWidget *>(static_cast<CopyRowsDemo *>(c)->buttons.first());
          }),
          copyClicks(QStringLiteral("First copied"), {0}), copyClicks(QStringLiteral("Then the second"), {0, 1})},
         {{QStringLiteral("Transcript rows"), [&clock] { return static_cast<QWidget *>(new CopyRowsDemo(clock)); }}},
         true},
        {QStringLiteral("Tip cards"),
         {State::rest()},
         {{QStringLiteral("Icon and message"), [] { return tipCard(true, true); }},
          {QStringLiteral("Message"), [] { return tipCard(false, true); }},
          {QStringLiteral("Title only"), [] { return tipCard(false, false); }}}},
        {QStringLiteral("Tip view"),
         {State::rest().named(QStringLiteral("Available")),
          State::input(QStringLiteral("Closed"),
                       [](QWidget *c) {
                           // The cast is not checked, so this state depends on its section having
                           // no row other than the one that builds a TipViewDemo.
                           auto *demo = static_cast<TipViewDemo *>(c);
                           clickOn(demo->view->card()->closeButton());
                           // The store is checked first. If the click did not invalidate the tip,
                           // the result is false at once and there is no wait. Only then does
                           // waitFor give the view time to hide, since that may come later than
                           // the click.
                           return demo->store.status(QStringLiteral("gallery.dictionary")) == QHTipStore::Status::invalidated
                                  && waitFor([demo] { return demo->view->isHidden(); });
                       }),
          State::with(QStringLiteral("Not due"),
                      [](QWidget *c) { static_cast<TipViewDemo *>(c)->store.setEligible(QStringLiteral("gallery.dictionary"), false); })},
         {{QStringLiteral("Dictionary tip"), [&clock] { return static_cast<QWidget *>(new TipViewDemo(clock)); }}},
         true},
        {QStringLiteral("Markdown text"),
         {State::rest()},
         {{QStringLiteral("Strong and emphasis"),
           [] { return markdown(QStringLiteral("Dictate **anywhere**, then *edit* the words, or ***both***."), QHTextStyle::body, 600); }},
          {QStringLiteral("Code and strikethrough"),
           [] { return markdown(QStringLiteral("Press `Ctrl+Space` to start, not ~~F5~~."), QHTextStyle::body, 600); }},
          {QStringLiteral("Link"),
           [] { return markdown(QStringLiteral("Read the [privacy notes](https://example.org/privacy) first."), QHTextStyle::body, 600); }},
          {QStringLiteral("Wrapping at 280"),
           [] {
               // The only Markdown row with a wrap width: the text is long enough to need several
               // lines at 280, with strong and emphasised words among them.
               return markdown(QStringLiteral("Everything you say stays on this computer: the **model**, the audio and "
                                              "the text never leave it, and *nothing* is sent anywhere."),
                               QHTextStyle::body, 600, 280);
           }},
          {QStringLiteral("Serif heading"),
           [] { return markdown(QStringLiteral("Import your **words**"), QHTextStyle::serifDisplay, 700); }}}},
        {QStringLiteral("Dark illustration"),
         {State::rest()},
         {{QStringLiteral("320 × 200"), [] { return darkArt({320, 200}); }},
          {QStringLiteral("480 × 120"), [] { return darkArt({480, 120}); }}}},
    };
}

} // namespace qh::gallery

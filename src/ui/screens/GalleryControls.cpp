// The gallery's control sheets: every control of the design system in each state it has.
// A control is added as a Section: its states (columns) and its variants (rows).

#include "ui/screens/GalleryScreens.h"

#include "ui/design/overlays/QHMenuSelect.h"
#include "ui/design/controls/QHBanner.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHSegmentedControl.h"
#include "ui/design/controls/QHSwitch.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/design/controls/QHTextArea.h"
#include "ui/design/controls/QHTextField.h"

namespace qh::gallery {

namespace {

using V = QHButtonStyle::Variant;
using S = QHButtonStyle::Size;
using IV = QHIconButtonStyle::Variant;
using IS = QHIconButtonStyle::Size;

// An unchecked cast: it neither searches the children nor returns null for a wrong type. The
// control a row builds must itself be a T, and this must hold for every row of a section, because
// each state is applied to all of them. A control wrapped in another widget would make the
// behaviour undefined.
template <typename T>
T *as(QWidget *control)
{
    return static_cast<T *>(control);
}

// The label names only the row; every button reads Continue, so the rows differ in style and not
// in text. The lambda captures by value because it runs after this function has returned, when a
// reference to label or variant would dangle.
Row button(const QString &label, V variant, S size = S::md)
{
    return {label, [=] { return new QHButton(QStringLiteral("Continue"), {variant, size}); }};
}

// Casts to QHButton, so it fits only sections whose rows all come from button().
State loading()
{
    return State::with(QStringLiteral("Loading"), [](QWidget *c) { as<QHButton>(c)->setLoading(true); });
}

// The label serves twice, as the name of the row and as the name passed to the button, which shows
// an icon instead of text. To choose another icon the size must be written out as well, since the
// icon is the last parameter.
Row iconButton(const QString &label, IV variant, IS size = IS::md, QHIconName icon = QHIconName::settings)
{
    return {label, [=] {
                // Begins with the default style and sets only two fields, so isActive keeps its
                // default until the Active state changes it.
                QHIconButtonStyle style;
                style.variant = variant;
                style.size = size;
                return new QHIconButton(icon, label, style);
            }};
}

// Both sets have three tabs whose first value equals their position. The states of the tab section
// rely on this: they point at index 1 and select 2 in either set, so a shorter set would break
// them.
QList<QHTab> sampleTabs(bool decorated)
{
    if (!decorated) {
        return {{0, QStringLiteral("All"), {}, {}, {}},
                {1, QStringLiteral("Meetings"), {}, {}, {}},
                {2, QStringLiteral("Dictations"), {}, {}, {}}};
    }
    // Notes and Speakers have a count and no badge, Ask has a badge and no count, so each kind of
    // decoration is seen without the other.
    return {{0, QStringLiteral("Notes"), {}, QHIconName::fileText, QStringLiteral("12")},
            {1, QStringLiteral("Speakers"), {}, QHIconName::users, QStringLiteral("3")},
            {2, QStringLiteral("Ask"), QStringLiteral("New"), QHIconName::sparkles, {}}};
}

// The index counts from 0 and must be below the number of tabs, as at() does not accept a position
// outside the list.
QWidget *tabButton(QWidget *c, int index)
{
    return as<QHTabs>(c)->buttons().at(index);
}

// The counterpart for segments, with the same limit on the index. In the Range row, index 1 is
// Week, the segment that the Selected state picks by its identifier.
QWidget *segmentButton(QWidget *c, int index)
{
    return as<QHSegmented>(c)->buttons().at(index);
}

// All switches carry the same text, so the rows differ only in size, position and whether that
// text is shown. The captures are copies because the lambda runs later.
Row switchRow(const QString &label, QHSwitch::ControlSize size, bool on, bool labelHidden = false)
{
    return {label, [=] {
                auto *s = new QHSwitch(QStringLiteral("Launch at login"));
                s->setControlSize(size);
                s->setChecked(on);
                s->setLabelHidden(labelHidden);
                return s;
            }};
}

// A switch also has a label, so the centre of the whole widget could miss the track. The point is
// worked out from the actual switch when it is needed and therefore suits every control size. The
// centre can fall on half a pixel, and toPoint() rounds it to a whole one.
QPoint trackCentre(QWidget *target)
{
    return as<QHSwitch>(target)->trackRect().center().toPoint();
}

// The first text identifies an option and is what setSelection() gets, the second is the one to
// read. Only English has an icon, so the list covers options with and without one.
QList<QHMenuSelect::Option> languages()
{
    return {{QStringLiteral("en"), QStringLiteral("English"), QHIconName::globe},
            {QStringLiteral("de"), QStringLiteral("German"), {}},
            {QStringLiteral("fr"), QStringLiteral("French"), {}},
            {QStringLiteral("ja"), QStringLiteral("Japanese"), {}}};
}

} // namespace

// Every state is combined with every row: the first section has six states and eight variants,
// which makes 48 cells, the second four states and four sizes, which makes 16.
QList<Section> buttonSections()
{
    return {
        {QStringLiteral("Buttons"),
         {State::rest(), State::hover(), State::press(), State::focus(), State::disabled(), loading()},
         {button(QStringLiteral("Primary"), V::primary), button(QStringLiteral("Secondary"), V::secondary),
          button(QStringLiteral("Ghost"), V::ghost), button(QStringLiteral("Outline"), V::outline),
          button(QStringLiteral("Destructive"), V::destructive), button(QStringLiteral("Lumen"), V::lumen),
          button(QStringLiteral("Link"), V::link), button(QStringLiteral("Link secondary"), V::linkSecondary)}},
        {QStringLiteral("Button sizes and shapes"),
         {State::rest(),
          State::with(QStringLiteral("Pill"),
                      [](QWidget *c) {
                          auto *b = as<QHButton>(c);
                          // Changes a copy of the button's current style and writes it back, so
                          // the size chosen by the row survives. A newly made style would lose it,
                          // and the Extra small row would no longer show an extra small button.
                          QHButtonStyle style = b->buttonStyle();
                          style.shape = QHButtonStyle::Shape::pill;
                          b->setButtonStyle(style);
                      }),
          State::with(QStringLiteral("Leading icon"), [](QWidget *c) { as<QHButton>(c)->setLeadingIcon(QHIconName::plus); }),
          State::with(QStringLiteral("Secondary"),
                      [](QWidget *c) {
                          auto *b = as<QHButton>(c);
                          QHButtonStyle style = b->buttonStyle();
                          // Replaces the primary variant of the row and keeps its size, in the
                          // same way as the pill state does.
                          style.variant = V::secondary;
                          b->setButtonStyle(style);
                          b->setLeadingIcon(QHIconName::download);
                      })},
         {button(QStringLiteral("Extra small"), V::primary, S::xs), button(QStringLiteral("Small"), V::primary, S::sm),
          button(QStringLiteral("Medium"), V::primary, S::md), button(QStringLiteral("Large"), V::primary, S::lg)}},
    };
}

QList<Section> iconButtonSections()
{
    // Used by both sections below, whose rows are all icon buttons. It changes a copy of the
    // current style, so the variant and size of the row stay as they are.
    const State active = State::with(QStringLiteral("Active"), [](QWidget *c) {
        auto *b = as<QHIconButton>(c);
        QHIconButtonStyle style = b->buttonStyle();
        style.isActive = true;
        b->setButtonStyle(style);
    });
    // The first section varies the variant at medium size. The second keeps the toolbar variant
    // and the default icon, so size is the only thing that differs between its rows.
    return {
        {QStringLiteral("Icon buttons"),
         {State::rest(), State::hover(), State::press(), State::disabled(), active},
         {iconButton(QStringLiteral("Dark"), IV::dark), iconButton(QStringLiteral("Row action"), IV::rowAction),
          iconButton(QStringLiteral("Toolbar"), IV::toolbar), iconButton(QStringLiteral("Muted"), IV::muted),
          iconButton(QStringLiteral("Primary"), IV::primary, IS::md, QHIconName::arrowUp),
          iconButton(QStringLiteral("Utility"), IV::utility)}},
        {QStringLiteral("Icon button sizes"),
         {State::rest(), State::hover(), active},
         {iconButton(QStringLiteral("Small"), IV::toolbar, IS::sm), iconButton(QStringLiteral("Compact"), IV::toolbar, IS::compact),
          iconButton(QStringLiteral("Medium"), IV::toolbar, IS::md), iconButton(QStringLiteral("Large"), IV::toolbar, IS::lg),
          iconButton(QStringLiteral("Extra large"), IV::toolbar, IS::xl)}},
    };
}

QList<Section> inputSections()
{
    // Casts to QHTextField, so it belongs to the text field section only; a text area would be the
    // wrong type for it.
    const State error = State::with(QStringLiteral("Error"), [](QWidget *c) { as<QHTextField>(c)->setError(true); });
    return {
        {QStringLiteral("Text fields"),
         {State::rest(), State::hover(), State::focus(), error, State::disabled()},
         {{QStringLiteral("Placeholder"),
           [] {
               auto *f = new QHTextField(QStringLiteral("Name"), QStringLiteral("Meeting name"));
               // Both text field rows get the same width, so placeholder and filled text can be
               // compared cell by cell.
               f->setFixedWidth(220);
               return f;
           }},
          {QStringLiteral("Icon and text"),
           [] {
               auto *f = new QHTextField(QStringLiteral("Search"), QStringLiteral("Search"));
               f->setIcon(QHIconName::search);
               f->setText(QStringLiteral("quarterly review"));
               f->setFixedWidth(220);
               return f;
           }}}},
        {QStringLiteral("Text areas"),
         {State::rest(), State::hover(), State::focus(), State::disabled()},
         {{QStringLiteral("Placeholder"),
           [] {
               // std::nullopt leaves this area without a limit, while the row below passes 200.
               auto *a = new QHTextArea(QStringLiteral("Note"), QStringLiteral("Add a note for the team"), 3, std::nullopt);
               a->setFixedWidth(260);
               return a;
           }},
          {QStringLiteral("Text and limit"),
           [] {
               auto *a = new QHTextArea(QStringLiteral("Instructions"), QStringLiteral("Instructions"), 3, 200);
               // The text has 58 characters, well within the limit of 200, so the row shows an
               // area whose limit has not been reached.
               a->setText(QStringLiteral("Write in short sentences and keep the speaker’s own words."));
               a->setFixedWidth(260);
               return a;
           }}}},
        {QStringLiteral("Dropdown"),
         {State::rest(), State::hover(), State::press(), State::focus(), State::disabled()},
         {{QStringLiteral("Language"),
           [] {
               auto *select = new QHMenuSelect(QStringLiteral("Language"), languages(), 200.0);
               // Has to be one of the identifiers from languages(), here the option with the icon.
               select->setSelection(QStringLiteral("en"));
               return select;
           }}}},
    };
}

QList<Section> tabSections()
{
    // Hover and press go to the second tab because the first is already selected at the start; the
    // pointer effect is then seen on an unselected one. The segments below are treated the same
    // way.
    const auto secondTab = [](QWidget *c) { return tabButton(c, 1); };
    const auto secondSegment = [](QWidget *c) { return segmentButton(c, 1); };
    return {
        {QStringLiteral("Tabs"),
         {State::rest(), State::hover().on(secondTab), State::press().on(secondTab),
          State::with(QStringLiteral("Selected"), [](QWidget *c) { as<QHTabs>(c)->setSelection(2); }), State::disabled()},
         {{QStringLiteral("Titles"), [] { return new QHTabs(sampleTabs(false), 0); }},
          {QStringLiteral("Icons, counts, badge"), [] { return new QHTabs(sampleTabs(true), 0); }}},
         true},
        {QStringLiteral("Segmented control"),
         {State::rest(), State::hover().on(secondSegment), State::press().on(secondSegment),
          State::with(QStringLiteral("Selected"), [](QWidget *c) { as<QHSegmented>(c)->setSelection(QStringLiteral("week")); }),
          State::disabled()},
         {{QStringLiteral("Range"), [] {
               // Starts on day, so that the Selected state, which moves to week, looks different
               // from rest.
               return new QHSegmented({{QStringLiteral("day"), QStringLiteral("Day")},
                                       {QStringLiteral("week"), QStringLiteral("Week")},
                                       {QStringLiteral("month"), QStringLiteral("Month")}},
                                      QStringLiteral("day"));
           }}},
         true},
    };
}

// Hover and press are given the centre of the track as their point; focus and disabled involve no
// pointer and need none. The rows cover both positions, so the states are seen on switches that
// are off and on.
QList<Section> switchSections()
{
    return {
        {QStringLiteral("Switches"),
         {State::rest(), State::hover().at(trackCentre), State::press().at(trackCentre), State::focus(), State::disabled()},
         {switchRow(QStringLiteral("Regular, off"), QHSwitch::ControlSize::regular, false),
          switchRow(QStringLiteral("Regular, on"), QHSwitch::ControlSize::regular, true),
          switchRow(QStringLiteral("Mini"), QHSwitch::ControlSize::mini, true),
          switchRow(QStringLiteral("Small"), QHSwitch::ControlSize::small, true),
          switchRow(QStringLiteral("Large"), QHSwitch::ControlSize::large, true),
          switchRow(QStringLiteral("Extra large"), QHSwitch::ControlSize::extraLarge, false),
          switchRow(QStringLiteral("Label hidden"), QHSwitch::ControlSize::regular, true, true)}},
        {QStringLiteral("Banner buttons"),
         {State::rest(), State::hover(), State::press(), State::disabled()},
         {{QStringLiteral("Banner button"), [] { return new QHBannerButton(QStringLiteral("Review")); }}}},
    };
}

} // namespace qh::gallery

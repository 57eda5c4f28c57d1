// The gallery's composite controls: collapsible, popup card, expanding search field, focus
// expansion, application icons, arrival pulse and the compact clock times.

#include "ui/screens/GalleryScreens.h"

#include "ui/design/tokens/Environment.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHAppIconStack.h"
#include "ui/design/controls/QHArrivalPulse.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHCollapsible.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/controls/QHFocusExpansion.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/QHPopupCard.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/controls/QHTimeText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qh::gallery {

namespace {

// Looks at the control itself before its descendants, because findChild() searches only below the
// widget it is called on. So find<QHExpandingSearchField> returns the control that searchField()
// built, while find<QHButton> on a collapsible demo finds the toggle inside its plain root widget.
// The result is null when neither matches, so a state may ask only for a type that every variant
// of its section contains.
template <typename T>
T *find(QWidget *control)
{
    return qobject_cast<T *>(control) ? static_cast<T *>(control) : control->findChild<T *>();
}

// A button over a collapsible section that it opens and closes.
QWidget *collapsibleDemo(QHCollapsible::Style style)
{
    auto *root = new QWidget;
    root->setFixedWidth(300);
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *toggle = new QHButton(QStringLiteral("Details"), {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm});
    // The chevron points at the content when it shows, to the side while it is folded away.
    toggle->setLeadingIcon(QHIconName::chevronRight);
    auto *text = new ListText(QStringLiteral("Recorded on the built-in microphone; 42 minutes, two speakers, "
                                             "summarised in English."),
                              QHTextStyle::body, QHColor::foregroundSecondary);
    // Starts folded, which fits the chevron set above and the state named Closed. The open state
    // needs it too: its single click inverts whatever it finds here.
    auto *section = new QHCollapsible(text, false, style);
    column->addWidget(toggle, 0, Qt::AlignLeft);
    column->addWidget(section);
    // With the section as context object, the connection ends when either the button or the
    // section is destroyed, so the captured pointers are not used after that.
    QObject::connect(toggle, &QAbstractButton::clicked, section, [section, toggle] {
        section->setExpanded(!section->isExpanded());
        // Reads the state back after the change, so the icon follows the section. The first click
        // turns false into true and gives chevronDown, the second brings chevronRight back.
        toggle->setLeadingIcon(section->isExpanded() ? QHIconName::chevronDown : QHIconName::chevronRight);
    });
    return root;
}

// Goes through a click on the button, so the demo's own connection does the opening. The result is
// read straight afterwards without waitFor(), which counts on isExpanded() reporting the new value
// as soon as setExpanded() returns.
State openedByClick()
{
    return State::input(QStringLiteral("Open"), [](QWidget *c) {
        clickOn(find<QHButton>(c));
        return find<QHCollapsible>(c)->isExpanded();
    });
}

QWidget *popupCard()
{
    auto *field = new QHPopupTextField(QStringLiteral("Word"), QStringLiteral("Add a word or a name"));
    auto *card = new QHPopupCard(QStringLiteral("Add to Dictionary"), QStringLiteral("Add"), false, 360, field);
    // Runs on every edit, so emptying the field makes the card invalid again. Blanks alone do not
    // count: three spaces trim to nothing and stay invalid, while a single letter is enough.
    QObject::connect(field, &QHTextField::textChanged, card,
                     [card](const QString &text) { card->setValid(!text.trimmed().isEmpty()); });
    // The card's shadow reaches beyond it: the cell holds all of it, in either look.
    auto *room = new QWidget;
    auto *layout = new QHBoxLayout(room);
    const QMarginsF light = QHShadows::extent(QHShadow::xl, false);
    const QMarginsF dark = QHShadows::extent(QHShadow::xl, true);
    // Takes the larger of the two looks for each side and rounds up, since layout margins are
    // whole pixels. With 23.2 in light and 30.5 in dark a side would get 31; cutting off the
    // fraction would clip the edge of the shadow.
    layout->setContentsMargins(int(std::ceil(std::max(light.left(), dark.left()))), int(std::ceil(std::max(light.top(), dark.top()))),
                               int(std::ceil(std::max(light.right(), dark.right()))),
                               int(std::ceil(std::max(light.bottom(), dark.bottom()))));
    // The layout makes the card a child of the room, so the caller gets one widget tree, and
    // states have to look for the card below its root.
    layout->addWidget(card);
    return room;
}

QWidget *searchField()
{
    return new QHExpandingSearchField(QStringLiteral("Search words"), QStringLiteral("Search (Ctrl+F)"), 200);
}

// Shared by the states that need the field open. It returns true only once the field can be typed
// into, so a caller may send keys right after it.
bool openSearch(QWidget *c)
{
    auto *search = find<QHExpandingSearchField>(c);
    clickOn(search->magnifierButton());
    // The search has to be open directly after the click, but focus may arrive later and is waited
    // for. If the search did not open, the wait is skipped.
    return search->isSearching() && waitFor([search] { return search->isFieldFocused(); });
}

// A compact note field that shows its formatting buttons while it is focused, and while the
// pointer stays over it after the focus left.
class FocusExpansionDemo : public QWidget {
public:
    // The field is not connected to the extras directly. Its focus goes to the expansion object,
    // which decides whether the demo counts as expanded, and only that decision opens or folds the
    // extras.
    FocusExpansionDemo()
    {
        setFixedWidth(300);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        field = new QHTextField(QStringLiteral("Note"), QStringLiteral("Add a note"));
        column->addWidget(field);
        auto *buttons = new QWidget;
        auto *row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        const QHIconButtonStyle style{QHIconButtonStyle::Variant::toolbar, QHIconButtonStyle::Size::sm};
        // Spelling out std::pair lets the compiler deduce the type of the list; bare inner braces
        // would not compile. The list lives until the loop ends, so the references in icon and
        // name stay valid.
        for (const auto &[icon, name] : {std::pair{QHIconName::bold, QStringLiteral("Bold")},
                                         std::pair{QHIconName::italic, QStringLiteral("Italic")},
                                         std::pair{QHIconName::list, QStringLiteral("List")}})
            row->addWidget(new QHIconButton(icon, name, style));
        // The stretch takes the spare width, which keeps the icon buttons at the left and moves
        // Save to the right edge.
        row->addStretch();
        other = new QHButton(QStringLiteral("Save"), {QHButtonStyle::Variant::secondary, QHButtonStyle::Size::sm});
        row->addWidget(other);
        // Starts folded and afterwards moves only on expandedChanged, so it has to begin in the
        // same state as the expansion object.
        extras = new QHCollapsible(buttons, false, QHCollapsible::Style::reveal);
        column->addWidget(extras);
        expansion = new QHFocusExpansion(this, false, false);
        connect(field, &QHTextField::focusChanged, expansion, &QHFocusExpansion::setFocused);
        connect(expansion, &QHFocusExpansion::expandedChanged, extras, &QHCollapsible::setExpanded);
    }
    // Public because the gallery's state function clicks the field and reads the expansion from
    // outside the class.
    QHTextField *field;
    QHButton *other;
    QHCollapsible *extras;
    QHFocusExpansion *expansion;
};

// Fixed stand-ins for application icons, so that pictures never depend on the machine's theme.
QIcon testIcon(const QColor &color, int shape)
{
    QPixmap pixmap(64, 64);
    // A new pixmap has undefined content, so it is cleared before drawing; the area around the
    // shape then stays see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // 0 gives a rounded square and 1 a circle, both with 6 px left free on each side (6 + 52 = 58
    // of 64). Every other value gives the triangle.
    if (shape == 0) {
        p.drawRoundedRect(QRectF(6, 6, 52, 52), 12, 12);
    } else if (shape == 1) {
        p.drawEllipse(QRectF(6, 6, 52, 52));
    } else {
        QPainterPath path;
        path.moveTo(32, 4);
        path.lineTo(60, 58);
        path.lineTo(4, 58);
        path.closeSubpath();
        p.drawPath(path);
    }
    p.setBrush(Qt::white);
    // The dot's centre is at (32, 36), a little below the middle of the picture, so that it also
    // lies within the triangle, which reaches about 16 px to each side at that height.
    p.drawEllipse(QRectF(24, 28, 16, 16));
    return QIcon(pixmap);
}

// Each icon differs in colour and shape. The first one also stands beside a null icon in the
// variant for an icon that was not found.
QList<QIcon> testIcons()
{
    return {testIcon(QColor(0x2F, 0x6F, 0xEB), 0), testIcon(QColor(0xE8, 0x5D, 0x3A), 1),
            testIcon(QColor(0x2E, 0xA0, 0x5B), 2)};
}

// A list row that has just arrived, its pulse held at a given strength. Static rendering hides
// the pulse whenever it turns on, so the row sets the strength again after each change.
class ArrivedRow : public QWidget {
public:
    explicit ArrivedRow(double glow)
        : m_glow(glow)
    {
        setFixedWidth(280);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->addWidget(new ListText(QStringLiteral("Weekly design review"), QHTextStyle::bodyMedium, QHColor::foreground));
        m_pulse = new QHArrivalPulse(this, 10);
        // The pulse is turned on before its strength is set; in the other order, turning it on
        // would discard the strength.
        m_pulse->setActive(true);
        m_pulse->setGlow(glow);
    }

protected:
    bool event(QEvent *event) override
    {
        // The base class handles the event first and the strength is set last, so nothing done in
        // that handling can undo it. Its result is returned unchanged, because the row only reacts
        // and does not consume the event.
        const bool handled = QWidget::event(event);
        if (event->type() == EnvironmentChangeEvent::eventType() || event->type() == QEvent::Show)
            m_pulse->setGlow(m_glow);
        return handled;
    }

private:
    // Kept from the constructor because event() needs it again. The gallery uses 1 for full glow,
    // 0.4 for fading and 0 for settled.
    double m_glow;
    QHArrivalPulse *m_pulse;
};

QWidget *arrivedRow(double glow)
{
    return new ArrivedRow(glow);
}

// The compact clock times of a few locales at the screens' fixed time.
QWidget *timeTexts()
{
    auto *root = new QWidget;
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // A fixed moment instead of the system clock, so the texts are the same on every run.
    const QDateTime now = ScreenContext::fixedNow();
    const QTimeZone utc = QTimeZone::utc();
    for (const char *name : {"en_US", "en_GB", "de_DE", "fr_FR"}) {
        const QLocale locale{QLatin1String(name)};
        const QString afternoon = shortTimeText(now.addSecs(4 * 3600), locale, utc);
        // The end is 2700 s, or 45 minutes, after the start. QTime wraps at midnight, so 23:30
        // would end at 00:15. Both times are joined before compactDayPeriod() so that it sees the
        // whole range. now.time() is the clock time in the zone of now itself; it is not converted
        // to utc here.
        const QString range = compactDayPeriod(locale.toString(now.time(), QLocale::ShortFormat) + QStringLiteral(" – ")
                                                   + locale.toString(now.time().addSecs(2700), QLocale::ShortFormat),
                                               locale);
        // A single arg() call with four values fills all places in one pass, so a percent sign
        // inside a value could not be taken for another place.
        auto *line = new ListText(QStringLiteral("%1   %2   %3   %4")
                                      .arg(QLatin1String(name), shortTimeText(now, locale, utc), afternoon, range),
                                  QHTextStyle::body, QHColor::foreground);
        line->setFixedWidth(380);
        column->addWidget(line);
    }
    return root;
}

} // namespace

// Each section lists its states first and its variants second. A state function works on the
// widget a variant's factory returns, so a new variant has to contain the types that the section's
// states look up.
QList<Section> compositeSections()
{
    return {
        {QStringLiteral("Collapsible"),
         {State::rest().named(QStringLiteral("Closed")), openedByClick()},
         {{QStringLiteral("Accordion"), [] { return collapsibleDemo(QHCollapsible::Style::accordion); }},
          {QStringLiteral("Reveal"), [] { return collapsibleDemo(QHCollapsible::Style::reveal); }}}},
        {QStringLiteral("Popup card"),
         {State::rest().named(QStringLiteral("Invalid")),
          State::input(QStringLiteral("Valid"),
                       [](QWidget *c) {
                           auto *card = find<QHPopupCard>(c);
                           auto *field = find<QHPopupTextField>(c);
                           // The click comes first so that typing goes to a focused editor. Each
                           // key changes the text, so the card turns valid with the first letter.
                           clickOn(field->editor());
                           QTest::keyClicks(field->editor(), QStringLiteral("Quillhaven"));
                           return card->isValid();
                       })},
         {{QStringLiteral("Add a word"), popupCard}}},
        {QStringLiteral("Expanding search field"),
         {State::rest().named(QStringLiteral("Closed")), State::hover().on([](QWidget *c) {
              // The pointer is aimed at the magnifier, the same part that openSearch() clicks. The
              // cast gives the lambda the plain QWidget pointer as its return type.
              return static_cast<QWidget *>(find<QHExpandingSearchField>(c)->magnifierButton());
          }),
          State::input(QStringLiteral("Open"), openSearch),
          State::input(QStringLiteral("With text"),
                       [](QWidget *c) {
                           // Stops here if the field did not open, so no keys are sent to an
                           // editor that is not ready.
                           if (!openSearch(c))
                               return false;
                           auto *search = find<QHExpandingSearchField>(c);
                           QTest::keyClicks(search->editor(), QStringLiteral("quarterly"));
                           // Compares the whole text, so a single lost key makes the state fail.
                           return search->text() == QLatin1String("quarterly");
                       })},
         {{QStringLiteral("Search words"), searchField}}},
        {QStringLiteral("Focus expansion"),
         {State::rest().named(QStringLiteral("Collapsed")),
          State::input(QStringLiteral("Focused"),
                       [](QWidget *c) {
                           // The cast is unchecked and holds because the section's only variant
                           // returns a FocusExpansionDemo as its root. The class has no Q_OBJECT
                           // macro, so find() cannot look for it.
                           auto *demo = static_cast<FocusExpansionDemo *>(c);
                           clickOn(demo->field->editor());
                           // Focus and the expansion that follows may come after the click, so the
                           // state waits for the end of that chain.
                           return waitFor([demo] { return demo->expansion->isExpanded(); });
                       })},
         {{QStringLiteral("Note"), [] { return static_cast<QWidget *>(new FocusExpansionDemo); }}}},
        {QStringLiteral("Application icons"),
         {State::rest()},
         {{QStringLiteral("Three icons"), [] { return new QHAppIconStack(testIcons(), 32, 10); }},
          {QStringLiteral("Icon not found"), [] { return new QHAppIconStack({testIcons().first(), QIcon()}, 32, 10); }},
          {QStringLiteral("No icons"), [] { return new QHAppIconStack({}, 32, 10); }}}},
        {QStringLiteral("Arrival pulse"),
         {State::rest()},
         {{QStringLiteral("Arrived (full glow)"), [] { return arrivedRow(1); }},
          {QStringLiteral("Fading"), [] { return arrivedRow(0.4); }},
          {QStringLiteral("Settled"), [] { return arrivedRow(0); }}}},
        {QStringLiteral("Clock times"), {State::rest()}, {{QStringLiteral("Now, +4 h, a range"), timeTexts}}},
    };
}

} // namespace qh::gallery

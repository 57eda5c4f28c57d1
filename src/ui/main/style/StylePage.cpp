/*
 * Builds a page of style cards under a banner and an optional tip, and keeps it in step with the
 * stored setting, the enhancement switch and the AI service's availability. A click on a card
 * writes the style's raw value and calls refresh(), which reads the setting back and pushes
 * selection and enhancement state into the cards, so the stored value, not the click, decides
 * which card looks chosen. Each card draws its own background and border from its hover, selection
 * and enhancement state, while child widgets draw its texts and example bubble.
 */
#include "ui/main/style/StylePage.h"

#include "ai/AiAvailability.h"
#include "shell/AppTips.h"
#include "core/AppDefaults.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHStateChange.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHAppIconStack.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHDarkArt.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/controls/QHTips.h"
#include "ui/main/style/StyleHighlighter.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSizePolicy>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace qh {

namespace {
// Serves the free functions here. Inside StyleToneCard and StylePage the name tr finds the static
// member that Q_OBJECT adds, which translates in the class's own context instead of "StylePage".
QString tr(const char *text)
{
    return QCoreApplication::translate("StylePage", text);
}

// Avatar colours by style: fill, letter.
std::pair<QColor, QColor> avatarColors(WritingStyle style)
{
    // There is no default case; a value outside the three styles falls through to a pair of
    // invalid colours.
    switch (style) {
    case WritingStyle::Formal: return {QColor(0xF0, 0xD7, 0xFF), QColor(0x1A, 0x1A, 0x1A)};
    case WritingStyle::Casual: return {QColor(0xFF, 0xBC, 0xF2), QColor(0x1A, 0x1A, 0x1A)};
    case WritingStyle::VeryCasual: return {QColor(0x7F, 0x1C, 0x34), QColor(Qt::white)};
    }
    return {};
}

const QHTextStyle &bannerTitleStyle()
{
    return QHTextStyle::serifHeading; // Garamond 28/400/28, tracking -1.12
}

const QHTextStyle &avatarStyle()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QHTextStyle style = [] {
        QHTextStyle s = QHTextStyle::titleLarge; // Figtree 20/600/28
        return s;
    }();
    return style;
}

// The example message: the bubble (square bottom-right corner), its tail and the avatar.
class StyleMessageBubble final : public QWidget {
public:
    // Takes over the text widget as its child, so Qt deletes the two together. No layout holds the
    // text: resizeEvent places it by hand.
    StyleMessageBubble(WritingStyle style, const QString &initial, StyleHighlightText *text)
        : m_style(style), m_initial(initial), m_text(text)
    {
        text->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Wrapping makes the height depend on the width, so the layouts have to ask for it through
        // heightForWidth.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(text->text());
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Bubble, 10 of tail, a gap of 2 and the 52 avatar. These numbers have to match the ones
        // in paintEvent, or the avatar is cut off or leaves a gap below it.
        return bubbleHeight(width) + 10 + 2 + 52;
    }
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // 14 on each side makes the 28 that bubbleHeight also takes off; wrapping at another width
        // here would let the text outgrow its bubble. The clamp keeps a widget narrower than 28
        // from passing a negative width.
        m_text->setGeometry(14, 14, std::max(0, width() - 28), m_text->heightForWidth(std::max(0, width() - 28)));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QHAppearance look = QHDrawContext::of(this).appearance;
        const QColor bubble = QHColor::bubble.resolve(look);
        const double h = bubbleHeight(width());
        const QRectF r(0, 0, width(), h);
        // Square at the bottom right, where the tail goes on.
        p.fillPath(QHShapeTokens::roundedRect(r, QHCornerRadii{8, 8, 0, 8}), bubble);
        // The tail continues the bubble's right edge down towards the avatar.
        QPainterPath tail;
        // A right triangle 10 wide and 10 high. QRectF::right() is x plus width, so its upright
        // side lies exactly on the bubble's edge.
        tail.moveTo(r.right() - 10, r.bottom());
        tail.lineTo(r.right(), r.bottom());
        tail.lineTo(r.right(), r.bottom() + 10);
        tail.closeSubpath();
        p.fillPath(tail, bubble);
        const auto [fill, ink] = avatarColors(m_style);
        // With a width of 200 and a text 60 high, the bubble is 88 high and the circle runs from x
        // 148 to 200 and from y 100 to 152, which is just what heightForWidth(200) returns.
        const QRectF circle(r.right() - 52, r.bottom() + 10 + 2, 52, 52);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(circle);
        p.setPen(ink);
        p.setFont(avatarStyle().font());
        p.drawText(circle, Qt::AlignCenter, m_initial);
    }

private:
    // The one source of the bubble's height, for both the size the layout reserves and the shape
    // that is painted.
    int bubbleHeight(int width) const { return m_text->heightForWidth(std::max(0, width - 28)) + 28; }

    WritingStyle m_style;
    QString m_initial;
    StyleHighlightText *m_text;
};

// The dark banner: title and message in lumen, the button while AI enhancement is off, the icons.
class StyleBanner final : public QWidget {
public:
    StyleBanner() { setObjectName(QStringLiteral("styleBanner")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The art fills the whole rectangle, so the clip is what rounds its corners. It is lifted
        // again before the border is stroked.
        p.setClipPath(QHShapeTokens::roundedRect(QRectF(rect()), 16));
        QHDarkArt::paint(p, QSizeF(size()));
        p.setClipping(false);
        const QHAppearance look = QHDrawContext::of(this).appearance;
        if (isDark(look)) {
            // Only the dark appearance gets an outline. Moving the path in by half the pen's width
            // keeps the whole 1-wide stroke inside the widget, and the radius shrinks by the same
            // half, from 16 to 15.5.
            p.setPen(QPen(QHColor::border.resolve(look), 1));
            p.drawPath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15.5));
        }
    }
};
// A card is one element for assistive technology: its name and traits, the example as its value,
// and whether it is the chosen style. Its inner texts would only say the name again.
class StyleToneCardAccessible final : public QHButtonAccessible {
public:
    explicit StyleToneCardAccessible(QWidget *w) : QHButtonAccessible(w) {}
    QString text(QAccessible::Text t) const override
    {
        // Only the value is answered here; the name and description set by updateAccessibility
        // come through the base class.
        if (t == QAccessible::Value)
            return stylePresentation(card()->style()).previewText;
        return QHButtonAccessible::text(t);
    }
    QAccessible::State state() const override
    {
        // Adds to the button's own state instead of replacing it, so what the base class reports
        // is kept.
        QAccessible::State s = QHButtonAccessible::state();
        s.selectable = true;
        s.selected = card()->isSelected();
        return s;
    }
    // The four child queries have to agree: a count of 0 goes with no child by index, by position
    // or by lookup.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

private:
    // The cast holds because the StyleToneCard constructor registers this interface under that
    // class's name.
    const StyleToneCard *card() const { return static_cast<const StyleToneCard *>(widget()); }
};
} // namespace

QList<WritingStyle> allWritingStyles()
{
    // StylePage adds its cards in this order, so changing it rearranges the page.
    return {WritingStyle::Formal, WritingStyle::Casual, WritingStyle::VeryCasual};
}

StylePresentation stylePresentation(WritingStyle style)
{
    // The three previews carry the same message and differ only in capitals and marks, so that the
    // cards can be compared. A value outside the enum gives three empty strings.
    switch (style) {
    case WritingStyle::Formal:
        return {tr("Formal"), tr("Sentence case · Full punctuation"),
                tr("Hey Sarah, okay, so I’ll be there around 7:30. Can you bring the slides, the budget, and the contract?")};
    case WritingStyle::Casual:
        return {tr("Casual"), tr("Sentence case · Light punctuation"),
                tr("Hey Sarah, okay so I’ll be there around 7:30. Can you bring the slides, the budget and the contract?")};
    case WritingStyle::VeryCasual:
        return {tr("Very Casual"), tr("Relaxed case · Minimal punctuation"),
                tr("hey sarah okay so i’ll be there around 7:30 can you bring the slides the budget and the contract?")};
    }
    return {};
}

QString styleInitial(const QString &fullName)
{
    // Only spaces and tabs are cut, at both ends. For " \tquill " start stops at 2 and end at 7,
    // which leaves "quill" and gives "Q".
    qsizetype start = 0, end = fullName.size();
    while (start < end && (fullName.at(start) == u' ' || fullName.at(start) == u'\t'))
        ++start;
    while (end > start && (fullName.at(end - 1) == u' ' || fullName.at(end - 1) == u'\t'))
        --end;
    const QString trimmed = fullName.mid(start, end - start);
    if (trimmed.isEmpty())
        return QStringLiteral("J");
    // Cuts after the first grapheme, not the first QChar, so a surrogate pair or a letter with a
    // combining accent stays whole. The fallback to 1 covers a finder that reports no boundary.
    // Upper case can be longer than the character it came from.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype first = finder.toNextBoundary();
    return trimmed.left(first > 0 ? first : 1).toUpper();
}

// --- StyleToneCard ---

StyleToneCard::StyleToneCard(WritingStyle style, const QString &initial, QWidget *parent)
    : QAbstractButton(parent), m_style(style), m_hover(new QHHoverTracker(this, QHHoverMotion::Instant))
{
    // Must be in place before an assistive tool first asks for the card's interface, hence the
    // start of the constructor.
    registerControlAccessible("qh::StyleToneCard", [](QObject *o) -> QAccessibleInterface * {
        return new StyleToneCardAccessible(static_cast<QWidget *>(o));
    });
    setObjectName(QStringLiteral("style.") + writingStyleRawValue(style));
    setCheckable(true);
    const StylePresentation presentation = stylePresentation(style);
    // paintEvent never draws this text; the title on screen is the ListText added below.
    setText(presentation.title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QWidget;
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 24);
    headerLayout->setSpacing(4);
    headerLayout->addWidget(new ListText(presentation.title, QHTextStyle::bodySemibold, QHColor::foreground));
    headerLayout->addWidget(new ListText(presentation.cardTraits, QHTextStyle::bodyMedium, QHColor::foreground));
    headerLayout->addStretch(1);
    // A common minimum lets the example bubbles of neighbouring cards start level even when one
    // card's traits wrap onto more lines, as long as they fit in 130.
    header->setMinimumHeight(130);
    layout->addWidget(header);
    // The bubble becomes this widget's parent; the card keeps the pointer only to switch the
    // highlight on and off.
    m_message = new StyleHighlightText(presentation.previewText, QHTextStyle::bodyMedium);
    auto *bubble = new StyleMessageBubble(style, initial, m_message);
    auto *bubbleBox = new QVBoxLayout;
    bubbleBox->setContentsMargins(16, 0, 16, 16);
    bubbleBox->addWidget(bubble);
    layout->addLayout(bubbleBox);
    layout->addStretch(1);
    setMinimumHeight(350);
    // A button's width never goes below what its texts ask for on one line; a card's texts wrap,
    // so on a narrow page the three cards share what there is instead of running off its edge.
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Preferred);
    setSizePolicy(policy);
    // Lets presses and pointer moves over the texts reach the card itself. findChildren sees only
    // widgets that already belong to the card, so this has to stay after the layouts are filled,
    // and a child added later needs the attribute too.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The rounded card is the button: its cut corners neither take a click nor light it up.
    m_hover->setArea([this](const QPoint &position) { return hitButton(position); });
    // A held hover outlasts the pointer: the example stays lit when the pointer leaves. The
    // repaint is needed because the border's width and colour depend on hovering as well.
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, [this](bool hovered) {
        m_message->setActive(hovered || m_heldHovered);
        update();
    });
    // A checkable button flips its own check mark on every click, so this puts back what
    // m_selected says. Clicking the chosen card would otherwise uncheck it. Slots run in the order
    // they were connected, so the page's click handler comes after this one and its refresh() then
    // sets the new choice.
    connect(this, &QAbstractButton::clicked, this, [this] { setChecked(m_selected); });
    // Tab walks the cards: the kit's ring shows which one Space would pick.
    QHFocusRing::attach(this);
    updateAccessibility();
}

bool StyleToneCard::hitButton(const QPoint &position) const
{
    // Tests the centre of the pixel. For pixel (0, 0) that is (0.5, 0.5), about 10.6 from the
    // corner's centre at (8, 8) and so outside the radius of 8.
    return QHShapeTokens::roundedRect(QRectF(rect()), 8).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void StyleToneCard::setSelected(bool selected)
{
    // refresh() calls this on every card each time, so assistive technology is told only about a
    // real change. The comparison has to come before the assignment, and the notice after both the
    // field and the check mark hold the new value.
    const bool changed = m_selected != selected;
    m_selected = selected;
    setChecked(selected);
    if (changed) {
        qhTellSelectionChanged(this);
    }
    update();
}

void StyleToneCard::setEnhancementOn(bool on)
{
    // The accessible description and the border colour of a chosen card both depend on this flag,
    // so both are renewed.
    m_enhancementOn = on;
    updateAccessibility();
    update();
}

bool StyleToneCard::isHovered() const
{
    return m_heldHovered || m_hover->isHovered();
}

void StyleToneCard::setHeldHovered(bool held)
{
    m_heldHovered = held;
    // A held hover is part of how the card is drawn, not a pointer arriving: no easing in.
    m_message->setActive(isHovered(), false);
    update();
}

double StyleToneCard::borderWidth() const
{
    return isHovered() || m_selected ? 2 : 1;
}

QString StyleToneCard::borderColorName() const
{
    // Hovering wins over everything else, then comes the plain border of a card that isn't chosen.
    // Only a chosen card without the pointer shows whether enhancement is on: ring colour if so,
    // the tertiary foreground if not. Its width stays 2 either way.
    if (isHovered())
        return QString::fromLatin1(QHColor::selectionRing.name);
    if (!m_selected)
        return QString::fromLatin1(QHColor::border.name);
    return QString::fromLatin1(m_enhancementOn ? QHColor::selectionRing.name : QHColor::foregroundTertiary.name);
}

void StyleToneCard::updateAccessibility()
{
    const StylePresentation presentation = stylePresentation(m_style);
    // Both texts go into one arg call, which fills the markers in a single pass, so a percent sign
    // in a title can't be mistaken for a marker.
    setAccessibleName(tr("%1, %2").arg(presentation.title, presentation.cardTraits));
    setAccessibleDescription(m_enhancementOn ? tr("Uses this style for your dictations.")
                                             : tr("Chosen for when AI Enhancement is on."));
}

void StyleToneCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    p.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 8), QHColor::background.resolve(look));
    const double width = borderWidth();
    const QHColorValue *color = QHColor::find(borderColorName());
    p.setPen(QPen(color->resolve(look), width));
    p.setBrush(Qt::NoBrush);
    // The stroke is centred on its path, so the path moves in by half the width to keep all of it
    // inside the card. A width of 2 gives an inset of 1 and a radius of 7; a width of 1 gives 0.5
    // and 7.5.
    p.drawPath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 8 - width / 2));
    // Inside the border, which keeps saying which card is chosen.
    QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 4));
}

// --- StylePage ---

QList<QStringList> StylePage::defaultBannerApplications()
{
    // The chat, mail, notes and terminal applications people dictate into. One application goes
    // by another desktop id as a Flatpak, a Snap or a distribution package; with two of them
    // installed it is still one icon.
    const auto app = [](std::initializer_list<const char *> ids) {
        QStringList out;
        for (const char *id : ids)
            out << QString::fromLatin1(id);
        return out;
    };
    // Order matters twice: bannerIcons stops once it has enough icons, so earlier applications
    // win, and within one application the earlier id is preferred.
    return {app({"com.slack.Slack", "slack", "slack_slack"}),
            app({"org.telegram.desktop"}),
            app({"org.mozilla.Thunderbird", "thunderbird", "thunderbird_thunderbird"}),
            app({"org.gnome.Evolution"}),
            app({"org.gnome.Notes"}),
            app({"org.gnome.Terminal"}),
            app({"org.kde.konsole"}),
            app({"teams-for-linux"}),
            app({"notion-app"})};
}

QList<QIcon> StylePage::bannerIcons(const QList<QStringList> &applications)
{
    QList<QIcon> icons;
    for (const QStringList &ids : applications) {
        // Counts the icons found, not the entries tried, so an application that yields no icon
        // leaves its place to a later one.
        if (icons.size() == 4)
            break;
        // The first of its ids that is installed.
        icons += QHAppIconStack::icons(ids, 1);
    }
    return icons;
}

// The inputs are moved into m_inputs, so everything below reads the member and not the parameter.
// The page keeps plain pointers to defaults, tips and availability and uses them long after
// construction, so they have to outlive it.
StylePage::StylePage(Inputs inputs, QWidget *parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("stylePage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // No bars are shown, yet the wheel still scrolls a page taller than the window.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto *centring = new QHBoxLayout(content);
    centring->setContentsMargins(40, 40, 40, 40);
    auto *columnWidget = new QWidget;
    columnWidget->setObjectName(QStringLiteral("styleColumn"));
    m_column = columnWidget;
    // A starting value that resizeEvent replaces. With a maximum width and no alignment, the
    // layout centres the column in a wider page.
    columnWidget->setMaximumWidth(800);
    centring->addWidget(columnWidget);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    auto *title = new ListText(tr("Style"), QHTextStyle::pageTitle, QHColor::foreground);
    title->setHeading(true);
    column->addWidget(title);

    auto *banner = new StyleBanner;
    m_banner = banner;
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(32, 32, 32, 32);
    bannerRow->setSpacing(24);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(16);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(8);
    auto *bannerTitle = new ListText(tr("Your style applies in every app"), bannerTitleStyle(), QHColor::lumen);
    bannerTitle->setHeading(true);
    heading->addWidget(bannerTitle);
    heading->addWidget(new ListText(tr("Choose how AI Enhancement capitalizes and punctuates your dictation. Every style "
                                       "keeps your wording and removes fillers like “um”."),
                                    QHTextStyle::body, QHColor::lumen));
    texts->addLayout(heading);
    // Starts empty; refresh() fills it in and decides whether it is visible, as it does for the
    // button below.
    m_unavailable = new ListText(QString(), QHTextStyle::bodySemibold, QHColor::lumen);
    m_unavailable->setObjectName(QStringLiteral("aiUnavailable"));
    texts->addWidget(m_unavailable);
    m_turnOn = new QHButton(tr("Turn On in Settings…"), QHButtonStyle{QHButtonStyle::Variant::lumen, QHButtonStyle::Size::sm});
    m_turnOn->setObjectName(QStringLiteral("turnOnInSettings"));
    m_turnOn->setAccessibleDescription(tr("Opens Settings, where you can turn on AI Enhancement."));
    connect(m_turnOn, &QAbstractButton::clicked, this, [this] {
        // The callback is optional, and calling an empty std::function throws.
        if (m_inputs.onTurnOn)
            m_inputs.onTurnOn();
    });
    texts->addWidget(m_turnOn, 0, Qt::AlignLeft);
    bannerRow->addLayout(texts, 1);
    auto *icons = new QHAppIconStack(bannerIcons(m_inputs.bannerApplications), 56, 13);
    bannerRow->addWidget(icons, 0, Qt::AlignVCenter);
    column->addWidget(banner);

    if (m_inputs.tips) {
        // A page opened before the tour is finished marks the tip as not eligible; the connection
        // below changes that when the tour ends.
        m_inputs.tips->setEligible(tipId, AppTips::hasFinishedTour());
        QHTip styleTip{tipId, tr("Pick a writing style"), tr("AI Enhancement uses it every time it improves a dictation."),
                       QHIconName::msTextFields};
        // Shown on one visit: after that it stays away even if no style was picked.
        styleTip.maxDisplayCount = 1;
        auto *tip = new QHTipView(styleTip, *m_inputs.tips);
        column->addWidget(tip);
        // A tour that ends while the page is open makes the tip due here and now.
        connect(&AppTips::changes(), &AppTipsChanges::hasFinishedTourChanged, tip,
                [tips = QPointer<QHTipStore>(m_inputs.tips)](bool finished) {
                    // The connection ends with the tip view, but the store may be destroyed before
                    // the view, so it is held through a QPointer and checked.
                    if (tips)
                        tips->setEligible(tipId, finished);
                });
    }

    auto *cards = new QHBoxLayout;
    cards->setSpacing(24);
    const QString initial = styleInitial(m_inputs.fullName);
    for (WritingStyle style : allWritingStyles()) {
        auto *card = new StyleToneCard(style, initial);
        // The style is captured by value because the loop variable is gone by the time of a click.
        // refresh() is called directly so that the check marks are right even without a defaults
        // store to announce the change; a second refresh through the changed signal does no harm.
        connect(card, &QAbstractButton::clicked, this, [this, style] {
            if (m_inputs.tips)
                m_inputs.tips->invalidate(tipId, QHTipStore::Reason::actionPerformed);
            if (m_inputs.defaults)
                m_inputs.defaults->setValue(styleKey, writingStyleRawValue(style));
            refresh();
        });
        m_cards.append(card);
        // Equal stretch shares the width evenly, and top alignment lets each card keep its own
        // height.
        cards->addWidget(card, 1, Qt::AlignTop);
    }
    column->addLayout(cards);
    column->addStretch(1);

    // Picks up a style changed elsewhere while the page is open, and ignores other settings.
    if (m_inputs.defaults)
        connect(m_inputs.defaults, &AppDefaults::changed, this, [this](const QString &key) {
            if (key == styleKey)
                refresh();
        });
    if (m_inputs.availability)
        connect(m_inputs.availability, &AiAvailability::changed, this, &StylePage::refresh);
    // Has to come last: it uses the cards, the notice and the button created above.
    refresh();
}

void StylePage::resizeEvent(QResizeEvent *event)
{
    // A page 2000 wide lets the column grow to 1000. At 1200, half would be 600, so the limit
    // stays at 800.
    QWidget::resizeEvent(event);
    // At most half the page, and never less than 800.
    m_column->setMaximumWidth(int(std::max(width() * 0.5, 800.0)));
}

WritingStyle StylePage::selectedStyle() const
{
    // Without a defaults store the raw value is an empty string, and writingStyleFromRawValue
    // decides which style that means.
    return writingStyleFromRawValue(m_inputs.defaults ? m_inputs.defaults->stringValue(styleKey) : QString());
}

void StylePage::setEnhancementEnabled(bool enabled)
{
    m_inputs.enhancementEnabled = enabled;
    refresh();
}

StyleToneCard *StylePage::card(WritingStyle style) const
{
    // Gives null when no card has this style, so callers have to check.
    for (StyleToneCard *card : m_cards) {
        if (card->style() == style)
            return card;
    }
    return nullptr;
}

void StylePage::refresh()
{
    const WritingStyle selected = selectedStyle();
    // A style only applies where the AI service can be reached; the banner says why not.
    const bool unreachable = m_inputs.availability && m_inputs.availability->isUnavailable();
    // The as_const keeps the loop from detaching the list. Comparing every card with one value
    // read beforehand leaves at most one of them selected.
    for (StyleToneCard *card : std::as_const(m_cards)) {
        card->setSelected(card->style() == selected);
        card->setEnhancementOn(m_inputs.enhancementEnabled && !unreachable);
    }
    // reason() is reached only when unreachable is true, which already implies that availability
    // isn't null.
    m_unavailable->setText(unreachable ? tr("Styles can’t apply here yet. %1").arg(m_inputs.availability->reason()) : QString());
    m_unavailable->setVisible(unreachable);
    // Depends on the switch alone, not on reachability. With enhancement on and the service
    // unreachable only the notice shows; with enhancement off as well, both do.
    m_turnOn->setVisible(!m_inputs.enhancementEnabled);
}

} // namespace qh

#include "moc_StylePage.cpp"

/*
 * Builds the gallery's pages (the list, one skill, the editor and the confirmation) and the
 * labels, cards, error rows and bounded scroll area they are made of. The pages pass clicks and
 * typing to the model they share, and refresh() brings what the model then holds back into the
 * widgets. Widgets that still fit are kept across a refresh, so that focus, cursor and selection
 * survive it. A page needs a refresh() after it is built, because the constructors leave the
 * cards, the detail's texts and the errors unset.
 */
#include "ui/meetings/skills/MeetingSkillGalleryPages.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHOutsetItem.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/QHTabs.h"
#include "ui/design/controls/QHTextArea.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/design/controls/TokenLabel.h"
#include "ui/design/overlays/QHTabOrder.h"
#include "ui/meetings/kit/SelectableText.h"
#include "ui/meetings/skills/MeetingSkillGalleryCatalog.h"
#include "ui/meetings/skills/MeetingSkillGalleryModel.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace qh::skillgallery {

namespace {

QString tx(const char *text)
{
    // The same context as the model's texts, so a phrase used in both, such as "Create Skill", has
    // one translation.
    return QCoreApplication::translate("MeetingSkillGallery", text);
}

QHButton *makeButton(const QString &title, QHButtonStyle::Variant variant, QWidget *parent)
{
    return new QHButton(title, QHButtonStyle{variant, QHButtonStyle::Size::sm}, parent);
}

// Empties the layout and those nested in it; the outer layout itself stays and can be filled
// again.
void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Later, and out of the tree at once: the click that asked for the change may still be
        // running in one of these.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        else if (QLayout *inner = item->layout())
            clear(inner);
        // takeAt() hands the item over to the caller. For a widget this frees only the layout's
        // wrapper; a nested layout is its own item and goes here, once it has been emptied.
        delete item;
    }
}

} // namespace

// Breaks the text into at most maxLines lines, the last one shortened with an ellipsis if more
// text remains. SkillCard counts these lines for its height and draws the same ones, so both calls
// must use the same font, width and limit.
QStringList wrapped(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // A single word wider than the line is broken inside instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line has no end until it is given a width, so this has to come before textLength()
        // is read.
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last permitted line takes all the remaining text, not just its own share, so
            // that the ellipsis appears when something is cut. With maxLines 2, the first line is
            // taken as laid out and the second gets everything from its start on; a rest that fits
            // comes back unchanged.
            lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // Drops the space at which the line was broken.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // There is at least one line even for an empty text, so a card keeps the height of its name
    // line.
    return lines.isEmpty() ? QStringList{QString()} : lines;
}

namespace {

QLabel *heading(const QString &text, QWidget *parent)
{
    return new InkLabel(text, textStyle(15, 550, 20), QHColor::foreground, parent);
}

} // namespace

// Widgets added to a shown page would otherwise appear only on the next turn of the event
// loop, after the card has taken its size.
static void showAll(QLayout *layout)
{
    // Goes into nested layouts as well; stretches are neither widget nor layout and are passed
    // over.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget())
            w->show();
        else if (QLayout *inner = item->layout())
            showAll(inner);
    }
}

QHIconName skillIcon(const MeetingAskSkill &skill)
{
    // Skills name their icons in camel case ("calendarDays"); the icon set knows them by their
    // hyphenated identifiers ("lucide:calendar-days").
    QString identifier;
    for (const QChar c : skill.icon) {
        // A capital becomes a hyphen and its small letter; digits and small letters go through as
        // they are.
        if (c.isUpper()) {
            identifier += QLatin1Char('-');
            identifier += c.toLower();
        } else {
            identifier += c;
        }
    }
    const QString full = QStringLiteral("lucide:") + identifier;
    // A name the icon set doesn't know gets the sparkles icon, so a card is never left without
    // one.
    return QHIcon::fromIdentifier(full).value_or(QHIconName::sparkles);
}

QHTextStyle textStyle(double size, double weight, double lineHeight)
{
    return {QHFontSpec{QHFontFamily::figtree, size, weight, false, {}}, lineHeight, 0, false};
}

// Keeps the colour's address, not a copy, and resolves it at each paint. The colour passed in must
// therefore outlive the label: a lasting token, not a temporary.
InkLabel::InkLabel(const QString &text, const QHTextStyle &style, const QHColorValue &color, QWidget *parent)
    : QLabel(text, parent), m_color(&color)
{
    // Labels show names and messages that users can write, so markup in them has to appear as
    // typed and not be interpreted.
    setTextFormat(Qt::PlainText);
    setFont(style.font());
    // A line takes the style's line box, the text centred in it, not the font's shorter height.
    setMinimumHeight(int(std::ceil(style.lineBoxHeight())));
}

// The function-local static registers the accessibility factory once, at the first call for any
// label. The factory asks isHeading() when an interface is wanted, so the flag may be set after
// the registration.
void InkLabel::setHeading(bool heading)
{
    static const bool registered = [] {
        // Other labels keep Qt's own interface.
        registerControlAccessible("qh::skillgallery::InkLabel", [](QObject *o) -> QAccessibleInterface * {
            auto *label = static_cast<InkLabel *>(o);
            return label->isHeading() ? headingLabelAccessible(label) : nullptr;
        });
        return true;
    }();
    Q_UNUSED(registered);
    m_heading = heading;
}

void InkLabel::paintEvent(QPaintEvent *event)
{
    // Resolved while painting, so a change of appearance is picked up by the next repaint without
    // a signal.
    const QColor ink = m_color->resolve(QHDrawContext::of(this).appearance);
    // Setting a palette schedules another paint. Without this test each paint would cause the next
    // one, and the label would repaint without end.
    if (palette().color(QPalette::WindowText) != ink) {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, ink);
        colours.setColor(QPalette::Text, ink);
        setPalette(colours);
    }
    QLabel::paintEvent(event);
}

// A scroll area that is as tall as its content until that passes maxHeight, and scrolls from there
// on. The fixed vertical policy makes layouts take the height from sizeHint(). The content belongs
// to the scroll area from here on.
BoundedScroll::BoundedScroll(QWidget *content, int maxHeight, QWidget *parent) : QScrollArea(parent), m_maxHeight(maxHeight)
{
    setWidget(content);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QHScrollBar::attach(this);
}

QSize BoundedScroll::sizeHint() const
{
    // Before the first layout the viewport may have no width yet; 500 stands in so that wrapping
    // texts can be measured.
    const int width = viewport()->width() > 0 ? viewport()->width() : 500;
    QWidget *content = widget();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    // With a maximum of 350, content 180 high asks for 180, and content 600 high asks for 350 and
    // scrolls.
    return {width, std::min(m_maxHeight, height)};
}

QSize BoundedScroll::minimumSizeHint() const
{
    // The minimum height equals the wanted one, so a tight layout can't squeeze the area below its
    // content's height or its maximum.
    return {0, sizeHint().height()};
}

void BoundedScroll::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // A new width can wrap the texts differently and so change the wanted height. The layout is
    // told only if that height differs from the present one; telling it on every resize could set
    // off one layout pass after another.
    const int wanted = sizeHint().height();
    if (wanted != height())
        updateGeometry();
}

// The message is fixed when the row is built; another error needs another row, which showError()
// sees to. An empty retry gives a row without a button, and retryButton() is then null.
ErrorRow::ErrorRow(MeetingSkillError error, std::function<void()> retry, QWidget *parent)
    : QWidget(parent), m_message(new InkLabel(MeetingSkillGalleryModel::errorMessage(error), textStyle(12, 400, 20),
                                              QHColor::destructiveText, this))
{
    m_message->setWordWrap(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_message, 1, Qt::AlignVCenter);
    if (retry) {
        m_retry = makeButton(tx("Try Again"), QHButtonStyle::Variant::secondary, this);
        connect(m_retry, &QAbstractButton::clicked, this, [retry = std::move(retry)] { retry(); });
        row->addWidget(m_retry, 0, Qt::AlignVCenter);
    }
    // A load or removal that failed says so where the focus is not: heard as it turns up.
    QHNoticeAnnouncement::attach(this, [this] { return message(); });
}

QString ErrorRow::message() const
{
    return m_message->text();
}

// Brings the slot in line with the error: it holds one row, or nothing when there is no error. A
// row that already says the same and agrees on having a button is kept, so the keyboard stays on
// "Try Again" while refreshes go by. The kept row also keeps its first retry callback, so a caller
// has to pass one that does the same each time.
void Page::showError(QVBoxLayout *slot, const std::optional<MeetingSkillError> &error, std::function<void()> retry, bool again)
{
    auto *shown = slot->count() == 1 ? qobject_cast<ErrorRow *>(slot->itemAt(0)->widget()) : nullptr;
    if (error && shown && shown->message() == MeetingSkillGalleryModel::errorMessage(*error)
        && bool(shown->retryButton()) == bool(retry)) {
        // The text on screen doesn't change when the same failure happens twice, so a screen
        // reader would hear nothing of the second; it is announced again instead.
        if (again)
            if (QHNoticeAnnouncement *notice = QHNoticeAnnouncement::of(shown))
                notice->sayAgain();
        return;
    }
    clear(slot);
    if (!error)
        return;
    slot->addWidget(new ErrorRow(*error, std::move(retry), this));
    showAll(slot);
}

// Tells whether a failure was added since the last call, and uses that answer up. A negative
// m_failuresSeen means nothing was seen yet: a page first refreshed at 2 failures only notes the 2
// and answers no, at 3 it answers yes, and at the next refresh with 3 it answers no again. Call it
// exactly once per refresh.
bool Page::failedAgain()
{
    const int failures = m_model.failures();
    const bool again = m_failuresSeen >= 0 && failures != m_failuresSeen;
    m_failuresSeen = failures;
    return again;
}

SkillCard::SkillCard(const MeetingAskSkill &skill, QWidget *parent)
    : QAbstractButton(parent), m_skill(skill), m_hover(new QHHoverFill(this, QHHoverMotion::Ease150))
{
    // The card paints its texts itself and never sets the button's own text, so the name and
    // second line have to be given to assistive technology explicitly.
    setAccessibleName(skill.name);
    setAccessibleDescription(secondLine());
    QHPointerModifier::attach(this);
    QHFocusRing::attach(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reached with the Tab key only; a click opens the skill without moving the focus to the card.
    setFocusPolicy(Qt::TabFocus);
}

// Lets a card be kept when its skill was edited. An equal skill costs nothing, which matters as
// each refresh of the list calls this for every card that stays.
void SkillCard::setSkill(const MeetingAskSkill &skill)
{
    if (skill == m_skill)
        return;
    m_skill = skill;
    setAccessibleName(skill.name);
    setAccessibleDescription(secondLine());
    // The new name may take one line where the old one took two, so the height has to be asked for
    // again.
    updateGeometry();
    update();
}

QString SkillCard::secondLine() const
{
    return MeetingSkillGalleryModel::invocationLine(m_skill);
}

QSize SkillCard::sizeHint() const
{
    // Until the card has a width it is measured as if it were 400 wide.
    return {400, heightForWidth(width() > 0 ? width() : 400)};
}

// A card 400 wide leaves 330 for its texts: 400 less 16, 16, 24 and 14.
double SkillCard::textWidth(double width)
{
    // The padding, the icon, then the row's three 8-point gaps (after the icon, before and after
    // the spacer) and the chevron: the texts are measured and drawn in what is left.
    return width - 2 * 8 - 16 - 3 * 8 - 14;
}

int SkillCard::heightForWidth(int width) const
{
    // At least 40 is used for measuring, so a very narrow card still wraps sensibly; paintEvent()
    // has the same lower limit and must keep it, or the lines drawn would not match the height.
    const int nameLines = int(wrapped(m_skill.name, textStyle(15, 550, 20).font(), std::max(40.0, textWidth(width)), 2).size());
    // Padding, name lines, a gap of 2, the second line and padding again: 58 for a name on one
    // line, 78 for two.
    return 8 + nameLines * 20 + 2 + 20 + 8;
}

void SkillCard::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    m_hover->paint(painter, QHShapeTokens::roundedRect(box, 6), QHColor::ghostHover.resolve(look));
    const QColor ink = QHColor::foreground.resolve(look);
    const QRectF inner = box.adjusted(8, 8, -8, -8);
    const double textLeft = inner.left() + 16 + 8;
    const double textWidth = SkillCard::textWidth(box.width());
    const QStringList name = wrapped(m_skill.name, textStyle(15, 550, 20).font(), std::max(40.0, textWidth), 2);
    const double textHeight = name.size() * 20 + 2 + 20;
    // At the height from heightForWidth() the texts fill the inner box exactly (42 of 42 for a
    // one-line name); in a taller card they are centred as one block.
    const double top = inner.top() + (inner.height() - textHeight) / 2;
    QHIcon::paint(painter, QRectF(inner.left(), inner.center().y() - 8, 16, 16), skillIcon(m_skill), ink, {16, {}, false});
    painter.setPen(ink);
    painter.setFont(textStyle(15, 550, 20).font());
    for (int i = 0; i < name.size(); ++i)
        painter.drawText(QRectF(textLeft, top + i * 20, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, name[i]);
    painter.setPen(QHColor::foregroundTertiary.resolve(look));
    const QFont small = textStyle(12, 400, 20).font();
    painter.setFont(small);
    // The second line is always a single line: it is shortened, not wrapped, because
    // heightForWidth() reserves only 20 for it.
    painter.drawText(QRectF(textLeft, top + name.size() * 20 + 2, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(small).elidedText(secondLine(), Qt::ElideRight, textWidth));
    QHIcon::paint(painter, QRectF(inner.right() - 14, inner.center().y() - 7, 14, 14), QHIconName::chevronRight, ink,
                  {14, {}, false});
    // Drawn last, over the hover fill, and 1 point inside the edge so that it isn't cut off by the
    // card's own bounds.
    QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(box.adjusted(1, 1, -1, -1), 6));
}

// The list: search, the two sections or the no-match text, the catalogue's read failure and
// "Create Skill".
ListPage::ListPage(MeetingSkillGalleryModel &model, QString *query, QWidget *parent)
    : Page(model, parent), m_query(query), m_search(new QHTextField(tx("Search skills"), tx("Search skills"), this)),
      m_list(new QWidget), m_listLayout(new QVBoxLayout(m_list)), m_errorSlot(new QVBoxLayout),
      m_create(makeButton(tx("Create Skill"), QHButtonStyle::Variant::primary, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_search->setIcon(QHIconName::search);
    // The query lives with the caller and must outlive the page; a new list page picks up the
    // search where the last one left it. The text is set before textChanged is connected, so this
    // doesn't trigger a refresh of a half-built page.
    m_search->setText(*m_query);
    layout->addWidget(m_search);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    // The list was created without a parent; the scroll area takes it over here.
    layout->addWidget(new BoundedScroll(m_list, 350, this));
    m_errorSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_errorSlot);
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(m_create);
    layout->addLayout(footer);
    // The query is stored first because refresh() reads it from there. contentChanged() follows
    // the refresh, when the list already has its new height.
    connect(m_search, &QHTextField::textChanged, this, [this](const QString &text) {
        *m_query = text;
        refresh();
        Q_EMIT contentChanged();
    });
    connect(m_create, &QAbstractButton::clicked, this, [this] { m_model.openEditor(std::nullopt, false); });
}

void ListPage::refresh()
{
    // The cards of skills still listed stay (the one under the pointer or holding the keyboard
    // with them); the rest of the list is laid out afresh around them.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        // Only headings, the no-match text and the like go here; the cards stay children of the
        // list and merely lose their layout item.
        if (QWidget *w = item->widget(); w && !qobject_cast<SkillCard *>(w)) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // All the old cards start out as leaving, and each section takes back those it still lists.
    // With cards a, b and c and results b, c and d, cards b and c are reused, d is created, and a
    // is what remains to be removed at the end.
    QHash<QString, SkillCard *> leaving = std::exchange(m_cards, {});
    const std::vector<MeetingAskSkill> builtIns = MeetingSkillGalleryModel::builtInResults(*m_query);
    const std::vector<MeetingAskSkill> personal = m_model.personalResults(*m_query);
    QList<QWidget *> ordered;
    const auto section = [this, &leaving, &ordered](const QString &title, const std::vector<MeetingAskSkill> &skills) {
        // A section without matches gets no heading either.
        if (skills.empty())
            return;
        auto *label = new InkLabel(title, textStyle(15, 550, 20), QHColor::foregroundTertiary, m_list);
        label->setObjectName(QStringLiteral("section"));
        m_listLayout->addWidget(label);
        for (const MeetingAskSkill &skill : skills) {
            // take() gives null for an id that has no card yet, and removes the others from those
            // about to leave.
            SkillCard *card = leaving.take(skill.id());
            if (card) {
                card->setSkill(skill);
            } else {
                card = new SkillCard(skill, m_list);
                // Reads the card's skill at the click instead of capturing it here, since
                // setSkill() may have replaced it by then.
                connect(card, &QAbstractButton::clicked, this, [this, card] { m_model.showDetail(card->skill()); });
            }
            m_cards.insert(skill.id(), card);
            ordered << card;
            m_listLayout->addWidget(card);
        }
    };
    section(tx("Built-in skills"), builtIns);
    section(tx("Personal skills"), personal);
    if (builtIns.empty() && personal.empty()) {
        auto *none = new InkLabel(MeetingSkillGalleryModel::noMatchText(*m_query), textStyle(15, 400, 20), QHColor::foreground, m_list);
        none->setObjectName(QStringLiteral("noMatch"));
        none->setWordWrap(true);
        m_listLayout->addWidget(none);
    }
    // Takes up the spare height, so that a few cards stand together at the top.
    m_listLayout->addStretch(1);
    for (SkillCard *card : std::as_const(leaving)) {
        card->hide();
        card->setParent(nullptr);
        card->deleteLater();
    }
    // The row's retry reloads the catalogue. The last argument is false because the model's
    // failure count covers saves, checks and deletes but not reloads, so a repeated read failure
    // can't be told from one already shown.
    showError(m_errorSlot, m_model.catalog().loadError(), [model = &m_model] { model->startReload(); }, false);
    showAll(m_listLayout);
    // A card kept from before stands earlier in the window's Tab order than a new one.
    followTabOrder(ordered);
    // The scroll area's wanted height follows the list's, so every widget from the list up to this
    // page has to drop its remembered size; the page itself is left to its owner.
    for (QWidget *w = m_list; w && w != this; w = w->parentWidget())
        w->updateGeometry();
}

// Cards taken off the list lost their parent at once, so they aren't found here even while they
// wait for deletion. The order is that of the children, in which kept cards come before new ones,
// and can differ from the order on screen.
QList<SkillCard *> ListPage::cards() const
{
    return m_list->findChildren<SkillCard *>();
}

QStringList ListPage::headings() const
{
    QStringList out;
    // Finds the headings by the object name that refresh() gives them; the two strings have to
    // stay the same.
    for (QLabel *label : m_list->findChildren<QLabel *>(QStringLiteral("section")))
        out << label->text();
    return out;
}

QString ListPage::noMatch() const
{
    const auto *label = m_list->findChild<QLabel *>(QStringLiteral("noMatch"));
    // Empty while the search finds something, since the label exists only when both sections are
    // empty.
    return label ? label->text() : QString();
}

// One skill: how it is invoked, its period and summary, its instructions, then its actions.
DetailPage::DetailPage(MeetingSkillGalleryModel &model, QWidget *parent)
    : Page(model, parent), m_invocation(new InkLabel(QString(), textStyle(12, 400, 20), QHColor::foreground)),
      m_period(new InkLabel(QString(), textStyle(12, 400, 20), QHColor::foreground)),
      m_summary(new SelectableText(QString(), textStyle(15, 400, 20), QHColor::foreground, nullptr)),
      m_prompt(new SelectableText(QString(), textStyle(15, 400, 20), QHColor::foreground, nullptr)),
      m_notice(new InkLabel(QString(), textStyle(12, 400, 20), QHColor::foregroundTertiary, this)), m_personalRow(new QWidget(this)),
      m_edit(makeButton(tx("Edit Skill"), QHButtonStyle::Variant::secondary, m_personalRow)),
      m_remove(makeButton(tx("Delete"), QHButtonStyle::Variant::outline, m_personalRow)),
      m_copy(makeButton(tx("Create a copy"), QHButtonStyle::Variant::secondary, this)),
      m_use(makeButton(tx("Use Skill"), QHButtonStyle::Variant::primary, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // These four were created without a parent, before the scrolled content existed; they get it
    // here.
    for (QLabel *label : std::initializer_list<QLabel *>{m_invocation, m_period, m_summary, m_prompt})
        label->setParent(content);
    // Only the instructions are there to be selected and copied.
    m_summary->setTextInteractionFlags(Qt::NoTextInteraction);
    m_summary->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_invocation);
    column->addWidget(m_period);
    column->addWidget(m_summary);
    column->addWidget(heading(tx("Instructions"), content));
    column->addWidget(m_prompt);
    layout->addWidget(new BoundedScroll(content, 260, this));
    layout->addWidget(m_notice);

    auto *personal = new QHBoxLayout(m_personalRow);
    personal->setContentsMargins(0, 0, 0, 0);
    personal->setSpacing(8);
    personal->addWidget(m_edit);
    personal->addWidget(m_remove);
    personal->addStretch(1);
    layout->addWidget(m_personalRow);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_copy);
    row->addStretch(1);
    row->addWidget(m_use);
    layout->addLayout(row);

    // Each acts on the skill as shown at the click.
    connect(m_edit, &QAbstractButton::clicked, this, [this] {
        if (const auto skill = shown())
            m_model.openEditor(*skill, false);
    });
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        // A built-in skill has no personal record, so there is nothing to ask about.
        if (const auto skill = shown(); skill && skill->personal)
            m_model.askToDelete(*skill->personal);
    });
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (const auto skill = shown())
            m_model.openEditor(*skill, true);
    });
    connect(m_use, &QAbstractButton::clicked, this, [this] {
        // Passes the page's snapshot on as it is: use() looks up the stored skill itself and
        // checks again that it may be used here.
        if (const auto &paged = m_model.page().skill)
            m_model.use(*paged);
    });
}

// Empty when the model's page carries no skill, as when it has moved on to the list or the editor
// while this page still exists.
std::optional<MeetingAskSkill> DetailPage::shown() const
{
    if (!m_model.page().skill)
        return std::nullopt;
    return m_model.shownSkill(*m_model.page().skill);
}

void DetailPage::refresh()
{
    const std::optional<MeetingAskSkill> skill = shown();
    // The texts stay as they were when the model no longer shows a skill.
    if (!skill)
        return;
    const MeetingAskSkill &paged = *m_model.page().skill;
    const bool deleted = m_model.isDeleted(paged);
    // Only what differs is written: a label keeps its selection while its text stays.
    const auto put = [](QLabel *label, const QString &text, bool visible) {
        if (label->text() != text)
            label->setText(text);
        label->setVisible(visible);
    };
    put(m_invocation, MeetingSkillGalleryModel::invocationLine(*skill), true);
    // A skill without a period hides the line, so the column closes up instead of keeping an empty
    // row.
    put(m_period, skill->overviewPeriod ? meetingSkillOverviewPeriodTitle(*skill->overviewPeriod) : QString(),
        bool(skill->overviewPeriod));
    // The wrapping texts compare their own words: what they show is marked up for its lines.
    const auto putText = [](SelectableText *label, const QString &text, bool visible) {
        label->setPlainText(text);
        label->setVisible(visible);
    };
    putText(m_summary, skill->summary, !skill->summary.isEmpty());
    putText(m_prompt, skill->prompt, true);
    const QString notice = m_model.notice(paged);
    // A deletion is written in the full text colour; a hint about where the skill can be used
    // stays dimmer.
    m_notice->setColor(deleted ? QHColor::foreground : QHColor::foregroundTertiary);
    put(m_notice, notice, !notice.isEmpty());
    // Both tests are needed: a deleted skill is still shown from its snapshot, which keeps its
    // personal record.
    const bool editable = skill->personal && !deleted;
    // The keyboard on Edit or Delete of a skill deleted elsewhere goes on to "Create a copy".
    if (!editable)
        handFocusOver(m_personalRow, m_copy);
    // Hidden only after the focus was handed over; hiding a row that holds the focus would let Qt
    // pick the next widget by itself.
    m_personalRow->setVisible(editable);
    m_use->setEnabled(m_model.canUse(paged));
}

QHButton *DetailPage::button(const QString &title) const
{
    // Goes by visibility relative to the page, so buttons in a hidden row are left out, yet the
    // search works while the page itself isn't on screen.
    for (QHButton *b : findChildren<QHButton *>())
        if (b->text() == title && b->isVisibleTo(this))
            return b;
    return nullptr;
}

QStringList DetailPage::texts() const
{
    QStringList out;
    for (QLabel *label : findChildren<QLabel *>()) {
        if (!label->isVisibleTo(this))
            continue;
        const auto *wrapping = qobject_cast<const SelectableText *>(label);
        // A wrapping text's text() would give the marked-up form, so its plain words are asked
        // for.
        out << (wrapping ? wrapping->plainText() : label->text());
    }
    return out;
}

// The editor of the draft: every field writes through the model, which clears the error.
EditorPage::EditorPage(MeetingSkillGalleryModel &model, QWidget *parent)
    : Page(model, parent), m_name(new QHTextField(tx("Name"), tx("Skill name"))),
      m_command(new QHTextField(tx("Command"), tx("my-skill"))),
      m_summary(new QHTextField(tx("Description"), tx("What this skill does"))),
      m_scope(new QHTabs({{0, meetingSkillScopeTitle(MeetingSkillScope::Library), {}, {}, {}},
                          {1, meetingSkillScopeTitle(MeetingSkillScope::Meeting), {}, {}, {}}},
                         0)),
      m_periodSection(new QWidget),
      m_period(new QHTabs({{0, tx("Any time"), {}, {}, {}},
                           {7, meetingSkillOverviewPeriodTitle(MeetingSkillOverviewPeriod::Week), {}, {}, {}},
                           {14, meetingSkillOverviewPeriodTitle(MeetingSkillOverviewPeriod::Fortnight), {}, {}, {}}},
                          0)),
      m_instructions(new QHTextArea(tx("Markdown instructions"), tx("What should the answer include?"), 5, std::nullopt)),
      m_counter(new InkLabel(QString(), textStyle(12, 400, 20), QHColor::foregroundTertiary)), m_errorSlot(new QVBoxLayout),
      m_cancel(makeButton(tx("Cancel"), QHButtonStyle::Variant::secondary, this)),
      m_save(makeButton(tx("Save"), QHButtonStyle::Variant::primary, this))
{
    auto *layout = new QVBoxLayout(this);
    // The error and the buttons line up with the column; the scroll hangs before it.
    layout->setContentsMargins(leadingOutset, 0, 0, 0);
    layout->setSpacing(12);
    // The fields stand 2 points in from the page's column; the scroll reaches leadingOutset
    // before it, so that the tabs' padding (QHTabs::outset()) is inside it.
    constexpr int fieldInset = 2;
    // Breaks the build if the tabs' padding changes, because the fields and the tabs would then no
    // longer line up.
    static_assert(leadingOutset + fieldInset == QHTabs::outset());
    constexpr int leading = leadingOutset + fieldInset;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(leading, 0, fieldInset, 0);
    column->setSpacing(8);
    // Adds a heading and its control. Tabs go in through their own layout item, which accounts for
    // the padding around them; added as plain widgets they would stand further in than the fields.
    const auto section = [&](const QString &title, QWidget *control) {
        column->addWidget(heading(title, content));
        control->setParent(content);
        if (auto *tabs = qobject_cast<QHTabs *>(control))
            column->addItem(tabs->layoutItem());
        else
            column->addWidget(control);
    };
    section(tx("Name"), m_name);
    section(tx("Command"), m_command);
    section(tx("Description"), m_summary);
    section(tx("Where to use this skill"), m_scope);
    // The section holds its tabs' padding too: it reaches as far before the column as they do.
    auto *periodColumn = new QVBoxLayout(m_periodSection);
    periodColumn->setContentsMargins(QHTabs::outset(), 0, 0, 0);
    periodColumn->setSpacing(8);
    periodColumn->addWidget(heading(tx("Date range"), m_periodSection));
    m_period->setParent(m_periodSection);
    periodColumn->addItem(m_period->layoutItem());
    m_periodSection->setParent(content);
    column->addItem(new QHOutsetItem(m_periodSection, QHTabs::outset()));
    section(tx("Markdown instructions"), m_instructions);
    m_counter->setParent(content);
    column->addWidget(m_counter);
    auto *scroll = new BoundedScroll(content, 420, this);
    layout->addItem(new QHOutsetItem(scroll, leadingOutset));
    // The scroll indicator is drawn over the content: while it shows, the fields keep their 2
    // points of inset from its lane (as wide as the capsule under the pointer), so it never
    // covers a field's border.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, column, [column](int minimum, int maximum) {
        // An empty range means that everything fits and no indicator shows, so the right margin is
        // back at 2. Otherwise the lane's width is added to those 2 points.
        const int lane = maximum > minimum ? int(QHScrollBar::edgeInset + QHScrollBar::hoverWidth) : 0;
        column->setContentsMargins(leading, 0, fieldInset + lane, 0);
    });

    m_errorSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_errorSlot);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    const MeetingSkillDraft &draft = m_model.draft();
    m_filling = true;
    m_name->setText(draft.name);
    m_command->setText(draft.command);
    m_summary->setText(draft.summary);
    m_instructions->setText(draft.instructions);
    m_filling = false;

    connect(m_name, &QHTextField::textChanged, this, [this](const QString &text) {
        if (!m_filling)
            m_model.setName(text);
    });
    connect(m_command, &QHTextField::textChanged, this, [this](const QString &text) {
        if (!m_filling)
            m_model.setCommand(text);
    });
    connect(m_summary, &QHTextField::textChanged, this, [this](const QString &text) {
        if (!m_filling)
            m_model.setSummary(text);
    });
    connect(m_instructions, &QHTextArea::textChanged, this, [this](const QString &text) {
        if (!m_filling)
            m_model.setInstructions(text);
    });
    // Submitting from the text area runs the same save as the button; the model ignores it while a
    // save is running.
    connect(m_instructions, &QHTextArea::submitted, this, [this] { m_model.startSave(); });
    connect(m_scope, &QHChoiceRow::selectionChanged, this, [this](const QVariant &value) {
        // The value is the tab's id from the constructor, 1 for meetings and 0 for the library;
        // refresh() maps the scope back the same way.
        m_model.setScope(value.toInt() == 1 ? MeetingSkillScope::Meeting : MeetingSkillScope::Library);
    });
    connect(m_period, &QHChoiceRow::selectionChanged, this, [this](const QVariant &value) {
        // 7 and 14 select the two periods; anything else, such as the 0 of "Any time", clears the
        // period.
        const int days = value.toInt();
        m_model.setOverviewPeriod(days == 7    ? std::optional(MeetingSkillOverviewPeriod::Week)
                                  : days == 14 ? std::optional(MeetingSkillOverviewPeriod::Fortnight)
                                               : std::nullopt);
    });
    // Cancel asks first if the draft was edited, since requestLeave() puts up the discard
    // question.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_model.requestLeave(false); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { m_model.startSave(); });
}

void EditorPage::refresh()
{
    const MeetingSkillDraft &draft = m_model.draft();
    // While this is set, text changes coming from the fields are not sent to the model. Without
    // it, a command derived from the name and written into its field here would come back through
    // setCommand() as if typed, and from then on the command would no longer follow the name.
    m_filling = true;
    // Only what differs is written back, so the field being typed in keeps its cursor.
    if (m_name->text() != draft.name)
        m_name->setText(draft.name);
    if (m_command->text() != draft.command)
        m_command->setText(draft.command);
    if (m_summary->text() != draft.summary)
        m_summary->setText(draft.summary);
    if (m_instructions->text() != draft.instructions)
        m_instructions->setText(draft.instructions);
    // The two tab rows have no such guard: selecting what the draft already holds leads to an
    // equal draft, which setDraft() ignores.
    m_scope->setSelection(draft.scope == MeetingSkillScope::Meeting ? 1 : 0);
    // The period's numeric value serves as the tab id, so it has to stay equal to the 7 and 14
    // given to the tabs in the constructor.
    m_period->setSelection(draft.overviewPeriod ? int(*draft.overviewPeriod) : 0);
    m_filling = false;
    // A period can be chosen only for a library skill. Hiding the section leaves the draft's value
    // as it is.
    m_periodSection->setVisible(draft.scope == MeetingSkillScope::Library);
    m_counter->setText(MeetingSkillGalleryModel::instructionsCount(draft.instructions));
    m_save->setLoading(m_model.isBusy());
    m_save->setEnabled(!m_model.isBusy());

    const std::optional<MeetingSkillError> error = m_model.error();
    // Stays empty for errors that a second try doesn't help, and the row then has no button.
    // Otherwise the retry saves the draft as it stands at the click, including edits made since.
    std::function<void()> retry;
    if (error && MeetingSkillGalleryModel::offersRetry(*error))
        retry = [model = &m_model] { model->startSave(); };
    showError(m_errorSlot, error, std::move(retry), failedAgain());
}

QWidget *EditorPage::focusTarget() const
{
    // The first field of the form, where typing is meant to begin.
    return m_name;
}

// "Discard changes?" or "Delete skill?" in place of the page.
ConfirmPanel::ConfirmPanel(MeetingSkillGalleryModel &model, QWidget *parent)
    : Page(model, parent), m_message(new InkLabel(QString(), textStyle(15, 400, 20), QHColor::foreground, this)),
      m_errorSlot(new QVBoxLayout)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    m_errorSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_errorSlot);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // The message and buttons are built once, for the confirmation open at this moment; a
    // different question needs a new panel. Without a confirmation the panel stays empty.
    const auto &confirmation = m_model.confirmation();
    if (!confirmation)
        return;
    if (confirmation->kind == MeetingSkillGalleryModel::Confirmation::Kind::discard) {
        m_message->setText(tx("Your edits to this skill haven’t been saved."));
        auto *keep = makeButton(tx("Keep editing"), QHButtonStyle::Variant::secondary, this);
        auto *discard = makeButton(tx("Discard"), QHButtonStyle::Variant::destructive, this);
        // Copied out because leave() clears the confirmation before it acts on this value.
        const bool closing = confirmation->closing;
        connect(keep, &QAbstractButton::clicked, this, [this] { m_model.keepEditing(); });
        connect(discard, &QAbstractButton::clicked, this, [this, closing] { m_model.leave(closing); });
        buttons->addWidget(keep);
        buttons->addWidget(discard);
    } else if (confirmation->skill) {
        // The buttons keep their own copy, as the model's confirmation may be gone while this
        // panel still exists.
        const MeetingPersonalSkill skill = *confirmation->skill;
        m_message->setText(MeetingSkillGalleryModel::deleteMessage(skill));
        auto *cancel = makeButton(tx("Cancel"), QHButtonStyle::Variant::secondary, this);
        auto *remove = makeButton(tx("Delete"), QHButtonStyle::Variant::destructive, this);
        // With a confirmation open this only withdraws the question and its error; while the
        // delete is running it does nothing.
        connect(cancel, &QAbstractButton::clicked, this, [this] { m_model.requestLeave(false); });
        connect(remove, &QAbstractButton::clicked, this, [this, skill] { m_model.startRemove(skill); });
        buttons->addWidget(cancel);
        buttons->addWidget(remove);
    }
}

void ConfirmPanel::refresh()
{
    const auto &confirmation = m_model.confirmation();
    // Called before the early return so that the count is taken on every refresh, whichever
    // question is open.
    const bool again = failedAgain();
    // Under the discard question the model may still hold the editor's error. It isn't shown here,
    // but it stays in the model for "Keep editing" to return to.
    if (!confirmation || confirmation->kind != MeetingSkillGalleryModel::Confirmation::Kind::remove || !confirmation->skill) {
        clear(m_errorSlot);
        return;
    }
    // Unlike the editor, a failed delete offers a retry whatever the error was.
    showError(m_errorSlot, m_model.error(), [model = &m_model, skill = *confirmation->skill] { model->startRemove(skill); }, again);
}

QString ConfirmPanel::message() const
{
    return m_message->text();
}

QHButton *ConfirmPanel::button(const QString &title) const
{
    // No test for visibility is needed here, as this panel never hides a button it has made.
    for (QHButton *b : findChildren<QHButton *>())
        if (b->text() == title)
            return b;
    return nullptr;
}

} // namespace qh::skillgallery

#include "moc_MeetingSkillGalleryPages.cpp"

/*
 * Draws a scrolling list of skills with an optional two-button footer, and reports picks and
 * highlights through callbacks. Skills and footer buttons share one row numbering: skills come
 * first, then Browse and Create. Painting, hit testing and the accessible rows all take their
 * geometry from rowRect, so what is seen, clicked and announced agrees. setContent is where
 * skills, highlight and footer change; the mouse only asks for a new highlight through
 * onHighlight. The end of the code makes the removable chip and the fixed badge that show a chosen
 * skill.
 */
#include "ui/meetings/questions/MeetingAskSkillsMenu.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/skills/MeetingSkillGalleryPages.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace qh {

namespace {

QHTextStyle textStyle(double size, double weight, double lineHeight)
{
    return {QHFontSpec{QHFontFamily::figtree, size, weight, false, {}}, lineHeight, 0, false};
}

// The layout figures below are shared by painting, hit testing and size. A change to one moves all
// three, but the offsets written out in paintEvent must be changed by hand.
constexpr int kPadding = 6;
constexpr int kSpacing = 2;
constexpr int kHeader = 4 + 24 + 2;
// 56 in all: 8 above, 20 for name and command, 20 for the summary, 8 below.
constexpr int kRow = 8 + 20 + 20 + 8;
constexpr int kFooter = 40;

QString menuText(const char *text)
{
    return QCoreApplication::translate("MeetingAskSkillsMenu", text);
}

QHIconName iconFor(const MeetingAskSkill &skill)
{
    return skillgallery::skillIcon(skill);
}

// A row of the menu as assistive technology reads it: a skill (named by its name, described by
// its command and summary), "Browse all Skills", "Create Skill", or the line saying nothing
// matches (index -1). The highlighted one is selected; pressing one does what a click does. The
// rows are drawn, not widgets: each stands for a place in the menu and lives as long as the menu.
class SkillsMenuRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SkillsMenuRowAccessible(MeetingAskSkillsMenu *menu, int index) : m_menu(menu), m_index(index) {}

    int index() const { return m_index; }
    bool isEmptyLine() const { return m_index < 0; }

    // Row interfaces outlive changes of content, so validity is worked out on each call. Index 6
    // is valid with 5 skills and the footer (7 rows) and stops being so when 3 skills remain (5
    // rows). The line for no match is valid only while there are no skills.
    bool isValid() const override
    {
        if (!m_menu)
            return false;
        return isEmptyLine() ? m_menu->skills().empty() : m_index < m_menu->rowCount();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_menu && m_menu->window() ? m_menu->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return m_menu ? QAccessible::queryAccessibleInterface(m_menu) : nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (isEmptyLine())
            return t == QAccessible::Name ? m_menu->emptyMessage() : QString();
        // The index is read against the present number of skills: with n skills, n is Browse and n
        // + 1 is Create.
        const int n = int(m_menu->skills().size());
        if (m_index < n) {
            const MeetingAskSkill &skill = m_menu->skills()[size_t(m_index)];
            if (t == QAccessible::Name)
                return skill.name;
            if (t == QAccessible::Description)
                return skill.summary.isEmpty() ? QStringLiteral("/") + skill.command
                                               : QStringLiteral("/%1, %2").arg(skill.command, skill.summary);
            return {};
        }
        if (t != QAccessible::Name)
            return {};
        return m_index == n ? menuText("Browse all Skills") : menuText("Create Skill");
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = isEmptyLine() ? QRect(kPadding, kPadding, m_menu->width() - 2 * kPadding, 8 + 20 + 8) : m_menu->rowRect(m_index);
        return QRect(m_menu->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        if (isEmptyLine())
            return QAccessible::StaticText;
        // The role can change during the interface's life: index 3 is a list item among 5 skills,
        // but the Browse button when only 3 are left.
        return m_menu && m_index < int(m_menu->skills().size()) ? QAccessible::ListItem : QAccessible::PushButton;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !m_menu || !m_menu->isVisible();
        if (!isValid() || isEmptyLine())
            return s;
        s.selectable = true;
        s.selected = m_menu->highlighted() == m_index;
        const QRect r = m_menu->rowRect(m_index);
        s.offscreen = r.bottom() < 0 || r.top() > m_menu->height();
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters because the class has two bases: the void pointer must point at the
        // action base, which does not share its address with the first one.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return isValid() && !isEmptyLine() ? QStringList{pressAction()} : QStringList{}; }
    void doAction(const QString &name) override
    {
        // The name and validity are checked again, as an assistive tool may hold a row that has
        // since gone.
        if (name == pressAction() && isValid() && !isEmptyLine())
            m_menu->activate(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<MeetingAskSkillsMenu> m_menu;
    int m_index;
};

// The menu as a list named "Skills" of its rows: the skills, or the line saying none match, then
// the footer's two.
class SkillsMenuAccessible final : public QAccessibleWidget {
public:
    explicit SkillsMenuAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::List) {}
    // The rows have no QObject whose end would remove them from Qt's registry, so they are deleted
    // here by id. An id of 0 means the line for no match was never asked for.
    ~SkillsMenuAccessible() override
    {
        for (const QAccessible::Id id : m_rows)
            QAccessible::deleteAccessibleInterface(id);
        if (m_empty)
            QAccessible::deleteAccessibleInterface(m_empty);
    }

    MeetingAskSkillsMenu *menu() const { return static_cast<MeetingAskSkillsMenu *>(widget()); }
    bool listsNone() const { return menu()->skills().empty(); }

    // The interface of the menu's row `index` (-1: the line saying none match).
    QAccessibleInterface *row(int index) const
    {
        // Interfaces are made on first request and then reused, which is why the ids are mutable
        // in a const method.
        if (index < 0) {
            if (!m_empty)
                m_empty = QAccessible::registerAccessibleInterface(new SkillsMenuRowAccessible(menu(), -1));
            return QAccessible::accessibleInterface(m_empty);
        }
        // Fills the list up to the index asked for, so that the entry at position i stands for row
        // i. Asking for row 4 first makes rows 0 to 4. The list does not shrink with the content;
        // isValid tells which rows still count.
        while (int(m_rows.size()) <= index)
            m_rows.push_back(QAccessible::registerAccessibleInterface(new SkillsMenuRowAccessible(menu(), int(m_rows.size()))));
        return QAccessible::accessibleInterface(m_rows[size_t(index)]);
    }

    int childCount() const override { return menu()->rowCount() + (listsNone() ? 1 : 0); }
    // Child positions differ from row numbers when no skill matches, as the message takes position
    // 0. With the footer shown, child 0 is then row -1, child 1 is Browse (row 0) and child 2 is
    // Create (row 1).
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        return row(listsNone() ? index - 1 : index);
    }
    // The inverse of child(), and the two must change together. Foreign interfaces and rows that
    // are no longer valid give -1.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *r = dynamic_cast<const SkillsMenuRowAccessible *>(child);
        if (!r || !r->isValid())
            return -1;
        return listsNone() ? r->index() + 1 : r->index();
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates. Gaps, the header and the line for no match are
        // not rows to rowAt, so they give no child.
        const int found = menu()->rowAt(menu()->mapFromGlobal(QPoint(x, y)));
        return found < 0 ? nullptr : row(found);
    }
    // The highlighted row: the one Return picks while the keyboard stays in the question.
    QAccessibleInterface *focusChild() const override
    {
        const int highlighted = menu()->highlighted();
        return highlighted >= 0 && highlighted < menu()->rowCount() ? row(highlighted) : nullptr;
    }

private:
    mutable std::vector<QAccessible::Id> m_rows;
    mutable QAccessible::Id m_empty = 0;
};

// Null while accessibility is inactive, which lets setContent skip its notifications.
SkillsMenuAccessible *accessibleOf(MeetingAskSkillsMenu *menu)
{
    return QAccessible::isActive() ? dynamic_cast<SkillsMenuAccessible *>(QAccessible::queryAccessibleInterface(menu)) : nullptr;
}

void registerMenuAccessible()
{
    // A static local is initialised once, so the factory is registered with the first menu and
    // later menus add nothing.
    static const bool registered = [] {
        registerControlAccessible("qh::MeetingAskSkillsMenu",
                                  [](QObject *o) -> QAccessibleInterface * { return new SkillsMenuAccessible(static_cast<QWidget *>(o)); });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

MeetingAskSkillsMenu::MeetingAskSkillsMenu(QWidget *parent) : QWidget(parent)
{
    registerMenuAccessible();
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // highlight rows.
    setMouseTracking(true);
    setAccessibleName(menuText("Skills"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The old ids, highlight and row count are compared or saved before the members are overwritten,
// since the notifications at the end depend on the difference. The layout is settled before any
// event is sent, because a listener may query the rows at once.
void MeetingAskSkillsMenu::setContent(std::vector<MeetingAskSkill> skills, const QString &query, int highlighted, bool framed,
                                      bool footer)
{
    // Compares by position, so the same skills in another order count as changed. A skill that
    // keeps its id but gets a new summary does not.
    const bool idsChanged = [&] {
        if (skills.size() != m_skills.size())
            return true;
        for (size_t i = 0; i < skills.size(); ++i)
            if (skills[i].id() != m_skills[i].id())
                return true;
        return false;
    }();
    const bool highlightChanged = highlighted != m_highlighted;
    const int wasHighlighted = m_highlighted;
    const int hadRows = rowCount();
    m_skills = std::move(skills);
    m_query = query;
    m_highlighted = highlighted;
    m_framed = framed;
    m_footer = footer;
    // Must follow the assignments above, as both heights read the new skills and footer. Going
    // from 10 skills (content 622, list 230, furthest scroll 392) to one (100 and 100) brings the
    // scroll back to 0.
    m_scroll = std::clamp(m_scroll, 0, std::max(0, contentHeight() - listHeight()));
    // Only a real change pulls the highlight into view. A refresh with the same content leaves the
    // list where the wheel put it.
    if (idsChanged || highlightChanged)
        keepHighlightInView();
    // The height hint depends on the number of skills and on the footer, so the layout has to ask
    // for it again.
    updateGeometry();
    update();
    if (SkillsMenuAccessible *list = accessibleOf(this)) {
        // The row count is compared as well, because switching the footer changes the rows while
        // the ids stay the same.
        if (idsChanged || hadRows != rowCount()) {
            QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&reordered);
            // Row interfaces are reused for other skills, so their names are announced afresh. The
            // loop starts at -1 to include the line for no match.
            for (int row = -1; row < rowCount(); ++row) {
                QAccessibleEvent named(list->row(row), QAccessible::NameChanged);
                QAccessible::updateAccessibility(&named);
            }
        }
        // The highlight as a selection: the bridge tells it as the row's "selected" changing.
        if (highlightChanged && wasHighlighted >= 0 && wasHighlighted < rowCount()) {
            // Sent only if the old row still exists; after the list has shrunk there may be
            // nothing to deselect.
            QAccessibleEvent left(list->row(wasHighlighted), QAccessible::SelectionRemove);
            QAccessible::updateAccessibility(&left);
        }
        // New skills under an unchanged highlight also count, since the same index may now stand
        // for another skill.
        if ((highlightChanged || idsChanged) && m_highlighted >= 0 && m_highlighted < rowCount()) {
            QAccessibleEvent picked(list->row(m_highlighted), QAccessible::SelectionAdd);
            QAccessible::updateAccessibility(&picked);
        }
    }
}

int MeetingAskSkillsMenu::rowCount() const
{
    return int(m_skills.size()) + (m_footer ? 2 : 0);
}

// Shared by the mouse and the accessible press action. With 3 skills, rows 0 to 2 pick, 3 browses
// and 4 creates. Any other row, such as the -1 rowAt gives for a gap, does nothing, and so does a
// row whose callback is not set.
void MeetingAskSkillsMenu::activate(int row)
{
    const int n = int(m_skills.size());
    if (row >= 0 && row < n && onPick)
        onPick(m_skills[size_t(row)]);
    else if (m_footer && row == n && onBrowse)
        onBrowse();
    else if (m_footer && row == n + 1 && onCreate)
        onCreate();
}

QString MeetingAskSkillsMenu::emptyMessage() const
{
    return QCoreApplication::translate("MeetingAskSkillsMenu", "No skills match “%1”.").arg(m_query);
}

// Returns name and command as they fit into room, with 6 kept between them. In a room of 200,
// widths of 90 and 100 fit into 194 and stay whole; wider pairs are elided to their shares. The
// two fonts must match those paintEvent draws with, or the measured widths are wrong.
std::pair<QString, QString> MeetingAskSkillsMenu::rowTitle(const MeetingAskSkill &skill, double room)
{
    const QFontMetricsF nameMetrics(textStyle(14, 550, 20).font());
    const QFontMetricsF commandMetrics(textStyle(12, 400, 20).font());
    const QString command = QStringLiteral("/") + skill.command;
    const double nameIdeal = nameMetrics.horizontalAdvance(skill.name);
    const double commandIdeal = commandMetrics.horizontalAdvance(command);
    if (nameIdeal + commandIdeal <= room - 6)
        return {skill.name, command};
    // As a row of two texts shares a line.
    const auto [nameWidth, commandWidth] = qhSharedLineWidths(nameIdeal, commandIdeal, room - 6);
    return {nameMetrics.elidedText(skill.name, Qt::ElideRight, nameWidth),
            commandMetrics.elidedText(command, Qt::ElideRight, commandWidth)};
}

int MeetingAskSkillsMenu::firstRowTop()
{
    // The list's stack puts its 2 points between the header and the first row as between rows.
    return kPadding + kHeader + kSpacing;
}

// Counts 2 of spacing after each row, the last included. Three skills give 12 + 30 + 3 * 58 = 216:
// the first row starts at 38, the last ends at 210, and the padding of 6 follows.
int MeetingAskSkillsMenu::contentHeight() const
{
    if (m_skills.empty())
        return 2 * kPadding + 8 + 20 + 8;
    return 2 * kPadding + kHeader + int(m_skills.size()) * (kRow + kSpacing);
}

int MeetingAskSkillsMenu::listHeight() const
{
    // Either limit lets the menu grow to 270 in all, as the footer adds its 40 to the 230. A
    // shorter list takes just its content's height.
    return std::min(contentHeight(), m_footer ? 230 : 270);
}

QSize MeetingAskSkillsMenu::sizeHint() const
{
    return {420, listHeight() + (m_footer ? kFooter : 0)};
}

// Skill rows move with the scroll position; footer buttons stay below the list. At a width of 420
// each button is 202 wide, Browse from 6 and Create from 212, leaving 6 at the right edge. A row
// that does not exist gets an empty rectangle, which contains no point.
QRect MeetingAskSkillsMenu::rowRect(int row) const
{
    const int n = int(m_skills.size());
    if (row >= 0 && row < n)
        return {kPadding, firstRowTop() + row * (kRow + kSpacing) - m_scroll, width() - 2 * kPadding, kRow};
    if (m_footer && (row == n || row == n + 1)) {
        const int half = (width() - 12 - 4) / 2;
        return {6 + (row == n ? 0 : half + 4), listHeight() + 6, half, kFooter - 12};
    }
    return {};
}

int MeetingAskSkillsMenu::rowAt(const QPoint &point) const
{
    const int n = int(m_skills.size());
    // Tries the two footer rows even without a footer, as their rectangles are then empty and
    // cannot match.
    for (int row = 0; row < n + 2; ++row) {
        const QRect r = rowRect(row);
        // Skill rows reach below the visible list and would take clicks meant for the footer. With
        // 10 skills unscrolled, row 3 spans 212 to 268 while the footer buttons start at 236.
        if (row < n && point.y() >= listHeight())
            continue;
        if (r.contains(point))
            return row;
    }
    return -1;
}

QRectF MeetingAskSkillsMenu::scrollIndicatorRect() const
{
    return QHScrollBar::capsuleIn(QRectF(0, 0, width(), listHeight()), listHeight(), contentHeight(), m_scroll);
}

// Scrolls by the least amount that shows the whole highlighted row. With a list height of 230 and
// no scroll, row 3 ends at 268, so the scroll becomes 38. A highlighted footer button is always in
// place and leaves the list alone.
void MeetingAskSkillsMenu::keepHighlightInView()
{
    if (m_highlighted < 0 || m_highlighted >= int(m_skills.size()))
        return;
    // Measured in the content without the scroll position, unlike rowRect, so that it can be
    // compared with m_scroll.
    const int top = firstRowTop() + m_highlighted * (kRow + kSpacing);
    const int bottom = top + kRow;
    if (top < m_scroll)
        m_scroll = top;
    else if (bottom > m_scroll + listHeight())
        m_scroll = bottom - listHeight();
}

void MeetingAskSkillsMenu::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (m_framed) {
        painter.fillPath(QHShapeTokens::roundedRect(box, 10), QHColor::background.resolve(look));
        // The border is inset by half its width, so the 1-wide line falls inside the widget
        // instead of being cut at its edge. The radius shrinks by the same half.
        painter.setPen(QPen(QHColor::border.resolve(look), 1));
        painter.drawPath(QHShapeTokens::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 9.5));
    }
    const QColor ink = QHColor::foreground.resolve(look);
    const QColor tertiary = QHColor::foregroundTertiary.resolve(look);

    painter.save();
    // Keeps partly scrolled rows from painting over the footer. The clip ends with the restore
    // below, which must come before the footer is drawn.
    painter.setClipRect(QRectF(0, 0, width(), listHeight()));
    if (m_skills.empty()) {
        painter.setFont(textStyle(14, 400, 20).font());
        painter.setPen(tertiary);
        painter.drawText(QRectF(kPadding + 8, kPadding + 8, width() - 2 * kPadding - 16, 20),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, emptyMessage());
    } else {
        painter.setFont(textStyle(16, 550, 24).font());
        painter.setPen(tertiary);
        painter.drawText(QRectF(kPadding + 8, kPadding + 4 - m_scroll, width(), 24), Qt::AlignLeft | Qt::AlignVCenter,
                         menuText("Suggested"));
        const QFont nameFont = textStyle(14, 550, 20).font();
        const QFont smallFont = textStyle(12, 400, 20).font();
        for (int row = 0; row < int(m_skills.size()); ++row) {
            const QRectF r = rowRect(row);
            if (r.bottom() < 0 || r.top() > listHeight())
                continue;
            const MeetingAskSkill &skill = m_skills[row];
            if (row == m_highlighted)
                painter.fillPath(QHShapeTokens::roundedRect(r, 6), QHColor::backgroundTertiary.resolve(look));
            QHIcon::paint(painter, QRectF(r.left() + 8, r.top() + 8, 14, 20), iconFor(skill),
                          QHColor::neutral600.resolve(look), {14, {}, false});
            // The text starts after the padding, the icon of 14 and a gap of 8. At a width of 420
            // that is x = 36, leaving w = 370 for both text lines.
            const double x = r.left() + 8 + 14 + 8;
            const double w = r.right() - 8 - x;
            const auto [name, command] = rowTitle(skill, w);
            painter.setFont(nameFont);
            painter.setPen(ink);
            // Measures the name as already elided, so the command follows right behind it, after
            // the same gap of 6 that rowTitle set aside.
            const double nameWidth = QFontMetricsF(nameFont).horizontalAdvance(name);
            painter.drawText(QRectF(x, r.top() + 8, nameWidth + 1, 20), Qt::AlignLeft | Qt::AlignVCenter, name);
            painter.setFont(smallFont);
            painter.setPen(tertiary);
            painter.drawText(QRectF(x + nameWidth + 6, r.top() + 8, std::max(0.0, w - nameWidth - 6), 20),
                             Qt::AlignLeft | Qt::AlignVCenter, command);
            painter.drawText(QRectF(x, r.top() + 28, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(smallFont).elidedText(skill.summary, Qt::ElideRight, w));
        }
    }
    // More skills than the list shows: the capsule says so, and where the list stands.
    QHScrollBar::paintCapsule(painter, scrollIndicatorRect(), look);
    painter.restore();

    if (m_footer) {
        const int n = int(m_skills.size());
        const QFont font = textStyle(12, 550, 16).font();
        painter.setFont(font);
        const std::pair<QHIconName, QString> footers[] = {{QHIconName::layoutGrid, menuText("Browse all Skills")},
                                                          {QHIconName::plus, menuText("Create Skill")}};
        for (int i = 0; i < 2; ++i) {
            const QRectF r = rowRect(n + i);
            if (m_highlighted == n + i)
                painter.fillPath(QHShapeTokens::roundedRect(r, 6), QHColor::backgroundTertiary.resolve(look));
            const double textWidth = QFontMetricsF(font).horizontalAdvance(footers[i].second);
            // Centres icon, gap and label as one group: a label 100 wide makes 117, so the icon
            // starts 58.5 left of the button's centre.
            const double x = r.center().x() - (13 + 4 + textWidth) / 2;
            QHIcon::paint(painter, QRectF(x, r.top(), 13, r.height()), footers[i].first, ink, {13, {}, false});
            painter.setPen(ink);
            painter.drawText(QRectF(x + 17, r.top(), textWidth + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             footers[i].second);
        }
    }
}

void MeetingAskSkillsMenu::mouseMoveEvent(QMouseEvent *event)
{
    // Entering a row highlights it; a pointer stirring inside the row it is in leaves the row
    // the arrow keys moved to since.
    const int row = rowAt(event->position().toPoint());
    if (row == m_pointerRow)
        return;
    // Stored even when it is -1, so leaving a row for a gap and coming back highlights it again.
    m_pointerRow = row;
    // The menu does not change its own highlight here; the new one shows once the owner passes it
    // back through setContent.
    if (row >= 0 && row != m_highlighted && onHighlight)
        onHighlight(row);
}

void MeetingAskSkillsMenu::leaveEvent(QEvent *event)
{
    // Forgets the row, so that coming back to the same one counts as entering it.
    m_pointerRow = -1;
    QWidget::leaveEvent(event);
}

void MeetingAskSkillsMenu::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    activate(rowAt(event->position().toPoint()));
}

void MeetingAskSkillsMenu::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 for a usual wheel notch, which moves the list by 30. Turning the wheel away
    // from the user is positive and scrolls towards the top; from 20 it would reach -10 and is
    // held at 0.
    m_scroll = std::clamp(m_scroll - event->angleDelta().y() / 4, 0, std::max(0, contentHeight() - listHeight()));
    update();
}

namespace {

// One style for both measuring and painting the badge, so its size hint fits the text drawn.
const QHTextStyle &chipStyle()
{
    static const QHTextStyle s{QHFontSpec{QHFontFamily::figtree, 12, 550, false, {}}, 16, 0, false};
    return s;
}

// textRight is a position in the painter's coordinates, not a width. The text starts 24 from the
// left (8 padding, 12 icon, 4 gap), and a box too narrow for that gives it a width of 0 rather
// than a negative one.
void paintCapsuleLabel(QPainter &painter, const QRectF &box, const QString &name, double textRight, QHAppearance look)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::capsule(box), QHColor::backgroundTertiary.resolve(look));
    const QColor ink = QHColor::foreground.resolve(look);
    QHIcon::paint(painter, QRectF(box.left() + 8, box.top(), 12, box.height()), QHIconName::sparkles, ink, {12, {}, false});
    const QFont font = chipStyle().font();
    painter.setFont(font);
    painter.setPen(ink);
    const QRectF text(box.left() + 8 + 12 + 4, box.top(), std::max(0.0, textRight - (box.left() + 24)), box.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(name, Qt::ElideRight, text.width()));
}

} // namespace

// The chip belongs to parent; with a null parent the caller has to delete it. The chip and its
// remove button get separate accessible names, so a screen reader can tell the skill from the
// action.
QHChip *makeMeetingAskSkillChip(const MeetingAskSkill &skill, QWidget *parent)
{
    auto *chip = new QHChip(QHChip::Role::removable, skill.name, parent);
    chip->setLeadingIcon(QHIconName::sparkles);
    chip->setAccessibleName(QCoreApplication::translate("MeetingAskSkillChip", "Skill: ") + skill.name);
    chip->removeButton()->setAccessibleName(QCoreApplication::translate("MeetingAskSkillChip", "Remove skill"));
    return chip;
}

MeetingAskSkillBadge::MeetingAskSkillBadge(const QString &name, QWidget *parent) : QWidget(parent), m_name(name)
{
    setAccessibleName(QCoreApplication::translate("MeetingAskSkillChip", "Skill: ") + name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MeetingAskSkillBadge::sizeHint() const
{
    // Rounded up, as a fraction cut off could force the name to be elided: a name 50.3 wide needs
    // 82.3 and gets 83.
    const double text = QFontMetricsF(chipStyle().font()).horizontalAdvance(m_name);
    return {int(std::ceil(8 + 12 + 4 + text + 8)), 20};
}

void MeetingAskSkillBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF box(rect());
    // Leaves the text one unit more than the right padding of 8 would. In a badge 83 wide it runs
    // from 24 to 76, which is 52 for a name of 50.3.
    paintCapsuleLabel(painter, box, m_name, box.right() - 8 + 1, QHDrawContext::of(this).appearance);
}

} // namespace qh

#include "moc_MeetingAskSkillsMenu.cpp"

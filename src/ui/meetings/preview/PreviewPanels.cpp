/*
 * Builds and refreshes the side previews for a finished meeting, a meeting folder and an upcoming
 * event. The constructors lay out the widgets mostly with empty texts, then call one filling
 * routine (`rebuild` or `setFolder`), which the setters run again when data changes. Most wording
 * comes ready-made from the `preview` functions, so the code here mainly decides which widgets
 * stay, which are replaced and which are hidden. Rows are matched to new data by id or by place,
 * so a press or the keyboard focus survives an update. The meeting and upcoming panels also wake
 * at the turn of the minute, and the upcoming one loads its recap in a coroutine that may finish
 * after the panel is gone.
 */
#include "ui/meetings/preview/PreviewPanels.h"

#include "core/Clock.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHCollapsible.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/controls/QHSurfaces.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/main/pagekit/PageText.h"
#include "ui/meetings/folders/FolderIconBox.h"
#include "ui/meetings/folders/FoldersGrid.h"
#include "ui/meetings/kit/SelectableText.h"
#include "ui/design/controls/PersonAvatars.h"
#include "ui/meetings/preview/MeetingPreviewMentions.h"
#include "ui/meetings/preview/MeetingPreviewServices.h"
#include "ui/meetings/preview/PreviewContent.h"
#include "ui/meetings/preview/PreviewSection.h"
#include "ui/meetings/rows/RowLabel.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qh {

namespace {

// The label belongs to `parent`; the layout just places it. Callers mostly pass an empty text here
// and keep the pointer, so that the filling routine can write to it later.
PageText *addText(QVBoxLayout *layout, const QString &text, const QHTextStyle &style, const QHColorValue &color, QWidget *parent)
{
    auto *label = new PageText(text, style, color, Qt::AlignLeft, parent);
    layout->addWidget(label);
    return label;
}

// Outside text that the reader may select and copy.
SelectableText *addSelectable(QVBoxLayout *layout, const QString &text, Pasteboard &clipboard, QWidget *parent)
{
    auto *label = new SelectableText(text, QHTextStyle::prose, QHColor::foreground, clipboard, parent);
    layout->addWidget(label);
    return label;
}

// Collects texts by walking the whole widget tree under `root`, so words inside nested rows are
// found too. The order follows the child lists, not the positions on screen.
QStringList textsOf(const QWidget *root)
{
    QStringList out;
    for (const auto *child : root->findChildren<QWidget *>()) {
        // What is on show: a part kept for later (an empty section, a row going) is not.
        if (!child->isVisibleTo(root))
            continue;
        // The text kinds are asked first, so a label gives its own text even when its accessible
        // name differs: a declined person is listed by name alone, without the "declined" a reader
        // hears. The accessible name serves widgets that paint their words, such as the badge.
        if (const auto *page = qobject_cast<const PageText *>(child))
            out << page->text();
        else if (const auto *row = qobject_cast<const RowLabel *>(child))
            out << row->text();
        else if (!child->accessibleName().isEmpty())
            out << child->accessibleName();
    }
    return out;
}

// A small icon that can change its picture in place. It keeps the address of the colour, not a
// copy, so callers must pass a colour that outlives the widget, as the `QHColor` tokens do; a
// temporary would leave the pointer dangling.
class Glyph : public QWidget {
public:
    // No stroke: the icons' usual one.
    Glyph(QHIconName name, const QHColorValue &color, double size, int boxHeight, QWidget *parent,
          std::optional<double> stroke = std::nullopt)
        : QWidget(parent)
        , m_name(name)
        , m_color(&color)
        , m_size(size)
        , m_stroke(stroke)
    {
        setFixedSize(int(size), boxHeight);
        // A picture of what the words beside it say: a reader meets no empty part here.
        qhLeaveOutOfAccessibleTree(this);
    }
    void setName(QHIconName name)
    {
        // Kept rows get their icon set again on each refresh, so an unchanged name costs no
        // repaint.
        if (name != m_name) {
            m_name = name;
            update();
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved at paint time, so a repaint after a change of appearance picks
        // the right shade.
        QHIcon::paint(p, QRectF(0, 0, m_size, height()), m_name, m_color->resolve(QHDrawContext::of(this).appearance),
                      {m_size, m_stroke, false});
    }

private:
    QHIconName m_name;
    const QHColorValue *m_color;
    double m_size;
    std::optional<double> m_stroke;
};

// The factory in the services is optional; without it a letter avatar stands in. Either way the
// widget is made with `parent`, so deleting the row deletes its avatar.
QWidget *avatar(MeetingPreviewServices &services, const std::optional<QString> &name, double side, QWidget *parent)
{
    return services.makeAvatar ? services.makeAvatar(name, side, parent) : new LetterAvatar(name, side, parent);
}

// A filled label that paints its own text. Its size is fixed once in the constructor, so the paint
// offsets must agree with the paddings used there: 8 on the left and right, 3 above and below.
class UpNextBadge : public QWidget {
public:
    explicit UpNextBadge(QWidget *parent)
        : QWidget(parent)
    {
        m_style = QHTextStyle::captionSemibold;
        // The style is complete before the metrics are taken, because the width is not measured
        // again afterwards.
        m_style.uppercase = true;
        m_style.tracking = 0.5;
        const QFontMetricsF metrics(m_style.font());
        // Rounded up so that the last letter is not cut: a text 52.3 wide plus 16 of padding gives
        // 68.3, hence a badge 69 wide.
        setFixedSize(int(std::ceil(metrics.horizontalAdvance(text()) + 16)), int(m_style.lineBoxHeight() + 6));
        // The accessible name keeps the ordinary case; the capitals are for the eye alone.
        setAccessibleName(MeetingPreviewPanel::tr("Up next"));
    }
    QString text() const { return MeetingPreviewPanel::tr("Up next").toUpper(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto look = QHDrawContext::of(this).appearance;
        const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()), 6);
        p.fillPath(shape, QHColor::primary.resolve(look));
        p.setPen(QHColor::primaryForeground.resolve(look));
        p.setFont(m_style.font());
        const QFontMetricsF metrics(m_style.font());
        // `drawText` with a point places the baseline, not the top of the text, so the ascent is
        // added to the top padding and the style's shift.
        p.drawText(QPointF(8, 3 + m_style.textShift() + metrics.ascent()), text());
    }

private:
    QHTextStyle m_style;
};

// "+2 more" with the hidden people's faces, or "Show less".
// Not a kit control: it shows the hidden people's faces beside its words.
class PeopleToggle : public QAbstractButton {
public:
    PeopleToggle(const preview::UpcomingPeople &people, bool expanded, QWidget *parent)
        : QAbstractButton(parent)
    {
        QHPointerModifier::attach(this);
        // Tab stops here: the keyboard's place shows as the kit's ring.
        QHFocusRing::attach(this);
        // Makes Qt repaint the button when the pointer enters or leaves; `paintEvent` reads
        // `underMouse()` and would otherwise show a stale fill.
        setAttribute(Qt::WA_Hover);
        m_row = new QHBoxLayout(this);
        // The hover fill reaches this far past the content; the section takes it back (see
        // addOutdented), so the content still lines up with the names above.
        m_row->setContentsMargins(hoverOutset, 0, hoverOutset, 0);
        m_row->setSpacing(8);
        m_label = new RowLabel(QString(), QHTextStyle::bodyMedium, QHColor::foreground, this);
        // The label, the chevron and the faces let the mouse through, so a click on them reaches
        // the button itself.
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(m_label);
        m_chevron = new Glyph(QHIconName::chevronDown, QHColor::foreground, 14, 28, this, 2.25);
        m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(m_chevron);
        setFixedHeight(28);
        set(people, expanded);
    }
    // The button stays under a press while the list opens or its people change.
    void set(const preview::UpcomingPeople &people, bool expanded)
    {
        // An open list hides nobody, so it has no faces. The empty list also differs from any
        // stored names, which makes the step below remove the old faces.
        const QStringList faces = expanded ? QStringList() : people.hiddenFaces;
        // With the same people still hidden, the faces widget stays. It is built anew when the
        // names change or when none exists, and the label and chevron beside it are reused
        // throughout.
        if (!m_faces || faces != m_shownFaces) {
            delete m_faces;
            m_faces = nullptr;
            m_shownFaces = faces;
            if (!expanded) {
                // Ringed in the panel's own colour, so each face stands clear of the one below.
                m_faces = new OverlappingFaces(faces, 20, QHColor::sidePanel, this);
                m_faces->setAttribute(Qt::WA_TransparentForMouseEvents);
                // The faces go in at place 0, before the label and chevron that the constructor
                // added, so they lead the row however often they are rebuilt.
                m_row->insertWidget(0, m_faces, 0, Qt::AlignVCenter);
            }
        }
        // With eight people and a folded list, five are shown and the count is 3, which reads "+3
        // more".
        const QString text = expanded ? UpcomingPreviewPanel::tr("Show less") : UpcomingPreviewPanel::tr("+%1 more").arg(people.hiddenCount);
        m_label->setText(text);
        m_chevron->setName(expanded ? QHIconName::chevronUp : QHIconName::chevronDown);
        setAccessibleName(text);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()), 6);
            p.fillPath(shape, QHColor::ghostHover.resolve(QHDrawContext::of(this).appearance));
        }
        // The ring's path is drawn 1 inside the edge with a radius of 5, where the hover fill has
        // 6 at the edge, so the two corners run parallel.
        QHFocusRing::paint(p, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
    }

    // Shared by the toggle's own margins and by `OutdentedItem`, which takes the same amount back.
    // If the two used different values, the content would no longer line up with the names above.
    static constexpr int hoverOutset = 6;

private:
    QHBoxLayout *m_row = nullptr;
    QPointer<QWidget> m_faces;
    // The names `m_faces` was last built for, compared in `set` to tell whether it can stay.
    QStringList m_shownFaces;
    RowLabel *m_label = nullptr;
    Glyph *m_chevron = nullptr;
};

// Lays a toggle out as wide as its content, then widens it by its hover outset on both sides, so
// the fill takes no room and the content lines up with the column.
class OutdentedItem : public QWidgetItem {
public:
    using QWidgetItem::QWidgetItem;
    // The three size queries report the content's width alone: a toggle 112 wide asks the column
    // for 100, so the hover fill does not widen the panel.
    QSize sizeHint() const override { return narrowed(QWidgetItem::sizeHint()); }
    QSize minimumSize() const override { return narrowed(QWidgetItem::minimumSize()); }
    QSize maximumSize() const override { return narrowed(QWidgetItem::maximumSize()); }
    void setGeometry(const QRect &r) override
    {
        const int outset = PeopleToggle::hoverOutset;
        // The width is the toggle's own, capped by the cell plus both outsets. A toggle 112 wide
        // in a cell 300 wide stays 112 and starts 6 left of the cell; in a cell 80 wide it gets
        // 92.
        const int width = std::min(widget()->sizeHint().width(), r.width() + 2 * outset);
        widget()->setGeometry(QRect(r.x() - outset, r.y(), width, r.height()));
    }

private:
    // `QWIDGETSIZE_MAX` is Qt's mark for "no limit" and must pass unchanged, since taking 12 off
    // would turn it into a real limit. The floor of 0 covers an invalid hint, whose width is -1.
    static QSize narrowed(QSize s) { return s.width() >= QWIDGETSIZE_MAX ? s : QSize(std::max(0, s.width() - 2 * PeopleToggle::hoverOutset), s.height()); }
};

void addOutdented(QVBoxLayout *column, QWidget *toggle)
{
    // `addWidget` would wrap the toggle in an ordinary item, so the custom one is added directly.
    // `addItem` does not reparent the widget, so the toggle must already have its parent; the
    // column owns the item.
    column->addItem(new OutdentedItem(toggle));
}

} // namespace

// ---- Meeting ----

MeetingPreviewPanel::MeetingPreviewPanel(MeetingStore::IndexEntry entry, std::optional<library::Digest> digest,
                                         MeetingPreviewServices &services, QWidget *parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_digest(std::move(digest))
    , m_services(services)
{
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    auto *header = new PreviewSection(std::nullopt, true, this);
    header->setContentSpacing(4);
    m_title = addText(header->content(), QString(), QHTextStyle::cardTitle, QHColor::foreground, header);
    m_facts = addText(header->content(), QString(), QHTextStyle::body, QHColor::neutral500, header);
    m_stack->addWidget(header);
    m_stack->addWidget(new QHDivider(this));
    m_overviewSection = new PreviewSection(tr("Overview"), false, this);
    m_stack->addWidget(m_overviewSection);
    m_stack->addStretch(1);
    // Comes after the sections are built, since it writes into the title, the facts and the
    // overview section.
    rebuild();
    scheduleMinute();
}

// Keeps the facts line current while the panel is open, by waiting for the next full minute and
// then arming itself again. Without a clock nothing is scheduled, and the line changes with new
// data only.
void MeetingPreviewPanel::scheduleMinute()
{
    if (!m_services.clock)
        return;
    // At 42.3 seconds past the minute this is 42300, so the wait is 17700 ms. Exactly on the
    // minute it is 0 and the wait is a full 60000, so the delay is never zero and the calls can't
    // spin.
    const qint64 intoMinute = m_services.now().toMSecsSinceEpoch() % 60000;
    m_minuteTick = m_services.clock->callAfter(std::chrono::milliseconds(60000 - intoMinute), this, [this] {
        const MeetingPreviewServices &services = m_services;
        m_facts->setText(preview::meetingFacts(m_entry, services.appName(m_entry), services.now(), services.locale, services.zone));
        // The next wait is measured from the current time, not set to a fixed minute, so a late
        // call does not push the following ones back.
        scheduleMinute();
    });
}

void MeetingPreviewPanel::setData(MeetingStore::IndexEntry entry, std::optional<library::Digest> digest)
{
    // The overview is compared as well because it depends on the services: recording, AI
    // availability or notes activity may change while entry and digest stay equal. `overview()`
    // reads the members, which is right here, as it is reached only when they equal the arguments.
    if (entry == m_entry && digest == m_digest && overview() == m_overview)
        return;
    m_entry = std::move(entry);
    m_digest = std::move(digest);
    rebuild();
}

preview::MeetingOverview MeetingPreviewPanel::overview() const
{
    // `liveState` and `notesWithAI` are called without a check and so must be set. The other two
    // are optional: without `aiUnavailable` the service counts as reachable, and without
    // `notesActivity` no activity is told.
    const MeetingPreviewServices &services = m_services;
    return preview::meetingOverview(m_entry, m_digest, services.liveState(m_entry.id), services.notesWithAI(),
                                    services.aiUnavailable ? services.aiUnavailable() : QString(),
                                    services.notesActivity ? services.notesActivity(m_entry.id) : std::nullopt);
}

void MeetingPreviewPanel::rebuild()
{
    // The panel's parts stay while it shows the same meeting: newer data lands in them, and only
    // an overview of another kind (a status where the text was) replaces the overview's content.
    MeetingPreviewServices &services = m_services;
    m_title->setText(preview::meetingTitle(m_entry));
    m_facts->setText(preview::meetingFacts(m_entry, services.appName(m_entry), services.now(), services.locale, services.zone));
    // Kept so that `setData` can tell whether a later call would show anything different.
    m_overview = this->overview();
    const preview::MeetingOverview &shown = m_overview;
    using Kind = preview::MeetingOverview::Kind;
    if (shown.kind == Kind::Mentions) {
        // Made the first time mentions are shown and then kept, even while another kind is on
        // show; later runs just hand it new runs. The digest is read without a check, so this kind
        // must come with one.
        if (!m_mentions) {
            const QUuid id = m_entry.id;
            m_mentions = new MeetingPreviewMentions(m_digest->overviewRuns, [&services, id] {
                return services.mentionDocument ? services.mentionDocument(id) : nullptr;
            }, this);
            // Needed only for the panel's own label, whose text has to be written again; a widget
            // from `makeMentions` is given `m_mentions` itself. The queued connection lets a
            // change signalled during `rebuild` wait for it to finish instead of entering it a
            // second time.
            if (!services.makeMentions)
                connect(m_mentions, &MeetingPreviewMentions::changed, this, &MeetingPreviewPanel::rebuild, Qt::QueuedConnection);
        } else {
            m_mentions->setRuns(m_digest->overviewRuns);
        }
    }
    QVBoxLayout *content = m_overviewSection->content();
    if (m_shownKind != shown.kind) {
        // The old parts are hidden at once, so they leave the layout and `shownTexts`, while their
        // deletion waits for the event loop. A part that is already destroyed reads as null and is
        // skipped.
        for (const QPointer<QWidget> &part : std::as_const(m_overviewParts)) {
            if (part) {
                part->hide();
                part->deleteLater();
            }
        }
        m_overviewParts.clear();
        m_shownKind = shown.kind;
        // A message alone has two parts, a heading and a sentence, so it alone needs space between
        // them.
        m_overviewSection->setContentSpacing(shown.kind == Kind::Message ? 4 : 0);
        const auto add = [this](QWidget *part) { m_overviewParts << QPointer<QWidget>(part); };
        switch (shown.kind) {
        case Kind::Mentions:
            if (services.makeMentions) {
                QWidget *mentions = services.makeMentions(*m_mentions, m_overviewSection);
                content->addWidget(mentions);
                add(mentions);
            } else {
                add(addSelectable(content, QString(), services.clipboard, m_overviewSection));
            }
            break;
        case Kind::Text:
            add(addSelectable(content, QString(), services.clipboard, m_overviewSection));
            break;
        case Kind::Status:
        case Kind::NoNotes:
            // The two kinds build the same label, yet a change from one to the other still
            // replaces it. That is how a label coloured as a warning gives way to a neutral one
            // for "no notes", whose branch below sets no colour.
            add(addText(content, QString(), QHTextStyle::body, QHColor::neutral500, m_overviewSection));
            break;
        case Kind::Message:
            // The order matters: the heading is part 0 and the sentence part 1, and the texts are
            // written by these indexes.
            add(addText(content, QString(), QHTextStyle::bodyMedium, QHColor::foreground, m_overviewSection));
            add(addText(content, QString(), QHTextStyle::body, QHColor::neutral500, m_overviewSection));
            break;
        }
    }
    // What the overview says now, into the parts of its kind.
    const auto setSelectable = [this](const QString &text) {
        // `value(0)` gives a null pointer when there are no parts, and the cast gives null for
        // another type of widget, so in both cases nothing is written.
        if (auto *label = qobject_cast<SelectableText *>(m_overviewParts.value(0).data()))
            label->setPlainText(text);
    };
    const auto setPage = [this](int index, const QString &text) {
        if (auto *page = qobject_cast<PageText *>(m_overviewParts.value(index).data()))
            page->setText(text);
    };
    switch (shown.kind) {
    case Kind::Mentions:
        if (!services.makeMentions) {
            QString text;
            // The text comes from `m_mentions` and not from the digest, joined without separators:
            // "Ask ", "Ana" and " today" become "Ask Ana today".
            for (const auto &run : m_mentions->shownRuns())
                text += run.text;
            setSelectable(text);
        }
        break;
    case Kind::Text:
        setSelectable(shown.text);
        break;
    case Kind::Status:
        setPage(0, shown.text);
        // The label stays from one status to the next, so its colour is set in both directions;
        // otherwise a warning's colour would remain on the ordinary line that follows.
        if (auto *page = qobject_cast<PageText *>(m_overviewParts.value(0).data()))
            page->setColor(shown.isWarning ? QHColor::warning : QHColor::neutral500);
        break;
    case Kind::NoNotes:
        setPage(0, shown.text);
        break;
    case Kind::Message:
        setPage(0, shown.message.heading);
        setPage(1, shown.message.sentence);
        break;
    }
}

QStringList MeetingPreviewPanel::shownTexts() const { return textsOf(this); }

// ---- Folder ----

FolderPreviewPanel::FolderPreviewPanel(MeetingFolder folder, MeetingPreviewServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = new PreviewSection(std::nullopt, true, this);
    header->setContentSpacing(4);
    m_box = new FolderIconBox(folder.appearance(), false, 20, 20, header);
    header->content()->addWidget(m_box);
    // This adds to the section's own spacing of 4, leaving 8 between icon and name but 4 between
    // name and count.
    header->content()->addSpacing(4);
    m_name = addText(header->content(), QString(), QHTextStyle::cardTitle, QHColor::foreground, header);
    m_count = addText(header->content(), QString(), QHTextStyle::body, QHColor::neutral500, header);
    stack->addWidget(header);

    // All sections are built even for a folder without a description or rules. `setFolder` shows
    // or hides each divider together with its section, so no divider stands alone.
    m_descriptionDivider = new QHDivider(this);
    stack->addWidget(m_descriptionDivider);
    m_description = new PreviewSection(tr("Description"), false, this);
    m_details = addSelectable(m_description->content(), QString(), services.clipboard, m_description);
    stack->addWidget(m_description);

    m_seriesDivider = new QHDivider(this);
    stack->addWidget(m_seriesDivider);
    m_series = new PreviewSection(tr("Adds by itself"), false, this);
    m_series->setContentSpacing(8);
    stack->addWidget(m_series);
    stack->addStretch(1);
    // The folder is moved from here, at the very end, because the icon box above still reads its
    // appearance.
    setFolder(std::move(folder));
}

void FolderPreviewPanel::setFolder(MeetingFolder folder)
{
    // The same folder's newer state lands in the parts on show; a series keeps its row (and a
    // press on its Stop) while it still files meetings here.
    MeetingPreviewServices &services = m_services;
    const auto rules = services.rules(folder.id);
    m_box->setAppearance(folder.appearance());
    m_box->setHasRules(!rules.empty());
    m_name->setText(folder.name);
    m_count->setText(qh::folderMeetingCount(services.meetingCount(folder.id)));
    const bool described = !folder.details.isEmpty();
    m_descriptionDivider->setVisible(described);
    m_description->setVisible(described);
    m_details->setPlainText(folder.details);

    const bool readOnly = services.foldersReadOnly();
    // Rows move from `m_rows` into this map as their rules are met. What is left in `m_rows` after
    // the loop belongs to series that are gone.
    QHash<QUuid, QWidget *> kept;
    QList<QHButton *> stops;
    QVBoxLayout *column = m_series->content();
    // Where each series stood, for the keyboard on the Stop of one that goes.
    QHash<QWidget *, int> placeBefore;
    for (QWidget *row : std::as_const(m_rows))
        placeBefore.insert(row, column->indexOf(row));
    int index = 0;
    for (const auto &rule : rules) {
        // Stored on each update, so the Stop button of a kept row acts on the newest rule and not
        // on the one its row was built from.
        m_rules.insert(rule.id, rule);
        QWidget *row = m_rows.take(rule.id);
        if (!row) {
            row = new QWidget(m_series);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            line->addWidget(new Glyph(QHIconName::refreshCw, QHColor::foregroundTertiary, 14, 20, row), 0, Qt::AlignVCenter);
            auto *title = new RowLabel(QString(), QHTextStyle::body, QHColor::foreground, row);
            title->setObjectName(QStringLiteral("seriesTitle"));
            // The title's own width is ignored, so a long series name takes the space that is left
            // instead of widening the panel.
            title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            line->addWidget(title, 1, Qt::AlignVCenter);
            // The row's spacing on both sides of a gap of at least 4: a spacer takes none of
            // the layout's spacing, so the gap carries one of them itself.
            line->addSpacing(4 + 8);
            auto *stop = new QHButton(tr("Stop"), QHButtonStyle{QHButtonStyle::Variant::linkSecondary, QHButtonStyle::Size::xs}, row);
            stop->setAccessibleName(tr("Stop"));
            const QUuid id = rule.id;
            connect(stop, &QAbstractButton::clicked, this, [this, id] {
                // The handler remembers the id and looks the rule up at the click. If the series
                // has gone in the meantime, nothing happens.
                const auto found = m_rules.constFind(id);
                if (found == m_rules.constEnd() || !m_services.stopSyncing)
                    return;
                // The lambda captures nothing and takes its data as parameters, because these are
                // copied into the coroutine's frame. Captures would vanish with the temporary
                // lambda once `stopSyncing` suspends.
                [](std::function<QCoro::Task<void>(MeetingSeriesRule)> stopSyncing, MeetingSeriesRule r) -> QCoro::Task<void> {
                    co_await stopSyncing(std::move(r));
                }(m_services.stopSyncing, *found);
            });
            line->addWidget(stop, 0, Qt::AlignVCenter);
        }
        if (auto *title = row->findChild<RowLabel *>(QStringLiteral("seriesTitle")))
            title->setText(preview::seriesTitle(rule));
        auto *stop = row->findChild<QHButton *>();
        stop->setEnabled(!readOnly);
        stops << stop;
        // A row already in place is left alone; a new one has index -1 and so is inserted too.
        // With rows A, B, C and rules A, C, the row C moves from 2 to 1, which pushes B to the
        // end, where it waits for removal.
        if (column->indexOf(row) != index) {
            column->removeWidget(row);
            column->insertWidget(index, row);
        }
        row->show();
        kept.insert(rule.id, row);
        ++index;
    }
    // The series that no longer file meetings here. The keyboard on the Stop of one (the user
    // stopped it) moves to the Stop now in its place, else to the one above, else on past the
    // section, before the row or the emptied section hides it.
    for (QWidget *gone : std::as_const(m_rows)) {
        if (holdsFocus(gone)) {
            // Read before the focus moves, since the reason for the hand-over is taken from the
            // widget that has it now.
            QWidget *focused = windowFocus(gone);
            // If the last of three rows (place 2) goes, two Stops remain and min(2, 1) picks the
            // one above. If the first goes, place 0 picks the Stop that has moved up.
            QHButton *successor = stops.isEmpty() ? nullptr : stops.value(std::min(placeBefore.value(gone), int(stops.size()) - 1));
            if (!successor || !handFocusOver(gone, successor, handOverReason(focused)))
                handFocusToNext(gone);
        }
        gone->hide();
        gone->deleteLater();
    }
    m_seriesDivider->setVisible(!rules.empty());
    m_series->setVisible(!rules.empty());
    // Drops the rules without a row, so a late click on a departing Stop finds no rule.
    for (auto it = m_rules.begin(); it != m_rules.end();)
        it = kept.contains(it.key()) ? std::next(it) : m_rules.erase(it);
    m_rows = kept;
    m_stops = stops;
}

QStringList FolderPreviewPanel::shownTexts() const { return textsOf(this); }

// ---- Upcoming ----

UpcomingPreviewPanel::UpcomingPreviewPanel(UpcomingMeetingEvent event, bool isNext, MeetingPreviewServices &services,
                                           QWidget *parent)
    : QWidget(parent)
    , m_event(std::move(event))
    , m_isNext(isNext)
    , m_services(services)
{
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);

    auto *header = new PreviewSection(std::nullopt, true, this);
    header->setContentSpacing(4);
    m_badge = new UpNextBadge(header);
    header->content()->addWidget(m_badge, 0, Qt::AlignLeft);
    // A spacer can't be hidden like a widget, so the pointer is kept and `rebuild` changes its
    // height together with the badge's visibility.
    m_badgeSpace = new QSpacerItem(0, 8, QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->content()->addItem(m_badgeSpace);
    m_header = header;
    m_title = addText(header->content(), QString(), QHTextStyle::cardTitle, QHColor::foreground, header);
    m_time = addText(header->content(), QString(), QHTextStyle::body, QHColor::foreground, header);
    m_stack->addWidget(header);

    m_peopleDivider = new QHDivider(this);
    m_stack->addWidget(m_peopleDivider);
    m_people = new PreviewSection(tr("Attendees"), false, this);
    m_people->setContentSpacing(8);
    m_stack->addWidget(m_people);

    m_lastDivider = new QHDivider(this);
    m_stack->addWidget(m_lastDivider);
    m_last = new PreviewSection(tr("Last time"), false, this);
    m_last->setContentSpacing(12);
    m_lastHeading = addText(m_last->content(), QString(), QHTextStyle::caption, QHColor::neutral500, m_last);
    m_stack->addWidget(m_last);
    m_stack->addStretch(1);

    rebuild();
    scheduleMinute();
    // Comes last because a `QCoro::Task` starts at once: if the answer is ready without waiting,
    // `rebuild` runs within this call and needs all the parts in place.
    loadLastTime();
}

void UpcomingPreviewPanel::setEvent(UpcomingMeetingEvent event, bool isNext)
{
    if (event == m_event && isNext == m_isNext)
        return;
    m_event = std::move(event);
    m_isNext = isNext;
    rebuild();
}

// The flag is shared with the coroutine of `loadLastTime`, which may resume after this point and
// must then leave the panel alone.
UpcomingPreviewPanel::~UpcomingPreviewPanel() { *m_alive = false; }

int UpcomingPreviewPanel::revealedPeopleCount() const
{
    // The rows include the folded people as well, so the count comes from subtraction: eight rows
    // in an open list give 3. A closed list, or one too short to fold, gives 0.
    return m_fold && m_showsAll ? int(m_personRows.size()) - kCollapsedPeople : 0;
}

double UpcomingPreviewPanel::peopleRevealOpacity() const
{
    // Without a fold nobody is hidden, so the people count as fully visible.
    return m_fold ? m_fold->contentOpacity() : 1.0;
}

void UpcomingPreviewPanel::setShowsAllPeople(bool shown)
{
    if (shown == m_showsAll)
        return;
    // The flag is set before `rebuild`, which reads it to give the toggle its new words and
    // chevron. The fold moves afterwards.
    m_showsAll = shown;
    rebuild();
    // The list opens and folds inside one animation: the people past the fifth come in (or go)
    // together while the toggle below them moves with the list's height.
    if (m_fold)
        m_fold->setExpanded(shown);
}

void UpcomingPreviewPanel::scheduleMinute()
{
    if (!m_services.clock)
        return;
    const QDateTime now = m_services.now();
    const qint64 intoMinute = now.toMSecsSinceEpoch() % 60000;
    m_minuteTick = m_services.clock->callAfter(std::chrono::milliseconds(60000 - intoMinute), this, [this] {
        // Runs in full because two texts depend on the time, the time line and the recap's
        // heading. Rows whose data is unchanged are reused, so the tick does not disturb the list.
        rebuild();
        scheduleMinute();
    });
}

void UpcomingPreviewPanel::loadLastTime()
{
    if (!m_services.lastTime)
        return;
    // What the coroutine needs is passed as parameters, so it lives in the coroutine's own frame
    // and outlasts both this call and, if need be, the panel.
    [](QPointer<UpcomingPreviewPanel> self, std::shared_ptr<bool> alive,
       std::function<QCoro::Task<std::optional<MeetingsLibrary::LastTime>>(MeetingSeriesKey, QDateTime)> lastTime,
       MeetingSeriesKey key, QDateTime start) -> QCoro::Task<void> {
        auto found = co_await lastTime(std::move(key), std::move(start));
        if (!*alive || !self)
            co_return;
        // An empty result is stored too; `rebuild` then keeps the section hidden, and the signal
        // is still sent.
        self->m_lastTime = std::move(found);
        self->rebuild();
        Q_EMIT self->lastTimeLoaded();
    }(this, m_alive, m_services.lastTime, preview::upcomingSeriesKey(m_event), m_event.event.start);
}

void UpcomingPreviewPanel::rebuild()
{
    // The panel's parts stay while it shows the same event: the minute, newer details of the
    // event, the recap and the opened list land in them; a person's row stays while someone
    // stands at its place, so the list's toggle keeps a press.
    const QDateTime now = m_services.now();
    m_badge->setVisible(m_isNext);
    m_badgeSpace->changeSize(0, m_isNext ? 8 : 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Changing a spacer's size does not tell its layout, so without this the old gap could stay
    // until something else caused a new layout.
    m_header->content()->invalidate();
    m_title->setText(preview::upcomingTitle(m_event));
    m_time->setText(preview::upcomingTimeLine(m_event, now, m_services.locale, m_services.zone));

    // Two views of the same guests are needed: this one follows the open or folded state and feeds
    // the toggle, while `everyone` below feeds the rows.
    const auto people = preview::upcomingPeople(m_event, m_showsAll);
    m_peopleDivider->setVisible(people.hasSection);
    m_people->setVisible(people.hasSection);
    QVBoxLayout *column = m_people->content();
    // Everyone has a row, folded or not: the people past the fifth stay built in the fold, so
    // the list opens and folds as one motion.
    const auto everyone = preview::upcomingPeople(m_event, true);
    // Zero when nobody but the user is invited, which makes the trimming below remove the rows
    // that are left.
    const qsizetype count = people.hasSection ? everyone.shown.size() : 0;
    const bool folds = people.hasSection && people.hasToggle;
    // True when the list crosses the limit in either direction. Going from six people to seven
    // creates the fold and going back removes it; from seven to eight nothing is rebuilt here.
    if (folds != bool(m_fold)) {
        // The rows change places (the list now folds, or no longer does): they are built anew.
        for (QWidget *gone : std::as_const(m_personRows)) {
            column->removeWidget(gone);
            gone->hide();
            gone->deleteLater();
        }
        // Emptied together with `m_shownPeople`, as both lists share their indexes. The loop below
        // then sees no rows and builds them in their new places.
        m_personRows.clear();
        m_shownPeople.clear();
        if (m_foldTail) {
            column->removeWidget(m_foldTail);
            m_foldTail->hide();
            m_foldTail->deleteLater();
        }
        m_foldTail = nullptr;
        m_fold = nullptr;
        if (folds) {
            // The fifth person and, below it, the fold, with no spacing of the column between
            // them: the fold's own top margin is the space before the sixth, so a folded list
            // ends at the fifth.
            m_foldTail = new QWidget(m_people);
            auto *tail = new QVBoxLayout(m_foldTail);
            tail->setContentsMargins(0, 0, 0, 0);
            tail->setSpacing(0);
            auto *rest = new QWidget;
            auto *restColumn = new QVBoxLayout(rest);
            restColumn->setContentsMargins(0, 8, 0, 0);
            restColumn->setSpacing(8);
            // A critically damped spring, the short ease-out when motion is reduced, for the
            // height and the fade alike.
            const QHAnimation spring = QHAnimation::spring(0.18445, 1);
            // The fold starts in the present state, so a list that begins to fold while marked as
            // open appears open. Its time comes from the same clock as the minute tick, if there
            // is one.
            m_fold = new QHCollapsible(rest, m_showsAll, QHCollapsible::Style::accordion, m_foldTail,
                                       m_services.clock ? *m_services.clock : SystemClock::monotonic());
            m_fold->setMotion({spring, QHReducedMotion::Fade, spring, QHReducedMotion::Fade});
            tail->addWidget(m_fold);
            // First in the column for now: the first four rows go in before it.
            column->insertWidget(0, m_foldTail);
        }
    }
    const auto place = [&](qsizetype index, QWidget *row) {
        // Finds the layout for a row. With five people shown when folded, indexes 0 to 3 go into
        // the column, 4 goes above the fold in `m_foldTail`, and 5 and 6 become places 0 and 1
        // inside the fold.
        if (!m_fold || index < kCollapsedPeople - 1)
            column->insertWidget(int(index), row);
        else if (index == kCollapsedPeople - 1)
            static_cast<QVBoxLayout *>(m_foldTail->layout())->insertWidget(0, row);
        else
            static_cast<QVBoxLayout *>(m_fold->content()->layout())->insertWidget(int(index - kCollapsedPeople), row);
    };
    // Rows are matched by place and not by person, so a shorter list drops rows from its end and
    // the remaining ones take on the new names.
    while (m_personRows.size() > count) {
        QWidget *gone = m_personRows.takeLast();
        m_shownPeople.removeLast();
        gone->hide();
        gone->deleteLater();
    }
    for (qsizetype index = 0; index < count; ++index) {
        const auto &person = everyone.shown[index];
        // The index equals the number of rows just when this place has none yet, so rows are added
        // strictly in order.
        if (index == m_personRows.size()) {
            auto *row = new QWidget(m_people);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            line->addWidget(avatar(m_services, person.avatarName, 20, row), 0, Qt::AlignVCenter);
            auto *label = new RowLabel(person.label, QHTextStyle::body, QHColor::foreground, row);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            line->addWidget(label, 1, Qt::AlignVCenter);
            place(index, row);
            m_personRows << row;
            m_shownPeople << person;
        } else if (m_shownPeople[index].avatarName != person.avatarName) {
            // Another face at this place: only the avatar is drawn anew.
            auto *line = static_cast<QHBoxLayout *>(m_personRows[index]->layout());
            // `takeAt` hands over the layout item but does not delete its widget, so both are
            // deleted here. Place 0 is the avatar because it is added to the line first.
            QLayoutItem *old = line->takeAt(0);
            delete old->widget();
            delete old;
            line->insertWidget(0, avatar(m_services, person.avatarName, 20, m_personRows[index]), 0, Qt::AlignVCenter);
        }
        m_shownPeople[index] = person;
        QWidget *row = m_personRows[index];
        auto *label = row->findChild<RowLabel *>();
        label->setText(person.label);
        label->setColor(person.isDeclined ? QHColor::neutral500 : QHColor::foreground);
        // The stroke and the dim ink are for the eye: a reader hears who declined in words.
        const QString declined = tr("declined");
        label->setStrikeOut(person.isDeclined, declined);
        label->setAccessibleName(person.isDeclined ? tr("%1, declined", "an attendee who declined, as a reader says it").arg(person.label)
                                                     : person.label);
        row->show();
    }
    if (people.hasSection && people.hasToggle) {
        // Once made, the toggle is updated or hidden but not replaced: its own click leads to this
        // code through `setShowsAllPeople`, so deleting it here would destroy the button in the
        // middle of its signal.
        if (!m_toggle) {
            auto *toggle = new PeopleToggle(people, m_showsAll, m_people);
            connect(toggle, &QAbstractButton::clicked, this, [this] { setShowsAllPeople(!m_showsAll); });
            // Added after the rows, so it stands below them. Later rows and the fold are inserted
            // at explicit places before it.
            addOutdented(column, toggle);
            m_toggle = toggle;
        } else {
            static_cast<PeopleToggle *>(m_toggle.data())->set(people, m_showsAll);
        }
        m_toggle->show();
    } else if (m_toggle) {
        m_toggle->hide();
    }

    m_lastDivider->setVisible(m_lastTime.has_value());
    m_last->setVisible(m_lastTime.has_value());
    if (m_lastTime) {
        const auto recap = preview::recap(*m_lastTime, now, m_services.locale, m_services.zone);
        m_lastHeading->setText(recap.heading);
        // Tasks come first, then questions, in one list that shares its rows: two tasks and one
        // question give two squares and a question mark. With five tasks and three questions at
        // most, there are no more than eight lines.
        QList<std::pair<QHIconName, QString>> lines;
        for (const QString &task : recap.tasks)
            lines.append({QHIconName::square, task});
        for (const QString &question : recap.questions)
            lines.append({QHIconName::circleQuestionMark, question});
        while (m_recapLines.size() > lines.size()) {
            QWidget *gone = m_recapLines.takeLast();
            gone->hide();
            gone->deleteLater();
        }
        for (qsizetype index = 0; index < lines.size(); ++index) {
            const auto &[icon, text] = lines[index];
            if (index == m_recapLines.size()) {
                auto *row = new QWidget(m_last);
                auto *line = new QHBoxLayout(row);
                line->setContentsMargins(0, 0, 0, 0);
                line->setSpacing(8);
                line->addWidget(new Glyph(icon, QHColor::neutral500, 14, 20, row), 0, Qt::AlignTop);
                line->addWidget(new PageText(text, QHTextStyle::body, QHColor::foreground, Qt::AlignLeft, row), 1);
                m_last->content()->addWidget(row);
                m_recapLines << row;
            }
            // A kept row may turn from a task into a question, so the icon is set along with the
            // text. The cast relies on the glyph being the first item of the line, as it is built
            // above.
            static_cast<Glyph *>(m_recapLines[index]->layout()->itemAt(0)->widget())->setName(icon);
            m_recapLines[index]->findChild<PageText *>()->setText(text);
        }
    }
}

QStringList UpcomingPreviewPanel::shownTexts() const { return textsOf(this); }

} // namespace qh

#include "moc_PreviewPanels.cpp"

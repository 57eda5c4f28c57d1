#include "ui/scratchpad/page/ScratchpadNoteCard.h"

#include "core/IcuFormat.h"
#include "ui/scratchpad/views/ScratchpadControls.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/SpokenText.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHMotion.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/controls/QHTimeText.h"
#include "ui/scratchpad/page/ScratchpadPageLogic.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>

namespace qh {

namespace {

QHTextStyle cardText(double size, double weight, double lineHeight)
{
    return QHTextStyle{QHFontSpec{QHFontFamily::figtree, size, weight, false, {}}, lineHeight};
}

// A preview row's text starts past the column's edge by what stands before it (a check item's
// box and its gap, a quote's bar and its padding), and a heading's is semibold: the card's
// height measures each row as it is drawn, or a wrapped row runs into the date row.
qreal previewInset(const ScratchpadBlock &entry)
{
    if (entry.kind == ScratchpadBlock::Kind::ListItem && entry.list.kind == ScratchpadListKind::Kind::Check)
        return 12 + 6;
    return entry.kind == ScratchpadBlock::Kind::Quote ? 8 : 0;
}

QHTextStyle previewStyle(const ScratchpadBlock &entry)
{
    return cardText(13, entry.kind == ScratchpadBlock::Kind::Heading ? 600 : 400, 19.5);
}

// The line between Open and the other two: on Open's own trailing edge and above its hover fill,
// so neither Open's nor Pin's fill covers it.
class ActionBarDivider final : public QWidget {
public:
    explicit ActionBarDivider(QWidget *button) : QWidget(button)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        qhLeaveOutOfAccessibleTree(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QHColor::border.resolve(AppAppearanceAnchor::appearanceOf(this)));
    }
};

QDateTime modified(const ScratchpadNote &note)
{
    return scratchpadDateTime(note.modifiedAt).toLocalTime();
}

// The card for assistive technologies: one button that reads what the card shows, with the
// corner buttons as its named actions ("Open", "Pin note" or "Unpin note", "Delete note").
class NoteCardAccessible final : public QAccessibleWidget {
public:
    explicit NoteCardAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Button) {}

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const ScratchpadNote &note = card()->note();
        QStringList parts;
        if (note.pinned)
            parts << ScratchpadNoteCard::tr("Pinned");
        parts << ScratchpadPageLogic::cardTitle(note);
        for (const ScratchpadBlock &entry : ScratchpadPageLogic::previewBlocks(note.document.blocks))
            parts << ScratchpadPageLogic::previewText(entry);
        parts << card()->dateText() << card()->timeText();
        return qhSpokenPhrases(parts);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focused = s.focused || card()->hasReaderFocus();
        return s;
    }
    QStringList actionNames() const override { return {openAction(), pinAction(), deleteAction()}; }
    void doAction(const QString &name) override
    {
        ScratchpadNoteCard *c = card();
        if (name == openAction() || name == QAccessibleActionInterface::pressAction()) {
            if (c->onOpen)
                c->onOpen();
        } else if (name == pinAction()) {
            if (c->onPin)
                c->onPin();
        } else if (name == deleteAction()) {
            c->confirmDelete();
        }
    }

private:
    ScratchpadNoteCard *card() const { return static_cast<ScratchpadNoteCard *>(widget()); }
    static QString openAction() { return ScratchpadNoteCard::tr("Open"); }
    QString pinAction() const { return card()->note().pinned ? ScratchpadNoteCard::tr("Unpin note") : ScratchpadNoteCard::tr("Pin note"); }
    static QString deleteAction() { return ScratchpadNoteCard::tr("Delete note"); }
};

} // namespace

QString ScratchpadNoteCard::dateText() const
{
    // The month's short name and a two-digit day, in the order and with the marks of the user's
    // language ("Mar 05", "05. März", "05 mars").
    return intl::formatSkeleton(modified(m_note), QStringLiteral("MMMdd"), QLocale(), QTimeZone::systemTimeZone());
}

QString ScratchpadNoteCard::timeText() const
{
    // The user's own clock (12- or 24-hour) in the current zone, its am/pm marker compacted.
    return shortTimeText(modified(m_note), QLocale(), QTimeZone::systemTimeZone());
}

ScratchpadNoteCard::ScratchpadNoteCard(const ScratchpadNote &note, QHDialogCenter *dialogs, QWidget *parent)
    : QAbstractButton(parent), m_note(note), m_dialogs(dialogs), m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150))
{
    registerControlAccessible("qh::ScratchpadNoteCard",
                              [](QObject *o) -> QAccessibleInterface * { return new NoteCardAccessible(static_cast<QWidget *>(o)); });
    // The rounded outline is the card: a press in a corner it leaves out falls through to the
    // list, and the pointer there neither hovers the card nor shows the hand.
    const auto inShape = [this](const QPoint &position) { return hitButton(position); };
    m_hover->setArea(inShape);
    QHPointerModifier::attach(this, inShape);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onOpen)
            onOpen();
    });

    m_actions = new QWidget(this);
    auto *row = new QHBoxLayout(m_actions);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    auto *open = new ScratchpadIconButton(QHIconName::pencil, tr("Open"), 28, 14, m_actions);
    auto *pin = new ScratchpadIconButton(QHIconName::pin, tr("Pin note"), 28, 14, m_actions);
    auto *trash = new ScratchpadIconButton(QHIconName::trash, tr("Delete note"), 28, 14, m_actions);
    // The card gives each glyph its own ink: the bar's hover lights the button, not the glyph.
    open->setIconColor(QHColor::neutral600);
    pin->setIconColor(QHColor::neutral600);
    trash->setIconColor(QHColor::destructive);
    auto *divider = new ActionBarDivider(open);
    divider->setGeometry(27, 0, 1, 28);
    row->addWidget(open);
    row->addWidget(pin);
    row->addWidget(trash);
    m_pin = pin;
    m_delete = trash;
    updatePinButton();
    connect(open, &QAbstractButton::clicked, this, [this] {
        if (onOpen)
            onOpen();
    });
    connect(pin, &QAbstractButton::clicked, this, [this] {
        if (onPin)
            onPin();
    });
    connect(trash, &QAbstractButton::clicked, this, &ScratchpadNoteCard::confirmDelete);
    m_actions->adjustSize();
    // The card's shadow falls outside it, so a sibling under the card paints it; it goes with
    // the card.
    auto *shadow = new QHShadowBackdrop(this, QHShadow::sm, [](const QRectF &r) { return QHShapeTokens::roundedRect(r, 12); });
    shadow->setObjectName(QStringLiteral("cardShadow"));
    connect(this, &QObject::destroyed, shadow, &QObject::deleteLater);
    auto *fade = new QGraphicsOpacityEffect(m_actions);
    fade->setOpacity(0);
    m_actions->setGraphicsEffect(fade);
    m_actions->hide();
    m_fill = new QHAnimator(this, 0);
    m_actionsShown = new QHAnimator(this, 0);
    connect(m_fill, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_actionsShown, &QHAnimator::valueChanged, this, [this, fade](double opacity) {
        fade->setOpacity(opacity);
        // Gone once faded out, so it takes no clicks.
        m_actions->setVisible(opacity > 0);
        update();
    });
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, &ScratchpadNoteCard::updateActions);
    updateActions();
}

void ScratchpadNoteCard::setNote(const ScratchpadNote &note)
{
    if (m_note == note)
        return;
    m_note = note;
    updatePinButton();
    updateGeometry();
    update();
    // What the card reads (its title, excerpt and date) is the note's.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QAbstractButton *ScratchpadNoteCard::pinButton() const
{
    return m_pin;
}

void ScratchpadNoteCard::updatePinButton()
{
    m_pin->setIconName(m_note.pinned ? QHIconName::pinOff : QHIconName::pin);
    const QString label = m_note.pinned ? tr("Unpin note") : tr("Pin note");
    m_pin->setAccessibleName(label);
}

double ScratchpadNoteCard::cursorFill() const
{
    return m_fill->value();
}

double ScratchpadNoteCard::actionsOpacity() const
{
    return m_actionsShown->value();
}

void ScratchpadNoteCard::setIsCursor(bool isCursor)
{
    if (m_isCursor == isCursor)
        return;
    m_isCursor = isCursor;
    updateActions();
    update();
}

void ScratchpadNoteCard::setReaderFocus(bool focused)
{
    if (m_readerFocus == focused)
        return;
    m_readerFocus = focused;
    if (focused && !hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

bool ScratchpadNoteCard::showsActions() const
{
    return m_isCursor || m_hover->isHovered();
}

void ScratchpadNoteCard::updateActions()
{
    // A card made for a render starts in its state; only changes while it shows ease in.
    if (!isVisible()) {
        m_actionsShown->setValue(showsActions() ? 1 : 0);
        m_fill->setValue(m_isCursor ? 1 : 0);
        m_actions->setVisible(showsActions());
        update();
        return;
    }
    const QHAnimation motion = QHAnimation::timingCurve(QHMotion::ease, 0.2);
    if (showsActions())
        m_actions->show();
    m_actionsShown->animate(showsActions() ? 1 : 0, motion, QHReducedMotion::Fade);
    m_fill->animate(m_isCursor ? 1 : 0, motion, QHReducedMotion::Fade);
    update();
}

void ScratchpadNoteCard::confirmDelete()
{
    if (!m_dialogs)
        return;
    QHDialogCenter::Dialog dialog;
    dialog.title = tr("Are you sure you want to delete this note?");
    dialog.message = tr("Once deleted it cannot be recovered.");
    std::function<void()> remove = onDelete;
    dialog.actions = {QHDialogCenter::Action{QUuid::createUuid(), tr("Cancel"), QHDialogCenter::Action::Role::Cancel, true, {}},
                      QHDialogCenter::Action{QUuid::createUuid(), tr("Yes, delete it"), QHDialogCenter::Action::Role::Destructive, true,
                                             [remove] {
                                                 if (remove)
                                                     remove();
                                             }}};
    m_dialogs->present(dialog);
}

QList<QStringList> ScratchpadNoteCard::previewLines() const
{
    const qreal x = 16 + (m_note.pinned ? 22 : 0);
    const ScratchpadBlocks entries = ScratchpadPageLogic::previewBlocks(m_note.document.blocks);
    const QList<int> limits = ScratchpadPageLogic::previewLineLimits(int(entries.size()));
    QList<QStringList> rows;
    for (int i = 0; i < int(entries.size()); ++i) {
        const qreal rowWidth = width() - x - previewInset(entries[i]) - 16;
        rows.append(QHTextLayout(ScratchpadPageLogic::previewText(entries[i]), previewStyle(entries[i])).lines(rowWidth, limits[i]));
    }
    return rows;
}

QSize ScratchpadNoteCard::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

int ScratchpadNoteCard::heightForWidth(int width) const
{
    const qreal inner = width - 32 - (m_note.pinned ? 22 : 0);
    const ScratchpadBlocks entries = ScratchpadPageLogic::previewBlocks(m_note.document.blocks);
    const QList<int> limits = ScratchpadPageLogic::previewLineLimits(int(entries.size()));
    qreal preview = 0;
    for (int i = 0; i < int(entries.size()); ++i) {
        const QSizeF size = QHTextLayout(ScratchpadPageLogic::previewText(entries[i]), previewStyle(entries[i]))
                                .size(inner - previewInset(entries[i]));
        preview += std::min(size.height(), limits[i] * 19.5);
    }
    // The column's 8-point gap stands between each of title, preview, the flexible space and
    // the date row: 16 between the preview and the date row, an empty preview included.
    const qreal height = 16 + 21 + 8 + preview + 8 + 8 + 20 + 16;
    return int(std::clamp(height, qreal(90), qreal(210)));
}

bool ScratchpadNoteCard::hitButton(const QPoint &pos) const
{
    return QHShapeTokens::roundedRect(QRectF(rect()), 12).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void ScratchpadNoteCard::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_actions->move(width() - m_actions->width() - 8, 8);
}

void ScratchpadNoteCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QHAppearance look = AppAppearanceAnchor::appearanceOf(this);
    const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12);
    p.fillPath(shape, mixColors(QHColor::shadeWhite.resolve(look), QHColor::rowCursor.resolve(look), m_fill->value()));
    p.setPen(QPen(QHColor::border.resolve(look), 1));
    p.drawPath(shape);

    qreal x = 16;
    if (m_note.pinned) {
        QHIcon::paintMark(p, QRectF(16, 16 + 5, 14, 14), QHIconName::pin, QHColor::neutral500.resolve(look), tr("Pinned"),
                          QHIcon::Options{14.0, 1.5, false});
        x += 22;
    }
    const qreal inner = width() - x - 16;
    qreal y = 16;
    const QHTextStyle titleStyle = cardText(14, 600, 21);
    const QString title = QFontMetricsF(titleStyle.font()).elidedText(ScratchpadPageLogic::cardTitle(m_note), Qt::ElideRight, inner);
    QHTextLayout(title, titleStyle).draw(p, QPointF(x, y), inner, QHColor::foreground.resolve(look));
    y += 21 + 8;

    const ScratchpadBlocks entries = ScratchpadPageLogic::previewBlocks(m_note.document.blocks);
    const QList<QStringList> rows = previewLines();
    const qreal bottom = height() - 16 - 20 - 16;
    for (int i = 0; i < int(entries.size()) && y < bottom; ++i) {
        const ScratchpadBlock &entry = entries[i];
        const bool check = entry.kind == ScratchpadBlock::Kind::ListItem && entry.list.kind == ScratchpadListKind::Kind::Check;
        const bool quote = entry.kind == ScratchpadBlock::Kind::Quote;
        QColor colour = QHColor::neutral500.resolve(look);
        const qreal left = x + previewInset(entry);
        if (check) {
            QHIcon::paint(p, QRectF(x, y + 3.75, 12, 12), entry.list.done ? QHIconName::squareCheck : QHIconName::square, colour,
                          QHIcon::Options{12.0, 1.5, false});
            if (entry.list.done)
                colour = QHColor::foregroundTertiary.resolve(look);
        }
        const QHTextStyle rowStyle = previewStyle(entry);
        const QFontMetricsF metrics(rowStyle.font());
        // Each run keeps its own lines; a checked item is struck through whole besides, its runs'
        // underlines kept (their strike is the whole one).
        QList<ScratchpadPageLogic::PreviewMark> marks = ScratchpadPageLogic::previewMarks(entry);
        if (check && entry.list.done) {
            for (ScratchpadPageLogic::PreviewMark &mark : marks)
                mark.strike = false;
            marks.append({0, ScratchpadPageLogic::previewText(entry).size(), true, false});
        }
        const qreal rowWidth = width() - left - 16;
        const QStringList &lines = rows.at(i);
        const qreal rowHeight = lines.size() * 19.5;
        // The quote's bar runs beside the lines the quote shows, no further.
        if (quote)
            p.fillRect(QRectF(x, y, 2, rowHeight), QHColor::neutral300.resolve(look));
        p.save();
        p.setClipRect(QRectF(left, y, rowWidth, rowHeight));
        p.setPen(QPen(colour, 1));
        qsizetype from = 0; // where the line starts in the row's text
        for (int l = 0; l < lines.size(); ++l) {
            const QString &line = lines.at(l);
            const qreal lineY = y + l * 19.5;
            QHTextLayout(line, rowStyle).draw(p, QPointF(left, lineY), rowWidth, colour);
            // The lines under the marked stretches of this line; a cut line's ellipsis has none.
            const qsizetype length = line.endsWith(QChar(0x2026)) ? line.size() - 1 : line.size();
            for (const ScratchpadPageLogic::PreviewMark &mark : std::as_const(marks)) {
                const qsizetype a = std::max(from, mark.start), b = std::min(from + length, mark.start + mark.length);
                if (a >= b)
                    continue;
                const qreal x1 = left + metrics.horizontalAdvance(line.left(a - from));
                const qreal x2 = left + metrics.horizontalAdvance(line.left(b - from));
                if (mark.strike)
                    p.drawLine(QPointF(x1, lineY + 10.5), QPointF(x2, lineY + 10.5));
                if (mark.underline)
                    p.drawLine(QPointF(x1, lineY + 17), QPointF(x2, lineY + 17));
            }
            from += line.size();
        }
        p.restore();
        y += rowHeight;
    }

    const QHTextStyle dateStyle = cardText(12, 400, 20);
    const QString date = dateText();
    const QString time = timeText();
    const QColor dateColour = QHColor::neutral500.resolve(look);
    const qreal dateY = height() - 16 - 20;
    QHTextLayout(date, dateStyle).draw(p, QPointF(x, dateY), inner, dateColour);
    const QHTextLayout timeLayout(time, dateStyle);
    const qreal timeWidth = timeLayout.idealWidth();
    timeLayout.draw(p, QPointF(width() - 16 - timeWidth, dateY), timeWidth + 1, dateColour);

    if (m_actions->isVisible()) {
        // The action bar's card, under its buttons, fading with them.
        p.setOpacity(m_actionsShown->value());
        const QPainterPath bar = QHShapeTokens::roundedRect(QRectF(m_actions->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 6);
        QHShadows::paint(p, bar, QHShadow::md, look);
        p.fillPath(bar, QHColor::shadeWhite.resolve(look));
        p.setPen(QPen(QHColor::border.resolve(look), 1));
        p.drawPath(bar);
    }
}

} // namespace qh

#include "moc_ScratchpadNoteCard.cpp"

#include "ui/main/vocabulary/ListImportModal.h"
#include "ui/design/tokens/AppAppearance.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHColorFade.h"
#include "ui/design/controls/QHFadePresence.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHLabel.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHMarkdownText.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/controls/QHShortcut.h"
#include "ui/design/controls/QHTransitionFrame.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/main/pagekit/PageText.h"
#include "ui/main/vocabulary/VocabularyTexts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QMargins>
#include <QScrollArea>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

namespace qh {

namespace vt = vocabularytexts;

namespace {

QHAppearance lookOf(const QWidget *w)
{
    return QHDrawContext::of(w).appearance;
}

PageText *centredText(const QString &text, const QHTextStyle &style, const QHColorValue &color)
{
    return new PageText(text, style, color, Qt::AlignHCenter);
}

// A step's content is at most 520 wide, centred.
QWidget *limited(QWidget *content)
{
    content->setMaximumWidth(520);
    return content;
}

} // namespace

// --- illustration ---

ListImportIllustration::ListImportIllustration(QWidget *parent)
    : QWidget(parent)
{
    // Decoration: a reader passes it by.
    qhLeaveOutOfAccessibleTree(this);
    setFixedSize(99, 59);
}

void ListImportIllustration::paintEvent(QPaintEvent *)
{
    const QHAppearance look = lookOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto sheet = [&](const QSizeF &size, const QList<double> &fractions) {
        const QRectF r(QPointF(0, 0), size);
        const QPainterPath shape = QHShapeTokens::roundedRect(r, 6);
        QHShadows::paint(p, shape, QHShadow::sm, look);
        p.fillPath(shape, QHColor::shadeWhite.resolve(look));
        p.setPen(QPen(QHColor::border.resolve(look), 1));
        p.drawPath(QHShapeTokens::roundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5.5));
        const double inner = size.width() - 16;
        double y = 8;
        for (const double fraction : fractions) {
            p.fillPath(QHShapeTokens::roundedRect(QRectF(8, y, inner * fraction, 4), 2), QHColor::neutral300.resolve(look));
            y += 4 + 6;
        }
    };
    p.save();
    // The back sheet, turned −6° about its centre, then moved 2 right and 5 down.
    p.translate(2 + 20, 5 + 25);
    p.rotate(-6);
    p.translate(-20, -25);
    sheet({40, 50}, {0.7, 0.5, 0.62});
    p.restore();
    QHIcon::paint(p, QRectF(41, 21, 16, 16), QHIconName::arrowRight, QHColor::accentStrong.resolve(look), {16.0, std::nullopt, false});
    p.save();
    p.translate(57, 2);
    sheet({42, 54}, {0.8, 0.8, 0.8, 0.8});
    p.restore();
}

// --- upload ---

class ListImportDropArea;

// The drop area for assistive technology: a button named "Choose a file to import" whose value is
// the error on screen.
class DropAreaAccessible : public QAccessibleWidget {
public:
    explicit DropAreaAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Button)
    {
    }
    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override;
};

class ListImportDropArea : public QWidget {
    Q_OBJECT
public:
    explicit ListImportDropArea(ListImportUploadStep *step)
        : QWidget(step)
        , m_step(step)
    {
        registerControlAccessible("qh::ListImportDropArea", [](QObject *o) -> QAccessibleInterface * {
            return new DropAreaAccessible(static_cast<QWidget *>(o));
        });
        setAcceptDrops(true);
        QHPointerModifier::attach(this);
        // Hover and a drag over the area ease its fill and border; an error turns the border at
        // once.
        m_hover = new QHHoverTracker(this, QHHoverMotion::Instant, step->m_flow->clock());
        m_hover->setPerform([this](bool) { restyle(true); });
        m_fill = new QHColorFade(this, &fillColor(), QHMotion::ease200(), QHReducedMotion::Keep, step->m_flow->clock());
        m_edge = new QHColorFade(this, &edgeColor(), QHMotion::ease200(), QHReducedMotion::Keep, step->m_flow->clock());
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QObject::tr("Choose a file to import"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 48, 24, 48);
        column->setSpacing(16);
        m_icon = new QWidget(this);
        m_icon->setFixedSize(48, 48);
        m_icon->installEventFilter(this);
        // Only drawn: the area's name says what it is for.
        qhLeaveOutOfAccessibleTree(m_icon);
        column->addWidget(m_icon, 0, Qt::AlignHCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        m_choose = new QHMarkdownText(vt::importChooseText(step->m_flow->kind()), QHTextStyle::bodyLargeMedium, 600, this);
        m_choose->setAlignment(Qt::AlignHCenter);
        m_status = new PageText(QString(), QHTextStyle::body, QHColor::neutral500, Qt::AlignHCenter, this);
        texts->addWidget(m_choose);
        texts->addWidget(m_status);
        column->addLayout(texts);
    }
    void choose() { m_step->openFileChooser(); }
    // The error shown now, which assistive technology reads as the area's value.
    QString errorMessage() const
    {
        return m_step->m_flow->error() ? m_step->m_flow->error()->message(m_step->m_flow->kind()) : QString();
    }
    void setStatus(const QString &text) { m_status->setText(text); }
    QString status() const { return m_status->text(); }
    QHHoverTracker *hoverTracker() const { return m_hover; }
    // Follows hover and dragging with the area's ease, anything else (an error) at once.
    void restyle(bool eased)
    {
        if (eased) {
            m_fill->retarget(fillColor());
            m_edge->retarget(edgeColor());
            return;
        }
        if (&fillColor() != m_fill->target())
            m_fill->jump(&fillColor());
        if (&edgeColor() != m_edge->target())
            m_edge->jump(&edgeColor());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_icon && event->type() == QEvent::Paint) {
            QPainter p(m_icon);
            p.setRenderHint(QPainter::Antialiasing);
            QHIcon::paint(p, QRectF(0, 0, 48, 48), QHIconName::upload, QHColor::neutral500.resolve(lookOf(this)), {48.0, 1.5, false});
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const QHAppearance look = lookOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 14), m_fill->displayed(look));
        p.setPen(QPen(m_edge->displayed(look), 1));
        p.drawPath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13.5));
        // The kit's focus ring round the area while the keyboard brought the focus here.
        if (hasFocus() && m_keyboardFocus) {
            p.setBrush(Qt::NoBrush);
            p.strokePath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 13), QPen(QHColor::ring.resolve(look), 2));
        }
    }
    void focusInEvent(QFocusEvent *event) override
    {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
            || event->reason() == Qt::ShortcutFocusReason;
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        m_keyboardFocus = false;
        QWidget::focusOutEvent(event);
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_step->openFileChooser();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_step->openFileChooser();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (ListImportUploadStep::firstFile(event->mimeData()->urls())) {
            m_step->setDragging(true);
            event->acceptProposedAction();
        }
    }
    void dragLeaveEvent(QDragLeaveEvent *) override { m_step->setDragging(false); }
    void dropEvent(QDropEvent *event) override
    {
        m_step->setDragging(false);
        if (m_step->dropUrls(event->mimeData()->urls()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    const QHColorValue &fillColor() const
    {
        return m_step->isDragging()     ? QHColor::accentWash
               : m_hover->isHovered()   ? QHColor::backgroundTertiary
                                        : QHColor::shadeWhite;
    }
    const QHColorValue &edgeColor() const
    {
        return m_step->isDragging()         ? QHColor::accentStrong
               : m_step->m_flow->error()    ? QHColor::destructiveBorder
               : m_hover->isHovered()       ? QHColor::neutral500
                                            : QHColor::border;
    }

    ListImportUploadStep *m_step;
    QHHoverTracker *m_hover;
    QHColorFade *m_fill;
    QHColorFade *m_edge;
    QWidget *m_icon;
    QHMarkdownText *m_choose;
    PageText *m_status;
    bool m_keyboardFocus = false;
};

QString DropAreaAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return static_cast<ListImportDropArea *>(widget())->errorMessage();
    return QAccessibleWidget::text(t);
}

void DropAreaAccessible::doAction(const QString &name)
{
    if (name == pressAction())
        static_cast<ListImportDropArea *>(widget())->choose();
}

ListImportUploadStep::ListImportUploadStep(ListImportFlow *flow, QWidget *parent)
    : QWidget(parent)
    , m_flow(flow)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *area = new ListImportDropArea(this);
    m_area = area;
    m_error = new PageText(QString(), QHTextStyle::body, QHColor::destructiveText, Qt::AlignHCenter, this);
    // The error line fades in and out on the card's own ease-out.
    m_errorPresence = new QHFadePresence(m_error, false, QHMotion::easeOut200(), QHReducedMotion::Fade, flow->clock());
    // The error turns up under the drop area while the focus stays on it: heard as it comes.
    auto *errorHeard = QHNoticeAnnouncement::attach(m_error, [this] { return m_error->text(); });
    column->addWidget(area);
    column->addWidget(m_error);
    auto *shortcut = new QHShortcut(QKeySequence::Open, this);
    connect(shortcut, &QShortcut::activated, this, &ListImportUploadStep::openFileChooser);
    const auto sync = [this, area, errorHeard] {
        area->setStatus(m_flow->readingFileName() ? vt::importReadingText(*m_flow->readingFileName())
                                                  : tr("Click to browse, or drag it here. Up to 3 MB."));
        const QString message = m_flow->error() ? m_flow->error()->message(m_flow->kind()) : QString();
        // A line fading out keeps the words it had.
        if (!message.isEmpty())
            m_error->setText(message);
        m_errorPresence->setShown(!message.isEmpty());
        if (message.isEmpty())
            errorHeard->withdrawn();
        else
            errorHeard->wordsChanged();
        area->restyle(false);
    };
    connect(flow, &ListImportFlow::changed, this, sync);
    sync();
}

QString ListImportUploadStep::statusText() const
{
    return static_cast<ListImportDropArea *>(m_area)->status();
}

void ListImportUploadStep::setDragging(bool dragging)
{
    m_dragging = dragging;
    static_cast<ListImportDropArea *>(m_area)->restyle(true);
}

std::optional<QString> ListImportUploadStep::firstFile(const QList<QUrl> &urls)
{
    // A link dragged from a browser is no file to read.
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            return url.toLocalFile();
    return std::nullopt;
}

bool ListImportUploadStep::dropUrls(const QList<QUrl> &urls)
{
    // Only the first file counts; its type is the reader's to judge.
    const std::optional<QString> file = firstFile(urls);
    if (!file)
        return false;
    m_flow->read(*file);
    return true;
}

void ListImportUploadStep::openFileChooser()
{
    auto *dialog = new QFileDialog(window(), vt::importPanelMessage(m_flow->kind()));
    AppAppearances::prepareDialog(*dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The reader takes "WORDS.CSV" as it takes "words.csv", but the desktop's file choosers match
    // a pattern by case: each letter of the extension is offered in both.
    QStringList patterns;
    for (const QString &extension : vt::importExtensions(m_flow->kind())) {
        QString pattern = QStringLiteral("*.");
        for (const QChar c : extension)
            pattern += c.toLower() == c.toUpper() ? QString(c) : QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper());
        patterns << pattern;
    }
    dialog->setNameFilter(tr("Lists (%1)").arg(patterns.join(u' ')));
    // The brackets are for matching, not for reading: the filter shows by its name.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setLabelText(QFileDialog::Accept, tr("Import"));
    QPointer<ListImportFlow> flow = m_flow;
    connect(dialog, &QFileDialog::fileSelected, this, [flow](const QString &path) {
        if (flow && !path.isEmpty())
            flow->read(path);
    });
    dialog->open();
}

// --- preview ---

namespace {

// The rows of the review, drawn as a list inside the scroll area: new words first, then new
// replacements with their arrows.
class ImportRowsView : public QWidget {
public:
    static constexpr double rowHeight = 44;

    explicit ImportRowsView(const ListImportPlan &plan, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        for (const QString &w : plan.words)
            m_rows.append({w, std::nullopt});
        for (const ListImportEntry &e : plan.replacements)
            m_rows.append(e);
        setFixedHeight(int(height()));
        setAccessibleName(QStringList(rowTexts()).join(QStringLiteral(", ")));
    }
    double height() const { return m_rows.isEmpty() ? 0 : m_rows.size() * rowHeight + (m_rows.size() - 1); }
    QStringList rowTexts() const
    {
        QStringList out;
        for (const ListImportEntry &e : m_rows)
            out << (e.replacement ? e.phrase + QStringLiteral(" \u2192 ") + *e.replacement : e.phrase);
        return out;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QHAppearance look = lookOf(this);
        QPainter p(this);
        // The box is clipped to its rounded shape: a divider scrolled past a corner is cut there.
        if (const QWidget *viewport = parentWidget()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setClipPath(QHShapeTokens::roundedRect(QRectF(QPointF(mapFrom(viewport, QPoint(0, 0))), QSizeF(viewport->size())), 8));
            p.setRenderHint(QPainter::Antialiasing, false);
        }
        const QFont font = QHTextStyle::body.font();
        const QFontMetricsF metrics(font);
        p.setFont(font);
        const int first = std::max(0, int(event->rect().top() / (rowHeight + 1)));
        const int last = std::min(int(m_rows.size()) - 1, int(event->rect().bottom() / (rowHeight + 1)));
        for (int i = first; i <= last; ++i) {
            const double top = i * (rowHeight + 1);
            const ListImportEntry &e = m_rows.at(i);
            const double baseline = top + 12 + QHTextStyle::body.textShift() + metrics.ascent();
            const double width = this->width() - 32;
            double x = 16;
            const QString arrow = QStringLiteral("\u2192");
            const double arrowSpace = e.replacement ? 8 + metrics.horizontalAdvance(arrow) + 8 : 0;
            const auto [phraseWidth, replacementWidth] = e.replacement
                ? qhSharedLineWidths(metrics.horizontalAdvance(e.phrase), metrics.horizontalAdvance(*e.replacement),
                                     width - arrowSpace)
                : std::pair(width, 0.0);
            p.setPen(QHColor::foreground.resolve(look));
            p.drawText(QPointF(x, baseline), metrics.elidedText(e.phrase, Qt::ElideRight, phraseWidth));
            if (e.replacement) {
                x += phraseWidth + 8;
                p.setPen(QHColor::foregroundTertiary.resolve(look));
                p.drawText(QPointF(x, baseline), arrow);
                x += metrics.horizontalAdvance(arrow) + 8;
                p.setPen(QHColor::foreground.resolve(look));
                p.drawText(QPointF(x, baseline), metrics.elidedText(*e.replacement, Qt::ElideRight, replacementWidth));
            }
            if (i < m_rows.size() - 1)
                p.fillRect(QRectF(0, top + rowHeight, this->width(), 1), QHColor::border.resolve(look));
        }
    }

private:
    QList<ListImportEntry> m_rows;
};

// The box's 1-point border, drawn inside its edge over the rows, so that the border takes no
// height of its own.
class ImportRowsBorder : public QWidget {
public:
    explicit ImportRowsBorder(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // The kit's focus ring, over the rows as the border is, while the keyboard has the box.
    void setShowsRing(bool shows)
    {
        m_ring = shows;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QHColor::border.resolve(lookOf(this)), 1));
        p.drawPath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5));
        if (m_ring) {
            p.setBrush(Qt::NoBrush);
            p.strokePath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7), QPen(QHColor::ring.resolve(lookOf(this)), 2));
        }
    }

private:
    bool m_ring = false;
};

// The rounded box around the rows: as tall as they are up to 280, scrolling beyond.
class ImportRowsBox : public QScrollArea {
public:
    ImportRowsBox(ImportRowsView *rows, const Clock &clock)
    {
        setWidget(rows);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFixedHeight(int(std::min(280.0, rows->height())));
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        // The kit's thin bar over the rows, shown while they overflow, as in every other list.
        QHScrollBar::attach(this, clock);
        m_border = new ImportRowsBorder(this);
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), 8), QHColor::shadeWhite.resolve(lookOf(this)));
            return true;
        }
        if (event->type() == QEvent::Resize && m_border) {
            m_border->setGeometry(rect());
            m_border->raise();
        }
        // Reached by the keyboard (the arrows scroll the rows), the box wears the ring; a click
        // leaves none.
        if (event->type() == QEvent::FocusIn && m_border) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            m_border->setShowsRing(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                                   || reason == Qt::ShortcutFocusReason);
        }
        if (event->type() == QEvent::FocusOut && m_border)
            m_border->setShowsRing(false);
        return QScrollArea::event(event);
    }

private:
    ImportRowsBorder *m_border = nullptr;
};

// A count of the review with the info icon before it: the kit's label, its icon at 14.
QWidget *infoLabel(const QString &text, std::optional<QString> tooltip)
{
    auto *label = new QHLabel(text, QHIconName::info, QHTextStyle::caption, QHColor::neutral500);
    env::set(label, qhIconSize, 14.0);
    if (tooltip)
        TooltipModifier::attach(label, {*tooltip, std::nullopt});
    return label;
}

QHButton *button(const QString &title, QHButtonStyle::Variant variant)
{
    return new QHButton(title, {variant, QHButtonStyle::Size::md, QHButtonStyle::Shape::rounded, false, false});
}

} // namespace

ListImportPreviewStep::ListImportPreviewStep(ListImportFlow *flow, QUndoStack *undoStack, std::function<void()> onClose,
                                             QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (!flow->plan())
        return;
    const ListImportPlan &plan = *flow->plan();
    const qint64 words = plan.words.size();
    const qint64 rules = qint64(plan.replacements.size());
    const qint64 there = plan.alreadyThere + plan.duplicatesInFile;
    QPointer<ListImportFlow> held = flow;
    if (words + rules > 0 || plan.alreadyThere < 1) {
        m_summary = centredText(vt::importPreviewSummary(words, rules), QHTextStyle::bodyLarge, QHColor::neutral600);
        column->addWidget(m_summary);
        if (there >= 1 || plan.skippedRows >= 1) {
            auto *counts = new QHBoxLayout;
            counts->setSpacing(12);
            counts->addStretch(1);
            if (there >= 1) {
                m_counts << vt::importAlreadyThere(there);
                counts->addWidget(infoLabel(m_counts.last(), std::nullopt));
            }
            if (plan.skippedRows >= 1) {
                m_counts << vt::importSkipped(plan.skippedRows);
                counts->addWidget(
                    infoLabel(m_counts.last(), tr("Rows that were empty, too long or had more than two columns.")));
            }
            column->addLayout(counts);
        }
        if (words + rules > 0)
            column->addWidget(new ImportRowsBox(new ImportRowsView(plan), flow->clock()));
        if (flow->kind() == ListImportKind::Dictionary && rules > 0) {
            m_note = tr("Rows with a second column are added to Replacements.");
            // At its own width, so the column centres it like the lines above.
            column->addWidget(new ListText(m_note, QHTextStyle::caption, QHColor::neutral500), 0, Qt::AlignHCenter);
        }
        if (flow->error()) {
            m_errorText = flow->error()->message(flow->kind());
            auto *error = centredText(m_errorText, QHTextStyle::body, QHColor::destructiveText);
            // The review comes back from a failed add with the focus on its add button, beside
            // this line: heard as it turns up, or a reader would only hear the step's title.
            QHNoticeAnnouncement::attach(error, [text = m_errorText] { return text; });
            column->addWidget(error);
        }
        auto *buttons = new QHBoxLayout;
        buttons->setContentsMargins(0, 8, 0, 0);
        buttons->setSpacing(12);
        buttons->addStretch(1);
        m_another = button(tr("Choose Another File"), QHButtonStyle::Variant::secondary);
        m_add = button(vt::importAddButton(words, rules), QHButtonStyle::Variant::primary);
        m_add->setProperty("qhDefault", true);
        connect(m_another, &QAbstractButton::clicked, this, [held] {
            if (held)
                held->chooseAnotherFile();
        });
        QPointer<QUndoStack> stack = undoStack;
        connect(m_add, &QAbstractButton::clicked, this, [held, stack] {
            if (held)
                held->add(stack);
        });
        buttons->addWidget(m_another);
        buttons->addWidget(m_add);
        buttons->addStretch(1);
        column->addLayout(buttons);
    } else {
        m_summary = centredText(vt::importNothingNew(flow->kind()), QHTextStyle::bodyLarge, QHColor::neutral600);
        column->addWidget(m_summary);
        m_done = button(tr("Done"), QHButtonStyle::Variant::primary);
        m_done->setProperty("qhDefault", true);
        connect(m_done, &QAbstractButton::clicked, this, [onClose] {
            if (onClose)
                onClose();
        });
        column->addWidget(m_done, 0, Qt::AlignHCenter);
    }
}

// --- adding and done ---

namespace {

// The adding step for assistive technology: one element, the bar and both lines read together.
class AddingStepAccessible final : public QAccessibleWidget {
public:
    explicit AddingStepAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::StaticText)
    {
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = true;
        return s;
    }
};

class AddingStep final : public QWidget {
    Q_OBJECT
public:
    AddingStep()
    {
        registerControlAccessible("qh::AddingStep", [](QObject *o) -> QAccessibleInterface * {
            return new AddingStepAccessible(static_cast<QWidget *>(o));
        });
    }
};

QWidget *addingStep(qint64 count)
{
    auto *w = new AddingStep;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new QHIndeterminateBar(300), 0, Qt::AlignHCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(centredText(vt::importAddingText(count), QHTextStyle::bodyLargeMedium, QHColor::foreground));
    lines->addWidget(centredText(QObject::tr("This only takes a moment."), QHTextStyle::body, QHColor::neutral500));
    column->addLayout(lines);
    w->setAccessibleName(vt::importAddingText(count) + QStringLiteral(" ") + QObject::tr("This only takes a moment."));
    return w;
}

class ReceiptList : public QWidget {
public:
    explicit ReceiptList(QStringList lines)
        : m_lines(std::move(lines))
    {
        setFixedSize(408, m_lines.isEmpty() ? 2 : int(m_lines.size() * 56 + (m_lines.size() - 1)));
        setAccessibleName(m_lines.join(QStringLiteral(", ")));
        // An empty receipt is only its frame: a reader passes it by.
        if (m_lines.isEmpty())
            qhLeaveOutOfAccessibleTree(this);
    }
    const QStringList &lines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHAppearance look = lookOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QHColor::border.resolve(look), 1));
        p.drawPath(QHShapeTokens::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5));
        p.setFont(QHTextStyle::bodyLarge.font());
        for (int i = 0; i < m_lines.size(); ++i) {
            const QRectF row(20, i * 57, width() - 40, 56);
            p.setPen(QHColor::foreground.resolve(look));
            p.drawText(row, Qt::AlignVCenter | Qt::AlignLeft, m_lines.at(i));
            QHIcon::paint(p, QRectF(row.right() - 18, row.center().y() - 9, 18, 18), QHIconName::circleCheck,
                          QHColor::success.resolve(look), {18.0, std::nullopt, false});
            if (i < m_lines.size() - 1)
                p.fillRect(QRectF(0, row.bottom(), width(), 1), QHColor::border.resolve(look));
        }
    }

private:
    QStringList m_lines;
};

QWidget *doneStep(const std::optional<PersonalDictionaryStore::ImportReceipt> &receipt, std::function<void()> onClose)
{
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    const QStringList lines = receipt ? vt::importReceiptLines(qint64(receipt->wordIDs.size()), qint64(receipt->replacementIDs.size()))
                                      : QStringList();
    column->addWidget(new ReceiptList(lines), 0, Qt::AlignHCenter);
    auto *done = button(QObject::tr("Done"), QHButtonStyle::Variant::primary);
    done->setObjectName(QStringLiteral("done"));
    done->setProperty("qhDefault", true);
    QObject::connect(done, &QAbstractButton::clicked, w, [onClose] {
        if (onClose)
            onClose();
    });
    column->addWidget(done, 0, Qt::AlignHCenter);
    return w;
}

} // namespace

// --- modal ---

ListImportModal::ListImportModal(ListImportKind kind, const VocabularyPageContext &context, std::function<void()> onClose,
                                 QWidget *parent, ListImportFlow::Reader reader)
    : QWidget(parent)
    , m_context(context)
    , m_onClose(std::move(onClose))
    , m_flow(new ListImportFlow(kind, *context.store, *context.clock, std::move(reader), this))
{
    setObjectName(QStringLiteral("ListImportModal"));
    // One modal dialog for assistive technology, named by its step's title: a reader keeps to
    // the card while it is up.
    registerControlAccessible("qh::ListImportModal", [](QObject *o) -> QAccessibleInterface * {
        class ModalCardAccessible final : public QAccessibleWidget {
        public:
            explicit ModalCardAccessible(QWidget *card) : QAccessibleWidget(card, QAccessible::Dialog) {}
            QAccessible::State state() const override
            {
                QAccessible::State s = QAccessibleWidget::state();
                s.modal = true;
                return s;
            }
        };
        return new ModalCardAccessible(static_cast<QWidget *>(o));
    });
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(84, 64, 84, 64);
    m_column->setSpacing(24);
    m_progress = new QHStepProgress(1, 4, this);
    m_column->addWidget(m_progress, 0, Qt::AlignHCenter);
    // 8 below the progress and 48 above the illustration, on top of the stack's own 24. A spacer
    // takes none of the layout's spacing, so the 24 between the two comes once.
    m_aboveIllustration = new QSpacerItem(0, 8 + 48, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_column->addSpacerItem(m_aboveIllustration);
    m_illustration = new ListImportIllustration(this);
    m_column->addWidget(m_illustration, 0, Qt::AlignHCenter);
    // The step's title and content: a new step fades in over the old one while the card's
    // column moves to its height.
    m_stage = new QHTransitionFrame(this, *m_context.clock);
    m_stage->setObjectName(QStringLiteral("importStage"));
    connect(m_stage, &QHTransitionFrame::shownHeightChanged, this, &ListImportModal::fitCard);
    m_column->addWidget(m_stage);
    // The flexible space that keeps the format line at the bottom is an item of the column: 24
    // from the step above it and 24 to the line below it (the layout's own spacing, which a
    // spacer does not get, gives the second only while the line shows).
    m_column->addSpacing(24);
    m_column->addStretch(1);
    m_format = new PageText(vt::importFormatLine(kind), QHTextStyle::caption, QHColor::foregroundTertiary, Qt::AlignHCenter, this);
    m_format->setMaximumWidth(520);
    m_column->addWidget(m_format, 0, Qt::AlignHCenter);
    connect(m_flow, &ListImportFlow::changed, this, &ListImportModal::rebuildStep);
    rebuildStep();
}

ListImportModal::~ListImportModal()
{
    delete m_shadow.data();
    // A read stops with the card; an add already under way still finishes.
    if (m_flow)
        m_flow->release();
}

QSize ListImportModal::cardSize(const QSize &area, int naturalHeight)
{
    const int width = std::max(0, std::min(area.width() - 48, 1010));
    const int most = std::max(0, area.height() - 32);
    const int height = std::min(most, std::max(naturalHeight, std::min(most, 690)));
    return {width, height};
}

QSize ListImportModal::sizeHint() const
{
    const QSize area = parentWidget() ? parentWidget()->size() : QSize(1350, 850);
    const QSize natural = m_column->sizeHint();
    return cardSize(area, natural.height());
}

void ListImportModal::rebuildStep()
{
    const ListImportFlow::Step step = m_flow->step();
    const bool sameStep = m_step && step == m_shownStep;
    // The upload and preview views follow the flow themselves; a new step builds a new view.
    if (sameStep && (step == ListImportFlow::Step::upload))
        return;
    // A step pressed on from the keyboard (Add, with the kit's ring) leaves the next step's
    // control the keyboard's ring, also through the adding step, where the card holds the focus.
    if (m_step && step != m_shownStep) {
        const QWidget *focused = QApplication::focusWidget();
        const bool carried = focused == this && m_handOver == Qt::TabFocusReason;
        m_handOver = carried ? Qt::TabFocusReason : handOverReason(focused);
    }
    QWidget *view = nullptr;
    switch (step) {
    case ListImportFlow::Step::upload:
        view = new ListImportUploadStep(m_flow);
        break;
    case ListImportFlow::Step::preview:
        view = new ListImportPreviewStep(m_flow, m_context.undoStack, m_onClose);
        break;
    case ListImportFlow::Step::importing: {
        const qint64 count = m_flow->plan() ? m_flow->plan()->words.size() + qint64(m_flow->plan()->replacements.size()) : 0;
        view = addingStep(count);
        break;
    }
    case ListImportFlow::Step::done:
        view = doneStep(m_flow->receipt(), m_onClose);
        break;
    }
    auto *block = new QWidget;
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(24);
    m_title = new QHMarkdownText(vt::importStepTitle(m_flow->kind(), int(step)), QHTextStyle::serifDisplay, 700, block);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setHeading(true);
    m_title->setAccessibleName(vt::announcedTitle(m_title->markdown()));
    setAccessibleName(m_title->accessibleName());
    blockLayout->addWidget(m_title);
    m_step = limited(view);
    blockLayout->addWidget(m_step, 0, Qt::AlignHCenter);
    // A change of step fades; the same step built again for the flow's news is at once.
    const bool stepChanged = m_stage->content() && step != m_shownStep;
    // The keyboard on the leaving step waits on the card until the new step's control takes it
    // below (the adding step has none): it never goes with the old step, nor lands on its first
    // control without the reason it came with.
    if (stepChanged && holdsFocus(m_stage->content()))
        setFocus(m_handOver);
    m_stage->replace(block, stepChanged ? std::optional(QHMotion::easeOut200()) : std::nullopt, QHReducedMotion::Fade);
    fitColumn();
    m_progress->setCurrent(int(step));
    m_format->setVisible(step == ListImportFlow::Step::upload);
    if (step != m_shownStep) {
        m_shownStep = step;
        const QString text = vt::announcedTitle(m_title->markdown());
        QHAnnouncer::announceFrom(this, text);
        Q_EMIT announced(text);
    }
    if (step == ListImportFlow::Step::done) {
        if (auto *done = m_step->findChild<QHButton *>(QStringLiteral("done")))
            QTimer::singleShot(0, done, [done, reason = m_handOver] { done->setFocus(reason); });
    } else if (stepChanged) {
        // The old step's control had the focus: the new step takes it, so the keyboard and a
        // screen reader go on from there.
        QTimer::singleShot(0, m_step, [this, view = m_step.data(), reason = m_handOver] { focusStep(view, reason); });
    }
    fitCard();
}

void ListImportModal::focusStep(QWidget *view, Qt::FocusReason reason)
{
    // Its default button (add), else its first control, else the card.
    QWidget *first = nullptr;
    for (QWidget *w : view->findChildren<QWidget *>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(this) || !w->isEnabled())
            continue;
        if (w->property("qhDefault").toBool()) {
            first = w;
            break;
        }
        if (!first)
            first = w;
    }
    (first ? first : static_cast<QWidget *>(this))->setFocus(reason);
}

void ListImportModal::fitCard()
{
    if (!parentWidget())
        return;
    // The card may have grown: the layer re-centres it on the next resize of itself.
    resize(sizeHint());
    move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
    // A new step in a card of the same size: its column is measured again.
    squeezeColumn();
}

void ListImportModal::fitColumn()
{
    // The step's content and the format line are 520 wide at most, inside 84 on either side.
    const int width = std::max(0, std::min(520, this->width() - 168));
    if (m_step)
        m_step->setFixedWidth(width);
    m_format->setFixedSize(width, m_format->heightForWidth(width));
}

void ListImportModal::squeezeColumn()
{
    constexpr int margin = 64, leastMargin = 24, above = 8 + 48, leastAbove = 8;
    const QMargins full = m_column->contentsMargins();
    // The column as designed, measured afresh for the step it shows now.
    m_column->setContentsMargins(full.left(), margin, full.right(), margin);
    m_aboveIllustration->changeSize(0, above, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_illustration->setVisible(true);
    m_column->invalidate();
    // Only where the window is what holds the card short (16 above and below it).
    const bool heldByTheWindow = parentWidget() && height() >= parentWidget()->height() - 32;
    int deficit = heldByTheWindow ? std::max(0, m_column->sizeHint().height() - height()) : 0;
    const int marginCut = std::min(deficit, 2 * (margin - leastMargin));
    deficit -= marginCut;
    const int aboveCut = std::min(deficit, above - leastAbove);
    deficit -= aboveCut;
    m_column->setContentsMargins(full.left(), margin - (marginCut + 1) / 2, full.right(), margin - marginCut / 2);
    m_aboveIllustration->changeSize(0, above - aboveCut, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Still short: the drawing goes, the step stays.
    m_illustration->setVisible(deficit == 0);
    m_column->invalidate();
}

void ListImportModal::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitColumn();
    squeezeColumn();
}

void ListImportModal::paintEvent(QPaintEvent *)
{
    const QHAppearance look = lookOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.fillPath(QHShapeTokens::roundedRect(r, 12), QHColor::background.resolve(look));
    p.setPen(QPen(QHColor::border.resolve(look), 1));
    p.drawPath(QHShapeTokens::roundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 11.5));
}

void ListImportModal::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shadow && parentWidget()) {
        // It follows the window's look, also while the modal is up.
        m_shadow = new QHShadowBackdrop(this, QHShadow::xl, [](const QRectF &r) { return QHShapeTokens::roundedRect(r, 12); });
    }
    if (!event->spontaneous()) // not its window coming back from minimised
        setFocus(Qt::OtherFocusReason);
}

void ListImportModal::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (m_onClose)
            m_onClose();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_step) {
        // The keyboard on one of the card's buttons (tabbed to) presses that one, not the add
        // button beside it.
        if (pressFocusedButton(this)) {
            event->accept();
            return;
        }
        // Otherwise Return presses the step's default button (add, or Done).
        for (QHButton *b : m_step->findChildren<QHButton *>()) {
            if (b->property("qhDefault").toBool() && !b->isHidden()) {
                event->accept();
                b->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

PageCard listImportCard(ListImportKind kind, const VocabularyPageContext &context)
{
    return {[kind, context](QWidget *parent, std::function<void()> close) -> QWidget * {
                return new ListImportModal(kind, context, close, parent);
            },
            {},
            QStringLiteral("listImport"),
            QVariant::fromValue(kind)};
}

} // namespace qh

#include "ListImportModal.moc"

#include "moc_ListImportModal.cpp"

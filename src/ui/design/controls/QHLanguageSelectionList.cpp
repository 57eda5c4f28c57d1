#include "ui/design/controls/QHLanguageSelectionList.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHPromptEdit.h"
#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/controls/SearchHighlight.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QCollator>
#include <QCoreApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

// Whether some installed font has every character of `text`, as fontconfig's coverage says
// (the fonts Qt falls back to). A name no font can draw would show as boxes.
bool installedFontsDraw(const QString &text)
{
    static QHash<QString, bool> known;
    if (const auto it = known.constFind(text); it != known.cend())
        return *it;
    FcCharSet *characters = FcCharSetCreate();
    for (const char32_t c : text.toUcs4())
        FcCharSetAddChar(characters, FcChar32(c));
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
    const bool drawn = fonts && fonts->nfont > 0;
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcCharSetDestroy(characters);
    known.insert(text, drawn);
    return drawn;
}

constexpr double rowInsetX = 12;
constexpr double rowInsetY = 7;
constexpr double rowGap = 8;
constexpr double checkSide = 16;
constexpr double checkStroke = 2.25;
constexpr double listInset = 4;

QCollator collatorFor(const QString &localeName)
{
    QCollator collator{QLocale(localeName)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

QString translated(const char *text, const char *comment = nullptr)
{
    return QCoreApplication::translate("qh::QHLanguageSelectionList", text, comment);
}

// The rounded, bordered box around the search field, with the magnifier painted at its start.
class SearchBox : public QWidget {
public:
    explicit SearchBox(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QHDrawContext context = QHDrawContext::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        painter.fillPath(QHShapeTokens::roundedRect(box, 8), QHColor::backgroundTertiary.resolve(context.appearance));
        painter.strokePath(QHShapeTokens::roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7.5),
                           QPen(QHColor::border.resolve(context.appearance), 1));
        const QRectF icon(12, (height() - 16) / 2.0, 16, 16);
        QHIcon::paint(painter, icon, QHIconName::search, QHColor::foregroundTertiary.resolve(context.appearance),
                      {16, std::nullopt, false}, context.iconSize, context.iconStroke);
    }
};

constexpr double listCorner = 12;

// The list's rounded background.
class ListFrame : public QWidget {
public:
    explicit ListFrame(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(QHShapeTokens::roundedRect(QRectF(rect()), listCorner),
                         QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
    }
};

// Cuts what the list's viewport shows to the frame's rounded shape, so a row scrolled under a
// corner (its hover fill) stays inside it.
class RoundedViewportClip final : public QObject {
public:
    explicit RoundedViewportClip(QWidget *viewport) : QObject(viewport), m_viewport(viewport)
    {
        viewport->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_viewport && event->type() == QEvent::Resize)
            apply();
        return false;
    }

private:
    void apply()
    {
        const QPainterPath shape = QHShapeTokens::roundedRect(QRectF(m_viewport->rect()), listCorner);
        m_viewport->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }

    QWidget *m_viewport;
};

class QHLanguageRowAccessible : public QHButtonAccessible {
public:
    explicit QHLanguageRowAccessible(QWidget *w) : QHButtonAccessible(w) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QHButtonAccessible::state();
        s.selectable = true;
        s.selected = static_cast<QHLanguageRow *>(widget())->isSelected();
        return s;
    }
};

} // namespace

QList<SupportedLanguage> QHLanguageSelection::visibleLanguages(const QSet<QString> &selection, const QString &searchText,
                                                              const QString &localeName)
{
    const QString query = searchText.trimmed();
    struct Entry {
        SupportedLanguage language;
        QString localized;
    };
    QList<Entry> passing;
    for (const SupportedLanguage &language : SupportedLanguage::all()) {
        const QString localized = language.localizedName(localeName);
        const auto contains = [&query](const QString &name) { return !searchMatchRanges(name, query).isEmpty(); };
        if (query.isEmpty() || contains(localized) || contains(language.name) || contains(language.nativeName))
            passing.append({language, localized});
    }
    const QCollator collator = collatorFor(localeName);
    std::stable_sort(passing.begin(), passing.end(),
                     [&collator](const Entry &a, const Entry &b) { return collator.compare(a.localized, b.localized) < 0; });
    // Ticked languages first, each group in its sorted order.
    std::stable_partition(passing.begin(), passing.end(),
                          [&selection](const Entry &e) { return selection.contains(e.language.code); });
    QList<SupportedLanguage> result;
    result.reserve(passing.size());
    for (const Entry &e : passing)
        result.append(e.language);
    return result;
}

QString QHLanguageSelection::summary(const QSet<QString> &codes, const QString &localeName)
{
    QStringList names;
    for (const SupportedLanguage &language : SupportedLanguage::all()) {
        if (codes.contains(language.code))
            names.append(language.localizedName(localeName));
    }
    const QCollator collator = collatorFor(localeName);
    std::stable_sort(names.begin(), names.end(),
                     [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    if (names.isEmpty())
        return translated("Choose Languages");
    if (names.size() <= 3)
        return names.join(QStringLiteral(", "));
    return translated("%1 + %2 more", "Two language names, then how many more")
        .arg(names.mid(0, 2).join(QStringLiteral(", ")))
        .arg(names.size() - 2);
}

QSet<QString> QHLanguageSelection::toggled(QSet<QString> selection, const QString &code, bool wasSelected)
{
    if (wasSelected)
        selection.remove(code);
    else
        selection.insert(code);
    return selection;
}

bool QHLanguageSelection::showsNativeName(const SupportedLanguage &language, const QString &localeName)
{
    return collatorFor(localeName).compare(language.localizedName(localeName), language.nativeName) != 0
        && installedFontsDraw(language.nativeName);
}

QHLanguageRow::QHLanguageRow(const SupportedLanguage &language, const QString &localeName, QWidget *parent)
    : QAbstractButton(parent)
    , m_language(language)
    , m_localizedName(language.localizedName(localeName))
    , m_showsNative(QHLanguageSelection::showsNativeName(language, localeName))
    , m_hover(new QHHoverFill(this, QHHoverMotion::Spring150))
{
    registerControlAccessible("qh::QHLanguageRow", [](QObject *o) -> QAccessibleInterface * {
        return new QHLanguageRowAccessible(static_cast<QWidget *>(o));
    });
    setText(m_localizedName);
    // A reader hears both names where the row shows both.
    if (m_showsNative)
        setAccessibleName(m_localizedName + QStringLiteral(", ") + m_language.nativeName);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QHPointerModifier::attach(this);
    // Tab walks the languages: the kit's ring shows which one Space would choose.
    QHFocusRing::attach(this);
}

void QHLanguageRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    if (!QAccessible::isActive())
        return;
    // The bus hears a Selection event as the row's selected state changing; it drops a
    // state-change event of that flag.
    QAccessibleEvent event(this, QAccessible::Selection);
    QAccessible::updateAccessibility(&event);
}

bool QHLanguageRow::isHovered() const
{
    return m_hover->isHovered();
}

QSize QHLanguageRow::sizeHint() const
{
    double w = 2 * rowInsetX + QHTextLayout(m_localizedName, QHTextStyle::bodyMedium).idealWidth() + rowGap + checkSide;
    if (m_showsNative)
        w += rowGap + QHTextLayout(m_language.nativeName, QHTextStyle::caption).idealWidth();
    return {int(std::ceil(w)), int(2 * rowInsetY + QHTextStyle::bodyMedium.lineBoxHeight())};
}

void QHLanguageRow::paintEvent(QPaintEvent *)
{
    const QHDrawContext context = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_hover->paint(painter, QHShapeTokens::roundedRect(QRectF(rect()), 6), QHColor::backgroundTertiary.resolve(context.appearance));
    const double lineHeight = QHTextStyle::bodyMedium.lineBoxHeight();
    const double top = (height() - lineHeight) / 2;
    const double checkLeft = width() - rowInsetX - checkSide;
    double x = rowInsetX;
    const QHTextLayout name(m_localizedName, QHTextStyle::bodyMedium);
    const double nameWidth = std::min(name.idealWidth() + 1, checkLeft - rowGap - x);
    name.draw(painter, QPointF(x, top), nameWidth, QHColor::foreground.resolve(context.appearance));
    x += nameWidth + rowGap;
    if (m_showsNative && x < checkLeft - rowGap) {
        const QHTextLayout native(m_language.nativeName, QHTextStyle::caption);
        const double nativeTop = (height() - QHTextStyle::caption.lineBoxHeight()) / 2;
        native.draw(painter, QPointF(x, nativeTop), std::min(native.idealWidth() + 1, checkLeft - rowGap - x),
                    QHColor::foregroundTertiary.resolve(context.appearance));
    }
    if (m_selected) {
        QHIcon::paint(painter, QRectF(checkLeft, (height() - checkSide) / 2, checkSide, checkSide), QHIconName::check,
                      QHColor::foreground.resolve(context.appearance), {checkSide, checkStroke, false}, context.iconSize,
                      context.iconStroke);
    }
    QHFocusRing::paint(painter, this, QHShapeTokens::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
}

QHLanguageSelectionList::QHLanguageSelectionList(const QSet<QString> &selection, double maxHeight, QWidget *parent)
    : QWidget(parent)
    , m_selection(selection)
    , m_maxHeight(maxHeight)
    , m_localeName(QLocale().name())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *box = new SearchBox(this);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12 + 16 + 6, 8, 12, 8);
    m_search = new QHPromptEdit(box);
    m_search->setFrame(false);
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_search->setFont(QHTextStyle::body.font());
    m_search->setFixedHeight(int(std::ceil(QHTextStyle::body.lineBoxHeight())));
    m_search->setPrompt(translated("Search languages"));
    m_search->setAccessibleName(translated("Search languages"));
    applySearchLook();
    boxRow->addWidget(m_search);
    column->addWidget(box);

    auto *frame = new ListFrame(this);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(frame);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A click on a row leaves the keyboard where it was (typing in the search field goes on
    // filtering); the keyboard reaches the rows themselves with Tab, and the list follows it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHScrollBar::attach(m_scroll);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowsHost = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, int(listInset), 0, int(listInset));
    m_rowsLayout->setSpacing(0);
    m_scroll->setWidget(m_rowsHost);
    // After setWidget, which turns the filling on: the rows lie on the frame's rounded background.
    m_rowsHost->setAutoFillBackground(false);
    new RoundedViewportClip(m_scroll->viewport());
    frameLayout->addWidget(m_scroll);
    column->addWidget(frame);

    for (const SupportedLanguage &language : SupportedLanguage::all()) {
        auto *row = new QHLanguageRow(language, m_localeName, m_rowsHost);
        row->hide();
        connect(row, &QAbstractButton::clicked, this, [this, row] {
            // The row acts on what it showed when it was drawn.
            setSelection(QHLanguageSelection::toggled(m_selection, row->language().code, row->isSelected()));
            // Ticked with the keyboard, the row moved to the top (or back down): the list follows it.
            if (row->hasFocus())
                m_scroll->ensureWidgetVisible(row, 0, 0);
        });
        m_rows.append(row);
    }
    connect(m_search, &QLineEdit::textChanged, this, &QHLanguageSelectionList::refresh);
    refresh();
}

// The search field's text and prompt follow the look of the window the list is in, also when
// it was made before it had one and when the look changes while it shows.
void QHLanguageSelectionList::applySearchLook()
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPalette palette = m_search->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, QHColor::foreground.resolve(look));
    palette.setColor(QPalette::PlaceholderText, QHColor::foregroundTertiary.resolve(look));
    m_search->setPalette(palette);
}

bool QHLanguageSelectionList::event(QEvent *event)
{
    if (event->type() == EnvironmentChangeEvent::eventType() || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::Show)
        applySearchLook();
    return QWidget::event(event);
}

void QHLanguageSelectionList::setSelection(const QSet<QString> &selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    refresh();
    Q_EMIT selectionChanged(m_selection);
}

QString QHLanguageSelectionList::searchText() const
{
    return m_search->text();
}

void QHLanguageSelectionList::setSearchText(const QString &text)
{
    m_search->setText(text);
}

QHLanguageRow *QHLanguageSelectionList::rowFor(const QString &code) const
{
    for (QHLanguageRow *row : m_rows) {
        if (row->language().code == code)
            return row;
    }
    return nullptr;
}

void QHLanguageSelectionList::refresh()
{
    // A row that stays is only moved: hiding it would send the keyboard of the row the user
    // just ticked elsewhere.
    while (m_rowsLayout->count() > 0)
        delete m_rowsLayout->takeAt(0);
    m_visible.clear();
    for (const SupportedLanguage &language : QHLanguageSelection::visibleLanguages(m_selection, searchText(), m_localeName)) {
        QHLanguageRow *row = rowFor(language.code);
        row->setSelected(m_selection.contains(language.code));
        m_rowsLayout->addWidget(row);
        m_visible.append(row);
    }
    for (QHLanguageRow *row : m_rows) {
        if (!m_visible.contains(row))
            row->hide();
    }
    for (QHLanguageRow *row : m_visible)
        row->show();
    // Tab follows the order on screen.
    QWidget *previous = m_search;
    for (QHLanguageRow *row : m_visible) {
        setTabOrder(previous, row);
        previous = row;
    }
    double content = 2 * listInset;
    for (QHLanguageRow *row : m_visible)
        content += row->sizeHint().height();
    m_scroll->parentWidget()->setFixedHeight(int(std::ceil(std::min(content, m_maxHeight))));
    m_rowsLayout->activate();
    // The rows moved under a pointer that stays (a tick moves its row to the top): the window
    // system tells of no move, so the hover is passed on once the new places are laid out.
    QMetaObject::invokeMethod(this, [this] { qhPointerRestsOverMovedContent(this); }, Qt::QueuedConnection);
}

} // namespace qh

#include "moc_QHLanguageSelectionList.cpp"

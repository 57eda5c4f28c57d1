/*
 * Turns a folder's icon and colour values into names, symbols, search terms and a drawn glyph. Two
 * constant tables, indexed by the enum values, hold the data, and the free functions read them
 * through row(), translating only the display names. The widget keeps an appearance, a size and an
 * optional tint, and its paintEvent() hands them to the static paint(), which other views call
 * with their own painter. Colours stay dynamic until that moment, so a repaint is enough to follow
 * a change of look. Both glyph constructors end in registerFolderAccessibility(), which does its
 * work once.
 */
#include "ui/meetings/folders/FolderGlyph.h"

#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPainter>

#include <array>
#include <cmath>

namespace qh {

namespace {

// A translatable name: its key, which is its source text, and the translator's comment. Written
// out with QT_TRANSLATE_NOOP3 so that extraction finds every key with its comment.
struct NameText {
    const char *key;
    // Also passed to translate() as the disambiguation, so it takes part in finding the
    // translation and is more than a note for translators.
    const char *comment;
};

// One icon's data. The row holds pointers and a span but owns nothing, so what it refers to has to
// live as long as the table: string literals and the namespace-level arrays below do.
struct IconRow {
    NameText name;
    // Shown when no translation is found, and returned as it is by folderIconEnglishName(). It is
    // read as Latin-1 in one place and UTF-8 in the other, which agree as long as the names are
    // plain ASCII.
    const char *english;
    QHIconName symbol;
    std::span<const char *const> keywords;
};

// Declared one by one so that each row keeps its own keyword count.
constexpr const char *kFolder[] = {"folder", "files", "carpeta", "archivos"};
// English and Spanish terms in one list, in lower case and without accents, as in "maletin".
// Compared character by character, a typed word with an accent would differ, so a search has to
// fold case and accents before it looks here.
constexpr const char *kBriefcase[] = {"briefcase", "work", "job", "business", "maletin", "trabajo", "empleo", "negocio"};
constexpr const char *kUsers[] = {"people", "team", "group", "users", "personas", "equipo", "grupo"};
// Each string is one term, spaces and punctuation included: "one on one" and "1:1" are two
// entries, not four words.
constexpr const char *kUser[] = {"person", "user", "one on one", "1:1", "persona", "usuario", "individual"};
constexpr const char *kBuilding[] = {"office", "company", "building", "client", "oficina", "empresa", "edificio", "cliente"};
constexpr const char *kCalendar[] = {"calendar", "schedule", "events", "weekly", "calendario", "agenda", "eventos", "semanal"};
constexpr const char *kRocket[] = {"rocket", "launch", "startup", "cohete", "lanzamiento"};
constexpr const char *kTarget[] = {"target", "goals", "objectives", "okr", "diana", "objetivos", "metas"};
constexpr const char *kLightbulb[] = {"idea", "lightbulb", "brainstorm", "bombilla", "lluvia de ideas"};
constexpr const char *kChart[] = {"chart", "metrics", "stats", "analytics", "data", "grafico", "metricas", "estadisticas", "datos"};
constexpr const char *kMoney[] = {"money", "finance", "sales", "budget", "dinero", "finanzas", "ventas", "presupuesto"};
constexpr const char *kHandshake[] = {"handshake", "deal", "partners", "clients", "acuerdo", "socios", "clientes"};
constexpr const char *kMegaphone[] = {"megaphone", "marketing", "announcements", "megafono", "anuncios"};
constexpr const char *kPresentation[] = {"presentation", "slides", "demo", "presentacion", "diapositivas"};
constexpr const char *kCode[] = {"code", "engineering", "development", "codigo", "ingenieria", "desarrollo"};
constexpr const char *kTerminal[] = {"terminal", "console", "devops", "consola"};
constexpr const char *kPalette[] = {"palette", "design", "art", "paleta", "diseno", "arte"};
// Terms may repeat across icons: "design" and "diseno" are also in kPalette, so one search can
// find both. The lists are not keys and needn't be unique.
constexpr const char *kPen[] = {"pen", "writing", "design", "pluma", "escritura", "diseno"};
constexpr const char *kBook[] = {"book", "reading", "docs", "learning", "libro", "lectura", "documentacion"};
constexpr const char *kSchool[] = {"school", "education", "class", "university", "escuela", "educacion", "clase", "universidad"};
constexpr const char *kScience[] = {"science", "research", "lab", "experiment", "ciencia", "investigacion", "laboratorio"};
constexpr const char *kHealth[] = {"health", "medical", "doctor", "salud", "medico"};
constexpr const char *kLaw[] = {"law", "legal", "contracts", "justice", "ley", "contratos", "justicia"};
constexpr const char *kGlobe[] = {"world", "globe", "international", "web", "mundo", "internacional"};
constexpr const char *kTravel[] = {"travel", "plane", "trip", "flight", "viaje", "avion", "vuelo"};
constexpr const char *kHeart[] = {"heart", "personal", "favorite", "corazon", "favorito"};
constexpr const char *kStar[] = {"star", "important", "favorite", "estrella", "importante"};
constexpr const char *kFlag[] = {"flag", "milestone", "priority", "bandera", "hito", "prioridad"};
constexpr const char *kMusic[] = {"music", "audio", "podcast", "musica"};
constexpr const char *kCamera[] = {"camera", "photo", "video", "media", "camara", "foto"};
constexpr const char *kCoffee[] = {"coffee", "break", "chat", "casual", "cafe", "charla"};
constexpr const char *kHome[] = {"home", "house", "family", "casa", "hogar", "familia"};

// In the order of FolderIcon.
const std::array<IconRow, 32> kIcons{{
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.folder", "A folder icon's name"), "Folder", QHIconName::folder, kFolder},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.briefcase", "A folder icon's name"), "Briefcase", QHIconName::briefcase, kBriefcase},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.users", "A folder icon's name"), "People", QHIconName::users, kUsers},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.user", "A folder icon's name"), "Person", QHIconName::user, kUser},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.building", "A folder icon's name"), "Office", QHIconName::building2, kBuilding},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.calendar", "A folder icon's name"), "Calendar", QHIconName::calendar, kCalendar},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.rocket", "A folder icon's name"), "Rocket", QHIconName::rocket, kRocket},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.target", "A folder icon's name"), "Target", QHIconName::target, kTarget},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.lightbulb", "A folder icon's name"), "Idea", QHIconName::lightbulb, kLightbulb},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.chart", "A folder icon's name"), "Chart", QHIconName::chartColumn, kChart},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.money", "A folder icon's name"), "Money", QHIconName::circleDollarSign, kMoney},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.handshake", "A folder icon's name"), "Handshake", QHIconName::handshake, kHandshake},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.megaphone", "A folder icon's name"), "Megaphone", QHIconName::megaphone, kMegaphone},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.presentation", "A folder icon's name"), "Presentation", QHIconName::presentation, kPresentation},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.code", "A folder icon's name"), "Code", QHIconName::braces, kCode},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.terminal", "A folder icon's name"), "Terminal", QHIconName::squareTerminal, kTerminal},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.palette", "A folder icon's name"), "Palette", QHIconName::palette, kPalette},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.pen", "A folder icon's name"), "Pen", QHIconName::penTool, kPen},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.book", "A folder icon's name"), "Book", QHIconName::bookOpen, kBook},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.school", "A folder icon's name"), "School", QHIconName::graduationCap, kSchool},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.science", "A folder icon's name"), "Science", QHIconName::flaskConical, kScience},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.health", "A folder icon's name"), "Health", QHIconName::stethoscope, kHealth},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.law", "A folder icon's name"), "Law", QHIconName::scale, kLaw},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.globe", "A folder icon's name"), "World", QHIconName::globe, kGlobe},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.travel", "A folder icon's name"), "Travel", QHIconName::plane, kTravel},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.heart", "A folder icon's name"), "Heart", QHIconName::heart, kHeart},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.star", "A folder icon's name"), "Star", QHIconName::star, kStar},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.flag", "A folder icon's name"), "Flag", QHIconName::flag, kFlag},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.music", "A folder icon's name"), "Music", QHIconName::music, kMusic},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.camera", "A folder icon's name"), "Camera", QHIconName::camera, kCamera},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.coffee", "A folder icon's name"), "Coffee", QHIconName::coffee, kCoffee},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.icon.home", "A folder icon's name"), "Home", QHIconName::house, kHome},
}};

// Holds names only. The colour drawn comes from FolderGlyph::tint(), so a new row here does not by
// itself give a folder a new tint.
struct ColorRow {
    NameText name;
    const char *english;
};

// In the order of FolderColor, since row() uses the enum value as the index. Swapping two rows
// still compiles but gives each colour the other's name. The size is fixed at 8: a ninth row fails
// to compile, while a missing one would leave an entry with null strings.
const std::array<ColorRow, 8> kColors{{
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.color.ink", "A folder color's name: the ink of the text"), "Default"},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.color.red", "A folder color's name"), "Red"},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.color.orange", "A folder color's name"), "Orange"},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.color.yellow", "A folder color's name"), "Yellow"},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.color.green", "A folder color's name"), "Green"},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.color.blue", "A folder color's name"), "Blue"},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.color.purple", "A folder color's name"), "Purple"},
    {QT_TRANSLATE_NOOP3("FolderGlyph", "folder.color.pink", "A folder color's name"), "Pink"},
}};

// The enum value is the index: 0 gives the "Folder" row, 2 "People" and 8 "Idea". at() checks the
// range, so a value without a row, such as 32, throws std::out_of_range instead of reading past
// the table.
const IconRow &row(FolderIcon icon) { return kIcons.at(size_t(icon)); }
const ColorRow &row(FolderColor color) { return kColors.at(size_t(color)); }

// The keys are their own source texts, so an untranslated key comes back unchanged and the
// English name stands in. Looked up at each call: the language may have changed since.
QString translated(const NameText &name, const char *english)
{
    // With no translation for "folder.icon.users", translate() returns that key itself; the
    // comparison below sees this and gives "People". A translation that equalled its key would
    // count as missing too.
    const QString text = QCoreApplication::translate("FolderGlyph", name.key, name.comment);
    return text == QLatin1String(name.key) ? QString::fromUtf8(english) : text;
}

// The accessible object for purely drawn widgets: it has no role and reports itself invisible, so
// a reader that still reaches one has nothing to announce.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
        // Starts from the widget's real state and adds one flag, so the other states the base
        // class reports are kept.
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true; // decoration: the placing view names the folder
        return s;
    }
};

// A title that assistive technology lists among the page's headings.
class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Heading)
    {}
    QString text(QAccessible::Text t) const override
    {
        // Returns the accessible name alone, without asking the base class for a substitute. A
        // heading whose accessibleName is not set therefore has an empty name, so the widget has
        // to set it.
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
};

} // namespace

// The key and the English name are the same in every language, unlike the display name, which
// depends on the translation installed at the call. Code that stores or compares a name should not
// use the display name.
QString folderIconKey(FolderIcon icon) { return QString::fromLatin1(row(icon).name.key); }
QString folderIconEnglishName(FolderIcon icon) { return QString::fromLatin1(row(icon).english); }
QString folderIconDisplayName(FolderIcon icon) { return translated(row(icon).name, row(icon).english); }
QHIconName folderIconSymbol(FolderIcon icon) { return row(icon).symbol; }
// The span points into the constant arrays above and stays valid for the whole process, so callers
// needn't copy it.
std::span<const char *const> folderIconSearchKeywords(FolderIcon icon) { return row(icon).keywords; }

QString folderColorKey(FolderColor color) { return QString::fromLatin1(row(color).name.key); }
QString folderColorEnglishName(FolderColor color) { return QString::fromLatin1(row(color).english); }
// For ink without a translation this gives "Default", not "Ink": the English name follows the
// table and not the enum.
QString folderColorDisplayName(FolderColor color) { return translated(row(color).name, row(color).english); }

// No icon and an explicit Folder icon give the same symbol here. A caller that has to tell them
// apart must look at appearance.icon itself, as FolderIconBox::symbol() does.
QHIconName folderSymbol(const FolderAppearance &appearance)
{
    return folderIconSymbol(appearance.icon.value_or(FolderIcon::Folder));
}
QHIconName folderSymbol(const MeetingFolder &folder) { return folderSymbol(folder.appearance()); }

void registerFolderAccessibility()
{
    // The static's initialiser runs on the first call only, so each widget constructor may call
    // this function without registering twice.
    static const bool registered = [] {
        // The cast is unchecked, so only names of QWidget classes may be registered with this
        // factory.
        const auto hidden = [](QObject *o) -> QAccessibleInterface * { return new HiddenAccessible(static_cast<QWidget *>(o)); };
        // Classes are named by strings, namespace included, which the compiler does not check.
        // Renaming one of these classes means changing its string here, or its accessible object
        // is no longer made.
        registerControlAccessible("qh::FolderGlyph", hidden);
        registerControlAccessible("qh::FolderIconBox", hidden);
        registerControlAccessible("qh::MeetingDayHeading", [](QObject *o) -> QAccessibleInterface * {
            return new HeadingAccessible(static_cast<QWidget *>(o));
        });
        return true;
    }();
    Q_UNUSED(registered);
}

FolderGlyph::FolderGlyph(FolderAppearance appearance, double size, std::optional<QHDynamicColor> plainTint, QWidget *parent)
    : QWidget(parent), m_appearance(std::move(appearance)), m_size(size), m_plainTint(std::move(plainTint))
{
    registerFolderAccessibility();
    // A picture of what the placing view's name says: no element of its own in a reader's tree.
    qhLeaveOutOfAccessibleTree(this);
    // Clicks and hovering pass through to the widget the glyph lies on, so an icon inside a row or
    // button doesn't block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With both directions fixed, a layout keeps the glyph at sizeHint() and gives spare room to
    // its neighbours.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Takes over the folder's appearance at this moment and keeps no link to the folder: a later
// change has to be passed in through setAppearance().
FolderGlyph::FolderGlyph(const MeetingFolder &folder, double size, std::optional<QHDynamicColor> plainTint, QWidget *parent)
    : FolderGlyph(folder.appearance(), size, std::move(plainTint), parent)
{
}

QHDynamicColor FolderGlyph::tint(const FolderAppearance &appearance, const std::optional<QHDynamicColor> &plainTint)
{
    // plainTint counts only here, where no colour was chosen. A folder set to Ink has made a
    // choice, so it takes the foreground even when the caller gave a plain tint.
    if (!appearance.color)
        return plainTint.value_or(QHDynamicColor(QHColor::foregroundTertiary));
    if (*appearance.color == FolderColor::Ink)
        return QHColor::foreground;
    return folderColor(appearance.color);
}

void FolderGlyph::setAppearance(const FolderAppearance &appearance)
{
    // An equal appearance causes no repaint, so callers may set it at every refresh. A changed one
    // needs no new layout either, because the size does not depend on the appearance.
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    update();
}

QSize FolderGlyph::sizeHint() const
{
    // Rounded up so that a fractional glyph is not cut off: 17.5 asks for an 18 by 18 widget,
    // while the drawing still uses 17.5.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void FolderGlyph::paint(QPainter &painter, const QRectF &frame, const FolderAppearance &appearance, double size,
                        const std::optional<QHDynamicColor> &plainTint, const QHDrawContext &context)
{
    // Sets neither opacity nor render hints, so those of the caller's painter hold. FolderIconBox
    // relies on this to fade the glyph, and both widgets turn antialiasing on before they call.
    QHIcon::Options options;
    options.size = size;
    QHIcon::paint(painter, frame, folderSymbol(appearance), tint(appearance, plainTint).resolve(context.appearance), options,
                  context.iconSize, context.iconStroke);
}

void FolderGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The draw context is read at each paint and not stored, so the glyph takes the look that
    // holds at that moment.
    paint(painter, QRectF(rect()), m_appearance, m_size, m_plainTint, QHDrawContext::of(this));
}

} // namespace qh

#include "moc_FolderGlyph.cpp"

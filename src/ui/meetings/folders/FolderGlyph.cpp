#include "ui/meetings/folders/FolderGlyph.h"

#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPainter>

#include <array>
#include <cmath>

namespace qh {

namespace {

struct IconRow {
    const char *key;
    const char *english;
    QHIconName symbol;
    std::span<const char *const> keywords;
};

// Declared one by one so that each row keeps its own keyword count.
constexpr const char *kFolder[] = {"folder", "files", "carpeta", "archivos"};
constexpr const char *kBriefcase[] = {"briefcase", "work", "job", "business", "maletin", "trabajo", "empleo", "negocio"};
constexpr const char *kUsers[] = {"people", "team", "group", "users", "personas", "equipo", "grupo"};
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
    {"folder.icon.folder", "Folder", QHIconName::folder, kFolder},
    {"folder.icon.briefcase", "Briefcase", QHIconName::briefcase, kBriefcase},
    {"folder.icon.users", "People", QHIconName::users, kUsers},
    {"folder.icon.user", "Person", QHIconName::user, kUser},
    {"folder.icon.building", "Office", QHIconName::building2, kBuilding},
    {"folder.icon.calendar", "Calendar", QHIconName::calendar, kCalendar},
    {"folder.icon.rocket", "Rocket", QHIconName::rocket, kRocket},
    {"folder.icon.target", "Target", QHIconName::target, kTarget},
    {"folder.icon.lightbulb", "Idea", QHIconName::lightbulb, kLightbulb},
    {"folder.icon.chart", "Chart", QHIconName::chartColumn, kChart},
    {"folder.icon.money", "Money", QHIconName::circleDollarSign, kMoney},
    {"folder.icon.handshake", "Handshake", QHIconName::handshake, kHandshake},
    {"folder.icon.megaphone", "Megaphone", QHIconName::megaphone, kMegaphone},
    {"folder.icon.presentation", "Presentation", QHIconName::presentation, kPresentation},
    {"folder.icon.code", "Code", QHIconName::braces, kCode},
    {"folder.icon.terminal", "Terminal", QHIconName::squareTerminal, kTerminal},
    {"folder.icon.palette", "Palette", QHIconName::palette, kPalette},
    {"folder.icon.pen", "Pen", QHIconName::penTool, kPen},
    {"folder.icon.book", "Book", QHIconName::bookOpen, kBook},
    {"folder.icon.school", "School", QHIconName::graduationCap, kSchool},
    {"folder.icon.science", "Science", QHIconName::flaskConical, kScience},
    {"folder.icon.health", "Health", QHIconName::stethoscope, kHealth},
    {"folder.icon.law", "Law", QHIconName::scale, kLaw},
    {"folder.icon.globe", "World", QHIconName::globe, kGlobe},
    {"folder.icon.travel", "Travel", QHIconName::plane, kTravel},
    {"folder.icon.heart", "Heart", QHIconName::heart, kHeart},
    {"folder.icon.star", "Star", QHIconName::star, kStar},
    {"folder.icon.flag", "Flag", QHIconName::flag, kFlag},
    {"folder.icon.music", "Music", QHIconName::music, kMusic},
    {"folder.icon.camera", "Camera", QHIconName::camera, kCamera},
    {"folder.icon.coffee", "Coffee", QHIconName::coffee, kCoffee},
    {"folder.icon.home", "Home", QHIconName::house, kHome},
}};

struct ColorRow {
    const char *key;
    const char *english;
};

const std::array<ColorRow, 8> kColors{{
    {"folder.color.ink", "Default"},
    {"folder.color.red", "Red"},
    {"folder.color.orange", "Orange"},
    {"folder.color.yellow", "Yellow"},
    {"folder.color.green", "Green"},
    {"folder.color.blue", "Blue"},
    {"folder.color.purple", "Purple"},
    {"folder.color.pink", "Pink"},
}};

const IconRow &row(FolderIcon icon) { return kIcons.at(size_t(icon)); }
const ColorRow &row(FolderColor color) { return kColors.at(size_t(color)); }

// The keys are their own source texts, so an untranslated key comes back unchanged and the
// English name stands in.
QString translated(const char *key, const char *comment, const char *english)
{
    const QString text = QCoreApplication::translate("FolderGlyph", key, comment);
    return text == QLatin1String(key) ? QString::fromUtf8(english) : text;
}

class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override
    {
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
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
};

} // namespace

QString folderIconKey(FolderIcon icon) { return QString::fromLatin1(row(icon).key); }
QString folderIconEnglishName(FolderIcon icon) { return QString::fromLatin1(row(icon).english); }
QString folderIconDisplayName(FolderIcon icon)
{
    return translated(row(icon).key, "A folder icon's name", row(icon).english);
}
QHIconName folderIconSymbol(FolderIcon icon) { return row(icon).symbol; }
std::span<const char *const> folderIconSearchKeywords(FolderIcon icon) { return row(icon).keywords; }

QString folderColorKey(FolderColor color) { return QString::fromLatin1(row(color).key); }
QString folderColorEnglishName(FolderColor color) { return QString::fromLatin1(row(color).english); }
QString folderColorDisplayName(FolderColor color)
{
    const char *comment = color == FolderColor::Ink ? "A folder color's name: the ink of the text" : "A folder color's name";
    return translated(row(color).key, comment, row(color).english);
}

QHIconName folderSymbol(const FolderAppearance &appearance)
{
    return folderIconSymbol(appearance.icon.value_or(FolderIcon::Folder));
}
QHIconName folderSymbol(const MeetingFolder &folder) { return folderSymbol(folder.appearance()); }

void registerFolderAccessibility()
{
    static const bool registered = [] {
        const auto hidden = [](QObject *o) -> QAccessibleInterface * { return new HiddenAccessible(static_cast<QWidget *>(o)); };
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
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

FolderGlyph::FolderGlyph(const MeetingFolder &folder, double size, std::optional<QHDynamicColor> plainTint, QWidget *parent)
    : FolderGlyph(folder.appearance(), size, std::move(plainTint), parent)
{
}

QHDynamicColor FolderGlyph::tint(const FolderAppearance &appearance, const std::optional<QHDynamicColor> &plainTint)
{
    if (!appearance.color)
        return plainTint.value_or(QHDynamicColor(QHColor::foregroundTertiary));
    if (*appearance.color == FolderColor::Ink)
        return QHColor::foreground;
    return folderColor(appearance.color);
}

void FolderGlyph::setAppearance(const FolderAppearance &appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    update();
}

QSize FolderGlyph::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void FolderGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QHDrawContext context = QHDrawContext::of(this);
    QHIcon::Options options;
    options.size = m_size;
    QHIcon::paint(painter, QRectF(rect()), folderSymbol(m_appearance), currentTint().resolve(context.appearance), options,
                  context.iconSize, context.iconStroke);
}

} // namespace qh

#include "moc_FolderGlyph.cpp"

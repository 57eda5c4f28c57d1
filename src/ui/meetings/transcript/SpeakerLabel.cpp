#include "ui/meetings/transcript/SpeakerLabel.h"

#include "meetings/document/MeetingDocument.h"
#include "meetings/notes/MeetingNotesRequestBody.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/people/MeetingPersonPicker.h"
#include "ui/meetings/transcript/RenameSpeakerForm.h"
#include "ui/meetings/transcript/TranscriptCard.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace qh {

namespace {

constexpr double kDot = 8;
constexpr double kGap = 6;
constexpr double kChevron = 12;

QString tx(const char *text)
{
    return QCoreApplication::translate("SpeakerLabel", text);
}

const QHTextStyle &nameStyle()
{
    return QHTextStyle::bodyMedium;
}

void registerAccessible()
{
    static const bool registered = [] {
        registerControlAccessible("qh::SpeakerLabel", [](QObject *o) -> QAccessibleInterface * {
            return new QHButtonAccessible(static_cast<QWidget *>(o));
        });
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

SpeakerLabel::SpeakerLabel(Inputs inputs, MeetingDocument *document, QWidget *parent, const Clock &clock)
    : QAbstractButton(parent), m_inputs(std::move(inputs)), m_document(document),
      m_hover(new QHHoverTracker(this, QHHoverMotion::Ease150, clock)),
      m_menu(new QHPopoverAnchor(this, QHPopoverAlignment::Leading, 240, {})),
      m_rename(new QHPopoverAnchor(this, QHPopoverAlignment::Leading, 300, [this](QWidget *parent) { return renameContent(parent); })),
      m_contact(new QHPopoverAnchor(this, QHPopoverAlignment::Leading, 280, [this](QWidget *parent) { return contactContent(parent); }))
{
    registerAccessible();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    // The ring is drawn by the transcript round the label: the dot and the name reach its edges.
    QHFocusRing::attach(this);
    setAccessibleDescription(tx("Rename, merge or mark this voice"));
    QHPointerModifier::attach(this);
    connect(m_hover, &QHHoverTracker::hoveredChanged, this, qOverload<>(&QWidget::update));
    connect(m_hover, &QHHoverTracker::progressChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] { setShowsMenu(!showsMenu()); });
    m_menu->setMenu([this] {
        QHPopoverPresentation::Menu menu;
        menu.items = menuItems();
        return menu;
    });
    connect(m_menu, &QHPopoverAnchor::presentedChanged, this, qOverload<>(&QWidget::update));
    setInputs(m_inputs);
}

SpeakerLabel::~SpeakerLabel() = default;

// Built from the label's present inputs each time the popover opens.
QWidget *SpeakerLabel::renameContent(QWidget *parent)
{
    // The suggestion rows reach 12 points past the form's column, so the card pads them less.
    auto *card = new TranscriptCard(12, 16 - RenameSpeakerForm::rowOverhang, 16, QHShadow::lg, parent);
    auto *form = new RenameSpeakerForm(tx("Rename %1").arg(displayName()), m_newName, m_inputs.heard,
                                       renameSuggestions(m_inputs.nameSuggestions, m_inputs.edits), card);
    card->layout()->addWidget(form);
    connect(form, &RenameSpeakerForm::nameChanged, this, [this](const QString &name) { m_newName = name; });
    connect(form, &RenameSpeakerForm::cancelled, this, [this] { setRenaming(false); });
    connect(form, &RenameSpeakerForm::renamed, this, [this] {
        Q_EMIT renameRequested(m_inputs.speaker, m_newName);
        setRenaming(false);
    });
    return card;
}

QWidget *SpeakerLabel::contactContent(QWidget *parent)
{
    if (!m_document)
        return new QWidget(parent);
    QPointer<SpeakerLabel> self(this);
    QPointer<MeetingDocument> document = m_document;
    // The voice and its contact as they are when the popover opens.
    const QString voice = resolvedVoice();
    const std::optional<MeetingPerson> current = document->person(MeetingMentionTarget::forSpeaker(voice));
    const LibraryRefresh refresh = m_refresh;
    auto linked = [document, refresh](bool saved) -> QCoro::Task<bool> {
        if (saved && document && refresh)
            co_await refresh();
        co_return saved;
    };
    MeetingPersonPicker::Options options;
    options.focusSearch = true;
    options.currentPerson = current;
    options.onSelect = [document, voice, linked](MeetingPerson person) -> QCoro::Task<bool> {
        if (!document)
            co_return false;
        const bool saved = co_await document->linkSpeaker(voice, person);
        co_return co_await linked(saved);
    };
    if (current) {
        options.onUnlink = [document, voice, linked]() -> QCoro::Task<bool> {
            if (!document)
                co_return false;
            const bool saved = co_await document->unlinkSpeaker(voice);
            co_return co_await linked(saved);
        };
    }
    options.onClose = [self] {
        if (self)
            self->m_contact->setPresented(false);
    };
    options.onInteract = [] {};
    return new MeetingPersonPicker(*document, std::move(options), parent);
}

void SpeakerLabel::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    // The text is the name a reader hears (QHButtonAccessible); setText tells it only when it
    // changes, where a name set beside it would be told again at each edit of the transcript.
    setText(displayName());
    updateGeometry();
    update();
}

QString SpeakerLabel::resolvedVoice() const
{
    return resolvedSpeaker(m_inputs.edits, m_inputs.speaker);
}

QString SpeakerLabel::displayName() const
{
    return m_inputs.names ? m_inputs.names->name(m_inputs.speaker) : m_inputs.speaker;
}

std::vector<SpeakerLabel::MenuEntry> SpeakerLabel::menuEntries(const Inputs &inputs, bool hasContactItem, bool hasLinkedContact)
{
    using K = MenuEntry::Kind;
    std::vector<MenuEntry> entries;
    if (hasContactItem)
        entries.push_back({K::action, QStringLiteral("contact"), hasLinkedContact ? tx("Change contact") : tx("Assign contact"),
                           QStringLiteral("circleUserRound")});
    entries.push_back({K::action, QStringLiteral("rename"), tx("Rename…"), QStringLiteral("pencil")});
    entries.push_back({K::action, QStringLiteral("only"), tx("Show Only This Person"), QStringLiteral("listFilter")});
    if (inputs.sample)
        entries.push_back({K::action, QStringLiteral("sample"), tx("Play a Sample"), QStringLiteral("play")});
    const QString resolved = resolvedSpeaker(inputs.edits, inputs.speaker);
    const std::optional<QString> self = inputs.names ? inputs.names->selfID() : std::nullopt;
    if (!self || *self != resolved)
        entries.push_back({K::action, QStringLiteral("me"), tx("This Is Me"), QStringLiteral("circleUserRound")});
    QStringList candidates;
    if (inputs.names) {
        for (const QString &id : inputs.names->ordered()) {
            if (id != inputs.speaker)
                candidates << id;
        }
    }
    if (!candidates.isEmpty()) {
        entries.push_back({K::divider, QStringLiteral("merge"), {}, std::nullopt});
        entries.push_back({K::header, {}, tx("Merge With"), std::nullopt});
        for (const QString &id : candidates)
            entries.push_back({K::action, QStringLiteral("merge-") + id, inputs.names->name(id), std::nullopt});
    }
    return entries;
}

QStringList SpeakerLabel::renameSuggestions(const QStringList &suggestions, const MeetingEdits &edits)
{
    QStringList kept;
    const QList<QString> given = edits.speakerNames.values();
    for (const QString &name : suggestions) {
        if (!given.contains(name))
            kept << name;
    }
    return kept;
}

QString SpeakerLabel::initialRenameText(const MeetingEdits &edits, const QString &speaker)
{
    return edits.speakerNames.value(speaker);
}

bool SpeakerLabel::hasContactItem() const
{
    return m_document && !m_document->isReadOnly();
}

bool SpeakerLabel::hasLinkedContact() const
{
    return m_document && m_document->person(MeetingMentionTarget::forSpeaker(resolvedVoice())).has_value();
}

QList<QHMenuItem> SpeakerLabel::menuItems()
{
    QList<QHMenuItem> items;
    QPointer<SpeakerLabel> self(this);
    for (const MenuEntry &entry : menuEntries(m_inputs, hasContactItem(), hasLinkedContact())) {
        switch (entry.kind) {
        case MenuEntry::Kind::divider: items.append(QHMenuItem{QHMenuItem::Divider{entry.id}}); break;
        case MenuEntry::Kind::header: items.append(QHMenuItem{QHMenuItem::Header{entry.title}}); break;
        case MenuEntry::Kind::action: {
            QHMenuItem::Action action;
            action.id = entry.id;
            action.title = entry.title;
            action.icon = entry.icon;
            const QString id = entry.id;
            action.perform = [self, id] {
                if (!self)
                    return;
                const QString speaker = self->m_inputs.speaker;
                if (id == QLatin1String("contact"))
                    self->chooseContact();
                else if (id == QLatin1String("rename"))
                    self->chooseRename();
                else if (id == QLatin1String("only"))
                    Q_EMIT self->showOnlyRequested();
                else if (id == QLatin1String("sample"))
                    Q_EMIT self->playRequested(self->m_inputs.sample.value_or(0));
                else if (id == QLatin1String("me"))
                    Q_EMIT self->markAsUserRequested(speaker);
                else if (id.startsWith(QLatin1String("merge-")))
                    Q_EMIT self->mergeRequested(speaker, id.mid(6));
            };
            items.append(QHMenuItem{action});
            break;
        }
        }
    }
    return items;
}

void SpeakerLabel::chooseRename()
{
    m_newName = initialRenameText(m_inputs.edits, m_inputs.speaker);
    // After the menu has closed, so the two popovers never meet.
    QTimer::singleShot(0, this, [this] { setRenaming(true); });
}

void SpeakerLabel::chooseContact()
{
    QTimer::singleShot(0, this, [this] { setAssigning(true); });
}

bool SpeakerLabel::showsMenu() const
{
    return m_menu->isPresented();
}

void SpeakerLabel::setShowsMenu(bool shows)
{
    m_menu->setPresented(shows);
}

bool SpeakerLabel::isRenaming() const
{
    return m_rename->isPresented();
}

void SpeakerLabel::setRenaming(bool renaming)
{
    m_rename->setPresented(renaming);
}

bool SpeakerLabel::isAssigning() const
{
    return m_contact->isPresented();
}

void SpeakerLabel::setAssigning(bool assigning)
{
    m_contact->setPresented(assigning);
}

double SpeakerLabel::chevronOpacity() const
{
    return showsMenu() ? 1.0 : std::clamp(m_hover->progress(), 0.0, 1.0);
}

QSize SpeakerLabel::sizeHint() const
{
    const double name = QFontMetricsF(nameStyle().font()).horizontalAdvance(displayName());
    return {int(std::ceil(kDot + kGap + name + kGap + kChevron)), int(*nameStyle().lineHeight)};
}

void SpeakerLabel::paintEvent(QPaintEvent *)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_inputs.color.resolve(look);
    const double h = height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, (h - kDot) / 2, kDot, kDot));
    painter.setFont(nameStyle().font());
    painter.setPen(color);
    const double name = QFontMetricsF(nameStyle().font()).horizontalAdvance(displayName());
    painter.drawText(QRectF(kDot + kGap, 0, name + 1, h).translated(0, nameStyle().textShift()), Qt::AlignLeft | Qt::AlignVCenter,
                     displayName());
    if (const double opacity = chevronOpacity(); opacity > 0) {
        const QRectF chevron(kDot + kGap + name + kGap, (h - kChevron) / 2, kChevron, kChevron);
        painter.setOpacity(opacity);
        QHIcon::paint(painter, chevron, QHIconName::chevronDown, QHColor::foregroundTertiary.resolve(look),
                      QHIcon::Options{.size = kChevron, .stroke = 2.5, .filled = false});
    }
}

} // namespace qh

#include "moc_SpeakerLabel.cpp"

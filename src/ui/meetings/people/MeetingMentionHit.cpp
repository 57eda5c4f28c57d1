/*
 * Puts a hoverable, pressable area over one mention and shows a contact card, picker or form in a
 * popover beside it. Hover and presses go to the shared interaction, which decides what is open;
 * its changed signal makes the hit present or close the popover and makes the panel swap its
 * content. The popover asks the hit for a panel, and the panel's choices go on to the document or
 * the caller's callback. Changes to people or edits in the document come back by signal and
 * refresh the hint and the content.
 */
#include "ui/meetings/people/MeetingMentionHit.h"

#include "meetings/document/MeetingDocument.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/meetings/people/MeetingMentionButton.h"
#include "ui/meetings/people/MeetingPersonForm.h"
#include "ui/meetings/people/MeetingPersonPanel.h"
#include "ui/meetings/people/MeetingPersonPicker.h"

#include <QBoxLayout>
#include <QPointer>
#include <QScopeGuard>

namespace qh {

using Panel = MeetingMentionInteraction::Panel;

MeetingMentionPanel::MeetingMentionPanel(MeetingMentionContext context, MeetingMentionTarget target, bool allowsUnlink,
                                         Choose choose, MeetingMentionInteraction &interaction, QWidget *parent)
    : QWidget(parent),
      m_context(std::move(context)),
      m_target(std::move(target)),
      m_allowsUnlink(allowsUnlink),
      m_choose(std::move(choose)),
      m_interaction(&interaction)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Its card, picker or form fills it edge to edge: the popover's frame casts their shadow, with
    // room for all of it (a shadow of their own would end at this panel's bounds).
    setProperty(QHPopoverPanelFrame::cardRadiusProperty, double(MeetingPersonPanel::cornerRadius));
    connect(&interaction, &MeetingMentionInteraction::changed, this, &MeetingMentionPanel::rebuild);
    if (m_context.document) {
        connect(m_context.document, &MeetingDocument::peopleChanged, this, &MeetingMentionPanel::followContact);
        connect(m_context.document, &MeetingDocument::editsChanged, this, &MeetingMentionPanel::followContact);
    }
    rebuild();
}

void MeetingMentionPanel::followContact()
{
    // The picker keeps what was typed in it and reads the contacts itself; the form keeps what
    // is being typed while its contact stays. A card, and a form whose contact went, are made
    // again for the contact as it is now.
    if (!m_built || *m_built == Panel::picker || !m_context.document)
        return;
    // Both signals also fire for changes elsewhere in the document; comparing with the contact
    // last built leaves the content alone unless this mention's own contact differs.
    const std::optional<MeetingPerson> person = m_context.document->person(m_target);
    if (person == m_builtPerson)
        return;
    if (*m_built == Panel::form && person && m_content)
        return;
    // Without this reset, rebuild would find the wanted panel equal to the built one and keep the
    // outdated content.
    m_built.reset();
    rebuild();
}

bool MeetingMentionPanel::linked() const
{
    return m_context.document && m_context.document->person(m_target).has_value();
}

// Only a speaker mention has a binding to remove: unlink works on the speaker's name, and a
// mention that targets a contact directly has none.
bool MeetingMentionPanel::offersUnlink() const
{
    return m_allowsUnlink && linked() && m_target.kind == MeetingMentionTarget::Kind::Speaker;
}

// Null while a card, a form or nothing is shown, which is how rebuild tells whether there is a
// search field to update.
MeetingPersonPicker *MeetingMentionPanel::picker() const
{
    return qobject_cast<MeetingPersonPicker *>(m_content.data());
}

void MeetingMentionPanel::pin(Panel panel)
{
    if (m_interaction)
        m_interaction->pin(panel);
}

QCoro::Task<bool> MeetingMentionPanel::select(MeetingPerson person)
{
    // The callback and context are copied into the coroutine's frame because the panel may be
    // deleted while the choice is awaited. After that point only these copies are used, no member.
    const Choose choose = m_choose;
    const MeetingMentionContext context = m_context;
    bool ok = false;
    if (choose)
        ok = co_await choose(person);
    if (ok && context.refreshLibrary && context.document)
        co_await context.refreshLibrary(context.document->id());
    co_return ok;
}

QCoro::Task<bool> MeetingMentionPanel::unlink(QString speaker)
{
    const MeetingMentionContext context = m_context;
    if (!context.document)
        co_return false;
    // The id is taken before the wait, so the refresh afterwards does not have to read it from the
    // document.
    const QUuid meeting = context.document->id();
    const bool ok = co_await context.document->unlinkSpeaker(speaker);
    if (ok && context.refreshLibrary)
        co_await context.refreshLibrary(meeting);
    co_return ok;
}

// Brings the content in line with what the interaction shows. The same panel with content present
// is kept; otherwise the old content is set aside, the new one is made, and the guard retires the
// old one last. A card or form without a contact leaves the content empty, and since the first
// test also asks for content, a later call tries again.
void MeetingMentionPanel::rebuild()
{
    const std::optional<Panel> wanted = m_interaction ? m_interaction->shown() : std::nullopt;
    const std::optional<MeetingPerson> person =
        m_context.document ? m_context.document->person(m_target) : std::nullopt;
    // A previewed picker that gets pinned stays the same picker, keeping what was typed.
    if (wanted == m_built && m_content) {
        if (auto *p = picker())
            p->setFocusSearch(m_interaction && m_interaction->pinned().has_value());
        return;
    }
    // The panel shown goes once the next one took the keyboard it holds (Edit contact pressed:
    // into the form).
    QPointer<QWidget> leaving = m_content;
    m_content = nullptr;
    m_built = wanted;
    // Runs on every way out below, after the new content has joined the layout. Example: Edit
    // contact turns the card into the form, so the form is shown and takes the focus before the
    // card is hidden. Deletion is deferred because the card's own button may still be delivering
    // the click that led here.
    const auto handOn = qScopeGuard([this, leaving] {
        if (!leaving)
            return;
        // Focus moves only if the old content had it, so a panel that merely follows the pointer
        // does not take the keyboard from the text.
        if (m_content && holdsFocus(leaving)) {
            m_content->show();
            if (!handFocusOver(leaving, m_content))
                m_content->setFocus(Qt::OtherFocusReason);
        }
        leaving->hide();
        leaving->deleteLater();
    });
    m_builtPerson = person;
    if (!wanted || !m_context.document)
        return;
    // The callbacks below can be called after the panel or the interaction has gone, so they hold
    // both weakly and check before use.
    QPointer<MeetingMentionInteraction> interaction = m_interaction;
    QPointer<MeetingMentionPanel> self(this);
    auto closeRestoring = [interaction] {
        if (interaction)
            interaction->close(true);
    };
    switch (*wanted) {
    case Panel::card: {
        if (!person)
            return;
        auto *card = new MeetingPersonPanel(this);
        card->setCastsShadow(false);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        row->addWidget(new MeetingPersonIdentity(*person, card), 1);
        // The flexible space between the identity and the pencil keeps the row's spacing on
        // both of its sides; Qt spaces a spacer on one side only.
        row->addSpacing(8);
        auto *edit = new QHIconButton(QHIconName::pencil, tr("Edit contact"),
                                      QHIconButtonStyle{QHIconButtonStyle::Variant::muted, QHIconButtonStyle::Size::sm}, card);
        row->addWidget(edit, 0, Qt::AlignVCenter);
        connect(edit, &QAbstractButton::clicked, this, [this] { pin(Panel::form); });
        m_content = card;
        break;
    }
    case Panel::picker: {
        MeetingPersonPicker::Options options;
        options.onSelect = [self](MeetingPerson chosen) -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            co_return co_await self->select(std::move(chosen));
        };
        options.onClose = closeRestoring;
        options.focusSearch = m_interaction && m_interaction->pinned().has_value();
        options.currentPerson = person;
        if (offersUnlink()) {
            // The speaker is copied when the picker is built, so the action does not read the
            // panel's target later.
            options.onUnlink = [self, speaker = m_target.speaker]() -> QCoro::Task<bool> {
                if (!self)
                    co_return false;
                co_return co_await self->unlink(speaker);
            };
        }
        // Using a previewed picker pins it. The wanted panel stays the picker, so rebuild keeps
        // the widget and only updates its search focus.
        options.onInteract = [self] {
            if (self)
                self->pin(Panel::picker);
        };
        auto *picker = new MeetingPersonPicker(*m_context.document, std::move(options), this);
        picker->setCastsShadow(false);
        m_content = picker;
        break;
    }
    case Panel::form: {
        if (!person)
            return;
        MeetingPersonForm::Actions actions;
        actions.onSave = [closeRestoring](const MeetingPerson &) { closeRestoring(); };
        actions.onCancel = closeRestoring;
        auto *form = new MeetingPersonForm(*m_context.document, *person, QString(), actions, this);
        form->setCastsShadow(false);
        m_content = form;
        break;
    }
    }
    if (m_content)
        layout()->addWidget(m_content);
}

void MeetingMentionPanel::enterEvent(QEnterEvent *event)
{
    if (m_interaction)
        m_interaction->setOverPanel(true, linked());
    QWidget::enterEvent(event);
}

void MeetingMentionPanel::leaveEvent(QEvent *event)
{
    if (m_interaction)
        m_interaction->setOverPanel(false, linked());
    QWidget::leaveEvent(event);
}

MeetingMentionHit::MeetingMentionHit(MeetingMentionContext context, MeetingMentionTarget target, QString label, bool allowsUnlink,
                                     MeetingMentionPanel::Choose choose, QWidget *parent)
    : QWidget(parent),
      m_context(std::move(context)),
      m_target(std::move(target)),
      m_label(std::move(label)),
      m_allowsUnlink(allowsUnlink),
      m_choose(std::move(choose))
{
    // Without a clock in the context, the interaction runs on the system's monotonic one.
    m_interaction = new MeetingMentionInteraction(m_context.clock ? *m_context.clock : static_cast<Clock &>(SystemClock::monotonic()), this);
    m_button = new MeetingMentionButton(this);
    m_button->setLabel(m_label);
    m_button->setInteraction(m_interaction);
    m_popover = new QHPopoverAnchor(this, QHPopoverAlignment::Leading, popoverWidth, [this](QWidget *parent) -> QWidget * {
        return makePanel(parent);
    });
    // Also fires when sync itself closes the popover; the interaction is no longer open by then,
    // so it is not closed a second time. The previous state is exchanged first, so only a change
    // from shown to hidden counts.
    connect(m_popover, &QHPopoverAnchor::presentedChanged, this, [this](bool presented) {
        const bool wasShown = std::exchange(m_popoverShown, presented);
        // The popover layer closed it (a click outside, Escape): focus goes back to the mention.
        // Beneath no overlay host nothing shows, and the state is kept as it is.
        if (!presented && wasShown && m_interaction->isOpen())
            m_interaction->close(true);
    });
    connect(m_interaction, &MeetingMentionInteraction::changed, this, &MeetingMentionHit::sync);
    if (m_context.document) {
        connect(m_context.document, &MeetingDocument::peopleChanged, this, &MeetingMentionHit::sync);
        connect(m_context.document, &MeetingDocument::editsChanged, this, &MeetingMentionHit::sync);
    }
    // Sets the first hint, which would otherwise wait for a signal.
    sync();
}

// The interaction, button and popover are children, deleted only after this body by the base
// class, so a sync set off by the close still finds them.
MeetingMentionHit::~MeetingMentionHit()
{
    // The mention left the text: close without moving focus.
    m_interaction->close(false);
}

bool MeetingMentionHit::linked() const
{
    return m_context.document && m_context.document->person(m_target).has_value();
}

QString MeetingMentionHit::hint() const
{
    return linked() ? tr("Change contact") : tr("Assign contact");
}

MeetingMentionPanel *MeetingMentionHit::makePanel(QWidget *parent)
{
    return new MeetingMentionPanel(m_context, m_target, m_allowsUnlink, m_choose, *m_interaction, parent);
}

void MeetingMentionHit::sync()
{
    m_button->setHint(hint());
    const bool open = m_interaction->isOpen();
    // A preview leaves the rest of the window usable, while a pinned panel does not allow outside
    // interaction. This is set before presenting, so the popover opens in the right mode.
    m_popover->setAllowsOutsideInteraction(!m_interaction->pinned().has_value());
    // Sync runs on every document change too, so the popover is told only when its state has to
    // change.
    if (m_popover->isPresented() != open)
        m_popover->setPresented(open);
}

void MeetingMentionHit::enterEvent(QEnterEvent *event)
{
    // Whether a contact is linked is worked out anew at each event, since the binding can change
    // between two hovers.
    m_interaction->setOverLabel(true, linked());
    QWidget::enterEvent(event);
}

void MeetingMentionHit::leaveEvent(QEvent *event)
{
    m_interaction->setOverLabel(false, linked());
    QWidget::leaveEvent(event);
}

void MeetingMentionHit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button covers the whole hit, so its clickable area and focus ring follow the mention's
    // size.
    m_button->setGeometry(rect());
}

} // namespace qh

#include "moc_MeetingMentionHit.cpp"

#pragma once

#include "meetings/records/MeetingMentions.h"
#include "meetings/records/MeetingPerson.h"
#include "ui/meetings/people/MeetingMentionInteraction.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace qh {

class Clock;
class MeetingDocument;
class MeetingMentionButton;
class MeetingPersonPicker;
class Pasteboard;
class QHPopoverAnchor;

// What a mention needs to show its person and to change it.
struct MeetingMentionContext {
    QPointer<MeetingDocument> document;
    // Brings the meetings library up to date after a choice or an unlinking stored a change to
    // this meeting (its digest re-read by force, then the task list); none skips it.
    std::function<QCoro::Task<void>(QUuid meeting)> refreshLibrary;
    Clock *clock = nullptr;
    // Where the text's selection is copied; none writes the toolkit's clipboard itself, where a
    // dictation's loan of the clipboard is not ended first.
    Pasteboard *clipboard = nullptr;
};

// The popover's content: the person card (linked mention), the picker, or the form to edit the
// contact. It carries out a choice (the caller's `choose`) or an unlinking through the
// document, then refreshes the library when one is given.
class MeetingMentionPanel : public QWidget {
    Q_OBJECT
public:
    using Choose = std::function<QCoro::Task<bool>(MeetingPerson)>;
    MeetingMentionPanel(MeetingMentionContext context, MeetingMentionTarget target, bool allowsUnlink, Choose choose,
                        MeetingMentionInteraction &interaction, QWidget *parent = nullptr);

    void pin(MeetingMentionInteraction::Panel panel);
    QCoro::Task<bool> select(MeetingPerson person);
    QCoro::Task<bool> unlink(QString speaker);
    // Whether the unlink entry is offered now.
    bool offersUnlink() const;

    // The panel now built (none: nothing to show).
    std::optional<MeetingMentionInteraction::Panel> builtPanel() const { return m_built; }
    MeetingPersonPicker *picker() const;
    QWidget *content() const { return m_content; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void rebuild();
    // The document published: a shown card or form follows its contact.
    void followContact();
    bool linked() const;

    MeetingMentionContext m_context;
    MeetingMentionTarget m_target;
    bool m_allowsUnlink;
    Choose m_choose;
    QPointer<MeetingMentionInteraction> m_interaction;
    QPointer<QWidget> m_content;
    std::optional<MeetingMentionInteraction::Panel> m_built;
    std::optional<MeetingPerson> m_builtPerson; // the contact the built panel shows
};

// The hover and click target laid over one mention: it owns the mention's interaction, holds the
// invisible button, tracks the pointer and presents the popover (280 px, leading) while a panel
// is shown. A hover preview lets clicks elsewhere through; a pinned panel closes on a click
// outside, giving focus back to the mention.
class MeetingMentionHit : public QWidget {
    Q_OBJECT
public:
    MeetingMentionHit(MeetingMentionContext context, MeetingMentionTarget target, QString label, bool allowsUnlink,
                      MeetingMentionPanel::Choose choose, QWidget *parent = nullptr);
    ~MeetingMentionHit() override;

    static constexpr double popoverWidth = 280;

    MeetingMentionInteraction &interaction() { return *m_interaction; }
    MeetingMentionButton *button() const { return m_button; }
    const MeetingMentionTarget &target() const { return m_target; }
    // "Assign contact" without a person behind the mention, "Change contact" with one.
    QString hint() const;
    // Builds the popover's content (what the popover shows).
    MeetingMentionPanel *makePanel(QWidget *parent);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool linked() const;
    void sync();

    MeetingMentionContext m_context;
    MeetingMentionTarget m_target;
    QString m_label;
    bool m_allowsUnlink;
    MeetingMentionPanel::Choose m_choose;
    MeetingMentionInteraction *m_interaction;
    MeetingMentionButton *m_button;
    QHPopoverAnchor *m_popover;
    bool m_popoverShown = false;
};

} // namespace qh

#pragma once

#include "meetings/records/MeetingPerson.h"

#include <QPointer>
#include <QWidget>

namespace qh {

class PeopleText;
class QHShadowBackdrop;

// Who a contact is: a 32-px avatar beside the name and, when known, the e-mail address. One
// accessible element reading the name, then the address.
class MeetingPersonIdentity : public QWidget {
    Q_OBJECT
public:
    explicit MeetingPersonIdentity(const MeetingPerson &person, QWidget *parent = nullptr);
    const MeetingPerson &person() const { return m_person; }

private:
    MeetingPerson m_person;
};

// The card the picker, the form and the mention popover sit on: the `background` fill, a 1-px
// `border` inside a 12-px rounded outline, and the large shadow. It adds no padding.
class MeetingPersonPanel : public QWidget {
    Q_OBJECT
public:
    explicit MeetingPersonPanel(QWidget *parent = nullptr);
    static constexpr double cornerRadius = 12;
    // A card inside a view that casts the shadow itself (whose bounds would clip this one's).
    void setCastsShadow(bool casts) { m_castsShadow = casts; }
    // Whether a card in `widget`'s place draws its own shadow: not in a window of its own, and
    // not as a popover's content (the popover's frame draws it, with room for all of it).
    static bool castsOwnShadow(const QWidget *widget);
    bool hasOwnShadow() const;
    // The shadow of the card's outline behind `target`, a sibling in the target's parent.
    static QHShadowBackdrop *castShadow(QWidget *target);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QPointer<QHShadowBackdrop> m_shadow;
    bool m_castsShadow = true;
};

} // namespace qh

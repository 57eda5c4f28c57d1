#pragma once

#include <QPointer>
#include <QWidget>

namespace qh {

class QHButton;
class TooltipModifier;

// The welcome of a meetings home without meetings: what meeting notes do, and Take Notes,
// Connect Calendar (while the calendar is not connected) and Take the Tour. Take Notes waits
// for the meeting models. It keeps no state beyond what its host sets.
class MeetingsWelcome : public QWidget {
    Q_OBJECT
public:
    MeetingsWelcome(bool showsConnectCalendar, bool canTakeNotes, QWidget *parent = nullptr);

    void setShowsConnectCalendar(bool shows);
    void setCanTakeNotes(bool can);
    // The Take Notes button's help for either state.
    static QString takeNotesHelp(bool canTakeNotes);

    QHButton *takeNotesButton() const { return m_takeNotes; }
    QHButton *connectCalendarButton() const { return m_connect; }
    QHButton *tourButton() const { return m_tour; }

Q_SIGNALS:
    void takeNotes();
    void connectCalendar();
    void tour();

private:
    QHButton *m_takeNotes;
    QHButton *m_connect;
    QHButton *m_tour;
    QPointer<TooltipModifier> m_help;
};

} // namespace qh

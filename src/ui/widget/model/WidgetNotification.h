#pragma once

#include "meetings/coordinator/MeetingNotice.h"
#include "shell/DictationState.h"
#include "ui/design/tokens/QHFont.h"

#include <QFont>
#include <QLocale>
#include <QSize>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qh {

// One notice card of the floating widget: identity, look, texts, up to three buttons with the
// actions behind them, and how it is announced. A plain value; equal when every field is.
struct WidgetNotification {
    enum class Variant { condensed, standard };
    enum class Severity { neutral, success, alert, error };

    // What a button asks for. Fields a kind does not use stay default, so equality is by kind and
    // payload.
    struct Action {
        enum class Kind {
            undoLearnedWord, undoCancel, retryRecording, addLanguage, meeting, listenToDictation, undoHide,
            allowPasting, openMainWindow, openHome, openMeetings, enableInstantDictation,
        };
        Kind kind = Kind::openMainWindow;
        QUuid id;                                  // undoLearnedWord, undoCancel, retryRecording
        QString languageCode;                      // addLanguage
        std::optional<meetings::MeetingNoticeAction> meeting; // meeting

        static Action of(Kind kind) { Action a; a.kind = kind; return a; }
        static Action withId(Kind kind, const QUuid &id) { Action a; a.kind = kind; a.id = id; return a; }
        static Action addLanguage(const QString &code) { Action a; a.kind = Kind::addLanguage; a.languageCode = code; return a; }
        static Action forMeeting(const meetings::MeetingNoticeAction &m) { Action a; a.kind = Kind::meeting; a.meeting = m; return a; }
        bool operator==(const Action &) const = default;
    };

    // Screen-reader announcement priorities.
    static constexpr int priorityLow = 10;
    static constexpr int priorityMedium = 50;
    static constexpr int priorityHigh = 90;

    QString id;
    Variant variant = Variant::condensed;
    Severity severity = Severity::neutral;
    QString symbol; // the symbol's name; the views map it to a design-system icon
    QString title;
    std::optional<QString> body;
    std::optional<Action> action;
    std::optional<QString> actionTitle;
    std::optional<Action> secondaryAction;
    std::optional<QString> secondaryActionTitle;
    std::optional<Action> closeAction;
    std::optional<QString> actionConfirmation;
    bool keepsCardOnAction = false;
    bool offersMicrophoneMenu = false;
    int announcementPriority = priorityMedium;

    bool operator==(const WidgetNotification &) const = default;

    // The notice shown while the user has hidden the widget for an hour.
    static WidgetNotification hiddenForAnHour();

    // Title, body and main button label, joined by ". ".
    QString announcementText() const;
    // Whole device-independent pixels the card needs.
    QSize cardSize() const;

    // "Change Mic", localised once.
    static QString microphoneMenuTitle();
    // One-line width of `text` in `font`, rounded up to a whole pixel.
    static int textWidth(const QString &text, const QFont &font);
    // The widget's text font: Figtree at `size` and `weight`, upright, without features.
    static QFont widgetFont(double size, double weight);
    // Lines `text` takes laid out in a column of `width`, rounded half away from zero.
    static int lineCount(const QString &text, const QFont &font, double width);

    // The shortened form of `text` that keeps `makeTitle(text)` within `room` (measured at 15 px
    // medium, plus 2): the whole text when it fits, else characters dropped from the end, blanks
    // trimmed and "…" added, else "…" alone.
    static QString fittedText(const QString &text, double room, const std::function<QString(const QString &)> &makeTitle);
    // The title room of a condensed card beside a button labelled `buttonTitle`.
    static double condensedTitleRoom(const QString &buttonTitle);

    // The card for a dictation's outcome, or none when the outcome needs no card.
    static std::optional<WidgetNotification> fromFeedback(const InsertionFeedback &feedback);
    // Parts of that catalogue.
    static WidgetNotification learnedWordNotice(const QString &term, const QUuid &eventId);
    static QString learnedWordTitle(const QString &term);
    static QString fittedLearnedTerm(const QString &term, double room);
    static QString milestoneTitle(qint64 value, bool isStreak, const QLocale &locale = QLocale());
    static QString languageName(const QString &code);
    // The paste card's body once "Allow Pasting" found that Quillhaven still cannot type: what
    // would let it, since no setting of the desktop adds the X server's XTest.
    static QString pasteRefusedBody();
};

} // namespace qh

/*
 * Turns the outcome of a dictation into the notice card the floating widget shows, or into no card
 * at all. fromFeedback switches on the feedback's kind, builds the common part with card(), and
 * then adds body, button and flags where that outcome has them. A card's id is a fixed word or a
 * prefix followed by what tells two such notices apart, such as the recording, the event, the
 * message or the language code. The learned-word card also measures its text, because the term
 * sits inside a title that has to fit beside a button.
 */
#include "ui/widget/model/WidgetNotification.h"

#include "dictation/controller/DictationTypes.h"
#include "ui/design/controls/QHCountText.h"

#include "core/StoredJson.h"
#include "speech/SupportedLanguage.h"

#include <QCoreApplication>
#include <QLocale>

// The dictation notice catalogue: the card that each outcome of a dictation shows, or none.
namespace qh {

namespace {

// The context string is part of the key under which Qt looks up a translation, so it has to stay
// the one the translation files use. Without a match Qt returns the source text.
QString tr(const char *text) { return QCoreApplication::translate("WidgetNotification", text); }

using Action = WidgetNotification::Action;
using Feedback = InsertionFeedback;
using Kind = InsertionFeedback::Kind;

// Fills in what the cards here have in common. Body, action, confirmation and the flags keep the
// struct's defaults, so a card without a later setAction has no button. The symbol is read as
// Latin-1, which suits the plain ASCII names passed here.
WidgetNotification card(const QString &id, WidgetNotification::Variant variant, WidgetNotification::Severity severity,
                        const char *symbol, const QString &title, int priority)
{
    WidgetNotification n;
    n.id = id;
    n.variant = variant;
    n.severity = severity;
    n.symbol = QString::fromLatin1(symbol);
    n.title = title;
    n.announcementPriority = priority;
    return n;
}

// Sets the action and its label together: cardSize makes room for a button by looking at
// actionTitle alone, so a label without an action would reserve space for a button with nothing
// behind it.
void setAction(WidgetNotification &n, const Action &action, const QString &title)
{
    n.action = action;
    n.actionTitle = title;
}

// The keys that paste where the text was meant to go: a terminal's own, else Ctrl+V.
QString pasteKeys(const Feedback &feedback)
{
    // An empty value means the ordinary shortcut. That one is translated, since key names differ
    // between languages, while keys given by the feedback are shown as they are.
    return feedback.pasteKeys.isEmpty() ? tr("Ctrl+V") : feedback.pasteKeys;
}

constexpr auto standard = WidgetNotification::Variant::standard;
constexpr auto condensed = WidgetNotification::Variant::condensed;
constexpr auto neutral = WidgetNotification::Severity::neutral;
constexpr auto success = WidgetNotification::Severity::success;
constexpr auto alert = WidgetNotification::Severity::alert;
constexpr auto error = WidgetNotification::Severity::error;
constexpr int high = WidgetNotification::priorityHigh;
constexpr int medium = WidgetNotification::priorityMedium;
constexpr int low = WidgetNotification::priorityLow;

} // namespace

QString WidgetNotification::learnedWordTitle(const QString &term)
{
    return tr("Added “%1” to your Dictionary").arg(term);
}

QString WidgetNotification::fittedLearnedTerm(const QString &term, double room)
{
    // Passes learnedWordTitle itself as the title maker, so the width measured is that of the
    // wording the card will show, quotes included, and not that of the bare term.
    return fittedText(term, room, learnedWordTitle);
}

WidgetNotification WidgetNotification::learnedWordNotice(const QString &term, const QUuid &eventId)
{
    const QString undo = tr("Undo");
    // Only the term is shortened, never the words around it. If “Undo” measures 40 pixels, the
    // title gets 384 - (40 + 20 + 16) = 308 pixels.
    const QString fitted = fittedLearnedTerm(term, condensedTitleRoom(undo));
    // The id comes from the event and not from the term, so learning the same word in two events
    // gives two different notices.
    WidgetNotification n = card(QStringLiteral("learned-") + json::uuidText(eventId), condensed, success, "sparkles",
                                learnedWordTitle(fitted), medium);
    setAction(n, Action::withId(Action::Kind::undoLearnedWord, eventId), undo);
    n.actionConfirmation = tr("Removed from the Dictionary.");
    return n;
}

QString WidgetNotification::milestoneTitle(qint64 value, bool isStreak, const QLocale &locale)
{
    if (isStreak) {
        // Days are a plain number ("1000 days in a row"); only the word count is grouped.
        const QString days = (value == 1 ? tr("%1 day in a row") : tr("%1 days in a row"));
        return days.arg(QString::number(value));
    }
    // The locale matters only on this path; a streak returns earlier and ignores it. Both word
    // forms are handed over so that countText can choose by the value.
    return countText(value, tr("%1 word dictated"), tr("%1 words dictated"), locale);
}

QString WidgetNotification::languageName(const QString &code)
{
    // Named as the settings' language list names it (the user's locale, a capital first), so the
    // card offers the language under the name the list will show; a code nobody knows names itself.
    const QString bare = code.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    // Both “pt-BR” and “pt_BR” have been cut to “pt” by now. A code that is empty or begins with a
    // separator leaves nothing to look up and comes back unchanged.
    if (bare.isEmpty())
        return code;
    for (const SupportedLanguage &language : SupportedLanguage::all())
        if (language.code == bare)
            return language.localizedName();
    // The fallback is the code as it was passed in, region included, and not the shortened part
    // used for the search.
    return code;
}

QString WidgetNotification::pasteRefusedBody()
{
    return dictation::pasteUnavailableGuidance();
}

std::optional<WidgetNotification> WidgetNotification::fromFeedback(const Feedback &feedback)
{
    // Every case returns, and there is no default label, so a compiler that checks enum switches
    // can point out a newly added kind that has no case here.
    switch (feedback.kind) {
    case Kind::RecordingError: {
        // The message is part of the id, so two different errors are two notices while a repeat of
        // the same error has the same id.
        WidgetNotification n = card(QStringLiteral("error-") + feedback.message, standard, error,
                                    "exclamationmark.triangle.fill", feedback.message, high);
        setAction(n, Action::of(Action::Kind::openMainWindow), tr("Open Quillhaven"));
        return n;
    }
    case Kind::FailedKeptForRetry: {
        // A missing recording id becomes the null id, and the card is still built. The same value
        // goes into the card's id and into the retry action, so both name the same recording.
        const QUuid id = feedback.recordingId.value_or(QUuid());
        WidgetNotification n = card(QStringLiteral("error-retry-") + json::uuidText(id), standard, error,
                                    "exclamationmark.triangle.fill", feedback.message, high);
        setAction(n, Action::withId(Action::Kind::retryRecording, id), tr("Try Again"));
        return n;
    }
    case Kind::MicrophoneLost: {
        // The recording may be absent here. The id then ends in “deleted”, which no UUID text can
        // equal.
        const QString key = feedback.recordingId ? json::uuidText(*feedback.recordingId) : QStringLiteral("deleted");
        WidgetNotification n = card(QStringLiteral("microphone-lost-") + key, standard, alert, "mic.slash.fill",
                                    tr("The microphone was disconnected"), high);
        // With no recording there is nothing to insert or retry, so the card keeps only its title.
        // Body and button are added together because the body describes what the button does.
        if (feedback.recordingId) {
            n.body = tr("Insert what you said, or try again later from Home.");
            setAction(n, Action::withId(Action::Kind::retryRecording, *feedback.recordingId), tr("Insert"));
        }
        return n;
    }
    case Kind::LearnedWord:
        return learnedWordNotice(feedback.term, feedback.eventId);
    case Kind::Cancelled: {
        const QUuid id = feedback.recordingId.value_or(QUuid());
        WidgetNotification n = card(QStringLiteral("cancelled-") + json::uuidText(id), condensed, neutral, "xmark.circle",
                                    tr("Transcript cancelled"), medium);
        setAction(n, Action::withId(Action::Kind::undoCancel, id), tr("Undo"));
        return n;
    }
    case Kind::LanguageSuggestion: {
        // Only the question shows the language's name. The id and the action carry the code
        // exactly as the feedback gave it, so a code such as “de-AT” is asked about as “de” but
        // handed on in full.
        WidgetNotification n = card(QStringLiteral("language-") + feedback.code, condensed, neutral, "globe",
                                    tr("Speaking %1?").arg(languageName(feedback.code)), medium);
        setAction(n, Action::addLanguage(feedback.code), tr("Add Language"));
        n.actionConfirmation = tr("Language added.");
        return n;
    }
    case Kind::AudioQuality: {
        QString key;
        QString body;
        // Picks the id's ending and the advice together, so each problem has its own id although
        // the title is the same for all three. The endings are identifiers and stay untranslated.
        switch (feedback.problem) {
        case AudioQualityProblem::Quiet:
            key = QStringLiteral("quiet");
            body = tr("Your microphone sounds very quiet. Check which one is in use.");
            break;
        case AudioQualityProblem::Noisy:
            key = QStringLiteral("noisy");
            body = tr("There’s a lot of background noise.");
            break;
        case AudioQualityProblem::Unclear:
            key = QStringLiteral("unclear");
            body = tr("Try speaking a little closer to the microphone.");
            break;
        }
        WidgetNotification n = card(QStringLiteral("audio-quality-") + key, standard, alert,
                                    "ear.trianglebadge.exclamationmark", tr("I didn’t hear you clearly"), high);
        n.body = body;
        setAction(n, Action::of(Action::Kind::listenToDictation), tr("Listen"));
        n.keepsCardOnAction = true;
        // This flag also affects the layout: cardSize counts the “Change Mic” label in the button
        // row, and prefers it to a secondary button's title.
        n.offersMicrophoneMenu = true;
        return n;
    }
    case Kind::Milestone: {
        // The id is the same for every milestone, whether words or days, so two milestones differ
        // in their title and not in their id. The default QLocale decides how the number of words
        // is written.
        WidgetNotification n = card(QStringLiteral("milestone"), condensed, success, "trophy.fill",
                                    milestoneTitle(feedback.milestoneValue, feedback.milestoneIsStreak, QLocale()), low);
        setAction(n, Action::of(Action::Kind::openHome), tr("See Stats"));
        return n;
    }
    case Kind::LocalCleanFallback:
        // The text went in without the AI's rewrite; when the AI's answer was refused the card
        // says so, since nothing else would tell.
        if (!feedback.message.isEmpty())
            return card(QStringLiteral("local-clean-") + feedback.message, standard, alert, "sparkles", feedback.message, medium);
        // An empty message means there is no refusal to report, and the fallback passes without a
        // card.
        return std::nullopt;
    // The text has gone where it was meant to go, so there is nothing to tell the user.
    case Kind::Inserted:
    case Kind::PasteSent:
        return std::nullopt;
    case Kind::PermissionRequired: {
        WidgetNotification n = card(QStringLiteral("permission"), standard, alert, "exclamationmark.triangle.fill",
                                    tr("Copied to the clipboard"), high);
        n.body = tr("Allow Quillhaven to paste, and next time it goes straight into the text field.");
        setAction(n, Action::of(Action::Kind::allowPasting), tr("Allow Pasting"));
        return n;
    }
    // This card and the next have no button, because the user finishes the job with the keys named
    // in the title. They have separate ids, since here the whole text waits on the clipboard and
    // there only what was left of it.
    case Kind::CopiedToClipboard:
        return card(QStringLiteral("clipboard"), condensed, neutral, "doc.on.clipboard",
                    tr("Copied. Press %1 to paste.").arg(pasteKeys(feedback)), high);
    case Kind::CopiedRest:
        return card(QStringLiteral("clipboard-rest"), condensed, neutral, "doc.on.clipboard",
                    tr("The rest is copied. Press %1 to paste it.").arg(pasteKeys(feedback)), high);
    case Kind::NoSpeech:
        return card(QStringLiteral("no-speech"), condensed, neutral, "waveform.slash", tr("No speech detected"), high);
    case Kind::FirstDictation:
        return card(QStringLiteral("first-dictation"), condensed, success, "sparkles", tr("You’re ready to dictate in any app"), medium);
    case Kind::MeetingsSuggestion: {
        WidgetNotification n = card(QStringLiteral("meetings-suggestion"), standard, neutral, "person.2.wave.2",
                                    tr("Recording a meeting?"), low);
        n.body = tr("That was a long one. Meeting notes record the call, tell the voices apart and write the notes.");
        setAction(n, Action::of(Action::Kind::openMeetings), tr("Try Meetings"));
        return n;
    }
    case Kind::InstantIntroduction: {
        WidgetNotification n = card(QStringLiteral("instant-introduction"), standard, neutral, "bolt.fill",
                                    tr("New: Instant dictation"), low);
        n.body = tr("Your voice goes to the cloud while you speak, so the text is ready the moment you stop.");
        setAction(n, Action::of(Action::Kind::enableInstantDictation), tr("Turn On"));
        n.actionConfirmation = tr("Instant dictation is on.");
        return n;
    }
    }
    // Reached only by a value that matches none of the cases above; it yields no card.
    return std::nullopt;
}

} // namespace qh

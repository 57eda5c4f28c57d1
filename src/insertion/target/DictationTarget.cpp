/*
 * Classifies applications and fields for a dictation and picks between two captured targets, the
 * one from the start and the one from the release. That choice rests on the application checks
 * here: our own windows and system surfaces cannot take over as the target, and a terminal cannot
 * take over from another application. The remaining methods turn a target or a field comparison
 * into short codes.
 */
#include "insertion/target/DictationTarget.h"

#include "insertion/target/FocusIdentityRule.h"

#include "core/AppDefaults.h"
#include "insertion/paste/PasteChord.h"

#include <QCoreApplication>

namespace qh {

bool TargetApplication::isOwnApplication() const
{
    if (processIdentifier == qint32(QCoreApplication::applicationPid()))
        return true;
    // An empty own name matches nothing, so an application whose id is empty is not taken for
    // ours.
    const QString own = AppDefaults::domainName();
    return applicationId && !own.isEmpty() && *applicationId == own;
}

std::optional<QString> TargetApplication::classifiedId() const
{
    const auto terminal = [](const std::optional<QString> &name) {
        return name && (ApplicationTables::terminals().contains(*name) || PasteChords::isKnownTerminal(name));
    };
    // The program name takes over just when it names a terminal and the application id does not.
    // Otherwise the id is returned, which may be none even when a program is known.
    if (!terminal(applicationId) && terminal(program))
        return program;
    return applicationId;
}

QString TargetApplication::logDescription() const
{
    return QStringLiteral("pid=%1 bundle=%2").arg(processIdentifier).arg(applicationId.value_or(QStringLiteral("nil")));
}

const QSet<QString> &TargetApplication::systemSurfaceIds()
{
    static const QSet<QString> ids{QStringLiteral("gnome-shell"), QStringLiteral("org.gnome.Shell"),
                                   QStringLiteral("krunner"),     QStringLiteral("org.kde.krunner"),
                                   QStringLiteral("plasmashell"), QStringLiteral("org.kde.plasmashell"),
                                   QStringLiteral("albert"),      QStringLiteral("ulauncher"),
                                   QStringLiteral("rofi")};
    return ids;
}

bool TargetApplication::isSystemSurface() const
{
    // Folded once, on first use. Both sides are lowercased, so "Rofi" matches "rofi", and it is
    // enough that either name is listed.
    static const QSet<QString> folded = [] {
        QSet<QString> out;
        for (const QString &id : systemSurfaceIds())
            out.insert(id.toLower());
        return out;
    }();
    const auto listed = [](const std::optional<QString> &name) { return name && folded.contains(name->toLower()); };
    return listed(applicationId) || listed(program);
}

namespace FocusIdentity {

QString matchCode(Match match)
{
    switch (match) {
    case Match::SameElement: return QStringLiteral("same_element");
    case Match::SameIdentifiers: return QStringLiteral("same_identifiers");
    case Match::Unverifiable: return QStringLiteral("unverifiable");
    case Match::Changed: return QStringLiteral("changed");
    }
    return QString();
}

std::optional<Match> matchFromCode(const QString &code)
{
    // Goes through matchCode, so the code strings have one source. A new Match value has to be
    // added to this list or its code will not read back; an unknown code gives none.
    for (Match m : {Match::SameElement, Match::SameIdentifiers, Match::Unverifiable, Match::Changed})
        if (matchCode(m) == code)
            return m;
    return std::nullopt;
}

Match compare(const FocusedField &captured, const FocusedField &current)
{
    // Two null elements could compare equal without naming the same field, so a null captured
    // element does not count as the same element.
    return compareFields<Match>(!captured.element.isNull() && captured.element == current.element, captured, current);
}

} // namespace FocusIdentity

bool DictationTarget::isSecureField() const
{
    return field && field->subrole == AXRole::SecureTextField;
}

QString DictationTarget::fieldCategory() const
{
    if (!field)
        return QStringLiteral("unknown");
    // Checked before the metrics, so a password field that reports none is still secure_field, not
    // non_text.
    if (field->subrole == AXRole::SecureTextField)
        return QStringLiteral("secure_field");
    if (!field->metrics)
        return QStringLiteral("non_text");
    return QStringLiteral("editable_text");
}

QString DictationTarget::sizeBucket(const std::optional<QString> &text)
{
    // Counts UTF-16 units, so most emoji count as two. Missing and empty text both give 0; 64
    // units fall in 1-64 and 65 in 65-256.
    const qsizetype n = text ? text->size() : 0;
    if (n == 0)
        return QStringLiteral("0");
    if (n <= 64)
        return QStringLiteral("1-64");
    if (n <= 256)
        return QStringLiteral("65-256");
    return QStringLiteral("257-1000");
}

QString DictationTarget::traceFields() const
{
    const auto before = context ? std::optional(context->before) : std::nullopt;
    const auto after = context ? std::optional(context->after) : std::nullopt;
    const auto selection = context ? context->selection : std::nullopt;
    // The surrounding text and the selection enter the trace as size buckets, not as their words.
    return QStringList{
        QStringLiteral("category=") + fieldCategory(),
        QStringLiteral("kind=") + destinationKindCode(destination.kind),
        QStringLiteral("traits=") + destination.traits.description(),
        QStringLiteral("engine=") + appEngineCode(destination.engine),
        QStringLiteral("gate=") + (contextGate ? ContextPrivacyGate::decisionCode(*contextGate) : QStringLiteral("none")),
        QStringLiteral("before=") + sizeBucket(before),
        QStringLiteral("after=") + sizeBucket(after),
        QStringLiteral("selection=") + sizeBucket(selection),
        QStringLiteral("ai=") + (sharesContextWithAI ? QStringLiteral("true") : QStringLiteral("false")),
    }.join(u' ');
}

std::optional<DictationTarget> DictationTarget::settle(const std::optional<DictationTarget> &start,
                                                       const std::optional<DictationTarget> &release)
{
    if (!release)
        return start;
    const TargetApplication &r = release->application;
    // Comes before the check for a missing start, so a release in our own window or a launcher
    // gives none when there was no start either.
    if (r.isOwnApplication() || r.isSystemSurface())
        return start;
    if (!start)
        return release;
    // Equal ids match even when the processes differ. Process 0 on both sides with ids "a" and "b"
    // is a change of application.
    const TargetApplication &s = start->application;
    // Process 0 is no process: a Wayland compositor names windows without theirs.
    const bool sameApp = (s.processIdentifier > 0 && s.processIdentifier == r.processIdentifier)
        || (s.applicationId && r.applicationId && *s.applicationId == *r.applicationId);
    if (sameApp) {
        // The release is newer and wins, but a screen context from the start is carried over when
        // the release has none or an empty one. The release is copied first, so its field and
        // destination stay and just the context is replaced.
        if (start->context && (!release->context || release->context->isEmpty())
            && start->context->source == InsertionContext::Source::Screen) {
            DictationTarget t = *release;
            t.context = start->context;
            return t;
        }
        return release;
    }
    // In another application the release wins if its field has metrics and it is not a terminal.
    // An editor focused at release takes the text; a button or a terminal leaves it with the
    // start. classifiedId makes a terminal known by its program name count too.
    const bool editable = release->field && release->field->metrics;
    const std::optional<QString> releaseId = r.classifiedId();
    const bool terminal = releaseId && ApplicationTables::isTerminal(*releaseId);
    return editable && !terminal ? release : start;
}

} // namespace qh

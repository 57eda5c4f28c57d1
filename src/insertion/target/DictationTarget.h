#pragma once

#include "insertion/accessibility/AXTypes.h"
#include "insertion/context/ContextPrivacyGate.h"
#include "insertion/context/Destination.h"
#include "insertion/context/InsertionContext.h"

#include <QSet>

#include <optional>

namespace qh {

// The application a dictation is aimed at. `applicationId` is its Linux application id
// (desktop-file id, else WM_CLASS, else the executable name). `program` is the file name of its
// process's executable, where the window system names the process.
struct TargetApplication {
    qint32 processIdentifier = 0;
    std::optional<QString> applicationId;
    std::optional<QString> program;
    bool operator==(const TargetApplication &) const = default;

    bool isOwnApplication() const;
    // The name the application tables (terminals, editors, paste keys) know it by: its
    // application id, or its program where only the program is a known terminal (a terminal
    // started under an id of its own, such as foot -a name for a window rule).
    std::optional<QString> classifiedId() const;
    QString logDescription() const;
    // Desktop surfaces (launchers, the shell's overview) that are never a dictation target.
    static const QSet<QString> &systemSurfaceIds();
    // This application is one of them: by its id or its program, in any letter case (a window
    // class is written in its own capitals, and a launcher's windows may publish another id).
    bool isSystemSurface() const;
};

namespace FocusIdentity {
enum class Match { SameElement, SameIdentifiers, Unverifiable, Changed };
QString matchCode(Match match);
std::optional<Match> matchFromCode(const QString &code);
Match compare(const FocusedField &captured, const FocusedField &current);
} // namespace FocusIdentity

struct DictationTarget {
    TargetApplication application;
    std::optional<FocusedField> field;
    Destination destination;
    std::optional<InsertionContext> context;
    std::optional<ContextPrivacyGate::Decision> contextGate;
    bool sharesContextWithAI = false;
    std::optional<QString> pageHost;
    bool operator==(const DictationTarget &) const = default;

    bool isSecureField() const;
    QString fieldCategory() const;
    QString traceFields() const;
    static std::optional<DictationTarget> settle(const std::optional<DictationTarget> &start,
                                                 const std::optional<DictationTarget> &release);
    static QString sizeBucket(const std::optional<QString> &text);
};

} // namespace qh

#pragma once

#include "insertion/accessibility/AXTypes.h"
#include "insertion/context/WritingContextPreferences.h"

#include <QUrl>

#include <optional>

class QRegularExpression;

namespace qh {

// Whether the text around the caret of the focused field may be read. Pure; any thread.
namespace ContextPrivacyGate {

enum class Decision { Allowed, TurnedOff, ExcludedApp, SignInPage, SecureField, SecureInput, PasswordLike };
QString decisionCode(Decision decision);
std::optional<Decision> decisionFromCode(const QString &code);

// `secureInputEnabled`: a password entry has the keyboard (the accessibility bus's focus events
// tell it), also where the focused field itself could not be read. `program` is the target
// process's executable, where known.
Decision evaluate(const WritingContextPolicy &policy, const std::optional<QString> &applicationId,
                  const std::optional<QUrl> &pageURL, const FocusedField *field, bool secureInputEnabled,
                  const std::optional<QString> &program = std::nullopt);
// Whether the user excluded the application: its id or its program is one of the excluded
// names, in any letter case (a window class is "XTerm" where the entry's program is "xterm").
bool isExcludedApplication(const WritingContextPolicy &policy, const std::optional<QString> &applicationId,
                           const std::optional<QString> &program);

bool isSignInHost(const QString &host);
const QRegularExpression &fieldLabelPattern();

} // namespace ContextPrivacyGate
} // namespace qh

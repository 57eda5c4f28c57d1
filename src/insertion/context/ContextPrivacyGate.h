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

// `secureInputEnabled` is always false on Linux (no such system state); password fields are
// recognised by their role instead.
Decision evaluate(const WritingContextPolicy &policy, const std::optional<QString> &applicationId,
                  const std::optional<QUrl> &pageURL, const FocusedField *field, bool secureInputEnabled);

bool isSignInHost(const QString &host);
const QRegularExpression &fieldLabelPattern();

} // namespace ContextPrivacyGate
} // namespace qh

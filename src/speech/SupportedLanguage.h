#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace qh {

// One of the dictation languages the user can choose. Identity: `code` (ISO 639-1).
struct SupportedLanguage {
    QString code;
    QString name;       // English name
    QString nativeName; // the language's name in itself

    bool operator==(const SupportedLanguage &) const = default;

    // The 34 languages, alphabetical by English name.
    static const QList<SupportedLanguage> &all();

    // The name in the user's current locale (first letter upper-cased), else the English name.
    QString localizedName() const;
    QString localizedName(const QString &localeName) const;

    // Reduces locale identifiers ("en_GB", "zh-Hans-CN", "pt-BR") to language codes and keeps
    // those that are supported.
    static QSet<QString> supportedCodes(const QStringList &localeIdentifiers);
    // Compact JSON array of the codes in ascending order, or none when encoding fails.
    static std::optional<QByteArray> encodedCodes(const QSet<QString> &codes);
};

// The title and text of an alert.
struct AppAlert {
    QString title;
    QString message;
    bool operator==(const AppAlert &) const = default;
};

// The kinds of error the dictation controller turns into alert texts, tested in this order.
enum class ErrorKind { Recorder, RecordingController, Transcription, ModelStore, Enhancement, Other };

// The alert title, alert message and short status text of an error, and what the log says of it.
struct UserFacingError {
    QString title;
    QString message;
    QString statusMessage;
    QString logDescription; // technical, for the log

    bool operator==(const UserFacingError &) const = default;

    // `error.message` is the error's user message for the five known kinds; other errors never
    // show their own text.
    static UserFacingError from(ErrorKind kind, const Error &error);
};

} // namespace qh

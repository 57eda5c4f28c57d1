#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Spoken punctuation and layout commands in English and Spanish ("question mark", "punto y
// coma", "new paragraph"), carried out on a transcript with tidy spacing and capitals. Pure
// functions over a fixed table; the matchers are compiled once per language choice.
namespace qh::SpokenCommands {

// English only (false), Spanish only (true) or both (absent).
using LanguageChoice = std::optional<bool>;

struct Effect {
    enum class Kind { Closing, Opening, Breaks };
    Kind kind = Kind::Closing;
    QString text;
};

struct Command {
    QString pattern;
    Effect effect;
    bool isSpanish = false;
    QStringList examples;
};

struct ReferenceEntry {
    struct Writes {
        enum class Kind { Symbol, Paragraph, LineBreak };
        Kind kind = Kind::Symbol;
        std::optional<QString> mark;
        bool operator==(const Writes &) const = default;
    };
    QStringList phrases;
    Writes writes;
    QString id() const { return phrases.value(0); }
    bool operator==(const ReferenceEntry &) const = default;
};

struct Matcher {
    QRegularExpression expression;
    std::vector<Command> commands;
};

const std::vector<Command> &commandTable();
LanguageChoice languageChoice(const std::optional<QString> &code);
const Matcher &matcher(LanguageChoice choice);
QString apply(const QString &text, LanguageChoice choice);
std::vector<ReferenceEntry> referenceEntries(LanguageChoice choice);

} // namespace qh::SpokenCommands

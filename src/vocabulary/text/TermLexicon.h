#pragma once

#include "vocabulary/text/PhoneticKeys.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace qh {

// The text around the caret of a dictation target, as far as the term lexicon reads it. The
// run pipeline fills it from the insertion context of the target.
struct CaretText {
    enum class Source { Accessibility, Screen };
    QString before;
    QString after;
    std::optional<QString> selection;
    Source source = Source::Accessibility;
};

// The terms term correction tries to restore, each prepared once for matching: folded words,
// phonetic readings, the heard forms the recogniser used before and those the user refused.
// A plain value; building one has no side effects and it may be read from several threads.
class TermLexicon {
public:
    static constexpr int maximumEntries = 2000;
    static constexpr int maximumScreenInputs = 48;

    enum class Source { Dictionary = 0, Screen = 1, ScreenOCR = 2 };

    struct Input {
        QString term;
        Source source = Source::Dictionary;
        std::vector<std::pair<QString, qint64>> heardAs;
        QStringList rejectedHeardAs;
    };

    struct HeardAs {
        QString folded;
        qint64 count = 0;
        bool operator==(const HeardAs &) const = default;
    };

    struct Entry {
        Entry(const Input &input, const QStringList &foldedWords);

        QString term;
        Source source = Source::Dictionary;
        QStringList foldedWords;
        std::vector<PhoneticKey> readings;
        int shortestReading = 0;
        int longestReading = 0;
        std::vector<HeardAs> heardAs;
        std::vector<PhoneticKey> heardAsReadings;
        QSet<QString> rejectedHeardAs;
        bool hasDistinctiveForm = false;
        QString letters;
    };

    TermLexicon() = default;
    explicit TermLexicon(const std::vector<Input> &inputs);

    const std::vector<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }

    TermLexicon adding(const std::vector<Input> &inputs) const;

    static std::vector<Input> screenInputs(const std::optional<CaretText> &context);
    static QStringList screenTerms(const QString &text);

private:
    void append(const std::vector<Input> &inputs, QSet<QString> &seen);

    std::vector<Entry> m_entries;
};

} // namespace qh

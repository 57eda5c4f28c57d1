#pragma once

#include "core/Result.h"
#include "vocabulary/dictionary/ListImport.h"
#include "vocabulary/dictionary/PersonalDictionaryData.h"
#include "vocabulary/dictionary/ReplacementMatching.h"
#include "vocabulary/text/TermLexicon.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

class AppDefaults;

// The user's Dictionary and Replacements, kept in "PersonalDictionary.json". Main-thread object:
// every operation runs on the main thread and saves the whole file at once. An unreadable file
// is moved aside and never overwritten; when it cannot be moved, every save is refused. A file of
// a newer format than this build knows is read but never rewritten, so its unknown data survives.
class PersonalDictionaryStore : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PersonalDictionaryStore)
public:
    static constexpr int maximumLearningRejections = 100;
    static constexpr int maximumHeardAsForms = 8;
    static constexpr int maximumRejectedHeardAs = 8;
    static inline const QString seededKey = QStringLiteral("Quillhaven.HasSeededDictionary");

    struct LearningEvent {
        QUuid id;
        QUuid wordID;
        QString term;
        bool createdWord = false;
        std::optional<QString> heardAs;
        bool heardAsWasNew = false;
        bool operator==(const LearningEvent &) const = default;
    };

    struct ImportReceipt {
        std::vector<QUuid> wordIDs;
        std::vector<QUuid> replacementIDs;
        bool operator==(const ImportReceipt &) const = default;
    };

    struct RemovedEntries {
        std::vector<VocabularyWord> words;
        std::vector<WordReplacement> replacements;
    };

    // `fullName` gives the account's full name for seeding (empty when unknown).
    PersonalDictionaryStore(const QString &filePath, AppDefaults &defaults,
                            std::function<QString()> fullName = {}, QObject *parent = nullptr);
    ~PersonalDictionaryStore() override;

    QString filePath() const { return m_filePath; }
    bool loadFailed() const { return m_loadFailed; }
    bool savesBlocked() const { return m_savesBlocked; }
    // The file is of a newer format than this build writes; it is kept as it is.
    bool isNewerFormat() const { return m_newerFormat; }

    const std::vector<VocabularyWord> &vocabularyWords() const { return m_words; }
    const std::vector<WordReplacement> &wordReplacements() const { return m_replacements; }
    const QStringList &learningRejections() const { return m_learningRejections; }
    void setVocabularyWords(std::vector<VocabularyWord> words);
    void setWordReplacements(std::vector<WordReplacement> replacements);

    void seedInitialEntriesIfNeeded();

    // Every change stays visible in memory; the error reports that it could not be saved.
    Result<int> addWords(const QString &text);
    Result<bool> addReplacement(const QString &original, const QString &replacement, bool isEnabled);
    Status updateWord(const VocabularyWord &word);
    Status updateReplacement(const WordReplacement &replacement);
    Status toggleReplacement(const QUuid &id);
    Result<RemovedEntries> removeEntries(const QSet<QUuid> &wordIDs, const QSet<QUuid> &replacementIDs);
    Status restoreEntries(const std::vector<VocabularyWord> &words, const std::vector<WordReplacement> &replacements);
    bool clearLearnedWords();
    int learnedWordCount() const;
    void addLearningRejection(const QString &term);

    // Learning from the user's corrections.
    Result<std::optional<LearningEvent>> learn(const QString &term, const std::optional<QString> &heardAs, const QDateTime &now);
    Status rejectHeardAs(const QString &heard, const QString &term);
    Status undoLearning(const LearningEvent &event);
    int learnedWordsAdded(const QDateTime &since) const;
    int heardAsFormsAdded(const QDateTime &since) const;

    // List import.
    ListImportExistingKeys existingImportKeys() const;
    std::optional<ImportReceipt> importEntries(const QStringList &words, const std::vector<ListImportEntry> &replacements,
                                               const QDateTime &date);

    // Views for dictation, built on first use and kept until their list changes.
    const TermLexicon &termLexicon();
    const DictionaryReplacementCompiledPatterns &replacementPatterns();
    const DictionaryReplacementCompiledPatterns &rewritePatterns();
    QString applyReplacements(const QString &text);
    QString applyRewriteReplacements(const QString &text);
    QStringList wordsAndReplacementTexts() const;

    bool save();

Q_SIGNALS:
    void vocabularyWordsChanged();
    void wordReplacementsChanged();

private:
    void load();
    void sortWords();
    void sortReplacements();
    void removeRejection(const QString &folded);
    Status saveStatus();

    QString m_filePath;
    AppDefaults &m_defaults;
    std::function<QString()> m_fullName;
    std::vector<VocabularyWord> m_words;
    std::optional<TermLexicon> m_cachedTermLexicon;
    QStringList m_learningRejections;
    std::vector<WordReplacement> m_replacements;
    std::optional<DictionaryReplacementCompiledPatterns> m_compiledReplacementPatterns;
    std::optional<DictionaryReplacementCompiledPatterns> m_compiledRewritePatterns;
    bool m_loadFailed = false;
    bool m_savesBlocked = false;
    bool m_newerFormat = false;
};

// The account's full name from the password database (empty when unknown).
QString systemFullUserName();

} // namespace qh

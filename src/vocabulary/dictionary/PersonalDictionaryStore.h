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
// a newer format is read as far as this build understands it; before the first save rewrites it
// in this build's format, it is copied aside under a name that carries its version, once.
//
// A change stays in memory and visible whether or not its save worked, and the operations report
// it as made (only list import rolls back). A change that could not be written is written with
// the next save and at quit; saveFailed() tells the user once per run of failed saves.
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

    // How the file's bytes are written; the atomic file write unless replaced (tests put in a
    // writer that fails).
    using FileWriter = std::function<Status(const QByteArray &bytes, const QString &path)>;

    // `fullName` gives the account's full name for seeding (empty when unknown).
    PersonalDictionaryStore(const QString &filePath, AppDefaults &defaults,
                            std::function<QString()> fullName = {}, QObject *parent = nullptr);
    // Writes what a failed save left unwritten.
    ~PersonalDictionaryStore() override;

    QString filePath() const { return m_filePath; }
    bool loadFailed() const { return m_loadFailed; }
    bool savesBlocked() const { return m_savesBlocked; }
    // The file read at launch was written by a newer version.
    bool isNewerFormat() const { return m_newerVersion.has_value(); }
    // Where that file was copied before the first save; empty until then.
    QString newerVersionCopyPath() const { return m_newerVersionCopyPath; }
    // Some change is in memory only: the last save failed or was refused.
    bool hasUnsavedChanges() const { return m_unsavedChanges; }
    void setFileWriter(FileWriter writer);

    const std::vector<VocabularyWord> &vocabularyWords() const { return m_words; }
    const std::vector<WordReplacement> &wordReplacements() const { return m_replacements; }
    const QStringList &learningRejections() const { return m_learningRejections; }
    void setVocabularyWords(std::vector<VocabularyWord> words);
    void setWordReplacements(std::vector<WordReplacement> replacements);

    void seedInitialEntriesIfNeeded();

    int addWords(const QString &text);
    bool addReplacement(const QString &original, const QString &replacement, bool isEnabled);
    void updateWord(const VocabularyWord &word);
    void updateReplacement(const WordReplacement &replacement);
    void toggleReplacement(const QUuid &id);
    RemovedEntries removeEntries(const QSet<QUuid> &wordIDs, const QSet<QUuid> &replacementIDs);
    void restoreEntries(const std::vector<VocabularyWord> &words, const std::vector<WordReplacement> &replacements);
    // Whether the save worked.
    bool clearLearnedWords();
    int learnedWordCount() const;
    void addLearningRejection(const QString &term);

    // Learning from the user's corrections.
    std::optional<LearningEvent> learn(const QString &term, const std::optional<QString> &heardAs, const QDateTime &now);
    void rejectHeardAs(const QString &heard, const QString &term);
    void undoLearning(const LearningEvent &event);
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

    // Writes the whole state; false when the write failed or was refused.
    bool save();
    // Writes the state when a failed save left changes in memory only (at quit).
    bool saveIfNeeded();

Q_SIGNALS:
    void vocabularyWordsChanged();
    void wordReplacementsChanged();
    // A save failed or was refused after the last one that worked (or since launch): the user is
    // to be told, once for the whole run of failures, with `message`.
    void saveFailed(const QString &message);

private:
    void load();
    // Sets the words as setVocabularyWords() does, saying whether they are in display order.
    void assignWords(std::vector<VocabularyWord> words, bool inDisplayOrder);
    // Sorts the words into display order; the first `sortedPrefix` words were in it already
    // unless the list was set from outside since.
    void sortWords(size_t sortedPrefix = 0);
    void sortReplacements();
    void removeRejection(const QString &folded);
    bool write();


    QString m_filePath;
    AppDefaults &m_defaults;
    std::function<QString()> m_fullName;
    std::vector<VocabularyWord> m_words;
    std::optional<TermLexicon> m_cachedTermLexicon;
    QStringList m_learningRejections;
    std::vector<WordReplacement> m_replacements;
    std::optional<DictionaryReplacementCompiledPatterns> m_compiledReplacementPatterns;
    std::optional<DictionaryReplacementCompiledPatterns> m_compiledRewritePatterns;
    FileWriter m_writer;
    bool m_loadFailed = false;
    bool m_savesBlocked = false;
    std::optional<qint64> m_newerVersion;
    QString m_newerVersionCopyPath;
    bool m_unsavedChanges = false;
    bool m_failureAnnounced = false;
    bool m_wordsInDisplayOrder = true;
};

// The account's full name from the password database (empty when unknown).
QString systemFullUserName();
// The full name a password entry's GECOS field gives; empty when it only repeats the login name.
QString fullUserName(const QString &gecos, const QString &login);

} // namespace qh

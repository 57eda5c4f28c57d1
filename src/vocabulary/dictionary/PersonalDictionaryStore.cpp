/*
 * Holds the words, replacement rules and learning rejections in memory, mirrors them in one JSON
 * file and derives the lookup structures that are applied to text. The constructor loads the file;
 * methods such as addWords and learn change memory first and then write the whole state, so a
 * failed write leaves the change in memory, while importEntries rolls it back. Finished lists are
 * put in place by assignWords and setWordReplacements, which drop the derived structures and emit
 * the change signals. m_wordsInDisplayOrder tells sortWords whether the front of the list is
 * sorted already. m_savesBlocked and m_newerVersion, set while loading, keep write() from
 * replacing a file that has not been kept.
 */
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include "core/AppDefaults.h"
#include "core/AtomicFile.h"
#include "core/Logging.h"
#include "core/NewerVersionCopy.h"
#include "core/StoredJson.h"
#include "core/UnicodeText.h"
#include "vocabulary/VocabularyLogging.h"
#include "vocabulary/text/Folding.h"

#include <QCollator>
#include <QFileInfo>
#include <QRandomGenerator>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace qh {

namespace {

// A random (version 4) identifier from the process's seeded generator. QUuid::createUuid asks
// the system generator, which on this hardware runs the processor's random instruction for every
// word: two fifths of the time of pasting 20,000 words. A word's id only has to be unique.
QUuid newWordId()
{
    QRandomGenerator *random = QRandomGenerator::global();
    const quint64 high = random->generate64();
    const quint64 low = random->generate64();
    // The top four bits of the third group are replaced by the version, 4, and the top two bits of
    // the next byte by the variant, binary 10: a random byte 0xff becomes 0x3f | 0x80 = 0xbf. The
    // other 122 bits stay random.
    return QUuid(uint(high >> 32), ushort(high >> 16), ushort((high & 0x0fff) | 0x4000), uchar(((low >> 56) & 0x3f) | 0x80),
                 uchar(low >> 48), uchar(low >> 40), uchar(low >> 32), uchar(low >> 24), uchar(low >> 16), uchar(low >> 8), uchar(low));
}

QString trimmed(const QString &text) { return unicode::trimmedWhitespace(text); }

// Words and rules are both sorted with this collator, so the two lists follow the same order.
// Numeric mode puts "item 9" before "item 10". Texts that differ only in case compare equal, which
// is why the sorts that use it are stable.
QCollator displayCollator()
{
    // The C locale has no collation (and no numeric mode): fall back to the root order.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The duplicate test of adding by hand (equalsIgnoringCase against every word) through hashes
// instead of a scan, with the same answers: the full folding of the canonical form decides what
// ICU finds equal, and Qt's per-character folding finds the candidates of its own quick test,
// which the test itself then confirms. That quick test matches an ASCII text only with texts of
// ASCII letters, the Kelvin sign and the long s, whose full folding matches too, so ASCII texts
// need the first hash alone.
class CaseInsensitiveIndex {
public:
    // Only the first set gets room in advance. The second takes non-ASCII texts alone, so the
    // number of words says little about its size.
    void reserve(size_t count) { m_folded.reserve(qsizetype(count)); }

    void insert(const QString &text)
    {
        m_folded.insert(unicode::caseFoldedKey(text));
        if (!isAscii(text))
            m_simple[text.toCaseFolded()].append(text);
    }

    bool contains(const QString &text) const
    {
        if (m_folded.contains(unicode::caseFoldedKey(text)))
            return true;
        if (isAscii(text))
            return false;
        // A hit here is no answer yet, only a short list of texts to compare in full.
        const auto it = m_simple.constFind(text.toCaseFolded());
        return it != m_simple.cend()
            && std::any_of(it->begin(), it->end(), [&](const QString &known) { return unicode::equalsIgnoringCase(known, text); });
    }

private:
    // Full folding keys of all inserted texts, ASCII or not.
    QSet<QString> m_folded;
    // Non-ASCII texts grouped by their per-character folding. The texts themselves are kept,
    // because equalsIgnoringCase has to compare the originals.
    QHash<QString, QStringList> m_simple;
};

} // namespace

QString fullUserName(const QString &gecos, const QString &login)
{
    // The GECOS field holds the full name first, then comma-separated extras. Many systems fill
    // it with the login name ("root"), which names the account, not the person.
    const QString name = gecos.section(QLatin1Char(','), 0, 0).trimmed();
    // "Full Name,Room 5" gives "Full Name"; "root" with the login "root" gives an empty string,
    // which seeding takes as no name. The comparison respects case, so "Root" for the login "root"
    // is kept.
    return name == login ? QString() : name;
}

QString systemFullUserName()
{
    // getpwuid returns null when there is no entry for the user. Its result points to storage that
    // a later call may overwrite, so both fields are copied into strings before returning.
    const passwd *entry = getpwuid(getuid());
    if (!entry || !entry->pw_gecos)
        return {};
    return fullUserName(QString::fromLocal8Bit(entry->pw_gecos), entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString());
}

// An empty fullName function is replaced by the system lookup. load() runs inside the constructor,
// before anyone can connect to this object, so the change signals it causes reach no listener;
// users read the lists after construction.
PersonalDictionaryStore::PersonalDictionaryStore(const QString &filePath, AppDefaults &defaults,
                                                 std::function<QString()> fullName, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
    , m_defaults(defaults)
    , m_fullName(fullName ? std::move(fullName) : std::function<QString()>(systemFullUserName))
    , m_writer(writeFileAtomically)
{
    // A failure is logged and does not stop construction. The store still works in memory, and if
    // writing then fails, save() announces it.
    QString error;
    if (!AppDirectories::createDirectory(QFileInfo(filePath).absolutePath(), &error))
        qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("dictionary_folder_failed")).add(QStringLiteral("error"), error);
    load();
}

// Calls write() and not save(), which would emit a signal. With saves blocked the attempt is left
// out, as write() would refuse it.
PersonalDictionaryStore::~PersonalDictionaryStore()
{
    // At quit: what a failed save left in memory gets one more try (no notice any more).
    if (m_unsavedChanges && !m_savesBlocked)
        (void)write();
}

// An empty function brings back the atomic writer, so m_writer can be called without a test.
void PersonalDictionaryStore::setFileWriter(FileWriter writer)
{
    m_writer = writer ? std::move(writer) : FileWriter(writeFileAtomically);
}

void PersonalDictionaryStore::load()
{
    // No file is the normal state of a first start, not a failure: the lists stay empty, and
    // learning and saving are allowed.
    if (!QFileInfo::exists(m_filePath))
        return;
    Result<json::Json> root = json::readFile(m_filePath);
    std::optional<PersonalDictionaryData> data;
    QString failure;
    if (root.ok()) {
        Result<PersonalDictionaryData> decoded = PersonalDictionaryData::fromJson(root.value());
        if (decoded.ok())
            data = std::move(decoded.value());
        else
            failure = decoded.error().detail;
    } else {
        failure = root.error().code;
    }
    if (!data) {
        qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("dictionary_load_failed")).add(QStringLiteral("error"), failure);
        // Makes learn() refuse for as long as this store lives. Adding by hand still works.
        m_loadFailed = true;
        // Once the unreadable file is out of the way, a new one may be written under its name. If
        // it could not be moved, saves are blocked, because the next one would overwrite the only
        // copy.
        m_savesBlocked = !moveUnreadableFileAside(m_filePath);
        return;
    }
    if (data->version > PersonalDictionaryData::currentVersion) {
        // Rewriting would drop whatever the newer format added: the first save copies the file
        // aside first.
        qCWarning(lcVocabulary).noquote() << LogEvent(QStringLiteral("dictionary_newer_format"))
                                                 .add(QStringLiteral("version"), data->version)
                                                 .add(QStringLiteral("skipped"), data->skippedEntries);
        // write() checks this before its first save. It stays unset for files of the current
        // version or an older one.
        m_newerVersion = data->version;
    }
    m_words = std::move(data->vocabularyWords);
    m_replacements = std::move(data->wordReplacements);
    m_learningRejections = data->learningRejections.value_or(QStringList());
    // Both sorts pass through the functions that assign the lists, so the derived structures are
    // dropped as well.
    sortWords();
    sortReplacements();
}

void PersonalDictionaryStore::setVocabularyWords(std::vector<VocabularyWord> words)
{
    // A list set from outside may be in any order.
    assignWords(std::move(words), false);
}

// The caller vouches for inDisplayOrder: true with an unsorted list would make a later sortWords
// search in it and put new words in wrong places. The lexicon is dropped before the signal, so a
// listener that asks for termLexicon() gets one built from the new words. Nothing is saved here.
void PersonalDictionaryStore::assignWords(std::vector<VocabularyWord> words, bool inDisplayOrder)
{
    m_wordsInDisplayOrder = inDisplayOrder;
    m_words = std::move(words);
    m_cachedTermLexicon.reset();
    Q_EMIT vocabularyWordsChanged();
}

// Both pattern sets are compiled from the rules, so both must go, and before the signal, since a
// listener may apply them at once. Neither sorts nor saves; that is left to the caller.
void PersonalDictionaryStore::setWordReplacements(std::vector<WordReplacement> replacements)
{
    m_replacements = std::move(replacements);
    m_compiledReplacementPatterns.reset();
    m_compiledRewritePatterns.reset();
    Q_EMIT wordReplacementsChanged();
}

void PersonalDictionaryStore::sortWords(size_t sortedPrefix)
{
    // The same order as one stable sort of the whole list: when the words before the new ones are
    // in order already (after every change of this store, not after a list set from outside),
    // only the new ones are sorted, by their collation keys, and each is put after the last of
    // its equals by a binary search. Each word moves once.
    const QCollator collator = displayCollator();
    // Compares by position in m_words, so neither position may belong to a word that was already
    // moved out.
    auto before = [&](size_t a, size_t b) { return collator.compare(m_words[a].word, m_words[b].word) < 0; };
    const size_t count = m_words.size();
    // Without a list known to be in order the prefix is 0, and all words go through the full sort
    // below.
    const size_t prefix = m_wordsInDisplayOrder ? std::min(sortedPrefix, count) : 0;
    std::vector<std::pair<QCollatorSortKey, size_t>> added;
    added.reserve(count - prefix);
    // A sort key is computed once per new word, which makes the many comparisons of the sort
    // cheap. The position is kept beside it to find the word again.
    for (size_t i = prefix; i < count; ++i)
        added.emplace_back(collator.sortKey(m_words[i].word), i);
    std::stable_sort(added.begin(), added.end(), [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    std::vector<VocabularyWord> words;
    words.reserve(count);
    size_t kept = 0;
    // Merges the new words into the sorted front. With apple, cherry in front and banana, Cherry
    // new: banana is found to belong at position 1, so apple and banana are moved; Cherry equals
    // cherry and goes after it. The result is apple, banana, cherry, Cherry.
    for (const auto &[key, index] : added) {
        // The new words come in sorted order, so none belongs before the place of the previous
        // one. Starting at kept also keeps the search away from words already moved out.
        size_t low = kept;
        size_t high = prefix;
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (before(index, middle))
                high = middle;
            else
                low = middle + 1;
        }
        while (kept < low)
            words.push_back(std::move(m_words[kept++]));
        words.push_back(std::move(m_words[index]));
    }
    // What is left sorts after the last new word. Without new words this moves the whole list.
    while (kept < prefix)
        words.push_back(std::move(m_words[kept++]));
    // Until this call m_words holds moved-from words, so nothing before it may emit a signal or
    // read the list.
    assignWords(std::move(words), true);
}

void PersonalDictionaryStore::sortReplacements()
{
    // Sorted as a copy, so the rules change in one step through setWordReplacements. Rules whose
    // original texts compare equal keep their order.
    std::vector<WordReplacement> rules = m_replacements;
    const QCollator collator = displayCollator();
    std::stable_sort(rules.begin(), rules.end(), [&](const WordReplacement &a, const WordReplacement &b) {
        return collator.compare(a.originalText, b.originalText) < 0;
    });
    setWordReplacements(std::move(rules));
}

// A run of failures is announced once: after three failed saves in a row there is one saveFailed,
// and only a save that works makes the next failure announce itself again. m_unsavedChanges
// remembers that saveIfNeeded() and the destructor still have something to write.
bool PersonalDictionaryStore::save()
{
    if (write()) {
        m_unsavedChanges = false;
        m_failureAnnounced = false;
        return true;
    }
    m_unsavedChanges = true;
    if (!m_failureAnnounced) {
        m_failureAnnounced = true;
        Q_EMIT saveFailed(m_savesBlocked ? tr("The Dictionary file could not be read, so changes to the Dictionary are not saved.")
                                         : tr("The Dictionary could not be saved. Your changes are kept and will be saved again."));
    }
    return false;
}

// True also when there was nothing to save.
bool PersonalDictionaryStore::saveIfNeeded() { return !m_unsavedChanges || save(); }

// Writes the whole state but leaves m_unsavedChanges and m_failureAnnounced alone. Callers set
// them, since save(), the import and the destructor treat a failure differently.
bool PersonalDictionaryStore::write()
{
    if (m_savesBlocked) {
        qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("dictionary_save_refused"))
                                                  .add(QStringLiteral("reason"), QStringLiteral("unreadable_file_kept"));
        return false;
    }
    // Needed once per store: a filled copy path means the newer file has been kept. If the file
    // has disappeared since loading, there is nothing to keep and the write goes ahead.
    if (m_newerVersion && m_newerVersionCopyPath.isEmpty() && QFileInfo::exists(m_filePath)) {
        const Result<QString> copy = keepNewerVersionCopy(m_filePath, *m_newerVersion);
        if (!copy.ok()) {
            // Nothing is written over the newer file until it is kept.
            qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("dictionary_save_refused"))
                                                      .add(QStringLiteral("reason"), QStringLiteral("newer_version_not_kept"))
                                                      .add(QStringLiteral("error"), copy.error().detail);
            return false;
        }
        m_newerVersionCopyPath = copy.value();
        qCInfo(lcVocabulary).noquote() << LogEvent(QStringLiteral("dictionary_newer_version_kept"))
                                              .add(QStringLiteral("version"), *m_newerVersion)
                                              .addPrivate(QStringLiteral("path"), m_newerVersionCopyPath);
    }
    // The version written is the current one, not the one that was read, because the content is
    // now in this format.
    const Result<QByteArray> encoded = json::encode(
        PersonalDictionaryData::toJson(PersonalDictionaryData::currentVersion, m_words, m_replacements, m_learningRejections));
    // An encoding error is turned into a Status, so the branch below handles it like a failed
    // write, and the file is not touched.
    const Status written = encoded.ok() ? m_writer(encoded.value(), m_filePath) : Status(encoded.error());
    if (!written.ok()) {
        qCCritical(lcVocabulary).noquote() << LogEvent(QStringLiteral("dictionary_save_failed"))
                                                  .add(QStringLiteral("error"), written.error().code)
                                                  .addPrivate(QStringLiteral("detail"), written.error().detail);
        return false;
    }
    return true;
}

void PersonalDictionaryStore::seedInitialEntriesIfNeeded()
{
    if (m_defaults.boolValue(seededKey))
        return;
    // Existing entries mean the dictionary is in use already, and nothing is added to it.
    if (m_words.empty() && m_replacements.empty()) {
        (void)addWords(QStringLiteral("Quill Haven"));
        const QString name = trimmed(m_fullName());
        if (!name.isEmpty()) {
            (void)addWords(name);
            (void)addReplacement(QStringLiteral("my full name"), name, true);
        }
    }
    // Set even when nothing was added, so someone who later deletes all entries does not get the
    // initial ones back.
    m_defaults.setValue(seededKey, true);
}

// Expects a text that went through foldedKey, the form in which rejections are stored; raw text
// could miss its entry. Does not save, so the caller must.
void PersonalDictionaryStore::removeRejection(const QString &folded)
{
    m_learningRejections.removeAll(folded);
}

// Takes a comma-separated text: "Alpha, beta,, ALPHA" adds Alpha and beta and returns 2, as the
// empty piece is skipped and the last is a duplicate. The count tells what is in memory, whether
// or not the save worked.
int PersonalDictionaryStore::addWords(const QString &text)
{
    if (trimmed(text).isEmpty())
        return 0;
    CaseInsensitiveIndex known;
    known.reserve(m_words.size());
    for (const VocabularyWord &w : m_words)
        known.insert(w.word);
    // The new words start at this position. Nothing before it is changed below, which is what lets
    // sortWords(before) sort the new ones alone.
    const size_t before = m_words.size();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList pieces = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    m_words.reserve(before + size_t(pieces.size()));
    for (const QString &raw : pieces) {
        const QString piece = trimmed(raw);
        // Words added by earlier pieces of the same text count as duplicates too.
        if (piece.isEmpty() || known.contains(piece))
            continue;
        known.insert(piece);
        VocabularyWord word;
        word.id = newWordId();
        word.word = piece;
        word.dateAdded = now;
        word.source = VocabularyWordSource::Manual;
        m_words.push_back(std::move(word)); // in display order below, before anyone sees it
        // Adding a word by hand overrules an earlier rejection, which would otherwise make learn()
        // turn the term away. With no rejections the folding of each piece is spared.
        if (!m_learningRejections.isEmpty())
            removeRejection(foldedKey(piece));
    }
    const int added = int(m_words.size() - before);
    // Nothing new means no sorting, no signal and no write.
    if (added == 0)
        return 0;
    sortWords(before);
    (void)save();
    return added;
}

// False means that nothing changed: a text was blank, or a rule for the same original exists. That
// rule is not updated. A failed save still gives true, as the rule is in memory.
bool PersonalDictionaryStore::addReplacement(const QString &original, const QString &replacement, bool isEnabled)
{
    const QString from = trimmed(original);
    const QString to = trimmed(replacement);
    if (from.isEmpty() || to.isEmpty())
        return false;
    // Only the original text has to be unique, ignoring case. Several originals may lead to the
    // same replacement.
    if (std::any_of(m_replacements.begin(), m_replacements.end(),
                    [&](const WordReplacement &r) { return unicode::equalsIgnoringCase(r.originalText, from); }))
        return false;
    WordReplacement rule;
    rule.id = QUuid::createUuid();
    rule.originalText = from;
    rule.replacementText = to;
    rule.isEnabled = isEnabled;
    rule.dateAdded = QDateTime::currentDateTimeUtc();
    m_replacements.push_back(rule);
    sortReplacements();
    (void)save();
    return true;
}

// Replaces the whole record found by id, so the caller passes a complete word, heard forms
// included. An unknown id changes nothing and saves nothing.
void PersonalDictionaryStore::updateWord(const VocabularyWord &word)
{
    auto it = std::find_if(m_words.begin(), m_words.end(), [&](const VocabularyWord &w) { return w.id == word.id; });
    if (it == m_words.end())
        return;
    *it = word;
    // A new spelling may belong elsewhere in the list, so it is put in order again before it is
    // written.
    sortWords();
    (void)save();
}

void PersonalDictionaryStore::updateReplacement(const WordReplacement &replacement)
{
    auto it = std::find_if(m_replacements.begin(), m_replacements.end(),
                           [&](const WordReplacement &r) { return r.id == replacement.id; });
    if (it == m_replacements.end())
        return;
    *it = replacement;
    // The original text is the sort key and may have changed.
    sortReplacements();
    (void)save();
}

void PersonalDictionaryStore::toggleReplacement(const QUuid &id)
{
    std::vector<WordReplacement> rules = m_replacements;
    auto it = std::find_if(rules.begin(), rules.end(), [&](const WordReplacement &r) { return r.id == id; });
    if (it == rules.end())
        return;
    it->isEnabled = !it->isEnabled;
    // Switching a rule leaves its original text as it was, so no sort is needed. The compiled
    // patterns must still be dropped, which this call does.
    setWordReplacements(std::move(rules));
    (void)save();
}

// Splits both lists into kept and removed entries. The removed ones are returned whole, ids
// included, which is what restoreEntries needs to undo the deletion.
PersonalDictionaryStore::RemovedEntries PersonalDictionaryStore::removeEntries(const QSet<QUuid> &wordIDs,
                                                                                       const QSet<QUuid> &replacementIDs)
{
    RemovedEntries removed;
    std::vector<VocabularyWord> keptWords;
    for (const VocabularyWord &w : m_words)
        (wordIDs.contains(w.id) ? removed.words : keptWords).push_back(w);
    std::vector<WordReplacement> keptRules;
    for (const WordReplacement &r : m_replacements)
        (replacementIDs.contains(r.id) ? removed.replacements : keptRules).push_back(r);
    // Ids that match nothing cause no signal and no write.
    if (removed.words.empty() && removed.replacements.empty())
        return removed;
    // Taking words out does not disturb the order of the rest, so the order flag is passed on as
    // it was.
    if (!removed.words.empty())
        assignWords(std::move(keptWords), m_wordsInDisplayOrder);
    if (!removed.replacements.empty())
        setWordReplacements(std::move(keptRules));
    // A deleted learned word is recorded as rejected, or learn() could add it again the next time
    // it comes up. Words added by hand leave no such mark.
    for (const VocabularyWord &w : removed.words)
        if (w.isLearned())
            addLearningRejection(w.word);
    (void)save();
    return removed;
}

// Entries keep their ids, and one whose id is in the list already is left out, so restoring the
// same entries twice adds them once.
void PersonalDictionaryStore::restoreEntries(const std::vector<VocabularyWord> &words,
                                               const std::vector<WordReplacement> &replacements)
{
    // By identifier through a set: undoing a large deletion must not cost a scan per word.
    QSet<QUuid> present;
    if (!words.empty()) {
        present.reserve(qsizetype(m_words.size()));
        for (const VocabularyWord &e : m_words)
            present.insert(e.id);
    }
    std::vector<VocabularyWord> keptWords;
    for (const VocabularyWord &w : words)
        if (!present.contains(w.id)) {
            // Entered at once, so an id that occurs twice in the argument is also added only once.
            present.insert(w.id);
            keptWords.push_back(w);
        }
    QSet<QUuid> presentRules;
    if (!replacements.empty()) {
        presentRules.reserve(qsizetype(m_replacements.size()));
        for (const WordReplacement &e : m_replacements)
            presentRules.insert(e.id);
    }
    std::vector<WordReplacement> keptRules;
    for (const WordReplacement &r : replacements)
        if (!presentRules.contains(r.id)) {
            presentRules.insert(r.id);
            keptRules.push_back(r);
        }
    if (keptWords.empty() && keptRules.empty())
        return;
    if (!keptWords.empty()) {
        const size_t before = m_words.size();
        m_words.insert(m_words.end(), keptWords.begin(), keptWords.end());
        // The restored words were appended, so the part before them is still in its old order. A
        // word goes after others that compare equal, which need not be its former place among
        // them.
        sortWords(before);
    }
    if (!keptRules.empty()) {
        m_replacements.insert(m_replacements.end(), keptRules.begin(), keptRules.end());
        sortReplacements();
    }
    // Takes back the rejections that removeEntries recorded, so that the restored terms can gather
    // heard forms again.
    for (const VocabularyWord &w : keptWords)
        removeRejection(foldedKey(w.word));
    (void)save();
}

// Stores the folded key, with the most recent rejection last. A term rejected again moves to the
// end and does not appear twice. Does not save; callers do that after their other changes.
void PersonalDictionaryStore::addLearningRejection(const QString &term)
{
    const QString key = foldedKey(term);
    const qsizetype before = m_learningRejections.size();
    m_learningRejections.removeAll(key);
    m_learningRejections.append(key);
    // The oldest entries are dropped from the front. A full list that gets a new key loses one; if
    // the key was there already, the size stays the same and nothing is dropped. A longer list
    // read from a file is cut to the limit too.
    if (before >= maximumLearningRejections)
        while (m_learningRejections.size() > maximumLearningRejections)
            m_learningRejections.removeFirst();
}

bool PersonalDictionaryStore::clearLearnedWords()
{
    std::vector<VocabularyWord> kept;
    for (const VocabularyWord &w : m_words)
        if (!w.isLearned())
            kept.push_back(w);
    // The rejections are cleared along with the learned words, so learning starts afresh and may
    // pick up terms that were turned away before. The result tells whether this reached the disk;
    // in memory the words are gone either way.
    assignWords(std::move(kept), m_wordsInDisplayOrder);
    m_learningRejections.clear();
    return save();
}

int PersonalDictionaryStore::learnedWordCount() const
{
    return int(std::count_if(m_words.begin(), m_words.end(), [](const VocabularyWord &w) { return w.isLearned(); }));
}

// Either adds a heard form to a known word or creates a learned word. No value means that nothing
// was changed: the file could not be loaded, the term is blank or rejected, or a known word got no
// usable heard form. The event returned holds what undoLearning needs.
std::optional<PersonalDictionaryStore::LearningEvent>
PersonalDictionaryStore::learn(const QString &rawTerm, const std::optional<QString> &rawHeard, const QDateTime &now)
{
    using Outcome = std::optional<LearningEvent>;
    const QString term = trimmed(rawTerm);
    if (m_loadFailed || term.isEmpty())
        return Outcome();
    const QString termKey = foldedKey(term);
    if (m_learningRejections.contains(termKey))
        return Outcome();
    std::optional<QString> heard;
    // A blank heard text counts as none.
    if (rawHeard && !trimmed(*rawHeard).isEmpty())
        heard = trimmed(*rawHeard);

    auto it = std::find_if(m_words.begin(), m_words.end(), [&](const VocabularyWord &w) { return foldedKey(w.word) == termKey; });
    if (it != m_words.end()) {
        if (!heard)
            return Outcome();
        const QString heardKey = foldedKey(*heard);
        // Hearing the term itself, apart from folding, says nothing new about how it is misheard.
        if (heardKey == termKey)
            return Outcome();
        VocabularyWord word = *it;
        std::vector<HeardAs> forms = word.heardAs.value_or(std::vector<HeardAs>());
        bool wasNew = false;
        auto form = std::find_if(forms.begin(), forms.end(), [&](const HeardAs &h) { return foldedKey(h.text) == heardKey; });
        if (form != forms.end()) {
            form->count += 1;
            form->lastSeen = now;
        } else {
            // Measured before the new form is added. In a full list the forms are sorted by last
            // use, newest first, and cut to the limit, so the one not heard for the longest time
            // goes. Below the limit the order stays as it is.
            const size_t before = forms.size();
            forms.push_back({*heard, 1, now, now});
            wasNew = true;
            if (before >= size_t(maximumHeardAsForms)) {
                std::stable_sort(forms.begin(), forms.end(), [](const HeardAs &a, const HeardAs &b) { return a.lastSeen > b.lastSeen; });
                forms.resize(size_t(maximumHeardAsForms));
            }
        }
        word.heardAs = std::move(forms);
        // Hearing the form again with this term lifts its earlier rejection, so it does not stand
        // in both lists.
        if (word.rejectedHeardAs)
            word.rejectedHeardAs->removeIf([&](const QString &r) { return foldedKey(r) == heardKey; });
        std::vector<VocabularyWord> words = m_words;
        // The iterator points into m_words and no longer holds once assignWords has replaced the
        // list. The position is therefore taken here, and the event below is built from the copy.
        words[size_t(it - m_words.begin())] = word;
        assignWords(std::move(words), m_wordsInDisplayOrder); // removed or changed in place
        // Made whether or not the save works: the word is in memory and in use.
        (void)save();
        // The false says that the word existed before, and wasNew whether the form did not.
        // undoLearning uses the two to choose between lowering a count and removing something.
        return LearningEvent{QUuid::createUuid(), word.id, word.word, false, heard, wasNew};
    }

    VocabularyWord word;
    word.id = QUuid::createUuid();
    word.word = term;
    word.dateAdded = now;
    word.source = VocabularyWordSource::Learned;
    if (heard)
        word.heardAs = std::vector<HeardAs>{{*heard, 1, now, now}};
    const size_t before = m_words.size();
    m_words.push_back(word);
    // Sorting moves the entries about, so the event below uses the local word and not a position
    // in the list.
    sortWords(before);
    (void)save();
    return LearningEvent{QUuid::createUuid(), word.id, term, true, heard, heard.has_value()};
}

// Moves a heard form of the term to the word's rejected forms. Does nothing if the term is not in
// the dictionary. The text is stored as given and compared by its folded key.
void PersonalDictionaryStore::rejectHeardAs(const QString &heard, const QString &term)
{
    const QString termKey = foldedKey(term);
    auto it = std::find_if(m_words.begin(), m_words.end(), [&](const VocabularyWord &w) { return foldedKey(w.word) == termKey; });
    if (it == m_words.end())
        return;
    const QString heardKey = foldedKey(heard);
    VocabularyWord word = *it;
    QStringList rejected = word.rejectedHeardAs.value_or(QStringList());
    // A form that was rejected before ends the call here, without a signal or a write.
    if (std::any_of(rejected.begin(), rejected.end(), [&](const QString &r) { return foldedKey(r) == heardKey; }))
        return;
    const qsizetype before = rejected.size();
    rejected.append(heard);
    // Keeps the latest entries: a full list plus one is cut by one at the front. A longer list
    // from a file is brought down to the limit as well.
    if (before >= maximumRejectedHeardAs)
        rejected = rejected.mid(rejected.size() - maximumRejectedHeardAs);
    word.rejectedHeardAs = rejected;
    if (word.heardAs)
        std::erase_if(*word.heardAs, [&](const HeardAs &h) { return foldedKey(h.text) == heardKey; });
    std::vector<VocabularyWord> words = m_words;
    words[size_t(it - m_words.begin())] = word;
    assignWords(std::move(words), m_wordsInDisplayOrder); // removed or changed in place
    (void)save();
}

// Reverses one event as far as the word still matches it, and then rejects the term, so the same
// word is not learned again right away.
void PersonalDictionaryStore::undoLearning(const LearningEvent &event)
{
    auto it = std::find_if(m_words.begin(), m_words.end(), [&](const VocabularyWord &w) { return w.id == event.wordID; });
    if (it != m_words.end()) {
        if (event.createdWord) {
            // The word is removed only while it is still a learned one with the spelling it was
            // created with. If it was edited in the meantime, it stays.
            if (it->isLearned() && it->word == event.term) {
                std::vector<VocabularyWord> words = m_words;
                words.erase(words.begin() + (it - m_words.begin()));
                assignWords(std::move(words), m_wordsInDisplayOrder); // removed or changed in place
            }
        } else if (event.heardAs && it->heardAs) {
            const QString heardKey = foldedKey(*event.heardAs);
            VocabularyWord word = *it;
            auto form = std::find_if(word.heardAs->begin(), word.heardAs->end(),
                                     [&](const HeardAs &h) { return foldedKey(h.text) == heardKey; });
            if (form != word.heardAs->end()) {
                // A count of 3 goes back to 2 if the form existed before the event. A form that
                // the event brought in, or one heard only once, is removed. Its lastSeen is not
                // turned back.
                if (!event.heardAsWasNew && form->count > 1)
                    form->count -= 1;
                else
                    word.heardAs->erase(form);
                // An empty list is made absent, so the file has no heardAs member for this word.
                if (word.heardAs->empty())
                    word.heardAs.reset();
                std::vector<VocabularyWord> words = m_words;
                words[size_t(it - m_words.begin())] = word;
                assignWords(std::move(words), m_wordsInDisplayOrder); // removed or changed in place
            }
        }
    }
    // Done in each case, even when the word is gone or was kept because of an edit.
    addLearningRejection(event.term);
    (void)save();
}

int PersonalDictionaryStore::learnedWordsAdded(const QDateTime &since) const
{
    // The start time itself counts as inside the period.
    return int(std::count_if(m_words.begin(), m_words.end(),
                             [&](const VocabularyWord &w) { return w.isLearned() && w.dateAdded >= since; }));
}

// Goes by the first time a form was heard, so hearing an old form again does not count. Forms of
// words added by hand count too.
int PersonalDictionaryStore::heardAsFormsAdded(const QDateTime &since) const
{
    int count = 0;
    for (const VocabularyWord &w : m_words)
        if (w.heardAs)
            for (const HeardAs &h : *w.heardAs)
                if (h.firstSeen >= since)
                    ++count;
    return count;
}

// Uses listImportKey and not foldedKey, because these sets are compared with keys of imported
// entries. Both sides must be made by the same function, or duplicates would slip through.
ListImportExistingKeys PersonalDictionaryStore::existingImportKeys() const
{
    ListImportExistingKeys keys;
    for (const VocabularyWord &w : m_words)
        keys.words.insert(listImportKey(w.word));
    for (const WordReplacement &r : m_replacements)
        keys.replacements.insert(listImportKey(r.originalText));
    return keys;
}

// Adds all new entries or none. No value means failure with the former state in memory; a receipt
// lists the ids that were added, and an empty one means that all entries were there already.
std::optional<PersonalDictionaryStore::ImportReceipt>
PersonalDictionaryStore::importEntries(const QStringList &words, const std::vector<ListImportEntry> &replacements,
                                       const QDateTime &date)
{
    if (m_savesBlocked)
        return std::nullopt;
    // Taken before anything changes, for the rollback below. The order flag belongs to the old
    // list and has to return with it.
    const std::vector<VocabularyWord> oldWords = m_words;
    const bool oldOrder = m_wordsInDisplayOrder;
    const std::vector<WordReplacement> oldRules = m_replacements;
    const QStringList oldRejections = m_learningRejections;
    // Read again here and not taken from the caller, as the dictionary may have changed since the
    // list was compared with it.
    ListImportExistingKeys keys = existingImportKeys();

    ImportReceipt receipt;
    std::vector<VocabularyWord> newWords = m_words;
    for (const QString &text : words) {
        const QString key = listImportKey(text);
        if (keys.words.contains(key))
            continue;
        // Entered at once, so a second entry with the same key in this import is skipped as well.
        keys.words.insert(key);
        VocabularyWord word;
        word.id = QUuid::createUuid();
        word.word = text;
        word.dateAdded = date;
        word.source = VocabularyWordSource::Manual;
        word.importedAt = date;
        newWords.push_back(word);
        // Changes the member directly, unlike the new words, which wait in a local list. The
        // rollback needs its copy of the rejections for this reason.
        removeRejection(foldedKey(text));
        receipt.wordIDs.push_back(word.id);
    }
    std::vector<WordReplacement> newRules = m_replacements;
    for (const ListImportEntry &entry : replacements) {
        if (!entry.replacement)
            continue;
        const QString key = listImportKey(entry.phrase);
        if (keys.replacements.contains(key))
            continue;
        keys.replacements.insert(key);
        WordReplacement rule;
        rule.id = QUuid::createUuid();
        rule.originalText = entry.phrase;
        rule.replacementText = *entry.replacement;
        rule.isEnabled = true;
        rule.dateAdded = date;
        rule.importedAt = date;
        newRules.push_back(rule);
        receipt.replacementIDs.push_back(rule.id);
    }
    // Nothing has changed up to here, since a rejection is lifted only along with a new word.
    // There is no need to sort, signal or write.
    if (receipt.wordIDs.empty() && receipt.replacementIDs.empty())
        return receipt;
    // The new list begins with a copy of the present words, so their number is also the length of
    // the part that is sorted already.
    const size_t wordsBefore = m_words.size();
    m_words = std::move(newWords);
    m_replacements = std::move(newRules);
    sortWords(wordsBefore);
    sortReplacements();
    // Written directly, not through save(): a failed import is rolled back and the flow reports
    // that nothing was added, so the notice that changes are kept would be untrue.
    if (!write()) {
        // The sorts above have already signalled the new lists. Restoring through these functions
        // signals again, so listeners return to the old state, and drops whatever they had built
        // from the new one.
        assignWords(oldWords, oldOrder);
        setWordReplacements(oldRules);
        m_learningRejections = oldRejections;
        return std::nullopt;
    }
    // The whole state is on disk, earlier unsaved changes included.
    m_unsavedChanges = false;
    m_failureAnnounced = false;
    return receipt;
}

// Built on first use and kept until the words change. The reference points to the cached object,
// which assignWords destroys, so it must not be held across a change.
const TermLexicon &PersonalDictionaryStore::termLexicon()
{
    if (!m_cachedTermLexicon) {
        std::vector<TermLexicon::Input> inputs;
        inputs.reserve(m_words.size());
        for (const VocabularyWord &w : m_words) {
            // The rejected forms go along with the heard ones, so the lexicon knows both for each
            // word.
            TermLexicon::Input input{w.word, TermLexicon::Source::Dictionary, {}, w.rejectedHeardAs.value_or(QStringList())};
            if (w.heardAs)
                for (const HeardAs &h : *w.heardAs)
                    input.heardAs.emplace_back(h.text, h.count);
            inputs.push_back(std::move(input));
        }
        m_cachedTermLexicon = TermLexicon(inputs);
    }
    return *m_cachedTermLexicon;
}

// Compiled from the whole rule list on first use. The reference holds until setWordReplacements
// drops the patterns.
const DictionaryReplacementCompiledPatterns &PersonalDictionaryStore::replacementPatterns()
{
    if (!m_compiledReplacementPatterns)
        m_compiledReplacementPatterns = DictionaryReplacementCompiledPatterns::compile(m_replacements);
    return *m_compiledReplacementPatterns;
}

// A narrower set than replacementPatterns(): enabled rules only, and of these the ones whose
// result the set leaves alone.
const DictionaryReplacementCompiledPatterns &PersonalDictionaryStore::rewritePatterns()
{
    if (!m_compiledRewritePatterns) {
        std::vector<WordReplacement> subset;
        for (const WordReplacement &r : m_replacements)
            if (r.isEnabled)
                subset.push_back(r);
        // Keep only rules whose own result is stable under the set, until nothing changes.
        for (;;) {
            // With whole-word rules cat to dog and dog to wolf, the set turns dog into wolf, so
            // the first rule is dropped; wolf stays wolf, so the second is kept. The next round
            // compiles the second alone and finds it stable. Each further round follows a loss of
            // at least one rule, so the loop ends, at the latest with an empty set.
            const auto compiled = DictionaryReplacementCompiledPatterns::compile(subset);
            std::vector<WordReplacement> kept;
            for (const WordReplacement &r : subset)
                if (compiled.apply(r.replacementText) == r.replacementText)
                    kept.push_back(r);
            if (kept.size() == subset.size()) {
                m_compiledRewritePatterns = compiled;
                break;
            }
            subset = std::move(kept);
        }
    }
    return *m_compiledRewritePatterns;
}

QString PersonalDictionaryStore::applyReplacements(const QString &text) { return replacementPatterns().apply(text); }

QString PersonalDictionaryStore::applyRewriteReplacements(const QString &text) { return rewritePatterns().apply(text); }

// Words first, then the texts that rules produce, those of disabled rules included. The original
// texts are left out, and repeated texts are not merged.
QStringList PersonalDictionaryStore::wordsAndReplacementTexts() const
{
    QStringList out;
    for (const VocabularyWord &w : m_words)
        out.append(w.word);
    for (const WordReplacement &r : m_replacements)
        out.append(r.replacementText);
    return out;
}

} // namespace qh

#include "moc_PersonalDictionaryStore.cpp"

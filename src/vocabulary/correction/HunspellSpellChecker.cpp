/*
 * Checks words and suggests spellings with Hunspell dictionaries found on disk. A check takes the
 * lock, gets the language's dictionary from the cache or opens it, splits the text into words and
 * converts each to the dictionary's encoding for Hunspell. The outcome of a search is cached even
 * when nothing was found, until releaseDictionaries empties the cache. Opening a dictionary can be
 * slow, so prepare does it on a background thread and isReady asks without waiting. One lock
 * covers cache, converters and Hunspell objects alike, so checks run one at a time.
 */
#include "vocabulary/correction/HunspellSpellChecker.h"

#include "core/BackgroundPool.h"
#include "core/FreedMemory.h"
#include "core/UnicodeText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QStringDecoder>
#include <QStringEncoder>

#include <QtConcurrent/QtConcurrentRun>

#include <hunspell/hunspell.hxx>

#include <mutex>
#include <optional>

Q_LOGGING_CATEGORY(lcHunspell, "quillhaven.vocabulary.correction")

namespace qh {

namespace {

// Preferred dictionaries first; any other of the language follows.
QStringList preferredNames(const QString &language)
{
    if (language == QLatin1String("en"))
        return {QStringLiteral("en_US"), QStringLiteral("en_GB"), QStringLiteral("en_CA"), QStringLiteral("en_AU")};
    if (language == QLatin1String("es"))
        return {QStringLiteral("es_ES"), QStringLiteral("es_MX"), QStringLiteral("es_US")};
    return {};
}

// Used with the checker's lock held; the converters are made once and reset before each use.
struct Dictionary {
    std::unique_ptr<Hunspell> hunspell;
    QByteArray encoding; // the converters' name of the dictionary's SET
    mutable QStringEncoder encoder;
    mutable QStringDecoder decoder;
};

// The converters' name for a dictionary's SET. Hunspell spells a few encodings its own way;
// a SET it does not know leaves Hunspell on ISO8859-1, and so do we.
QByteArray converterName(const std::string &set)
{
    // Upper case makes the comparisons below hold however the file spells its SET:
    // microsoft-cp1251 becomes windows-1251, while utf-8 passes on as UTF-8.
    const QByteArray name = QByteArray::fromStdString(set).trimmed().toUpper();
    if (name.isEmpty())
        return QByteArrayLiteral("ISO-8859-1");
    if (name == "MICROSOFT-CP1251")
        return QByteArrayLiteral("windows-1251");
    if (name == "TIS620-2533")
        return QByteArrayLiteral("TIS-620");
    return name;
}

} // namespace

struct HunspellSpellChecker::Private {
    QStringList searchPaths;
    // Not recursive: the methods below take no lock and rely on their caller to hold it.
    mutable std::mutex mutex;
    mutable QHash<QString, std::shared_ptr<Dictionary>> dictionaries; // null: none found

    // Opens a dictionary at most once per language until the cache is emptied. A null is
    // remembered too, so a missing dictionary is searched for and logged once, and one installed
    // later is noticed only after releaseDictionaries.
    std::shared_ptr<Dictionary> dictionary(const QString &language) const
    {
        const auto cached = dictionaries.constFind(language);
        if (cached != dictionaries.cend())
            return *cached;
        std::shared_ptr<Dictionary> found;
        const QString base = findBase(language);
        if (!base.isEmpty()) {
            auto hunspell = std::make_unique<Hunspell>(QFile::encodeName(base + QStringLiteral(".aff")).constData(),
                                                       QFile::encodeName(base + QStringLiteral(".dic")).constData());
            const QByteArray encoding = converterName(hunspell->get_dict_encoding());
            // Words go in and suggestions come out in the dictionary's own encoding. One that
            // cannot be converted is not used: read as another, its words would all look wrong.
            QStringEncoder encoder(encoding.constData());
            QStringDecoder decoder(encoding.constData());
            if (encoder.isValid() && decoder.isValid()) {
                found = std::make_shared<Dictionary>();
                found->hunspell = std::move(hunspell);
                found->encoding = encoding;
                found->encoder = std::move(encoder);
                found->decoder = std::move(decoder);
                qCInfo(lcHunspell).noquote() << "dictionary_opened language=" + language + " name=" + QFileInfo(base).fileName()
                                                    + " encoding=" + QString::fromLatin1(encoding);
            } else {
                qCWarning(lcHunspell).noquote() << "dictionary_encoding_unsupported language=" + language
                                                       + " name=" + QFileInfo(base).fileName() + " encoding=" + QString::fromLatin1(encoding);
            }
        } else {
            qCWarning(lcHunspell).noquote() << "dictionary_missing language=" + language;
        }
        dictionaries.insert(language, found);
        return found;
    }

    // Returns the path without its suffix, such as /usr/share/hunspell/en_US, or an empty string.
    // Both the .aff and the .dic file must exist. Names are the outer loop, so en_US in the last
    // folder wins over en_GB in the first.
    QString findBase(const QString &language) const
    {
        for (const QString &name : preferredNames(language))
            for (const QString &folder : searchPaths)
                if (QFileInfo::exists(QDir(folder).filePath(name + QStringLiteral(".aff")))
                    && QFileInfo::exists(QDir(folder).filePath(name + QStringLiteral(".dic"))))
                    return QDir(folder).filePath(name);
        for (const QString &folder : searchPaths) {
            // For de this matches de.dic and de_AT.dic but not a longer code such as deu.dic; the
            // first in name order that has its .aff is taken.
            const QStringList candidates = QDir(folder).entryList({language + QStringLiteral("_*.dic"), language + QStringLiteral(".dic")},
                                                                  QDir::Files, QDir::Name);
            for (const QString &dic : candidates) {
                const QString base = QDir(folder).filePath(QFileInfo(dic).completeBaseName());
                if (QFileInfo::exists(base + QStringLiteral(".aff")))
                    return base;
            }
        }
        return {};
    }

    // None when the text has a character the dictionary's encoding cannot hold: no word of the
    // dictionary has it.
    std::optional<std::string> encode(const Dictionary &dict, const QString &text) const
    {
        dict.encoder.resetState();
        // Stored as bytes at once because the encoder converts only on assignment; hasError asked
        // before that would know nothing of this text. The reset above keeps an error from the
        // last word out of this one.
        const QByteArray bytes = dict.encoder.encode(text);
        if (dict.encoder.hasError())
            return std::nullopt;
        return bytes.toStdString();
    }

    QString decode(const Dictionary &dict, const std::string &text) const
    {
        dict.decoder.resetState();
        return dict.decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    }

    bool spells(const Dictionary &dict, const QString &word) const
    {
        const std::optional<std::string> encoded = encode(dict, word);
        return encoded && dict.hunspell->spell(*encoded);
    }
};

HunspellSpellChecker::HunspellSpellChecker(QStringList searchPaths)
    : d(std::make_shared<Private>())
{
    d->searchPaths = searchPaths.isEmpty() ? defaultSearchPaths() : std::move(searchPaths);
}

HunspellSpellChecker::~HunspellSpellChecker() = default;

QStringList HunspellSpellChecker::defaultSearchPaths()
{
    QStringList paths;
    const QByteArray env = qgetenv("DICPATH");
    // Folders from DICPATH come first, so they win over the system ones for the same dictionary
    // name; /a::/b gives /a and /b.
    if (!env.isEmpty())
        paths += QString::fromLocal8Bit(env).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    paths << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/local/share/hunspell")
          << QStringLiteral("/usr/share/myspell") << QStringLiteral("/usr/share/myspell/dicts");
    return paths;
}

bool HunspellSpellChecker::hasDictionary(const QString &language) const
{
    std::lock_guard lock(d->mutex);
    return d->dictionary(language) != nullptr;
}

// Looks for the files alone: nothing is opened or cached, so a yes here does not promise that
// hasDictionary can convert the encoding.
bool HunspellSpellChecker::findsDictionary(const QString &language) const
{
    std::lock_guard lock(d->mutex);
    return !d->findBase(language).isEmpty();
}

bool HunspellSpellChecker::hasOpenDictionary() const
{
    std::lock_guard lock(d->mutex);
    for (const std::shared_ptr<Dictionary> &dictionary : std::as_const(d->dictionaries)) {
        if (dictionary)
            return true;
    }
    return false;
}

bool HunspellSpellChecker::isReady(const QString &language) const
{
    // Busy means a dictionary is being read (or another thread checks): not ready, rather than
    // holding up the caller's thread.
    std::unique_lock lock(d->mutex, std::try_to_lock);
    // The lock is tested first, since the cache may be read only while it is held. A remembered
    // null counts as ready too: the answer is known, even if it is that there is no dictionary.
    return lock.owns_lock() && d->dictionaries.contains(language);
}

// Returns at once. The task shares ownership of the private data, so the checker may be destroyed
// meanwhile. The callback runs whether or not a dictionary was found, but is dropped when context
// is null or has been deleted by then.
void HunspellSpellChecker::prepare(const QString &language, QObject *context, std::function<void()> ready) const
{
    const QPointer<QObject> receiver(context);
    (void)QtConcurrent::run(&backgroundPool(), [d = d, language, receiver, ready = std::move(ready)] {
        {
            std::lock_guard lock(d->mutex);
            d->dictionary(language);
        }
        // Posted to the application object, which outlives any receiver: `context` may be gone
        // by now, and is looked at only on the main thread.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [receiver, ready] {
                    if (receiver && ready)
                        ready();
                },
                Qt::QueuedConnection);
        }
    });
}

void HunspellSpellChecker::releaseDictionaries() const
{
    QHash<QString, std::shared_ptr<Dictionary>> closing;
    {
        std::lock_guard lock(d->mutex);
        // Only the swap needs the lock; the tables are freed outside it so that other threads are
        // not held up. A later check reads its dictionary afresh.
        closing.swap(d->dictionaries);
    }
    qsizetype open = 0;
    for (const std::shared_ptr<Dictionary> &dictionary : std::as_const(closing))
        open += dictionary ? 1 : 0;
    // Must come before the trim below: memory still in use cannot be handed back. When the cache
    // held nothing but nulls there is nothing to trim.
    closing.clear();
    if (open == 0)
        return;
    // Hunspell's word tables are many small blocks: without a trim they stay in the heap. The
    // word breaking read ICU's data, and the checks ran Hunspell's own code.
    (void)releaseMappedPages({QByteArrayLiteral("libhunspell")});
    returnMemoryAfterUse();
    qCInfo(lcHunspell).noquote() << "dictionaries_released count=" + QString::number(open);
}

// Without a dictionary nothing can be called wrong, so the answer is true. It stops at the first
// bad word, and unlike misspelledRanges it also puts segments without letters to Hunspell.
bool HunspellSpellChecker::hasNoMisspelling(const QString &text, const QString &language) const
{
    std::lock_guard lock(d->mutex);
    const std::shared_ptr<Dictionary> dict = d->dictionary(language);
    if (!dict)
        return true;
    for (const unicode::WordSpan &span : unicode::wordSegments(text)) {
        const QString word = text.mid(span.start, span.end - span.start);
        if (!d->spells(*dict, word))
            return false;
    }
    return true;
}

QList<std::pair<qsizetype, qsizetype>> HunspellSpellChecker::misspelledRanges(const QString &text, const QString &language) const
{
    QList<std::pair<qsizetype, qsizetype>> out;
    std::lock_guard lock(d->mutex);
    const std::shared_ptr<Dictionary> dict = d->dictionary(language);
    if (!dict)
        return out;
    for (const unicode::WordSpan &span : unicode::wordSegments(text)) {
        const QString word = text.mid(span.start, span.end - span.start);
        bool hasLetter = false;
        for (QChar c : word)
            hasLetter = hasLetter || c.isLetter();
        // The pair is start and length, not start and end: a word from 4 to 9 gives 4 and 5.
        // Segments without a letter, such as 2024, are passed over.
        if (hasLetter && !d->spells(*dict, word))
            out.append({span.start, span.end - span.start});
    }
    return out;
}

// Suggestions keep Hunspell's order. The list is empty when there is no dictionary, when the word
// does not fit its encoding, or when Hunspell has none to offer.
QStringList HunspellSpellChecker::guesses(const QString &word, const QString &language) const
{
    std::lock_guard lock(d->mutex);
    const std::shared_ptr<Dictionary> dict = d->dictionary(language);
    if (!dict)
        return {};
    const std::optional<std::string> encoded = d->encode(*dict, word);
    if (!encoded)
        return {};
    QStringList out;
    for (const std::string &s : dict->hunspell->suggest(*encoded))
        out.append(d->decode(*dict, s));
    return out;
}

} // namespace qh

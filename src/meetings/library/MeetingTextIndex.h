#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace qh {

// The in-memory full-text index over every meeting of the library: titles, AI notes and
// transcript utterances, ranked with BM25 (k1 1.2, b 0.75) times a weight for the kind of text.
// A value: copies share their tables until one is written. The index and all its copies belong
// to one thread at a time (the library index's executor); the term pool they share is not locked.
class MeetingTextIndex {
public:
    enum class Kind { Title, Notes, Transcript };
    static QString kindName(Kind kind);
    static double kindWeight(Kind kind);

    struct Document {
        Kind kind = Kind::Transcript;
        std::optional<QString> utteranceID;
        QString text;
        bool operator==(const Document &) const = default;
    };
    struct Hit {
        QUuid meetingID;
        Document document;
        double score = 0;
        bool operator==(const Hit &) const = default;
    };

    MeetingTextIndex();

    void replace(const QUuid &meeting, std::vector<Document> documents);
    void remove(const QUuid &meeting);

    // Question search: any query term of three or more characters may match.
    std::vector<Hit> search(QStringView query, int limit) const;
    // As-you-type search: every term must match, the last one as the beginning of a word.
    std::vector<Hit> prefixSearch(QStringView query, int limit) const;
    // The part of `text` to show for a hit: `length` characters around the first query match.
    static QString snippet(const QString &text, const QString &query, int length);

    // Folded (case, accents, width) terms of a text, in order, repeats included.
    static QStringList terms(QStringView text);

    qint64 documentCount() const { return m_documentCount; }
    qint64 totalLength() const { return m_totalLength; }
    bool contains(const QUuid &meeting) const { return m_tables.contains(meeting); }
    qsizetype meetingCount() const { return m_tables.size(); }

    struct Table;
    struct TermPool;

private:
    std::vector<Hit> rank(const QStringList &terms, const std::optional<QString> &prefix, bool requireAll, int limit) const;

    std::shared_ptr<TermPool> m_pool;
    QHash<QUuid, std::shared_ptr<const Table>> m_tables;
    qint64 m_documentCount = 0;
    qint64 m_totalLength = 0;
};

} // namespace qh

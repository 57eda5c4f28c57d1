#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace qh {

// A server-sent event stream read line by line: "event:" names the event, "data:" lines are
// joined with line feeds, a blank line completes the event, lines starting with ":" are comments
// (keep-alives). Bytes may arrive split anywhere. Shared by every client of the AI service's
// streamed endpoints (meeting notes, questions, scratchpad transforms).
class EventStreamParser {
public:
    struct Event {
        QString name = QStringLiteral("message");
        QByteArray data;
        bool operator==(const Event &) const = default;
    };

    // The bytes one event may take, line feeds not counted.
    static constexpr qsizetype defaultLimit = 4 * 1024 * 1024;

    explicit EventStreamParser(qsizetype limit = defaultLimit) : m_limit(limit) {}

    // The events completed by these bytes. Only a line feed ends a line (a carriage return right
    // before it is dropped); a blank line completes an event when it had a "data" line. Fails
    // ("event_too_large") once an event grows past the limit, and then for good.
    Result<QList<Event>> feed(QByteArrayView bytes);
    // Completes a last event whose closing blank line (or last line feed) never came.
    Result<QList<Event>> finish();

private:
    void line(QList<Event> &events);

    qsizetype m_limit;
    QByteArray m_line;
    QByteArray m_name;
    QByteArray m_data;
    bool m_hasData = false;
    qsizetype m_eventBytes = 0;
    bool m_failed = false;
};

} // namespace qh

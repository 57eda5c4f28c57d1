/*
 * Reads calendar events from .ics files with libical and turns them into occurrences within a time
 * window. A file is first cut into the raw text of its events, and an event is parsed when a read
 * may need it. Both reads go through `forEachFile`, which takes files from a cache kept by path
 * and refreshed when the modification time or size differs; the mutex guards that cache. Watching
 * is separate: it starts with `observeChanges`, and a change there just notifies, leaving the next
 * read to find the changed file.
 */
#include "meetings/calendar/IcalCalendarStore.h"

#include <QColor>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QLoggingCategory>

#include <libical/ical.h>

#include <map>
#include <mutex>

Q_LOGGING_CATEGORY(lcIcal, "quillhaven.meetings.calendar.ical")

namespace qh {

namespace {

// Freeing a component frees its children too, so an event added to a calendar goes with that
// calendar.
struct ComponentDeleter {
    void operator()(icalcomponent *c) const
    {
        if (c)
            icalcomponent_free(c);
    }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// What a read needs of an event without looking through its properties again.
struct IndexedEvent {
    // Borrowed from the file's calendar, and valid until that calendar is reset.
    icalcomponent *event = nullptr;
    QString uid;
    bool repeats = false;  // RRULE or RDATE
    bool detached = false; // RECURRENCE-ID
    QDateTime start;       // single events and detached occurrences
    QDateTime end;
};

// One VEVENT of a file, parsed only when a read may need it: its text, and what a quick look at
// its lines tells (the dates of DTSTART and DTEND, whether it repeats).
struct Block {
    // Unfolded text from BEGIN:VEVENT to END:VEVENT, kept so that parsing can wait.
    QByteArray text;
    QString uid;
    bool repeats = false;  // RRULE or RDATE
    bool detached = false; // RECURRENCE-ID
    bool bounded = false;  // first and last are known
    // Days as written in the file, with no time zone applied. `mayOverlap` allows for the
    // difference.
    QDate first, last;
    std::optional<IndexedEvent> event;
    // Parsing was tried and gave nothing usable. The block is then passed over until the file
    // changes.
    bool failed = false;
};

// A file, kept until it changes: a calendar of everything but its events (time zones, the
// calendar's own properties), to which its events are added as they are parsed.
struct ParsedFile {
    // Compared with the file on disk, together with `size`, to decide whether the parsed contents
    // still stand.
    QDateTime modified;
    qint64 size = -1;
    // Owns the parsed events as well, so the pointers in `blocks` must be dropped before or with
    // it.
    Component calendar;
    std::vector<Block> blocks;
    QHash<QString, QSet<qint64>> replaced; // by series: the start times its detached occurrences replace
};

// Stops at the first parameter or value: "DTSTART;TZID=Europe/Paris:20260302T090000" gives
// "DTSTART". A line with neither mark is returned whole.
QByteArrayView propertyName(QByteArrayView line)
{
    qsizetype end = 0;
    while (end < line.size() && line[end] != ';' && line[end] != ':')
        ++end;
    return line.first(end);
}

bool is(QByteArrayView name, const char *wanted)
{
    return name.compare(QByteArrayView(wanted), Qt::CaseInsensitive) == 0;
}

// Cuts at the first colon, so "UID:abc:1" gives "abc:1". A line without a colon gives an empty
// view.
QByteArrayView valueOf(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    return colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
}

// The date of a DTSTART or DTEND value ("20260302T090000", "20260302").
QDate dateOfValue(QByteArrayView line)
{
    // The last colon is used because a quoted parameter may hold colons, while a date value has
    // none.
    const qsizetype colon = line.lastIndexOf(':');
    if (colon < 0 || line.size() - colon - 1 < 8)
        return {};
    // For "20260302T090000" the digits give year 2026, month 3 and day 2. A malformed or
    // impossible date gives an invalid QDate, which leaves the block unbounded and so sure to be
    // parsed.
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        const char c = line[colon + 1 + i];
        if (c < '0' || c > '9')
            return {};
        digits[i] = c - '0';
    }
    return QDate(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3], digits[4] * 10 + digits[5],
                 digits[6] * 10 + digits[7]);
}

// Calls `visit` with every line of unfolded text, without its line break.
template<typename Visit>
void forEachLine(QByteArrayView text, Visit visit)
{
    // The visitor also gets the offsets of the line's start and of its line break, so that a
    // caller can cut a run of lines from the original text. A last line without a break ends at
    // the text's size.
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        visit(line, start, end);
        start = end + 1;
    }
}

// Joins continuation lines (a line break followed by a space or tab) in one pass.
QByteArray unfold(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    const char *p = bytes.constData();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Skips three characters, two here and one by the loop: "SUM\r\n MARY:x" becomes
        // "SUMMARY:x".
        if (p[i] == '\r' && i + 2 < n && p[i + 1] == '\n' && (p[i + 2] == ' ' || p[i + 2] == '\t')) {
            i += 2;
            continue;
        }
        // The same for files written with bare newlines, where two characters are skipped.
        if (p[i] == '\n' && i + 1 < n && (p[i + 1] == ' ' || p[i + 1] == '\t')) {
            i += 1;
            continue;
        }
        out += p[i];
    }
    return out;
}

// A quick look at an event's own lines (not those of its alarms).
void describeBlock(Block &block)
{
    // BEGIN:VEVENT raises the depth to 1 and a nested alarm to 2, so an alarm's own DURATION is
    // not taken for the event's.
    int depth = 0;
    bool hasEnd = false, hasDuration = false;
    forEachLine(QByteArrayView(block.text), [&](QByteArrayView line, qsizetype, qsizetype) {
        const QByteArrayView name = propertyName(line);
        if (is(name, "BEGIN")) {
            ++depth;
            return;
        }
        if (is(name, "END")) {
            --depth;
            return;
        }
        if (depth != 1)
            return;
        if (is(name, "UID"))
            block.uid = QString::fromUtf8(valueOf(line));
        else if (is(name, "RRULE") || is(name, "RDATE"))
            block.repeats = true;
        else if (is(name, "RECURRENCE-ID"))
            block.detached = true;
        else if (is(name, "DTSTART"))
            block.first = dateOfValue(line);
        else if (is(name, "DTEND")) {
            block.last = dateOfValue(line);
            hasEnd = true;
        } else if (is(name, "DURATION"))
            hasDuration = true;
    });
    // With neither an end nor a duration the event is taken to lie on its first day. A duration is
    // not worked out here: it leaves the block unbounded, and the full parse settles the end.
    if (!hasEnd && !hasDuration)
        block.last = block.first;
    block.bounded = block.first.isValid() && block.last.isValid() && !hasDuration;
}

struct Occurrence {
    QDateTime start;
    QDateTime end;
};

// Makes an empty property the same as a missing one, so callers have a single case to handle.
std::optional<QString> text(const char *s)
{
    if (!s || !*s)
        return std::nullopt;
    return QString::fromUtf8(s);
}

QDateTime fromTimeT(time_t t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(t), Qt::UTC);
}

// A date-time of an event in its own zone (TZID), in UTC, or floating in `floating`.
QDateTime instant(const icaltimetype &t, const QTimeZone &floating)
{
    if (icaltime_is_null_time(t))
        return {};
    // Dates are tested first because they carry no time of day: an all-day event begins at
    // midnight in the floating zone, whatever zone the user's computer is in.
    if (t.is_date)
        return QDateTime(QDate(t.year, t.month, t.day), QTime(0, 0), floating);
    if (icaltime_is_utc(t))
        return fromTimeT(icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone()));
    // The zone pointer is set when libical could match the TZID, which is why events are added to
    // their calendar before their times are read.
    if (t.zone)
        return fromTimeT(icaltime_as_timet_with_zone(t, t.zone));
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), floating);
}

// The spans of a repeating event come back as if floating times were UTC: read them again
// as wall times of the floating zone.
QDateTime spanInstant(time_t t, const icaltimetype &dtstart, const QTimeZone &floating)
{
    // With Europe/Paris as the floating zone, a floating 09:00 comes back as 09:00 UTC. Its date
    // and time are kept and placed in Paris, which in winter is 08:00 UTC. Times with a zone of
    // their own are already right.
    const QDateTime utc = fromTimeT(t);
    if (dtstart.is_date || (!dtstart.zone && !icaltime_is_utc(dtstart)))
        return QDateTime(utc.date(), utc.time(), floating);
    return utc;
}

icaltimetype toIcal(const QDateTime &instant)
{
    return icaltime_from_timet_with_zone(time_t(instant.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());
}

// Values without a counterpart, such as extension values, become Unknown.
ParticipantStatus statusOf(icalparameter_partstat s)
{
    switch (s) {
    case ICAL_PARTSTAT_NEEDSACTION: return ParticipantStatus::Pending;
    case ICAL_PARTSTAT_ACCEPTED: return ParticipantStatus::Accepted;
    case ICAL_PARTSTAT_DECLINED: return ParticipantStatus::Declined;
    case ICAL_PARTSTAT_TENTATIVE: return ParticipantStatus::Tentative;
    case ICAL_PARTSTAT_DELEGATED: return ParticipantStatus::Delegated;
    case ICAL_PARTSTAT_COMPLETED: return ParticipantStatus::Completed;
    case ICAL_PARTSTAT_INPROCESS: return ParticipantStatus::InProcess;
    default: return ParticipantStatus::Unknown;
    }
}

CalendarParticipant::Type typeOf(icalparameter_cutype t)
{
    switch (t) {
    case ICAL_CUTYPE_INDIVIDUAL: return CalendarParticipant::Type::Person;
    case ICAL_CUTYPE_GROUP: return CalendarParticipant::Type::Group;
    case ICAL_CUTYPE_ROOM: return CalendarParticipant::Type::Room;
    case ICAL_CUTYPE_RESOURCE: return CalendarParticipant::Type::Resource;
    default: return CalendarParticipant::Type::Unknown;
    }
}

// Takes the first of the two colour properties that Qt can read. One with an unreadable value is
// passed over and the search goes on.
std::optional<MeetingCalendarColor> colorOf(icalcomponent *calendar)
{
    for (icalproperty *p = icalcomponent_get_first_property(calendar, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(calendar, ICAL_ANY_PROPERTY)) {
        const char *name = icalproperty_get_property_name(p);
        if (!name || (qstrcmp(name, "COLOR") != 0 && qstrcmp(name, "X-APPLE-CALENDAR-COLOR") != 0))
            continue;
        // Qt reads nine characters as "#AARRGGBB", with the alpha first. "#FF8800CC" is therefore
        // cut to "#FF8800" before it is parsed.
        const QString value = QString::fromUtf8(icalproperty_get_value_as_string(p)).trimmed();
        // "#RRGGBBAA" as some calendars write it: the alpha is not part of the colour.
        const QColor color(value.size() == 9 && value.startsWith(u'#') ? value.left(7) : value);
        if (color.isValid())
            return MeetingCalendarColor{color.redF(), color.greenF(), color.blueF()};
    }
    return std::nullopt;
}

} // namespace

struct IcalCalendarStore::Private {
    std::function<QStringList()> addresses;
    // The zone given to times that name none, and to all-day dates.
    QTimeZone floating;
    std::mutex mutex; // the parsed files: reads run on one executor, but stay safe from any thread
    std::map<QString, ParsedFile> files;

    // The .ics files of a source: the file itself, or those below a folder.
    static QStringList filesOf(const QString &source)
    {
        // A file chosen directly is taken whatever its extension; the "*.ics" filter applies to
        // folders.
        const QFileInfo info(source);
        if (info.isFile())
            return {info.absoluteFilePath()};
        QStringList out;
        if (!info.isDir())
            return out;
        QDirIterator it(info.absoluteFilePath(), {QStringLiteral("*.ics")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext())
            out << it.next();
        // Directory order is not defined, so sorting keeps the order of results, and the first
        // match of `item`, the same from read to read.
        out.sort();
        return out;
    }

    // Gives the cached file, or reads it again when it changed. Null means it could not be read or
    // holds no calendar; as `calendar` is then empty, the next read tries again. The caller must
    // hold the mutex.
    ParsedFile *parsed(const QString &path)
    {
        const QFileInfo info(path);
        ParsedFile &entry = files[path];
        if (entry.calendar && entry.modified == info.lastModified() && entry.size == info.size())
            return &entry;
        // The blocks go first because they point into the calendar that is reset below.
        entry.blocks.clear();
        entry.replaced.clear();
        entry.calendar.reset();
        // Taken from the same look at the file as the comparison above, before its contents are
        // read.
        entry.modified = info.lastModified();
        entry.size = info.size();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcIcal) << "calendar_unreadable" << path;
            return nullptr;
        }
        // Set the events apart: only those a read may need are ever parsed, which keeps a large
        // calendar quick to read again after it changed.
        const QByteArray bytes = unfold(file.readAll());
        // Collects the lines outside events, which are then parsed as a calendar without events.
        QByteArray header;
        header.reserve(4096);
        int depth = 0;
        qsizetype eventStart = 0;
        forEachLine(QByteArrayView(bytes), [&](QByteArrayView line, qsizetype start, qsizetype end) {
            if (line.isEmpty())
                return;
            const QByteArrayView name = propertyName(line);
            const bool begins = is(name, "BEGIN"), ends = is(name, "END");
            // The depth counts nesting inside an event. BEGIN lines of the calendar and its time
            // zones leave it at 0 and go to the header.
            if (depth == 0 && begins && valueOf(line).trimmed().compare(QByteArrayView("VEVENT"), Qt::CaseInsensitive) == 0) {
                depth = 1;
                eventStart = start;
                return;
            }
            if (depth > 0) {
                if (begins)
                    ++depth;
                else if (ends && --depth == 0) {
                    // The END that brings the depth back to 0 closes the event itself, not an
                    // alarm within it.
                    Block block;
                    // Adding one to `end` takes in the line break. The minimum covers a file whose
                    // last line has none.
                    block.text = bytes.mid(eventStart, qMin(end + 1, bytes.size()) - eventStart);
                    describeBlock(block);
                    entry.blocks.push_back(std::move(block));
                }
                return;
            }
            // The line break was taken off by `forEachLine`, so one is put back for the parser.
            header.append(line.data(), line.size());
            header.append("\r\n", 2);
        });
        icalcomponent *root = icalparser_parse_string(header.constData());
        if (root && icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
            // Several calendars in one file: keep the first.
            icalcomponent *first = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
            if (first) {
                // Detached before the root is freed, otherwise it would be freed along with it.
                icalcomponent_remove_component(root, first);
                icalcomponent_free(root);
                root = first;
            }
        }
        if (!root || icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
            qCWarning(lcIcal) << "calendar_malformed" << path;
            if (root)
                icalcomponent_free(root);
            // Events without a calendar to hold them cannot be parsed, so none are kept.
            entry.blocks.clear();
            return nullptr;
        }
        // The calendar must be in place before the loop below, because `ensureParsed` adds events
        // to it.
        entry.calendar.reset(root);
        // Moved occurrences are needed to expand any series.
        for (Block &block : entry.blocks)
            if (block.detached)
                ensureParsed(entry, block);
        return &entry;
    }

    // Parses an event into the file's calendar, where its TZIDs find their time zones.
    void ensureParsed(ParsedFile &file, Block &block) const
    {
        // A block is parsed at most once, whether that succeeds or not, so this can be called
        // freely before a read.
        if (block.event || block.failed)
            return;
        icalcomponent *e = icalparser_parse_string(block.text.constData());
        if (!e || icalcomponent_isa(e) != ICAL_VEVENT_COMPONENT) {
            if (e)
                icalcomponent_free(e);
            block.failed = true;
            return;
        }
        // The calendar owns the event from here on. The dates below are read after this step,
        // since libical looks up time zones through the parent.
        icalcomponent_add_component(file.calendar.get(), e);
        IndexedEvent ix;
        ix.event = e;
        ix.uid = QString::fromUtf8(icalcomponent_get_uid(e));
        ix.repeats = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY)
                     || icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY);
        ix.detached = icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY);
        const icaltimetype dtstart = icalcomponent_get_dtstart(e);
        // An event without a start has no place in time. Its component stays in the calendar and
        // is freed with it.
        if (icaltime_is_null_time(dtstart)) {
            block.failed = true;
            return;
        }
        // If a weekly 09:00 meeting is moved to 10:00 on 9 March, its RECURRENCE-ID says 9 March
        // 09:00. That original time is recorded under the series' UID, and `occurrences` leaves it
        // out of the expansion.
        if (ix.detached) {
            const QDateTime at = instant(icalcomponent_get_recurrenceid(e), floating);
            if (at.isValid())
                file.replaced[ix.uid].insert(at.toSecsSinceEpoch());
        }
        // A series gets no start or end here, because `occurrences` works them out for each
        // repetition.
        if (!ix.repeats || ix.detached) {
            ix.start = instant(dtstart, floating);
            ix.end = instant(icalcomponent_get_dtend(e), floating);
            // An end that is missing or lies before the start is replaced: an all-day event lasts
            // one day, a timed one has no length.
            if (!ix.end.isValid() || ix.end < ix.start)
                ix.end = dtstart.is_date ? ix.start.addDays(1) : ix.start;
        }
        block.event = std::move(ix);
    }

    // Whether an event may have an occurrence in [from, to); two days of margin cover every zone.
    static bool mayOverlap(const Block &block, const QDateTime &from, const QDateTime &to)
    {
        // A series may reach the window from far before it, and an unbounded block has no dates to
        // compare, so these go on to the exact test.
        if (block.repeats || block.detached || !block.bounded)
            return true;
        // For a window from 10 to 11 March in UTC, an event whose last day is 8 March is still
        // parsed, while one that ended on 7 March is skipped.
        return block.last >= from.toUTC().date().addDays(-2) && block.first <= to.toUTC().date().addDays(2);
    }

    // Trimmed and in lower case, to match the lower-case attendee addresses in `describe`. The
    // setting is asked again at each read, so a change takes effect without reading the files
    // again.
    QSet<QString> ownAddresses() const
    {
        QSet<QString> out;
        if (addresses)
            for (const QString &a : addresses())
                if (!a.trimmed().isEmpty())
                    out.insert(a.trimmed().toLower());
        return out;
    }

    // What an event says, for every occurrence of it.
    CalendarItem describe(icalcomponent *event, icalcomponent *calendar, const QString &calendarID, const QSet<QString> &me) const
    {
        // Start and end are left empty here. The callers fill them in, as they differ between
        // occurrences.
        CalendarItem item;
        const auto uid = text(icalcomponent_get_uid(event));
        item.identifier = uid.value_or(QString());
        item.externalIdentifier = uid;
        item.calendarIdentifier = calendarID;
        item.title = text(icalcomponent_get_summary(event));
        item.location = text(icalcomponent_get_location(event));
        item.notes = text(icalcomponent_get_description(event));
        item.cancelled = icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED;
        // A DTSTART that is a date without a time marks an all-day event.
        item.allDay = icalcomponent_get_dtstart(event).is_date;
        item.hasRecurrenceRules = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) != nullptr;
        item.isDetached = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
        if (icalproperty *url = icalcomponent_get_first_property(event, ICAL_URL_PROPERTY))
            if (const auto s = text(icalproperty_get_url(url)))
                item.url = QUrl(*s, QUrl::StrictMode);
        if (icalproperty *organizer = icalcomponent_get_first_property(event, ICAL_ORGANIZER_PROPERTY))
            item.organizer = text(icalproperty_get_organizer(organizer));
        // The list is set only when there is an attendee, so that its absence can be told from an
        // empty list.
        if (icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY)) {
            QList<CalendarParticipant> attendees;
            for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); p;
                 p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
                CalendarParticipant a;
                a.address = QString::fromUtf8(icalproperty_get_attendee(p));
                if (icalparameter *cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER))
                    a.name = text(icalparameter_get_cn(cn));
                // Without PARTSTAT an attendee has not answered yet.
                a.status = ParticipantStatus::Pending;
                if (icalparameter *ps = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER))
                    a.status = statusOf(icalparameter_get_partstat(ps));
                if (icalparameter *cu = icalproperty_get_first_parameter(p, ICAL_CUTYPE_PARAMETER))
                    a.type = typeOf(icalparameter_get_cutype(cu));
                const QString address = a.address.toLower();
                // The prefix "mailto:" has seven characters, and what follows is looked up among
                // the user's addresses. An attendee written in another form is not recognised as
                // the user.
                a.isCurrentUser = address.startsWith(QLatin1String("mailto:")) && me.contains(address.mid(7));
                attendees << a;
            }
            item.attendees = attendees;
        }
        item.calendarColor = colorOf(calendar);
        return item;
    }

    // The occurrences of one event overlapping [from, to): the event itself, or the repetitions
    // of a series except those replaced by an occurrence of their own.
    QList<Occurrence> occurrences(const IndexedEvent &ix, const QDateTime &from, const QDateTime &to,
                                  const QSet<qint64> &replaced) const
    {
        QList<Occurrence> out;
        // A detached occurrence stands for a single date even if it carries a rule of its own.
        if (!ix.repeats || ix.detached) {
            // The window includes its start and excludes its end. For 09:00 to 10:00, an event
            // from 08:00 to 09:00 is outside, but one without length at 09:00 is inside.
            const bool overlaps = ix.end > ix.start ? (ix.start < to && ix.end > from) : (ix.start >= from && ix.start < to);
            if (overlaps)
                out << Occurrence{ix.start, ix.end};
            return out;
        }
        icalcomponent *event = ix.event;
        const icaltimetype dtstart = icalcomponent_get_dtstart(event);
        // libical takes a plain function and a data pointer, so the lambda can capture nothing and
        // finds what it needs here. It is used during the call below, while these locals still
        // exist.
        struct Context {
            const IcalCalendarStore::Private *self;
            icaltimetype dtstart;
            const QSet<qint64> *replaced;
            QList<Occurrence> *out;
            QDateTime from, to;
        } context{this, dtstart, &replaced, &out, from, to};
        // Widen the window by a day so that floating and all-day times, which libical reads as
        // UTC, are not cut off before they are read in their own zone.
        icalcomponent_foreach_recurrence(event, toIcal(from.addDays(-1)), toIcal(to.addDays(1)),
                                         [](icalcomponent *, icaltime_span *span, void *data) {
                                             auto *c = static_cast<Context *>(data);
                                             const QDateTime start = spanInstant(span->start, c->dtstart, c->self->floating);
                                             const QDateTime end = spanInstant(span->end, c->dtstart, c->self->floating);
                                             // Compared after the time was read in its own zone,
                                             // the same way the replaced times were recorded;
                                             // otherwise floating series would not match.
                                             if (c->replaced->contains(start.toSecsSinceEpoch()))
                                                 return;
                                             // The expansion covered a day more on both sides, so
                                             // the true window is applied here.
                                             const bool overlaps = end > start ? (start < c->to && end > c->from)
                                                                               : (start >= c->from && start < c->to);
                                             if (overlaps)
                                                 c->out->append(Occurrence{start, end});
                                         },
                                         &context);
        return out;
    }

    // Visits files in the order of the sources, then by path, passing over those that could not be
    // read. The mutex must be held, as the cache may be refreshed on the way.
    template<typename Visit>
    void forEachFile(const QStringList &sources, Visit visit)
    {
        for (const QString &source : sources) {
            for (const QString &path : filesOf(source)) {
                if (ParsedFile *file = parsed(path))
                    visit(*file, source);
            }
        }
    }
};

// Nothing is read or watched yet. The two functions are asked at the time of use, so they follow
// the settings.
IcalCalendarStore::IcalCalendarStore(std::function<QStringList()> sources, std::function<QStringList()> addresses,
                                     QTimeZone floatingZone, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
    , m_sources(std::move(sources))
{
    d->addresses = std::move(addresses);
    d->floating = std::move(floatingZone);
}

IcalCalendarStore::~IcalCalendarStore() = default;

// One readable source is enough for full access, even if others are missing. Denied means that
// sources were chosen and none can be read. The cache is not used, so no lock is taken.
CalendarAccess IcalCalendarStore::access() const
{
    const QStringList sources = m_sources ? m_sources() : QStringList{};
    if (sources.isEmpty())
        return CalendarAccess::NotDetermined;
    for (const QString &source : sources) {
        const QFileInfo info(source);
        if (info.isReadable() && (info.isFile() || info.isDir()))
            return CalendarAccess::FullAccess;
    }
    return CalendarAccess::Denied;
}

QList<CalendarItem> IcalCalendarStore::events(const QDateTime &from, const QDateTime &to)
{
    // Held for the whole read, including the calls that fetch sources and addresses. Those
    // functions must not call back into the reads, because the mutex is not recursive.
    std::lock_guard lock(d->mutex);
    const QSet<QString> me = d->ownAddresses();
    QList<CalendarItem> items;
    d->forEachFile(m_sources ? m_sources() : QStringList{}, [&](ParsedFile &file, const QString &source) {
        for (Block &block : file.blocks) {
            // Decided from the quick look alone, so events far from the window stay unparsed.
            if (!Private::mayOverlap(block, from, to))
                continue;
            d->ensureParsed(file, block);
            if (!block.event)
                continue;
            const IndexedEvent &ix = *block.event;
            // A series with no moved occurrences gets an empty set.
            const auto occurrences = d->occurrences(ix, from, to, file.replaced.value(ix.uid));
            if (occurrences.isEmpty())
                continue;
            // Described once, after at least one occurrence is known to fall in the window, then
            // copied for each of them.
            const CalendarItem base = d->describe(ix.event, file.calendar.get(), source, me);
            for (const Occurrence &o : occurrences) {
                CalendarItem item = base;
                item.start = o.start;
                item.end = o.end;
                items << item;
            }
        }
    });
    return items;
}

std::optional<CalendarItem> IcalCalendarStore::item(const QString &identifier)
{
    std::lock_guard lock(d->mutex);
    const QSet<QString> me = d->ownAddresses();
    std::optional<CalendarItem> found;
    d->forEachFile(m_sources ? m_sources() : QStringList{}, [&](ParsedFile &file, const QString &source) {
        // The walk over the files cannot be stopped early, so the remaining files are passed over
        // here.
        if (found)
            return;
        for (Block &block : file.blocks) {
            // The series itself, not one of its moved occurrences.
            if (block.uid != identifier || block.detached)
                continue;
            d->ensureParsed(file, block);
            if (!block.event)
                continue;
            const IndexedEvent &ix = *block.event;
            CalendarItem item = d->describe(ix.event, file.calendar.get(), source, me);
            // For a series these are the times of its first occurrence, as DTSTART and DTEND give
            // them, not those of the next one to come.
            item.start = instant(icalcomponent_get_dtstart(ix.event), d->floating);
            item.end = instant(icalcomponent_get_dtend(ix.event), d->floating);
            found = item;
            return;
        }
    });
    return found;
}

void IcalCalendarStore::observeChanges(std::function<void()> changed)
{
    m_changed = std::move(changed);
    // The watcher is made and connected once. A later call replaces the handler without causing a
    // second notice for the same change.
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        const auto onChange = [this] {
            // A file replaced by a rename is no longer watched: watch the new one.
            rewatch();
            if (m_changed)
                m_changed();
        };
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, onChange);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, onChange);
    }
    rewatch();
}

// Works out the paths that should be watched and applies the difference to the watcher. Before
// `observeChanges` there is no watcher, and this does nothing.
void IcalCalendarStore::rewatch()
{
    if (!m_watcher)
        return;
    QStringList paths;
    for (const QString &source : m_sources ? m_sources() : QStringList{}) {
        const QFileInfo info(source);
        if (!info.exists())
            continue;
        paths << info.absoluteFilePath();
        // The folder holding a chosen file tells when the file is replaced or comes back.
        paths << (info.isDir() ? info.absoluteFilePath() : info.absolutePath());
        // The watcher does not look below a folder by itself. Files are added so that edits are
        // noticed, and subfolders so that files appearing in them are.
        if (info.isDir()) {
            for (const QString &file : Private::filesOf(source))
                paths << file;
            QDirIterator dirs(info.absoluteFilePath(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (dirs.hasNext())
                paths << dirs.next();
        }
    }
    // A chosen folder is listed twice above, and several files may share one folder.
    paths.removeDuplicates();
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    // Paths that stay are left alone, so their watching is not interrupted.
    QStringList added, dropped;
    for (const QString &p : paths)
        if (!watched.contains(p))
            added << p;
    // A source the user removed is no longer watched.
    for (const QString &p : watched)
        if (!paths.contains(p))
            dropped << p;
    // Qt warns about an empty list, hence the tests.
    if (!dropped.isEmpty())
        m_watcher->removePaths(dropped);
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

void IcalCalendarStore::sourcesChanged()
{
    // The watched paths are brought up to date before the handler is told. Parsed files stay
    // cached, and the next read asks for the sources again.
    rewatch();
    if (m_changed)
        m_changed();
}

} // namespace qh

#include "moc_IcalCalendarStore.cpp"

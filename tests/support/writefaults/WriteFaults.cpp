/*
 * Drives write failures through a State block in a mapped file that the test shares with its child
 * processes and the preloaded interposer. relaunch() creates the file and restarts the executable
 * with the interposer loaded; the constructor then maps the same file. addRows() walks a road once
 * with the mode off and turns the recorded units into data rows. A row's unit can then be given to
 * arm(), after which fired() and refusedCount() tell what happened. Access after the setup goes
 * through one process-shared lock, and the methods that take it need a mapped state.
 */
#include "WriteFaults.h"

#include "WriteFaultsState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <QtGlobal>

#include <algorithm>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qh::test {

using writefaults::State;

namespace {

constexpr char kStateVariable[] = "QUILLHAVEN_WRITE_FAULTS";

class Locked {
public:
    explicit Locked(State *s)
        : m_state(s)
    {
        // EOWNERDEAD means a process died holding the lock, and that this caller now owns it.
        // Without the call to pthread_mutex_consistent, the unlock would leave the mutex unusable
        // for everyone.
        if (::pthread_mutex_lock(&m_state->lock) == EOWNERDEAD)
            ::pthread_mutex_consistent(&m_state->lock);
    }
    ~Locked() { ::pthread_mutex_unlock(&m_state->lock); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    State *m_state;
};

void copyText(char *to, size_t size, const QByteArray &text)
{
    // Clearing the whole field removes the tail of a longer earlier text and guarantees the
    // closing zero. Text that is too long is cut: ten bytes into a field of eight keep seven. The
    // size must be at least 1.
    std::memset(to, 0, size);
    std::memcpy(to, text.constData(), std::min<size_t>(size_t(text.size()), size - 1));
}

} // namespace

QString WriteFaults::Unit::name() const
{
    // Key "save write a" with ordinal 2 gives "save write a #2"; addRows() builds its row names on
    // this.
    return key + QStringLiteral(" #") + QString::number(ordinal);
}

bool WriteFaults::loaded()
{
    // Both halves are needed: the marker symbol shows that the library is in this process, the
    // variable that there is a state file to map.
    return ::dlsym(RTLD_DEFAULT, "quillhaven_write_faults_loaded") != nullptr
        && !qEnvironmentVariableIsEmpty(kStateVariable);
}

int WriteFaults::relaunch(const char *testName, int argc, char *argv[])
{
    // The state file lives as long as the run: the relaunched test removes it when it ends.
    QByteArray path = QDir::tempPath().toLocal8Bit() + "/quillhaven-write-faults-XXXXXX";
    // mkstemp writes the name it chose over the X's in path, and that name is what the variable
    // passes on below.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        qCritical("cannot make the write-fault state file");
        return 1;
    }
    // Growing the empty file fills it with zero bytes, so the fields not set below start at zero.
    // Touching a mapping beyond the file's end would raise SIGBUS.
    if (::ftruncate(fd, off_t(sizeof(State))) != 0) {
        ::close(fd);
        qCritical("cannot size the write-fault state file");
        return 1;
    }
    void *mapped = ::mmap(nullptr, sizeof(State), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) {
        qCritical("cannot map the write-fault state file");
        return 1;
    }
    auto *state = static_cast<State *>(mapped);
    // The mutex lies in the shared mapping, so it must be process-shared. Robust lets a survivor
    // take it over when its holder dies, which Locked relies on.
    pthread_mutexattr_t attributes;
    ::pthread_mutexattr_init(&attributes);
    ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(&state->lock, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
    state->magic = writefaults::kMagic;
    state->layoutVersion = writefaults::kLayoutVersion;
    state->firedUnit = -1;
    ::munmap(mapped, sizeof(State));

    ::setenv(kStateVariable, path.constData(), 1);
    // An earlier preload is kept behind ours: "b.so" becomes "ours.so:b.so", and the dynamic
    // linker searches the first one first.
    QByteArray preload = QUILLHAVEN_WRITE_FAULTS_PRELOAD;
    if (const QByteArray earlier = qgetenv("LD_PRELOAD"); !earlier.isEmpty())
        preload += ':' + earlier;
    ::setenv("LD_PRELOAD", preload.constData(), 1);
    const QByteArray self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toLocal8Bit();
    // The test name is inserted as the first argument, before those this run was given.
    std::vector<char *> args{argv[0], const_cast<char *>(testName)};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(self.constData(), args.data());
    qCritical("cannot run %s again under the write-fault interposer", self.constData());
    return 1;
}

WriteFaults::WriteFaults()
{
    const QByteArray path = qgetenv(kStateVariable);
    if (path.isEmpty())
        return;
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    void *mapped = ::mmap(nullptr, sizeof(State), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return;
    m_state = static_cast<State *>(mapped);
    // A state file laid out differently would have its fields read at wrong offsets, so it is
    // unmapped and the object stays without a state.
    if (m_state->magic != writefaults::kMagic || m_state->layoutVersion != writefaults::kLayoutVersion) {
        ::munmap(mapped, sizeof(State));
        m_state = nullptr;
    }
}

WriteFaults::~WriteFaults()
{
    if (!m_state)
        return;
    // Must come before the unmapping: children share the block and would otherwise still find it
    // armed.
    release();
    ::munmap(m_state, sizeof(State));
    // Children that still run keep their own mapping; the name is no longer needed.
    ::unlink(qgetenv(kStateVariable).constData());
}

void WriteFaults::setFolders(const QList<std::pair<QString, QString>> &labelledFolders)
{
    Q_ASSERT(labelledFolders.size() <= writefaults::kRoots);
    Locked lock(m_state);
    // Goes over all slots, so folders from an earlier call that the new list doesn't replace are
    // emptied. Label "data" with "/tmp/a/../b" is stored as "data=/tmp/b".
    for (int i = 0; i < writefaults::kRoots; ++i) {
        QByteArray root;
        if (i < labelledFolders.size()) {
            const auto &[label, folder] = labelledFolders.at(i);
            root = label.toUtf8() + '=' + QFile::encodeName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
        }
        copyText(m_state->roots[i], sizeof m_state->roots[i], root);
    }
}

QList<std::pair<QString, QString>> WriteFaults::folders() const
{
    Locked lock(m_state);
    QList<std::pair<QString, QString>> labelled;
    for (const auto &root : m_state->roots) {
        const QString text = QString::fromUtf8(root);
        // Splits at the first '=', so a path may contain one but a label may not. Empty slots have
        // none and are skipped.
        if (const qsizetype equals = text.indexOf(u'='); equals > 0)
            labelled.append({text.left(equals), text.mid(equals + 1)});
    }
    return labelled;
}

void WriteFaults::reset()
{
    // The folders stay. Old keys, units and trail entries are not erased, but the readers stop at
    // the counts, which are now zero.
    Locked lock(m_state);
    m_state->mode = writefaults::Off;
    m_state->error = 0;
    copyText(m_state->phase, sizeof m_state->phase, {});
    copyText(m_state->armedKey, sizeof m_state->armedKey, {});
    m_state->armedOrdinal = 0;
    m_state->firedUnit = -1;
    m_state->refused = 0;
    m_state->keyCount = 0;
    m_state->unitCount = 0;
    m_state->droppedUnits = 0;
    m_state->trailCount = 0;
    m_state->droppedTrail = 0;
}

void WriteFaults::setPhase(const QString &phase)
{
    Locked lock(m_state);
    copyText(m_state->phase, sizeof m_state->phase, phase.toUtf8());
}

void WriteFaults::arm(const Unit &unit, int error)
{
    // One lock covers all the fields, so no other holder of it sees a new key with an old ordinal.
    // The refused count is left alone; reset() is what clears it.
    Locked lock(m_state);
    copyText(m_state->armedKey, sizeof m_state->armedKey, unit.key.toUtf8());
    m_state->armedOrdinal = unit.ordinal;
    m_state->error = error;
    m_state->firedUnit = -1;
    m_state->mode = writefaults::Armed;
}

bool WriteFaults::fired() const
{
    Locked lock(m_state);
    // The refused count keeps this true after release() has turned the mode off.
    return m_state->mode == writefaults::Failing || m_state->refused > 0;
}

void WriteFaults::release()
{
    Locked lock(m_state);
    m_state->mode = writefaults::Off;
}

QList<WriteFaults::Unit> WriteFaults::units() const
{
    Locked lock(m_state);
    QList<Unit> units;
    units.reserve(qsizetype(m_state->unitCount));
    for (uint32_t i = 0; i < m_state->unitCount; ++i) {
        // A unit holds an index into the key table, so its text is looked up and copied while the
        // lock is held.
        const auto &u = m_state->units[i];
        units.append(Unit{QString::fromUtf8(m_state->keys[u.key].text), u.ordinal, u.pid, u.refused != 0});
    }
    return units;
}

QStringList WriteFaults::trail() const
{
    Locked lock(m_state);
    QStringList trail;
    for (uint32_t i = 0; i < m_state->trailCount; ++i)
        trail.append(QString::fromUtf8(m_state->trail[i]));
    if (m_state->droppedTrail > 0)
        qWarning("the trail is incomplete: %u syncs or renames did not fit the interposer's state", m_state->droppedTrail);
    return trail;
}

quint64 WriteFaults::refusedCount() const
{
    Locked lock(m_state);
    return m_state->refused;
}

quint32 WriteFaults::droppedCount() const
{
    Locked lock(m_state);
    return m_state->droppedUnits;
}

QList<WriteFaults::Unit> WriteFaults::addRows(const std::function<void()> &road, const QString &phase, Sampling sampling)
{
    m_rows = 0;
    QTest::addColumn<Unit>("unit");
    QTest::addColumn<int>("error");
    if (!isValid())
        return {};
    const std::optional<Share> share = shareFromEnvironment();
    // A share that cannot be read would quietly run no row, or all of them.
    if (!share)
        qFatal("QUILLHAVEN_TEST_SHARE=\"%s\" is not \"index/count\"",
               qPrintable(qEnvironmentVariable("QUILLHAVEN_TEST_SHARE")));
    reset();
    setPhase(phase);
    road();
    // Threads interleave their writes differently from run to run: within a phase the units are
    // named in the order of their keys, so that a row keeps its name (and its n).
    QList<Unit> walked = units();
    // Phases are ranked by first appearance, not by alphabet: if "save" was walked before "load",
    // its units stay first. The phase is read as the key's first word, so its name must hold no
    // space.
    QStringList phases;
    for (const Unit &unit : std::as_const(walked)) {
        const QString phase = unit.key.section(u' ', 0, 0);
        if (!phases.contains(phase))
            phases.append(phase);
    }
    std::stable_sort(walked.begin(), walked.end(), [&](const Unit &a, const Unit &b) {
        const auto pa = phases.indexOf(a.key.section(u' ', 0, 0));
        const auto pb = phases.indexOf(b.key.section(u' ', 0, 0));
        if (pa != pb)
            return pa < pb;
        if (a.key != b.key)
            return a.key < b.key;
        return a.ordinal < b.ordinal;
    });
    if (droppedCount() > 0)
        qWarning("the walk is incomplete: %u writes did not fit the interposer's state", droppedCount());
    if (qEnvironmentVariable("QUILLHAVEN_WRITE_WALK") == QLatin1String("every"))
        sampling = Sampling::Every;
    // The kind of a write, whatever the phase it came in: "op path".
    const auto kind = [](const Unit &unit) { return unit.key.section(u' ', 1); };
    // With KindsAndSpread, ENOSPC takes the first unit of each kind, so "write a" met in two
    // phases gives one row. EIO takes units 0, kSpread, 2 * kSpread and so on, whatever their
    // kind. Otherwise each unit gets both errors: 10 units make 20 rows before sharing.
    QSet<QString> kinds;
    for (const int error : {ENOSPC, EIO}) {
        for (qsizetype n = 0; n < walked.size(); ++n) {
            if (sampling == Sampling::KindsAndSpread) {
                const bool taken = error == ENOSPC ? !kinds.contains(kind(walked.at(n))) : n % kSpread == 0;
                if (error == ENOSPC)
                    kinds.insert(kind(walked.at(n)));
                if (!taken)
                    continue;
            }
            // Named by the unit alone: a road whose timing adds or drops a unit elsewhere keeps
            // the names of the others.
            const QString row = errorName(error) + u' ' + walked.at(n).name();
            // Filtered after the sampling, so that every share chooses from the same rows and a
            // given name falls into exactly one of them.
            if (shareOf(row, share->count) != share->index)
                continue;
            QTest::newRow(qPrintable(row)) << walked.at(n) << error;
            ++m_rows;
        }
    }
    // The full sorted walk, including units that got no row here; m_rows holds the number of rows
    // added.
    return walked;
}

std::optional<WriteFaults::Share> WriteFaults::shareFromEnvironment()
{
    // A variable that is set but empty goes on to parseShare(), which refuses it.
    if (!qEnvironmentVariableIsSet("QUILLHAVEN_TEST_SHARE"))
        return Share{};
    return parseShare(qEnvironmentVariable("QUILLHAVEN_TEST_SHARE"));
}

std::optional<WriteFaults::Share> WriteFaults::parseShare(const QString &text)
{
    const QStringList parts = text.split(u'/');
    if (parts.size() != 2)
        return std::nullopt;
    bool indexRead = false;
    bool countRead = false;
    const Share share{parts.at(0).toInt(&indexRead), parts.at(1).toInt(&countRead)};
    // Shares count from 1: "2/3" is read, while "0/3", "4/3" and "a/3" are refused.
    if (!indexRead || !countRead || share.count < 1 || share.index < 1 || share.index > share.count)
        return std::nullopt;
    return share;
}

int WriteFaults::shareOf(const QString &rowName, int count)
{
    // FNV-1a over the name: the same share in every process and with every Qt (qHash is seeded).
    uint32_t hash = 2166136261u;
    for (const char byte : rowName.toUtf8()) {
        hash ^= uint8_t(byte);
        hash *= 16777619u;
    }
    // The remainder plus one lies in 1..count, matching Share::index. An empty name keeps the odd
    // starting hash, so with count 2 it lands in share 2. A count below 1 is taken as 1.
    return int(hash % uint32_t(std::max(count, 1))) + 1;
}

QString WriteFaults::errorName(int error)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("ENOSPC");
    case EIO: return QStringLiteral("EIO");
    // Other errors appear in a row name as their number.
    default: return QString::number(error);
    }
}

} // namespace qh::test

// The write-fault interposer: a library loaded with LD_PRELOAD into a test and every process it
// starts (the audio compressor, the AI service), which sees each write the code makes to a file
// under the folders the test names (the data folder, the settings' folder), counts it as the test
// reads it (WriteFaults.h), and refuses it with the errno the test chose from the write it armed
// on, until the test releases it. A process without QUILLHAVEN_WRITE_FAULTS, or a file outside
// the folders, goes straight through. Built without the sanitizers: it is loaded into programs
// that have none (pactl, paplay) as well as into those that have them.
//
// What counts, each under "phase op path" (the path with the folder's label, UUIDs as "<id>" and
// the random name of a temporary file as "XXXXXX"):
//   create    an open for writing (or creating, truncating, an unnamed temporary file)
//   mkdir     a folder made
//   write     data written at or past a file's end (write, pwrite, writev, copy_file_range…)
//   patch     data written inside a file (a WAV header filled in at the end)
//   sync      fsync, fdatasync
//   truncate  ftruncate, truncate
//   allocate  fallocate, posix_fallocate
//   rename    a file moved to its place (the target's path)
//   link      a hard link made (a named temporary file given its name)
// Besides the walk, every sync of a descriptor on a file or folder under the folders (one opened
// only for reading too, as a folder is to sync it), every rename there and every advice to drop
// a file's cached pages is noted in order, for a test that checks what reached the disk before a
// file took its name (WriteFaults::trail).
// While refusing, statfs and statvfs of a folder that holds a counted folder (or lies in one)
// show no free space when the errno is ENOSPC: the code that waits for space sees a full disk.
#undef _FORTIFY_SOURCE

#include "WriteFaultsState.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

using namespace qh::test::writefaults;

namespace {

template<typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

#define QH_REAL(type, name) static const auto real = next<type>(name)

using OpenFn = int (*)(const char *, int, ...);
using OpenatFn = int (*)(int, const char *, int, ...);
using CloseFn = int (*)(int);

State *g_state = nullptr;
pthread_once_t g_once = PTHREAD_ONCE_INIT;

void mapState()
{
    const char *file = ::getenv("QUILLHAVEN_WRITE_FAULTS");
    if (!file || !*file)
        return;
    static const auto realOpen = next<OpenFn>("open");
    static const auto realClose = next<CloseFn>("close");
    const int fd = realOpen(file, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    void *mapped = ::mmap(nullptr, sizeof(State), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    realClose(fd);
    if (mapped == MAP_FAILED)
        return;
    auto *state = static_cast<State *>(mapped);
    if (state->magic != kMagic || state->layoutVersion != kLayoutVersion) {
        ::munmap(mapped, sizeof(State));
        return;
    }
    g_state = state;
}

State *state()
{
    ::pthread_once(&g_once, mapState);
    return g_state;
}

class Locked {
public:
    explicit Locked(State *s)
        : m_state(s)
    {
        if (::pthread_mutex_lock(&m_state->lock) == EOWNERDEAD)
            ::pthread_mutex_consistent(&m_state->lock);
    }
    ~Locked() { ::pthread_mutex_unlock(&m_state->lock); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    State *m_state;
};

// ---- paths -------------------------------------------------------------------------------------

// "/a//b/./c/../d" as "/a/b/d"; false when it does not fit.
bool normalise(const char *absolute, char *out, size_t size)
{
    size_t length = 0;
    const char *p = absolute;
    while (*p) {
        while (*p == '/')
            ++p;
        if (!*p)
            break;
        const char *end = p;
        while (*end && *end != '/')
            ++end;
        const size_t part = size_t(end - p);
        if (part == 1 && p[0] == '.') {
            // nothing
        } else if (part == 2 && p[0] == '.' && p[1] == '.') {
            while (length > 0 && out[length - 1] != '/')
                --length;
            if (length > 0)
                --length;
        } else {
            if (length + 1 + part + 1 > size)
                return false;
            out[length++] = '/';
            std::memcpy(out + length, p, part);
            length += part;
        }
        p = end;
    }
    if (length == 0) {
        if (size < 2)
            return false;
        out[length++] = '/';
    }
    out[length] = '\0';
    return true;
}

bool descriptorPath(int fd, char *out, size_t size)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, out, size - 1);
    if (n <= 0)
        return false;
    out[n] = '\0';
    return true;
}

// The absolute, normalised path that `path` names relative to `dirfd`.
bool absolutePath(int dirfd, const char *path, char *out, size_t size)
{
    if (!path || !*path)
        return false;
    char joined[PATH_MAX * 2];
    if (path[0] == '/') {
        if (std::strlen(path) >= sizeof joined)
            return false;
        std::strcpy(joined, path);
    } else {
        char base[PATH_MAX];
        if (dirfd == AT_FDCWD) {
            if (!::getcwd(base, sizeof base))
                return false;
        } else if (!descriptorPath(dirfd, base, sizeof base)) {
            return false;
        }
        if (std::snprintf(joined, sizeof joined, "%s/%s", base, path) >= int(sizeof joined))
            return false;
    }
    return normalise(joined, out, size);
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUuidAt(const char *p)
{
    for (int i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? p[i] != '-' : !isHex(p[i]))
            return false;
    }
    return true;
}

// UUIDs as "<id>"; with `temporary`, the six random characters that end the last name of a file
// made with O_EXCL (QTemporaryFile, QSaveFile) as "XXXXXX".
void stableName(const char *in, char *out, size_t size, bool temporary)
{
    size_t length = 0;
    for (const char *p = in; *p && length + 5 < size;) {
        if (std::strlen(p) >= 36 && isUuidAt(p)) {
            std::memcpy(out + length, "<id>", 4);
            length += 4;
            p += 36;
        } else {
            out[length++] = *p++;
        }
    }
    out[length] = '\0';
    if (!temporary)
        return;
    char *slash = std::strrchr(out, '/');
    char *dot = std::strrchr(slash ? slash : out, '.');
    if (dot && std::strlen(dot + 1) == 6) {
        bool random = true;
        for (const char *c = dot + 1; *c; ++c)
            random = random && ((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z'));
        if (random)
            std::memcpy(dot + 1, "XXXXXX", 6);
    }
}

// Whether `absolute` lies in a counted folder; its name for keys in `named`. Under the lock.
bool counted(const State &s, const char *absolute, char *named, size_t size, bool temporary)
{
    for (const auto &root : s.roots) {
        const char *equals = std::strchr(root, '=');
        if (!equals)
            continue;
        const char *folder = equals + 1;
        const size_t folderLength = std::strlen(folder);
        if (folderLength == 0 || std::strncmp(absolute, folder, folderLength) != 0)
            continue;
        const char *rest = absolute + folderLength;
        if (*rest != '\0' && *rest != '/')
            continue;
        char raw[kPathBytes];
        const int labelLength = int(equals - root);
        if (std::snprintf(raw, sizeof raw, "%.*s%s", labelLength, root, rest) >= int(sizeof raw))
            return false;
        stableName(raw, named, size, temporary);
        return true;
    }
    return false;
}

// Whether a refused ENOSPC should show on `absolute`'s file system: it holds a counted folder or
// lies in one. Under the lock.
bool onCountedDisk(const State &s, const char *absolute)
{
    const size_t length = std::strlen(absolute);
    for (const auto &root : s.roots) {
        const char *equals = std::strchr(root, '=');
        if (!equals)
            continue;
        const char *folder = equals + 1;
        const size_t folderLength = std::strlen(folder);
        if (folderLength == 0)
            continue;
        const bool holds = std::strncmp(folder, absolute, length) == 0
            && (length == 1 || folder[length] == '\0' || folder[length] == '/');
        const bool inside = std::strncmp(absolute, folder, folderLength) == 0
            && (absolute[folderLength] == '\0' || absolute[folderLength] == '/');
        if (holds || inside)
            return true;
    }
    return false;
}

// ---- descriptors -------------------------------------------------------------------------------

constexpr int kTrackedDescriptors = 4096;
char (*g_paths)[kPathBytes] = nullptr; // the named path of each counted descriptor, "" if none
char (*g_readPaths)[kPathBytes] = nullptr; // the same of each descriptor opened only for reading
pthread_once_t g_pathsOnce = PTHREAD_ONCE_INIT;

void allocatePaths()
{
    const size_t size = sizeof(char[kPathBytes]) * kTrackedDescriptors;
    void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void *r = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED)
        g_paths = static_cast<char(*)[kPathBytes]>(p);
    if (r != MAP_FAILED)
        g_readPaths = static_cast<char(*)[kPathBytes]>(r);
}

void track(int fd, const char *named, bool readOnly = false)
{
    ::pthread_once(&g_pathsOnce, allocatePaths);
    char (*paths)[kPathBytes] = readOnly ? g_readPaths : g_paths;
    char (*other)[kPathBytes] = readOnly ? g_paths : g_readPaths;
    if (!paths || fd < 0 || fd >= kTrackedDescriptors)
        return;
    std::strncpy(paths[fd], named, kPathBytes - 1);
    paths[fd][kPathBytes - 1] = '\0';
    if (other)
        other[fd][0] = '\0';
}

void untrack(int fd)
{
    if (fd < 0 || fd >= kTrackedDescriptors)
        return;
    if (g_paths)
        g_paths[fd][0] = '\0';
    if (g_readPaths)
        g_readPaths[fd][0] = '\0';
}

bool copyTracked(char (*paths)[kPathBytes], int fd, char *out)
{
    if (!paths || fd < 0 || fd >= kTrackedDescriptors || paths[fd][0] == '\0')
        return false;
    std::memcpy(out, paths[fd], kPathBytes);
    out[kPathBytes - 1] = '\0';
    return out[0] != '\0';
}

// The named path of a counted descriptor, copied: the descriptor may close meanwhile.
bool trackedPath(int fd, char *out)
{
    return copyTracked(g_paths, fd, out);
}

// The named path of a descriptor under the folders, whether opened for writing or for reading.
bool anyTrackedPath(int fd, char *out)
{
    return copyTracked(g_paths, fd, out) || copyTracked(g_readPaths, fd, out);
}

// Notes one sync or rename in the trail.
void noteTrail(State *s, const char *op, const char *named, const char *from = nullptr)
{
    Locked lock(s);
    if (s->trailCount >= uint32_t(kTrail)) {
        ++s->droppedTrail;
        return;
    }
    char *entry = s->trail[s->trailCount++];
    if (from)
        std::snprintf(entry, kKeyBytes, "%s %s from %s", op, named, from);
    else
        std::snprintf(entry, kKeyBytes, "%s %s", op, named);
}

// ---- counting ----------------------------------------------------------------------------------

// Counts one write; 0 to let it go on, else the errno to refuse it with.
int countWrite(State *s, const char *op, const char *named)
{
    Locked lock(s);
    char key[kKeyBytes];
    std::snprintf(key, sizeof key, "%s %s %s", s->phase[0] ? s->phase : "-", op, named);
    uint32_t index = 0;
    while (index < s->keyCount && std::strcmp(s->keys[index].text, key) != 0)
        ++index;
    if (index == s->keyCount) {
        if (s->keyCount == uint32_t(kKeys)) {
            ++s->droppedUnits;
            index = UINT32_MAX;
        } else {
            std::memcpy(s->keys[index].text, key, sizeof key);
            s->keys[index].count = 0;
            ++s->keyCount;
        }
    }
    uint32_t ordinal = 0;
    int32_t unit = -1;
    if (index != UINT32_MAX) {
        ordinal = ++s->keys[index].count;
        const bool data = std::strcmp(op, "write") == 0;
        if (ordinal <= (data ? kFirstWrites : kFirstOfAKind)) {
            if (s->unitCount < uint32_t(kUnits)) {
                unit = int32_t(s->unitCount++);
                s->units[unit] = Unit{index, ordinal, int32_t(::getpid()), 0};
            } else {
                ++s->droppedUnits;
            }
        }
    }
    if (s->mode == Armed && index != UINT32_MAX && ordinal == s->armedOrdinal && std::strcmp(key, s->armedKey) == 0) {
        s->mode = Failing;
        s->firedUnit = unit;
    }
    if (s->mode != Failing)
        return 0;
    ++s->refused;
    if (unit >= 0)
        s->units[unit].refused = 1;
    return s->error;
}

// The name in keys of the file at `path` (relative to `dirfd`); false when it is not counted.
bool namePath(State *s, int dirfd, const char *path, char *named, bool temporary)
{
    char absolute[kPathBytes];
    if (!absolutePath(dirfd, path, absolute, sizeof absolute))
        return false;
    Locked lock(s);
    return counted(*s, absolute, named, kPathBytes, temporary);
}

// Counts a write to the file at `path` (relative to `dirfd`); 0 when it is not counted.
// `temporary`: the name may end in a temporary file's random characters.
int countPath(int dirfd, const char *path, const char *op, bool temporary = false)
{
    State *s = state();
    char named[kPathBytes];
    if (!s || !namePath(s, dirfd, path, named, temporary))
        return 0;
    return countWrite(s, op, named);
}

int countDescriptor(int fd, const char *op)
{
    State *s = state();
    char named[kPathBytes];
    if (!s || !trackedPath(fd, named))
        return 0;
    return countWrite(s, op, named);
}

bool isTracked(int fd)
{
    char named[kPathBytes];
    return trackedPath(fd, named);
}

// A positioned write inside the file's current length rewrites what is there.
const char *positionedOp(int fd, off_t offset, size_t size)
{
    struct stat st;
    if (::fstat(fd, &st) == 0 && offset + off_t(size) <= st.st_size)
        return "patch";
    return "write";
}

bool opensForWriting(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

bool needsMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// The open itself, counted when it writes under a counted folder.
template<typename Open>
int openCounted(int dirfd, const char *path, int flags, Open open)
{
    State *s = state();
    char named[kPathBytes];
    if (!s || !namePath(s, dirfd, path, named, (flags & O_EXCL) != 0)) {
        // A descriptor closed where close() was not seen (fclose, closedir) keeps no name.
        const int fd = open();
        if (s)
            untrack(fd);
        return fd;
    }
    if (!opensForWriting(flags)) {
        // Read only: not counted, but its syncs are noted (a folder opened to sync it).
        const int fd = open();
        if (fd >= 0)
            track(fd, named, true);
        return fd;
    }
    // An unnamed temporary file (QSaveFile's) is opened on its folder.
    if ((flags & O_TMPFILE) == O_TMPFILE)
        std::strncat(named, "/<unnamed>", kPathBytes - std::strlen(named) - 1);
    if (const int error = countWrite(s, "create", named)) {
        errno = error;
        return -1;
    }
    const int fd = open();
    if (fd >= 0)
        track(fd, named);
    return fd;
}

void hideFreeSpace(const char *absolutePathOrNull, int fd, unsigned long long *available, unsigned long long *free)
{
    State *s = state();
    if (!s)
        return;
    char absolute[kPathBytes];
    if (absolutePathOrNull) {
        if (!absolutePath(AT_FDCWD, absolutePathOrNull, absolute, sizeof absolute))
            return;
    } else {
        char raw[kPathBytes];
        if (!descriptorPath(fd, raw, sizeof raw) || !normalise(raw, absolute, sizeof absolute))
            return;
    }
    Locked lock(s);
    if (s->mode == Failing && s->error == ENOSPC && onCountedDisk(*s, absolute)) {
        *available = 0;
        *free = 0;
    }
}

template<typename Buffer>
void hideFree(const char *path, int fd, Buffer *buffer)
{
    unsigned long long available = buffer->f_bavail;
    unsigned long long freeBlocks = buffer->f_bfree;
    hideFreeSpace(path, fd, &available, &freeBlocks);
    buffer->f_bavail = available;
    buffer->f_bfree = freeBlocks;
}

// A sync that went through, in the trail.
void noteSync(int fd, int result)
{
    State *s = result == 0 ? state() : nullptr;
    char named[kPathBytes];
    if (s && anyTrackedPath(fd, named))
        noteTrail(s, "sync", named);
}

// A rename that went through to a path under the folders, in the trail, with where it came from.
void noteRename(int fromDir, const char *from, int toDir, const char *to, int result)
{
    State *s = result == 0 ? state() : nullptr;
    char named[kPathBytes];
    if (!s || !namePath(s, toDir, to, named, false))
        return;
    char source[kPathBytes];
    if (!namePath(s, fromDir, from, source, false) && !absolutePath(fromDir, from, source, sizeof source))
        std::strcpy(source, "?");
    noteTrail(s, "rename", named, source);
}

} // namespace

// ---- the interposed functions -------------------------------------------------------------------

extern "C" {

__attribute__((visibility("default"))) int quillhaven_write_faults_loaded = 1;

int open(const char *path, int flags, ...)
{
    QH_REAL(OpenFn, "open");
    mode_t mode = 0;
    if (needsMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return openCounted(AT_FDCWD, path, flags, [&] { return real(path, flags, mode); });
}

int open64(const char *path, int flags, ...)
{
    QH_REAL(OpenFn, "open64");
    mode_t mode = 0;
    if (needsMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return openCounted(AT_FDCWD, path, flags, [&] { return real(path, flags, mode); });
}

int __open_2(const char *path, int flags)
{
    QH_REAL(int (*)(const char *, int), "__open_2");
    return openCounted(AT_FDCWD, path, flags, [&] { return real(path, flags); });
}

int __open64_2(const char *path, int flags)
{
    QH_REAL(int (*)(const char *, int), "__open64_2");
    return openCounted(AT_FDCWD, path, flags, [&] { return real(path, flags); });
}

int openat(int dirfd, const char *path, int flags, ...)
{
    QH_REAL(OpenatFn, "openat");
    mode_t mode = 0;
    if (needsMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return openCounted(dirfd, path, flags, [&] { return real(dirfd, path, flags, mode); });
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    QH_REAL(OpenatFn, "openat64");
    mode_t mode = 0;
    if (needsMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return openCounted(dirfd, path, flags, [&] { return real(dirfd, path, flags, mode); });
}

int __openat_2(int dirfd, const char *path, int flags)
{
    QH_REAL(int (*)(int, const char *, int), "__openat_2");
    return openCounted(dirfd, path, flags, [&] { return real(dirfd, path, flags); });
}

int __openat64_2(int dirfd, const char *path, int flags)
{
    QH_REAL(int (*)(int, const char *, int), "__openat64_2");
    return openCounted(dirfd, path, flags, [&] { return real(dirfd, path, flags); });
}

int creat(const char *path, mode_t mode)
{
    QH_REAL(int (*)(const char *, mode_t), "creat");
    return openCounted(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, [&] { return real(path, mode); });
}

int creat64(const char *path, mode_t mode)
{
    QH_REAL(int (*)(const char *, mode_t), "creat64");
    return openCounted(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, [&] { return real(path, mode); });
}

int close(int fd)
{
    QH_REAL(int (*)(int), "close");
    untrack(fd);
    return real(fd);
}

ssize_t write(int fd, const void *buffer, size_t size)
{
    QH_REAL(ssize_t (*)(int, const void *, size_t), "write");
    if (isTracked(fd)) {
        if (const int error = countDescriptor(fd, "write")) {
            errno = error;
            return -1;
        }
    }
    return real(fd, buffer, size);
}

ssize_t writev(int fd, const struct iovec *vector, int count)
{
    QH_REAL(ssize_t (*)(int, const struct iovec *, int), "writev");
    if (isTracked(fd)) {
        if (const int error = countDescriptor(fd, "write")) {
            errno = error;
            return -1;
        }
    }
    return real(fd, vector, count);
}

ssize_t pwrite(int fd, const void *buffer, size_t size, off_t offset)
{
    QH_REAL(ssize_t (*)(int, const void *, size_t, off_t), "pwrite");
    if (isTracked(fd)) {
        if (const int error = countDescriptor(fd, positionedOp(fd, offset, size))) {
            errno = error;
            return -1;
        }
    }
    return real(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void *buffer, size_t size, off64_t offset)
{
    QH_REAL(ssize_t (*)(int, const void *, size_t, off64_t), "pwrite64");
    if (isTracked(fd)) {
        if (const int error = countDescriptor(fd, positionedOp(fd, off_t(offset), size))) {
            errno = error;
            return -1;
        }
    }
    return real(fd, buffer, size, offset);
}

static size_t vectorSize(const struct iovec *vector, int count)
{
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += vector[i].iov_len;
    return total;
}

ssize_t pwritev(int fd, const struct iovec *vector, int count, off_t offset)
{
    QH_REAL(ssize_t (*)(int, const struct iovec *, int, off_t), "pwritev");
    if (isTracked(fd)) {
        if (const int error = countDescriptor(fd, positionedOp(fd, offset, vectorSize(vector, count)))) {
            errno = error;
            return -1;
        }
    }
    return real(fd, vector, count, offset);
}

ssize_t pwritev64(int fd, const struct iovec *vector, int count, off64_t offset)
{
    QH_REAL(ssize_t (*)(int, const struct iovec *, int, off64_t), "pwritev64");
    if (isTracked(fd)) {
        if (const int error = countDescriptor(fd, positionedOp(fd, off_t(offset), vectorSize(vector, count)))) {
            errno = error;
            return -1;
        }
    }
    return real(fd, vector, count, offset);
}

ssize_t pwritev2(int fd, const struct iovec *vector, int count, off_t offset, int flags)
{
    QH_REAL(ssize_t (*)(int, const struct iovec *, int, off_t, int), "pwritev2");
    if (isTracked(fd)) {
        const char *op = offset < 0 ? "write" : positionedOp(fd, offset, vectorSize(vector, count));
        if (const int error = countDescriptor(fd, op)) {
            errno = error;
            return -1;
        }
    }
    return real(fd, vector, count, offset, flags);
}

ssize_t copy_file_range(int in, off64_t *inOffset, int out, off64_t *outOffset, size_t size, unsigned int flags)
{
    QH_REAL(ssize_t (*)(int, off64_t *, int, off64_t *, size_t, unsigned int), "copy_file_range");
    if (isTracked(out)) {
        if (const int error = countDescriptor(out, "write")) {
            errno = error;
            return -1;
        }
    }
    return real(in, inOffset, out, outOffset, size, flags);
}

ssize_t sendfile(int out, int in, off_t *offset, size_t size)
{
    QH_REAL(ssize_t (*)(int, int, off_t *, size_t), "sendfile");
    if (isTracked(out)) {
        if (const int error = countDescriptor(out, "write")) {
            errno = error;
            return -1;
        }
    }
    return real(out, in, offset, size);
}

ssize_t sendfile64(int out, int in, off64_t *offset, size_t size)
{
    QH_REAL(ssize_t (*)(int, int, off64_t *, size_t), "sendfile64");
    if (isTracked(out)) {
        if (const int error = countDescriptor(out, "write")) {
            errno = error;
            return -1;
        }
    }
    return real(out, in, offset, size);
}

int fsync(int fd)
{
    QH_REAL(int (*)(int), "fsync");
    if (isTracked(fd)) {
        if (const int error = countDescriptor(fd, "sync")) {
            errno = error;
            return -1;
        }
    }
    const int result = real(fd);
    noteSync(fd, result);
    return result;
}

// Advice to drop a file's cached pages (what a read-back from the disk asks first), in the
// trail as "drop"; never refused.
int posix_fadvise(int fd, off_t offset, off_t length, int advice)
{
    QH_REAL(int (*)(int, off_t, off_t, int), "posix_fadvise");
    const int result = real(fd, offset, length, advice);
    if (advice == POSIX_FADV_DONTNEED && result == 0) {
        char named[kPathBytes];
        if (State *s = state(); s && anyTrackedPath(fd, named))
            noteTrail(s, "drop", named);
    }
    return result;
}

int posix_fadvise64(int fd, off64_t offset, off64_t length, int advice)
{
    QH_REAL(int (*)(int, off64_t, off64_t, int), "posix_fadvise64");
    const int result = real(fd, offset, length, advice);
    if (advice == POSIX_FADV_DONTNEED && result == 0) {
        char named[kPathBytes];
        if (State *s = state(); s && anyTrackedPath(fd, named))
            noteTrail(s, "drop", named);
    }
    return result;
}

int fdatasync(int fd)
{
    QH_REAL(int (*)(int), "fdatasync");
    if (isTracked(fd)) {
        if (const int error = countDescriptor(fd, "sync")) {
            errno = error;
            return -1;
        }
    }
    const int result = real(fd);
    noteSync(fd, result);
    return result;
}

int ftruncate(int fd, off_t length)
{
    QH_REAL(int (*)(int, off_t), "ftruncate");
    if (isTracked(fd)) {
        if (const int error = countDescriptor(fd, "truncate")) {
            errno = error;
            return -1;
        }
    }
    return real(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    QH_REAL(int (*)(int, off64_t), "ftruncate64");
    if (isTracked(fd)) {
        if (const int error = countDescriptor(fd, "truncate")) {
            errno = error;
            return -1;
        }
    }
    return real(fd, length);
}

int truncate(const char *path, off_t length)
{
    QH_REAL(int (*)(const char *, off_t), "truncate");
    if (const int error = countPath(AT_FDCWD, path, "truncate")) {
        errno = error;
        return -1;
    }
    return real(path, length);
}

int truncate64(const char *path, off64_t length)
{
    QH_REAL(int (*)(const char *, off64_t), "truncate64");
    if (const int error = countPath(AT_FDCWD, path, "truncate")) {
        errno = error;
        return -1;
    }
    return real(path, length);
}

int fallocate(int fd, int mode, off_t offset, off_t length)
{
    QH_REAL(int (*)(int, int, off_t, off_t), "fallocate");
    if (isTracked(fd)) {
        if (const int error = countDescriptor(fd, "allocate")) {
            errno = error;
            return -1;
        }
    }
    return real(fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off64_t offset, off64_t length)
{
    QH_REAL(int (*)(int, int, off64_t, off64_t), "fallocate64");
    if (isTracked(fd)) {
        if (const int error = countDescriptor(fd, "allocate")) {
            errno = error;
            return -1;
        }
    }
    return real(fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length)
{
    QH_REAL(int (*)(int, off_t, off_t), "posix_fallocate");
    if (isTracked(fd)) {
        if (const int error = countDescriptor(fd, "allocate"))
            return error;
    }
    return real(fd, offset, length);
}

int posix_fallocate64(int fd, off64_t offset, off64_t length)
{
    QH_REAL(int (*)(int, off64_t, off64_t), "posix_fallocate64");
    if (isTracked(fd)) {
        if (const int error = countDescriptor(fd, "allocate"))
            return error;
    }
    return real(fd, offset, length);
}

int rename(const char *from, const char *to)
{
    QH_REAL(int (*)(const char *, const char *), "rename");
    if (const int error = countPath(AT_FDCWD, to, "rename")) {
        errno = error;
        return -1;
    }
    const int result = real(from, to);
    noteRename(AT_FDCWD, from, AT_FDCWD, to, result);
    return result;
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    QH_REAL(int (*)(int, const char *, int, const char *), "renameat");
    if (const int error = countPath(toDir, to, "rename")) {
        errno = error;
        return -1;
    }
    const int result = real(fromDir, from, toDir, to);
    noteRename(fromDir, from, toDir, to, result);
    return result;
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    QH_REAL(int (*)(int, const char *, int, const char *, unsigned int), "renameat2");
    if (const int error = countPath(toDir, to, "rename")) {
        errno = error;
        return -1;
    }
    const int result = real(fromDir, from, toDir, to, flags);
    noteRename(fromDir, from, toDir, to, result);
    return result;
}

int link(const char *from, const char *to)
{
    QH_REAL(int (*)(const char *, const char *), "link");
    if (const int error = countPath(AT_FDCWD, to, "link", true)) {
        errno = error;
        return -1;
    }
    return real(from, to);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    QH_REAL(int (*)(int, const char *, int, const char *, int), "linkat");
    if (const int error = countPath(toDir, to, "link", true)) {
        errno = error;
        return -1;
    }
    return real(fromDir, from, toDir, to, flags);
}

static bool exists(int dirfd, const char *path)
{
    struct stat st;
    return ::fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int mkdir(const char *path, mode_t mode)
{
    QH_REAL(int (*)(const char *, mode_t), "mkdir");
    // A folder that is there is refused as existing first, full disk or not.
    if (!exists(AT_FDCWD, path)) {
        if (const int error = countPath(AT_FDCWD, path, "mkdir")) {
            errno = error;
            return -1;
        }
    }
    return real(path, mode);
}

int mkdirat(int dirfd, const char *path, mode_t mode)
{
    QH_REAL(int (*)(int, const char *, mode_t), "mkdirat");
    if (!exists(dirfd, path)) {
        if (const int error = countPath(dirfd, path, "mkdir")) {
            errno = error;
            return -1;
        }
    }
    return real(dirfd, path, mode);
}

int statfs(const char *path, struct statfs *buffer)
{
    QH_REAL(int (*)(const char *, struct statfs *), "statfs");
    const int result = real(path, buffer);
    if (result == 0)
        hideFree(path, -1, buffer);
    return result;
}

int statfs64(const char *path, struct statfs64 *buffer)
{
    QH_REAL(int (*)(const char *, struct statfs64 *), "statfs64");
    const int result = real(path, buffer);
    if (result == 0)
        hideFree(path, -1, buffer);
    return result;
}

int fstatfs(int fd, struct statfs *buffer)
{
    QH_REAL(int (*)(int, struct statfs *), "fstatfs");
    const int result = real(fd, buffer);
    if (result == 0)
        hideFree(nullptr, fd, buffer);
    return result;
}

int fstatfs64(int fd, struct statfs64 *buffer)
{
    QH_REAL(int (*)(int, struct statfs64 *), "fstatfs64");
    const int result = real(fd, buffer);
    if (result == 0)
        hideFree(nullptr, fd, buffer);
    return result;
}

int statvfs(const char *path, struct statvfs *buffer)
{
    QH_REAL(int (*)(const char *, struct statvfs *), "statvfs");
    const int result = real(path, buffer);
    if (result == 0)
        hideFree(path, -1, buffer);
    return result;
}

int statvfs64(const char *path, struct statvfs64 *buffer)
{
    QH_REAL(int (*)(const char *, struct statvfs64 *), "statvfs64");
    const int result = real(path, buffer);
    if (result == 0)
        hideFree(path, -1, buffer);
    return result;
}

int fstatvfs(int fd, struct statvfs *buffer)
{
    QH_REAL(int (*)(int, struct statvfs *), "fstatvfs");
    const int result = real(fd, buffer);
    if (result == 0)
        hideFree(nullptr, fd, buffer);
    return result;
}

int fstatvfs64(int fd, struct statvfs64 *buffer)
{
    QH_REAL(int (*)(int, struct statvfs64 *), "fstatvfs64");
    const int result = real(fd, buffer);
    if (result == 0)
        hideFree(nullptr, fd, buffer);
    return result;
}

} // extern "C"

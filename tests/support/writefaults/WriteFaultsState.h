#pragma once

// The state that the write-fault interposer (WriteFaultsPreload.cpp, loaded with LD_PRELOAD into
// the test and every process it starts) shares with the test that steers it (WriteFaults.h): one
// file mapped by all of them, named by QUILLHAVEN_WRITE_FAULTS. Plain data, no pointers, the same
// layout in every process; every field past `lock` is read and written under it.

#include <cstdint>

#include <pthread.h>

namespace qh::test::writefaults {

inline constexpr uint32_t kMagic = 0x51485746; // "QHWF"
inline constexpr uint32_t kLayoutVersion = 3;
inline constexpr int kRoots = 4;
inline constexpr int kPathBytes = 512;
inline constexpr int kKeyBytes = 400;
inline constexpr int kKeys = 4096;
inline constexpr int kUnits = 16384;
inline constexpr int kPhaseBytes = 64;
// A streamed file's data writes count as walk units only for the first few of a phase; the ones
// at its end come in the phase the test opens for the road's end (a stop, a quit).
inline constexpr uint32_t kFirstWrites = 3;
// The same cap holds every other kind of write of one file in one phase (a journal saved each
// second while a meeting records): what comes later repeats what the first ones tried.
inline constexpr uint32_t kFirstOfAKind = 3;
// The syncs and renames under the folders, in the order they came (WriteFaults::trail).
inline constexpr int kTrail = 4096;

enum Mode : int32_t {
    Off = 0,     // counts, refuses nothing
    Armed = 1,   // refuses from the armed unit on
    Failing = 2, // the armed unit came: every write under the roots is refused until released
};

// One kind of write, named in keys as "phase op path".
struct Key {
    char text[kKeyBytes];
    uint32_t count; // how many times it came (every process together)
};

// One write that is a walk unit: the `ordinal`-th time its key came.
struct Unit {
    uint32_t key;
    uint32_t ordinal;
    int32_t pid;
    int32_t refused; // the write was made to fail
};

struct State {
    uint32_t magic;
    uint32_t layoutVersion;
    // Shared between processes and robust: a process killed while it held it (the AI service
    // at a quit) would otherwise stop every other one at its next write.
    pthread_mutex_t lock;
    // "label=/absolute/folder": writes under it are counted, their paths named "label/…".
    char roots[kRoots][kPathBytes];
    char phase[kPhaseBytes];
    int32_t mode;
    int32_t error;           // the errno a refused write gets
    char armedKey[kKeyBytes];
    uint32_t armedOrdinal;
    int32_t firedUnit;       // index into units of the write that was refused first, or -1
    uint64_t refused;        // writes refused since the last reset, in every process
    uint32_t keyCount;
    uint32_t unitCount;
    uint32_t droppedUnits;   // units past kUnits, or keys past kKeys (the walk is then incomplete)
    Key keys[kKeys];
    Unit units[kUnits];
    // Every sync (of a descriptor opened for writing or only for reading, a folder's too) and
    // every rename under the folders, as "op path" ("rename path from path"); no walk units.
    uint32_t trailCount;
    uint32_t droppedTrail;
    char trail[kTrail][kKeyBytes];
};

} // namespace qh::test::writefaults

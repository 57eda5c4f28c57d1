#pragma once

// The test's side of the write-fault interposer (WriteFaultsPreload.cpp): a disk that refuses a
// chosen write and every one after it until the test gives it back, in this process and in those
// it starts. A test runs its road once with nothing armed to learn the writes it makes (`units`),
// then once for each of them: armed on it, the road meets the refusal, the test releases the
// disk ("space comes back") and checks that nothing the user recorded or typed is gone.
//
//     int main(int argc, char *argv[])
//     {
//         if (!qh::test::WriteFaults::loaded())
//             return qh::test::WriteFaults::relaunch("tst_Name", argc, argv);
//         …
//     }

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace qh::test {

namespace writefaults {
struct State;
}

class WriteFaults {
public:
    // One write a road made that a walk may refuse: the `ordinal`-th time its `key` came.
    struct Unit {
        QString key; // "phase op path", e.g. "recording rename data/Meetings/<id>/capture.json"
        uint32_t ordinal = 0;
        qint64 pid = 0;
        bool refused = false;
        // "key #ordinal", the name of a walk's row.
        QString name() const;
        bool operator==(const Unit &other) const { return key == other.key && ordinal == other.ordinal; }
    };

    // Whether the interposer is loaded in this process.
    static bool loaded();
    // Runs this executable again on `testName` with the interposer loaded and a fresh state file
    // shared with it. Returns only when that cannot start: the status to end with.
    static int relaunch(const char *testName, int argc, char *argv[]);

    // Maps the state file the relaunch made; `isValid()` is false outside one.
    WriteFaults();
    ~WriteFaults();
    WriteFaults(const WriteFaults &) = delete;
    WriteFaults &operator=(const WriteFaults &) = delete;

    bool isValid() const { return m_state != nullptr; }

    // The folders whose writes count, each named by a label in the keys ("data", "settings").
    // At most four; none to count nothing for a while (a test making its fixture).
    void setFolders(const QList<std::pair<QString, QString>> &labelledFolders);
    QList<std::pair<QString, QString>> folders() const;
    // Forgets what was counted, disarms and releases; the phase goes back to "-".
    void reset();
    // The part of the road that the next writes belong to ("recording", "stopping"…).
    void setPhase(const QString &phase);

    // Refuses `unit` and every write after it with `error` (ENOSPC, EIO).
    void arm(const Unit &unit, int error);
    // Whether the armed write came and was refused.
    bool fired() const;
    // Lets writes go through again, what a freed disk does.
    void release();

    // The walk's units counted since the last reset, in the order they came.
    QList<Unit> units() const;
    // Writes refused since the last reset, in every process.
    quint64 refusedCount() const;
    // Units or kinds of write that did not fit the state (the walk would be incomplete).
    quint32 droppedCount() const;
    // The syncs and renames that went through under the folders since the last reset, in the
    // order they came, in every process: "sync data/x" (a descriptor opened for writing or only
    // for reading, a folder's), "rename data/x from data/.x.tmp" (a path outside the folders
    // whole), "drop data/x" (its cached pages let go, so that a read comes from the disk). They
    // make no walk units; with refuse nothing they are noted all the same.
    QStringList trail() const;

    // Which units of a road a walk refuses.
    enum class Sampling {
        // Every unit, with ENOSPC and then with EIO.
        Every,
        // For a road too long to run once per unit: each kind of write of each file once with
        // ENOSPC (the first time it came, in whichever phase), and with EIO a spread of every
        // `kSpread`-th unit. QUILLHAVEN_WRITE_WALK=every walks every unit all the same.
        KindsAndSpread,
    };
    static constexpr int kSpread = 5;

    // The walk's table, for a test's _data(): runs `road` once with nothing armed (from a reset,
    // in `phase` unless the road names its own) and adds one row for each unit it made, refused
    // with ENOSPC and then with EIO, in the columns "unit" (Unit) and "error" (int). Units are
    // taken phase by phase and, within one, in the order of their keys, so that a row's name
    // holds from run to run. Answers the units, for the figures a test reports.
    QList<Unit> addRows(const std::function<void()> &road, const QString &phase = QStringLiteral("road"),
                        Sampling sampling = Sampling::Every);
    // The rows the last addRows made.
    int rowCount() const { return m_rows; }

    // One of `count` stable shares of a walk, so that a long walk runs as several processes side
    // by side: QUILLHAVEN_TEST_SHARE="index/count" (index from 1) makes addRows add only the
    // rows of that share. A row's share follows from its name alone, so a unit that one run's
    // timing adds or drops moves no other row to another share, and the shares' rows together
    // are the whole walk whenever each share's first run makes the same writes.
    struct Share {
        int index = 1;
        int count = 1;
    };
    // The share the environment asks for; the whole walk when unset; nullopt when malformed.
    static std::optional<Share> shareFromEnvironment();
    static std::optional<Share> parseShare(const QString &text);
    static int shareOf(const QString &rowName, int count);
    // "ENOSPC" or "EIO".
    static QString errorName(int error);

private:
    writefaults::State *m_state = nullptr;
    int m_rows = 0;
};

} // namespace qh::test

Q_DECLARE_METATYPE(qh::test::WriteFaults::Unit)

#pragma once

#include "core/SerialExecutor.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <type_traits>
#include <utility>

namespace qh {

// The base of a store whose state lives on a worker thread of its own: every operation is a
// function of the store that run() or sync() hands to that thread, where operations run one at
// a time, in the order they were asked for, so each sees the file as the one before left it.
//
//     class MeetingFolderStore : public SerialStore<MeetingFolderStore> { ... };
//     co_await store.run([](MeetingFolderStore &s) { return s.deleteFolder(id); });
//
// The derived store's destructor calls finishOperations() first: the operations still queued
// then run while the members they use are alive, and nothing asked for before is lost at quit.
template<typename Store>
class SerialStore {
public:
    SerialStore(const SerialStore &) = delete;
    SerialStore &operator=(const SerialStore &) = delete;

    // Runs `fn(store)` on the store's thread and resumes the caller on its own thread with the
    // result; an exception thrown by `fn` is rethrown to the caller.
    template<typename Fn>
    auto run(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn, Store &>>
    {
        return m_executor.run([this, fn = std::move(fn)]() mutable { return fn(store()); });
    }

    // The same, blocking the caller until it has run; for tests, benchmarks and shutdown paths.
    template<typename Fn>
    auto sync(Fn fn) -> std::invoke_result_t<Fn, Store &>
    {
        auto future = m_executor.submit([this, fn = std::move(fn)]() mutable { return fn(store()); });
        future.waitForFinished(); // rethrows what `fn` threw
        if constexpr (!std::is_void_v<std::invoke_result_t<Fn, Store &>>)
            return future.result();
    }

protected:
    // `label` names the thread (".meetingStore").
    explicit SerialStore(const QString &label) : m_executor(label) {}
    ~SerialStore() { m_executor.shutdown(); }

    // Runs the operations already asked for and stops taking new ones. Idempotent.
    void finishOperations() { m_executor.shutdown(); }

private:
    Store &store() { return static_cast<Store &>(*this); }

    SerialExecutor m_executor;
};

} // namespace qh

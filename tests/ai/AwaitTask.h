#pragma once

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <optional>
#include <type_traits>

namespace qh::test {

// Runs the event loop until `task` has finished and returns its value (QCoro::waitFor needs a
// default-constructible value, which results are not).
template<typename T>
T awaitTask(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    if constexpr (std::is_void_v<T>) {
        bool done = false;
        auto chained = task.then([&] {
            done = true;
            loop.quit();
        });
        if (!done)
            loop.exec();
    } else {
        std::optional<T> value;
        auto chained = task.then([&](T result) {
            value.emplace(std::move(result));
            loop.quit();
        });
        if (!value)
            loop.exec();
        return std::move(*value);
    }
}

} // namespace qh::test

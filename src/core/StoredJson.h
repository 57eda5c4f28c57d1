#pragma once

// The stored-JSON functions (core/StoredJsonFwd.h) with the JSON type itself, for code that
// builds or reads values.
#include "core/StoredJsonFwd.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace qh::json {

// Sets `key` only when `value` is present.
template<typename T, typename Fn>
void setOptional(Json &object, const char *key, const std::optional<T> &value, Fn convert)
{
    if (value)
        object[key] = convert(*value);
}

} // namespace qh::json

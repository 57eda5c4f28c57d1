#pragma once

namespace qh {

// Whether meeting AI notes and questions can be used, as the meeting views see it: on, turned
// off by the user, or unavailable (no question session at hand).
enum class AIFeatureAvailability { on, offByUser, unavailable };

} // namespace qh

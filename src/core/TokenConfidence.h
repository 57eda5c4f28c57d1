#pragma once

#include <QtGlobal>

namespace qh {

// A half-open range of UTF-8 byte offsets into a text.
struct Utf8Range {
    qint64 start = 0;
    qint64 end = 0;
    bool overlaps(const Utf8Range &o) const { return start < end && o.start < o.end && start < o.end && o.start < end; }
    bool operator==(const Utf8Range &) const = default;
};

// How sure the recogniser was of a piece of the final transcript, in the trimmed text's bytes.
// The recogniser makes it and term correction weighs it, so it lives below both.
struct ASRTokenConfidence {
    Utf8Range utf8Range;
    float probability = 0;
    bool operator==(const ASRTokenConfidence &) const = default;
};

} // namespace qh

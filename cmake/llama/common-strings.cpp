// The three string helpers of llama.cpp's common/common.cpp that json-schema-to-grammar.cpp
// calls. common.cpp itself would bring the rest of common/ (sampling, speculative decoding, the
// argument parser, downloads) into the link for them; quillhaven-ai needs only the grammar
// converter. Same behaviour as upstream's.
#include "common.h"

#include <string>
#include <vector>

std::string string_join(const std::vector<std::string> &values, const std::string &separator)
{
    std::string result;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            result += separator;
        result += values[i];
    }
    return result;
}

std::vector<std::string> string_split(const std::string &str, const std::string &delimiter)
{
    std::vector<std::string> parts;
    size_t start = 0;
    size_t end = str.find(delimiter);
    while (end != std::string::npos) {
        parts.push_back(str.substr(start, end - start));
        start = end + delimiter.length();
        end = str.find(delimiter, start);
    }
    parts.push_back(str.substr(start));
    return parts;
}

std::string string_repeat(const std::string &str, size_t n)
{
    std::string result;
    result.reserve(str.length() * n);
    for (size_t i = 0; i < n; ++i)
        result += str;
    return result;
}

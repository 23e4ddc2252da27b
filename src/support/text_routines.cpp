#include "support/text_routines.hpp"

#include <algorithm>
#include <limits>

#include "support/literals.hpp"

namespace dm {

namespace {

// The splitting and marker searches step over double-byte characters: a byte
// of 0x80 or above opens a two-byte character whose second byte must never be
// taken for the start of a match.
constexpr bool opensDoubleByte(unsigned char byte) { return byte >= 0x80; }

// GBK lead bytes, for reading a text as GBK characters while folding.
constexpr bool isGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// The lowering of _strlwr on these texts: the ASCII letters only, so that
// every byte keeps its position and GBK bytes stay as they are.
Text lowerAscii(TextView text) {
    Text lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

// The 1-based scan of findMarker, from the 0-based offset `skip`.
int scanForMarker(TextView text, TextView marker, std::size_t skip) {
    std::size_t pos = skip;
    while (text.size() - pos >= marker.size()) {
        if (text.compare(pos, marker.size(), marker) == 0) {
            return static_cast<int>(pos + 1);
        }
        if (opensDoubleByte(static_cast<unsigned char>(text[pos]))) {
            if (pos + 1 >= text.size()) {
                break;  // a lead byte with nothing after it ends the search
            }
            pos += 2;
        } else {
            pos += 1;
        }
    }
    return -1;
}

// midText with 64-bit arguments, so that adjustments at the edges of the
// 32-bit range cannot overflow on the way.
Text cutText(TextView text, std::int64_t startPosition, std::int64_t count) {
    const std::int64_t p = startPosition - 1;
    if (p < 0 || p >= static_cast<std::int64_t>(text.size()) || count <= 0) {
        return {};
    }
    return Text(text.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(count)));
}

// Full-width forms folded to ASCII, reading the text as GBK characters.
Text foldFullWidth(TextView text) {
    Text folded;
    folded.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto first = static_cast<unsigned char>(text[i]);
        if (!isGbkLeadByte(first) || i + 1 >= text.size()) {
            folded.push_back(text[i]);
            i += 1;
            continue;
        }
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (first == 0xA3 && second >= 0xA1 && second <= 0xFE) {
            folded.push_back(static_cast<char>(second - 0x80));
        } else if (first == 0xA1 && second == 0xA1) {
            folded.push_back(' ');
        } else if (first == 0xA1 && second == 0xAB) {
            folded.push_back('~');
        } else if (first == 0xA1 && (second == 0xEE || second == 0xEF)) {
            folded.push_back('*');
        } else {
            folded.append(text.substr(i, 2));
        }
        i += 2;
    }
    return folded;
}

constexpr bool isLeadingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The shared reading of both integer conversions: white space, an optional
// sign, then digits. `accumulate` folds each digit into the magnitude.
template <typename Magnitude, typename Accumulate>
Magnitude readLeadingNumber(TextView text, bool& negative, Accumulate accumulate) {
    const Text folded = foldFullWidth(text);
    std::size_t i = 0;
    while (i < folded.size() && isLeadingSpace(folded[i])) {
        ++i;
    }
    negative = false;
    if (i < folded.size() && (folded[i] == '+' || folded[i] == '-')) {
        negative = folded[i] == '-';
        ++i;
    }
    Magnitude magnitude = 0;
    for (; i < folded.size() && isDigit(folded[i]); ++i) {
        magnitude = accumulate(magnitude, static_cast<unsigned>(folded[i] - '0'));
    }
    return magnitude;
}

}  // namespace

int findText(TextView text, TextView pattern, int start, bool ignoreCase) {
    // Every caller passes 1; a start below 1 is read as 1, and one past the
    // end (or further) leaves nothing to search.
    const std::size_t skip = start <= 1 ? 0 : static_cast<std::size_t>(start) - 1;
    if (text.empty() || pattern.empty() || skip >= text.size()) {
        return -1;
    }
    std::size_t found = TextView::npos;
    if (ignoreCase) {
        found = TextView(lowerAscii(text)).find(lowerAscii(pattern), skip);
    } else {
        found = text.find(pattern, skip);
    }
    return found == TextView::npos ? -1 : static_cast<int>(found + 1);
}

int splitText(TextView text, TextView separator, int limit, std::vector<Text>& items) {
    items.clear();
    if (separator.empty()) {
        separator = ",";
    }
    if (text.empty() || limit < 0) {
        return 0;
    }
    const bool limited = limit > 0;
    int remaining = limit;
    std::size_t pieceStart = 0;
    std::size_t pos = 0;
    const auto keep = [&items](TextView piece) {
        if (!piece.empty()) {
            items.emplace_back(piece);
        }
    };
    while (text.size() - pos >= separator.size()) {
        if (text.compare(pos, separator.size(), separator) == 0) {
            keep(text.substr(pieceStart, pos - pieceStart));
            pos += separator.size();
            pieceStart = pos;
            if (limited && --remaining == 0) {
                return static_cast<int>(items.size());  // the rest is dropped
            }
            continue;
        }
        if (opensDoubleByte(static_cast<unsigned char>(text[pos]))) {
            if (pos + 1 >= text.size()) {
                break;
            }
            pos += 2;
        } else {
            pos += 1;
        }
    }
    keep(text.substr(pieceStart));
    return static_cast<int>(items.size());
}

Text textBetween(TextView text, TextView left, TextView right, int startAdjust, int lengthAdjust) {
    const int leftAt = findMarker(text, left);
    if (leftAt == -1) {
        return Text(literal::errorMarker);
    }
    const std::int64_t afterLeft = leftAt + static_cast<std::int64_t>(left.size());
    const int rightAt = afterLeft > std::numeric_limits<int>::max()
                            ? -1
                            : findMarker(text, right, static_cast<int>(afterLeft));
    if (rightAt == -1) {
        return Text(literal::errorMarker);
    }
    const std::int64_t cutStart = afterLeft + startAdjust;
    return cutText(text, cutStart, rightAt - cutStart - lengthAdjust);
}

int findMarker(TextView text, TextView marker, std::optional<int> start) {
    const std::size_t skip = start && *start > 1 ? static_cast<std::size_t>(*start) - 1 : 0;
    if (skip >= text.size()) {
        return -1;
    }
    if (marker.empty()) {
        return 1;
    }
    return scanForMarker(text, marker, skip);
}

Text midText(TextView text, int startPosition, int count) {
    return cutText(text, startPosition, count);
}

std::int32_t textToInteger(TextView text) {
    bool negative = false;
    // Unsigned arithmetic wraps by definition: the low 32 bits are kept.
    const std::uint32_t magnitude = readLeadingNumber<std::uint32_t>(
        text, negative, [](std::uint32_t value, unsigned digit) { return value * 10u + digit; });
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

std::int64_t textToSaturatedInteger(TextView text) {
    constexpr std::uint64_t ceiling = std::uint64_t{1} << 63;  // |INT64_MIN|
    bool negative = false;
    const std::uint64_t magnitude =
        readLeadingNumber<std::uint64_t>(text, negative, [](std::uint64_t value, unsigned digit) {
            if (value > (ceiling - digit) / 10u) {
                return ceiling;
            }
            return value * 10u + digit;
        });
    if (negative) {
        return magnitude >= ceiling ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(magnitude);
    }
    return magnitude >= ceiling ? std::numeric_limits<std::int64_t>::max()
                                : static_cast<std::int64_t>(magnitude);
}

}  // namespace dm

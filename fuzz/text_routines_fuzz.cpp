// The text routines on arbitrary texts and arguments. Fields: the text, a
// second text (pattern, separator, left marker), a third (right marker), two
// numbers (start, limit, adjustments, counts) and a flag (ignore case).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "support/literals.hpp"
#include "support/text_routines.hpp"

namespace {

using dm::Text;
using dm::TextView;
using dm::fuzz::require;

// Any byte from 0x80 up counts as the first of a pair. The cast is needed because a plain char may
// be signed, and such a byte would then compare as negative.
constexpr bool opensDoubleByte(char byte) { return static_cast<unsigned char>(byte) >= 0x80; }

// Only A to Z change; bytes of 0x80 and above pass through as they are, whatever the locale.
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes are compared first because std::equal reads as many bytes of `b` as `a` has and would
// otherwise run past a shorter `b`.
bool sameBytes(TextView a, TextView b, bool ignoreCase) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [ignoreCase](char x, char y) {
               return ignoreCase ? lowered(x) == lowered(y) : x == y;
           });
}

// Whether the double-byte-aware scan, starting at `from`, stops at `at`.
bool scanReaches(TextView text, std::size_t from, std::size_t at) {
    // A pair that begins just before `at` carries the scan beyond it. With bytes A3 41 and `at` 1,
    // the position goes from 0 to 2, so 1 is a second byte and the answer is false. Callers pass
    // an `at` inside the text, which keeps text[pos] in range.
    std::size_t pos = from;
    while (pos < at) {
        pos += opensDoubleByte(text[pos]) ? 2 : 1;
    }
    return pos == at;
}

void checkFindText(TextView text, TextView pattern, int start, bool ignoreCase) {
    const int found = dm::findText(text, pattern, start, ignoreCase);
    // Positions count from 1, and a start below 1 means 1. This also keeps the cast and the later
    // `first - 1` from wrapping around.
    const auto first = static_cast<std::size_t>(std::max(start, 1));
    if (text.empty() || pattern.empty()) {
        require(found == -1, "findText: an empty text or pattern is never found");
        return;
    }
    if (found != -1) {
        require(found >= 1 && static_cast<std::size_t>(found) >= first &&
                    static_cast<std::size_t>(found) + pattern.size() - 1 <= text.size(),
                "findText: the match lies within the text, at or after start");
        require(sameBytes(text.substr(static_cast<std::size_t>(found) - 1, pattern.size()), pattern,
                          ignoreCase),
                "findText: the bytes at the position are the pattern");
    }
    // The first match: none earlier. Quadratic, so only on small inputs.
    if (text.size() * pattern.size() > 100'000) {
        return;
    }
    // `end` is zero-based and exclusive: a match found at 5 leaves offsets up to 3 to test. After
    // a miss the whole text is tested, as far as the pattern still fits.
    const std::size_t end = found == -1 ? text.size() : static_cast<std::size_t>(found) - 1;
    for (std::size_t pos = first - 1; pos < end && pos + pattern.size() <= text.size(); ++pos) {
        require(!sameBytes(text.substr(pos, pattern.size()), pattern, ignoreCase),
                "findText: no earlier match is passed over");
    }
}

void checkSplitText(TextView text, TextView separator, int limit) {
    // The leftover item shows that splitText replaces what the vector held; if it stayed, the
    // count or the order check below would fail.
    std::vector<Text> items{"left over from before"};
    const int count = dm::splitText(text, separator, limit, items);
    require(count >= 0 && static_cast<std::size_t>(count) == items.size(),
            "splitText: the count is the number of items");
    require(limit >= 0 || items.empty(), "splitText: a negative limit gives no items");
    // A limit of 0 means no limit, so only positive limits bound the count.
    require(limit <= 0 || count <= limit, "splitText: never more items than the limit");
    std::size_t from = 0;
    for (const Text& item : items) {
        require(!item.empty(), "splitText: items are never empty");
        // Taking the earliest occurrence cannot cause a false alarm, as it leaves the most text
        // for the items that follow. Moving `from` past each item also keeps two items from
        // claiming the same bytes.
        const std::size_t at = text.find(item, from);
        require(at != TextView::npos, "splitText: items are pieces of the text, in order");
        from = at + item.size();
    }

    std::vector<Text> unlimited;
    dm::splitText(text, separator, 0, unlimited);
    require(limit < 0 || (items.size() <= unlimited.size() &&
                          std::equal(items.begin(), items.end(), unlimited.begin())),
            "splitText: a limit keeps the first items of the unlimited split");

    // Joined again at a one-byte separator, the items split into themselves.
    const TextView effective = separator.empty() ? TextView(",") : separator;
    // Items are compared, not texts, because empty pieces are dropped: "a,,b" gives a and b, which
    // join as "a,b".
    if (effective.size() == 1) {
        Text joined;
        for (std::size_t i = 0; i < unlimited.size(); ++i) {
            joined += (i == 0 ? Text() : Text(effective)) + unlimited[i];
        }
        std::vector<Text> again;
        dm::splitText(joined, effective, 0, again);
        require(again == unlimited, "splitText: the items join and split again into themselves");
    }
}

void checkFindMarker(TextView text, TextView marker, std::optional<int> start) {
    const int found = dm::findMarker(text, marker, start);
    // `skip` is the zero-based offset where the search begins: start 5 skips 4 bytes, while no
    // start, or one of 1 or less, skips none.
    const std::size_t skip = start && *start > 1 ? static_cast<std::size_t>(*start) - 1 : 0;
    if (found == -1) {
        return;
    }
    // This must come before the range check: an empty marker is reported at 1 even in an empty
    // text or with a later start, which that check would reject.
    if (marker.empty()) {
        require(found == 1, "findMarker: an empty marker is found at position 1");
        return;
    }
    require(found >= 1 && static_cast<std::size_t>(found) <= text.size() &&
                static_cast<std::size_t>(found) - 1 >= skip,
            "findMarker: the position lies within the text, at or after start");
    const auto at = static_cast<std::size_t>(found) - 1;
    // compare() cuts its range at the end of the text, so a marker that would run past the end
    // counts as unequal and needs no length check of its own.
    require(text.compare(at, marker.size(), marker) == 0,
            "findMarker: the bytes at the position are the marker");
    // The scan starts at `skip`, not at the beginning of the text, so pairs are counted from
    // wherever the search was told to start.
    require(scanReaches(text, skip, at), "findMarker: a match never begins on a second byte");
}

void checkTextBetween(TextView text, TextView left, TextView right, int startAdjust,
                      int lengthAdjust) {
    const Text between = dm::textBetween(text, left, right, startAdjust, lengthAdjust);
    // The markers are located independently to predict the outcome. With a two-byte left marker at
    // 3, the right one is sought from 5, the first byte after it.
    const int leftAt = dm::findMarker(text, left);
    const int rightAt =
        leftAt == -1 ? -1 : dm::findMarker(text, right, leftAt + static_cast<int>(left.size()));
    if (leftAt == -1 || rightAt == -1) {
        require(between == dm::literal::errorMarker, "textBetween: a missing marker gives <错误>");
        return;
    }
    require(between.size() <= text.size() && text.find(between) != TextView::npos,
            "textBetween: the result is a piece of the text");
    // Other adjustments move the ends of the result, so it need not touch the markers; only being
    // a piece of the text is then required.
    if (startAdjust == 0 && lengthAdjust == 0) {
        const Text framed = Text(left) + between + Text(right);
        require(text.compare(static_cast<std::size_t>(leftAt) - 1, framed.size(), framed) == 0,
                "textBetween: left marker, result and right marker stand in the text in a row");
    }
}

void checkMidText(TextView text, int startPosition, int count) {
    const Text cut = dm::midText(text, startPosition, count);
    // Widened before subtracting, since the lowest int minus 1 would overflow.
    const std::int64_t p = static_cast<std::int64_t>(startPosition) - 1;
    if (p < 0 || p >= static_cast<std::int64_t>(text.size()) || count <= 0) {
        require(cut.empty(), "midText: outside the text, or no count, gives nothing");
        return;
    }
    const auto from = static_cast<std::size_t>(p);
    // For a text of 10 bytes, start 8 and count 5, `from` is 7 and 3 bytes are expected.
    const std::size_t expected = std::min(static_cast<std::size_t>(count), text.size() - from);
    require(cut.size() == expected && text.compare(from, cut.size(), cut) == 0,
            "midText: the count of bytes from the start, or up to the end");
}

// Full-width digits and sign, as GBK: 0xA3 followed by the ASCII byte + 0x80.
Text fullWidth(const Text& ascii) {
    // The digit 5 (0x35) becomes A3 B5 and the minus sign (0x2D) becomes A3 AD.
    Text wide;
    for (const char c : ascii) {
        wide += '\xA3';
        wide += static_cast<char>(static_cast<unsigned char>(c) + 0x80);
    }
    return wide;
}

void checkIntegers(TextView text, std::int32_t number, std::int64_t wide) {
    const std::int64_t saturated = dm::textToSaturatedInteger(text);
    const bool saturatedAtAnEdge = saturated == std::numeric_limits<std::int64_t>::max() ||
                                   saturated == std::numeric_limits<std::int64_t>::min();
    // A value at either edge may have been clamped, and its low bits then say nothing about the
    // number in the text.
    if (!saturatedAtAnEdge) {
        // Below 2^63 both readings agree on the low 32 bits.
        const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(saturated));
        // For "4294967297", which is 2^32 + 1, textToInteger must give 1.
        require(dm::textToInteger(text) == static_cast<std::int32_t>(low),
                "textToInteger: the low 32 bits of the exact number");
    }
    // A number written out reads back, in ASCII and in full-width forms,
    // whatever follows it that is no digit.
    TextView tail = text;
    // Without this, 12 followed by a text starting with 3 would read as 123. 0xA3 goes too, as it
    // could open a full-width digit.
    while (!tail.empty() && ((tail[0] >= '0' && tail[0] <= '9') || tail[0] == '\xA3')) {
        tail.remove_prefix(1);  // what could still read as a digit
    }
    const Text written = std::to_string(number);
    require(dm::textToInteger(written + Text(tail)) == number,
            "textToInteger: a written number reads back");
    require(dm::textToInteger(fullWidth(written) + Text(tail)) == number,
            "textToInteger: full-width digits read as ASCII ones");
    // `wide` may be either end of the 64-bit range, which must read back exactly like any other
    // number.
    require(dm::textToSaturatedInteger(std::to_string(wide) + Text(tail)) == wide,
            "textToSaturatedInteger: a written 64-bit number reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const dm::fuzz::Fields fields(data, size);
    const TextView text = fields.text(0);
    const TextView second = fields.text(1);
    const TextView third = fields.text(2);
    const std::int32_t n1 = fields.number(3);
    const std::int32_t n2 = fields.number(4);
    // The emptiness test guards the access to the first byte, whose lowest bit is the flag.
    const bool flag = !fields.text(5).empty() && (fields.text(5)[0] & 1) != 0;

    checkFindText(text, second, n1, flag);
    checkSplitText(text, second, n1);
    // The flag also decides whether a start is passed at all, so both ways of calling findMarker
    // are exercised.
    checkFindMarker(text, second, flag ? std::optional<int>(n1) : std::nullopt);
    // Zero adjustments get a run of their own because the framing check applies only to them, and
    // arbitrary numbers are rarely both zero.
    checkTextBetween(text, second, third, 0, 0);
    checkTextBetween(text, second, third, n1, n2);
    checkMidText(text, n1, n2);
    // Field 4 is read a second time here, now as a 64-bit number.
    checkIntegers(text, n1, fields.number<std::int64_t>(4));
    return 0;
}

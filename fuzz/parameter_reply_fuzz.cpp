// A parameter reply taken apart and applied to the window, with the whole
// window logic wired, so that setting the two numeric boxes runs their range
// guard. Fields: the reply; the two boxes' texts and the eight selections
// (one byte each) that the window holds before it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fake_serial_channel.hpp"
#include "fuzz_support.hpp"
#include "in_memory_port_claims.hpp"
#include "in_memory_window.hpp"
#include "link/command_protocol.hpp"
#include "serial/port_enumerator.hpp"
#include "support/performance_counter.hpp"
#include "support/text_routines.hpp"
#include "window/main_window.hpp"
#include "window/parameter_controls.hpp"
#include "window/window_lifecycle.hpp"

namespace {

using dm::Control;
using dm::Text;
using dm::TextView;
using dm::fuzz::require;

class NoPorts final : public dm::PortEnumerator {
public:
    std::vector<Text> presentFriendlyNames() override { return {}; }
};

// What the ten controls show.
struct Shown {
    std::array<std::int32_t, 8> selections{};
    Text timeout;
    Text pollInterval;
    bool operator==(const Shown&) const = default;
};

Shown shownIn(const dm::testkit::InMemoryWindow& window) {
    Shown shown;
    for (std::size_t i = 0; i < shown.selections.size(); ++i) {
        shown.selections[i] = window.selectedIndex(dm::parameterControls[i]);
    }
    shown.timeout = window.getText(Control::超时时间编辑框);
    shown.pollInterval = window.getText(Control::轮询间隔编辑框);
    return shown;
}

bool holdsLineEnd(TextView text) { return text.find_first_of("\r\n") != TextView::npos; }

bool isPlainItem(TextView text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == ',' || c == '\r' || c == '\n') {
            return false;
        }
    }
    return !text.empty();
}

// What the guard leaves in a numeric box set to `text`: the number held to
// the parameter's limits, or the text itself when its number lies within.
Text guarded(const Text& text, dm::NumberLimits limits) {
    const std::int64_t value = dm::textToSaturatedInteger(text);
    if (value < limits.minimum) {
        return std::to_string(limits.minimum);
    }
    if (value > limits.maximum) {
        return std::to_string(limits.maximum);
    }
    return text;
}

std::int32_t vocabularySize(std::size_t field) {
    return static_cast<std::int32_t>(dm::parameterTable[field].vocabulary.size());
}

void checkApplied(const Shown& before, const Shown& after, const dm::ParameterRecord& record) {
    require(record.presentFields <= dm::parameterCount, "parse: at most ten fields");
    for (std::size_t field = 0; field < dm::comboFieldCount; ++field) {
        const std::int32_t value = dm::vocabularyIndexOf(record, field);
        require(value >= -1 && value < vocabularySize(field),
                "parse: a combo field is -1 or an index into its vocabulary");
        const std::int32_t expected =
            field < record.presentFields ? value : before.selections[field];
        require(after.selections[field] == expected,
                "apply: a carried field is selected, a missing one left alone");
    }
    const dm::NumberLimits timeoutLimits = dm::parameterTable[8].limits;
    const dm::NumberLimits pollLimits = dm::parameterTable[9].limits;
    require(after.timeout == (record.presentFields > 8 ? guarded(record.timeout, timeoutLimits)
                                                       : before.timeout),
            "apply: the timeout box holds the guarded item, or stays");
    require(
        after.pollInterval == (record.presentFields > 9 ? guarded(record.pollInterval, pollLimits)
                                                        : before.pollInterval),
        "apply: the poll interval box holds the guarded item, or stays");
    require(timeoutLimits.holds(dm::textToSaturatedInteger(after.timeout)) &&
                pollLimits.holds(dm::textToSaturatedInteger(after.pollInterval)),
            "guard: a numeric box reads within its limits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const dm::fuzz::Fields fields(data, size);
    const Text reply(fields.text(0));

    dm::testkit::InMemoryWindow window;
    dm::testkit::FakeSerialChannel channel(window);
    NoPorts ports;
    dm::testkit::InMemoryPortClaims claims;
    dm::MainWindowLogic logic(dm::Platform{
        .window = window,
        .ports = ports,
        .link = {
            .channel = channel, .pump = window, .counter = window.counter(), .claims = claims}});
    window.setEventHandler([&logic](dm::WindowEvent event, std::optional<Control> control) {
        logic.handle(event, control);
    });
    window.create();

    // The window before the reply, the guard already run on the two boxes.
    const TextView selections = fields.text(3);
    for (std::size_t field = 0; field < dm::comboFieldCount; ++field) {
        const auto byte =
            field < selections.size() ? static_cast<unsigned char>(selections[field]) : 0;
        window.selectItem(dm::parameterControls[field],
                          static_cast<std::int32_t>(byte % (vocabularySize(field) + 1)) - 1);
    }
    window.setText(Control::超时时间编辑框, Text(fields.text(1)));
    window.setText(Control::轮询间隔编辑框, Text(fields.text(2)));
    const Shown before = shownIn(window);

    // Applied as the link applies it: only to a reply with the prefix.
    const dm::ParameterRecord record = dm::parseParameterReply(reply);
    if (!dm::isParameterReply(reply)) {
        window.destroy();
        return 0;
    }
    dm::applyParameterRecord(window, record);
    const Shown after = shownIn(window);
    checkApplied(before, after, record);

    // The parameters end at the first line end after the prefix: unless the
    // reply has one before its prefix (item 1 then carries it), no line end
    // reaches a box from the reply, and the next write is one line.
    const std::size_t prefixEnd = reply.find(dm::commandPrefix) + dm::commandPrefix.size();
    const bool lineEndBeforePrefix = holdsLineEnd(TextView(reply).substr(0, prefixEnd));
    const Text write = dm::buildWriteCommand(dm::collectParameterTexts(window));
    if (!lineEndBeforePrefix && !holdsLineEnd(before.timeout) &&
        !holdsLineEnd(before.pollInterval)) {
        require(!holdsLineEnd(after.timeout) && !holdsLineEnd(after.pollInterval),
                "no line end of the reply reaches a numeric box");
        require(write.find_first_of("\r\n") == write.size() - 2,
                "the write command has its one line end at its end");
    }

    // What the window shows goes out and, read back, shows the same again,
    // whenever every value is a plain item of its own.
    const bool everyValuePlain = std::all_of(after.selections.begin(), after.selections.end(),
                                             [](std::int32_t s) { return s >= 0; }) &&
                                 isPlainItem(after.timeout) && isPlainItem(after.pollInterval);
    if (everyValuePlain) {
        dm::applyParameterRecord(window, dm::parseParameterReply(write));
        require(shownIn(window) == after, "a write command read back shows the same values");
    }
    window.destroy();
    return 0;
}

#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "link/command_protocol.hpp"
#include "support/text.hpp"
#include "window/controls.hpp"
#include "window/parameter_controls.hpp"

namespace dm::soak {

// The ten parameters as the window shows them: eight selections, two texts.
struct Values {
    std::array<std::int32_t, comboFieldCount> selections{};  // of parameterControls' combos
    Text timeout;
    Text pollInterval;
};

// A window the soak drives as a user would, connected to the instrument.
class SoakWindow {
public:
    virtual ~SoakWindow() = default;
    virtual void show(const Values& values) = 0;
    virtual Values shown() const = 0;
    virtual void click(Control button) = 0;
    // Connected, and no message shown.
    virtual bool healthy() const = 0;
};

// The values the instrument has taken from the last write, as its log notes it.
using WrittenValues = std::function<std::string()>;

// `cycles` cycles of write then read, every value checked; prints the
// figures. 0 when no value was lost and every cycle ended healthy.
int runCycles(SoakWindow& window, const WrittenValues& writtenValues, int cycles);

// The values of the last write in an instrument's log, which notes every
// write as "values now A,B,..."; empty if there is none.
std::string lastWrittenValuesIn(const std::string& log);

// What the instrument has logged since the last look.
class InstrumentLogTail {
public:
    explicit InstrumentLogTail(std::filesystem::path file) : file_(std::move(file)) {}
    std::string added();

private:
    std::filesystem::path file_;
    std::streamoff offset_ = 0;
};

}  // namespace dm::soak

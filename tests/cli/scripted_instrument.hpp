#pragma once

#include <functional>
#include <optional>

#include "fake_serial_channel.hpp"
#include "link/command_protocol.hpp"

namespace dm::cli {

// The instrument at the end of the scripted line: it keeps its ten values,
// takes a write and answers each command as the real one does. Each command
// is seen first by `onCommand`, where a case makes the line go wrong.
class ScriptedInstrument {
public:
    explicit ScriptedInstrument(testkit::FakeSerialChannel& channel) {
        channel.respondWith([this](const Text& command) { return answer(command); });
    }

    std::function<void(const Text& command)> onCommand;
    int settingCommandsIgnored = 0;  // still booting: the first ones go unanswered
    Text settingReply = "+++@@@AAA=setting ok\r\n";
    Text values = "9600,none,2400,odd,4800,even,1200,none,100,50";
    bool takesWrites = true;  // false: acknowledges a write and keeps its values

private:
    std::optional<testkit::ScriptedReply> answer(const Text& sent) {
        if (onCommand) {
            onCommand(sent);
        }
        if (sent == command::enterSetting) {
            if (settingCommandsIgnored > 0) {
                --settingCommandsIgnored;
                return std::nullopt;
            }
            return testkit::ScriptedReply::of(settingReply);
        }
        if (sent == command::versionQuery) {
            return testkit::ScriptedReply::of("V1.00\r\n");
        }
        if (sent == command::readParameters) {
            return testkit::ScriptedReply::of("+++@@@AAA=" + values + "\r\n");
        }
        if (sent == command::backToWorking) {
            return testkit::ScriptedReply::of("+++@@@AAA=working ok\r\n");
        }
        if (takesWrites) {
            values = sent.substr(commandPrefix.size(), sent.size() - commandPrefix.size() - 2);
        }
        return testkit::ScriptedReply::of("+++@@@AAA=ok\r\n");
    }
};

}  // namespace dm::cli

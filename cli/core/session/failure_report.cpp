#include "session/failure_report.hpp"

#include <nlohmann/json.hpp>

#include "language/texts.hpp"

namespace dm::cli {

std::string failureJson(const FailureReport& failure, Language language) {
    using Json = nlohmann::ordered_json;
    Json object;
    object["error"] = failure.word;
    object["message"] = failure.message.in(language);
    object["exit_code"] = toInt(failure.exitCode);
    object["port"] = failure.port != 0 ? Json(portName(failure.port)) : Json();
    if (failure.state) {
        object["state"] = machineWord(*failure.state);
    }
    // A message quotes what a user gave, which need not be UTF-8: replaced,
    // never thrown.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace dm::cli

#include "web_ports.hpp"

#include <memory>
#include <string>

#include "support/gbk.hpp"

namespace dm::web {

void GrantedPorts::replace(std::string_view list) {
    names_.clear();
    while (!list.empty()) {
        const auto end = list.find('\n');
        const std::string_view line = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) {
            continue;
        }
        names_.push_back(utf8ToGbk(line.substr(tab + 1)) + " (COM" +
                         std::string(line.substr(0, tab)) + ")");
    }
}

class TabPortClaims::Claim final : public PortClaim {
public:
    Claim(std::set<std::int32_t>& claimed, std::int32_t number)
        : claimed_(claimed), number_(number) {
        claimed_.insert(number_);
    }
    ~Claim() override { claimed_.erase(number_); }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

private:
    std::set<std::int32_t>& claimed_;
    std::int32_t number_;
};

ClaimResult TabPortClaims::claim(std::int32_t comNumber) {
    if (claimed_.contains(comNumber)) {
        return {.held = nullptr,
                .refused = ChannelError{.kind = ChannelError::Kind::claimedByOtherProgram,
                                        .systemText = "the port is in use in this tab"}};
    }
    return {.held = std::make_unique<Claim>(claimed_, comNumber), .refused = std::nullopt};
}

}  // namespace dm::web

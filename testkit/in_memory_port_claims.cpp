/*
 * Grants a port number to one claimant at a time: claim enters it in the shared registry and
 * returns an object whose destruction takes it out again.
 */
#include "in_memory_port_claims.hpp"

namespace dm::testkit {

namespace {
class HeldClaim final : public PortClaim {
public:
    HeldClaim(std::shared_ptr<InMemoryPortClaims::Registry> registry, std::int32_t number)
        : registry_(std::move(registry)), number_(number) {}
    ~HeldClaim() override {
        const std::lock_guard held(registry_->lock);
        registry_->claimed.erase(number_);
    }
    // A copy would erase the number a second time, perhaps after someone else had claimed it.
    HeldClaim(const HeldClaim&) = delete;
    HeldClaim& operator=(const HeldClaim&) = delete;

private:
    std::shared_ptr<InMemoryPortClaims::Registry> registry_;
    std::int32_t number_;
};
}  // namespace

ClaimResult InMemoryPortClaims::claim(std::int32_t comNumber) {
    {
        const std::lock_guard held(registry_->lock);
        // insert reports false for a number already present, so a second claim of 3 is refused,
        // even through the same object, until the first is destroyed.
        if (registry_->claimed.insert(comNumber).second) {
            return {std::make_unique<HeldClaim>(registry_, comNumber), std::nullopt};
        }
    }
    ChannelError busy;
    busy.kind = ChannelError::Kind::claimedByOtherProgram;
    busy.systemText = "claimed by another program";
    busy.holderProcess = holderProcess;
    return {nullptr, busy};
}

bool InMemoryPortClaims::claimed(std::int32_t comNumber) const {
    const std::lock_guard held(registry_->lock);
    return registry_->claimed.contains(comNumber);
}

}  // namespace dm::testkit

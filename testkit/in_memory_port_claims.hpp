#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "serial/port_claims.hpp"

namespace dm::testkit {

// Port claims kept in memory. Two programs of one test share a registry by
// being made from the same one; each claim is released with its object. Safe
// to use from several threads, as a platform's claims are.
class InMemoryPortClaims final : public PortClaims {
public:
    struct Registry {
        std::mutex lock;
        std::set<std::int32_t> claimed;
    };

    InMemoryPortClaims() : registry_(std::make_shared<Registry>()) {}
    explicit InMemoryPortClaims(std::shared_ptr<Registry> shared) : registry_(std::move(shared)) {}

    // Another program's claims on the same registry.
    InMemoryPortClaims sameRegistry() const { return InMemoryPortClaims(registry_); }

    ClaimResult claim(std::int32_t comNumber) override;
    bool claimed(std::int32_t comNumber) const;
    // The process id a refusal names.
    static constexpr std::int64_t holderProcess = 4242;

private:
    std::shared_ptr<Registry> registry_;
};

}  // namespace dm::testkit

#include "orvanta/platform/fault_injection.hpp"

#ifdef ORVANTA_FAULT_INJECTION
#include <array>
#include <atomic>
#include <cstdlib>
#include <string>
#include <utility>

namespace orvanta::platform::fault {

namespace {

struct Slot {
    std::atomic<std::uint64_t> remaining{0};  // calls left before the fault; 0 = disarmed
    std::atomic<int> code{0};
    std::atomic<std::uint64_t> calls{0};
};

// Four slots, one per Operation value, indexed by the enum's underlying number; a function-local
// static, so it is built on first use.
std::array<Slot, 4>& slots() {
    static std::array<Slot, 4> s;
    return s;
}

// A child process (the command program under test) can be armed through the
// environment: ORVANTA_FAULT="<write|create|rename|metadata>:<n>:<errno>".
void arm_from_environment() {
    // The lambda runs once per process as the static's initialiser. A missing variable, a string
    // without two distinct colons, or an unknown name leaves every slot untouched. For
    // "write:3:28", nth is 3 and the code is 28.
    static const bool done = [] {
        const char* setting = std::getenv("ORVANTA_FAULT");
        if (!setting) return true;
        const std::string s(setting);
        const auto a = s.find(':'), b = s.rfind(':');
        if (a == std::string::npos || b == a) return true;
        const std::string name = s.substr(0, a);
        const auto nth = std::strtoull(s.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
        const int code = std::atoi(s.substr(b + 1).c_str());
        Operation op;
        if (name == "write") op = Operation::Write;
        else if (name == "create") op = Operation::Create;
        else if (name == "rename") op = Operation::Rename;
        else if (name == "metadata") op = Operation::Metadata;
        else return true;
        arm(op, nth, code);
        return true;
    }();
    (void)done;
}

}  // namespace

void arm(Operation op, std::uint64_t nth, int os_code) {
    auto& slot = slots()[static_cast<std::size_t>(op)];
    slot.code = os_code;
    slot.remaining = nth;
}

void disarm_all() {
    for (auto& slot : slots()) slot.remaining = 0;
}

std::optional<IoError> check(Operation op) {
    arm_from_environment();
    auto& slot = slots()[static_cast<std::size_t>(op)];
    ++slot.calls;
    std::uint64_t left = slot.remaining.load();
    // The compare-exchange takes one from remaining only if no other thread changed it first. The
    // thread that moves it from 1 to 0 returns the error, which leaves the slot disarmed.
    while (left != 0) {
        if (slot.remaining.compare_exchange_weak(left, left - 1)) {
            if (left == 1) return IoError::from_os(os_code_for(slot.code.load()));
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::uint64_t calls(Operation op) { return slots()[static_cast<std::size_t>(op)].calls.load(); }

// Set by a test between runs, never while one is going on: no lock.
namespace {
ZoneMarkCalls& zone_mark_stand_ins() {
    static ZoneMarkCalls calls;
    return calls;
}
}  // namespace

void replace_zone_mark_calls(ZoneMarkCalls calls) { zone_mark_stand_ins() = std::move(calls); }

const ZoneMarkCalls& zone_mark_calls() { return zone_mark_stand_ins(); }

}  // namespace orvanta::platform::fault
#endif

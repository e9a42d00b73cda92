// Linked into the extraction fuzzer only: stands in front of the system's
// argon2_ctx and remembers the last few results, so that an input which keeps
// the seed's salt and cost costs no key derivation, and refuses costs above
// 64 MiB or 4 passes as an allocation failure (a Crypto error), so that a
// mutated cost cannot turn one input into seconds of hashing. The fuzzer's
// time is meant for the extraction, not for Argon2 itself.

#include <argon2.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr std::uint32_t kAffordableMemoryKib = 65536;
constexpr std::uint32_t kAffordablePasses = 4;
constexpr std::size_t kRemembered = 8;

struct Remembered {
    std::vector<std::uint8_t> question;  // every input that decides the output
    std::vector<std::uint8_t> answer;
};

void append(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

std::vector<std::uint8_t> question_of(const argon2_context& c, argon2_type type) {
    std::vector<std::uint8_t> q;
    const std::uint32_t numbers[] = {static_cast<std::uint32_t>(type), c.outlen, c.t_cost, c.m_cost, c.lanes,
                                     c.version, c.pwdlen, c.saltlen, c.secretlen, c.adlen, c.flags};
    append(q, numbers, sizeof numbers);
    if (c.pwd != nullptr) append(q, c.pwd, c.pwdlen);
    if (c.salt != nullptr) append(q, c.salt, c.saltlen);
    if (c.secret != nullptr) append(q, c.secret, c.secretlen);
    if (c.ad != nullptr) append(q, c.ad, c.adlen);
    return q;
}

}  // namespace

extern "C" int argon2_ctx(argon2_context* context, argon2_type type) {
    using Real = int (*)(argon2_context*, argon2_type);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "argon2_ctx"));
    static std::deque<Remembered> memory;
    if (real == nullptr) return ARGON2_MISSING_ARGS;
    if (context->m_cost > kAffordableMemoryKib || context->t_cost > kAffordablePasses) {
        return ARGON2_MEMORY_ALLOCATION_ERROR;
    }
    // Taken before the call, which may wipe the password when its flags ask.
    auto question = question_of(*context, type);
    for (const auto& r : memory) {
        if (r.question == question && r.answer.size() == context->outlen) {
            std::memcpy(context->out, r.answer.data(), r.answer.size());
            return ARGON2_OK;
        }
    }
    const int rc = real(context, type);
    if (rc == ARGON2_OK) {
        memory.push_back({std::move(question), std::vector<std::uint8_t>(context->out, context->out + context->outlen)});
        if (memory.size() > kRemembered) memory.pop_front();
    }
    return rc;
}

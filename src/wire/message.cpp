#include "wire/message.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace halvex::wire {

namespace {

// Constant-initialised, so that it is empty before the first entry links in.
constinit const Registered* FIRST = nullptr;

}  // namespace

Registered::Registered(const char* name, const Table& table, Role role) noexcept
    : name(name), table(&table), role(role), next(FIRST) {
    FIRST = this;
}

std::span<const Registered* const> registered_messages() {
    // Built once, on first use, after every entry has linked itself in.
    static const std::vector<const Registered*> sorted = [] {
        std::vector<const Registered*> all;
        for (const Registered* r = FIRST; r != nullptr; r = r->next) all.push_back(r);
        std::sort(all.begin(), all.end(),
                  [](const Registered* a, const Registered* b) { return std::strcmp(a->name, b->name) < 0; });
        return all;
    }();
    return sorted;
}

const Registered* find_message(std::string_view name) noexcept {
    for (const Registered* r = FIRST; r != nullptr; r = r->next)
        if (name == r->name) return r;
    return nullptr;
}

}  // namespace halvex::wire

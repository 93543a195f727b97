// Declaring a message: its struct, then one HALVEX_MESSAGE line naming its
// table, its role and its field records (wire/engine.hpp says what each
// member type and field record means). The declaration defines the table as
// a constant that any translation unit may use (for a nested field, a call,
// a reply kind) and enters it in the registry of every message, through which
// the tests and the fuzz target reach it; nothing else is written per message.
//
//   // src/messages/<group>.hpp, inside namespace halvex::messages
//   struct TradingTime {
//       std::int64_t datetime = 0;
//       std::int32_t num = 0;
//   };
//   HALVEX_MESSAGE(TradingTime, TRADING_TIME, part,
//                  field<&TradingTime::datetime>(1),
//                  field<&TradingTime::num>(2));
//
//   // a message that is one repeated message field 1: struct and table at once
//   HALVEX_LIST_MESSAGE(TradingTimeList, TRADING_TIME_LIST, reply, TradingTime, TRADING_TIME);
//   // struct TradingTimeList { std::vector<TradingTime> items; };
//
// Roles: request (written by a call; decoded, written and decoded again by the
// fuzz target), reply (the body section of a call's reply), pushed (a message
// the terminal sends unasked, read bare), part (only found inside others).
// The struct's name is the message's name in the terminal's definitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wire/engine.hpp"

namespace halvex::wire {

enum class Role : std::uint8_t { request, reply, pushed, part };

// One registered message. Entries link themselves in at start-up, before main.
struct Registered {
    const char* name;
    const Table* table;
    Role role;
    const Registered* next = nullptr;

    Registered(const char* name, const Table& table, Role role) noexcept;
};

// Every registered message, sorted by name.
std::span<const Registered* const> registered_messages();
// The message of that name, or nullptr.
const Registered* find_message(std::string_view name) noexcept;

}  // namespace halvex::wire

#define HALVEX_MESSAGE(Type, TABLE, role, ...)                                                        \
    inline constexpr ::halvex::wire::Field TABLE##_FIELDS[] = {__VA_ARGS__};                          \
    inline constexpr ::halvex::wire::TableOf<Type> TABLE = ::halvex::wire::table<Type>(TABLE##_FIELDS); \
    inline const ::halvex::wire::Registered TABLE##_REGISTERED{#Type, TABLE.table, ::halvex::wire::Role::role}

#define HALVEX_LIST_MESSAGE(List, TABLE, role, Element, ELEMENT_TABLE) \
    struct List {                                                      \
        std::vector<Element> items;                                    \
    };                                                                 \
    HALVEX_MESSAGE(List, TABLE, role, ::halvex::wire::field<&List::items>(1, ELEMENT_TABLE))

// PersonFactorService and StrategyService messages: the user's own factor
// values sent for storage, and the factor and strategy looked up by name.
// (Adding a message: see messages/market_code.hpp.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messages/market_code.hpp"

namespace halvex::messages {

// One stored factor value: instrument, date and value.
struct LocalValue {
    DomesticMarket market = DomesticMarket::None;
    std::string code;
    std::int32_t date = 0;
    double value = 0.0;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(LocalValue, LOCAL_VALUE, part,
               field<&LocalValue::market>(1, enum_of(DOMESTIC_MARKET_COUNT)),
               field<&LocalValue::code>(2),
               field<&LocalValue::date>(3),
               field<&LocalValue::value>(4));

// Elements are object-major: every date of the first object, then of the next.
struct SaveLocalValueRequest {
    std::int32_t factor_id = 0;
    std::vector<LocalValue> local_values;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(SaveLocalValueRequest, SAVE_LOCAL_VALUE_REQUEST, request,
               field<&SaveLocalValueRequest::factor_id>(1),
               field<&SaveLocalValueRequest::local_values>(2, LOCAL_VALUE));

// The name looked up by GetLocalByName of either service: one layout for
// both, the name as field 1, left out when empty.
struct GetLocalByNameRequest {
    std::string name;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(GetLocalByNameRequest, GET_LOCAL_BY_NAME_REQUEST, request,
               field<&GetLocalByNameRequest::name>(1));

// Reply of PersonFactorService.GetLocalByName; only the id is read.
struct LocalFactor {
    std::int32_t id = 0;
    std::string text_2;
    std::string text_3;
    double value_4 = 0.0;
    std::string text_5;
    std::string text_6;
    double value_7 = 0.0;
    double value_8 = 0.0;
    std::string text_9;
    std::string text_10;
    std::string text_11;
};
HALVEX_MESSAGE(LocalFactor, LOCAL_FACTOR, reply,
               field<&LocalFactor::id>(1),       field<&LocalFactor::text_2>(2),   field<&LocalFactor::text_3>(3),
               field<&LocalFactor::value_4>(4),  field<&LocalFactor::text_5>(5),   field<&LocalFactor::text_6>(6),
               field<&LocalFactor::value_7>(7),  field<&LocalFactor::value_8>(8),  field<&LocalFactor::text_9>(9),
               field<&LocalFactor::text_10>(10), field<&LocalFactor::text_11>(11));

// Reply of StrategyService.GetLocalByName; only the id is read.
struct LocalStrategy {
    std::int64_t id = 0;
    std::string text_2;
    std::string text_3;
    std::string text_4;
    std::string text_5;
    std::string text_6;
    std::string text_7;
    std::string text_8;
};
HALVEX_MESSAGE(LocalStrategy, LOCAL_STRATEGY, reply,
               field<&LocalStrategy::id>(1),     field<&LocalStrategy::text_2>(2), field<&LocalStrategy::text_3>(3),
               field<&LocalStrategy::text_4>(4), field<&LocalStrategy::text_5>(5), field<&LocalStrategy::text_6>(6),
               field<&LocalStrategy::text_7>(7), field<&LocalStrategy::text_8>(8));

}  // namespace halvex::messages

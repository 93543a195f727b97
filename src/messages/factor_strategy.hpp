// PersonFactorService and StrategyService messages: the user's own factor
// values sent for storage, and the factor and strategy looked up by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messages/market_code.hpp"
#include "wire/engine.hpp"

namespace halvex::messages {

// One stored factor value: instrument, date and value.
struct LocalValue {
    DomesticExchange market = DomesticExchange::none;
    std::string code;
    std::int32_t date = 0;
    double value = 0.0;
    std::uint32_t cached_size = 0;
};

// Elements are object-major: every date of the first object, then of the next.
struct SaveLocalValueRequest {
    std::int32_t factor_id = 0;
    std::vector<LocalValue> local_values;
    std::uint32_t cached_size = 0;
};

// The name looked up by GetLocalByName of either service.
struct GetLocalByNameRequest {
    std::string name;
    std::uint32_t cached_size = 0;
};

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

extern const wire::TableOf<SaveLocalValueRequest> SAVE_LOCAL_VALUE_REQUEST;
extern const wire::TableOf<GetLocalByNameRequest> GET_LOCAL_BY_NAME_REQUEST;
extern const wire::TableOf<LocalFactor> LOCAL_FACTOR;
extern const wire::TableOf<LocalStrategy> LOCAL_STRATEGY;

std::uint64_t compute_save_local_value_request_size(SaveLocalValueRequest& r) noexcept;
void write_save_local_value_request(const SaveLocalValueRequest& r, wire::Writer& out) noexcept;
std::uint64_t compute_get_local_by_name_request_size(GetLocalByNameRequest& r) noexcept;
void write_get_local_by_name_request(const GetLocalByNameRequest& r, wire::Writer& out) noexcept;

wire::Error merge_local_factor(LocalFactor& m, wire::Reader& in) noexcept;
wire::Error merge_local_strategy(LocalStrategy& m, wire::Reader& in) noexcept;

}  // namespace halvex::messages

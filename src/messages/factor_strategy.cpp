/*
 * Builds the wire tables for the factor and strategy messages and wraps them as size, write and
 * merge functions. Field lists in the anonymous namespace pair each member with its field number,
 * and wire::table turns each list into a table. The LocalValue table is nested as field 2 of the
 * save request. The two requests get a size pass and a write pass; the two replies get only a
 * merge.
 */
#include "messages/factor_strategy.hpp"

namespace halvex::messages {

namespace {

using wire::enum_of;
using wire::field;

constexpr wire::Field LOCAL_VALUE_FIELDS[] = {
    field<&LocalValue::market>(1, enum_of(DOMESTIC_EXCHANGE_COUNT)),
    field<&LocalValue::code>(2),
    field<&LocalValue::date>(3),
    field<&LocalValue::value>(4),
};
// Internal only: it is reached solely as the element table of SaveLocalValueRequest::local_values,
// so each LocalValue in that vector is encoded through it.
constexpr auto LOCAL_VALUE = wire::table<LocalValue>(LOCAL_VALUE_FIELDS);

constexpr wire::Field SAVE_LOCAL_VALUE_REQUEST_FIELDS[] = {
    field<&SaveLocalValueRequest::factor_id>(1),
    field<&SaveLocalValueRequest::local_values>(2, LOCAL_VALUE),
};
constexpr wire::Field GET_LOCAL_BY_NAME_REQUEST_FIELDS[] = {
    field<&GetLocalByNameRequest::name>(1),
};
// Every member from 1 to 11 is bound, so a decoded reply fills all of them even though only the id
// is read.
constexpr wire::Field LOCAL_FACTOR_FIELDS[] = {
    field<&LocalFactor::id>(1),       field<&LocalFactor::text_2>(2),   field<&LocalFactor::text_3>(3),
    field<&LocalFactor::value_4>(4),  field<&LocalFactor::text_5>(5),   field<&LocalFactor::text_6>(6),
    field<&LocalFactor::value_7>(7),  field<&LocalFactor::value_8>(8),  field<&LocalFactor::text_9>(9),
    field<&LocalFactor::text_10>(10), field<&LocalFactor::text_11>(11),
};
constexpr wire::Field LOCAL_STRATEGY_FIELDS[] = {
    field<&LocalStrategy::id>(1),     field<&LocalStrategy::text_2>(2), field<&LocalStrategy::text_3>(3),
    field<&LocalStrategy::text_4>(4), field<&LocalStrategy::text_5>(5), field<&LocalStrategy::text_6>(6),
    field<&LocalStrategy::text_7>(7), field<&LocalStrategy::text_8>(8),
};

}  // namespace

// constinit forces constant initialization, so these tables are ready before any dynamic
// initializer in another file can call the functions below.
constinit const wire::TableOf<SaveLocalValueRequest> SAVE_LOCAL_VALUE_REQUEST =
    wire::table<SaveLocalValueRequest>(SAVE_LOCAL_VALUE_REQUEST_FIELDS);
constinit const wire::TableOf<GetLocalByNameRequest> GET_LOCAL_BY_NAME_REQUEST =
    wire::table<GetLocalByNameRequest>(GET_LOCAL_BY_NAME_REQUEST_FIELDS);
constinit const wire::TableOf<LocalFactor> LOCAL_FACTOR = wire::table<LocalFactor>(LOCAL_FACTOR_FIELDS);
constinit const wire::TableOf<LocalStrategy> LOCAL_STRATEGY = wire::table<LocalStrategy>(LOCAL_STRATEGY_FIELDS);

// Takes the request non-const while the writer takes it const, so the size pass may update the
// message, which carries a cached_size member.
std::uint64_t compute_save_local_value_request_size(SaveLocalValueRequest& r) noexcept {
    return wire::compute_size(SAVE_LOCAL_VALUE_REQUEST, r);
}
// The result of wire::write is discarded, so the caller gets nothing back.
void write_save_local_value_request(const SaveLocalValueRequest& r, wire::Writer& out) noexcept {
    (void)wire::write(SAVE_LOCAL_VALUE_REQUEST, r, out);
}
std::uint64_t compute_get_local_by_name_request_size(GetLocalByNameRequest& r) noexcept {
    return wire::compute_size(GET_LOCAL_BY_NAME_REQUEST, r);
}
void write_get_local_by_name_request(const GetLocalByNameRequest& r, wire::Writer& out) noexcept {
    (void)wire::write(GET_LOCAL_BY_NAME_REQUEST, r, out);
}

// Returns the error of wire::merge unchanged.
wire::Error merge_local_factor(LocalFactor& m, wire::Reader& in) noexcept { return wire::merge(LOCAL_FACTOR, m, in); }
wire::Error merge_local_strategy(LocalStrategy& m, wire::Reader& in) noexcept {
    return wire::merge(LOCAL_STRATEGY, m, in);
}

}  // namespace halvex::messages

// Fuzzes the reply body readers and the message tables behind them. The first
// byte picks a reader; the rest is a reply payload after its Status section
// (a body section). Every input must end as success or a failure Status,
// never a crash, a hang or an overrun. Request tables are fuzzed too: what
// they decode must write back to bytes of exactly the computed size, and
// after one more round (an absent enum comes back as 0, which is written)
// decoding and writing must reproduce the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/reply_decode.hpp"
#include "messages/factor_strategy.hpp"
#include "messages/market_data.hpp"
#include "messages/reference.hpp"
#include "messages/reply_body.hpp"

namespace {

using namespace halvex;
using namespace halvex::messages;
using Bytes = std::span<const std::uint8_t>;

template <class M>
void read_reply(Result<> (*reader)(M&, wire::Reader&), Bytes payload) {
    M record{};
    wire::Reader in(payload);
    Result<> r = reader(record, in);
    if (!r && r.failure().err_msg.empty()) std::abort();  // every failure carries its text
}

template <class M>
void merge_pushed(wire::Error (*merge)(M&, wire::Reader&), Bytes payload) {
    M record{};
    wire::Reader in(payload);
    (void)merge(record, in);
}

template <class C>
std::vector<std::uint8_t> write_all(const wire::TableOf<C>& t, C& record) {
    std::vector<std::uint8_t> out(wire::compute_size(t, record));
    wire::Writer w(out);
    if (!wire::write(t, record, w) || w.position() != out.size()) std::abort();
    return out;
}

template <class C>
std::vector<std::uint8_t> decode_and_write(const wire::TableOf<C>& t, Bytes bytes, bool must_decode) {
    C record{};
    if (wire::merge(t, record, bytes)) {
        if (must_decode) std::abort();
        return {};
    }
    return write_all(t, record);
}

template <class C>
void request_round_trip(const wire::TableOf<C>& t, Bytes payload) {
    C first{};
    if (wire::merge(t, first, payload)) return;
    const std::vector<std::uint8_t> once = write_all(t, first);
    const std::vector<std::uint8_t> twice = decode_and_write(t, once, true);
    if (decode_and_write(t, twice, true) != twice) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Bytes payload(data + 1, size - 1);
    switch (data[0] % 32) {
        case 0: read_reply(read_nested_tick_data_list, payload); break;
        case 1: read_reply(read_nested_kdata_list, payload); break;
        case 2: read_reply(read_nested_factor_data, payload); break;
        case 3: read_reply(read_nested_tick_data, payload); break;
        case 4: read_reply(read_nested_trading_days, payload); break;
        case 5: read_reply(read_nested_trading_time_list, payload); break;
        case 6: read_reply(read_nested_index_code_info_list, payload); break;
        case 7: read_reply(read_nested_stock_info_list, payload); break;
        case 8: read_reply(read_nested_future_info_list, payload); break;
        case 9: read_reply(read_nested_target_info_list, payload); break;
        case 10: read_reply(read_nested_main_contract_list, payload); break;
        case 11: read_reply(read_nested_code_info_list, payload); break;
        case 12: read_reply(read_nested_market_code, payload); break;
        case 13: read_reply(read_nested_history_instrument_list, payload); break;
        case 14: read_reply(read_nested_margin_and_commission_list, payload); break;
        case 15: read_reply(read_nested_local_strategy, payload); break;
        case 16: read_reply(read_nested_local_factor, payload); break;
        case 17: merge_pushed(merge_rt_bar, payload); break;
        case 18: request_round_trip(GET_TICK_DATA_REQUEST, payload); break;
        case 19: request_round_trip(KDATA_REQUEST, payload); break;
        case 20: request_round_trip(FACTOR_REQUEST, payload); break;
        case 21: request_round_trip(INSTRUMENTS_REQUEST, payload); break;
        case 22: request_round_trip(CODE_LIST_REQUEST, payload); break;
        case 23: request_round_trip(REAL_TRADE_SUBSCRIBE_REQUEST, payload); break;
        case 24: request_round_trip(TRADING_DAYS_REQUEST, payload); break;
        case 25: request_round_trip(TRADING_TIME_REQUEST, payload); break;
        case 26: request_round_trip(MAIN_CONTRACT_REQUEST, payload); break;
        case 27: request_round_trip(FUTURE_CONTRACTS_REQUEST, payload); break;
        case 28: request_round_trip(SAVE_LOCAL_VALUE_REQUEST, payload); break;
        case 29: request_round_trip(GET_LOCAL_BY_NAME_REQUEST, payload); break;
        default: break;
    }
    return 0;
}

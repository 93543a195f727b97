#include "messages/market_data.hpp"

#include <array>

namespace halvex::messages {

namespace {

constexpr char ascii_upper(char c) noexcept { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Index of the upper-cased text among names (index 0 unused), or 0.
template <std::size_t N>
std::uint8_t match_upper(std::string_view text, const std::array<std::string_view, N>& names) noexcept {
    for (std::size_t v = 1; v < N; ++v) {
        std::string_view name = names[v];
        if (name.size() != text.size()) continue;
        std::size_t i = 0;
        while (i < name.size() && ascii_upper(text[i]) == name[i]) ++i;
        if (i == name.size()) return static_cast<std::uint8_t>(v);
    }
    return 0;
}

constexpr std::array<std::string_view, 6> FREQUENCY_NAMES = {"", "TICK", "MIN", "DAY", "WEEK", "MONTH"};
constexpr std::array<std::string_view, 8> PERIOD_NAMES = {"",     "SECOND", "MIN",  "DAY",
                                                          "WEEK", "MONTH",  "TICK", "YEAR"};

using wire::code;
using wire::enum_of;
using wire::field;

constexpr wire::Field GET_TICK_DATA_REQUEST_FIELDS[] = {
    field<&GetTickDataRequest::instrument>(1, MARKET_CODE),
    field<&GetTickDataRequest::fq>(2, enum_of(FQ_COUNT)),
    field<&GetTickDataRequest::date>(3),
    field<&GetTickDataRequest::datetime>(4),
};
constexpr wire::Field KDATA_REQUEST_FIELDS[] = {
    field<&KdataRequest::instruments>(1, MARKET_CODE),
    field<&KdataRequest::frequency>(2, code()),
    field<&KdataRequest::begin_date>(3),
    field<&KdataRequest::end_date>(4),
    field<&KdataRequest::filled_up>(5),
    field<&KdataRequest::fq>(6, enum_of(FQ_COUNT)),
    field<&KdataRequest::fre_num>(7),
    field<&KdataRequest::filled_up_zero>(8),
};
constexpr wire::Field FACTOR_REQUEST_FIELDS[] = {
    field<&FactorRequest::factor_name>(1),
    field<&FactorRequest::instruments>(2, MARKET_CODE),
    field<&FactorRequest::begin_date>(3),
    field<&FactorRequest::end_date>(4),
    field<&FactorRequest::reserved>(5),
    field<&FactorRequest::local>(6),
};
constexpr wire::Field INSTRUMENTS_REQUEST_FIELDS[] = {
    field<&InstrumentsRequest::instruments>(1, MARKET_CODE),
};
constexpr wire::Field CODE_LIST_REQUEST_FIELDS[] = {
    field<&CodeListRequest::block>(1),
    field<&CodeListRequest::date>(2),
};
constexpr wire::Field REAL_TRADE_SUBSCRIBE_REQUEST_FIELDS[] = {
    field<&RealTradeSubscribeRequest::instruments>(1, MARKET_CODE),
    field<&RealTradeSubscribeRequest::data_type>(2, code()),
    field<&RealTradeSubscribeRequest::task_id>(3),
};
constexpr wire::Field TRADING_DAYS_REQUEST_FIELDS[] = {
    field<&TradingDaysRequest::market>(1, enum_of(EXCHANGE_COUNT)),
    field<&TradingDaysRequest::begin_date>(2),
    field<&TradingDaysRequest::end_date>(3),
};
constexpr wire::Field TRADING_TIME_REQUEST_FIELDS[] = {
    field<&TradingTimeRequest::instruments>(1, MARKET_CODE),
    field<&TradingTimeRequest::begin_date>(2),
    field<&TradingTimeRequest::end_date>(3),
    field<&TradingTimeRequest::period>(4, code()),
    field<&TradingTimeRequest::fre_num>(5),
};
constexpr wire::Field MAIN_CONTRACT_REQUEST_FIELDS[] = {
    field<&MainContractRequest::instrument>(1, MARKET_CODE),
    field<&MainContractRequest::begin_date>(2),
    field<&MainContractRequest::end_date>(3),
};
constexpr wire::Field FUTURE_CONTRACTS_REQUEST_FIELDS[] = {
    field<&FutureContractsRequest::date>(1),
    field<&FutureContractsRequest::market>(2, enum_of(EXCHANGE_COUNT)),
    field<&FutureContractsRequest::varieties>(3),
};

constexpr wire::Field TICK_DATA_FIELDS[] = {
    field<&TickData::datetime>(1),
    field<&TickData::prev_close>(2),
    field<&TickData::num_trades>(3),
    field<&TickData::volume>(4),
    field<&TickData::total_turnover>(5),
    field<&TickData::trading_phase_code>(6),
    field<&TickData::last>(7),
    field<&TickData::open>(8),
    field<&TickData::high>(9),
    field<&TickData::low>(10),
    field<&TickData::close>(11),
    field<&TickData::open_interest>(12),
    field<&TickData::prev_settlement>(13),
    field<&TickData::limit_up>(14),
    field<&TickData::limit_down>(15),
    field<&TickData::ask>(16),
    field<&TickData::bid>(17),
    field<&TickData::ask_vol>(18),
    field<&TickData::bid_vol>(19),
    field<&TickData::settlement>(20),
    field<&TickData::value_21>(21),
};
constexpr wire::Field BAR_FIELDS[] = {
    field<&Bar::datetime>(1),
    field<&Bar::open>(2),
    field<&Bar::high>(3),
    field<&Bar::low>(4),
    field<&Bar::close>(5),
    field<&Bar::value_6>(6),
    field<&Bar::volume>(7),
    field<&Bar::total_turnover>(8),
    field<&Bar::open_interest>(9),
};
constexpr wire::Field RT_BAR_FIELDS[] = {
    field<&RtBar::datetime>(1),
    field<&RtBar::market>(2, enum_of(EXCHANGE_COUNT)),
    field<&RtBar::code>(3),
    field<&RtBar::open>(4),
    field<&RtBar::high>(5),
    field<&RtBar::low>(6),
    field<&RtBar::close>(7),
    field<&RtBar::settlement>(8),
    field<&RtBar::volume>(9),
    field<&RtBar::total_turnover>(10),
    field<&RtBar::open_interest>(11),
};
constexpr wire::Field TRADING_DAYS_FIELDS[] = {
    field<&TradingDays::days>(1),
};
constexpr wire::Field TRADING_TIME_FIELDS[] = {
    field<&TradingTime::datetime>(1),
    field<&TradingTime::num>(2),
};
constexpr wire::Field DOUBLE_LIST_FIELDS[] = {
    field<&DoubleList::values>(1),
};

}  // namespace

constinit const wire::TableOf<GetTickDataRequest> GET_TICK_DATA_REQUEST =
    wire::table<GetTickDataRequest>(GET_TICK_DATA_REQUEST_FIELDS);
constinit const wire::TableOf<KdataRequest> KDATA_REQUEST = wire::table<KdataRequest>(KDATA_REQUEST_FIELDS);
constinit const wire::TableOf<FactorRequest> FACTOR_REQUEST = wire::table<FactorRequest>(FACTOR_REQUEST_FIELDS);
constinit const wire::TableOf<InstrumentsRequest> INSTRUMENTS_REQUEST =
    wire::table<InstrumentsRequest>(INSTRUMENTS_REQUEST_FIELDS);
constinit const wire::TableOf<CodeListRequest> CODE_LIST_REQUEST =
    wire::table<CodeListRequest>(CODE_LIST_REQUEST_FIELDS);
constinit const wire::TableOf<RealTradeSubscribeRequest> REAL_TRADE_SUBSCRIBE_REQUEST =
    wire::table<RealTradeSubscribeRequest>(REAL_TRADE_SUBSCRIBE_REQUEST_FIELDS);
constinit const wire::TableOf<TradingDaysRequest> TRADING_DAYS_REQUEST =
    wire::table<TradingDaysRequest>(TRADING_DAYS_REQUEST_FIELDS);
constinit const wire::TableOf<TradingTimeRequest> TRADING_TIME_REQUEST =
    wire::table<TradingTimeRequest>(TRADING_TIME_REQUEST_FIELDS);
constinit const wire::TableOf<MainContractRequest> MAIN_CONTRACT_REQUEST =
    wire::table<MainContractRequest>(MAIN_CONTRACT_REQUEST_FIELDS);
constinit const wire::TableOf<FutureContractsRequest> FUTURE_CONTRACTS_REQUEST =
    wire::table<FutureContractsRequest>(FUTURE_CONTRACTS_REQUEST_FIELDS);

constinit const wire::TableOf<TickData> TICK_DATA = wire::table<TickData>(TICK_DATA_FIELDS);
namespace {
constexpr wire::Field TICK_DATA_LIST_FIELDS[] = {field<&TickDataList::ticks>(1, TICK_DATA)};
}
constinit const wire::TableOf<TickDataList> TICK_DATA_LIST = wire::table<TickDataList>(TICK_DATA_LIST_FIELDS);

constinit const wire::TableOf<Bar> BAR = wire::table<Bar>(BAR_FIELDS);
namespace {
constexpr wire::Field INSTRUMENT_BARS_FIELDS[] = {
    field<&InstrumentBars::market>(1, enum_of(EXCHANGE_COUNT)),
    field<&InstrumentBars::code>(2),
    field<&InstrumentBars::bars>(3, BAR),
};
constexpr auto INSTRUMENT_BARS = wire::table<InstrumentBars>(INSTRUMENT_BARS_FIELDS);
constexpr wire::Field KDATA_LIST_FIELDS[] = {field<&KdataList::instruments>(1, INSTRUMENT_BARS)};

constexpr auto TRADING_TIME = wire::table<TradingTime>(TRADING_TIME_FIELDS);
constexpr wire::Field TRADING_TIME_LIST_FIELDS[] = {field<&TradingTimeList::times>(1, TRADING_TIME)};

constexpr auto DOUBLE_LIST = wire::table<DoubleList>(DOUBLE_LIST_FIELDS);
constexpr wire::Field FACTOR_DATA_FIELDS[] = {
    field<&FactorData::dates>(1),
    field<&FactorData::values>(2, DOUBLE_LIST),
};
}  // namespace
constinit const wire::TableOf<KdataList> KDATA_LIST = wire::table<KdataList>(KDATA_LIST_FIELDS);
constinit const wire::TableOf<RtBar> RT_BAR = wire::table<RtBar>(RT_BAR_FIELDS);
constinit const wire::TableOf<TradingDays> TRADING_DAYS = wire::table<TradingDays>(TRADING_DAYS_FIELDS);
constinit const wire::TableOf<TradingTimeList> TRADING_TIME_LIST =
    wire::table<TradingTimeList>(TRADING_TIME_LIST_FIELDS);
constinit const wire::TableOf<FactorData> FACTOR_DATA = wire::table<FactorData>(FACTOR_DATA_FIELDS);

Frequency frequency_from_text(std::string_view text) noexcept {
    return static_cast<Frequency>(match_upper(text, FREQUENCY_NAMES));
}
Period period_from_text(std::string_view text) noexcept { return static_cast<Period>(match_upper(text, PERIOD_NAMES)); }

// ---- thin entry points ------------------------------------------------------

#define HALVEX_REQUEST_OPS(Type, TABLE, size_name, write_name)                                      \
    std::uint64_t size_name(Type& r) noexcept { return wire::compute_size(TABLE, r); }                \
    void write_name(const Type& r, wire::Writer& out) noexcept { (void)wire::write(TABLE, r, out); }

HALVEX_REQUEST_OPS(GetTickDataRequest, GET_TICK_DATA_REQUEST, compute_get_tick_data_request_size,
                   write_get_tick_data_request)
HALVEX_REQUEST_OPS(KdataRequest, KDATA_REQUEST, compute_kdata_request_size, write_kdata_request)
HALVEX_REQUEST_OPS(FactorRequest, FACTOR_REQUEST, compute_factor_request_size, write_factor_request)
HALVEX_REQUEST_OPS(CodeListRequest, CODE_LIST_REQUEST, compute_code_list_request_size, write_code_list_request)
HALVEX_REQUEST_OPS(RealTradeSubscribeRequest, REAL_TRADE_SUBSCRIBE_REQUEST,
                   compute_real_trade_subscribe_request_size, write_real_trade_subscribe_request)
HALVEX_REQUEST_OPS(TradingDaysRequest, TRADING_DAYS_REQUEST, compute_trading_days_request_size,
                   write_trading_days_request)
HALVEX_REQUEST_OPS(TradingTimeRequest, TRADING_TIME_REQUEST, compute_trading_time_request_size,
                   write_trading_time_request)
HALVEX_REQUEST_OPS(MainContractRequest, MAIN_CONTRACT_REQUEST, compute_main_contract_request_size,
                   write_main_contract_request)
HALVEX_REQUEST_OPS(FutureContractsRequest, FUTURE_CONTRACTS_REQUEST, compute_future_contracts_request_size,
                   write_future_contracts_request)
#undef HALVEX_REQUEST_OPS

std::uint64_t compute_instruments_request_size(RequestHeader& header, InstrumentsRequest& r) noexcept {
    return request_payload_size(header, wire::compute_size(INSTRUMENTS_REQUEST, r));
}
void write_instruments_request(const InstrumentsRequest& r, wire::Writer& out) noexcept {
    (void)wire::write(INSTRUMENTS_REQUEST, r, out);
}

wire::Error merge_tick_data(TickData& m, wire::Reader& in) noexcept { return wire::merge(TICK_DATA, m, in); }
wire::Error merge_tick_data_list(TickDataList& m, wire::Reader& in) noexcept {
    return wire::merge(TICK_DATA_LIST, m, in);
}
wire::Error merge_bar(Bar& m, wire::Reader& in) noexcept { return wire::merge(BAR, m, in); }
wire::Error merge_kdata_list(KdataList& m, wire::Reader& in) noexcept { return wire::merge(KDATA_LIST, m, in); }
wire::Error merge_rt_bar(RtBar& m, wire::Reader& in) noexcept { return wire::merge(RT_BAR, m, in); }
wire::Error merge_trading_days(TradingDays& m, wire::Reader& in) noexcept { return wire::merge(TRADING_DAYS, m, in); }
wire::Error merge_trading_time_list(TradingTimeList& m, wire::Reader& in) noexcept {
    return wire::merge(TRADING_TIME_LIST, m, in);
}
wire::Error merge_factor_data(FactorData& m, wire::Reader& in) noexcept { return wire::merge(FACTOR_DATA, m, in); }

}  // namespace halvex::messages

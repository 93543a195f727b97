// DataFetcher market-data messages: the query requests the data-fetching
// functions send, and the tick, bar, calendar and factor replies (and the
// pushed real-time bar) they receive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol.hpp"
#include "messages/market_code.hpp"
#include "wire/engine.hpp"

namespace halvex::messages {

// Bar frequency, one byte, written only when not none.
enum class Frequency : std::uint8_t { none = 0, tick = 1, min = 2, day = 3, week = 4, month = 5 };
// Trading-time period, one byte, written only when not none.
enum class Period : std::uint8_t { none = 0, second = 1, min = 2, day = 3, week = 4, month = 5, tick = 6, year = 7 };

// Price adjustment: three values; 3 is absent (not written).
inline constexpr std::uint8_t FQ_COUNT = 3;
inline constexpr std::uint8_t FQ_ABSENT = 3;

// Upper-case whole-text matches; any other text is none.
Frequency frequency_from_text(std::string_view text) noexcept;
Period period_from_text(std::string_view text) noexcept;

// ---- requests -------------------------------------------------------------

struct GetTickDataRequest {
    MarketCode instrument;
    std::uint8_t fq = FQ_ABSENT;
    std::int32_t date = 0;  // yyyymmdd
    std::optional<std::int64_t> datetime;
    std::uint32_t cached_size = 0;
};

// GetKdata and GetHistoryInstrument; the dates travel as the caller's texts.
struct KdataRequest {
    std::vector<MarketCode> instruments;
    Frequency frequency = Frequency::none;
    std::string begin_date;
    std::string end_date;
    bool filled_up = false;
    std::uint8_t fq = FQ_ABSENT;
    std::uint32_t fre_num = 0;
    bool filled_up_zero = false;
    std::uint32_t cached_size = 0;
};

// GetFactor and GetLocalFactor.
struct FactorRequest {
    std::string factor_name;
    std::vector<MarketCode> instruments;
    std::int32_t begin_date = 0;
    std::int32_t end_date = 0;
    std::int32_t reserved = 0;  // never set
    bool local = false;
    std::uint32_t cached_size = 0;
};

// GetStockInfo, GetFutureInfo, GetTargetInfo and GetMarginAndCommission.
struct InstrumentsRequest {
    std::vector<MarketCode> instruments;
    std::uint32_t cached_size = 0;
};

struct CodeListRequest {
    std::string block;
    std::int32_t date = 0;
    std::uint32_t cached_size = 0;
};

struct RealTradeSubscribeRequest {
    std::vector<MarketCode> instruments;
    Frequency data_type = Frequency::none;
    std::int64_t task_id = 0;
    std::uint32_t cached_size = 0;
};

struct TradingDaysRequest {
    Exchange market = Exchange::none;
    std::int32_t begin_date = 0;
    std::int32_t end_date = 0;
    std::uint32_t cached_size = 0;
};

struct TradingTimeRequest {
    std::vector<MarketCode> instruments;
    std::int32_t begin_date = 0;
    std::int32_t end_date = 0;
    Period period = Period::none;
    std::uint32_t fre_num = 0;
    std::uint32_t cached_size = 0;
};

struct MainContractRequest {
    MarketCode instrument;
    std::int32_t begin_date = 0;
    std::int32_t end_date = 0;
    std::uint32_t cached_size = 0;
};

struct FutureContractsRequest {
    std::int32_t date = 0;
    Exchange market = Exchange::none;
    std::string varieties;
    std::uint32_t cached_size = 0;
};

extern const wire::TableOf<GetTickDataRequest> GET_TICK_DATA_REQUEST;
extern const wire::TableOf<KdataRequest> KDATA_REQUEST;
extern const wire::TableOf<FactorRequest> FACTOR_REQUEST;
extern const wire::TableOf<InstrumentsRequest> INSTRUMENTS_REQUEST;
extern const wire::TableOf<CodeListRequest> CODE_LIST_REQUEST;
extern const wire::TableOf<RealTradeSubscribeRequest> REAL_TRADE_SUBSCRIBE_REQUEST;
extern const wire::TableOf<TradingDaysRequest> TRADING_DAYS_REQUEST;
extern const wire::TableOf<TradingTimeRequest> TRADING_TIME_REQUEST;
extern const wire::TableOf<MainContractRequest> MAIN_CONTRACT_REQUEST;
extern const wire::TableOf<FutureContractsRequest> FUTURE_CONTRACTS_REQUEST;

// Size passes return the body length and fill every cached size; the write
// passes then read those sizes, so each runs after its size pass on the same,
// unchanged record. A write that does not fit leaves the writer !ok().
std::uint64_t compute_get_tick_data_request_size(GetTickDataRequest& r) noexcept;
void write_get_tick_data_request(const GetTickDataRequest& r, wire::Writer& out) noexcept;
std::uint64_t compute_kdata_request_size(KdataRequest& r) noexcept;
void write_kdata_request(const KdataRequest& r, wire::Writer& out) noexcept;
std::uint64_t compute_factor_request_size(FactorRequest& r) noexcept;
void write_factor_request(const FactorRequest& r, wire::Writer& out) noexcept;
// Unlike the others, the length of the whole remote-call payload: the
// prefixed request header (whose cached size it fills too), then the body.
std::uint64_t compute_instruments_request_size(RequestHeader& header, InstrumentsRequest& r) noexcept;
void write_instruments_request(const InstrumentsRequest& r, wire::Writer& out) noexcept;
std::uint64_t compute_code_list_request_size(CodeListRequest& r) noexcept;
void write_code_list_request(const CodeListRequest& r, wire::Writer& out) noexcept;
std::uint64_t compute_real_trade_subscribe_request_size(RealTradeSubscribeRequest& r) noexcept;
void write_real_trade_subscribe_request(const RealTradeSubscribeRequest& r, wire::Writer& out) noexcept;
std::uint64_t compute_trading_days_request_size(TradingDaysRequest& r) noexcept;
void write_trading_days_request(const TradingDaysRequest& r, wire::Writer& out) noexcept;
std::uint64_t compute_trading_time_request_size(TradingTimeRequest& r) noexcept;
void write_trading_time_request(const TradingTimeRequest& r, wire::Writer& out) noexcept;
std::uint64_t compute_main_contract_request_size(MainContractRequest& r) noexcept;
void write_main_contract_request(const MainContractRequest& r, wire::Writer& out) noexcept;
std::uint64_t compute_future_contracts_request_size(FutureContractsRequest& r) noexcept;
void write_future_contracts_request(const FutureContractsRequest& r, wire::Writer& out) noexcept;

// ---- replies and pushed bars ----------------------------------------------

struct TickData {
    std::int64_t datetime = 0;
    double prev_close = 0.0;
    std::uint32_t num_trades = 0;
    double volume = 0.0;
    double total_turnover = 0.0;
    std::string trading_phase_code;  // read, never carried to Python
    double last = 0.0;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double open_interest = 0.0;
    double prev_settlement = 0.0;
    double limit_up = 0.0;
    double limit_down = 0.0;
    std::vector<double> ask;
    std::vector<double> bid;
    std::vector<double> ask_vol;
    std::vector<double> bid_vol;
    double settlement = 0.0;
    double value_21 = 0.0;
};

struct TickDataList {
    std::vector<TickData> ticks;
};

struct Bar {
    std::int64_t datetime = 0;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double value_6 = 0.0;
    double volume = 0.0;
    double total_turnover = 0.0;
    double open_interest = 0.0;
};

struct InstrumentBars {
    Exchange market = Exchange::none;
    std::string code;
    std::vector<Bar> bars;
};

struct KdataList {
    std::vector<InstrumentBars> instruments;
};

// Payload of the pushed "RtMinData" and "RtDayData".
struct RtBar {
    std::int64_t datetime = 0;
    Exchange market = Exchange::none;
    std::string code;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double settlement = 0.0;
    double volume = 0.0;
    double total_turnover = 0.0;
    double open_interest = 0.0;
};

struct TradingDays {
    std::vector<std::int32_t> days;  // yyyymmdd
};

struct TradingTime {
    std::int64_t datetime = 0;
    std::int32_t num = 0;
};

struct TradingTimeList {
    std::vector<TradingTime> times;
};

struct DoubleList {
    std::vector<double> values;
};

struct FactorData {
    std::vector<std::int32_t> dates;
    std::vector<DoubleList> values;
};

extern const wire::TableOf<TickData> TICK_DATA;
extern const wire::TableOf<TickDataList> TICK_DATA_LIST;
extern const wire::TableOf<Bar> BAR;
extern const wire::TableOf<KdataList> KDATA_LIST;
extern const wire::TableOf<RtBar> RT_BAR;
extern const wire::TableOf<TradingDays> TRADING_DAYS;
extern const wire::TableOf<TradingTimeList> TRADING_TIME_LIST;
extern const wire::TableOf<FactorData> FACTOR_DATA;

// Merge operations: read fields into a record at its defaults until the end
// of the input. An internal failure comes back as ErrorKind::internal.
wire::Error merge_tick_data(TickData& m, wire::Reader& in) noexcept;
wire::Error merge_tick_data_list(TickDataList& m, wire::Reader& in) noexcept;
wire::Error merge_bar(Bar& m, wire::Reader& in) noexcept;
wire::Error merge_kdata_list(KdataList& m, wire::Reader& in) noexcept;
wire::Error merge_rt_bar(RtBar& m, wire::Reader& in) noexcept;
wire::Error merge_trading_days(TradingDays& m, wire::Reader& in) noexcept;
wire::Error merge_trading_time_list(TradingTimeList& m, wire::Reader& in) noexcept;
wire::Error merge_factor_data(FactorData& m, wire::Reader& in) noexcept;

}  // namespace halvex::messages

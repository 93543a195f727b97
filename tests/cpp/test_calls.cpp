// Remote calls end to end against a terminal over the pipe layer: the frame each
// method sends, byte for byte, and the reply it yields; every way a call can
// fail; calls from several threads answered out of order; and the generic
// operation's own guards (frames that do not fit, bodies that do not match
// their size).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "calls/data_fetcher_calls.hpp"
#include "calls/factor_strategy_calls.hpp"
#include "calls/task_calls.hpp"
#include "calls/fmt_data_fetcher_calls.hpp"
#include "core/internal_error.hpp"
#include "fake_terminal.hpp"

namespace halvex::calls_test {
namespace {

using namespace halvex::calls;
using namespace halvex::messages;
using test::prefixed;

// A call without a request body is callable with no argument, and only so.
using BodylessCall = Call<NO_REQUEST, TRADING_DAYS>;
static_assert(std::is_invocable_v<const BodylessCall&>);
static_assert(!std::is_invocable_v<const BodylessCall&, TradingDaysRequest&>);
static_assert(!std::is_invocable_v<const decltype(call_get_trading_days)&, KdataRequest&>);
static_assert(std::is_invocable_v<const decltype(call_get_trading_days)&, TradingDaysRequest&>);

// Joins the integers with commas and no spaces, so {20240102, 20240103} becomes
// "20240102,20240103"; an empty vector gives an empty string, which is what the show lambdas print
// for an empty list.
std::string join(const std::vector<std::int32_t>& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(v[i]);
    }
    return out;
}

// Builds a MarketCode from a market and a code, with 0 in its third field; the request helpers
// below all pass 0 there too.
MarketCode code_of(Market market, std::string code) { return MarketCode{market, std::move(code), 0}; }

// The one kdata request that both the GetKdata and GetHistoryInstrument golden entries send, so
// both must produce the same kdata_body bytes from it.
KdataRequest one_day_kdata() {
    // Dates are set as text here, while the factor, trading-day and contract requests take integer
    // dates.
    KdataRequest r;
    r.instruments = {code_of(Market::SSE, "600000")};
    r.frequency = Frequency::day;
    r.begin_date = "2024-01-02";
    r.end_date = "2024-01-31";
    r.fq = 0;
    r.fre_num = 1;
    return r;
}

// The factor request that GetFactor (local false) and GetLocalFactor (local true) share; with
// local false the expected GetFactor body stops after the end date, and with local true the
// GetLocalFactor body has two more bytes.
FactorRequest pe_factor(bool local) {
    FactorRequest r;
    r.factor_name = "pe";
    r.instruments = {code_of(Market::SSE, "600000")};
    r.begin_date = 20240101;
    r.end_date = 20240131;
    r.local = local;
    return r;
}

// Shared by GetFactor and GetLocalFactor: both decode FACTOR_REPLY, so both must print exactly
// this text.
const std::string FACTOR_SHOWN = "dates=20240102 values=1.5";
// Prints the dates joined by commas, then every value of every DoubleList with nothing between
// them; one list holding 1.5 prints "values=1.5".
void show_factor(const FactorData& d, std::ostream& o) {
    o << "dates=" << join(d.dates) << " values=";
    for (const DoubleList& l : d.values)
        for (double v : l.values) o << v;
}
// prefixed() wraps the body as the reply expects after the Status; it is reused as the reply of
// both factor golden calls.
const Bytes FACTOR_REPLY = prefixed(hex("08 E6 AD D3 09 12 09 09 00 00 00 00 00 00 F8 3F"));

// Prints only the id and name; CreateTask's expected texts are built from these two fields.
void show_task_record(const TaskRecord& t, std::ostream& o) { o << "id=" << t.id << " name=" << t.name; }
// The enum fields are cast to int so that the decoded numbers show up in the text, including the
// values out-of-range codes become.
void show_task_status(const TaskStatus& t, std::ostream& o) {
    o << "status=" << int(t.status) << " report_type=" << int(t.report_type) << " message=" << t.message;
}
// Fields 11 to 17 of an AccountInfo at 0.0: a tag and eight zero bytes each.
Bytes seven_zero_settings() {
    // Each tag in the list is appended, followed by eight zero bytes, in list order; the
    // AnalyzeOrder golden body needs exactly this order.
    Bytes out;
    for (const char* tag : {"59", "61", "69", "71", "79", "81 01", "89 01"}) out = out + hex(tag) + Bytes(8, 0);
    return out;
}
template <class List>
void show_statements(const List& l, std::ostream& o) {
    o << "rows=" << l.items.size();
    if (l.items.empty()) return;
    const auto& first = l.items.front();
    o << " " << first.code << " first=" << first.items.front() << " last=" << first.items.back();
}

// ---- the frame and reply of every method ------------------------------------

struct GoldenCall {
    // Shown by SCOPED_TRACE, so a failing row names its case.
    const char* what;
    std::string_view service;
    std::string_view method;
    // Checked against header_section(service, method).size() before the frame is compared, so a
    // wrong header is reported on its own.
    std::size_t header_len;  // the header section, as the terminal counts it
    Bytes body;              // the request body the terminal must receive
    Bytes reply;             // what follows the success Status in the answer
    // Runs the call and renders its result as text; it blocks until a reply arrives, so the
    // fake-terminal test runs it on a caller thread.
    std::function<std::string()> run;
    std::string expect;      // the call's result, shown
};

std::vector<GoldenCall> golden_calls() {
    // The encoded SSE 600000 instrument; it is reused both inside the kdata and factor bodies and
    // as the whole GetCurRtTickData body.
    const Bytes sse_600000 = hex("08 02 12 06") + text("600000");
    // Both kdata methods send this body for one_day_kdata().
    const Bytes kdata_body = hex("0A 0A") + sse_600000 + hex("10 03 1A 0A") + text("2024-01-02") + hex("22 0A") +
                             text("2024-01-31") + hex("30 00 38 01");
    // The table is read both by the fake-terminal test and by the peer test, so every expected
    // body and reply has to hold against the fake and against the real peer.
    return {
        {"GetTickData", "DataFetcher", "GetTickData", 35,
         hex("0A 0A") + sse_600000 + hex("10 01 18 E6 AD D3 09"),
         prefixed(hex("0A 0B 08 01 39 00 00 00 00 00 00 25 40")),
         [] {
             // Only the fields this request sets are in the expected body; the nullopt and the
             // trailing 0 add no bytes.
             GetTickDataRequest r{code_of(Market::SSE, "600000"), 1, 20240102, std::nullopt, 0};
             return shown(call_get_tick_data(r), [](const TickDataList& l, std::ostream& o) {
                 const TickData& t = l.items.at(0);
                 o << "ticks=" << l.items.size() << " datetime=" << t.datetime << " last=" << t.last;
             });
         },
         "ticks=1 datetime=1 last=10.5"},
        {"GetKdata", "DataFetcher", "GetKdata", 32,
         kdata_body,
         prefixed(hex("0A 17 08 02 12 06") + text("600000") + hex("1A 0B 08 05 29 00 00 00 00 00 00 0C 40")),
         [] {
             KdataRequest r = one_day_kdata();
             return shown(call_get_kdata(r), [](const KdataList& l, std::ostream& o) {
                 const InstrumentBars& b = l.items.at(0);
                 o << "instruments=" << l.items.size() << " " << int(b.market) << "." << b.code
                   << " bars=" << b.bars.size() << " close=" << b.bars.at(0).close;
             });
         },
         "instruments=1 2.600000 bars=1 close=3.5"},
        {"GetHistoryInstrument", "DataFetcher", "GetHistoryInstrument", 44,
         kdata_body,
         prefixed(hex("0A 10 08 03 12 06") + text("cu2401") + hex("1A 04 08 07 40 01")),
         [] {
             KdataRequest r = one_day_kdata();
             return shown(call_get_history_instrument(r), [](const HistoryInstrumentList& l, std::ostream& o) {
                 const InstrumentHistory& h = l.items.at(0);
                 o << int(h.market) << "." << h.code << " datetime=" << h.history_data.at(0).datetime
                   << " is_st=" << h.history_data.at(0).is_st;
             });
         },
         "3.cu2401 datetime=7 is_st=1"},
        {"GetCurRtTickData", "DataFetcher", "GetCurRtTickData", 40, sse_600000, prefixed(hex("08 09")),
         [] {
             MarketCode r = code_of(Market::SSE, "600000");
             return shown(call_get_cur_rt_tick_data(r),
                          [](const TickData& t, std::ostream& o) { o << "datetime=" << t.datetime; });
         },
         "datetime=9"},
        {"GetCurRtTickData, market absent and no code: no body", "DataFetcher", "GetCurRtTickData", 40, {},
         prefixed({}),
         [] {
             // An absent market with an empty code is expected to give an empty body, and an empty
             // reply then decodes to the default tick.
             MarketCode r = code_of(MARKET_ABSENT, "");
             return shown(call_get_cur_rt_tick_data(r),
                          [](const TickData& t, std::ostream& o) { o << "datetime=" << t.datetime; });
         },
         "datetime=0"},
        {"RealTradeSubscribe", "DataFetcher", "RealTradeSubscribe", 42,
         hex("0A 0A 08 03 12 06") + text("rb2405") + hex("10 02 18 2A"), {},
         [] {
             // This call yields only a Status, so shown() prints "ok" and the reply carries
             // nothing after the success Status.
             RealTradeSubscribeRequest r{{code_of(Market::SHFE, "rb2405")}, Frequency::min, 42, 0};
             return shown(call_real_trade_subscribe(r));
         },
         "ok"},
        {"GetTradingDays", "DataFetcher", "GetTradingDays", 38, hex("08 02 10 E5 AD D3 09 18 CF B6 D3 09"),
         prefixed(hex("08 E6 AD D3 09 08 E7 AD D3 09")),
         [] {
             TradingDaysRequest r{Market::SSE, 20240101, 20241231, 0};
             return shown(call_get_trading_days(r),
                          [](const TradingDays& d, std::ostream& o) { o << "days=" << join(d.days); });
         },
         "days=20240102,20240103"},
        {"GetTradingTime", "DataFetcher", "GetTradingTime", 38,
         hex("0A 0A") + sse_600000 + hex("10 E5 AD D3 09 18 83 AE D3 09 20 02 28 05"),
         prefixed(hex("0A 04 08 64 10 03")),
         [] {
             TradingTimeRequest r{{code_of(Market::SSE, "600000")}, 20240101, 20240131, Period::min, 5, 0};
             return shown(call_get_trading_time(r), [](const TradingTimeList& l, std::ostream& o) {
                 o << "times=" << l.items.size() << " " << l.items.at(0).datetime << "/" << l.items.at(0).num;
             });
         },
         "times=1 100/3"},
        {"GetCodeList", "DataFetcher", "GetCodeList", 35, hex("0A 05") + text("hs300") + hex("10 E6 AD D3 09"),
         prefixed(hex("0A 13 08 01 12 06") + text("000001") + hex("29 00 00 00 00 00 00 E0 3F")),
         [] {
             CodeListRequest r{"hs300", 20240102, 0};
             return shown(call_get_code_list(r), [](const IndexCodeInfoList& l, std::ostream& o) {
                 o << int(l.items.at(0).market) << "." << l.items.at(0).code << " weight=" << l.items.at(0).weight;
             });
         },
         "1.000001 weight=0.5"},
        {"GetMainContract", "DataFetcher", "GetMainContract", 39,
         hex("0A 06 08 03 12 02") + text("cu") + hex("10 E5 AD D3 09 18 CF B6 D3 09"),
         prefixed(hex("0A 0F 08 03 1A 06") + text("cu2402") + hex("28 E6 AD D3 09")),
         [] {
             // Market SHFE with code "cu"; the request sends the instrument as a nested element
             // followed by the two integer dates.
             MainContractRequest r{code_of(Market::SHFE, "cu"), 20240101, 20241231, 0};
             return shown(call_get_main_contract(r), [](const MainContractList& l, std::ostream& o) {
                 o << l.items.at(0).code << " date=" << l.items.at(0).date;
             });
         },
         "cu2402 date=20240102"},
        {"GetFutureRealCodeByMainContract", "DataFetcher", "GetFutureRealCodeByMainContract", 55,
         hex("08 03 12 05") + text("cu888"), prefixed(hex("08 03 12 06") + text("cu2402")),
         [] {
             MarketCode r = code_of(Market::SHFE, "cu888");
             return shown(call_get_future_real_code_by_main_contract(r),
                          [](const MarketCode& m, std::ostream& o) { o << int(m.market) << "." << m.code; });
         },
         "3.cu2402"},
        {"GetStockInfo", "DataFetcher", "GetStockInfo", 36, hex("0A 0A 08 01 12 06") + text("000001"),
         prefixed(hex("0A 21 08 01 12 06") + text("000001") + hex("22 0C") + text("平安银行") +
                  hex("39 00 00 00 00 00 00 59 40")),
         [] {
             InstrumentsRequest r{{code_of(Market::SZSE, "000001")}, 0};
             return shown(call_get_stock_info(r), [](const StockInfoList& l, std::ostream& o) {
                 o << l.items.at(0).code << " " << l.items.at(0).name << " round_lot=" << l.items.at(0).round_lot;
             });
         },
         "000001 平安银行 round_lot=100"},
        {"GetFutureInfo", "DataFetcher", "GetFutureInfo", 37,
         hex("0A 0A 08 03 12 06") + text("cu2402") + hex("0A 02 08 06"),
         prefixed(hex("0A 0F 08 03 12 06") + text("cu2402") + hex("40 AB E1 D2 09")),
         [] {
             // The second instrument has an empty code, yet the expected body still holds a short
             // element of its own for it.
             InstrumentsRequest r{{code_of(Market::SHFE, "cu2402"), code_of(Market::CFFEX, "")}, 0};
             return shown(call_get_future_info(r), [](const FutureInfoList& l, std::ostream& o) {
                 o << l.items.at(0).code << " listed=" << l.items.at(0).listed_date.value_or(-1);
             });
         },
         "cu2402 listed=20230315"},
        {"GetTargetInfo, no instruments: no body, an empty list back", "DataFetcher", "GetTargetInfo", 37, {},
         prefixed({}),
         [] {
             // A default request has no instruments, so it is sent with no body; an empty reply
             // decodes to an empty list.
             InstrumentsRequest r;
             return shown(call_get_target_info(r),
                          [](const TargetInfoList& l, std::ostream& o) { o << "items=" << l.items.size(); });
         },
         "items=0"},
        {"GetMarginAndCommission", "DataFetcher", "GetMarginAndCommission", 46,
         hex("0A 09 08 04 12 05") + text("m2405"),
         prefixed(hex("0A 16 0A 09 08 04 12 05") + text("m2405") + hex("12 09 39 9A 99 99 99 99 99 B9 3F")),
         [] {
             InstrumentsRequest r{{code_of(Market::DCE, "m2405")}, 0};
             return shown(call_get_margin_and_commission(r), [](const MarginAndCommissionList& l, std::ostream& o) {
                 o << l.items.at(0).market_code.code << " long=" << l.items.at(0).margin_rate.long_ratio_by_money;
             });
         },
         "m2405 long=0.1"},
        {"GetFutureContracts", "DataFetcher", "GetFutureContracts", 42,
         hex("08 E6 AD D3 09 10 03 1A 02") + text("cu"),
         prefixed(hex("0A 0E 08 03 12 06") + text("cu2402") + hex("40 01 40 02")),
         [] {
             FutureContractsRequest r{20240102, Market::SHFE, "cu", 0};
             return shown(call_get_future_contracts(r), [](const CodeInfoList& l, std::ostream& o) {
                 o << l.items.at(0).code << " hours=" << join(l.items.at(0).trading_hours);
             });
         },
         "cu2402 hours=1,2"},
        {"GetFactor", "DataFetcher", "GetFactor", 33,
         hex("0A 02") + text("pe") + hex("12 0A") + sse_600000 + hex("18 E5 AD D3 09 20 83 AE D3 09"), FACTOR_REPLY,
         [] {
             FactorRequest r = pe_factor(false);
             return shown(call_get_factor(r), show_factor);
         },
         FACTOR_SHOWN},
        {"GetLocalFactor", "DataFetcher", "GetLocalFactor", 38,
         hex("0A 02") + text("pe") + hex("12 0A") + sse_600000 + hex("18 E5 AD D3 09 20 83 AE D3 09 30 01"),
         FACTOR_REPLY,
         [] {
             FactorRequest r = pe_factor(true);
             return shown(call_get_local_factor(r), show_factor);
         },
         FACTOR_SHOWN},
        {"SaveLocalValue", "PersonFactorService", "SaveLocalValue", 46,
         hex("08 07 12 18 08 01 12 06") + text("000001") + hex("18 E6 AD D3 09 21 00 00 00 00 00 00 04 40"), {},
         [] {
             SaveLocalValueRequest r;
             r.factor_id = 7;
             // One LocalValue; the expected body nests it under the factor id as a single element.
             r.local_values = {LocalValue{DomesticMarket::SZSE, "000001", 20240102, 2.5, 0}};
             return shown(call_save_local_value(r));
         },
         "ok"},
        {"PersonFactorService.GetLocalByName", "PersonFactorService", "GetLocalByName", 46, hex("0A 03 61 62 63"),
         prefixed(hex("08 0C 12 01 66")),
         [] {
             GetLocalByNameRequest r{"abc", 0};
             return shown(call_person_factor_get_local_by_name(r),
                          [](const LocalFactor& f, std::ostream& o) { o << "id=" << f.id << " " << f.text_2; });
         },
         "id=12 f"},
        {"StrategyService.GetLocalByName", "StrategyService", "GetLocalByName", 42, hex("0A 03 61 62 63"),
         prefixed(hex("08 80 80 80 80 80 20")),
         [] {
             // The reply's id shows as 1099511627776, which is 2^40, so the decoded id must not be
             // cut down to 32 bits.
             GetLocalByNameRequest r{"abc", 0};
             return shown(call_strategy_get_local_by_name(r),
                          [](const LocalStrategy& s, std::ostream& o) { o << "id=" << s.id; });
         },
         "id=1099511627776"},
        {"StrategyService.GetLocalByName, empty name: no body", "StrategyService", "GetLocalByName", 42, {},
         prefixed(hex("08 01")),
         [] {
             // An empty name is expected to leave the body empty rather than send an empty string
             // field.
             GetLocalByNameRequest r{"", 0};
             return shown(call_strategy_get_local_by_name(r),
                          [](const LocalStrategy& s, std::ostream& o) { o << "id=" << s.id; });
         },
         "id=1"},
        {"OutputLog", "TaskService", "OutputLog", 33, hex("08 07 12 C8 01") + text(std::string(200, 'x')), {},
         [] {
             // A 200-character text is too long for a one-byte length, so its length prefix in the
             // expected body takes two bytes.
             OutputLogRequest r{7, std::string(200, 'x'), 0};
             return shown(call_output_log(r));
         },
         "ok"},
        {"OutputLog, task 0 and no text: no body", "TaskService", "OutputLog", 33, {}, {},
         [] {
             // A default OutputLog request, with task 0 and empty text, goes out with no body, and
             // the call still succeeds.
             OutputLogRequest r;
             return shown(call_output_log(r));
         },
         "ok"},
        {"CreateTask", "TaskService", "CreateTask", 34,
         hex("0A 06") + text("回测") + hex("10 01 18 E9 07 28 07 30 05 38 E6 AD D3 09 40 F4 B1 D3 09"),
         prefixed(hex("0A 01 6E 10 81 8C EE 89 1A")),
         [] {
             CreateTaskRequest r;
             // Non-ASCII text is sent as its UTF-8 bytes; text("回测") in the expected body gives
             // the same bytes.
             r.name = "回测";
             r.task_type = TASK_TYPE_STRATEGY;
             r.owner_id = 1001;
             r.frequency = 7;
             r.frequency_num = 5;
             r.begin_date = 20240102;
             r.end_date = 20240628;
             return shown(call_create_task(r), show_task_record);
         },
         "id=7000000001 name=n"},
        {"CreateTask, a factor task of factor -1", "TaskService", "CreateTask", 34,
         hex("0A 01 66 10 02 18 FF FF FF FF FF FF FF FF FF 01"), prefixed({}),
         [] {
             CreateTaskRequest r;
             r.name = "f";
             r.task_type = TASK_TYPE_FACTOR;
             // A negative owner id takes the ten-byte varint form in the expected body, as
             // protobuf encodes a negative int.
             r.owner_id = -1;
             return shown(call_create_task(r), show_task_record);
         },
         "id=0 name="},
        {"QueryTaskStatus, task 0: no body", "TaskService", "QueryTaskStatus", 39, {},
         prefixed(hex("10 04 1A 01 6D 28 01")),
         [] {
             // Task id 0 sends nothing; the reply sets status, message and report type, and
             // show_task_status prints all three.
             QueryTaskStatusRequest r;
             return shown(call_query_task_status(r), show_task_status);
         },
         "status=4 report_type=1 message=m"},
        {"QueryTaskStatus, codes out of range", "TaskService", "QueryTaskStatus", 39, hex("08 80 01"),
         prefixed(hex("10 07 28 09 40 08")),
         [] {
             // Task 128 needs a two-byte varint; the expected text records what status and report
             // type the call makes of reply codes outside their ranges.
             QueryTaskStatusRequest r{128, 0};
             return shown(call_query_task_status(r), show_task_status);
         },
         "status=6 report_type=0 message="},
        {"QueryTaskStatus, task -1", "TaskService", "QueryTaskStatus", 39, hex("08 FF FF FF FF FF FF FF FF FF 01"),
         prefixed({}),
         [] {
             // An empty reply gives the default status: every field prints as 0 or empty.
             QueryTaskStatusRequest r{-1, 0};
             return shown(call_query_task_status(r), show_task_status);
         },
         "status=0 report_type=0 message="},
        // Field 5 (cash flows) before field 6 (price moves); the account's fq
        // and its seven settings are written at 0.
        {"AnalyzeOrder", "TaskService", "AnalyzeOrder", 36,
         hex("08 09 12 43 28 00") + seven_zero_settings() +
             hex("2A 0D 08 01 18 01 21 00 00 00 00 00 00 04 40 32 05 08 00 12 01 61"),
         {},
         [] {
             AnalyzeOrderRequest r;
             r.task_id = 9;
             // Only task_id, fq, one cash flow and one price move are set; the account's seven
             // settings stay at 0.0 and seven_zero_settings() gives their expected bytes.
             r.account.fq = 0;
             r.cash_flows = {TradeCashFlow{1, 0, 1, 2.5, 0}};
             r.target_updowns = {TargetUpdown{Market::None, "a", "", 0.0, 0.0, 0}};
             return shown(call_analyze_order(r));
         },
         "ok"},
        {"AnalyseFactorWithValue", "TaskService", "AnalyseFactorWithValue", 46,
         hex("08 09 12 09 22 05 12 03") + text("IBM") + hex("58 02 18 E6 AD D3 09 18 00 22 15 0A 0A 08 01 12 06") +
             text("000001") + hex("11 00 00 00 00 00 00 F8 3F"),
         {},
         [] {
             AnalyseFactorRequest r;
             r.task_id = 9;
             // An Absent market with code "IBM" is expected to send only the code, not the market.
             r.params.benchmark = DomesticMarketCode{DomesticMarket::Absent, "IBM", 0};
             r.params.factor_direct = 2;
             // The trailing zero date is still expected in the body as its own element, next to
             // 20240102.
             r.date_list = {20240102, 0};
             r.factor_values = {FactorValues{DomesticMarketCode{DomesticMarket::SZSE, "000001", 0}, {1.5}, 0}};
             return shown(call_analyse_factor_with_value(r));
         },
         "ok"},
        {"GetBsData", "FmtDataFetcher", "GetBsData", 36,
         hex("0A 0B") + text("SSE.600000X") + hex("10 BD AC 0C 18 C0 AC 0C 20 E5 AD D3 09"),
         prefixed(hex("0A 0D 12 06") + text("600000") + hex("2D 00 00 80 3F")),
         [] {
             // One id string with quarter and date bounds; the reply row holds a code and one
             // float, which the text shows as first=1 and last=0.
             StatementRequest r{{"SSE.600000X"}, 202301, 202304, 20240101, 0};
             return shown(call_get_bs_data(r), show_statements<BalanceSheetList>);
         },
         "rows=1 600000 first=1 last=0"},
        {"GetCfData, nothing asked: no body, no rows", "FmtDataFetcher", "GetCfData", 36, {}, prefixed({}),
         [] {
             // A default StatementRequest sends no body, and an empty reply prints "rows=0".
             StatementRequest r;
             return shown(call_get_cf_data(r), show_statements<CashFlowList>);
         },
         "rows=0"},
        {"GetInsData, several ids and the widest quarters", "FmtDataFetcher", "GetInsData", 37,
         hex("0A 0A") + text("SSE.600000") + hex("0A 00 0A 0B") + text("szse.000001") +
             hex("10 D4 FF FF FF 07 18 B4 80 80 80 F8 FF FF FF FF 01"),
         prefixed(hex("0A 09 12 01") + text("a") + hex("E5 05 00 00 00 40") + hex("0A 00")),
         [] {
             // The empty middle id still gets an element in the expected body, and the negative
             // quarter bound takes the ten-byte varint form.
             StatementRequest r{{"SSE.600000", "", "szse.000001"}, 2147483604, -2147483596, 0, 0};
             return shown(call_get_ins_data(r), show_statements<IncomeStatementList>);
         },
         "rows=2 a first=0 last=2"},
    };
}

TEST(Calls, EveryMethodSendsItsFrameAndYieldsItsReply) {
    // Each row's call is answered by this one fake terminal, in table order.
    FakeTerminal terminal;
    for (const GoldenCall& c : golden_calls()) {
        SCOPED_TRACE(c.what);
        // Compared after the reply, so each row must leave the pending count where it found it.
        const std::size_t pending_before = pending_call_count();
        // The call blocks until it is answered, so it runs on a caller thread while this thread
        // plays the terminal.
        auto result = on_caller_thread(c.run);

        std::optional<CallFrame> f = terminal.next_call();
        ASSERT_TRUE(f.has_value());
        // Registered before the first byte was written.
        EXPECT_EQ(pending_call_count(), pending_before + 1);
        const Bytes header = header_section(c.service, c.method);
        ASSERT_EQ(header.size(), c.header_len);
        EXPECT_EQ(f->payload, header + c.body);
        // The length field in the frame header counts the whole frame: FRAME_HEADER_SIZE plus
        // header section plus body.
        EXPECT_EQ(f->header.length, f->size);
        EXPECT_EQ(f->size, FRAME_HEADER_SIZE + c.header_len + c.body.size());
        EXPECT_EQ(f->header.fixed_one, 1);
        EXPECT_EQ(f->header.frame_type, FRAME_REMOTE_CALL);
        // Id 0 is never used for a call, so a reply can always be matched by a non-zero id.
        EXPECT_NE(f->header.id, 0u);

        // Answered under the frame's id, so the id is the one registered.
        ASSERT_TRUE(terminal.reply(f->header.id, ok_then(c.reply)));
        // get() waits for the caller thread, which returns only after its reply slot has received
        // the answer.
        EXPECT_EQ(result.get(), c.expect);
        EXPECT_EQ(pending_call_count(), pending_before);
    }
}

// The same calls against the terminal peer (peer/hvx_peer), which decodes the
// requests and encodes the replies with the protobuf runtime; run by
// tests/py/test_calls_peer.py, which sets HVX_PIPE_DIR and HALVEX_PEER_CALLS
// and checks what the peer received.
TEST(CallsAgainstPeer, EveryMethodYieldsThePeersReply) {
    // Skipped unless the Python driver sets HALVEX_PEER_CALLS; without the peer on the other end
    // of the pipe, the calls would have nobody to answer them.
    if (std::getenv("HALVEX_PEER_CALLS") == nullptr) GTEST_SKIP() << "run by tests/py/test_calls_peer.py";
    // The runtime and the pipe link are set up here, since this test has no FakeTerminal to
    // provide them.
    test_runtime();
    spawn_pipe_link();
    ASSERT_TRUE(pipe_writer().connected());
    for (const GoldenCall& c : golden_calls()) {
        SCOPED_TRACE(c.what);
        // The peer answers by itself, so each call runs straight on this thread and returns once
        // the peer's reply arrives.
        EXPECT_EQ(c.run(), c.expect);
    }
    // Every call got its answer, so no reply slot is left registered.
    EXPECT_EQ(pending_call_count(), 0u);
}

// The payloads the terminal documents in full.
TEST(Calls, LookupByNamePayloadsMatchTheTerminalsBytes) {
    FakeTerminal terminal;
    // Sends one call, checks the whole payload (header section and body) and the frame size, then
    // answers with an empty success so the call returns.
    auto check = [&](std::function<void()> run, const Bytes& payload, std::size_t frame_len) {
        // run is moved onto the caller thread; done.get() at the end makes check wait for that
        // thread to finish.
        auto done = on_caller_thread(std::move(run));
        std::optional<CallFrame> f = terminal.next_call();
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->payload, payload);
        EXPECT_EQ(f->size, frame_len);
        ASSERT_TRUE(terminal.reply(f->header.id, ok_then(prefixed({}))));
        done.get();
    };
    // Each expected payload is the header section's own tag and length, then service, version text
    // and method, then the request body.
    check(
        [] {
            GetLocalByNameRequest r{"abc", 0};
            EXPECT_TRUE(call_strategy_get_local_by_name(r).ok());
        },
        hex("08 28 12 0F") + text("StrategyService") + hex("1A 05") + text("0.0.1") + hex("22 0E") +
            text("GetLocalByName") + hex("0A 03 61 62 63"),
        71);
    check(
        [] {
            GetLocalByNameRequest r{"abc", 0};
            EXPECT_TRUE(call_person_factor_get_local_by_name(r).ok());
        },
        hex("08 2C 12 13") + text("PersonFactorService") + hex("1A 05") + text("0.0.1") + hex("22 0E") +
            text("GetLocalByName") + hex("0A 03 61 62 63"),
        75);
    check(
        [] {
            TradingDaysRequest r{Market::SSE, 20240101, 20241231, 0};
            EXPECT_TRUE(call_get_trading_days(r).ok());
        },
        hex("08 24 12 0B") + text("DataFetcher") + hex("1A 05") + text("0.0.1") + hex("22 0E") +
            text("GetTradingDays") + hex("08 02 10 E5 AD D3 09 18 CF B6 D3 09"),
        74);
}

// ---- failures ----------------------------------------------------------------

enum class Road { not_connected, link_lost, reply };

// One way a call can fail, paired with what a typed call and a Status-only call are expected to
// report for it.
struct FailureCase {
    const char* what;
    Road road;
    Bytes reply;         // for Road::reply: the whole reply body
    std::string typed;   // the typed call's result
    std::string status;  // the Status-only call's result
};

// shown() renders a failure as "failed", the error code and the message; these three are the
// client-side failures, all with code 1.
const std::string NOT_CONNECTED = std::string("failed 1 ") + NOT_CONNECTED_TEXT;
const std::string DISCONNECTED = std::string("failed 1 ") + DISCONNECTED_TEXT;
const std::string MISSING_TAG = std::string("failed 1 ") + TEXT_MISSING_TAG;

// Each case runs both as a typed call and as a Status-only call; they differ only when the Status
// is a success but the body is missing or bad, since a Status-only call never reads the body.
const FailureCase FAILURE_CASES[] = {
    {"not connected", Road::not_connected, {}, NOT_CONNECTED, NOT_CONNECTED},
    {"link lost while waiting", Road::link_lost, {}, DISCONNECTED, DISCONNECTED},
    {"terminal err_code with a body behind it", Road::reply,
     status_then(7, "拒绝", prefixed(hex("0A 04 08 64 10 03"))), "failed 7 拒绝", "failed 7 拒绝"},
    {"terminal err_code with an empty message", Road::reply, status_then(-3, ""), "failed -3 ", "failed -3 "},
    {"no Status section at all", Road::reply, {}, MISSING_TAG, MISSING_TAG},
    {"success without a body", Road::reply, status_then(0, ""), MISSING_TAG, "ok"},
    {"zero-length body", Road::reply, ok_then(prefixed({})), "times=0", "ok"},
    {"malformed body: an element longer than its section", Road::reply, ok_then(hex("08 04 0A 05 08 01")),
     "failed 1 非法 protobuf 数据", "ok"},
    {"body with wire type 7", Road::reply, ok_then(hex("08 02 0F 00")), "failed 1 消息格式出错", "ok"},
    {"Status with wire type 7", Road::reply, hex("08 02 0F 00"), "failed 1 非法 protobuf 数据",
     "failed 1 非法 protobuf 数据"},
};

// The typed probe prints just the item count, so a zero-length body shows as "times=0" rather than
// as a failure.
std::string run_typed() {
    TradingTimeRequest r{{code_of(Market::SSE, "600000")}, 20240101, 20240131, Period::min, 5, 0};
    return shown(call_get_trading_time(r),
                 [](const TradingTimeList& l, std::ostream& o) { o << "times=" << l.items.size(); });
}
// The Status-only probe; its result is "ok" or the failure's status.
std::string run_status_only() {
    RealTradeSubscribeRequest r{{code_of(Market::SHFE, "rb2405")}, Frequency::min, 42, 0};
    return shown(call_real_trade_subscribe(r));
}

TEST(Calls, FailuresReachTheCallerAsTheirStatus) {
    // Needed for the not-connected road, where no FakeTerminal is created to set the runtime up.
    test_runtime();
    for (const FailureCase& c : FAILURE_CASES) {
        for (bool typed : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (typed ? ", typed call" : ", Status-only call"));
            const std::size_t pending_before = pending_call_count();
            const std::string& expect = typed ? c.typed : c.status;
            // Both probes have the same signature, so either can be picked and handed to
            // on_caller_thread as it is.
            auto run = typed ? run_typed : run_status_only;
            if (c.road == Road::not_connected) {
                // Clearing the pipe writer leaves no link, so the call must fail at once on this
                // thread without writing anything.
                pipe_writer().clear();
                EXPECT_EQ(run(), expect);
            } else {
                // A fresh terminal per case, so a hang-up in one case does not leave the link gone
                // for the next.
                FakeTerminal terminal;
                auto result = on_caller_thread(run);
                std::optional<CallFrame> f = terminal.next_call();
                // The call's frame must be on the wire before the link is cut or the reply is
                // written, so the call is already waiting.
                ASSERT_TRUE(f.has_value());
                if (c.road == Road::link_lost) {
                    // Hanging up while the call waits must wake it with the disconnected status,
                    // not leave it blocked.
                    EXPECT_TRUE(terminal.hang_up());
                } else {
                    ASSERT_TRUE(terminal.reply(f->header.id, c.reply));
                }
                EXPECT_EQ(result.get(), expect);
            }
            // Checked on every road, including the early failure and the hang-up, so none of them
            // may leave a reply slot registered.
            EXPECT_EQ(pending_call_count(), pending_before);
        }
    }
}

// After the link has ended, a call neither writes nor waits.
TEST(Calls, ACallAfterTheLinkEndedFailsAtOnce) {
    {
        // The terminal hangs up and is destroyed in this scope, so the link has ended before
        // either call starts.
        FakeTerminal terminal;
        EXPECT_TRUE(terminal.hang_up());
    }
    // Both calls run on this thread with no terminal; they must return NOT_CONNECTED rather than
    // block.
    EXPECT_EQ(run_typed(), NOT_CONNECTED);
    EXPECT_EQ(run_status_only(), NOT_CONNECTED);
}

// ---- several callers ---------------------------------------------------------

TEST(Calls, ConcurrentCallsEachGetTheirOwnReplyWhateverTheOrder) {
    // Six callers; each begin date 1 to 6 and each reply value up to 60 fits in a one-byte varint,
    // which the checks below depend on.
    constexpr int N = 6;
    FakeTerminal terminal;
    std::vector<std::future<std::string>> results;
    for (int i = 1; i <= N; ++i) {
        results.push_back(on_caller_thread([i] {
            // End date 0 is left out of the body, so the begin date is its last field, and its tag
            // and value are the payload's last two bytes.
            TradingDaysRequest r{Market::SSE, i, 0, 0};
            return shown(call_get_trading_days(r),
                         [](const TradingDays& d, std::ostream& o) { o << "days=" << join(d.days); });
        }));
    }
    // Every call is out before any is answered; they are answered last first.
    std::vector<std::pair<std::uint64_t, int>> received;
    // Frames arrive in whatever order the threads wrote them, so each id is paired with the call
    // number found in its own payload.
    for (int k = 0; k < N; ++k) {
        std::optional<CallFrame> f = terminal.next_call();
        ASSERT_TRUE(f.has_value());
        const Bytes& p = f->payload;
        ASSERT_GE(p.size(), 4u);
        // With end 0 left out, the byte before the last must be the begin-date tag, so p.back() is
        // the one-byte call number.
        ASSERT_EQ(p[p.size() - 2], 0x10);  // begin date, the call's number
        received.emplace_back(f->header.id, p.back());
    }
    // Replies go out in reverse arrival order, so a reply matched by arrival order would reach the
    // wrong caller.
    for (auto it = received.rbegin(); it != received.rend(); ++it) {
        // Call i gets a one-element day list holding i*10; for call 3, the reply byte 30 must come
        // back as "days=30".
        ASSERT_TRUE(terminal.reply(it->first, ok_then(prefixed({0x08, static_cast<std::uint8_t>(it->second * 10)}))));
    }
    // Each future is checked against its own number, which shows that the replies were routed by
    // id.
    for (int i = 1; i <= N; ++i) EXPECT_EQ(results[i - 1].get(), "days=" + std::to_string(i * 10));
}

// ---- the generic operation's own guards ------------------------------------

// A codec over a plain byte string that can misstate its size.
struct RawBody {
    // The bytes actually written, which may differ from claimed.
    Bytes bytes;
    // What the size function reports, so the tests can measure one size and write another.
    std::uint64_t claimed = 0;  // the body size the codec reports
    // Set by the writer, so a test can tell whether the body was ever written.
    bool written = false;
};
const RequestCodec RAW_CODEC{
    [](RequestHeader& header, void* r) noexcept {
        // Passes the claimed size, not bytes.size(), so the measured payload is whatever the case
        // states.
        return request_payload_size(header, static_cast<RawBody*>(r)->claimed);
    },
    [](const void* r, wire::Writer& out) noexcept {
        // The writer gets a const pointer, but it must record that it ran, hence the const_cast.
        auto* body = const_cast<RawBody*>(static_cast<const RawBody*>(r));
        body->written = true;
        out.write_raw(body->bytes.data(), body->bytes.size());
    },
};
// The fourth field is left null; as the RAW_CALL tests show, this call yields only the Status's
// error code.
const CallSpec RAW_CALL{"DataFetcher", "Raw", &RAW_CODEC, nullptr};

// A Status-only call without a body: the header section alone.
std::int32_t header_only_call(std::string_view method) {
    // No codec and no body, so the payload is the header section alone.
    return remote_call(CallSpec{"DataFetcher", method, nullptr, nullptr}, nullptr).status.err_code;
}

TEST(RemoteCall, APayloadTooLongForTheFrameIsRefusedBeforeAnythingIsSent) {
    FakeTerminal terminal;
    // FRAME_PAYLOAD_MAX is refused even with an empty body, since the header section comes on top
    // of it; 2^32 and 2^40 would become small lengths if cut to 32 bits, and they must be refused
    // too.
    for (std::uint64_t claimed : {std::uint64_t{FRAME_PAYLOAD_MAX}, std::uint64_t{1} << 32, std::uint64_t{1} << 40}) {
        SCOPED_TRACE(claimed);
        const std::size_t pending_before = pending_call_count();
        // An empty byte string whose claimed size is huge: only the measured size decides.
        RawBody body{{}, claimed};
        ReplySlot::Taken t = remote_call(RAW_CALL, &body);
        EXPECT_EQ(t.status.err_code, 1);
        EXPECT_EQ(t.status.err_msg, REQUEST_TOO_LARGE_TEXT);
        // The body was never written, so the refusal came after measuring and before any output.
        EXPECT_FALSE(body.written);
        // The refused call must not leave a reply slot registered.
        EXPECT_EQ(pending_call_count(), pending_before);
    }
    // The terminal got nothing before the next call's frame.
    auto next = on_caller_thread([] {
        // Claimed and written sizes agree at 2 bytes, so this call goes through.
        RawBody body{hex("08 01"), 2};
        return remote_call(RAW_CALL, &body).status.err_code;
    });
    std::optional<CallFrame> f = terminal.next_call();
    ASSERT_TRUE(f.has_value());
    // The first frame the terminal reads is this call's, so the refused calls put nothing on the
    // wire.
    EXPECT_EQ(f->payload, header_section("DataFetcher", "Raw") + hex("08 01"));
    // An empty success reply; the call yields only the Status, so its code 0 comes back.
    ASSERT_TRUE(terminal.reply(f->header.id, ok_then({})));
    EXPECT_EQ(next.get(), 0);
}

TEST(RemoteCall, ABodyThatDoesNotFillItsFrameExactlyIsAnInternalError) {
    FakeTerminal terminal;
    struct Case {
        const char* what;
        RawBody body;
    };
    // The size function claims 3 bytes while the writer puts out 2 or 4, so the written body does
    // not fill the frame the measured size set up.
    Case cases[] = {
        {"shorter than measured", {hex("08 01"), 3}},
        {"longer than measured", {hex("08 01 10 02"), 3}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t pending_before = pending_call_count();
        // The size mismatch is raised as InternalError, a thrown exception, not returned as a
        // Status; (void) drops the result that is never produced.
        EXPECT_THROW((void)remote_call(RAW_CALL, &c.body), InternalError);
        // Even with the throw, the reply slot registered for the call is removed again.
        EXPECT_EQ(pending_call_count(), pending_before);
    }
    // Nothing reached the terminal: the next frame it reads is the next call's.
    auto next = on_caller_thread([] { return header_only_call("Empty"); });
    std::optional<CallFrame> f = terminal.next_call();
    ASSERT_TRUE(f.has_value());
    // Exactly the header section and nothing more, so the aborted calls left no stray bytes before
    // it.
    EXPECT_EQ(f->payload, header_section("DataFetcher", "Empty"));
    ASSERT_TRUE(terminal.reply(f->header.id, ok_then({})));
    EXPECT_EQ(next.get(), 0);
}

TEST(RemoteCall, AHeaderOfMoreThan127BytesTakesATwoByteLength) {
    FakeTerminal terminal;
    // The 120-byte method name makes the header section's fields 142 bytes long, more than a
    // one-byte varint length can hold.
    const std::string method(120, 'M');
    // method is captured by reference; done.get() below waits for the call, so method is still
    // alive while the caller thread uses it.
    auto done = on_caller_thread([&] { return header_only_call(method); });
    std::optional<CallFrame> f = terminal.next_call();
    ASSERT_TRUE(f.has_value());
    // 13 + 7 + 122 = 142 bytes of fields; the method's own length fits one byte.
    EXPECT_EQ(f->payload, hex("08 8E 01 12 0B") + text("DataFetcher") + hex("1A 05") + text("0.0.1") + hex("22 78") +
                              text(method));
    // One tag byte and the two-byte length before the 142 bytes of fields give 145.
    EXPECT_EQ(f->size, FRAME_HEADER_SIZE + 145);
    ASSERT_TRUE(terminal.reply(f->header.id, ok_then({})));
    EXPECT_EQ(done.get(), 0);
}

}  // namespace
}  // namespace halvex::calls_test

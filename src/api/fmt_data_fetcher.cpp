// The financial-statement functions: point-in-time balance sheets, cash-flow
// statements and income statements for a list of instruments and a range of
// quarters. The terminal's rows are the records themselves, so a reply's rows
// become objects as they are.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/groups.hpp"
#include "api/remote.hpp"
#include "calls/fmt_data_fetcher_calls.hpp"
#include "core/dates.hpp"
#include "entity/statement_classes.hpp"

namespace halvex::api {

namespace {

using Texts = std::vector<std::string>;

// A signed 32-bit decimal: an optional sign, then ASCII digits only.
std::optional<std::int32_t> parse_int32(std::string_view text) {
    std::size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    if (i == text.size()) return std::nullopt;
    const bool negative = text[0] == '-';
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// A quarter text as year * 100 + quarter: the year and the quarter number
// separated by one q or Q ("2023q4" gives 202304); the empty text gives 0.
// A quarter number outside 1 to 4, or a value beyond 32 bits, is refused
// rather than read as some other quarter.
std::optional<std::int32_t> parse_quarter(std::string_view text) {
    if (text.empty()) return 0;
    std::size_t q = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != 'q' && text[i] != 'Q') continue;
        if (q != std::string_view::npos) return std::nullopt;
        q = i;
    }
    if (q == std::string_view::npos) return std::nullopt;
    const std::optional<std::int32_t> year = parse_int32(text.substr(0, q));
    const std::optional<std::int32_t> quarter = parse_int32(text.substr(q + 1));
    if (!year || !quarter || *quarter < 1 || *quarter > 4) return std::nullopt;
    const std::int64_t value = std::int64_t{*year} * 100 + *quarter;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The steps the three functions share: the quarters, then the date, then
// the call; every row becomes a new object, in reply order.
template <const auto& Call>
PyObject* statements(Texts order_book_ids, const std::string& start_quarter, const std::string& end_quarter,
                     std::string publish_date) {
    messages::StatementRequest request;
    const std::optional<std::int32_t> start = parse_quarter(start_quarter);
    if (!start) return py::raise_value_error("start_quarter 格式出错！");
    const std::optional<std::int32_t> end = parse_quarter(end_quarter);
    if (!end) return py::raise_value_error("end_quarter 格式出错！");
    request.start_quarter = *start;
    request.end_quarter = *end;
    if (!publish_date.empty()) request.publish_date = date_text_to_yyyymmdd(std::move(publish_date), DATE_PATTERN);
    request.order_book_ids = std::move(order_book_ids);
    return call_and_convert(Call, request, [](auto&& reply) { return py::converted_list(std::move(reply.items)); });
}

HALVEX_FUNCTION(bs_pit, Texts order_book_ids, std::string start_quarter, std::string end_quarter,
                std::string publish_date) {
    return statements<calls::call_get_bs_data>(std::move(order_book_ids), start_quarter, end_quarter,
                                               std::move(publish_date));
}

HALVEX_FUNCTION(cf_pit, Texts order_book_ids, std::string start_quarter, std::string end_quarter,
                std::string publish_date) {
    return statements<calls::call_get_cf_data>(std::move(order_book_ids), start_quarter, end_quarter,
                                               std::move(publish_date));
}

HALVEX_FUNCTION(ins_pit, Texts order_book_ids, std::string start_quarter, std::string end_quarter,
                std::string publish_date) {
    return statements<calls::call_get_ins_data>(std::move(order_book_ids), start_quarter, end_quarter,
                                                std::move(publish_date));
}

}  // namespace

// The registration list of the group: each class before the function that
// returns it.
constinit const py::Entry FMT_DATA_FETCHER_ENTRIES[] = {
    &entity::FMTBS_CLASS, &bs_pit_function, &entity::FMTCF_CLASS, &cf_pit_function,
    &entity::FMTINS_CLASS, &ins_pit_function,
};
constinit const py::Group FMT_DATA_FETCHER_GROUP = FMT_DATA_FETCHER_ENTRIES;

}  // namespace halvex::api

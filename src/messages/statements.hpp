// FmtDataFetcher messages: the point-in-time statement request shared by the
// three statement methods, and their replies, each a list of statement rows.
// (Adding a message: see messages/market_code.hpp.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "messages/market_code.hpp"

namespace halvex::messages {

// Quarters travel as year * 100 + quarter, the date as yyyymmdd; 0 (not
// written) stands for none. The identifiers go as given, empty ones too.
struct StatementRequest {
    std::vector<std::string> order_book_ids;
    std::int32_t start_quarter = 0;
    std::int32_t end_quarter = 0;
    std::int32_t publish_date = 0;
    std::uint32_t cached_size = 0;
};
HALVEX_MESSAGE(StatementRequest, STATEMENT_REQUEST, request,
               field<&StatementRequest::order_book_ids>(1),
               field<&StatementRequest::start_quarter>(2),
               field<&StatementRequest::end_quarter>(3),
               field<&StatementRequest::publish_date>(4));

// One company's statement for one quarter: the head, then the statement
// items as fixed 32-bit floats from field 5 on, one field per item, held in
// single precision. The rows are also the records Python sees
// (entity/statement_classes.hpp), item k being attribute k + 5.
template <std::size_t Items>
struct StatementRow {
    std::string market;
    std::string code;
    std::string quarter;
    std::int32_t info_date = 0;
    std::array<float, Items> items{};
};

using BalanceSheetRow = StatementRow<155>;
using CashFlowRow = StatementRow<69>;
using IncomeStatementRow = StatementRow<88>;

#define HALVEX_STATEMENT_ROW(Row, TABLE)                                                       \
    HALVEX_MESSAGE(Row, TABLE, part, field<&Row::market>(1), field<&Row::code>(2),             \
                   field<&Row::quarter>(3), field<&Row::info_date>(4), field<&Row::items>(5))
HALVEX_STATEMENT_ROW(BalanceSheetRow, BALANCE_SHEET_ROW);
HALVEX_STATEMENT_ROW(CashFlowRow, CASH_FLOW_ROW);
HALVEX_STATEMENT_ROW(IncomeStatementRow, INCOME_STATEMENT_ROW);
#undef HALVEX_STATEMENT_ROW

HALVEX_LIST_MESSAGE(BalanceSheetList, BALANCE_SHEET_LIST, reply, BalanceSheetRow, BALANCE_SHEET_ROW);
HALVEX_LIST_MESSAGE(CashFlowList, CASH_FLOW_LIST, reply, CashFlowRow, CASH_FLOW_ROW);
HALVEX_LIST_MESSAGE(IncomeStatementList, INCOME_STATEMENT_LIST, reply, IncomeStatementRow, INCOME_STATEMENT_ROW);

}  // namespace halvex::messages

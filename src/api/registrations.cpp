// Start-up registrations of the service function groups. Each group adds its
// classes and functions in its fixed order; the first failure ends it.
#include "api/functions.hpp"
#include "entity/factor_value_classes.hpp"
#include "entity/market_classes.hpp"
#include "py/function.hpp"
#include "py/hooks.hpp"
#include "py/record.hpp"

namespace halvex::py {

namespace {

// One step of a registration: a class or a function.
struct Entry {
    // Converts implicitly, so a class pointer can stand directly in a braced entry list. The
    // function pointer stays null, which tells add_entries to use add_class.
    Entry(const RecordClass* cls) : cls(cls) {}
    // A function definition converts the same way. Here cls stays null, so add_entries hands the
    // entry to add_function.
    Entry(PyMethodDef* function) : function(function) {}
    const RecordClass* cls = nullptr;
    PyMethodDef* function = nullptr;
};

// Adds the entries in list order and stops at the first negative result, returning -1. Entries
// already added stay in the module, and the ones after the failure are never tried. An empty list,
// or one where every add succeeds, returns 0.
int add_entries(PyObject* module, std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) {
        // An entry whose cls is set is a class. Any other entry goes to add_function with its
        // function pointer.
        const int rc = e.cls != nullptr ? add_class(module, *e.cls) : add_function(module, e.function);
        if (rc < 0) return -1;
    }
    return 0;
}

// Forwards the list to add_entries unchanged, so the list may also hold functions, and it fails
// and stops the same way.
int add_classes(PyObject* module, std::initializer_list<Entry> entries) { return add_entries(module, entries); }

}  // namespace

// Entries go in exactly the order written. If, for example, the third entry (FUTURE_INFO_CLASS)
// fails, the first two stay registered and the rest are skipped.
int register_data_fetcher(PyObject* module) {
    using namespace entity;
    using namespace api;
    return add_entries(module, {
                                   &STOCK_INFO_CLASS,
                                   &GET_STOCK_INFO_DEF,
                                   &FUTURE_INFO_CLASS,
                                   &GET_FUTURE_INFO_DEF,
                                   &MIN_OR_DAY_DATA_CLASS,
                                   &GET_KDATA_DEF,
                                   &TICK_DATA_CLASS,
                                   &GET_TICK_DEF,
                                   &INDEX_CODE_INFO_CLASS,
                                   &GET_CODE_LIST_DEF,
                                   &GET_TRADING_DAYS_DEF,
                                   &TRADING_TIME_CLASS,
                                   &GET_TRADING_TIME_DEF,
                                   &MAIN_CONTRACT_INFO_CLASS,
                                   &GET_MAIN_CONTRACT_DEF,
                                   &GET_FUTURE_REAL_CODE_BY_MAIN_CONTRACT_DEF,
                                   &FACTOR_DATA_CLASS,
                                   &GET_FACTOR_DEF,
                                   &GET_LOCAL_FACTOR_DEF,
                                   &TARGET_INFO_CLASS,
                                   &GET_TARGET_INFO_DEF,
                                   &HISTORY_INSTRUMENT_DATA_CLASS,
                                   &GET_HISTORY_INSTRUMENT_DEF,
                                   &REAL_TRADE_SUBSCRIBE_DEF,
                                   &GET_CUR_RT_TICK_DATA_DEF,
                                   &MARGIN_RATE_FIELD_CLASS,
                                   &COMMISSION_RATE_FIELD_CLASS,
                                   &MARGIN_AND_COMMISSION_RATE_CLASS,
                                   &GET_MARGIN_AND_COMMISSION_DEF,
                                   &GET_FUTURE_CONTRACTS_DEF,
                               });
}

// Adds nothing to the module and always returns 0.
int register_fmt_data_fetcher(PyObject*) {
    // PyFMTBS, PyFMTCF, PyFMTINS
    return 0;
}

// A single function, so the result is simply that add's result.
int register_strategy_service(PyObject* module) { return add_entries(module, {&api::GET_STRATEGY_ID_DEF}); }

// The two functions go in this order, and the second is not tried if the first fails.
int register_person_factor_service(PyObject* module) {
    return add_entries(module, {&api::GET_FACTOR_ID_DEF, &api::SAVE_CUSTOM_VALUE_DEF});
}

// Only the three listed classes are added. The names in the comments between them are not
// registered by this call.
int register_task_service(PyObject* module) {
    using namespace entity;
    return add_classes(module, {
                                   // PyOrder
                                   &TARGET_UPDOWN_INFO_CLASS,
                                   // PyTradeCashFlow, PyAccountInfo, PyFactorTaskParams
                                   &MARKET_CODE_CLASS,
                                   &FACTOR_VALUE_CLASS,
                                   // PyPRStrategyInfo ... PyOrderPerformanceReport,
                                   // PyFactorCombinPerformance ... PyFactorPerformance,
                                   // PyPerformanceBaseInfo
                               });
}

// Adds nothing and always returns 0.
int register_subscriber(PyObject*) { return 0; }

// Adds nothing and always returns 0; the module is untouched.
int register_person_sim_account(PyObject*) {
    // functions first, then PyAccount, PyAccountEquityInfo, PyPosition
    return 0;
}

// Five functions added in the listed order. The first failure returns -1 and leaves the earlier
// ones in place.
int register_code_kind_functions(PyObject* module) {
    using namespace api;
    return add_entries(module, {&IS_FUTURE_COMBINE_DEF, &IS_FUTURE_DEF, &IS_STOCK_DEF, &IS_FUTURE_BY_MARKET_DEF,
                                &IS_STOCK_BY_MARKET_DEF});
}

}  // namespace halvex::py

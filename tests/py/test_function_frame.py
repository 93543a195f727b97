"""The frame every module-level function shares: method-table entries, call
shapes and their refusals, argument kinds, the TypeError rewriting rule and the
order of registration. Run in one client without a terminal: a call whose
arguments pass extraction ends with the not-connected ValueError."""

import re

import pytest

from hvx_peer.session import ClientSession

NOT_CONNECTED = "调用接口失败，尚未连接到HVX！"

# (function, signature) in the order of registration; "()" marks a function
# without parameters.
SIGNATURES = [
    ("get_stock_info", "(order_book_ids)"),
    ("get_future_info", "(order_book_ids)"),
    ("get_kdata", "(order_book_ids, frequency, fre_num, begin_date, end_date, fq, filled_up, filled_up_zero)"),
    ("get_tick", "(order_book_id, date, datetime, fq)"),
    ("get_code_list", "(block, date)"),
    ("get_trading_days", "(market, begin_date, end_date)"),
    ("get_trading_time", "(order_book_ids, frequency, fre_num, begin_date, end_date)"),
    ("get_main_contract", "(order_book_id, begin_date, end_date)"),
    ("get_future_real_code_by_main_contract", "(order_book_id)"),
    ("get_factor", "(factor_name, order_book_ids, begin_date, end_date)"),
    ("get_local_factor", "(factor_name, order_book_ids, begin_date, end_date)"),
    ("get_target_info", "(order_book_ids)"),
    ("get_history_instrument", "(order_book_ids, frequency, fre_num, begin_date, end_date)"),
    ("real_trade_subscribe", "(task_id, order_book_ids, data_type)"),
    ("get_cur_rt_tick_data", "(order_book_id)"),
    ("get_margin_and_commission", "(order_book_ids)"),
    ("get_future_contracts", "(date, market_str, varieties)"),
    ("bs_pit", "(order_book_ids, start_quarter, end_quarter, publish_date)"),
    ("cf_pit", "(order_book_ids, start_quarter, end_quarter, publish_date)"),
    ("ins_pit", "(order_book_ids, start_quarter, end_quarter, publish_date)"),
    ("get_strategy_id", "(name)"),
    ("get_factor_id", "(name)"),
    ("save_custom_value", "(factor_id, date_list, py_factor_value_list)"),
    ("output_log", "(task_id, log)"),
    ("set_task_id", "(task_id)"),
    ("create_strategy_task", "(strategy_id, name, frequency, frequency_num, begin_date, end_date)"),
    ("create_realtrade_task", "(strategy_id, name, frequency, frequency_num, begin_date, targets, account_ids)"),
    ("create_factor_task", "(factor_id, name)"),
    ("analysis_order", "(task_id, py_account, py_order_list, py_trade_list, py_target_updown_list, "
                       "py_trade_cash_flow_list)"),
    ("analysis_factor", "(task_id, py_params, date_list, py_factor_value_list)"),
    ("get_performance", "(task_id)"),
    ("get_tab_strategy_id", "()"),
    ("get_tab_factor_id", "()"),
    ("subscribe_topic", "(topic, tag)"),
    ("unsubscribe_topic", "(topic, tag)"),
    ("get_mink_data", "()"),
    ("get_dayk_data", "()"),
    ("get_equity_list", "()"),
    ("get_order_change_list", "()"),
    ("get_signal", "()"),
    ("get_all_account", "()"),
    ("get_account_equity", "(account_id)"),
    ("get_account_position", "(account_id)"),
    ("insert_order", "(account_id, order_book_id, price, volume, order_act, order_ctg, offset_flag)"),
    ("cancel_order", "(account_id, order_id)"),
    ("get_order_by_id", "(account_id, order_id)"),
    ("get_account_order", "(account_id, order_status)"),
    ("is_future_combine", "(order_book_id)"),
    ("is_future", "(order_book_id)"),
    ("is_stock", "(order_book_id)"),
    ("is_future_by_market", "(market)"),
    ("is_stock_by_market", "(market)"),
]

DATA_FETCHING_ORDER = [
    "PyStockInfo", "get_stock_info", "PyFutureInfo", "get_future_info", "PyMinOrDayData", "get_kdata",
    "PyTickData", "get_tick", "PyIndexCodeInfo", "get_code_list", "get_trading_days", "PyTradingTime",
    "get_trading_time", "PyMainContractInfo", "get_main_contract", "get_future_real_code_by_main_contract",
    "PyFactorData", "get_factor", "get_local_factor", "PyTargetInfo", "get_target_info",
    "PyHistoryInstrumentData", "get_history_instrument", "real_trade_subscribe", "get_cur_rt_tick_data",
    "PyMarginRateField", "PyCommissionRateField", "PyMarginAndCommissionRate", "get_margin_and_commission",
    "get_future_contracts",
]


def params_of(signature: str) -> list[str]:
    inner = signature[1:-1]
    return [p.strip() for p in inner.split(",")] if inner else []


def quoted(names: list[str]) -> str:
    q = [f"'{n}'" for n in names]
    if len(q) == 1:
        return q[0]
    return ", ".join(q[:-1]) + ("," if len(q) > 2 else "") + " and " + q[-1]


@pytest.fixture(scope="module")
def s(tmp_path_factory):
    session = ClientSession(tmp_path_factory.mktemp("no-terminal"))
    session.run("import halvex_core as h, collections.abc, types")
    yield session
    session.close()


def present(s, name: str) -> None:
    if not s.eval(f"hasattr(h, {name!r})"):
        pytest.skip(f"{name} is not registered yet")


@pytest.mark.parametrize("name, signature", SIGNATURES, ids=[n for n, _ in SIGNATURES])
def test_method_table_entry_and_call_shapes(s, name, signature):
    present(s, name)
    f = f"h.{name}"
    params = params_of(signature)
    assert s.eval(f"{f}.__text_signature__") == signature
    assert s.eval(f"{f}.__doc__") is None           # the doc is the signature alone
    assert s.eval(f"({f}.__self__ is h, {f}.__module__, {f}.__name__, type({f}).__name__)") == \
        [True, "halvex_core", name, "builtin_function_or_method"]

    if not params:
        r = s.raises(f"{f}(1)")
        # The interpreter's own refusal, which names the module too.
        assert (r.type, r.text) == ("TypeError", f"halvex_core.{name}() takes no arguments (1 given)")
        return

    n = len(params)
    r = s.raises(f"{f}(*range({n + 1}))")
    assert (r.type, r.text) == ("TypeError", f"{name}() takes {n} positional arguments but {n + 1} were given")
    r = s.raises(f"{f}()")
    plural = "argument" if n == 1 else "arguments"
    assert r.text == f"{name}() missing {n} required positional {plural}: {quoted(params)}"
    # The rows are tested in order, keywords in the order they were given.
    r = s.raises(f"{f}(*range({n + 1}), zzz=1)")
    assert r.text.startswith(f"{name}() takes {n} positional")
    r = s.raises(f"{f}(zzz=1, {params[0]}=2)")
    assert r.text == f"{name}() got an unexpected keyword argument 'zzz'"
    r = s.raises(f"{f}(0, {params[0]}=1, zzz=2)")
    assert r.text == f"{name}() got multiple values for argument '{params[0]}'"
    if n > 1:
        r = s.raises(f"{f}({params[-1]}=0)")
        assert r.text == f"{name}() missing {n - 1} required positional {'argument' if n == 2 else 'arguments'}: " \
                         f"{quoted(params[:-1])}"


def test_all_lists_classes_and_functions_in_registration_order(s):
    names = s.eval("h.__all__")
    assert names[:2] == ["PySubscribeTopicInfo", "PyPublishInfo"]
    assert names[2:2 + len(DATA_FETCHING_ORDER)] == DATA_FETCHING_ORDER
    assert names[-5:] == ["is_future_combine", "is_future", "is_stock", "is_future_by_market", "is_stock_by_market"]
    functions = [n for n in names if not n.startswith("Py")]
    expected = [n for n, _ in SIGNATURES if n in functions]
    assert functions == expected
    assert s.eval("all(getattr(h, n) is not None for n in h.__all__)")
    # The strategy step comes right before the personal-factor step.
    i = names.index("get_strategy_id")
    assert names[i:i + 3] == ["get_strategy_id", "get_factor_id", "save_custom_value"]


def test_keyword_calls_behave_as_positional_ones(s):
    by_position = s.raises("h.get_tick('SZSE.000001', '', 0, 0)")
    by_keyword = s.raises("h.get_tick(fq=0, datetime=0, date='', order_book_id='SZSE.000001')")
    assert (by_position.type, by_position.text) == (by_keyword.type, by_keyword.text) == \
        ("ValueError", "请传入正确的日期")


# ---- argument kinds --------------------------------------------------------------------------

NUMPY_BOOL = "types.new_class('bool_', exec_body=lambda ns: ns.update(__module__='numpy', __bool__={}))"
ABC_SEQUENCE = """
class Registered:
    def __init__(self, items): self.items = items
    def __iter__(self): return iter(self.items)
    def __len__(self): return len(self.items)
collections.abc.Sequence.register(Registered)
class Indexed:
    def __getitem__(self, i):
        if i >= 2: raise IndexError
        return 'SZSE.00000' + str(i)
class Index:
    def __index__(self): return 7
NumpyTrue = """ + NUMPY_BOOL.format("lambda self: True") + """
NumpyNoTruth = types.new_class('bool', exec_body=lambda ns: ns.update(__module__='numpy'))
NotNumpy = types.new_class('bool_', exec_body=lambda ns: ns.update(__module__='numpy_like', __bool__=lambda s: True))
"""

KDATA = "h.get_kdata(['SZSE.000001'], 'day', 1, '', '', 0, {}, False)"
HISTORY = "h.get_history_instrument(['SZSE.000001'], 'day', {}, '', '')"
TICK_AT = "h.get_tick('SZSE.000001', '', {}, 0)"
SAVE = "h.save_custom_value({}, [], [])"
SAVE_DATES = "h.save_custom_value(1, {}, [])"
INFO = "h.get_stock_info({})"
NAME = "h.get_strategy_id({})"

# (call, argument, outcome): "sent" when the arguments pass (the call then
# fails for want of a terminal), else (exception type, text).
KINDS = [
    # text
    (NAME, "'策略'", "sent"),
    (NAME, "type('S', (str,), {})('x')", "sent"),
    (NAME, "b'x'", ("TypeError", "argument 'name': 'bytes' object cannot be cast as 'str'")),
    (NAME, "None", ("TypeError", "argument 'name': 'NoneType' object cannot be cast as 'str'")),
    (NAME, "'\\ud800'", ("UnicodeEncodeError", None)),
    # 32-bit signed
    (SAVE, "2147483647", "sent"),
    (SAVE, "-2147483648", "sent"),
    (SAVE, "True", "sent"),
    (SAVE, "Index()", "sent"),
    (SAVE, "2147483648", ("OverflowError", None)),
    (SAVE, "-2147483649", ("OverflowError", None)),
    (SAVE, "1.0", ("TypeError", "argument 'factor_id': 'float' object cannot be interpreted as an integer")),
    (SAVE, "'1'", ("TypeError", "argument 'factor_id': 'str' object cannot be interpreted as an integer")),
    # 64-bit signed
    (TICK_AT, "2**63 - 1", "sent"),
    (TICK_AT, "2**63", ("OverflowError", None)),
    (TICK_AT, "1.5", ("TypeError", "argument 'datetime': 'float' object cannot be interpreted as an integer")),
    # 32-bit unsigned
    (HISTORY, "0", "sent"),
    (HISTORY, "4294967295", "sent"),
    (HISTORY, "4294967296", ("OverflowError", "out of range integral type conversion attempted")),
    (HISTORY, "2**70", ("OverflowError", None)),
    (HISTORY, "-1", ("OverflowError", None)),
    (HISTORY, "1.0", ("TypeError", "argument 'fre_num': 'float' object cannot be interpreted as an integer")),
    # bool
    (KDATA, "True", "sent"),
    (KDATA, "NumpyTrue()", "sent"),
    (KDATA, "1", ("TypeError", "argument 'filled_up': 'int' object cannot be cast as 'bool'")),
    (KDATA, "NotNumpy()", ("TypeError", "argument 'filled_up': 'bool_' object cannot be cast as 'bool'")),
    (KDATA, "NumpyNoTruth()", ("TypeError", "argument 'filled_up': object of type '<class 'numpy.bool'>' "
                                            "does not define a '__bool__' conversion")),
    # lists
    (INFO, "[]", "sent"),
    (INFO, "('SZSE.000001', 'SSE.600000')", "sent"),
    (INFO, "Registered(['SZSE.000001'])", "sent"),
    (INFO, "Indexed()", "sent"),
    (INFO, "'SZSE.000001'", ("TypeError", "argument 'order_book_ids': 'str' object cannot be turned into a list")),
    (INFO, "{'SZSE.000001'}", ("TypeError", "argument 'order_book_ids': 'set' object cannot be cast as 'Sequence'")),
    (INFO, "{'SZSE.000001': 1}", ("TypeError", "argument 'order_book_ids': 'dict' object cannot be cast as 'Sequence'")),
    (INFO, "7", ("TypeError", "argument 'order_book_ids': 'int' object cannot be cast as 'Sequence'")),
    (INFO, "b'SZSE'", ("TypeError", "argument 'order_book_ids': 'bytes' object cannot be turned into a list")),
    (INFO, "['SZSE.000001', 2]", ("TypeError", "argument 'order_book_ids': 'int' object cannot be cast as 'str'")),
    (INFO, "['SZSE.\\udc00']", ("UnicodeEncodeError", None)),
    (SAVE_DATES, "(20240102, True)", "sent"),
    (SAVE_DATES, "[20240102.0]",
     ("TypeError", "argument 'date_list': 'float' object cannot be interpreted as an integer")),
    (SAVE_DATES, "[2**31]", ("OverflowError", None)),
    (SAVE_DATES, "'20240102'", ("TypeError", "argument 'date_list': 'str' object cannot be turned into a list")),
    # entity records in a list
    ("h.save_custom_value(1, [], {})", "[h.PyFactorValue()]", "sent"),
    ("h.save_custom_value(1, [], {})", "[h.PyMarketCode()]",
     ("TypeError", "argument 'py_factor_value_list': 'PyMarketCode' object cannot be cast as 'PyFactorValue'")),
]


@pytest.fixture(scope="module")
def kinds(s):
    s.run(ABC_SEQUENCE)
    return s


@pytest.mark.parametrize("call, arg, outcome", KINDS, ids=[f"{c.split('(')[0]}:{a}" for c, a, _ in KINDS])
def test_argument_kinds(kinds, call, arg, outcome):
    r = kinds.raises(call.format(arg))
    if outcome == "sent":
        assert (r.type, r.text) == ("ValueError", NOT_CONNECTED), r
        return
    exc_type, text = outcome
    assert r.type == exc_type, r
    if text is not None:
        assert r.text == text
    if exc_type == "OverflowError" or exc_type == "UnicodeEncodeError":
        assert not r.text.startswith("argument "), r   # passed on unchanged


def test_the_first_refused_argument_ends_the_call(kinds):
    r = kinds.raises("h.get_kdata('x', 1, 'no', 2, 3, 4, 5, 6)")
    assert r.text == "argument 'order_book_ids': 'str' object cannot be turned into a list"
    r = kinds.raises("h.get_kdata([], 1, 'no', 2, 3, 4, 5, 6)")
    assert r.text == "argument 'frequency': 'int' object cannot be cast as 'str'"


def test_the_rewritten_type_error_keeps_the_cause_not_the_error(kinds):
    kinds.run("""
class Bad:
    def __index__(self):
        try:
            raise KeyError('inner')
        except KeyError as e:
            raise TypeError('no index') from e
""")
    r = kinds.raises("h.save_custom_value(Bad(), [], [])")
    assert (r.type, r.text) == ("TypeError", "argument 'factor_id': no index")
    assert r.cause == "KeyError('inner')"
    # Exactly TypeError is rewritten; a subclass passes unchanged.
    kinds.run("class MyTypeError(TypeError): pass\n"
              "class Odd:\n    def __index__(self): raise MyTypeError('odd')")
    r = kinds.raises("h.save_custom_value(Odd(), [], [])")
    assert (r.type, r.text) == ("MyTypeError", "odd")


def test_internal_errors_escape_except_exception(kinds):
    kinds.run("""
def catch(expr):
    try:
        expr()
    except Exception:
        return 'caught'
    except BaseException as e:
        return (type(e).__name__, type(e).__bases__[0].__name__, str(e))
""")
    name, base, text = kinds.eval("catch(lambda: h.is_stock('000001'))")
    assert (name, base) == ("InternalError", "BaseException")
    assert "000001" in text
    name, _, text = kinds.eval("catch(lambda: h.get_trading_days('szse', '', '2024-01-02'))")
    assert (name, text) == ("InternalError", " 格式错误!")
    # The module stays usable after an internal error.
    assert kinds.eval("h.is_stock('SZSE.000001')") is True


def test_failure_text_is_the_only_argument_of_the_value_error(kinds):
    r = kinds.raises("h.get_stock_info([])")
    assert (r.type, r.args) == ("ValueError", [NOT_CONNECTED])
    assert re.fullmatch(r"调用接口失败，尚未连接到HVX！", r.text)

"""The order, cash-flow, account and factor-parameter records: what is
particular to them beyond the common record contract (tests/py/test_records.py):
the bool and uint32 fields, the nested benchmark, and the order-change record
that no registration adds."""

import pytest

import halvex_core as hc


def numpy_bool(truth):
    """A stand-in for a NumPy boolean scalar: recognised by module and type name."""
    return type("bool_", (), {"__module__": "numpy", "__bool__": lambda self: truth})()


@pytest.mark.parametrize("value, stored", [(True, True), (False, False), (numpy_bool(True), True),
                                           (numpy_bool(False), False)])
def test_use_risk_expr_takes_bools_only(value, stored):
    a = hc.PyAccount()
    a.use_risk_expr = value
    assert a.use_risk_expr is stored
    assert a.to_dict()["use_risk_expr"] is stored
    assert str(a).split(", ")[5] == f"use_risk_expr ={'true' if stored else 'false'}"


@pytest.mark.parametrize("value, type_name", [(1, "int"), (0, "int"), ("x", "str"), (None, "NoneType")])
def test_use_risk_expr_refuses_other_values(value, type_name):
    a = hc.PyAccount()
    a.use_risk_expr = True
    with pytest.raises(TypeError) as e:
        a.use_risk_expr = value
    assert str(e.value) == f"argument 'value': '{type_name}' object cannot be cast as 'bool'"
    assert a.use_risk_expr is True


def test_fre_num_is_unsigned_32_bit():
    info = hc.PyAccountInfo()
    info.fre_num = 4294967295
    assert info.fre_num == 4294967295 and info.to_dict()["fre_num"] == 4294967295
    assert "fre_num =4294967295," in str(info)
    for bad in (4294967296, -1):
        with pytest.raises(OverflowError):
            info.fre_num = bad
    assert info.fre_num == 4294967295


def test_order_codes_take_any_int32():
    o = hc.PyOrder()
    o.order_act = 7
    assert o.order_act == 7
    with pytest.raises(OverflowError):
        o.order_act = 2147483648
    assert o.order_act == 7


def test_factor_task_params_hold_their_benchmark_and_signals_by_value():
    p = hc.PyFactorTaskParams()
    code = hc.PyMarketCode()
    code.market, code.code = "sse", "000300"
    p.benchmark = code
    code.market = "szse"
    assert p.benchmark.to_dict() == {"market": "sse", "code": "000300"}
    p.benchmark.code = "x"
    assert p.benchmark.code == "000300"
    p.signal_list = (1, 2, 3)
    assert p.signal_list == [1, 2, 3]
    with pytest.raises(TypeError):
        p.signal_list = "123"
    with pytest.raises(TypeError):
        p.benchmark = hc.PyFactorValue()
    assert p.signal_list == [1, 2, 3] and p.benchmark.code == "000300"
    p.team_num = p.attenuation_cycle = 1 << 40
    with pytest.raises(OverflowError):
        p.target_date = 1 << 31
    d = p.to_dict()
    assert list(d) == ["block", "target_date", "factor_name", "benchmark", "team_num", "analysis_cycle",
                       "begin_date", "end_date", "holding_adjust_fre", "factor_direct", "attenuation_cycle",
                       "portfolio_way", "industry_class", "signal_list"]
    assert d["benchmark"] == {"market": "sse", "code": "000300"} and d["team_num"] == 1 << 40
    assert str(p).startswith('block ="", target_date =0, factor_name ="", '
                             'benchmark =PyMarketCode { market: "sse", code: "000300" }, team_num =1099511627776, ')
    assert str(p).endswith('industry_class ="", signal_list =[1, 2, 3]')


def test_the_order_change_record_is_not_a_module_attribute():
    assert not hasattr(hc, "PyOrderChangeInfo")
    assert "PyOrderChangeInfo" not in hc.__all__

"""Record classes: type properties, construction, defaults, text and dict
forms, deletion refusal and copy semantics, for every class of the market-data,
instrument, fee-rate, factor-value, trading and account groups."""
import weakref

import pytest

import halvex_core as hc

F, I, T = "float", "int", "text"

# class name -> (field names in declaration order, str() of a new object)
CLASSES = {
    "PyTickData": (
        "datetime prev_close num_trades volume total_turnover trading_phase_code last open high low close "
        "open_interest prev_settlement limit_up limit_down ask bid ask_vol bid_vol settlement",
        'datetime =0, prev_close =0.0, num_trades =0, volume =0.0, total_turnover =0.0, trading_phase_code ="", '
        "last =0.0, open =0.0, high =0.0, low =0.0, close =0.0, open_interest =0.0, prev_settlement =0.0, "
        "limit_up =0.0, limit_down =0.0, ask =[], bid =[], ask_vol =[], bid_vol =[], settlement =0.0",
    ),
    "PyMinOrDayData": (
        "datetime open high low close volume total_turnover open_interest",
        "datetime =0, open =0.0, high =0.0, low =0.0, close =0.0, volume =0.0, total_turnover =0.0, "
        "open_interest =0.0",
    ),
    "PyRTMinOrDayData": (
        "datetime market code open high low close settlement volume total_turnover open_interest",
        'datetime =0, market ="", code ="", open =0.0, high =0.0, low =0.0, close =0.0, settlement =0.0, '
        "volume =0.0, total_turnover =0.0, open_interest =0.0",
    ),
    "PyTradingTime": ("datetime num", "datetime =0, num =0"),
    "PyHistoryInstrumentData": (
        "datetime settlement open_interest prev_close prev_settlement is_suspended is_st is_delisted "
        "up_limit_price down_limit_price",
        "datetime =0, settlement =0.0, open_interest =0.0, prev_close =0.0, prev_settlement =0.0, "
        "is_suspended =false, is_st =false, is_delisted =false, up_limit_price =0.0, down_limit_price =0.0",
    ),
    "PyStockInfo": (
        "market code abbrev_name name type listed_date de_listed_date round_lot",
        'market ="", code ="", abbrev_name ="", name ="", type ="", listed_date ="", de_listed_date ="", '
        "round_lot =0.0",
    ),
    "PyFutureInfo": (
        "market code underlying_target name type listed_date de_listed_date settlement product margin_rate "
        "round_lot multiplier commission commission_unit min_move",
        'market ="", code ="", underlying_target =None, name ="", type ="", listed_date ="", de_listed_date ="", '
        'settlement ="", product ="", margin_rate =0.0, round_lot =0.0, multiplier =0.0, commission =0.0, '
        'commission_unit ="", min_move =0.0',
    ),
    "PyTargetInfo": (
        "market code name target_type multiple min_move trading_fee_open trading_fee_close "
        "trading_fee_close_today trading_fee_unit long_margin short_margin option_type call_or_put listed_date "
        "last_trading_date de_listed_date exercise_date delivery_date cm_unit exercise_price margin_unit",
        'market ="", code ="", name ="", target_type =0, multiple =0.0, min_move =0.0, trading_fee_open =0.0, '
        'trading_fee_close =0.0, trading_fee_close_today =0.0, trading_fee_unit ="", long_margin =0.0, '
        'short_margin =0.0, option_type ="", call_or_put ="", listed_date =0, last_trading_date =0, '
        "de_listed_date =0, exercise_date =0, delivery_date =0, cm_unit =0.0, exercise_price =0.0, "
        "margin_unit =0.0",
    ),
    "PyMarketCode": ("market code", 'market ="", code =""'),
    "PyMainContractInfo": ("order_book_id date", 'order_book_id ="", date =0'),
    "PyCodeInfo": (
        "market code trading_code name short_en listed_date de_listed_date trading_hours contract_multiple min_tick",
        'market ="", code ="", trading_code =None, name ="", short_en ="", listed_date ="", de_listed_date ="", '
        "trading_hours =[], contract_multiple =0.0, min_tick =0.0",
    ),
    "PyIndexCodeInfo": (
        "market code name block_name weight date",
        'market ="", code ="", name ="", block_name ="", weight =0.0, date =0',
    ),
    "PyTargetUpdownInfo": (
        "market code name updown last_price",
        'market ="", code ="", name ="", updown =0.0, last_price =0.0',
    ),
    "PyMarginRateField": (
        "long_ratio_by_money long_ratio_by_volume short_ratio_by_money short_ratio_by_volume",
        "long_ratio_by_money =0.0, long_ratio_by_volume =0.0, short_ratio_by_money =0.0, short_ratio_by_volume =0.0",
    ),
    "PyCommissionRateField": (
        "open_ratio_by_money open_ratio_by_volume close_ratio_by_money close_ratio_by_volume "
        "close_today_ratio_by_money close_today_ratio_by_volume",
        "open_ratio_by_money =0.0, open_ratio_by_volume =0.0, close_ratio_by_money =0.0, "
        "close_ratio_by_volume =0.0, close_today_ratio_by_money =0.0, close_today_ratio_by_volume =0.0",
    ),
    "PyMarginAndCommissionRate": (
        "market code margin_rate commission_rate",
        'market ="", code ="", margin_rate =PyMarginRateField { long_ratio_by_money: 0.0, '
        "long_ratio_by_volume: 0.0, short_ratio_by_money: 0.0, short_ratio_by_volume: 0.0 }, "
        "commission_rate =PyCommissionRateField { open_ratio_by_money: 0.0, open_ratio_by_volume: 0.0, "
        "close_ratio_by_money: 0.0, close_ratio_by_volume: 0.0, close_today_ratio_by_money: 0.0, "
        "close_today_ratio_by_volume: 0.0 }",
    ),
    "PyFactorValue": ("market_code values", 'market_code =PyMarketCode { market: "", code: "" }, values =[]'),
    "PyFactorData": ("dates values", "dates =[], values =[]"),
    "PyFactorTaskParams": (
        "block target_date factor_name benchmark team_num analysis_cycle begin_date end_date holding_adjust_fre "
        "factor_direct attenuation_cycle portfolio_way industry_class signal_list",
        'block ="", target_date =0, factor_name ="", benchmark =PyMarketCode { market: "", code: "" }, team_num =0, '
        'analysis_cycle ="", begin_date =0, end_date =0, holding_adjust_fre =0, factor_direct =0, '
        'attenuation_cycle =0, portfolio_way =0, industry_class ="", signal_list =[]',
    ),
    "PyOrder": (
        "account_id atm_order_id client_order_id market code name order_act order_ctg offset_flag "
        "order_time_in_force create_time filled_time price volume filled_price volume_traded frozen_cash "
        "frozen_volume order_status order_tag exchange_notice",
        'account_id =0, atm_order_id =0, client_order_id =0, market ="", code ="", name ="", order_act =0, '
        'order_ctg =0, offset_flag =0, order_time_in_force =0, create_time ="", filled_time ="", price =0.0, '
        'volume =0, filled_price =0.0, volume_traded =0, frozen_cash =0.0, frozen_volume =0, order_status =0, '
        'order_tag ="", exchange_notice =""',
    ),
    "PyOrderChangeInfo": ("account_id sys_id client_id", "account_id =0, sys_id =0, client_id =0"),
    "PyTradeCashFlow": ("order_id cash_time cash_direction amount",
                        "order_id =0, cash_time =0, cash_direction =0, amount =0.0"),
    "PyAccount": (
        "id name account_type parent_id created_time use_risk_expr risk_expr cash_in trade_way status user_id",
        'id =0, name ="", account_type =0, parent_id =0, created_time ="", use_risk_expr =false, risk_expr =0.0, '
        "cash_in =0.0, trade_way =0, status =0, user_id =0",
    ),
    "PyAccountInfo": (
        "name valid_cash init_cash frequency fq fre_num begin_date end_date order_mode benchmark cost_fee_stock "
        "cost_fee_future rate slide_price margin_multiply margin multiple",
        'name ="", valid_cash =0.0, init_cash =0.0, frequency =0, fq =0, fre_num =0, begin_date ="", end_date ="", '
        'order_mode =0, benchmark ="", cost_fee_stock =0.0, cost_fee_future =0.0, rate =0.0, slide_price =0.0, '
        "margin_multiply =0.0, margin =0.0, multiple =0.0",
    ),
}

# Registered classes in the order the start-up adds them (functions may stand
# between them in __all__).
REGISTERED = [
    "PySubscribeTopicInfo", "PyPublishInfo",
    "PyStockInfo", "PyFutureInfo", "PyMinOrDayData", "PyTickData", "PyIndexCodeInfo", "PyTradingTime",
    "PyMainContractInfo", "PyFactorData", "PyTargetInfo", "PyHistoryInstrumentData", "PyMarginRateField",
    "PyCommissionRateField", "PyMarginAndCommissionRate",
    "PyOrder", "PyTargetUpdownInfo", "PyTradeCashFlow", "PyAccountInfo", "PyFactorTaskParams", "PyMarketCode",
    "PyFactorValue",
    "PyAccount",
]
NOT_ADDED = ["PyCodeInfo", "PyRTMinOrDayData", "PyOrderChangeInfo"]


def record_class(name):
    if hasattr(hc, name):
        return getattr(hc, name)
    pytest.skip(f"{name} is reached only through the objects its producer returns")


def sample(value):
    """A non-default value of the same kind as a getter's result."""
    if isinstance(value, bool):
        return True
    if isinstance(value, int):
        return 7
    if isinstance(value, float):
        return 2.5
    if isinstance(value, str) or value is None:
        return "x"
    return value  # lists and nested records: what the getter gave


@pytest.mark.parametrize("name", CLASSES)
def test_class_contract(name):
    cls = record_class(name)
    fields, default_text = CLASSES[name]
    fields = fields.split()

    # type properties
    assert cls.__name__ == cls.__qualname__ == name
    assert cls.__module__ == "builtins"
    assert repr(cls) == f"<class 'builtins.{name}'>"
    assert cls.__doc__ == ""
    assert cls.__text_signature__ == "()"
    assert cls.to_dict.__text_signature__ == "($self)"
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})

    # __new__ refusals
    for args, kwargs, text in [
        ((1,), {}, f"{name}.__new__() takes 0 positional arguments but 1 was given"),
        ((1, 2), {}, f"{name}.__new__() takes 0 positional arguments but 2 were given"),
        ((), {"x": 1}, f"{name}.__new__() got an unexpected keyword argument 'x'"),
        ((1,), {"x": 1}, f"{name}.__new__() takes 0 positional arguments but 1 was given"),
    ]:
        with pytest.raises(TypeError) as e:
            cls(*args, **kwargs)
        assert str(e.value) == text
    obj = cls(**{})
    assert type(cls.__new__(cls)) is cls

    # no instance dict, no weak references, no other attributes
    assert not hasattr(obj, "__dict__")
    with pytest.raises(TypeError):
        weakref.ref(obj)
    with pytest.raises(AttributeError):
        obj.not_a_field = 1

    # defaults, text and dict forms
    assert str(obj) == default_text
    assert f"{obj}" == default_text
    d = obj.to_dict()
    assert list(d) == ["r#type" if f == "type" else f for f in fields]
    with pytest.raises(TypeError):
        obj.to_dict(1)

    for f in fields:
        value = getattr(obj, f)
        key = "r#type" if f == "type" else f
        if hasattr(value, "to_dict"):
            assert d[key] == value.to_dict()
        else:
            assert d[key] == value and type(d[key]) is type(value)

        # deletion refused, value kept
        with pytest.raises(AttributeError) as e:
            delattr(obj, f)
        assert str(e.value) == "can't delete attribute"
        assert getattr(obj, f) == value if not hasattr(value, "to_dict") else True

        # a getter's result is a copy
        if isinstance(value, list):
            value.append(1)
            assert getattr(obj, f) == []
            assert getattr(obj, f) is not getattr(obj, f)
        elif hasattr(value, "to_dict"):
            first = next(iter(value.to_dict()))
            setattr(value, first, sample(getattr(value, first)))
            assert getattr(obj, f).to_dict() == d[key]
            assert getattr(obj, f) is not getattr(obj, f)

        # assignment round trip, after all the refusals above
        new = sample(getattr(obj, f))
        setattr(obj, f, new)
        got = getattr(obj, f)
        assert got.to_dict() == new.to_dict() if hasattr(new, "to_dict") else got == new


def test_registration_order_and_unregistered_classes():
    names = [n for n in hc.__all__ if n.startswith("Py")]
    assert [n for n in names if n in REGISTERED] == REGISTERED
    assert len(set(hc.__all__)) == len(hc.__all__)
    for name in NOT_ADDED:
        assert name not in hc.__all__
        assert not hasattr(hc, name)


def test_topic_classes():
    info = hc.PySubscribeTopicInfo()
    assert hc.PySubscribeTopicInfo.__text_signature__ == "()"
    assert str(info).startswith("<builtins.PySubscribeTopicInfo object at ")
    assert not hasattr(info, "to_dict")
    assert (info.service_id, info.conn_id, info.topic, info.tag) == (0, 0, "", [])
    info.tag = ("a", "b")
    info.tag.append("c")
    assert info.tag == ["a", "b"]
    with pytest.raises(TypeError) as e:
        hc.PySubscribeTopicInfo(1)
    assert str(e.value) == "PySubscribeTopicInfo.__new__() takes 0 positional arguments but 1 was given"
    with pytest.raises(AttributeError):
        del info.topic

    assert hc.PyPublishInfo.__doc__ is None
    assert repr(hc.PyPublishInfo) == "<class 'builtins.PyPublishInfo'>"
    with pytest.raises(TypeError):
        hc.PyPublishInfo()


def test_nested_records_are_copied_in_and_out():
    rate = hc.PyMarginAndCommissionRate()
    m = hc.PyMarginRateField()
    m.long_ratio_by_money = 0.12
    rate.margin_rate = m
    m.long_ratio_by_money = 0.5
    assert rate.margin_rate.long_ratio_by_money == 0.12

    rate.margin_rate.short_ratio_by_money = 0.2
    assert rate.margin_rate.short_ratio_by_money == 0.0
    assert rate.margin_rate is not rate.margin_rate

    rate.margin_rate = rate.margin_rate  # a value just read from the same attribute
    assert rate.margin_rate.long_ratio_by_money == 0.12

    fv = hc.PyFactorValue()
    code = fv.market_code
    code.market = "SSE"
    assert fv.market_code.market == ""
    code.code = "600000"
    fv.market_code = code
    code.code = "000001"
    assert fv.market_code.to_dict() == {"market": "SSE", "code": "600000"}
    assert fv.to_dict() == {"market_code": {"market": "SSE", "code": "600000"}, "values": []}


def test_list_values_are_copied_in_and_out():
    data = hc.PyFactorData()
    rows = [[1.0, 2.0], []]
    data.values = rows
    rows[0].append(3.0)
    got = data.values
    got[0].append(9.0)
    assert data.values == [[1.0, 2.0], []]
    assert data.to_dict()["values"] == [[1.0, 2.0], []]
    assert data.to_dict()["values"] is not data.to_dict()["values"]


class ReadsItselfWhileIterated:
    """A sequence whose iteration reads (or writes) the attribute it is being assigned to."""

    def __init__(self, target, write):
        self.target, self.write, self.seen = target, write, None

    def __len__(self):
        return 2

    def __getitem__(self, i):
        if i >= 2:
            raise IndexError
        if i == 0:
            self.seen = self.target.ask
            if self.write:
                self.target.ask = [9.0]
        return float(i)


@pytest.mark.parametrize("write", [False, True])
def test_setter_converts_before_it_borrows(write):
    t = hc.PyTickData()
    t.ask = [5.0]
    value = ReadsItselfWhileIterated(t, write)
    t.ask = value
    assert value.seen == [5.0]
    assert t.ask == [0.0, 1.0]


def test_depth_lists_grow_and_shrink_past_five_levels():
    t = hc.PyTickData()
    t.bid = range(8)
    assert t.bid == [float(i) for i in range(8)]
    assert "bid =[0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0]," in str(t)
    copy = hc.PyTickData()
    copy.bid = t.bid
    t.bid = (2.5,)
    assert (t.bid, copy.bid[-1], t.to_dict()["bid"]) == ([2.5], 7.0, [2.5])


def test_failed_operations_leave_objects_free():
    t = hc.PyTickData()
    for bad in ("x", None, [1, "x"]):
        with pytest.raises(TypeError):
            t.ask = bad
    with pytest.raises(AttributeError):
        del t.ask
    str(t), t.to_dict(), t.ask
    t.ask = [1.0]
    assert t.ask == [1.0]


def test_attribute_reads_by_name_match_the_generic_lookup():
    t = hc.PyTickData()
    t.last, t.num_trades, t.ask = 1.5, 7, [2.0]
    # Names built at run time are not the interned field names.
    assert getattr(t, "".join(["la", "st"])) == 1.5
    assert getattr(t, "num_" + "trades") == 7
    assert t.ask == [2.0] and t.to_dict()["last"] == 1.5
    assert type(t).__name__ == "PyTickData"
    with pytest.raises(AttributeError) as e:
        t.nope
    assert str(e.value) == "'builtins.PyTickData' object has no attribute 'nope'"
    with pytest.raises(AttributeError):
        getattr(t, "la\0st")

    # An attribute set on the class afterwards takes precedence, as it would
    # in the generic lookup.
    cls = hc.PyTradingTime
    saved = cls.__dict__["num"]
    try:
        cls.num = property(lambda self: "replaced")
        r = cls()
        assert r.num == "replaced"
        assert r.datetime == 0
    finally:
        cls.num = saved
    r.num = 3
    assert r.num == 3

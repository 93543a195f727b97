"""The seven PersonSimAccountService calls of the C++ core against the terminal
peer: the C++ test SimCallsAgainstPeer (tests/cpp/test_sim_calls.cpp) makes
each call once against a peer started here and checks the decoded replies;
this test checks each request the peer received, byte for byte against
protobuf's encoding of the expected request."""

from __future__ import annotations

from test_calls_peer import run_suite_against_peer

from hvx_peer import schema, wire

M = schema.message
SERVICE = "PersonSimAccountService"


def page_query(**fields):
    return M("AccountQueryRequest")(paging=M("Paging")(page_number=1, page_size=100000), kind_5=1, **fields)


# (method, the request the peer must receive, the reply), in the order the C++ test calls.
CALLS = [
    ("GetAccountInfoByUser", None,
     M("SimAccountList")(accounts=[M("SimAccount")(id=20001, name="股票模拟账户", account_type=1, parent_id=0)])),
    ("GetAccountEquity", M("AccountEquityRequest")(account_id=12),
     M("AccountEquity")(id=12, account_type=1, valid_cash=1.5)),
    ("GetAccountPosition", page_query(account_id=1, order_status=0),
     M("PositionList")(paging=M("Paging")(page_number=1, page_size=100000, number_3=1),
                       positions=[M("Position")(code="000001", hedge_flag=1, position=100.0)])),
    ("GetAccountOrder", page_query(account_id=1),
     M("SimOrderList")(orders=[M("SimOrder")(atm_order_id=5), M("SimOrder")(order_act=3)])),
    ("GetSingleOrder", M("GetSingleOrderRequest")(account_id=5, order_id=9),
     M("SingleOrderReply")(order=M("SimOrder")(code="000001", volume=2.5))),
    ("InsertOrder", M("SimOrder")(account_id=7, market=1, code="000001", kind_10=1, order_act=0, order_ctg=0,
                                  offset_flag=0, kind_14=0, order_time_in_force=4, price=10.5, volume=100.0,
                                  order_status=2, kind_27=0),
     M("InsertOrderReply")(order_id=9_000_000_001)),
    ("CancelOrder", M("CancelOrderRequest")(account_id=5, order_id=9), None),
]


def test_every_call_reaches_the_peer_and_yields_its_reply(make_peer):
    peer = run_suite_against_peer(make_peer, "SimCallsAgainstPeer", {(SERVICE, m): reply for m, _, reply in CALLS},
                                  "the simulated-account calls")
    calls = peer.calls()
    assert [(f.service, f.method) for f in calls] == [(SERVICE, m) for m, _, _ in CALLS]
    for f, (method, request, _) in zip(calls, CALLS):
        assert (f.error, f.version, f.frame_type, f.length) == (None, "0.0.1", wire.FRAME_REMOTE_CALL,
                                                                wire.HEADER_SIZE + len(f.payload)), method
        assert wire.prefixed(M("RequestHeader")(service=SERVICE, version="0.0.1", method=method)) + f.body \
            == f.payload, method
        expected = b"" if request is None else request.SerializeToString()
        assert f.body == expected, method

"""The traffic window against the simulated sensor: how it opens, and each
exchange of a polling run with a fault mix as the sensor's log tells it."""

import math
import os
import time
from collections import Counter
from datetime import datetime

import harness
from harness import Rig, wait_for

# One of every result: the simulator draws one of these for about 60 % of its replies;
# every reply goes out a byte at a time, so two stray bytes after a whole reply come
# after its exchange has ended: late bytes.
FAULT_MIX = ("bad-crc,silent,short,wrong-address,exception:1,exception:2,exception:3,exception:4,exception:11,"
             "junk-trail:2")

EXCEPTION_NAMES = {1: "01 非法功能", 2: "02 非法数据地址", 3: "03 非法数据值", 4: "04 从站设备故障"}


def drawn_fault(outcome):
    """The fault drawn from the mix for one reply ("none"), without the byte-at-a-time one."""
    faults = [f for f in outcome.get("fault_text", "none").split("+") if not f.startswith("bytewise")]
    return "+".join(faults) or "none"


def expected_result(outcome):
    """The result text for what the simulator did with one request."""
    if outcome["ev"] == "noreply":
        return "无应答"
    fault = drawn_fault(outcome)
    if fault.startswith("exception:"):
        code = int(fault.split(":")[1])
        return "异常应答 " + EXCEPTION_NAMES.get(code, f"{code:02X}")
    return {"none": "正确", "junk-trail": "正确", "bad-crc": "CRC错误", "short": "应答不完整",
            "wrong-address": "其他地址或功能码"}[fault.split(":")[0]]


def exchanges(log):
    """Each request the simulator read, with the reply it wrote or withheld."""
    pairs = []
    for event in log:
        if event["ev"] == "rx":
            pairs.append([event, None])
        elif event["ev"] in ("tx", "noreply"):
            pairs[-1][1] = event
    return pairs


def nearest_rank(values, q):
    ranked = sorted(values)
    return ranked[max(1, math.ceil(q * len(ranked))) - 1]


def summary(counts, trips, late=0):
    """lblTrafficSummary for these counts, round trips (ms) and late bytes."""
    names = ["正确", "CRC错误", "异常应答", "其他地址或功能码", "应答不完整", "无应答"]
    quantiles = (f"{nearest_rank(trips, q):.2f}" if trips else "-" for q in (0.5, 0.99))
    return ("  ".join(f"{name} {counts.get(name, 0)}" for name in names)
            + "    往返中位数 {} ms  99% {} ms".format(*quantiles) + f"    迟到字节 {late}")


class TrafficTest(Rig):
    SIM_ARGS = ("--no-drift", "--seed", "11", "--fault", "bytewise:1", "--fault-rate", "0.6", "--fault-mix", FAULT_MIX)

    def test_windows_open_from_their_keys_and_menus(self):
        app = self.app
        # (window, title, how the operator opens it: a key, or a widget's menu entry)
        ways = [
            ("frmTraffic", "通讯记录", ("key", "F2")),
            ("frmTraffic", "通讯记录", ("Frame1", "通讯记录…")),
            ("frmTraffic", "通讯记录", ("txtState", "通讯记录…")),
            ("frmTrend", "趋势图", ("key", "F3")),
            ("frmTrend", "趋势图", ("Frame2", "趋势图")),
        ]
        for window, title, (where, what) in ways:
            with self.subTest(window=window, way=f"{where} {what}"):
                try:
                    app.show(window, False)
                except harness.ProbeError:
                    pass  # not made before it is first opened
                if where == "key":
                    self.assertFalse(app.key("frmMain", what))
                else:
                    self.assertIn((what, True), app.menu(where))
                    self.assertFalse(app.choose(what))
                shown = app.call("get", name=window)
                self.assertEqual((shown["text"], shown["visible"]), (title, True))
                self.assertIsNone(app.message())

    def test_rows_and_counts_after_a_fault_mix(self):
        app, sim = self.app, self.sim
        self.assertFalse(app.key("frmMain", "F2"))
        clock_offset = time.time() - time.monotonic()  # the simulator logs CLOCK_MONOTONIC
        app.set("txtTimerSet", "100")
        self.assertFalse(app.click("cmdOneM"), app.message())
        wait_for(lambda: len(sim.events("rx")) >= 80, what="80 requests")
        app.click("cmdStopOnce")
        # The last exchange ends with its reply or at the response timeout.
        wait_for(lambda: len(app.rows("tblTraffic")[1]) == len(sim.events("rx")),
                 what="a row for each request")
        columns, rows = app.rows("tblTraffic")
        self.assertEqual(columns, ["时间", "发送命令", "响应命令", "往返(ms)", "结果"])

        pairs = exchanges(sim.log())
        self.assertEqual(len(rows), len(pairs))
        late = 0
        for (when, request, reply, trip, result), (rx, outcome) in zip(rows, pairs):
            with self.subTest(request_at=rx["t"], fault=drawn_fault(outcome)):
                self.assertEqual(request, rx["hex"])
                written = outcome.get("hex", "")
                if drawn_fault(outcome).startswith("junk-trail"):
                    # The stray bytes come after the whole reply: late.
                    self.assertEqual(reply, written[:-6])
                    late += 2
                else:
                    self.assertEqual(reply, written)
                self.assertEqual(result, expected_result(outcome))
                # Sent when the simulator read it, by the wall clock.
                sent = datetime.strptime(when, "%Y-%m-%d %H:%M:%S.%f").timestamp()
                self.assertLess(abs(sent - (rx["t"] + clock_offset)), 1.0)
                # From the request's last byte to the reply's last byte at least
                # (late bytes are not the reply's).
                if outcome["ev"] == "tx" and reply == written:
                    self.assertGreaterEqual(float(trip), (outcome["t_end"] - rx["t_end"]) * 1000 - 1)
                elif outcome["ev"] != "tx":
                    self.assertEqual(trip, "")
        results = [row[4] for row in rows]
        self.assertEqual(len(set(results)), 10, f"not every result came up: {Counter(results)}")
        trips = [float(row[3]) for row in rows if row[3]]
        app.wait_text("lblTrafficSummary", summary(Counter(r.split(" ")[0] for r in results), trips, late))

        # Each result other than 正确 marked, in red and bold; nothing else.
        marks = app.call("rows", name="tblTraffic")["marks"]
        self.assertEqual(marks, [[i, 4, "#b00000", True] for i, result in enumerate(results) if result != "正确"])

        # The failed exchanges alone, and all of them again; the summary still counts all.
        self.assertEqual(app.get("chkTrafficFailedOnly"), "只显示失败的")
        self.assertFalse(app.click("chkTrafficFailedOnly"))
        self.assertEqual(app.rows("tblTraffic")[1], [row for row in rows if row[4] != "正确"])
        self.assertEqual(app.get("lblTrafficSummary"),
                         summary(Counter(r.split(" ")[0] for r in results), trips, late))
        self.assertFalse(app.click("chkTrafficFailedOnly"))
        self.assertEqual(app.rows("tblTraffic")[1], rows)

        # Saved as CSV through the file dialog: the rows as shown, after a header.
        saved = os.path.join(self.workdir, "traffic.csv")
        self.assertTrue(app.click("cmdTrafficSave"))
        self.assertEqual(app.file_dialog()["title"], "保存为 CSV")
        self.assertFalse(app.accept_file(saved))
        wait_for(lambda: os.path.exists(saved), what="the saved file")
        with open(saved, encoding="utf-8", newline="") as f:
            self.assertEqual(f.read(), "".join(",".join(line) + "\r\n" for line in [columns] + rows))

        # 清空 empties the table and the counts.
        self.assertFalse(app.click("cmdTrafficClear"))
        self.assertEqual(app.rows("tblTraffic")[1], [])
        app.wait_text("lblTrafficSummary", summary({}, []))
        self.assertIsNone(app.message())


if __name__ == "__main__":
    harness.main("HYGROBENCH_SIM")

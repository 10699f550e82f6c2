"""The fault matrix: each fault of the line, the sensor or the operator's
input, what HygroBench does with it, and that the next ordinary query works
again.

Every row runs on a fresh simulator (with the row's own options, if any) and a
fresh hygrobench (real process, real serial adapter on a pty). After the row's
own steps, the sensor is set to new values and one ordinary 单次 must show
exactly its reply, those values, a green light and one more event: so no byte
of the fault is left over and nothing stayed broken.
"""

import time
import unittest
from collections import namedtuple

import relharness
from relharness import IDLE_TICKS, Bench, cpu_ticks_in_one_second, holds, reply_text, wait_for

GRACE = 0.3  # time given to the tool to (wrongly) react to bytes it must not take
PORT_CLOSED = "打开串口出错，请确定串口是否已被占用"
COM4 = 3  # position of "COM4" in Combo1
COM5 = 4

# What one faulty reply does: (value boxes, light, rise of lblErrCounter).
# The sensor answers 30.00 / 50.00 to the faulty query; before it, 25.62 / 45.50.
VALUES = (("30.00", "50.00"), "green", 1)   # decoded as an ordinary reply
NOISE = (("25.62", "45.50"), "yellow", 2)   # shown as hex, counted as corrupted
NOTHING = (("25.62", "45.50"), "yellow", 0)  # below the threshold: no event at all
ERRORS = (("0", "0"), "green", 3)           # two readings of 65535

Row = namedtuple("Row", "name drive proves sim_args", defaults=((),))
REQUEST = bytes.fromhex("01 03 00 00 00 02 C4 0B")  # what 单次 and each tick send


def query(test, bench):
    """Clicks 单次 and waits for the simulator's answer to be shown; returns its bytes."""
    app, sim = bench.app, bench.sim
    answers = len(sim.events("tx"))
    test.assertFalse(app.click("comDoOnce"), app.message())
    wait_for(lambda: len(sim.events("tx")) > answers, what="the simulator's reply")
    reply = bytes.fromhex(sim.events("tx")[-1]["hex"])
    app.wait_text("txtState", reply_text(reply))
    return reply


def baseline(test, bench):
    bench.sim.command("set temp 25.62")
    bench.sim.command("set hum 45.5")
    query(test, bench)
    test.assertEqual(values(bench.app), ("25.62", "45.50"))
    test.assertEqual(bench.app.light(), "green")


def values(app):
    return app.get("txtValue_0"), app.get("txtValue_1")


def expect_box(test, app, text, title="HygroBench", icon="none"):
    box = app.wait_message()
    test.assertEqual((box["text"], box["title"], box["icon"]), (text, title, icon))
    app.ok()
    wait_for(lambda: app.message() is None, what="the box to close")


def expect_idle(test, app):
    test.assertLessEqual(cpu_ticks_in_one_second(app), IDLE_TICKS,
                         "CPU clock ticks in one second")


def one_reply(fault, effect):
    """The sensor spoils one reply with `fault`; `effect` is what the tool shows."""
    shown, light, rise = effect

    def drive(test, bench):
        app, sim = bench.app, bench.sim
        baseline(test, bench)
        sim.command("set temp 30")
        sim.command("set hum 50")
        sim.command(f"fault-once {fault}")
        requests, answers = len(sim.events("rx")), len(sim.events("tx"))
        withheld = len(sim.events("noreply"))
        before = int(app.get("lblErrCounter"))
        test.assertFalse(app.click("comDoOnce"))
        wait_for(lambda: len(sim.events("rx")) > requests, what="the request")
        if fault == "silent":
            wait_for(lambda: len(sim.events("noreply")) > withheld, what="the withheld reply")
        else:
            wait_for(lambda: len(sim.events("tx")) > answers, what="the faulty reply")
            reply = bytes.fromhex(sim.events("tx")[-1]["hex"])
        if effect is NOTHING:
            time.sleep(GRACE)
            test.assertEqual(app.get("txtState"), "")
        else:
            app.wait_text("txtState", reply_text(reply))
        test.assertEqual(values(app), shown)
        test.assertEqual(app.light(), light)
        test.assertEqual(int(app.get("lblErrCounter")), before + rise)
        test.assertIsNone(app.message())

    return drive


def late_reply(test, bench):
    # The reply to A comes in two halves 1.5 s apart; B goes out in between.
    # Had the first half not been dropped when B went out, the two halves
    # would make A's whole, valid reply and show A's 30.00 / 50.00 as B's.
    app, sim = bench.app, bench.sim
    baseline(test, bench)
    sim.command("set temp 30")
    sim.command("set hum 50")
    sim.command("fault-once gap:1500")
    answers = len(sim.events("tx"))
    before = int(app.get("lblErrCounter"))
    test.assertFalse(app.click("comDoOnce"))
    time.sleep(GRACE)  # A's first half is on the line
    sim.command("set temp 40")
    sim.command("set hum 60")
    test.assertFalse(app.click("comDoOnce"))
    wait_for(lambda: len(sim.events("tx")) >= answers + 2, what="both replies")
    reply_a, reply_b = (bytes.fromhex(e["hex"]) for e in sim.events("tx")[answers:answers + 2])
    late = reply_a[len(reply_a) // 2:] + reply_b
    # One event takes A's second half and B's reply, or their first 9 bytes or more.
    shown = wait_for(lambda: app.get("txtState"), what="the mixed bytes")
    test.assertTrue(any(shown == reply_text(late[:n])
                        for n in range(9, len(late) + 1)), shown)
    test.assertEqual(values(app), ("25.62", "45.50"))
    test.assertEqual(app.light(), "yellow")
    test.assertEqual(int(app.get("lblErrCounter")), before + 2)


def line_closed_at_50_ms(test, bench):
    app, sim, peek = bench.app, bench.sim, bench.peek
    baseline(test, bench)
    device = sim.device
    app.set("txtTimerSet", "50")
    test.assertFalse(app.click("cmdOneM"), app.message())
    wait_for(lambda: int(app.get("lblCounter")) >= 10, what="10 polling cycles")
    # The sensor stops answering first, so the count before the loss is final.
    sim.command("fault silent")
    time.sleep(GRACE)
    counted = int(app.get("lblErrCounter"))
    test.assertTrue(holds(app, device))

    sim.command("close-line")
    expect_box(test, app, PORT_CLOSED)
    test.assertEqual(app.light(), "red")
    test.assertFalse(holds(app, device))
    test.assertEqual(int(app.get("lblErrCounter")), counted + 1)  # the loss, once

    # Closed and quiet: the ticks go on but neither send, count nor report.
    counters = (app.get("lblCounter"), app.get("lblErrCounter"))
    requests = len(sim.events("rx"))
    expect_idle(test, app)
    test.assertIsNone(app.message())
    test.assertEqual((app.get("lblCounter"), app.get("lblErrCounter")), counters)
    test.assertEqual(len(sim.events("rx")), requests)
    test.assertEqual(app.light(), "red")
    timer = peek.state()
    test.assertEqual((timer["active"], timer["interval"]), (True, 50))

    # The line is back and the operator picks the port: polling resumes by itself.
    sim.command("fault none")
    sim.command("set temp 12.34")
    sim.command("set hum 56.78")
    sim.command("reopen-line")
    test.assertFalse(app.pick("Combo1", COM4))
    test.assertTrue(holds(app, sim.device))
    wait_for(lambda: len(sim.events("rx")) >= requests + 5, what="polling to resume")
    wait_for(lambda: int(app.get("lblCounter")) >= int(counters[0]) + 5, what="counting to resume")
    wait_for(lambda: values(app) == ("12.34", "56.78"), what="the new values")
    test.assertFalse(app.click("cmdStopOnce"))
    test.assertIsNone(app.message())


def line_closed_at_60000_ms(test, bench):
    # The next tick would come in a minute. Without waiting for it, the row
    # sees that the loss is found and reported at once (one event, port closed,
    # CPU idle), and that neither the loss nor picking the port again stops or
    # restarts Timer2: it keeps running on its first period, so its tick will
    # query once picking has set CommReady; the 单次 at the end stands for it.
    app, sim, peek = bench.app, bench.sim, bench.peek
    baseline(test, bench)
    device = sim.device
    app.set("txtTimerSet", "60000")
    test.assertFalse(app.click("cmdOneM"), app.message())
    started = peek.state()
    test.assertEqual((started["active"], started["interval"]), (True, 60000))
    test.assertEqual((app.get("lblCounter"), app.get("lblErrCounter")), ("1", "1"))

    sim.command("close-line")
    app.wait_text("lblErrCounter", "2")
    wait_for(lambda: not holds(app, device), what="the port to be closed")
    expect_idle(test, app)
    test.assertEqual(app.get("lblErrCounter"), "2")  # reported once
    test.assertIsNone(app.message())  # the query reports it, not the loss
    test.assertEqual(app.light(), "green")
    after_loss = peek.state()
    test.assertTrue(after_loss["active"])
    test.assertLess(after_loss["remaining"], started["remaining"])

    # The operator's query finds the port closed, as the tick would.
    test.assertTrue(app.click("comDoOnce"))
    expect_box(test, app, PORT_CLOSED)
    test.assertEqual(app.light(), "red")

    sim.command("reopen-line")
    test.assertFalse(app.pick("Combo1", COM4))
    test.assertTrue(holds(app, sim.device))
    picked = peek.state()
    test.assertEqual((picked["active"], picked["interval"]), (True, 60000))
    test.assertLess(picked["remaining"], after_loss["remaining"])
    test.assertEqual(app.get("lblCounter"), "1")


def start_polling(test, app, period_ms):
    app.set("txtTimerSet", str(period_ms))
    test.assertFalse(app.click("cmdOneM"), app.message())
    wait_for(lambda: int(app.get("lblCounter")) >= 3, what="polling to start")


def keeps_polling(test, bench, seconds, step, check=None):
    """Watches polling for `seconds`, looking every `step` seconds: no box, the
    port still held, requests still going out, and the row's own check."""
    app, sim = bench.app, bench.sim
    device = sim.device
    requests = len(sim.events("rx"))
    end = time.monotonic() + seconds
    while True:
        time.sleep(step)
        test.assertIsNone(app.message())
        test.assertTrue(holds(app, device), "the port was let go")
        test.assertNotEqual(app.light(), "red")
        now = len(sim.events("rx"))
        test.assertGreater(now, requests, f"no request went out in {step} s")
        requests = now
        if check:
            check()
        if time.monotonic() >= end:
            return


def stop_polling(test, bench):
    """Stops polling and waits until the last request is answered and counted."""
    app, sim = bench.app, bench.sim
    test.assertFalse(app.click("cmdStopOnce"), app.message())
    time.sleep(GRACE)  # the last request is logged once its silence has passed
    wait_for(lambda: len(sim.events("tx")) + len(sim.events("noreply")) == len(sim.events("rx")),
             what="the last request to be answered")

    def counter_still():
        counted = app.get("lblErrCounter")
        time.sleep(GRACE)
        return app.get("lblErrCounter") == counted
    wait_for(counter_still, what="lblErrCounter to settle")


def noise_while_polling(rate, period_ms, seconds):
    """Random bytes at `rate` per second on the line while polling: bytes keep
    arriving around the flush before each request and after each reply."""

    def drive(test, bench):
        app, sim = bench.app, bench.sim
        baseline(test, bench)
        start_polling(test, app, period_ms)
        sim.command(f"noise {rate}")
        keeps_polling(test, bench, seconds, step=0.5)
        sim.command("noise 0")
        stop_polling(test, bench)
        noise = sim.events("noise")[-1]["bytes"]
        test.assertGreater(noise, rate, "less than one second's worth of noise went out")
        test.assertTrue(holds(app, sim.device))

    return drive


def stray_bytes_after_each_reply(test, bench):
    # Paced, the two stray bytes come one character apart right after the
    # reply: while the tool takes it and flushes. Where in that time the flush
    # falls depends on the machine's speed, hence two paces.
    app, sim = bench.app, bench.sim
    baseline(test, bench)
    sim.command("set temp 30")
    sim.command("set hum 50")
    sim.command("fault junk-trail:2")
    start_polling(test, app, 1000)

    def decoded():
        test.assertEqual(values(app), ("30.00", "50.00"))
        test.assertEqual(app.light(), "green")

    def decoded_between_polls():
        # Looked at once the next reply and its stray bytes have been taken,
        # well before the next request: from a request to its reply the light
        # is yellow by design, so a look at any moment could fall there.
        answers = len(sim.events("tx"))
        wait_for(lambda: len(sim.events("tx")) > answers, what="the next reply")
        time.sleep(GRACE)
        decoded()
    keeps_polling(test, bench, 12.0, step=2.5, check=decoded_between_polls)
    stop_polling(test, bench)
    # One event for each poll and the count's start of 1: the stray bytes,
    # below the threshold, raised none and were dropped by the next request.
    test.assertEqual(app.get("lblErrCounter"), app.get("lblCounter"))
    decoded()


def echo_before_each_reply(test, bench):
    # Paced at 9600 baud, the reply's bytes are still coming in when the echo
    # and its first byte have filled the threshold and been flushed.
    app, sim = bench.app, bench.sim
    baseline(test, bench)
    sim.command("fault echo")
    start_polling(test, app, 50)
    # The echo and the reply's first byte have a wrong CRC: never decoded.
    # The sensor still serves the baseline's values, so a reply read whole
    # after a late start could not change them either.
    keeps_polling(test, bench, 20.0, step=0.5,
                  check=lambda: test.assertEqual(values(app), ("25.62", "45.50")))
    stop_polling(test, bench)
    echoed = [e for e in sim.events("tx") if e["fault"] == "echo"]
    test.assertGreater(len(echoed), 100)
    test.assertTrue(all(e["hex"].startswith(reply_text(REQUEST).strip()) for e in echoed))


def echo_suppressed(test, bench):
    # With 回显抑制 on (saved at once), the same echoing adapter: every reply
    # is decoded as if there were no echo, one event each, the light green.
    app, sim = bench.app, bench.sim
    test.assertEqual(app.menu("Label3")[2], ("回显抑制", True))
    test.assertFalse(app.choose("回显抑制"))
    with open(f"{app.dir}/ports.set", "rb") as saved:
        test.assertIn(b"\necho=on\n", saved.read())
    baseline(test, bench)  # without an echo the option changes nothing
    sim.command("set temp 30")
    sim.command("set hum 50")
    sim.command("fault echo")
    start_polling(test, app, 100)

    keeps_polling(test, bench, 10.0, step=0.5,
                  check=lambda: test.assertEqual(values(app), ("30.00", "50.00")))
    stop_polling(test, bench)
    test.assertEqual(app.light(), "green")
    test.assertTrue(app.get("txtState").startswith(" 01 03 04 0B B8 13 88"), app.get("txtState"))
    echoed = [e for e in sim.events("tx") if e["fault"] == "echo"]
    test.assertGreater(len(echoed), 50)
    # One event for each poll and the count's start of 1: no echo was ever
    # taken for a reply, none counted as a corrupted one.
    test.assertEqual(app.get("lblErrCounter"), app.get("lblCounter"))


def bad_address_while_polling(test, bench):
    # The operator types an address that does not fit a byte while polling.
    app, sim, peek = bench.app, bench.sim, bench.peek
    baseline(test, bench)
    start_polling(test, app, 50)
    app.set("txtStationID", "300")
    expect_box(test, app, "你输入的设备地址格式有误!")
    # Stopped as 停止 stops it: no second box, no further request.
    test.assertFalse(peek.state()["active"])
    requests = len(sim.events("rx"))
    time.sleep(0.5)
    test.assertIsNone(app.message())
    test.assertEqual(len(sim.events("rx")), requests)
    test.assertFalse(peek.state()["active"])
    app.set("txtStationID", "1")  # put right before the next query


def hold_before_start(bench):
    bench.held_by = bench.holder()


def held_at_start_up(test, bench):
    # Started while another hygrobench has COM4 open: start-up says nothing,
    # the first query reports the closed port, and picking it after the other
    # program let go opens it.
    app = bench.app
    test.assertTrue(holds(bench.held_by, bench.sim.device))
    test.assertIsNone(app.message())
    test.assertFalse(holds(app, bench.sim.device))
    test.assertEqual(app.get("Combo1"), "COM4")
    test.assertTrue(app.click("comDoOnce"))
    expect_box(test, app, PORT_CLOSED)
    test.assertEqual(app.light(), "red")

    bench.release(bench.held_by)
    test.assertFalse(app.pick("Combo1", COM4))
    test.assertTrue(holds(app, bench.sim.device))


def held_at_save(test, bench):
    app = bench.app
    baseline(test, bench)
    # Let go of COM4 (COM5 does not exist), so the other program can take it.
    test.assertFalse(app.pick("Combo1", COM5))
    test.assertFalse(holds(app, bench.sim.device))
    holder = bench.holder()
    test.assertTrue(holds(holder, bench.sim.device))

    test.assertFalse(app.pick("Combo1", COM4))  # absorbed without a word
    test.assertFalse(app.pick("Combo2", 3))     # 19200
    test.assertTrue(app.click("cmdCom"))
    expect_box(test, app, "串口设置保存成功", "系统提示")
    with open(f"{app.dir}/comm.set", "rb") as saved:
        test.assertEqual(saved.read(), b"4,19200\r\n")
    test.assertFalse(holds(app, bench.sim.device))
    test.assertTrue(app.click("comDoOnce"))
    expect_box(test, app, PORT_CLOSED)
    test.assertEqual(app.light(), "red")

    bench.release(holder)
    test.assertTrue(app.click("cmdCom"))
    expect_box(test, app, "串口设置保存成功", "系统提示")
    test.assertTrue(holds(app, bench.sim.device))


# Another program holds the port here as a second hygrobench with COM4 open:
# QSerialPort locks the port's name (LCK..<name> in /run/lock) and refuses a
# second opener. TIOCEXCL would not do, since it does not stop root.
ROWS = [
    Row("silent", one_reply("silent", NOTHING),
        "a request never answered changes nothing but the light's yellow"),
    Row("late reply", late_reply,
        "bytes received before the next request are dropped when it goes out, so a "
        "late reply is never decoded as the answer to the next request"),
    Row("bad-crc", one_reply("bad-crc", NOISE),
        "a reply with a wrong CRC is shown and counted twice, never decoded"),
    Row("short", one_reply("short", NOTHING),
        "6 of 9 bytes raise no event, and are dropped by the next request"),
    Row("bytewise:5", one_reply("bytewise:5", VALUES),
        "a reply in one-byte pieces 5 ms apart is taken once, as one reply"),
    Row("junk-lead:2", one_reply("junk-lead:2", NOISE),
        "junk ahead of a reply moves its CRC: shown and counted as corrupted"),
    Row("junk-trail:3", one_reply("junk-trail:3", VALUES),
        "junk after a reply leaves its first 9 bytes and their CRC intact: decoded"),
    Row("wrong-address:9", one_reply("wrong-address:9", VALUES),
        "replies are not checked for the address: another address's reply is decoded"),
    Row("exception:2", one_reply("exception:2", NOISE),
        "a whole exception reply, below the threshold, is still taken: shown and "
        "counted as a corrupted reply, never decoded"),
    Row("gap:30", one_reply("gap:30", VALUES),
        "a pause of 30 ms inside a reply: the event waits for all 9 bytes"),
    Row("error-reading", one_reply("error-reading", ERRORS),
        "registers of 65535 show 0 and count one more each"),
    Row("line closed at 50 ms", line_closed_at_50_ms,
        "the lost line closes the port once and is counted once; the next tick "
        "reports it once; then idle and responsive; polling resumes by itself "
        "after the line is back and the port is picked"),
    Row("line closed at 60000 ms", line_closed_at_60000_ms,
        "the loss is found without a tick and reported once, the CPU stays idle, "
        "and the port pick reopens it without stopping or restarting Timer2"),
    Row("noise at 11.5 kB/s, polling at 50 ms", noise_while_polling(11500, 50, 15.0),
        "15 s of random bytes on the line at 11.5 kB/s, arriving around every "
        "flush, never close the port: no box, the port held, requests go on"),
    Row("junk-trail:2 paced at 115200, polling at 1000 ms", stray_bytes_after_each_reply,
        "two stray bytes 0.1 ms apart right after each reply, while it is taken "
        "and flushed, never close the port; each reply is decoded and counted once",
        ("--baud", "115200", "--paced")),
    Row("junk-trail:2 paced at 460800, polling at 1000 ms", stray_bytes_after_each_reply,
        "the same with the stray bytes 24 us apart, so that on a fast machine "
        "too they reach the driver between the event loop's poll and the flush",
        ("--baud", "460800", "--paced")),
    Row("echo paced at 9600, polling at 50 ms", echo_before_each_reply,
        "an adapter echoing each request ahead of the reply (bytes still coming "
        "in at the flush) never closes the port, and the echo is never decoded",
        ("--paced",)),
    Row("echo paced at 9600 with 回显抑制, polling at 100 ms", echo_suppressed,
        "with the echo option on, the same adapter's echo is dropped before the "
        "window's threshold sees it: every reply decoded, one event each, no box",
        ("--paced",)),
    Row("address 300 while polling", bad_address_while_polling,
        "a tick whose address does not fit a byte says so once and stops polling "
        "as 停止 does: no second box, no further request"),
    Row("held at start-up", held_at_start_up,
        "a port held by another program is absorbed silently at start-up and "
        "reported by the first query"),
    Row("held at 保存设置", held_at_save,
        "保存设置 with the port held still saves comm.set and says so; the next "
        "query reports the closed port; saving again after release opens it"),
]


class FaultMatrix(unittest.TestCase):
    def test_fault_matrix(self):
        for row in ROWS:
            with self.subTest(row=row.name, proves=row.proves):
                bench = Bench(("--no-drift", "--seed", "5", *row.sim_args),
                              env={"HYGROBENCH_COM5": "/dev/null/COM5"},
                              before_app=hold_before_start if row.drive is held_at_start_up else None)
                try:
                    row.drive(self, bench)
                    self.next_query_works(bench)
                finally:
                    crashed = bench.stop()
                    if crashed is not None:
                        self.fail(f"hygrobench ended during the row: {crashed}")

    def next_query_works(self, bench):
        app, sim = bench.app, bench.sim
        sim.command("fault none")
        sim.command("set temp 12.34")
        sim.command("set hum 56.78")
        before = int(app.get("lblErrCounter"))
        query(self, bench)  # its reply alone: nothing of the fault was left over
        self.assertEqual(values(app), ("12.34", "56.78"))
        self.assertEqual(app.light(), "green")
        self.assertEqual(int(app.get("lblErrCounter")), before + 1)
        self.assertIsNone(app.message())


if __name__ == "__main__":
    relharness.main()

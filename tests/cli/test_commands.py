"""hygrobench-cli against the simulated sensor on a pty: each command, each
format and each exit status, with the frames that reached the line; and the
options refused before any port opens."""

import datetime
import os
import re
import shutil
import stat
import subprocess
import tempfile

import clirun
from clirun import ScriptedPeer, SimRig, copy_cli, frame, records, run, with_crc

READ = "01 03 00 00 00 02"
ADDRESS_READ = "FA 25 02 00 00 01"
ADDRESS_CHANGE = "01 06 0B 00 00 0C"        # 1 -> 12
READ_AT_12 = "0C 03 00 00 00 02"
CALIBRATE_TEMP = "FA 06 0A 00 FF B0"        # -80
CALIBRATE_HUM = "FA 06 0A 02 00 C8"         # 200
SHOWN = "25.62 °C  45.50 %\n"
REPLY = frame("01 03 04 0A 02 11 C6")
READING = {"address": 1, "temperature": 25.62, "humidity": 45.5, "registers": [2562, 4550],
           "result": "correct", "diagnosis": "correct", "exception_code": None,
           "request": frame(READ), "reply": REPLY, "round_trip_ms": float}
NO_READING = {"temperature": None, "humidity": None, "registers": [], "round_trip_ms": None, "reply": None}
ANSWER_FROM_1 = {"address": 1, "result": "correct", "diagnosis": "correct", "temperature": None,
                 "registers": []}
NO_REPLY = "no reply"
TRY = "Try 'hygrobench-cli --help'."
SUMMARY_3 = ["3 polls, 3 replies, 0 overruns, 0 late bytes",
             "correct 3, error-reading 0, crc-error 0, exception 0, other-sender 0, incomplete 0, "
             "no-reply 0, echo-mismatch 0",
             re.compile(r"round trip: median \d+\.\d{3} ms, p99 \d+\.\d{3} ms")]


def usage(message):
    return ["hygrobench-cli: " + message, TRY]


def help_of(command):
    return re.compile(rf"Usage: hygrobench-cli \[options\] {command}\n(.|\n)*Options:\n")


# (row, simulator commands first, arguments, exit status, stdout, stderr lines,
#  request heads on the line, simulator state afterwards)
# stdout: the exact text, a pattern, or the records expected in CSV and in
# JSON (each record: the fields that are checked). stderr: the lines, each
# exact or a pattern. "{absent}" is a path where no device is; without --port,
# --port and the simulator's pty are added.
ROWS = [
    # Success.
    ("read, text", [], ["read"], 0, SHOWN, [], [READ], {}),
    ("read, records: numbers as numbers, request and reply as hex", [], ["read"], 0, [READING], [],
     [READ], {}),
    ("input register 1 alone is the humidity, with its offset", [],
     ["read", "--function", "4", "--start", "1", "--registers", "1", "--hum-offset", "1.5"],
     0, "47.00 %\n", [], ["01 04 00 01 00 01"], {}),
    ("an offset kept to the hundredth", [], ["read", "--temp-offset", "1.5"], 0,
     [dict(READING, temperature=27.12)], [], [READ], {}),
    ("negative temperature", ["set temp -5.5"], ["read"], 0, "-5.50 °C  45.50 %\n", [], [READ], {}),
    ("a small negative temperature", ["set temp -0.05"], ["read"], 0, "-0.05 °C  45.50 %\n", [], [READ], {}),
    ("a small negative temperature, records", ["set temp -0.05"], ["read"], 0,
     [dict(READING, temperature=-0.05, registers=[65531, 4550], reply=frame("01 03 04 FF FB 11 C6"))], [], [READ], {}),
    ("short options", ["set address 7"], ["read", "-a", "7", "-c", "1", "-o", "500", "-b", "9600"], 0,
     "25.62 °C\n", [], ["07 03 00 00 00 01"], {}),
    ("a start beyond 255", [], ["read", "--start", "256"], 5, "", ["exception 02 illegal data address"],
     ["01 03 01 00 00 02"], {}),
    ("address list: the address in every row", [], ["read", "--addr", "1,2", "--timeout", "50"], 4,
     "1: 25.62 °C  45.50 %\n", ["2: " + NO_REPLY], [READ, "02 03 00 00 00 02"], {}),
    ("address list, records", [], ["read", "--addr", "3-4,1", "--timeout", "50"], 4,
     [dict(NO_READING, address=3, result="no-reply"), dict(NO_READING, address=4, result="no-reply"),
      READING], [], ["03 03 00 00 00 02", "04 03 00 00 00 02", READ], {}),
    ("address, text", [], ["address"], 0, "1\n", [], [ADDRESS_READ], {}),
    ("address, text, another address", ["set address 7"], ["address"], 0, "7\n", [], [ADDRESS_READ], {}),
    ("address, records", [], ["address"], 0, [ANSWER_FROM_1], [], [ADDRESS_READ], {}),
    ("set-address, then a reading at the new address", [], ["set-address", "--from", "1", "--to", "12"],
     0, "", [], [ADDRESS_CHANGE, READ_AT_12], {"address": 12}),
    ("set-address, records: the echo from the old address, the reading from the new", [],
     ["set-address", "--from", "1", "--to", "12"], 0,
     [dict(ANSWER_FROM_1, request=frame(ADDRESS_CHANGE)),
      dict(READING, address=12, request=frame(READ_AT_12), reply=frame("0C 03 04 0A 02 11 C6"))],
     [], [ADDRESS_CHANGE, READ_AT_12], {"address": 12}),
    ("calibrate both, records", [], ["calibrate", "--temp", "-80", "--hum", "200"], 0,
     [ANSWER_FROM_1, ANSWER_FROM_1], [], [CALIBRATE_TEMP, CALIBRATE_HUM],
     {"cal_temp": -80, "cal_hum": 200}),
    ("calibrate one sensor by its address", [], ["calibrate", "--addr", "1", "--temp", "-80"], 0, "", [],
     ["01 06 0A 00 FF B0"], {"cal_temp": -80}),
    ("calibrate, a half rounded to even", [], ["calibrate", "--temp", "12.5"], 0, "", [],
     ["FA 06 0A 00 00 0C"], {"cal_temp": 12}),
    ("calibrate at the ends of the register's range", [], ["calibrate", "--temp", "-32768", "--hum", "32767"],
     0, "", [], ["FA 06 0A 00 80 00", "FA 06 0A 02 7F FF"], {"cal_temp": -32768, "cal_hum": 32767}),
    ("poll, text", [], ["poll", "--period", "50", "--count", "3"], 0, SHOWN * 3, SUMMARY_3, [READ] * 3, {}),
    ("poll, records", [], ["poll", "-l", "50", "-n", "3"], 0, [READING] * 3, SUMMARY_3, [READ] * 3, {}),
    ("poll, a timeout longer than the period", [], ["poll", "--period", "50", "--count", "3", "--timeout", "5000"],
     0, SHOWN * 3, SUMMARY_3, [READ] * 3, {}),
    ("check passes", [], ["check", "--temp", "25.5", "--hum", "45", "--tolerance", "0.5", "-n", "2", "-l", "50"],
     0, "sensor 1: pass  25.62 .. 25.62 °C  45.50 .. 45.50 %\n", [], [READ] * 2, {}),
    ("check fails beyond the tolerance", [],
     ["check", "--temp", "25.5", "--tolerance", "0.1", "-n", "2", "-l", "50"], 8,
     "sensor 1: fail  25.62 .. 25.62 °C  (temperature 25.62 °C beyond 25.50 ± 0.10 °C)\n", [], [READ] * 2, {}),
    ("check, records: one per sensor", [],
     ["check", "--addr", "1,2", "--hum", "45.5", "--tolerance", "0", "-n", "2", "-l", "50", "-o", "20"], 4,
     [{"address": 1, "result": "pass", "readings": 2, "asked": 2, "humidity_min": 45.5, "humidity_max": 45.5,
       "temperature_min": None, "reason": None},
      {"address": 2, "result": "fail", "readings": 0, "asked": 2, "humidity_min": None,
       "reason": "2 of 2 readings failed, the first: no reply"}],
     [], [READ, "02 03 00 00 00 02"] * 2, {}),

    # 4: no reply, or an incomplete one.
    ("silent sensor", ["fault-once silent"], ["read"], 4, "", [NO_REPLY], [READ], {}),
    ("silent sensor, records", ["fault-once silent"], ["read"], 4,
     [dict(NO_READING, result="no-reply", diagnosis=NO_REPLY)], [], [READ], {}),
    ("short reply: its bytes shown", ["fault-once short"], ["read"], 4,
     [dict(NO_READING, result="incomplete", diagnosis="incomplete reply", reply=REPLY[:17],
           round_trip_ms=float)], [], [READ], {}),
    ("reply later than --timeout", ["fault-once delay:600"], ["read", "--timeout", "150"], 4, "",
     [NO_REPLY], [READ], {}),
    ("silent at the address read", ["fault-once silent"], ["address"], 4, "", [NO_REPLY],
     [ADDRESS_READ], {}),
    ("poll of a silent sensor", ["fault silent"],
     ["poll", "--period", "50", "--count", "2", "--timeout", "40"], 4, "",
     [NO_REPLY, NO_REPLY, "2 polls, 0 replies, 0 overruns, 0 late bytes",
      "correct 0, error-reading 0, crc-error 0, exception 0, other-sender 0, incomplete 0, no-reply 2, "
      "echo-mismatch 0", "round trip: no reply"], [READ] * 2, {}),

    # 5: CRC error, exception reply, another sender.
    ("bad CRC", ["fault-once bad-crc"], ["read"], 5, "", ["CRC error"], [READ], {}),
    ("exception reply", ["fault-once exception:2"], ["read"], 5, "", ["exception 02 illegal data address"],
     [READ], {}),
    ("exception reply, records: its code a field", ["fault-once exception:2"], ["read"], 5,
     [dict(NO_READING, result="exception", exception_code=2, diagnosis="exception 02 illegal data address",
           reply=frame("01 83 02"), round_trip_ms=float)], [], [READ], {}),
    ("poll: one bad reply among good ones", ["fault-once bad-crc"], ["poll", "--period", "50", "--count", "3"],
     5, SHOWN * 2, ["CRC error", "3 polls, 3 replies, 0 overruns, 0 late bytes",
                    "correct 2, error-reading 0, crc-error 1, exception 0, other-sender 0, incomplete 0, "
                    "no-reply 0, echo-mismatch 0", re.compile("round trip: .*")],
     [READ] * 3, {}),
    ("another address answers", ["fault-once wrong-address"], ["read"], 5, "",
     ["reply from another address or with another function code"], [READ], {}),
    ("another address, records: its values", ["fault-once wrong-address"],
     ["read"], 5, [dict(READING, result="other-sender",
                        diagnosis="reply from another address or with another function code",
                        reply=frame("02 03 04 0A 02 11 C6"))], [], [READ], {}),
    ("the first of two writes refused: the second is not sent", ["fault-once exception:4"],
     ["calibrate", "--temp", "-80", "--hum", "200"], 5, "", ["exception 04 slave device failure"],
     [CALIBRATE_TEMP], {}),

    # 6: the sensor's error reading.
    ("error reading", ["fault-once error-reading"], ["read"], 6, "",
     ["error reading (65535): the sensor reports a fault"], [READ], {}),
    ("error reading, records", ["fault-once error-reading"], ["read"], 6,
     [dict(READING, temperature=None, humidity=None, registers=[65535, 65535], result="error-reading",
           diagnosis="error reading (65535): the sensor reports a fault",
           reply=frame("01 03 04 FF FF FF FF"))], [], [READ], {}),
    ("error reading while polling", ["fault-once error-reading"], ["poll", "--period", "50", "--count", "3"], 6,
     SHOWN * 2, ["error reading (65535): the sensor reports a fault",
                 "3 polls, 3 replies, 0 overruns, 0 late bytes",
                 "correct 2, error-reading 1, crc-error 0, exception 0, other-sender 0, incomplete 0, "
                 "no-reply 0, echo-mismatch 0", re.compile("round trip: .*")], [READ] * 3, {}),
    ("error reading fails the check", ["fault-once error-reading"],
     ["check", "--temp", "25.62", "--tolerance", "1", "-n", "2", "-l", "50"], 6,
     "sensor 1: fail  25.62 .. 25.62 °C  (1 of 2 readings failed, the first: error reading (65535): "
     "the sensor reports a fault)\n", [], [READ] * 2, {}),

    # 3: the port cannot be opened.
    ("missing device, read", [], ["read", "--port", "{absent}"], 3, "",
     ["hygrobench-cli: cannot open {absent}: No such file or directory"], [], {}),
    ("missing device, poll: no summary", [], ["poll", "--port", "{absent}", "--period", "50"], 3, "",
     ["hygrobench-cli: cannot open {absent}: No such file or directory"], [], {}),

    # 2: refused before the port opens, nothing sent.
    ("a write function", [], ["read", "--function", "6"], 2, "",
     usage("--function is 3 or 4: this command only reads."), [], {}),
    ("function 16", [], ["poll", "--function", "16"], 2, "",
     usage("--function is 3 or 4: this command only reads."), [], {}),
    ("a function that is not an integer", [], ["read", "--function", "3.5"], 2, "",
     usage("--function is 3 or 4: this command only reads."), [], {}),
    ("help after the command's options", [], ["calibrate", "--help-all", "--temp", "5"], 0,
     help_of("calibrate"), [], [], {"cal_temp": 0}),
    ("help wins over an unknown option", [], ["read", "--bogus", "-h"], 0, help_of("read"), [], [], {}),
    ("help among short options", [], ["poll", "-l", "10", "-vh"], 0, help_of("poll"), [], [], {}),
    ("address not a number", [], ["read", "--addr", "x"], 2, "",
     usage("--addr takes addresses 1 to 247 or 250, as a list such as 1,2,5-9; not 'x'."), [], {}),
    ("address 0", [], ["read", "--addr", "0"], 2, "",
     usage("--addr takes addresses 1 to 247 or 250, as a list such as 1,2,5-9; not '0'."), [], {}),
    ("address beyond 250", [], ["read", "--addr", "1,251"], 2, "",
     usage("--addr takes addresses 1 to 247 or 250, as a list such as 1,2,5-9; not '251'."), [], {}),
    ("a range the wrong way round", [], ["read", "--addr", "5-3"], 2, "",
     usage("--addr takes addresses 1 to 247 or 250, as a list such as 1,2,5-9; not '5-3'."), [], {}),
    ("an address twice", [], ["poll", "--addr", "1-3,2"], 2, "", usage("--addr names address 2 twice."), [], {}),
    ("three registers", [], ["read", "--registers", "3"], 2, "",
     usage("--registers takes a whole number from 1 to 2."), [], {}),
    ("start beyond 65535", [], ["read", "--start", "65536"], 2, "",
     usage("--start takes a whole number from 0 to 65535."), [], {}),
    ("start and count beyond the last register", [], ["read", "--start", "65535"], 2, "",
     usage("--start 65535 with 2 registers goes beyond register 65535."), [], {}),
    ("an offset that is not a number", [], ["read", "--temp-offset", "warm"], 2, "",
     usage("--temp-offset takes a number."), [], {}),
    ("the options before the port", [], ["read", "--addr", "x", "--port", "{absent}"], 2, "",
     usage("--addr takes addresses 1 to 247 or 250, as a list such as 1,2,5-9; not 'x'."), [], {}),
    ("period below 50: no summary", [], ["poll", "--period", "49"], 2, "",
     usage("--period takes a whole number from 50 to 60000."), [], {}),
    ("timeout near the top of an int", [], ["read", "--timeout", "2147483647"], 2, "",
     usage("--timeout takes a whole number from 10 to 60000."), [], {}),
    ("timeout below 10 ms", [], ["poll", "--timeout", "9"], 2, "",
     usage("--timeout takes a whole number from 10 to 60000."), [], {}),
    ("timeout not a number", [], ["read", "--timeout", "soon"], 2, "",
     usage("--timeout takes a whole number from 10 to 60000."), [], {}),
    ("count of zero", [], ["poll", "--count", "0"], 2, "",
     usage("--count takes a whole number from 1 to 2147483647."), [], {}),
    ("the same address", [], ["set-address", "--from", "1", "--to", "1"], 2, "",
     usage("--to is the sensor's present address: nothing to change."), [], {"address": 1}),
    ("new address above 35", [], ["set-address", "--from", "1", "--to", "36"], 2, "",
     usage("--to takes a whole number from 1 to 35."), [], {"address": 1}),
    ("address 0 to change", [], ["set-address", "--from", "0", "--to", "2"], 2, "",
     usage("--from takes a whole number from 1 to 247."), [], {}),
    ("a fraction of an address", [], ["set-address", "--from", "1.5", "--to", "9"], 2, "",
     usage("--from takes a whole number from 1 to 247."), [], {"address": 1}),
    ("set-address without --to", [], ["set-address", "--from", "1"], 2, "",
     usage("set-address needs --from and --to."), [], {}),
    ("calibration not a number", [], ["calibrate", "--temp", "abc"], 2, "",
     usage("--temp is a calibration from -32768 to 32767 hundredths."), [], {}),
    ("calibration of -65535, once sent as +0.01", [], ["calibrate", "--temp", "-65535"], 2, "",
     usage("--temp is a calibration from -32768 to 32767 hundredths."), [], {"cal_temp": 0}),
    ("calibration of 65535, once sent as -0.01", [], ["calibrate", "--hum", "65535"], 2, "",
     usage("--hum is a calibration from -32768 to 32767 hundredths."), [], {"cal_hum": 0}),
    ("calibration just beyond the range", [], ["calibrate", "--temp", "32767.5"], 2, "",
     usage("--temp is a calibration from -32768 to 32767 hundredths."), [], {}),
    ("calibrate an address that is none", [], ["calibrate", "--addr", "251", "--temp", "1"], 2, "",
     usage("--addr is 1 to 247, or 250 for every sensor on the line."), [], {}),
    ("calibrate without a value", [], ["calibrate"], 2, "", usage("calibrate needs --temp or --hum."), [], {}),
    ("check without a tolerance", [], ["check", "--temp", "25"], 2, "",
     usage("check needs --tolerance, a number of 0 or more."), [], {}),
    ("check without a reference", [], ["check", "--tolerance", "1"], 2, "",
     usage("check needs --temp or --hum (or both)."), [], {}),
    ("check of a register that is not read", [], ["check", "--temp", "25", "--tolerance", "1", "--start", "1"],
     2, "", usage("the registers read (--start, --registers) hold no value to compare with --temp "
                  "(register 0) or --hum (register 1)."), [], {}),
    ("unknown option", [], ["read", "--bogus"], 2, "", usage("Unknown option 'bogus'."), [], {}),
    ("an option of another command", [], ["read", "--period", "100"], 2, "",
     usage("Unknown option 'period'."), [], {}),
    ("unknown command", [], ["measure"], 2, "", usage("Unknown command 'measure'."), [], {}),
    ("no command", [], [], 2, "", usage("No command given."), [], {}),
    ("rate not in the list", [], ["read", "--rate", "1234"], 2, "",
     usage("--rate is one of 4800, 9600, 14400, 19200."), [], {}),
    ("unknown parity", [], ["read", "--parity", "mark"], 2, "", usage("--parity is none, even or odd."), [], {}),
    ("three stop bits", [], ["read", "--stop-bits", "3"], 2, "",
     usage("--stop-bits takes a whole number from 1 to 2."), [], {}),
    ("unknown format", [], ["read", "--format", "xml"], 2, "", usage("--format is text, csv or json."), [], {}),
]


class CommandTest(SimRig):
    def check_time(self, text):
        when = datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))
        now = datetime.datetime.now(datetime.timezone.utc)
        self.assertLess(abs((now - when).total_seconds()), 120, text)

    def check_records(self, fmt, out, expected):
        got = records(fmt, out)
        self.assertEqual(len(got), len(expected), out)
        for record, fields in zip(got, expected):
            if "time" in record:
                self.check_time(record["time"])
            for key, value in fields.items():
                if value is float:
                    self.assertIsInstance(record[key], float, key)
                else:
                    self.assertEqual(record[key], value, key)

    def check_lines(self, text, expected):
        lines = text.splitlines()
        self.assertEqual(len(lines), len(expected), text)
        for line, want in zip(lines, expected):
            if isinstance(want, re.Pattern):
                self.assertRegex(line, want)
            else:
                self.assertEqual(line, want)

    def test_runs(self):
        absent = os.path.join(self.workdir, "absent")
        for name, setup, args, status, out, err, heads, state in ROWS:
            fill = lambda text: text.format(absent=absent)  # noqa: E731
            args = [fill(a) for a in args]
            if args and "--port" not in args:
                args += ["--port", self.sim.link]
            err = [fill(line) if isinstance(line, str) else line for line in err]
            formats = ["csv", "json"] if isinstance(out, list) else [None]
            for fmt in formats:
                with self.subTest(row=name, format=fmt):
                    self.reset_sim()
                    for command in setup:
                        self.sim.command(command)
                    before = len(self.requests())
                    result = run(*args, *(["--format", fmt] if fmt else []))
                    self.settle()
                    self.assertEqual(result.status, status, result)
                    if fmt:
                        self.check_records(fmt, result.out, out)
                    elif isinstance(out, re.Pattern):
                        self.assertRegex(result.out, out)
                    else:
                        self.assertEqual(result.out, fill(out), result)
                    self.check_lines(result.err, err)
                    self.assertEqual(self.requests(before), [frame(h) for h in heads])
                    stats = self.sim.command("stats")
                    for key, value in state.items():
                        self.assertEqual(stats[key], value, key)

    def test_chinese_locale(self):
        # (arguments, simulator command, exit status, stderr)
        rows = [
            (["read"], "fault-once silent", 4, ["无应答"]),
            (["read"], "fault-once exception:2", 5, ["异常应答 02 非法数据地址"]),
            (["read"], "fault-once error-reading", 6, ["错误读数 (65535)：传感器报告故障"]),
            (["read", "--bogus"], None, 2, ["hygrobench-cli: 未知选项“bogus”。",
                                            "请运行 'hygrobench-cli --help' 查看用法。"]),
            (["read", "--registers", "3"], None, 2, ["hygrobench-cli: 你输入的数据长度格式有误,正确的值应该为1-2!",
                                                     "请运行 'hygrobench-cli --help' 查看用法。"]),
            (["set-address", "--from", "1", "--to", "1"], None, 2,
             ["hygrobench-cli: 目标地址与当前地址相同，操作无效!", "请运行 'hygrobench-cli --help' 查看用法。"]),
        ]
        for args, command, status, err in rows:
            with self.subTest(args=args, fault=command):
                self.reset_sim()
                if command:
                    self.sim.command(command)
                result = run(*args, "--port", self.sim.link, env={"LC_ALL": "zh_CN.UTF-8"})
                self.settle()
                self.assertEqual((result.status, result.err.splitlines()), (status, err), result)

    def test_echo_checked(self):
        """A write whose echo names another value fails with its own status,
        and an adapter's copy of the request is dropped with --echo."""
        def answer(request):
            if request[1] == 0x06:  # echo a value one higher
                echoed = bytearray(request[:6])
                echoed[5] += 1
                return [(0.0, with_crc(bytes(echoed)))]
            return [(0.0, request), (0.01, with_crc(bytes.fromhex("01 03 04 0A 02 11 C6")))]
        peer = ScriptedPeer(answer)
        self.addCleanup(peer.close)
        result = run("calibrate", "--port", peer.link, "--temp", "-80", "--hum", "200", "--format", "json")
        self.assertEqual(result.status, 7, result)
        got = records("json", result.out)
        self.assertEqual([(r["result"], r["reply"]) for r in got],
                         [("echo-mismatch", frame("FA 06 0A 00 FF B1"))])
        self.assertEqual(peer.requests, [frame(CALIBRATE_TEMP)])
        result = run("set-address", "--port", peer.link, "--from", "1", "--to", "12")
        self.assertEqual((result.status, result.err), (7, "the echo does not match the request\n"), result)
        self.assertEqual(peer.requests[1:], [frame("01 06 0B 00 00 0C")])
        # The copy of the request first, then the reply.
        self.assertEqual(run("read", "--port", peer.link, "--echo").out, SHOWN)
        # Without --echo the copy is taken for the start of the reply.
        self.assertEqual(run("read", "--port", peer.link, "--timeout", "200").err, "CRC error\n")


    def test_device_server(self):
        """A tcp://HOST:PORT device is a serial device server: the same frames
        go over TCP, and a scan makes one pass at the server's own rate and
        waits a network's time for each probe."""
        reply = with_crc(bytes.fromhex("01 03 04 0A 02 11 C6"))
        peer = ScriptedPeer(lambda request: [(0.0, reply)] if request[:2] == bytes.fromhex("01 03") else [],
                            tcp=True)
        self.addCleanup(peer.close)
        result = run("read", "--port", peer.link)
        self.assertEqual((result.status, result.out), (0, SHOWN), result)
        self.assertEqual(peer.requests, [frame(READ)])
        result = run("scan", "--port", peer.link, "--rates", "9600", "--addr", "1")
        self.assertTrue(result.err.startswith("scanning at the device server's own rate (--rates does not apply): "
                                              "addresses 1 (300 ms a probe)"), result)

    def test_set_address_reads_the_new_address(self):
        """An address change echoed correctly by a sensor that then does not
        answer at its new address is no success."""
        def answer(request):
            return [(0.0, with_crc(request[:6]))] if request[1] == 0x06 else []
        peer = ScriptedPeer(answer)
        self.addCleanup(peer.close)
        result = run("set-address", "--port", peer.link, "--from", "1", "--to", "12", "--timeout", "100",
                     "--format", "csv")
        self.assertEqual(result.status, 4, result)
        self.assertEqual([(r["address"], r["result"]) for r in records("csv", result.out)],
                         [(1, "correct"), (12, "no-reply")])
        self.assertEqual(peer.requests, [frame(ADDRESS_CHANGE), frame(READ_AT_12)])


class PortTest(SimRig):
    """The port and rate saved in comm.set beside the program, and COMn as the
    window maps it."""

    def line_speed_while_polling(self, exe, *args, env=None):
        """stty's speed of the simulator's pty while the program polls it."""
        full_env = dict(os.environ, **(env or {}))
        poll = subprocess.Popen([exe, "poll", "--period", "50", *args],
                                env=full_env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            self.assertEqual(poll.stdout.readline(), SHOWN)
            return subprocess.run(["stty", "-F", self.sim.link, "speed"], capture_output=True,
                                  text=True, check=True).stdout.strip()
        finally:
            poll.terminate()
            poll.wait(timeout=10)
            poll.stdout.close()

    def test_saved_port_and_rate(self):
        with tempfile.TemporaryDirectory() as directory:
            exe = copy_cli(directory, b"4,19200\r\n")
            env = {"HYGROBENCH_COM4": self.sim.link}
            result = run("read", exe=exe, env=env)
            self.assertEqual((result.status, result.out), (0, SHOWN), result)
            self.assertEqual(self.line_speed_while_polling(exe, env=env), "19200")
            self.assertEqual(self.line_speed_while_polling(exe, "--rate", "4800", env=env), "4800")
            with open(os.path.join(directory, "comm.set"), "rb") as f:
                self.assertEqual(f.read(), b"4,19200\r\n")

    def test_stop_bits(self):
        """(A pty keeps no parity: the parity's way into the settings is
        tst_cli_line's.)"""
        with tempfile.TemporaryDirectory() as directory:
            exe = copy_cli(directory)
            for args, flags in ((["--parity", "even", "-s", "2"], {"cstopb"}), ([], {"-cstopb"})):
                with self.subTest(args=args):
                    shown = self.line_settings_while_polling(exe, "--port", self.sim.link, *args)
                    self.assertTrue(flags <= set(shown.split()), shown)

    def line_settings_while_polling(self, exe, *args):
        """stty's settings of the simulator's pty while the program polls it."""
        poll = subprocess.Popen([exe, "poll", "--period", "50", *args],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            poll.stdout.readline()
            return subprocess.run(["stty", "-F", self.sim.link, "-a"], capture_output=True,
                                  text=True, check=True).stdout
        finally:
            poll.terminate()
            poll.wait(timeout=10)
            poll.stdout.close()

    def test_window_port_names(self):
        with tempfile.TemporaryDirectory() as directory:
            exe = copy_cli(directory)
            result = run("read", "--port", "com9", exe=exe,
                         env={"HYGROBENCH_COM9": self.sim.link})
            self.assertEqual((result.status, result.out), (0, SHOWN), result)
            self.assertEqual(self.line_speed_while_polling(exe, "--port", self.sim.link), "9600")

    def test_no_port_given_or_saved(self):
        with tempfile.TemporaryDirectory() as directory:
            result = run("read", exe=copy_cli(directory))
            self.assertEqual(result.status, 2)
            self.assertEqual(result.err.splitlines(),
                             ["hygrobench-cli: No port given (--port) and none saved in comm.set.", TRY])

    def test_permission_denied_said_once(self):
        """A device this user may not open: one message, with the program's
        one name."""
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root to make a device node and setpriv to drop to nobody")
        with tempfile.TemporaryDirectory() as directory:
            os.chmod(directory, 0o755)
            node = os.path.join(directory, "ttyX")
            os.mknod(node, stat.S_IFCHR | 0o600, os.makedev(1, 3))
            result = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                     os.environ["HYGROBENCH_CLI"], "read", "--port", node],
                                    capture_output=True, text=True, timeout=clirun.CLI_TIMEOUT)
            self.assertEqual(result.returncode, 3, result)
            lines = result.stderr.splitlines()
            self.assertEqual(len(lines), 1, lines)
            self.assertTrue(lines[0].startswith(f"hygrobench-cli: cannot open {node}: Permission denied."), lines)

    def test_a_read_writes_no_file_or_folder(self):
        """Neither beside the program, read-only or not, nor in the user's
        configuration folder."""
        for writable in (True, False):
            with self.subTest(program_folder_writable=writable), tempfile.TemporaryDirectory() as home:
                programs = os.path.join(home, "programs")
                os.mkdir(programs)
                exe = copy_cli(programs, b"4,9600\r\n")
                if not writable:
                    os.chmod(programs, stat.S_IRUSR | stat.S_IXUSR)
                env = {"HOME": home, "XDG_CONFIG_HOME": "", "HYGROBENCH_COM4": self.sim.link}
                before = sorted(os.walk(home))
                try:
                    result = run("read", exe=exe, env=env)
                finally:
                    os.chmod(programs, stat.S_IRWXU)
                self.assertEqual((result.status, result.out), (0, SHOWN), result)
                self.assertEqual(sorted(os.walk(home)), before)


if __name__ == "__main__":
    clirun.main()

"""hygrobench-cli against the simulated sensor on a pty: each command, each
format and each exit status, with the frames that reached the line."""

import datetime
import os
import subprocess
import tempfile

import clirun
from clirun import SimRig, copy_cli, frame, records, run

READ = "01 03 00 00 00 02"
ADDRESS_READ = "FA 25 02 00 00 01"
ADDRESS_CHANGE = "01 06 0B 00 00 0C"        # 1 -> 12
CALIBRATE_TEMP = "FA 06 0A 00 FF B0"        # -80
CALIBRATE_HUM = "FA 06 0A 02 00 C8"         # 200
SHOWN = "25.62 °C  45.50 %\n"
READING = {"temperature": "25.62", "humidity": "45.50", "registers": [2562, 4550],
           "result": "correct", "diagnosis": "正确"}
NO_READING = {"temperature": None, "humidity": None, "registers": [], "round_trip_ms": None}
ANSWER_FROM_1 = {"address": "1", "result": "correct", "diagnosis": "正确"}
ALL_CORRECT_3 = "correct 3, crc-error 0, exception 0, other-sender 0, incomplete 0, no-reply 0"
PORT_MESSAGE = "打开串口出错，请确定串口是否已被占用"
TRY = "Try 'hygrobench-cli --help'."

# (row, simulator commands first, arguments, exit status, stdout, stderr lines,
#  request heads on the line, simulator state afterwards)
# stdout: the exact text, or the records expected in CSV and in JSON (each
# record: the fields that are checked). stderr: the exact lines; for poll
# those that must be among them. "{link}" is the simulator's pty, "{absent}"
# a path where no device is; without --port, --port {link} is added.
ROWS = [
    # Success.
    ("read, text", [], ["read"], 0, SHOWN, [], [READ], {}),
    ("read, records", [], ["read"], 0, [READING], [], [READ], {}),
    ("input register 1 alone, with an offset", [],
     ["read", "--function", "4", "--start", "1", "--registers", "1", "--temp-offset", "1.5"],
     0, "47.00 °C  0 %\n", [], ["01 04 00 01 00 01"], {}),
    ("negative temperature", ["set temp -5.5"], ["read"], 0, "-5.50 °C  45.50 %\n", [], [READ], {}),
    ("read at another address", ["set address 7"], ["read", "--addr", "7"], 0, SHOWN, [],
     ["07 03 00 00 00 02"], {}),
    ("address, text", [], ["address"], 0, "1\n", [], [ADDRESS_READ], {}),
    ("address, text, another address", ["set address 7"], ["address"], 0, "7\n", [], [ADDRESS_READ], {}),
    ("address, records", [], ["address"], 0, [ANSWER_FROM_1], [], [ADDRESS_READ], {}),
    ("set-address, text", [], ["set-address", "--from", "1", "--to", "12"], 0, "", [],
     [ADDRESS_CHANGE], {"address": 12}),
    ("set-address, records: the echo comes from the old address", [],
     ["set-address", "--from", "1", "--to", "12"], 0, [ANSWER_FROM_1], [], [ADDRESS_CHANGE],
     {"address": 12}),
    ("calibrate both, records", [], ["calibrate", "--temp", "-80", "--hum", "200"], 0,
     [ANSWER_FROM_1, ANSWER_FROM_1], [], [CALIBRATE_TEMP, CALIBRATE_HUM],
     {"cal_temp": -80, "cal_hum": 200}),
    ("calibrate, a half rounded to even", [], ["calibrate", "--temp", "12.5"], 0, "", [],
     ["FA 06 0A 00 00 0C"], {"cal_temp": 12}),
    ("poll, text", [], ["poll", "--period", "50", "--count", "3"], 0, SHOWN * 3,
     ["3 polls, 3 replies", ALL_CORRECT_3], [READ] * 3, {}),
    ("poll, records", [], ["poll", "--period", "50", "--count", "3"], 0, [READING] * 3,
     ["3 polls, 3 replies", ALL_CORRECT_3], [READ] * 3, {}),

    # 4: no reply, or an incomplete one.
    ("silent sensor", ["fault-once silent"], ["read"], 4, "", ["无应答"], [READ], {}),
    ("silent sensor, records", ["fault-once silent"], ["read"], 4,
     [dict(NO_READING, result="no-reply", diagnosis="无应答")], [], [READ], {}),
    ("short reply", ["fault-once short"], ["read"], 4, "", ["应答不完整"], [READ], {}),
    ("reply later than --timeout", ["fault-once delay:600"], ["read", "--timeout", "150"], 4, "",
     ["无应答"], [READ], {}),
    ("silent at the address read", ["fault-once silent"], ["address"], 4, "", ["无应答"],
     [ADDRESS_READ], {}),
    ("poll of a silent sensor", ["fault silent"],
     ["poll", "--period", "50", "--count", "2", "--timeout", "40"], 4, "",
     ["无应答", "2 polls, 0 replies",
      "correct 0, crc-error 0, exception 0, other-sender 0, incomplete 0, no-reply 2",
      "round trip: no reply"], [READ] * 2, {}),

    # 5: CRC error, exception reply, another sender.
    ("bad CRC", ["fault-once bad-crc"], ["read"], 5, "", ["CRC错误"], [READ], {}),
    ("exception reply", ["fault-once exception:2"], ["read"], 5, "", ["异常应答 02 非法数据地址"],
     [READ], {}),
    ("exception reply, records", ["fault-once exception:2"], ["read"], 5,
     [dict(NO_READING, result="exception", diagnosis="异常应答 02 非法数据地址", round_trip_ms=float)],
     [], [READ], {}),
    ("a register the sensor lacks", [], ["read", "--start", "5"], 5, "", ["异常应答 02 非法数据地址"],
     ["01 03 00 05 00 02"], {}),
    ("poll: one bad reply among good ones", ["fault-once bad-crc"], ["poll", "--period", "50", "--count", "3"],
     5, SHOWN * 2, ["CRC错误", "3 polls, 3 replies",
                    "correct 2, crc-error 1, exception 0, other-sender 0, incomplete 0, no-reply 0"],
     [READ] * 3, {}),
    ("another address answers", ["fault-once wrong-address"], ["read"], 5, "", ["其他地址或功能码"],
     [READ], {}),
    ("another address, records: its values as the window shows them", ["fault-once wrong-address"],
     ["read"], 5, [dict(READING, result="other-sender", diagnosis="其他地址或功能码")], [], [READ], {}),
    ("the first of two writes refused: the second is not sent", ["fault-once exception:4"],
     ["calibrate", "--temp", "-80", "--hum", "200"], 5, "", ["异常应答 04 从站设备故障"],
     [CALIBRATE_TEMP], {}),

    # 3: the port cannot be opened.
    ("missing device, read", [], ["read", "--port", "{absent}"], 3, "",
     [PORT_MESSAGE, "hygrobench-cli: {absent}: No such file or directory"], [], {}),
    ("missing device, address", [], ["address", "--port", "{absent}"], 3, "",
     ["hygrobench-cli: {absent}: No such file or directory"], [], {}),
    ("missing device, poll", [], ["poll", "--port", "{absent}", "--period", "50"], 3, "",
     [PORT_MESSAGE, "0 polls, 0 replies"], [], {}),

    # 2: the window's checks, in the window's order, with its messages.
    ("address not a number", [], ["read", "--addr", "x"], 2, "", ["你输入的设备地址格式有误!"], [], {}),
    ("address beyond a byte", [], ["read", "--addr", "256"], 2, "", ["你输入的设备地址格式有误!"], [], {}),
    ("function code not a number", [], ["read", "--function", "y"], 2, "", ["你输入的功能码格式有误!"],
     [], {}),
    ("register count not a number", [], ["read", "--registers", "y"], 2, "",
     ["你输入的数据长度格式有误!"], [], {}),
    ("start not a number", [], ["read", "--start", "y"], 2, "", ["你输入的起始地址格式有误!"], [], {}),
    ("three registers", [], ["read", "--registers", "3"], 2, "",
     ["你输入的数据长度格式有误,正确的值应该为1-2!"], [], {}),
    ("the address is checked first", [], ["read", "--addr", "x", "--function", "y", "--start", "y"],
     2, "", ["你输入的设备地址格式有误!"], [], {}),
    ("the start before the count's range", [], ["read", "--start", "y", "--registers", "3"], 2, "",
     ["你输入的起始地址格式有误!"], [], {}),
    ("the inputs before the port", [], ["read", "--addr", "x", "--port", "{absent}"], 2, "",
     ["你输入的设备地址格式有误!"], [], {}),
    ("period below 50", [], ["poll", "--period", "10"], 2, "",
     ["你输入的定时时长格式有误，应该为数字，值范围为50-60000!"], [], {}),
    ("a field refused at the first tick", [], ["poll", "--period", "50", "--registers", "3"], 2, "",
     ["你输入的数据长度格式有误,正确的值应该为1-2!", "0 polls, 0 replies"], [], {}),
    ("the same address", [], ["set-address", "--from", "1", "--to", "1"], 2, "",
     ["目标地址与当前地址相同，操作无效!"], [], {"address": 1}),
    ("new address above 35", [], ["set-address", "--from", "1", "--to", "36"], 2, "",
     ["请指定正确的设备地址，正确值范围为1-35!"], [], {"address": 1}),
    ("address 0", [], ["set-address", "--from", "0", "--to", "2"], 2, "",
     ["请指定正确的设备地址，正确值范围为1-35"], [], {}),
    ("present address not a number", [], ["set-address", "--from", "x", "--to", "2"], 2, "",
     ["你输入的原设备地址格式有误!"], [], {}),
    ("new address not a number", [], ["set-address", "--from", "1", "--to", "x"], 2, "",
     ["你输入的目标设备地址格式有误!"], [], {}),
    ("calibration not a number", [], ["calibrate", "--temp", "abc"], 2, "", ["你输入的值有误!"], [], {}),
    ("calibration beyond 16 bits", [], ["calibrate", "--hum", "70000"], 2, "", ["你输入的值有误!"],
     [], {"cal_hum": 0}),

    # 2: bad usage, in English.
    ("unknown option", [], ["read", "--bogus"], 2, "",
     ["hygrobench-cli: Unknown option 'bogus'.", TRY], [], {}),
    ("an option of another command", [], ["read", "--period", "100"], 2, "",
     ["hygrobench-cli: Unknown option 'period'.", TRY], [], {}),
    ("unknown command", [], ["measure"], 2, "", ["hygrobench-cli: Unknown command 'measure'.", TRY],
     [], {}),
    ("no command", [], [], 2, "", ["hygrobench-cli: No command given.", TRY], [], {}),
    ("rate not in the list", [], ["read", "--rate", "1234"], 2, "",
     ["hygrobench-cli: --rate is one of 4800, 9600, 14400, 19200.", TRY], [], {}),
    ("unknown format", [], ["read", "--format", "xml"], 2, "",
     ["hygrobench-cli: --format is text, csv or json.", TRY], [], {}),
    ("timeout not a number", [], ["read", "--timeout", "soon"], 2, "",
     ["hygrobench-cli: --timeout takes a positive number of milliseconds.", TRY], [], {}),
    ("count of zero", [], ["poll", "--count", "0"], 2, "",
     ["hygrobench-cli: --count takes a positive number.", TRY], [], {}),
    ("port beyond COM16", [], ["read", "--port", "COM17"], 2, "",
     ["hygrobench-cli: --port: the ports are COM1 to COM16.", TRY], [], {}),
    ("set-address without --to", [], ["set-address", "--from", "1"], 2, "",
     ["hygrobench-cli: set-address needs --from and --to.", TRY], [], {}),
    ("calibrate without a value", [], ["calibrate"], 2, "",
     ["hygrobench-cli: calibrate needs --temp or --hum.", TRY], [], {}),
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
            self.check_time(record["time"])
            if "round_trip_ms" not in fields:
                fields = dict(fields, round_trip_ms=float)
            for key, value in fields.items():
                if value is float:
                    self.assertIsInstance(record[key], float, key)
                else:
                    self.assertEqual(record[key], value, key)

    def test_runs(self):
        absent = os.path.join(self.workdir, "absent")
        for name, setup, args, status, out, err, heads, state in ROWS:
            fill = lambda text: text.format(link=self.sim.link, absent=absent)  # noqa: E731
            args = [fill(a) for a in args]
            if "--port" not in args:
                args += ["--port", self.sim.link]
            err = [fill(line) for line in err]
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
                    else:
                        self.assertEqual(result.out, out, result)
                    lines = result.err.splitlines()
                    if args[0] == "poll":
                        for line in err:
                            self.assertIn(line, lines, result)
                    else:
                        self.assertEqual(lines, err, result)
                    self.assertEqual(self.requests(before), [frame(h) for h in heads])
                    stats = self.sim.command("stats")
                    for key, value in state.items():
                        self.assertEqual(stats[key], value, key)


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


if __name__ == "__main__":
    clirun.main()

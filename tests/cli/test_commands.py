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
CALIBRATE_TEMP = "FA 06 0A 00 FF B0"        # -0.80 °C
CALIBRATE_HUM = "FA 06 0A 02 00 C8"         # 2.00 %RH
READ_AT_250 = "FA 03 00 00 00 02"
PROBE_12 = "0C 03 00 00 00 01"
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
             "no-reply 0, echo-mismatch 0, two-answers 0",
             re.compile(r"round trip: median \d+\.\d{3} ms, p99 \d+\.\d{3} ms")]


def usage(message):
    return ["hygrobench-cli: " + message, TRY]


def check_text(verdict, fields, totals):
    """A check's text: the verdict, its fields after its time, the totals."""
    time = r"time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z "
    return re.compile("^" + re.escape(verdict) + "  " + time + re.escape(fields) + "\n"
                      + re.escape("totals: " + totals) + "\n$")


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
    ("set-address: the new address asked first, then a reading there", [],
     ["set-address", "--from", "1", "--to", "12", "-o", "100"],
     0, "", [], [PROBE_12, ADDRESS_CHANGE, READ_AT_12], {"address": 12}),
    ("set-address, records: the echo from the old address, the reading from the new", [],
     ["set-address", "--from", "1", "--to", "12", "-o", "100"], 0,
     [dict(ANSWER_FROM_1, request=frame(ADDRESS_CHANGE), step="write"),
      dict(READING, address=12, request=frame(READ_AT_12), reply=frame("0C 03 04 0A 02 11 C6"), step="after")],
     [], [PROBE_12, ADDRESS_CHANGE, READ_AT_12], {"address": 12}),
    ("calibrate every sensor on the line, records: before, what was sent, after", [],
     ["calibrate", "--addr", "250", "--temp", "-0.8", "--hum", "2"], 0,
     [dict(READING, request=frame(READ_AT_250), step="before", sent=None),
      dict(ANSWER_FROM_1, step="write", sent="-0.80 °C (-80)", request=frame(CALIBRATE_TEMP)),
      dict(ANSWER_FROM_1, step="write", sent="2.00 %RH (200)", request=frame(CALIBRATE_HUM)),
      dict(READING, request=frame(READ_AT_250), step="after", temperature=24.82, humidity=47.5,
           registers=[2482, 4750], reply=frame("01 03 04 09 B2 12 8E"))],
     [], [READ_AT_250, CALIBRATE_TEMP, CALIBRATE_HUM, READ_AT_250], {"cal_temp": -80, "cal_hum": 200}),
    ("calibrate one sensor by its address: what was sent, the readings before and after", [],
     ["calibrate", "--addr", "1", "--temp", "-0.8"], 0,
     "before: 25.62 °C  45.50 %\nsent: temperature calibration -0.80 °C (-80) to sensor 1\n"
     "after: 24.82 °C  45.50 %\n", [], [READ, "01 06 0A 00 FF B0", READ], {"cal_temp": -80}),
    ("calibrate at 250: said as every sensor on the line", [], ["calibrate", "--addr", "250", "--hum", "-0.01"], 0,
     "before: 25.62 °C  45.50 %\nsent: humidity calibration -0.01 %RH (-1) to every sensor on the line "
     "(address 250)\nafter: 25.62 °C  45.49 %\n", [], [READ_AT_250, "FA 06 0A 02 FF FF", READ_AT_250],
     {"cal_hum": -1}),
    ("calibrate, a half hundredth rounded to even", [], ["calibrate", "-a", "1", "--temp", "0.125"], 0,
     re.compile(r"\(12\) to sensor 1"), [], [READ, "01 06 0A 00 00 0C", READ], {"cal_temp": 12}),
    ("calibrate, an odd half hundredth rounded to even", [], ["calibrate", "-a", "1", "--temp", "0.135"], 0,
     re.compile(r"\(14\) to sensor 1"), [], [READ, "01 06 0A 00 00 0E", READ], {"cal_temp": 14}),
    ("calibrate at the ends of the register's range", [],
     ["calibrate", "-a", "1", "--temp", "-327.68", "--hum", "327.67"], 0, re.compile("sent: "), [],
     [READ, "01 06 0A 00 80 00", "01 06 0A 02 7F FF", READ], {"cal_temp": -32768, "cal_hum": 32767}),
    ("calibrate an absent sensor: nothing written", [], ["calibrate", "-a", "9", "--temp", "1", "-o", "100"], 4, "",
     [NO_REPLY, "nothing was written"], ["09 03 00 00 00 02"], {"cal_temp": 0}),
    ("poll, text", [], ["poll", "--period", "50", "--count", "3"], 0, SHOWN * 3, SUMMARY_3, [READ] * 3, {}),
    ("poll, records", [], ["poll", "-l", "50", "-n", "3"], 0, [READING] * 3, SUMMARY_3, [READ] * 3, {}),
    ("poll, a timeout longer than the period", [], ["poll", "--period", "50", "--count", "3", "--timeout", "5000"],
     0, SHOWN * 3, SUMMARY_3, [READ] * 3, {}),
    ("check passes", [], ["check", "--temp", "25.5", "--hum", "45", "--tolerance", "0.5", "-n", "2", "-l", "50"],
     0, check_text("sensor 1: pass  25.62 .. 25.62 °C  45.50 .. 45.50 %",
                   "temperature_reference=25.50 humidity_reference=45.00 tolerance=0.50 reason_code=none",
                   "1 passed, 0 failed, 0 absent"), [], [READ] * 2, {}),
    ("check fails beyond the tolerance", [],
     ["check", "--temp", "25.5", "--tolerance", "0.1", "-n", "2", "-l", "50"], 8,
     check_text("sensor 1: fail  25.62 .. 25.62 °C  (temperature 25.62 °C beyond 25.50 ± 0.10 °C)",
                "temperature_reference=25.50 tolerance=0.10 reason_code=beyond-tolerance",
                "0 passed, 1 failed, 0 absent"), [], [READ] * 2, {}),
    ("check at the edge of the tolerance, in whole hundredths", [],
     ["check", "--temp", "25", "--hum", "46.12", "--tolerance", "0.62", "-n", "1"], 0,
     re.compile("sensor 1: pass .* reason_code=none\ntotals: 1 passed"), [], [READ], {}),
    ("check a hundredth beyond the tolerance", [],
     ["check", "--temp", "26.24", "--tolerance", "0.61", "-n", "1"], 8,
     re.compile("beyond 26.24 ± 0.61 °C.*reason_code=beyond-tolerance\n"), [], [READ], {}),
    ("check, records: one per sensor, an absent one, the totals", [],
     ["check", "--addr", "1,2", "--hum", "45.5", "--tolerance", "0", "-n", "2", "-l", "50", "-o", "20"], 8,
     [{"address": 1, "result": "pass", "readings": 2, "asked": 2, "humidity_min": 45.5, "humidity_max": 45.5,
       "temperature_min": None, "reason": None, "reason_code": None, "humidity_reference": 45.5,
       "temperature_reference": None, "tolerance": 0.0},
      {"address": 2, "result": "fail", "readings": 0, "asked": 2, "humidity_min": None,
       "reason": "2 of 2 readings failed, the first: no reply", "reason_code": "absent"},
      {"address": None, "result": "totals", "passed": 1, "failed": 0, "absent": 1}],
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
      "echo-mismatch 0, two-answers 0", "round trip: no reply"], [READ] * 2, {}),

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
                    "no-reply 0, echo-mismatch 0, two-answers 0", re.compile("round trip: .*")],
     [READ] * 3, {}),
    ("another address answers", ["fault-once wrong-address"], ["read"], 5, "",
     ["reply from another address or with another function code"], [READ], {}),
    ("another address, records: its values", ["fault-once wrong-address"],
     ["read"], 5, [dict(READING, result="other-sender",
                        diagnosis="reply from another address or with another function code",
                        reply=frame("02 03 04 0A 02 11 C6"))], [], [READ], {}),
    ("the first of two writes refused: the second is not sent", ["fault exception:4"],
     ["calibrate", "-a", "250", "--temp", "-0.8", "--hum", "2"], 5,
     "sent: temperature calibration -0.80 °C (-80) to every sensor on the line (address 250)\n",
     ["exception 04 slave device failure"] * 2, [READ_AT_250, CALIBRATE_TEMP], {}),
    ("a garbled reply to a write: several sensors may have taken it", ["fault bad-crc"],
     ["calibrate", "-a", "1", "--temp", "1"], 10, re.compile(r"^sent: temperature calibration 1.00 °C \(100\)"),
     ["CRC error", "several sensors may have answered", "CRC error", "several sensors may have taken the write"],
     [READ, "01 06 0A 00 00 64"], {"cal_temp": 100}),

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
                 "no-reply 0, echo-mismatch 0, two-answers 0", re.compile("round trip: .*")], [READ] * 3, {}),
    ("error reading fails the check: the check's status", ["fault-once error-reading"],
     ["check", "--temp", "25.62", "--tolerance", "1", "-n", "2", "-l", "50"], 8,
     check_text("sensor 1: fail  25.62 .. 25.62 °C  (1 of 2 readings failed, the first: error reading (65535): "
                "the sensor reports a fault)", "temperature_reference=25.62 tolerance=1.00 reason_code=error-reading",
                "0 passed, 1 failed, 0 absent"), [], [READ] * 2, {}),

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
    ("help after the command's options", [], ["calibrate", "--help-all", "--temp", "0.05"], 0,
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
    ("timeout at its top", [], ["read", "--timeout", "60000"], 0, SHOWN, [], [READ], {}),
    ("timeout just above its top", [], ["read", "--timeout", "60001"], 2, "",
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
    ("calibration not a number", [], ["calibrate", "-a", "1", "--temp", "abc"], 2, "",
     usage("--temp is a calibration from -327.68 to 327.67 °C."), [], {}),
    ("calibration a hundredth below the register", [], ["calibrate", "-a", "1", "--temp", "-327.69"], 2, "",
     usage("--temp is a calibration from -327.68 to 327.67 °C."), [], {"cal_temp": 0}),
    ("calibration whose half rounds beyond the register", [], ["calibrate", "-a", "1", "--hum", "327.675"], 2, "",
     usage("--hum is a calibration from -327.68 to 327.67 %RH."), [], {"cal_hum": 0}),
    ("a calibration given in hundredths is beyond the register in °C", [],
     ["calibrate", "-a", "1", "--temp", "-80000"], 2, "",
     usage("--temp is a calibration from -327.68 to 327.67 °C."), [], {}),
    ("calibrate without --addr: nothing goes to every sensor by default", [], ["calibrate", "--temp", "-0.8"], 2,
     "", usage("calibrate needs --addr: the sensor written, or 250 for every sensor on the line."), [],
     {"cal_temp": 0}),
    ("calibrate an address that is none", [], ["calibrate", "--addr", "251", "--temp", "1"], 2, "",
     usage("--addr is 1 to 247, or 250 for every sensor on the line."), [], {}),
    ("calibrate without a value", [], ["calibrate", "-a", "1"], 2, "", usage("calibrate needs --temp or --hum."),
     [], {}),
    ("check without a tolerance", [], ["check", "--temp", "25"], 2, "",
     usage("check needs --tolerance, a number of 0 or more."), [], {}),
    ("check, a negative tolerance", [], ["check", "--temp", "25", "--tolerance", "-0.01"], 2, "",
     usage("--tolerance takes a number from 0.00 to 655.35."), [], {}),
    ("check, a tolerance wider than any reading", [], ["check", "--temp", "1e17", "--tolerance", "1e17"], 2, "",
     usage("--temp takes a number from -655.35 to 655.35."), [], {}),
    ("check, a tolerance beyond a register's span", [], ["check", "--temp", "25", "--tolerance", "655.36"], 2, "",
     usage("--tolerance takes a number from 0.00 to 655.35."), [], {}),
    ("check, a reference beyond what a sensor reports", [], ["check", "--temp", "1e17", "--tolerance", "1"], 2, "",
     usage("--temp takes a number from -655.35 to 655.35."), [], {}),
    ("check, the largest double as a reference", [], ["check", "--hum", "1.7976931348623157e308",
                                                       "--tolerance", "1"], 2, "",
     usage("--hum takes a number from -655.35 to 655.35."), [], {}),
    ("check, an offset beyond what a sensor reports", [],
     ["check", "--temp", "25", "--tolerance", "1", "--temp-offset", "1e17"], 2, "",
     usage("--temp-offset takes a number from -655.35 to 655.35."), [], {}),
    ("a number with a line end after it", [], ["poll", "-l", "1000\n"], 2, "",
     usage("--period takes a whole number from 50 to 60000."), [], {}),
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
            (["calibrate", "--temp", "1"], None, 2,
             ["hygrobench-cli: calibrate 需要 --addr：写入的传感器，或 250 表示线上所有传感器。",
              "请运行 'hygrobench-cli --help' 查看用法。"]),
            (["set-address", "--from", "2", "--to", "1"], None, 2,
             ["hygrobench-cli: 地址 1 已被占用：该地址有传感器应答；未写入"]),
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
            if request[0] == 0x0C:  # nobody at the new address
                return []
            if request[1] == 0x06:  # echo a value one higher
                echoed = bytearray(request[:6])
                echoed[5] += 1
                return [(0.0, with_crc(bytes(echoed)))]
            return [(0.0, request), (0.01, with_crc(bytes.fromhex("01 03 04 0A 02 11 C6")))]
        peer = ScriptedPeer(answer)
        self.addCleanup(peer.close)
        result = run("calibrate", "--port", peer.link, "-a", "250", "--temp", "-0.8", "--hum", "2", "--format", "json",
                     "--echo")
        self.assertEqual(result.status, 7, result)
        got = records("json", result.out)
        self.assertEqual([(r["step"], r["result"], r["reply"]) for r in got],
                         [("before", "correct", REPLY), ("write", "echo-mismatch", frame("FA 06 0A 00 FF B1"))])
        self.assertEqual(peer.requests, [frame(READ_AT_250), frame(CALIBRATE_TEMP)])
        result = run("set-address", "--port", peer.link, "--from", "1", "--to", "12", "-o", "100")
        self.assertEqual((result.status, result.err), (7, "the echo does not match the request\n"), result)
        self.assertEqual(peer.requests[2:], [frame(PROBE_12), frame("01 06 0B 00 00 0C")])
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
        self.assertEqual(peer.requests, [frame(PROBE_12), frame(ADDRESS_CHANGE), frame(READ_AT_12)])


# A bus of three sensors (1, 2, 3 reading 25.62, 26.62, 27.62 °C): (row,
# simulator commands first, arguments, exit status, stdout (exact or a
# pattern), stderr lines, request heads on the line, each sensor's
# calibration afterwards as {address: (temperature, humidity)}).
BUS_ROWS = [
    ("set-address onto a sensor's address: refused, nothing written", [],
     ["set-address", "--from", "1", "--to", "2"], 2, "",
     ["hygrobench-cli: address 2 is taken: a sensor answered there; nothing was written"],
     ["02 03 00 00 00 01"], {1: (0, 0), 2: (0, 0), 3: (0, 0)}),
    ("an exception at the new address is a sensor there too", ["fault exception:2"],
     ["set-address", "--from", "1", "--to", "3"], 2, "",
     ["exception 02 illegal data address",
      "hygrobench-cli: address 3 is taken: a sensor answered there (exception 02 illegal data address); "
      "nothing was written"], ["03 03 00 00 00 01"], {1: (0, 0), 2: (0, 0), 3: (0, 0)}),
    ("calibrate one sensor of three", [], ["calibrate", "-a", "2", "--temp", "-0.8", "--hum", "1.5"], 0,
     "before: 26.62 °C  46.50 %\nsent: temperature calibration -0.80 °C (-80) to sensor 2\n"
     "sent: humidity calibration 1.50 %RH (150) to sensor 2\nafter: 25.82 °C  48.00 %\n", [],
     ["02 03 00 00 00 02", "02 06 0A 00 FF B0", "02 06 0A 02 00 96", "02 03 00 00 00 02"],
     {1: (0, 0), 2: (-80, 150), 3: (0, 0)}),
    ("calibrate every sensor on the line: the collided replies said as several sensors", [],
     ["calibrate", "-a", "250", "--temp", "1"], 10,
     "sent: temperature calibration 1.00 °C (100) to every sensor on the line (address 250)\n",
     ["CRC error", "several sensors may have answered", "CRC error", "several sensors may have taken the write"],
     ["FA 03 00 00 00 02", "FA 06 0A 00 00 64"], {1: (100, 0), 2: (100, 0), 3: (100, 0)}),
    ("a sensor of two with its error reading fails the check", ["at 2 set temp -0.01"],
     ["check", "-a", "1,2", "--temp", "25.62", "--tolerance", "0.5", "-n", "1"], 8,
     re.compile(r"^sensor 1: pass .*reason_code=none\nsensor 2: fail .*reason_code=error-reading\n"
                r"totals: 1 passed, 1 failed, 0 absent\n$"), [],
     ["01 03 00 00 00 02", "02 03 00 00 00 02"], {1: (0, 0), 2: (0, 0), 3: (0, 0)}),
]


class BusTest(SimRig):
    """Writes and verdicts on a bus of several sensors."""

    SIM_ARGS = ("--no-drift", "--address", "1,2,3", "--temp", "25.62", "--hum", "45.5")

    def test_runs(self):
        for name, setup, args, status, out, err, heads, calibrations in BUS_ROWS:
            with self.subTest(row=name):
                self.sim.command("fault none")
                for k, address in enumerate((1, 2, 3)):
                    for command in ("set cal-temp 0", "set cal-hum 0", f"set temp {25.62 + k:.2f}"):
                        self.sim.command(f"at {address} {command}")
                for command in setup:
                    self.sim.command(command)
                before = len(self.requests())
                result = run(*args, "--port", self.sim.link, "--timeout", "200")
                self.settle()
                self.assertEqual(result.status, status, result)
                if isinstance(out, re.Pattern):
                    self.assertRegex(result.out, out)
                else:
                    self.assertEqual(result.out, out, result)
                self.assertEqual(result.err.splitlines(), err, result)
                self.assertEqual(self.requests(before), [frame(h) for h in heads])
                sensors = self.sim.command("stats")["sensors"]
                self.assertEqual({s["address"]: (s["cal_temp"], s["cal_hum"]) for s in sensors}, calibrations)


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

"""Replies that belong to their request, against simulated sensors at 1 and
3 on one line (2 absent): a reply that comes after the next request went out
is no reading of it, an absent sensor is one no-reply row among correct
ones, --retries asks again, and a device server whose connection is never
made is a port that cannot be opened."""

import socket

import clirun
from clirun import SimRig, frame, records, run

READ_AT = {address: frame(f"{address:02X} 03 00 00 00 02") for address in (1, 2, 3)}

# Each row: the simulator's commands before the run, the arguments, the
# status, each row's (address, result, temperature) and the requests the
# simulator heard.
RUNS = [
    ("a reply 2.5 s late and the next one both after the second request: two answers",
     ["fault-once delay:2500"], ["poll", "-a", "1", "--period", "200", "--count", "3"], 5,
     [(1, "no-reply", None), (1, "two-answers", None), (1, "correct", 25.62)], [1, 1, 1]),
    ("an absent sensor among present ones", [], ["read", "-a", "1,2,3", "--timeout", "300"], 4,
     [(1, "correct", 25.62), (2, "no-reply", None), (3, "correct", 26.0)], [1, 2, 3]),
    ("--retries asks an absent sensor again: one row", [], ["read", "-a", "2,3", "--timeout", "100", "--retries", "2"],
     4, [(2, "no-reply", None), (3, "correct", 26.0)], [2, 2, 2, 3]),
    ("--retries: the second try's reading", ["fault-once silent"],
     ["read", "-a", "1", "--timeout", "200", "--retries", "1"], 0, [(1, "correct", 25.62)], [1, 1]),
    ("no retry after a whole reply", ["fault-once exception:4"],
     ["read", "-a", "1", "--timeout", "200", "--retries", "3"], 5, [(1, "exception", None)], [1]),
]


class RepliesTest(SimRig):
    # reset_sim() sets the first sensor to 25.62 °C; the one at 3 reads 26.
    SIM_ARGS = ("--no-drift", "--address", "1,3", "--temp", "25", "--hum", "45")

    def test_runs(self):
        for name, commands, args, status, rows, asked in RUNS:
            with self.subTest(row=name):
                self.reset_sim()
                before = len(self.requests())
                for command in commands:
                    self.sim.command(command)
                result = run(*args, "--port", self.sim.link, "--format", "csv")
                self.assertEqual(result.status, status, result)
                got = records("csv", result.out)
                self.assertEqual([(r["address"], r["result"], r["temperature"]) for r in got], rows, result)
                # A row without a reading has no values at all.
                for r in got:
                    if r["result"] != "correct":
                        self.assertEqual((r["humidity"], r["registers"]), (None, []), r)
                self.settle()
                self.assertEqual(self.requests(before), [READ_AT[a] for a in asked])

    def test_device_server_never_connects(self):
        """A listener whose queue is full never completes a connect; a port
        nobody listens on refuses it. Neither is a missing reply."""
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen(0)
        filler = socket.create_connection(listener.getsockname())  # takes the one place in the queue
        self.addCleanup(filler.close)
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        closed_port = closed.getsockname()[1]
        closed.close()
        for name, port, reason in [("never accepts", listener.getsockname()[1], "no connection within 3000 ms"),
                                   ("nobody listens", closed_port, f"127.0.0.1:{closed_port}: Connection refused")]:
            with self.subTest(server=name):
                device = f"tcp://127.0.0.1:{port}"
                result = run("read", "--port", device, "--timeout", "500")
                self.assertEqual((result.status, result.out, result.err),
                                 (3, "", f"hygrobench-cli: cannot open {device}: {reason}\n"))


if __name__ == "__main__":
    clirun.main()

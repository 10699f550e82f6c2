"""The single measurement query against the simulated sensor."""

import harness
from harness import Rig, crc16, reply_text, request_text


def measurement_reply(*registers):
    body = bytes([1, 3, 2 * len(registers)])
    for value in registers:
        body += (value & 0xFFFF).to_bytes(2, "big")
    return body + crc16(body)


class QueryTest(Rig):
    SIM_ARGS = ("--no-drift", "--temp", "25.62", "--hum", "45.5")

    def test_untouched_window_reads_both_values(self):
        tx = self.query()
        app = self.app
        self.assertEqual(app.get("txtCommand"), "01 03 00 00 00 02 C4 0B ")
        self.assertEqual(self.sim.events("rx")[-1]["hex"], "01 03 00 00 00 02 C4 0B")
        self.assertTrue(self.sim.events("rx")[-1]["crc_ok"])
        # 2562 = 0A 02 and 4550 = 11 C6, as the reply box shows them.
        self.assertEqual(app.get("txtState"), reply_text(measurement_reply(2562, 4550)))
        self.assertEqual(tx["fault"], "none")
        self.assertEqual(app.get("txtValue_0"), "25.62")
        self.assertEqual(app.get("txtValue_1"), "45.50")
        self.assertEqual(app.light(), "green")
        self.assertEqual(app.get("lblErrCounter"), "1")

    def test_offsets_and_negative_readings(self):
        # (served temperature, humidity, txtTAdj, txtHAdj, shown temperature, humidity)
        cases = [
            ("25.62", "45.5", "0", "-0.5", "25.62", "45.00"),
            ("25.62", "45.5", "1.5", "2", "27.12", "47.50"),
            ("-2", "45.5", "0.5", "0", "-1.50", "45.50"),  # offsets apply below 0 too
            ("0.05", "100", "0", "0", "0.05", "100.00"),
            ("-0.02", "0", "0", "-1", "-0.02", "-1.00"),
            ("-12.34", "45.5", "-0.66", "0", "-13.00", "45.50"),
        ]
        for temp, hum, tadj, hadj, shown_temp, shown_hum in cases:
            with self.subTest(temp=temp, hum=hum, tadj=tadj, hadj=hadj):
                self.sim.command(f"set temp {temp}")
                self.sim.command(f"set hum {hum}")
                self.app.set("txtTAdj", tadj)
                self.app.set("txtHAdj", hadj)
                self.query()
                self.assertEqual(self.app.get("txtValue_0"), shown_temp)
                self.assertEqual(self.app.get("txtValue_1"), shown_hum)

    def test_one_register_leaves_the_humidity_box(self):
        app = self.app
        self.query()
        self.sim.command("set temp 30")
        app.set("txtDataLength", "1")
        self.query()
        self.assertEqual(app.get("txtCommand"), "01 03 00 00 00 01 84 0A ")
        self.assertEqual(app.get("txtState"), reply_text(measurement_reply(3000)))
        self.assertEqual(app.get("txtValue_0"), "30.00")
        self.assertEqual(app.get("txtValue_1"), "45.50")

    def test_a_request_the_sensor_ignores_leaves_the_light_yellow(self):
        app = self.app
        self.query()
        self.sim.command("set temp 30")
        app.set("txtStationID", "9")  # no sensor at address 9
        self.assertFalse(app.click("comDoOnce"))
        harness.wait_for(lambda: len(self.sim.events("rx")) == 2, what="the second request")
        head = bytes.fromhex("09 03 00 00 00 02")
        self.assertEqual(app.get("txtCommand"), request_text(head + crc16(head)))
        self.assertEqual(app.get("txtState"), "")
        self.assertEqual(app.light(), "yellow")
        self.assertEqual(app.get("txtValue_0"), "25.62")
        self.assertEqual(len(self.sim.events("tx")), 1)


if __name__ == "__main__":
    harness.main("HYGROBENCH_SIM")

"""Address read and change, and calibration writes, on the simulated sensor."""

import harness
from harness import Rig, crc16, wait_for


def frame(head):
    """The request with its CRC, as the simulator logs it."""
    data = bytes.fromhex(head)
    return (data + crc16(data)).hex(" ").upper()


class DeviceTest(Rig):
    SIM_ARGS = ("--no-drift", "--address", "7", "--temp", "25.62", "--hum", "45.5")

    def send(self, button):
        """Clicks a configuration button and waits for the sensor's echo to be shown."""
        answers = len(self.sim.events("tx"))
        self.assertFalse(self.app.click(button), self.app.message())
        self.assertEqual(self.app.light(), "green")
        wait_for(lambda: len(self.sim.events("tx")) > answers, what=f"the answer to {button}")
        self.app.wait_text("txtState", " " + self.sim.events("tx")[-1]["hex"])
        return self.sim.events("rx")[-1]["hex"]

    def test_read_then_change_the_address(self):
        app = self.app
        self.assertEqual(self.send("cmdReadAdd"), "FA 25 02 00 00 01 99 FE")
        self.assertEqual(app.get("txtCommand"), "FA 25 02 00 00 01 99 FE ")
        self.assertEqual((app.get("txtSetID_0"), app.get("txtStationID")), ("7", "7"))

        # The read filled in the measurement address: the next query reaches the sensor.
        self.query()
        self.assertEqual(app.get("txtValue_0"), "25.62")

        app.set("txtSetID_1", "12")
        self.assertEqual(self.send("cmdChangeID"), frame("07 06 0B 00 00 0C"))
        # The echo comes from the old address.
        self.assertEqual((app.get("txtSetID_0"), app.get("txtStationID")), ("7", "7"))
        self.assertEqual(self.sim.command("stats")["address"], 12)

        self.send("cmdReadAdd")
        self.assertEqual((app.get("txtSetID_0"), app.get("txtStationID")), ("12", "12"))
        self.sim.command("set temp 19.25")
        self.query()
        self.assertEqual(app.get("txtCommand"), frame("0C 03 00 00 00 02") + " ")
        self.assertEqual(app.get("txtValue_0"), "19.25")

    def test_calibration_changes_the_served_readings(self):
        # (button, value typed, request, shown temperature, shown humidity)
        cases = [
            ("cmdSet_0", "-80", "FA 06 0A 00 FF B0 DF DD", "24.82", "45.50"),
            ("cmdSet_1", "200", "FA 06 0A 02 00 C8 3F CF", "24.82", "47.50"),
            ("cmdSet_0", "12.5", frame("FA 06 0A 00 00 0C"), "25.74", "47.50"),
            ("cmdSet_1", "-1000", "FA 06 0A 02 FC 18 7F 53", "25.74", "35.50"),
        ]
        app = self.app
        for button, value, request, temp, hum in cases:
            with self.subTest(button=button, value=value):
                app.set("txtsetValue_" + button[-1], value)
                self.assertEqual(self.send(button), request)
                self.assertEqual(app.get("txtCommand"), request + " ")
                # The echo names the sensor's own address, which the query then uses.
                self.assertEqual(app.get("txtStationID"), "7")
                self.query()
                self.assertEqual((app.get("txtValue_0"), app.get("txtValue_1")), (temp, hum))


if __name__ == "__main__":
    harness.main("HYGROBENCH_SIM")

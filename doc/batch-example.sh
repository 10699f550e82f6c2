#!/bin/sh
# Commissions the sensor plugged in at PORT, alone on the line, at RATE baud:
# gives it the bus address ADDRESS (refused when another sensor answers
# there), writes its temperature and humidity calibration (in °C and %RH) to
# it alone, and checks that it then answers a reading at its new address.
# Prints the calibration's readings before and after, and the reading; the
# exit status is hygrobench-cli's.
#
#   doc/batch-example.sh PORT RATE ADDRESS TEMP_CAL HUM_CAL
#   doc/batch-example.sh /dev/ttyUSB0 9600 12 -0.8 2
#
# Run it once per sensor, e.g. from a loop that waits for the next one.

set -u
cli=${HYGROBENCH_CLI:-hygrobench-cli}

if [ $# -ne 5 ]; then
    echo "usage: $0 PORT RATE ADDRESS TEMP_CAL HUM_CAL" >&2
    exit 2
fi
port=$1 rate=$2 address=$3 temp_cal=$4 hum_cal=$5

# Says what a failed step means on the line, and ends with its status.
fail() {
    case $1 in
    2) echo "$step: refused (see the message above)" >&2 ;;
    3) echo "$step: $port cannot be opened, or it was lost" >&2 ;;
    4) echo "$step: no answer: is the sensor plugged in and powered, at $rate baud?" >&2 ;;
    5) echo "$step: a garbled or refused answer: several sensors answered, or check the wiring" >&2 ;;
    6) echo "$step: the sensor reports a fault (error reading): replace it" >&2 ;;
    7) echo "$step: the sensor did not take the value it was sent" >&2 ;;
    9) echo "$step: the results could not be written" >&2 ;;
    10) echo "$step: several sensors answered: the write may have reached more than one" >&2 ;;
    *) echo "$step: failed ($1)" >&2 ;;
    esac
    exit "$1"
}

step="address read"
current=$("$cli" address --port "$port" --rate "$rate") || fail $?

if [ "$current" != "$address" ]; then
    # The new address is asked first; the sensor's echo is checked, and it
    # is read at its new address.
    step="address change $current -> $address"
    "$cli" set-address --port "$port" --rate "$rate" --from "$current" --to "$address" || fail $?
fi

step="calibration"
"$cli" calibrate --port "$port" --rate "$rate" --addr "$address" --temp "$temp_cal" --hum "$hum_cal" || fail $?

step="reading at address $address"
reading=$("$cli" read --port "$port" --rate "$rate" --addr "$address") || fail $?
echo "sensor $address: $reading"

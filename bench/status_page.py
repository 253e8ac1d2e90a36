#!/usr/bin/env python3
"""Writes a controller's status page to standard output: a few system fields,
then a list of ports, each an object of about twenty fields, one port to a
line as the devices write it. The same arguments give the same page.

    status_page.py [PORTS]    (default 6, about 3 KB)
"""
import random
import sys

DEVICES = ["GS", "FX", "CC", "FNDC"]
MODES = ["AC USE", "DROP", "NO GR", "Charging", "Inverting"]


def port_text(number, rng):
    fields = [
        ("Port", str(number)),
        ("Dev", '"%s"' % rng.choice(DEVICES)),
        ("Type", '"60Hz"'),
        ("Inv_I", str(rng.randrange(40))),
        ("Chg_I", str(rng.randrange(60))),
        # Never 0 in the first port, so that the four lines show real values.
        ("Buy_I", str(1 + rng.randrange(29))),
        ("Sell_I", str(1 + rng.randrange(29))),
        ("VAC1_in", str(200 + rng.randrange(60))),
        ("VAC2_in", str(rng.randrange(2) * 240)),
        ("VAC_out", str(200 + rng.randrange(60))),
        ("AC_Input", '"%s"' % rng.choice(["Grid", "Gen"])),
        ("Batt_V", "%.1f" % (44 + rng.randrange(160) / 10.0)),
        ("Out_kWh", "%.1f" % (rng.randrange(100000) / 10.0)),
        ("In_kWh", "%.1f" % (rng.randrange(100000) / 10.0)),
        ("Buy_kW", "%.3f" % (rng.randrange(8000) / 1000.0)),
        ("Sell_kW", "%.3f" % (rng.randrange(8000) / 1000.0)),
        ("Mode_text", '"%s since %d:%d"' % (rng.choice(MODES), rng.randrange(24),
                                            10 + rng.randrange(50))),
        ("AC_mode", '"%s"' % rng.choice(MODES)),
        ("INV_mode", '"%s"' % rng.choice(MODES)),
        ("Warn", '["none"]'),
        ("Error", '["none"]'),
        ("AUX", '"disabled"'),
        ("Batt_temp", '"###"'),
        ("Firmware", '"001.005.030"'),
        ("Serial", '"%d"' % (100000000 + rng.randrange(900000000))),
    ]
    return "{ " + ", ".join('"%s": %s' % field for field in fields) + " }"


def main():
    ports = int(sys.argv[1]) if len(sys.argv) > 1 else 6
    rng = random.Random(20170125)
    page = ('{"devstatus": {\r\n"Gateway_Type": "Hub",\r\n"Name": "50956",\r\n'
            '"Poll_time": 1485345078,\r\n"Sys_Batt_V": 51.2,\r\n"ports": [\r\n')
    page += ",\r\n".join(port_text(n, rng) for n in range(1, ports + 1))
    page += "\r\n]}}\r\n"
    sys.stdout.write(page)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""One poll in Python, for the poll benchmark: fetches the status page with
urllib, reads it with json and writes the four lines as ohmlet does (each
value from the first port whose field gives a non-empty text, else 0).

    poll.py HOST FIELD1 FIELD2 UPTIME NAME
"""
import json
import sys
import urllib.request


def main():
    host, name1, name2, uptime, device = sys.argv[1:6]
    url = "http://%s/Dev_status.cgi?Port=0" % host
    with urllib.request.urlopen(url, timeout=2) as reply:
        page = json.loads(reply.read())
    ports = page["devstatus"]["ports"]

    def value(name):
        for port in ports:
            text = port.get(name)
            if text not in (None, ""):
                return str(text)
        return "0"

    sys.stdout.write("%s\r\n%s\r\n%s\r\n%s\r\n" % (value(name1), value(name2), uptime, device))


if __name__ == "__main__":
    main()

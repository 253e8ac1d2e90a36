#!/usr/bin/env python3
"""Writes two status pages of at most BYTES bytes each into FOLDER, the most
tree and samples per byte a page can carry: dense.json, one port with one
long array of one-digit numbers, and many-keys.json, one port with as many
short numeric members as fit ("k1f":5).

    bench/dense_pages.py BYTES FOLDER
"""
import sys


def main():
    limit, folder = int(sys.argv[1]), sys.argv[2]
    head = '{"devstatus":{"Gateway_Type":"bench","ports":[{"Port":1,"Dev":"CC",'
    tail = "}]}}"
    room = limit - len(head) - len(tail)
    count = (room - len('"values":[]')) // 2
    dense = head + '"values":[' + ",".join(str(i % 10) for i in range(count)) + "]" + tail
    members = []
    size = 0
    while True:
        member = '"k%x":%d' % (len(members), len(members) % 10)
        if size + len(member) + 1 > room:
            break
        members.append(member)
        size += len(member) + 1
    many = head + ",".join(members) + tail
    for name, page in (("dense", dense), ("many-keys", many)):
        assert len(page) <= limit, name
        with open(f"{folder}/{name}.json", "w") as out:
            out.write(page)
    print(f"pages: dense {len(dense)} bytes ({count} numbers), "
          f"many-keys {len(many)} bytes ({len(members)} members)")


main()

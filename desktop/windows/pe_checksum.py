#!/usr/bin/env python3
"""Writes the PE checksum of a Windows executable into its optional header, in place:

    pe_checksum.py <file.exe>

The linker and makensis leave it 0 or stale; Windows checks it for drivers and some tools
and scanners report a wrong one. It is computed as Windows's own MapFileAndCheckSum does
(16-bit one's-complement sum of the whole file, the field itself counted as 0, plus the
file's length), so it must run after the last change to the file and before its signing
(the signature is appended and osslsigncode then sets the checksum again itself).
"""

import struct
import sys
from pathlib import Path


def checksum_offset(data):
    if data[:2] != b"MZ":
        raise ValueError("not an MZ executable")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE header")
    # Signature (4) + file header (20), then the optional header, whose CheckSum is at 64
    # in both PE32 and PE32+.
    return pe + 4 + 20 + 64


def pe_checksum(data, offset):
    total = 0
    padded = data + b"\0" * (len(data) % 2)
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
    # The field itself counts as zero.
    for (word,) in struct.iter_unpack("<H", data[offset:offset + 4]):
        total -= word
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pe_checksum.py <file.exe>")
    path = Path(sys.argv[1])
    data = bytearray(path.read_bytes())
    try:
        offset = checksum_offset(data)
    except ValueError as error:
        sys.exit(f"pe_checksum.py: {path}: {error}")
    struct.pack_into("<I", data, offset, pe_checksum(bytes(data), offset))
    path.write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())

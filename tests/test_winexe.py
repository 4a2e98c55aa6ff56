"""A Windows program (draxum.exe, draxum.scr) as Explorer sees it: its
icon resources are the images of packaging/icons/draxum.ico, one group of
them all; its version information names the program's version and its
file; and it is stripped (no COFF symbol table left).

    test_winexe.py DRAXUM.EXE DRAXUM.ICO VERSION
"""

import os
import struct
import sys
import unittest

EXE = ICO = VERSION = None
RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16


class PE:
    """A PE file's COFF header and its resources by type."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise AssertionError("not a PE file")
        (_, nsections, _, self.symtab, self.nsymbols, optsize, _) = \
            struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from("<H", data, opt)[0]
        directories = opt + (112 if magic == 0x20B else 96)
        rsrcrva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
        self.sections = []
        for i in range(nsections):
            at = opt + optsize + 40 * i
            size, rva, rawsize, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((rva, max(size, rawsize), raw))
        self.rsrc = self.offset(rsrcrva)
        self.resources = {}
        for kind, kindentry in self.entries(0):
            for name, nameentry in self.entries(kindentry):
                for _, leaf in self.entries(nameentry):
                    rva, size = struct.unpack_from("<II", data, self.rsrc + leaf)
                    at = self.offset(rva)
                    self.resources.setdefault(kind, []).append((name, data[at:at + size]))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise AssertionError(f"RVA {rva:#x} in no section")

    def entries(self, directory):
        named, ids = struct.unpack_from("<HH", self.data, self.rsrc + directory + 12)
        for i in range(named + ids):
            name, to = struct.unpack_from("<II", self.data, self.rsrc + directory + 16 + 8 * i)
            yield name, to & 0x7FFFFFFF


def icoimages(data):
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    if kind != 1:
        raise AssertionError("not an icon file")
    images = []
    for i in range(count):
        size, at = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        images.append(data[at:at + size])
    return images


class WindowsProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(EXE, "rb") as f:
            cls.pe = PE(f.read())
        with open(ICO, "rb") as f:
            cls.images = icoimages(f.read())

    def test_icon_is_ours_at_every_size(self):
        icons = [data for _, data in self.pe.resources.get(RT_ICON, [])]
        self.assertEqual(sorted(icons), sorted(self.images))
        groups = self.pe.resources.get(RT_GROUP_ICON, [])
        self.assertEqual(len(groups), 1)
        self.assertEqual(struct.unpack_from("<HHH", groups[0][1], 0), (0, 1, len(self.images)))

    def test_version_information(self):
        versions = self.pe.resources.get(RT_VERSION, [])
        self.assertEqual(len(versions), 1)
        block = versions[0][1]
        for key, value in (("FileVersion", VERSION), ("ProductVersion", VERSION),
                           ("ProductName", "DRAXUM"),
                           ("OriginalFilename", os.path.basename(EXE))):
            with self.subTest(key):
                self.assertIn(key.encode("utf-16-le"), block)
                self.assertIn(("\0" + value + "\0").encode("utf-16-le"), block)
        # The fixed part: the signature, then the file version as numbers.
        fixed = block.index(struct.pack("<I", 0xFEEF04BD))
        ms, ls = struct.unpack_from("<II", block, fixed + 8)
        major, minor, patch = (int(n) for n in VERSION.split("."))
        self.assertEqual((ms >> 16, ms & 0xFFFF, ls >> 16), (major, minor, patch))

    def test_stripped(self):
        self.assertEqual((self.pe.symtab, self.pe.nsymbols), (0, 0))


if __name__ == "__main__":
    EXE, ICO, VERSION = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(verbosity=2)

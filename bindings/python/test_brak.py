"""The ctypes module over libbrak: python3 test_brak.py [path to libbrak.so.0]. The module is the brak that
Python finds first (beside this file, or an installed copy when this file is run from elsewhere); with no
path it loads libbrak.so.0 by its soname."""

import sys
import unittest

import brak


class BrakTest(unittest.TestCase):
    def test_round_trip_from_any_three_of_five(self):
        secret = b"a key of more than thirty-two bytes, \xff\x00 and binary"
        lines = brak.split(secret, 3, 5)
        self.assertEqual(len(lines), 5)
        self.assertEqual(brak.combine([lines[4], lines[1], lines[2]]), secret)
        self.assertEqual(brak.combine("\n  " + lines[0] + "\n\n" + lines[3] + "\r\n" + lines[2]), secret)

    def test_the_same_fill_gives_the_same_lines(self):
        def stream():
            state = [1]

            def fill(size):
                out = bytearray()
                for _ in range(size):
                    state[0] = (state[0] * 6364136223846793005 + 1442695040888963407) % 2**64
                    out.append(state[0] >> 56)
                return bytes(out)
            return fill
        self.assertEqual(brak.split(b"abc", 2, 3, fill=stream()), brak.split(b"abc", 2, 3, fill=stream()))

    def test_refusals_carry_status_and_message(self):
        with self.assertRaises(brak.Error) as refused:
            brak.split(b"abc", 3, 2)
        self.assertEqual((refused.exception.status, refused.exception.message), (brak.BRAK_EINVAL, "3 can't exceed 2"))
        with self.assertRaises(brak.Error) as refused:
            brak.combine(["not a share line"])
        self.assertEqual((refused.exception.status, refused.exception.message), (brak.BRAK_EINVAL, "invalid share"))

        with self.assertRaises(brak.Error) as refused:
            brak.split(b"abc", 2, 2, fill=lambda size: bytes(size - 1))
        self.assertEqual(refused.exception.status, brak.BRAK_ERANDOM)

    def test_the_exception_of_a_fill_reaches_the_caller(self):
        class NoEntropy(Exception):
            pass
        calls = []

        def broken(size):
            calls.append(size)
            if len(calls) > 1:
                raise NoEntropy("no entropy")
            return bytes(range(size))
        for _ in range(3):  # the library is left sound: the next calls fail the same way
            calls.clear()
            with self.assertRaises(NoEntropy) as raised:
                brak.split(b"k" * 2000, 3, 5, fill=broken)
            self.assertEqual(str(raised.exception), "no entropy")
        self.assertEqual(brak.combine(brak.split(b"abc", 2, 2)[:2]), b"abc")

    def test_checked_combine_names_the_lines_left_out(self):
        secret = b"a key of more than thirty-two bytes, \xff\x00 and binary"
        other = "115792089237316195423570985008687907853269984665640564039457584007913129640233"

        def spoiled(line):
            at = 44 + 9
            return line[:at] + ("B" if line[at] == "A" else "A") + line[at + 1:]
        seven = brak.split(secret, 3, 7)
        bad = list(seven)
        bad[1] = spoiled(bad[1])
        bad[5] = "not a share"
        odd = brak.split(secret, 3, 5, prime=other)
        odd[0] = spoiled(odd[0])
        too_many = "shares disagree: too many of them are wrong to tell which"
        rows = [
            ("every line fits", seven, 3, None, (secret, [])),
            ("one wrong, one unreadable", bad, 3, None, (secret, [2, 6])),
            ("another prime", odd, 3, other, (secret, [1])),
            ("as text", "\n".join(bad) + "\n", 3, None, (secret, [2, 6])),
            ("too many", bad[:4], 3, None, (brak.BRAK_EINVAL, too_many)),
            ("too few", seven[:2], 3, None, (brak.BRAK_EINVAL, "need at least 3 shares, got 2")),
            ("threshold 0", seven, 0, None, (brak.BRAK_EINVAL, "threshold must be at least 1")),
            ("a line twice", seven + seven[:1], 3, None, (brak.BRAK_EINVAL, "math.big: No multiplicative inverse")),
        ]
        for name, lines, threshold, prime, expected in rows:
            with self.subTest(name):
                try:
                    got = brak.combine_checked(lines, threshold, prime=prime)
                except brak.Error as refused:
                    got = (refused.status, refused.message)
                self.assertEqual(got, expected)
        self.assertEqual(brak.combine(bad, threshold=3), secret)
        with self.assertRaises(brak.Error) as refused:
            brak.combine(bad[:4], threshold=3)
        self.assertEqual(refused.exception.message, too_many)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        brak.load(sys.argv.pop(1))
    unittest.main()

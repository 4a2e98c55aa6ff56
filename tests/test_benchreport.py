"""make bench's arithmetic and its table: the median and range of runs, the
targets' met and missed at and around their limits, the row that puts a
figure beside its target, and the report that holds every row.

    test_benchreport.py [SOURCEDIR]
"""

import os
import sys
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
sys.path.insert(0, os.path.join(SOURCE, "bench"))
import measure  # noqa: E402
import report  # noqa: E402


class Statistics(unittest.TestCase):
    def test_median_and_range(self):
        cases = [
            ([7], 7, (7, 7)),
            ([3, 1, 2], 2, (1, 3)),
            ([4, 1, 3, 2], 2.5, (1, 4)),  # even: between the middle two
            ([5, 5, 5, 5], 5, (5, 5)),
            ([-2.5, 10, 0], 0, (-2.5, 10)),
            ([0.3, 0.1, 0.2, 100], 0.25, (0.1, 100)),  # one slow run moves the range only
            ((x for x in (9, 8, 1)), 8, None),  # any iterable, taken once
        ]
        for values, median, span in cases:
            with self.subTest(values=values):
                self.assertEqual(measure.median(values), median)
        for values, _, span in cases:
            if span is not None:
                with self.subTest(values=values):
                    self.assertEqual(measure.valuerange(values), span)

    def test_no_runs_is_an_error(self):
        for f in (measure.median, measure.valuerange, measure.spread):
            with self.subTest(f=f.__name__), self.assertRaises(ValueError):
                f([])

    def test_spread(self):
        cases = [
            ([1.0, 9.0, 2.0], "{:.1f}", "2.0 (median of 3, 1.0 to 9.0)"),
            ([64.011, 64.067, 64.03], "{:.3f}", "64.030 (median of 3, 64.011 to 64.067)"),
            ([10, 20], "{:.0f}", "15 (median of 2, 10 to 20)"),
            ([0.5], "{:.2f}", "0.50 (median of 1, 0.50 to 0.50)"),
        ]
        for values, fmt, want in cases:
            with self.subTest(values=values):
                self.assertEqual(measure.spread(values, fmt), want)

    def test_repeat_runs_the_measurement_each_time(self):
        calls = []
        self.assertEqual(measure.repeat(3, lambda: calls.append(1) or len(calls)), [1, 2, 3])
        self.assertEqual(measure.repeat(0, lambda: 1 / 0), [])


class Targets(unittest.TestCase):
    def test_met_and_missed(self):
        cases = [
            (measure.atmost(20), 20, True),
            (measure.atmost(20), 20.01, False),
            (measure.atmost(20), -1, True),
            (measure.below(30), 29.99, True),
            (measure.below(30), 30, False),
            (measure.atleast(0.97), 0.97, True),
            (measure.atleast(0.97), 0.9699, False),
            (measure.above(1000), 1000, False),
            (measure.above(1000), 1000.5, True),
            (measure.between(64, 64.5), 64, True),
            (measure.between(64, 64.5), 64.5, True),
            (measure.between(64, 64.5), 63.99, False),
            (measure.between(64, 64.5), 64.51, False),
            (measure.equal(0), 0, True),
            (measure.equal(0), 1, False),
            (measure.equal(4), 3, False),
            (measure.target("both", lambda v: v[0] <= 20 and v[1] <= 300), (20, 300), True),
            (measure.target("both", lambda v: v[0] <= 20 and v[1] <= 300), (20, 301), False),
        ]
        for want, value, ok in cases:
            with self.subTest(target=want.text, value=value):
                self.assertIs(measure.met(want, value), ok)

    def test_no_target_is_neither(self):
        self.assertIsNone(measure.met(None, 12345))
        self.assertEqual(measure.verdict(None), "")

    def test_texts(self):
        cases = [
            (measure.atmost(20), "<= 20"),
            (measure.atmost(0.5), "<= 0.5"),
            (measure.below(30, "< 30 MB"), "< 30 MB"),
            (measure.atleast(0.97), ">= 0.97"),
            (measure.above(1000), "> 1000"),
            (measure.between(1, 1.5), "1 to 1.5"),
            (measure.equal(4), "4"),
        ]
        for want, text in cases:
            with self.subTest(text=text):
                self.assertEqual(want.text, text)


class Rows(unittest.TestCase):
    def test_row_beside_its_target(self):
        cases = [
            (("Raster", "1.00x", measure.atmost(2, "<= 2x"), 1.0),
             "| Raster | 1.00x | <= 2x | met |"),
            (("Raster", "2.10x", measure.atmost(2, "<= 2x"), 2.1),
             "| Raster | 2.10x | <= 2x | **missed** |"),
            (("Start-up", "68 ms", None, None), "| Start-up | 68 ms |  |  |"),
            (("a | b", "1\n2", None, None), "| a \\| b | 1 2 |  |  |"),  # the table survives
        ]
        for args, line in cases:
            with self.subTest(line=line):
                self.assertEqual(measure.rowline(measure.row(*args)), line)

    def test_report_holds_every_row_and_the_missed(self):
        first = measure.section("one", "First")
        measure.addrow(first, "fast", "1 ms", measure.atmost(5), 1)
        measure.addrow(first, "slow", "9 ms", measure.atmost(5), 9)
        second = measure.section("two", "Second")
        measure.addrow(second, "plain", "3")
        measure.addnote(second, "| a program's | own table |\n")
        m = report.machine()
        text = report.render(m, [first, second])
        lines = text.splitlines()
        order = [lines.index(x) for x in (
            "## First", "| fast | 1 ms | <= 5 | met |", "| slow | 9 ms | <= 5 | **missed** |",
            "## Second", "| plain | 3 |  |  |", "| a program's | own table |",
            "## Missed in this run", "- slow (target <= 5)")]
        self.assertEqual(order, sorted(order))
        self.assertIn("- Targets: 1 met, 1 missed", lines)
        self.assertIn(f"- Machine: {m.cpu}, {os.cpu_count()} cores, {m.memory}, {m.kernel}",
                      lines)
        self.assertTrue(any(x.startswith("- Load (1, 5 and 15 minutes): ") for x in lines))
        self.assertEqual([r.what for r in measure.missed([first, second])], ["slow"])


if __name__ == "__main__":
    unittest.main()

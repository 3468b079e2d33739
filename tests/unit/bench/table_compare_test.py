#!/usr/bin/env python3
"""The arithmetic and matching of scripts/bench.sh --compare."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "bench"))
from table_compare import change, compare  # noqa: E402


def table(*rows, taken="t"):
    return {"taken": taken, "polls": 3,
            "rows": [{"figure": f, "service": s, "baseline": b, "verdict": v} for f, s, b, v in rows]}


class ChangeTest(unittest.TestCase):
    def test_change_of_one_figure(self):
        cases = [  # before, after, text
            (100.0, 112.5, "+12.5 %"),
            (200, 150, "-25.0 %"),
            (-4.0, -2.0, "+50.0 %"),  # a growth figure may be negative
            (3.5, 3.5, "="),
            (0, 1.5, "+1.5"),  # no percentage of nothing
            ("a.dll b.dll", "a.dll", "a.dll b.dll -> a.dll"),
            ("a.dll", "a.dll", "="),
            (5.0, "-", "5.0 -> -"),
        ]
        for before, after, text in cases:
            with self.subTest(before=before, after=after):
                self.assertEqual(change(before, after), text)


class CompareTest(unittest.TestCase):
    def test_every_figure_is_matched_by_name_in_the_later_order(self):
        earlier = table(("tick (us)", 20.0, 10.0, "MISSED"), ("poll (us)", 400.0, 100.0, "MISSED"),
                        ("old figure", 1.0, 1.0, "-"))
        later = table(("poll (us)", 300.0, 100.0, "met"), ("tick (us)", 20.0, 12.0, "MISSED"),
                      ("new figure", 2.0, 1.0, "-"))
        body = compare(earlier, later)[5:]
        self.assertEqual(body, [
            "| poll (us) | 400.0 | 300.0 | -25.0 % | = | MISSED -> met |",
            "| tick (us) | 20.0 | 20.0 | = | +20.0 % | MISSED |",
            "| new figure | (new) | 2.0 | - | - | - |",
            "| old figure | 1.0 | (gone) | - | - | - |",
        ])


if __name__ == "__main__":
    unittest.main()

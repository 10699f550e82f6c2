"""The manual pages of doc/ read as man shows them, in the C locale (ASCII,
as for a user made by useradd) and in a UTF-8 locale: troff warns of
nothing (every warning on), no quotes are left empty, the C locale's text is
ASCII, and in UTF-8 each Chinese text of the window is followed by its
English gloss in parentheses.

CTest gives HB_MAN_PAGES (comma-separated paths). Exits 77 (skipped)
without man."""

import os
import re
import shutil
import subprocess
import sys
import unittest

SKIP = 77
LOCALES = ["C", "C.UTF-8"]
EMPTY_QUOTES = re.compile(r'"\s*"|\u201c\s*\u201d|\u2018\s*\u2019')
CHINESE_QUOTED = re.compile(r"\u201c([^\u201d]*[\u3000-\u9fff\uff00-\uffef][^\u201d]*)\u201d\s*(.?)")


def render(page, locale):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "LANG", "MAN"))}
    env.update(LC_ALL=locale, MANWIDTH="80")
    return subprocess.run(["man", "--warnings=all", "-l", page], env=env, capture_output=True, timeout=60)


class ManPages(unittest.TestCase):
    def test_each_page_in_each_locale(self):
        for page in os.environ["HB_MAN_PAGES"].split(","):
            for locale in LOCALES:
                with self.subTest(page=os.path.basename(page), locale=locale):
                    shown = render(page, locale)
                    self.assertEqual((shown.returncode, shown.stderr.decode(errors="replace")), (0, ""))
                    text = shown.stdout.decode("utf-8")
                    self.assertGreater(len(text), 1000)
                    self.assertEqual(EMPTY_QUOTES.findall(text), [])
                    if locale == "C":
                        self.assertEqual(re.findall(r"[^\x00-\x7f]", text), [])
                    for chinese, after in CHINESE_QUOTED.findall(text):
                        self.assertEqual(after, "(", f"{chinese} has no English gloss")


if __name__ == "__main__":
    if not shutil.which("man"):
        print("SKIP: man is not installed")
        sys.exit(SKIP)
    unittest.main(verbosity=2)

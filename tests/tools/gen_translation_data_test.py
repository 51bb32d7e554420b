#!/usr/bin/env python3
"""The build's check of the language texts (tools/gen_translation_data.py): which texts it takes
and which it refuses before they reach the program's resources."""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
GENERATOR = os.path.join(ROOT, "tools", "gen_translation_data.py")
CONSTANTS = os.path.join(ROOT, "src", "lang", "english_constants.json")
FORM_MAP = os.path.join(ROOT, "src", "lang", "main_translation_map.json")

BODY = "[Main]\r\n00000049=&Zur\u00fcck\r\n[$CONSTANTS]\r\nYes=&Ja\r\n"
HEADER = "SourceLANGID=1033\r\nLANGID=1031\r\nGenerator=kit 1.0\r\n"


def utf16(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


class LanguageTextCheck(unittest.TestCase):
    def generate(self, data):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "LNG_TEST.lng")
            with open(path, "wb") as f:
                f.write(data)
            return subprocess.run(
                [sys.executable, GENERATOR, "--constants", CONSTANTS, "--map", FORM_MAP,
                 "--cpp", os.path.join(folder, "out.cpp"), path],
                capture_output=True, text=True)

    def test_texts_taken(self):
        for what, data in [
            ("one mark and the usual header", utf16(HEADER + BODY)),
            ("every header name the tool writes",
             utf16(HEADER + "LastModified=2026-12-15 12:00:00\r\nAuthor=A. B.\r\n"
                   "TargetApplication=Install\r\n" + BODY)),
            ("no header", utf16(BODY)),
            ("comments and blank lines in the header", utf16("; note\r\n\r\n" + HEADER + BODY)),
        ]:
            with self.subTest(what):
                result = self.generate(data)
                self.assertEqual(result.returncode, 0, result.stderr)

    def test_texts_refused(self):
        for what, data, message in [
            # A UTF-8 file with its own mark, converted to UTF-16LE with a mark at checkout.
            ("two marks", utf16("\ufeff" + HEADER + BODY), "a second byte-order mark"),
            # The same without header: the first section's line is no section.
            ("two marks before the first section", utf16("\ufeff" + BODY), "not a header name"),
            ("a header name the tool never writes", utf16("Langid2=1031\r\n" + BODY),
             "'Langid2' is not a header name"),
            ("no mark", (HEADER + BODY).encode("utf-8"), "not UTF-16LE with a byte-order mark"),
        ]:
            with self.subTest(what):
                result = self.generate(data)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()

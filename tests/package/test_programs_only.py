"""A build configured with HYGROBENCH_PROGRAMS_ONLY (scripts/package.sh)
holds only what an installation does: the programs, the libraries of src/
they are made of and the installed files, not the simulated sensor, the
benchmarks or the tests. Its targets are read from CMake's file API after a
configure in a fresh folder; nothing is built.

CTest gives HB_CMAKE, HB_SOURCE_DIR, HB_SRC_TARGETS (comma-separated: the
targets of src/ in this build) and HB_LEFT_OUT (comma-separated targets of
this build that the package does not ship)."""

import glob
import json
import os
import subprocess
import tempfile
import unittest


class ProgramsOnly(unittest.TestCase):
    def test_only_the_programs_are_built(self):
        with tempfile.TemporaryDirectory() as build:
            query = os.path.join(build, ".cmake", "api", "v1", "query")
            os.makedirs(query)
            open(os.path.join(query, "codemodel-v2"), "w").close()
            subprocess.run([os.environ["HB_CMAKE"], "-S", os.environ["HB_SOURCE_DIR"], "-B", build,
                            "-DCMAKE_BUILD_TYPE=Release", "-DHYGROBENCH_PROGRAMS_ONLY=ON", "-DBUILD_TESTING=OFF"],
                           check=True, capture_output=True)
            [index] = glob.glob(os.path.join(build, ".cmake", "api", "v1", "reply", "codemodel-v2-*.json"))
            with open(index) as f:
                model = json.load(f)
            names = {t["name"] for t in model["configurations"][0]["targets"]}
        shipped = set(os.environ["HB_SRC_TARGETS"].split(","))
        # Qt's moc steps of each target are targets of their own.
        targets = {n for n in names if not (n.endswith("_autogen") and n[:-len("_autogen")] in names)}
        self.assertTrue({"hygrobench", "hygrobench-cli"} <= targets, targets)
        self.assertEqual(targets & set(os.environ["HB_LEFT_OUT"].split(",")), set())
        self.assertEqual(targets - shipped - {"hygrobench_docs"}, set())


if __name__ == "__main__":
    unittest.main(verbosity=2)

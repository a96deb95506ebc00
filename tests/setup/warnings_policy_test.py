"""CI's warnings policy: a configure with CI=true in the environment builds with
warnings as errors, even in a build folder that an earlier configure without
CI left with them off."""

import argparse
import json
import os
import subprocess
import tempfile
import unittest

from script_main import run_tests

ARGS = None


def configure(build, ci):
    env = {k: v for k, v in os.environ.items() if k != "CI"}
    if ci is not None:
        env["CI"] = ci
    subprocess.run(["cmake", "-S", ARGS.source, "-B", build, "-G", "Ninja", "-DBUILD_TESTING=OFF",
                    "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
                   env=env, check=True, capture_output=True)
    with open(os.path.join(build, "compile_commands.json")) as commands:
        return [entry["command"] for entry in json.load(commands)]


class WarningsPolicy(unittest.TestCase):
    def test_ci_makes_warnings_errors_whatever_the_cache_holds(self):
        with tempfile.TemporaryDirectory() as build:
            for ci, errors in ((None, False), ("true", True), (None, False), ("false", False)):
                with self.subTest(ci=ci):
                    commands = configure(build, ci)
                    self.assertTrue(commands)
                    self.assertEqual({"-Werror" in command.split() for command in commands},
                                     {errors})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the repository")
    run_tests(parser)


if __name__ == "__main__":
    main()

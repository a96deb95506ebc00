"""The script tests' one main: the script's own options, then its unittest
cases, and an exit status that says whether all passed. Importing it, first
of a script's own modules, keeps Python from writing bytecode into the tree
(CTest's runs also pass -B)."""

import sys
import unittest

sys.dont_write_bytecode = True


def run_tests(parser, suite=None):
    """Parses the command line with `parser` into the calling script's ARGS,
    leaves what it does not know to unittest, and runs the script's test cases:
    all of them, or the TestCase classes that `suite(ARGS)` names (one name or
    a list)."""
    script = sys.modules["__main__"]
    script.ARGS, rest = parser.parse_known_args()
    default = suite(script.ARGS) if suite else None
    unittest.main(module=script, defaultTest=default, argv=[sys.argv[0]] + rest, verbosity=2)

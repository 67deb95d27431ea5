"""Runs pytest on the files given, for CTest; exits 77 (skipped) when pytest
is not installed (Debian: python3-pytest), or when every test of the files
was skipped (a module that needs a missing package skips as a whole), so
that CTest reports the test as skipped, not passed."""
import sys

try:
    import pytest
except ImportError:
    print("pytest is not installed (Debian package python3-pytest): skipped")
    sys.exit(77)


class _Outcomes:
    def __init__(self):
        self.ran = 0
        self.skipped = 0

    def pytest_runtest_logreport(self, report):
        if report.when == "call" and not report.skipped:
            self.ran += 1
        elif report.skipped:
            self.skipped += 1

    def pytest_collectreport(self, report):
        if report.skipped:
            self.skipped += 1


def main():
    outcomes = _Outcomes()
    status = pytest.main(["-q", "-rs", "-p", "no:cacheprovider", *sys.argv[1:]],
                         plugins=[outcomes])
    if status in (0, 5) and outcomes.ran == 0 and outcomes.skipped > 0:
        return 77
    return status


# Guarded: a test that starts worker processes by spawning (a local Dask
# cluster) has each of them import this file again as their main module.
if __name__ == "__main__":
    sys.exit(main())

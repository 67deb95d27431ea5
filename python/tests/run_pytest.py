"""Runs pytest on the files given, for CTest; exits 77 (skipped) when pytest
is not installed (Debian: python3-pytest)."""
import sys

try:
    import pytest
except ImportError:
    print("pytest is not installed (Debian package python3-pytest): skipped")
    sys.exit(77)

sys.exit(pytest.main(["-q", "-rs", "-p", "no:cacheprovider", *sys.argv[1:]]))

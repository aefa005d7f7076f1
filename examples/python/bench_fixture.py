"""pytest plugin: the `bench` fixture, a running `fee-bench serve` in a temporary directory.

Load it early, with `-p bench_fixture` (on the command line, or in a pytest.ini's addopts) and
examples/python on PYTHONPATH, so that its options are known before pytest reads the command
line and work in any order. A conftest.py's `pytest_plugins = ["bench_fixture"]` is read later:
it serves only when the test paths come before an option given as two words
(`--fee-bench PATH`). The repository's own conftest.py does that, so from its top `pytest
--fee-bench build/linux/dist/fee-bench` runs examples/python/bench_tests.

Options (each also read from the environment variable in brackets):
  --fee-bench PATH        the fee-bench program [FEE_BENCH], required
  --fee-dist DIR          the native build's folder, whose sim/ the hosts load [FEE_DIST];
                          by default the folder the fee-bench program is in
  --fee-win-dist DIR      the Windows build's folder, for hosts under Wine [FEE_WIN_DIST]
  --fee-wine-prefix DIR   the Wine prefix of those hosts [WINEPREFIX]

A test asks for other start options with a mark:
    @pytest.mark.bench_options(pace=True, records=40, state="controller.state", wine=True)
(state is a file name in the test's temporary directory; wine links the controller at a free
COMn of the Wine prefix and keeps a Wine server running for it while the tests run).
"""
import os

import pytest

from bench_client import keep_wineserver, start_bench

_OPTIONS = (
    ("--fee-bench", "FEE_BENCH", "the fee-bench program to serve the bench"),
    ("--fee-dist", "FEE_DIST", "the native build's folder (default: the one fee-bench is in)"),
    ("--fee-win-dist", "FEE_WIN_DIST", "the Windows build's folder, for hosts under Wine"),
    ("--fee-wine-prefix", "WINEPREFIX", "the Wine prefix of Windows hosts"),
)
_START_OPTIONS = {"pace", "state", "records", "wine", "com"}


def pytest_addoption(parser):
    for flag, variable, text in _OPTIONS:
        parser.addoption(flag, default=os.environ.get(variable), help=f"{text} [{variable}]")


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "bench_options(pace, state, records, wine, com): how the bench fixture "
        "starts fee-bench serve")


@pytest.fixture(scope="session")
def wine_prefix(request):
    """The Wine prefix, with a Wine server kept running for it while the session lasts."""
    prefix = request.config.getoption("--fee-wine-prefix")
    if not prefix:
        pytest.skip("no Wine prefix: give --fee-wine-prefix or WINEPREFIX")
    with keep_wineserver(prefix):
        yield prefix


@pytest.fixture
def bench(request, tmp_path):
    program = request.config.getoption("--fee-bench")
    if not program:
        pytest.fail("name the fee-bench program with --fee-bench or FEE_BENCH")
    marker = request.node.get_closest_marker("bench_options")
    options = dict(marker.kwargs) if marker else {}
    unknown = set(options) - _START_OPTIONS
    if unknown:
        pytest.fail("bench_options does not know " + ", ".join(sorted(unknown)))
    if options.get("state"):
        options["state"] = str(tmp_path / options["state"])
    if options.pop("wine", False):
        options["wine_prefix"] = request.getfixturevalue("wine_prefix")
        options["win_dist"] = request.config.getoption("--fee-win-dist")
    with start_bench(program, str(tmp_path), dist=request.config.getoption("--fee-dist"),
                     **options) as b:
        yield b

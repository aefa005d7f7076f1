"""pytest plugin: the `bench` fixture, a running `fee-bench serve` in a temporary directory.

Load it with `-p bench_fixture` (examples/python on sys.path) or from a conftest.py:
    pytest_plugins = ["bench_fixture"]
The program is taken from --fee-bench PATH or the environment variable FEE_BENCH.
"""
import os

import pytest

from bench_client import start_bench


def pytest_addoption(parser):
    parser.addoption("--fee-bench", default=os.environ.get("FEE_BENCH"),
                     help="the fee-bench program to serve the bench")


@pytest.fixture
def bench(request, tmp_path):
    program = request.config.getoption("--fee-bench")
    if not program:
        pytest.fail("name the fee-bench program with --fee-bench or FEE_BENCH")
    with start_bench(program, str(tmp_path)) as b:
        yield b

"""Runs the shipped command-line tools against a bench, as a host would use it."""
import os

from bench_client import run_host


def ventrix_cli(bench, *verb):
    """ventrix-cli on COM3 of the bench (its link); returns (exit code, output)."""
    return run_host([os.path.join(bench.dist, "ventrix-cli"), "--port", "3", *verb],
                    env=bench.host_env(), timeout=30)


def tagwell_cli(bench, *verb):
    """tagwell-cli natively, the simulated reader found on the loader's path keeping its state
    in the bench."""
    return run_host([os.path.join(bench.dist, "tagwell-cli"), *verb], env=bench.host_env(),
                    timeout=30)

"""Runs the shipped command-line tools against a bench, as a host would use it."""
import os
import subprocess


def dist_dir():
    return os.environ["FEE_DIST"]


def ventrix_cli(bench, *verb):
    """ventrix-cli on COM3 of the bench (its link); returns (exit code, output)."""
    env = dict(os.environ, VENTRIX_DEVICE_DIR=os.path.dirname(bench.link))
    done = subprocess.run([os.path.join(dist_dir(), "ventrix-cli"), "--port", "3", *verb],
                          env=env, capture_output=True, text=True, timeout=30)
    return done.returncode, done.stdout + done.stderr


def simulated_reader_env(bench):
    """The host's environment: the simulated reader found on the loader's path (the card reader
    library has no path of its own to it), keeping its state in the bench."""
    return dict(os.environ, SIMREADER_DIR=bench.dir,
                LD_LIBRARY_PATH=os.path.join(dist_dir(), "sim"))


def tagwell_cli(bench, *verb):
    """tagwell-cli natively, with the simulated reader keeping its state in the bench."""
    env = simulated_reader_env(bench)
    done = subprocess.run([os.path.join(dist_dir(), "tagwell-cli"), *verb],
                          env=env, capture_output=True, text=True, timeout=30)
    return done.returncode, done.stdout + done.stderr

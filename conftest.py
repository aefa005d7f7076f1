# From the top of the tree `pytest --fee-bench build/linux/dist/fee-bench` runs the bench's own tests
# (pytest.ini names them) with the bench fixture of examples/python.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "examples", "python"))

pytest_plugins = ["bench_fixture"]

import os
import sys

# The bench fixture comes from the tree's top conftest.py; the client and the host example
# are imported from examples/python.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

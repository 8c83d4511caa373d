#!/usr/bin/env python3
"""Fails when a checked-in pose or binary fixture is not what the Python
reference and encoder make of its JSON."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
status = 0
for script in ("pose_reference.py", "anim_reference.py", "skel_encoder.py"):
    status |= subprocess.call([sys.executable, os.path.join(HERE, script), "--check"])
sys.exit(status)

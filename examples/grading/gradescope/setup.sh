#!/usr/bin/env bash
# Gradescope runs this once when it builds the autograder's image: it
# installs the simulator from the package uploaded beside it.
set -euo pipefail
apt-get update
apt-get install -y /autograder/source/simple-tarnwick_*.deb

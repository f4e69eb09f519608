#!/usr/bin/env bash
# Sets up, builds and runs the main job: until the game program exists, arctool builds a sample
# archive from the project's own sources, lists it and reads a member back.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
sample=build/sample
mkdir -p "$sample"
build/bin/arctool create "$sample/sample.bin" --mode lze README.md res/stream.h res/lze.h res/archive.h
build/bin/arctool list "$sample/sample.bin"
build/bin/arctool cat "$sample/sample.bin" stream.h | head -n 5

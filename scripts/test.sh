#!/usr/bin/env bash
# The test command: installs what the project needs, builds with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test through
# CTest inside a private network namespace. Run as root on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD=build/test
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELO_SANITIZE=ON >/dev/null
cmake --build "$BUILD"

JOBS=$(nproc)
exec unshare --net --mount bash scripts/private-namespace.sh \
  ctest --test-dir "$BUILD" --output-on-failure --timeout 300 -j "$JOBS"

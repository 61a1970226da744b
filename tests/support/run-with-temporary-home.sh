#!/usr/bin/env bash
# Runs one test program with HOME, the XDG folders and TMPDIR inside a fresh
# folder of its own, removed when the program ends, so no test reads or writes
# the user's data, configuration or autostart folders, or leaves files in /tmp.
set -u
base=$(mktemp -d "${TMPDIR:-/tmp}/quelo-test.XXXXXX") || exit 1
trap 'rm -rf "$base"' EXIT
# Others may pass through (tests that connect as another user) but not list.
chmod 0711 "$base"
export HOME="$base/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$base/run" TMPDIR="$base/tmp"
export PYTHONDONTWRITEBYTECODE=1
mkdir -p "$HOME" "$TMPDIR"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
"$@"

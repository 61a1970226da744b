#!/usr/bin/env bash
# Runs the given command inside the namespace that `unshare --net --mount`
# made: only loopback, brought up here, and a private /run, so no test
# traffic leaves the machine and no test meets a system daemon.
set -euo pipefail
ip link set lo up
mount --make-rprivate /
mount -t tmpfs -o mode=755 tmpfs /run
# A private /tmp too, so nothing a test or its X server leaves there outlives
# the run; not when the project itself lives under /tmp.
case "$(pwd -P)/" in
  /tmp/*) ;;
  *) mount -t tmpfs -o mode=1777 tmpfs /tmp ;;
esac
exec "$@"

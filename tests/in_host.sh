#!/usr/bin/env bash
# Runs COMMAND with RONDEL_PD set to the Pd of HOST (scripts/pd_command.sh,
# which brings its root up first where needed); HOST "-" keeps the Pd the
# build found.
# Usage: tests/in_host.sh HOST COMMAND...
set -euo pipefail
host=$1
shift
if [ "$host" != - ]; then
  RONDEL_PD=$(bash "$(dirname "$0")/../scripts/pd_command.sh" "$host")
  export RONDEL_PD
fi
exec "$@"

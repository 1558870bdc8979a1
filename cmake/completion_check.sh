#!/usr/bin/env bash
# completion_check.sh SCRIPT FUNCTION EXPECTED WORD...: completes the last WORD of the command
# line WORD... with FUNCTION from SCRIPT and compares the candidates, sorted and joined by spaces,
# with EXPECTED.
set -u
script=$1 function=$2 expected=$3
shift 3
# shellcheck source=/dev/null
source "$script"
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
"$function"
got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
if [[ $got != "$expected" ]]; then
  echo "completing '$*': got '$got', expected '$expected'" >&2
  exit 1
fi

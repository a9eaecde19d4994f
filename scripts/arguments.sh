#!/usr/bin/env bash
# Sourced by every script of the repository, not run: how each answers --help and refuses an
# argument it cannot use.
#
#   arguments NAME USAGE "$@"   a lone --help prints "usage: USAGE" and ends the script with 0
#   refuse MESSAGE              "NAME: MESSAGE" and the usage line on standard error; status 2
#   no_arguments "$@"           refuses any argument, naming what was given
arguments() {
  script_name=$1
  script_usage="usage: $2"
  shift 2
  if [[ $* == --help ]]; then
    echo "$script_usage"
    exit 0
  fi
}

refuse() {
  echo "$script_name: $*" >&2
  echo "$script_usage" >&2
  exit 2
}

no_arguments() {
  (($# == 0)) || refuse "it takes no arguments, and was given: $*"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  arguments arguments.sh "source scripts/arguments.sh (in a bash script; it is not run)" "$@"
  refuse "it is sourced by the repository's scripts, not run"
fi

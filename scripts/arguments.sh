#!/usr/bin/env bash
# Sourced by every script of the repository, not run: how each answers --help, refuses an
# argument it cannot use, and skips where a tool it needs is missing.
#
#   arguments NAME USAGE "$@"   a lone --help prints "usage: USAGE" and ends the script with 0
#   refuse MESSAGE              "NAME: MESSAGE" and the usage line on standard error; status 2
#   no_arguments "$@"           refuses any argument, naming what was given
#   needs TOOL[=PACKAGE]...     where a TOOL is missing, "NAME: skipped: TOOL is not installed
#                               (...apt-get install PACKAGE)" on standard error, and status 77:
#                               a skip, which no caller takes for a pass
#   how_to_install              "as root: apt-get install", or "sudo apt-get install"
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

how_to_install() {
  if ((EUID != 0)) && command -v sudo >/dev/null; then
    echo "sudo apt-get install"
  else
    echo "as root: apt-get install"
  fi
}

needs() {
  local tool
  for tool in "$@"; do
    if ! command -v "${tool%%=*}" >/dev/null; then
      echo "$script_name: skipped: ${tool%%=*} is not installed ($(how_to_install) ${tool#*=})" >&2
      exit 77
    fi
  done
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  arguments arguments.sh "source scripts/arguments.sh (in a bash script; it is not run)" "$@"
  refuse "it is sourced by the repository's scripts, not run"
fi

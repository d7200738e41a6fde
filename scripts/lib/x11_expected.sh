# shellcheck shell=bash
# Sourced: how x11_expected (web/test/oracle/) is compiled, paths relative to
# the root. scripts/build-web.sh builds it with these; scripts/lint.sh checks
# its source with the same flags.
# shellcheck disable=SC2034
x11_expected_flags=(-std=c++17 -O1 -Wall -Wextra -Werror -pthread -Itests/realfiles
    -Itests/differential -Ikernel -Ifilter/boundary)
# shellcheck disable=SC2034
x11_expected_sources=(web/test/oracle/x11_expected.cpp tests/realfiles/x11_oracle.cpp
    tests/differential/xlib_reference.cpp kernel/palettes.cpp)

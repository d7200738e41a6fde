#!/bin/sh
# The plug-in exports exactly its four entry points, as functions, and
# leaves the eight kernel services to the host process.
set -eu
library=$1
exports=$(nm -D --defined-only "$library" | awk '{print $2, $3}' | sort)
expected=$(printf '%s\n' "T DllMain" "T fltInfo" "T fltLoad" "T fltSave" | sort)
if [ "$exports" != "$expected" ]; then
    echo "unexpected exports of $library:"
    echo "$exports"
    exit 1
fi
for service in hostOpen hostClose hostSeek hostRead hostWrite hostGreyPalette hostColourPalette \
    hostPaletteFromEntries; do
    if ! nm -D --undefined-only "$library" | grep -qw "$service"; then
        echo "$service is not left to the host"
        exit 1
    fi
done
# The counted allocator and the fault points belong to test builds only.
if nm -D --undefined-only "$library" | grep -q -E 'fltTest|kernelFault'; then
    echo "$library calls test hooks"
    exit 1
fi
echo "exports: DllMain fltInfo fltLoad fltSave; kernel services imported; no test hooks"

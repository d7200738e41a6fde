#!/usr/bin/env bash
# Reads the export and import tables of the Windows DLLs, as the system's
# loader will see them, and checks the plug-in's interface:
#   - xwdfilter.dll exports DllMain at ordinal 1 and fltInfo, fltLoad,
#     fltSave at 100, 101, 102, by those plain names; no other ordinal and
#     no other name carries an entry;
#   - it imports the kernel services from xwdkernel.dll, and besides that
#     only from DLLs that every Windows system has;
#   - xwdkernel.dll exports the eight services by name.
#
# usage: check_dll_interface.sh OBJDUMP FILTER_DLL KERNEL_DLL
set -euo pipefail

objdump=$1
filter_dll=$2
kernel_dll=$3

# DLLs every Windows system has; anything else (libstdc++-6.dll,
# libgcc_s_dw2-1.dll, libwinpthread-1.dll) would have to ship with the
# plug-in.
system_dlls="kernel32.dll msvcrt.dll"
# The eight kernel services, every one of which the filter calls.
all_services="hostOpen hostClose hostSeek hostRead hostWrite hostGreyPalette hostColourPalette
hostPaletteFromEntries"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# "ORDINAL NAME" for every exported name, and "ORDINAL" for every ordinal
# with an address, from objdump's reading of the export directory.
exported_names() {
    awk '
        /^Ordinal Base/ { base = $3 }
        /^\[Ordinal\/Name Pointer\] Table/ { names = 1; biased = /Ordinal Base/; next }
        names && /^\t\[ *[0-9]+\]/ {
            gsub(/[\[\]]/, " ")
            print (biased ? $1 : $1 + base), $2
            next
        }
        names && !/^\t/ { names = 0 }
    ' "$1"
}
exported_ordinals() {
    awk '
        /^Export Address Table -- / { table = 1; next }
        table && /\+base\[/ {
            sub(/.*\+base\[ */, "")
            sub(/\].*/, "")
            print
            next
        }
        table && !/^\t/ { table = 0 }
    ' "$1"
}
# "DLL SYMBOL" for every imported symbol, the DLL name in lower case.
imported_symbols() {
    awk '
        /^\tDLL Name: / { dll = tolower($3); print dll, "-"; next }
        dll != "" && /^\t[0-9a-f]+\t/ { print dll, $NF; next }
    ' "$1"
}

filter_table=$(mktemp)
kernel_table=$(mktemp)
trap 'rm -f "$filter_table" "$kernel_table"' EXIT
"$objdump" -p "$filter_dll" >"$filter_table"
"$objdump" -p "$kernel_dll" >"$kernel_table"

# ---- The filter's exports. ----
names=$(exported_names "$filter_table" | sort -n | tr '\n' ' ')
expected_names="1 DllMain 100 fltInfo 101 fltLoad 102 fltSave "
if [ "$names" != "$expected_names" ]; then
    fail "xwdfilter.dll exports by name [$names], expected [$expected_names]"
fi
ordinals=$(exported_ordinals "$filter_table" | sort -n | tr '\n' ' ')
if [ "$ordinals" != "1 100 101 102 " ]; then
    fail "xwdfilter.dll has entries at ordinals [$ordinals], expected [1 100 101 102]"
fi
if ! grep -Eq '^Name[[:space:]]+[0-9a-f]+ xwdfilter\.dll$' "$filter_table"; then
    fail "xwdfilter.dll does not name itself xwdfilter.dll in its export directory"
fi

# ---- The filter's imports. ----
filter_imports=$(imported_symbols "$filter_table")
for dll in $(echo "$filter_imports" | awk '{print $1}' | sort -u); do
    case " $system_dlls xwdkernel.dll " in
    *" $dll "*) ;;
    *) fail "xwdfilter.dll depends on $dll" ;;
    esac
done
for service in $all_services; do
    if ! echo "$filter_imports" | grep -qx "xwdkernel.dll $service"; then
        fail "xwdfilter.dll does not import $service from xwdkernel.dll"
    fi
done
strays=$(echo "$filter_imports" | awk '$2 ~ /^host/ && $1 != "xwdkernel.dll"')
if [ -n "$strays" ]; then
    fail "kernel services imported from elsewhere: $strays"
fi

# ---- The kernel DLL. ----
kernel_names=$(exported_names "$kernel_table" | awk '{print $2}')
for service in $all_services; do
    if ! echo "$kernel_names" | grep -qx "$service"; then
        fail "xwdkernel.dll does not export $service"
    fi
done
for dll in $(imported_symbols "$kernel_table" | awk '{print $1}' | sort -u); do
    case " $system_dlls " in
    *" $dll "*) ;;
    *) fail "xwdkernel.dll depends on $dll" ;;
    esac
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
filter_dlls=$(echo "$filter_imports" | awk '{print $1}' | sort -u | tr '\n' ' ')
echo "xwdfilter.dll exports [$names] and imports from [$filter_dlls]"

#!/bin/sh
# A program (.exe, .scr) needs nothing shipped beside it: every DLL it imports is one that
# comes with Windows.
#   imports.sh OBJDUMP PROGRAM
set -eu
dlls=$("$1" -p "$2" | sed -n 's/^[[:space:]]*DLL Name: //p')
if [ -z "$dlls" ]; then
    echo "no imports found in $2" >&2
    exit 1
fi
status=0
for dll in $dlls; do
    case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll | user32.dll | gdi32.dll | winmm.dll | msvcrt.dll | shell32.dll | ole32.dll | \
        advapi32.dll)
        echo "from Windows: $dll"
        ;;
    *)
        echo "not part of Windows: $dll" >&2
        status=1
        ;;
    esac
done
exit $status

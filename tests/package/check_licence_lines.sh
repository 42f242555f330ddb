#!/bin/sh
# SPDX-License-Identifier: MIT
# Every source file names its licence in an SPDX line near its top.
# Usage: check_licence_lines.sh SOURCE_DIR
set -eu
cd "$1"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files)
else
    files=$(find . -type f -not -path './build*' -not -path './.git/*' | sed 's|^\./||')
fi
missing=$(printf '%s\n' "$files" |
    grep -E '(\.(cpp|h|py|pyi|sh|cmake|ui|qrc|svg|1|desktop)|(^|/)CMakeLists\.txt|^\.ci/run|^\.clang-format)$' |
    while IFS= read -r file; do
        head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || printf '%s\n' "$file"
    done)
if [ -n "$missing" ]; then
    echo "no SPDX-License-Identifier line in the first three lines of:" >&2
    printf '  %s\n' $missing >&2
    exit 1
fi
echo "every source file names its licence"

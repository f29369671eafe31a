#!/usr/bin/env bash
# Fails when a tracked C++ file is not as clang-format (Debian's version 14,
# with the repository's .clang-format) would write it, and names the lines.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$root"
files=()
while IFS= read -r file; do
    [ -f "$file" ] && files+=("$file") # not a file deleted but not yet committed
done < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc' '*.mm')
if [ ${#files[@]} -eq 0 ]; then
    echo "no C++ files found: not a git checkout?" >&2
    exit 1
fi
clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as clang-format writes them"

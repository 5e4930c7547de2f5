# check_format: every C++ source and header that git tracks is as
# clang-format (.clang-format at the top) would write it. Sets
# format_passed, format_failed and format_note; format_lines names the files
# that differ. Without clang-format, or outside a git checkout, the check is
# skipped and says why.
check_format() {
  format_passed=0
  format_failed=0
  format_note=""
  format_lines=()
  if ! command -v clang-format >/dev/null 2>&1; then
    format_note=" (skipped: clang-format not installed)"
    return
  fi
  local files
  if ! files=$(git ls-files -- '*.cpp' '*.h' 2>/dev/null) || [ -z "$files" ]; then
    format_note=" (skipped: not a git checkout)"
    return
  fi
  local file
  while IFS= read -r file; do
    [ -f "$file" ] || continue
    if clang-format --style=file --dry-run --Werror "$file" >/dev/null 2>&1; then
      :
    else
      format_lines+=("not formatted: $file (clang-format -i $file)")
    fi
  done <<<"$files"
  if [ "${#format_lines[@]}" -eq 0 ]; then
    format_passed=1
  else
    format_failed=1
  fi
}

# Counts the results of one build's test run: every GoogleTest case that
# wrote a report, and every other CTest test (or a test executable that died
# without a report) as one.

summary_lines=()

# xml_attr <file> <attribute>: the attribute of the report's root element.
xml_attr() {
  grep -m1 -o "<testsuites [^>]*" "$1" | grep -o " $2=\"[0-9]*\"" | grep -o '[0-9]*' || echo 0
}

# summarise_build <preset> <log> <report-dir>; sets build_passed, build_failed.
summarise_build() {
  local preset=$1 log=$2 reports=$3
  build_passed=0
  build_failed=0
  local skipped=0 ran=0 line name result report tests failures errors skip
  while IFS= read -r line; do
    ran=1
    name=$(sed -E 's/.*Test +#[0-9]+: ([^ ]+) .*/\1/' <<<"$line")
    if grep -q ' Passed ' <<<"$line"; then result=pass; else result=fail; fi
    report="$reports/$name.xml"
    if [ -f "$report" ]; then
      tests=$(xml_attr "$report" tests)
      failures=$(xml_attr "$report" failures)
      errors=$(xml_attr "$report" errors)
      skip=$(grep -c 'result="skipped"' "$report")
      build_passed=$((build_passed + tests - failures - errors - skip))
      build_failed=$((build_failed + failures + errors))
      skipped=$((skipped + skip))
      # Died after its report (a sanitizer at exit, a leak): one more failure.
      if [ "$result" = fail ] && [ $((failures + errors)) -eq 0 ]; then
        build_failed=$((build_failed + 1))
      fi
    elif [ "$result" = pass ]; then
      build_passed=$((build_passed + 1))
    else
      build_failed=$((build_failed + 1))
    fi
  done < <(grep -E 'Test +#[0-9]+: ' "$log" | grep -E '(Passed|\*\*\*|Not Run|Failed)')
  if [ "$ran" = 0 ]; then
    # Configuring or building failed before any test ran.
    build_failed=$((build_failed + 1))
    summary_lines+=("$preset: no tests ran (see $log)")
    return
  fi
  summary_lines+=("$preset: $build_passed passed, $build_failed failed, $skipped skipped")
}

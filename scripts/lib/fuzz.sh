# The libFuzzer targets of the native-fuzz build, each with its dictionary
# and seed corpus (tests/fuzz/), and a run of all of them.

# target:dictionary; the seed corpus is tests/fuzz/corpus/<target without fuzz_>.
fuzz_targets=(
  fuzz_template_read:template
  fuzz_stream_import:stream
  fuzz_item_records:items
  fuzz_store_read:store
  fuzz_kce_read:kce
)

# fuzz_one <target:dictionary> <seconds> <log>: one target for <seconds>,
# from its seeds and the corpus it grew before (build/native-fuzz/corpus/<name>);
# a finding is kept as build/native-fuzz/<name>-crash-...
fuzz_one() {
  local entry=$1 seconds=$2 log=$3 target dict name corpus
  target=${entry%%:*}
  dict=${entry##*:}
  name=${target#fuzz_}
  corpus=build/native-fuzz/corpus/$name
  mkdir -p "$corpus"
  build/native-fuzz/bin/$target -dict=tests/fuzz/$dict.dict -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix=build/native-fuzz/$name- \
    "$corpus" tests/fuzz/corpus/$name >"$log" 2>&1
}

# run_fuzzers <seconds> <log folder> [parallel]: runs every target for
# <seconds>, one after another, or all at once (each its own process) when
# the third argument is "parallel". Sets fuzz_passed, fuzz_failed and
# fuzz_lines (one line of figures per target).
run_fuzzers() {
  local seconds=$1 logs=$2 parallel=${3:-} entry target log execs i
  local -a pids=() statuses=()
  fuzz_passed=0
  fuzz_failed=0
  fuzz_lines=()
  mkdir -p "$logs"
  for entry in "${fuzz_targets[@]}"; do
    target=${entry%%:*}
    if [ "$parallel" = parallel ]; then
      fuzz_one "$entry" "$seconds" "$logs/$target.log" &
      pids+=($!)
    else
      fuzz_one "$entry" "$seconds" "$logs/$target.log"
      statuses+=($?)
    fi
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}"
    statuses[$i]=$?
  done
  for i in "${!fuzz_targets[@]}"; do
    target=${fuzz_targets[$i]%%:*}
    log=$logs/$target.log
    if [ "${statuses[$i]}" -eq 0 ]; then
      fuzz_passed=$((fuzz_passed + 1))
      execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$')
      fuzz_lines+=("$target: ${execs:-?} executions in ${seconds}s, no finding")
    else
      fuzz_failed=$((fuzz_failed + 1))
      tail -n 40 "$log"
      fuzz_lines+=("$target: FINDING (see $log)")
    fi
  done
}

# Every fuzz target, one entry each: "name|source|library|definitions". The name is also the
# corpus folder (corpus/<name>); the library is the layer the target exercises, linked plain for
# the corpus replay of the test run and instrumented for libFuzzer; definitions are separated by
# commas. tests/CMakeLists.txt and tests/fuzz/CMakeLists.txt read this list, and
# scripts/run-fuzz.sh runs what the fuzz build lists in fuzz_targets.txt: a new target is one
# line here.
set(tanglemat_fuzz_targets
    "pcboard_sys|fuzz_drop_file.cpp|dropfiles|FUZZ_KIND=1"
    "users_sys|fuzz_drop_file.cpp|dropfiles|FUZZ_KIND=2"
    "door_sys|fuzz_drop_file.cpp|dropfiles|FUZZ_KIND=3"
    "callinfo_bbs|fuzz_drop_file.cpp|dropfiles|FUZZ_KIND=4"
    "dorinfo_def|fuzz_drop_file.cpp|dropfiles|FUZZ_KIND=6"
    "sfdoors_dat|fuzz_drop_file.cpp|dropfiles|FUZZ_KIND=7"
    "userinfo_dat|fuzz_drop_file.cpp|dropfiles|FUZZ_KIND=8"
    "gtuser_bbs|fuzz_drop_file.cpp|dropfiles|FUZZ_KIND=9"
    "tribbs_sys|fuzz_drop_file.cpp|dropfiles|FUZZ_KIND=10"
    "door32_sys|fuzz_drop_file.cpp|dropfiles|FUZZ_KIND=11"
    "colour_codes|fuzz_colour_codes.cpp|door"
    "local_console|fuzz_local_console.cpp|platform"
    "telnet_filter|fuzz_telnet_filter.cpp|serial"
    "key_decoder|fuzz_key_decoder.cpp|platform"
    "node_protocol|fuzz_node_protocol.cpp|door"
    "utf8_keys|fuzz_utf8_keys.cpp|serial"
    "circuit_file|fuzz_circuit_file.cpp|game")

# Splits one entry into name, source, library and definitions (a list) in the caller's scope.
macro(tanglemat_fuzz_entry entry)
  string(REPLACE "|" ";" fuzz_fields "${entry}")
  list(GET fuzz_fields 0 fuzz_name)
  list(GET fuzz_fields 1 fuzz_source)
  list(GET fuzz_fields 2 fuzz_library)
  list(LENGTH fuzz_fields fuzz_field_count)
  set(fuzz_definitions "")
  if(fuzz_field_count GREATER 3)
    list(GET fuzz_fields 3 fuzz_definitions)
    string(REPLACE "," ";" fuzz_definitions "${fuzz_definitions}")
  endif()
endmacro()

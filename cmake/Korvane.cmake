# Helpers that keep each folder's CMakeLists.txt to a line or two.

set(KORVANE_WARNINGS -Wall -Wextra -Werror -Wno-error=deprecated-declarations)
# Tests and benchmarks carry line tables only: enough for a backtrace or a breakpoint, and their
# compilations (large functions of assertion macros) take a third less time than with full
# debug information. The libraries keep what the build type gives them.
set(KORVANE_TEST_DEBUG -g1)

# One precompiled header of the JUCE modules that every library reuses: the libraries are compiled
# with the same flags, so building it once per tree instead of once per library saves a dozen
# compilations of the same headers (CMake adds -Winvalid-pch, which -Werror makes an error should a
# library ever stop fitting it). It holds the interface and device modules too: most library files
# include them (through the engine's or a component's header), and parsing them was the larger part
# of such a file's compilation; a file that needs only the basics pays about a second more to load it.
set(KORVANE_PCH_MODULES
  <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_audio_basics/juce_audio_basics.h>
  <juce_graphics/juce_graphics.h> <juce_gui_basics/juce_gui_basics.h> <juce_audio_devices/juce_audio_devices.h>)
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/libpch.cpp" CONTENT "// Owner of the libraries' precompiled header.\n")
add_library(korvane_libpch OBJECT "${PROJECT_BINARY_DIR}/libpch.cpp")
target_compile_options(korvane_libpch PRIVATE ${KORVANE_WARNINGS})
target_link_libraries(korvane_libpch PRIVATE korvane_juce)
target_precompile_headers(korvane_libpch PRIVATE ${KORVANE_PCH_MODULES})

# Most of a library file's compilation is loading the precompiled header, instantiating what the
# framework's headers leave pending and parsing our own large headers (the workspace's above all):
# a batch of files pays that once. With KORVANE_LIBRARY_BATCH above 1, a library's files are compiled
# in batches of up to that many, grouped by scripts/plan-batches.py so that no two files of a batch
# declare names that could meet, and so that a batch's members change only with the files between two
# fixed boundaries (an edit recompiles the batch that holds the file, and a fresh clone finds the
# others in the compiler cache). Every tree batches; a library that says ALONE_IN_NORMAL_TREE keeps
# each file alone in the normal tree, where an edit of one file then recompiles only that file (the
# workspace's library, whose files are edited most and each parse the workspace's headers).
set(KORVANE_LIBRARY_BATCH 8 CACHE STRING "Library files compiled together in one compilation (1: each alone)")
if(NOT KORVANE_LIBRARY_BATCH MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "KORVANE_LIBRARY_BATCH is a number of files per compilation (1: each alone), not '${KORVANE_LIBRARY_BATCH}'")
endif()
if(KORVANE_LIBRARY_BATCH GREATER 1)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()
function(korvane_plan_library_batches out)
  # Generated files (the built-in assets) are not there yet when the plan is made, and a file with
  # flags of its own (the .nam engine's kernels for each instruction set) needs its own compilation:
  # they compile alone.
  set(sources)
  set(compiled)
  foreach(src ${ARGN})
    get_source_file_property(own_options "${src}" COMPILE_OPTIONS)
    get_source_file_property(own_definitions "${src}" COMPILE_DEFINITIONS)
    if(EXISTS "${src}" AND NOT IS_SYMLINK "${src}" AND NOT own_options AND NOT own_definitions)
      list(APPEND sources "${src}")
    else()
      list(APPEND compiled "${src}")
    endif()
  endforeach()
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/scripts/plan-batches.py"
            "${KORVANE_LIBRARY_BATCH}" "${PROJECT_SOURCE_DIR}/src" ${sources}
    OUTPUT_VARIABLE plan RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "scripts/plan-batches.py could not group ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  # The plan reads the files' contents, which CMake does not watch: scripts/test configures each
  # sanitizer tree before building it, which plans again.
  string(REPLACE "\n" ";" lines "${plan}")
  set(batch_dir "${CMAKE_CURRENT_BINARY_DIR}/batches")
  set(batched)
  foreach(line ${lines})
    string(REPLACE "," ";" files "${line}")
    list(LENGTH files n)
    if(n EQUAL 1)
      list(APPEND compiled ${files})
      continue()
    endif()
    set(content "// Generated: one compilation for these library files.\n")
    foreach(src ${files})
      file(RELATIVE_PATH rel "${batch_dir}" "${src}")
      string(APPEND content "#include \"${rel}\"\n")
    endforeach()
    # Named after its first file, so that a batch whose members did not change keeps its name (and
    # its object) when batches elsewhere in the library are regrouped.
    list(GET files 0 first)
    file(RELATIVE_PATH name "${PROJECT_SOURCE_DIR}/src" "${first}")
    string(REGEX REPLACE "\\.cpp$" "" name "${name}")
    string(REPLACE "/" "-" name "${name}")
    file(CONFIGURE OUTPUT "${batch_dir}/batch-${name}.cpp" CONTENT "${content}" @ONLY)
    list(APPEND compiled "${batch_dir}/batch-${name}.cpp")
    list(APPEND batched ${files})
  endforeach()
  if(batched)
    set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
  set(${out} ${compiled} PARENT_SCOPE)
endfunction()

# korvane_add_library(<folder> [DEPENDS <targets...>] [NO_JUCE] [ALONE_IN_NORMAL_TREE] [EXPLICIT SOURCES <files...>])
# A static library korvane_<folder> from every .cpp in the calling folder (found again when files are
# added). With no sources yet it is an interface library, so others can already name it.
function(korvane_add_library folder)
  cmake_parse_arguments(ARG "NO_JUCE;EXPLICIT;ALONE_IN_NORMAL_TREE" "" "DEPENDS;SOURCES" ${ARGN})
  set(target korvane_${folder})
  if(ARG_EXPLICIT)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  if(sources)
    set(compiled ${sources})
    # A library without the framework (the .nam engine, optimised beyond the build type's level) keeps its
    # files alone in the normal tree, whose code generation is what the program plays with.
    if(KORVANE_LIBRARY_BATCH GREATER 1 AND (KORVANE_SANITIZE OR NOT (ARG_NO_JUCE OR ARG_ALONE_IN_NORMAL_TREE)))
      korvane_plan_library_batches(compiled ${sources})
    endif()
    add_library(${target} STATIC ${compiled})
    if(NOT compiled STREQUAL sources)
      target_sources(${target} PRIVATE ${sources})
      # As in the test batches: a class deriving from a file's anonymous-namespace helper is only
      # warned about in an included file, and each file is included exactly once. (GCC's warning;
      # clang, which the fuzzing tree uses, has no such option.)
      target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_compile_options(${target} PRIVATE ${KORVANE_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    if(NOT ARG_NO_JUCE)
      target_link_libraries(${target} PUBLIC korvane_juce)
      target_precompile_headers(${target} REUSE_FROM korvane_libpch)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
    if(NOT ARG_NO_JUCE)
      target_link_libraries(${target} INTERFACE korvane_juce)
    endif()
  endif()
endfunction()

# korvane_add_tests(<name> DEPENDS <targets...> [LABELS <labels...>] [RESOURCE_LOCK <names...>]
#                   [THREADSAN_SUITES <suites...>] [ADDRESSSAN_SUITES <suites...>] [SANITIZER_JACK])
# One GoogleTest executable from every .cpp in the calling folder, registered with CTest in shards
# ("dsp_tests/0", "dsp_tests/1", ...; see KORVANE_TEST_SHARD_SIZE).
# LABELS: "display" (opens windows: each test process gets an Xvfb server of its own, see
# tests/support/run-on-own-display), "threadsan"/"addresssan" (also run
# from the sanitizer build folders by scripts/test). Select them with `ctest -L <kind>`.
# THREADSAN_SUITES, ADDRESSSAN_SUITES: only these Google Test suites of the executable run from that
# sanitizer's tree (the threaded ones, where the whole executable would cost that run too much time).
# They are registered in that tree only ("app_tests/threadsan/0", ...), with the label
# "<name>-threadsan" (and "display" when given), so scripts/test finds them in the configured tree.
# SANITIZER_JACK: the chosen suites' tests on JACK run in that tree too (by default they are left to
# the normal tree, see korvane_register_shards).
# Every test whose GoogleTest name contains "Jack" runs on a real JACK server: it gets the label
# "jack" and the resource lock "jack", so such tests never run at the same time; one whose name also
# contains "RealTime" gets the label "realtime" too.
# RESOURCE_LOCK: locks every test of the executable holds (a device or server only one test may use).

# korvane_batch_sources(<out-var> <sources...>)
# Test files are compiled in batches of eight, one compilation each: most of a test file's cost is
# loading the precompiled header and instantiating the test framework, which a batch pays once.
# CMake's own unity build writes absolute paths into its batch files, so every clone of the checkout
# would miss the compiler cache; these batch files include their sources by paths relative to
# themselves, which are the same in every clone (the build folders sit inside the checkout).
# Each source stays in the target as a header-only file, so editors still find its flags. Each test
# file keeps its code in a namespace named after the file, so the files of one executable may use the
# same helper names; a file must not leak macros or file-scope using-directives to the next.
# While iterating on one test file, configure with -DKORVANE_TEST_BATCH=1 to compile it alone.
set(KORVANE_TEST_BATCH 8 CACHE STRING "Test files compiled together in one compilation (1: each alone)")
# A word such as OFF would compare as no number at all and never fill a batch.
if(NOT KORVANE_TEST_BATCH MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "KORVANE_TEST_BATCH is a number of test files per compilation (1: each alone), not '${KORVANE_TEST_BATCH}'")
endif()
# Starting a test process cost 0.2 s, and 0.5 s with the X server of a window test: more than most
# tests take. So each executable's tests run in shards, each shard one process that runs its share
# of the tests in turn, about this many (1: one process and one CTest entry per test).
set(KORVANE_TEST_SHARD_SIZE 24 CACHE STRING "Tests run by one test process (1: each test in a process of its own)")
if(NOT KORVANE_TEST_SHARD_SIZE MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "KORVANE_TEST_SHARD_SIZE is a number of tests per process (1: each alone), not '${KORVANE_TEST_SHARD_SIZE}'")
endif()
function(korvane_batch_sources out)
  set(sources ${ARGN})
  if(KORVANE_TEST_BATCH LESS_EQUAL 1)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  # A file that includes headers whose macros would break the files after it (X11) says so with the
  # source property KORVANE_COMPILE_ALONE and is compiled on its own.
  set(alone)
  foreach(src ${sources})
    get_source_file_property(flag "${src}" KORVANE_COMPILE_ALONE)
    if(flag)
      list(APPEND alone "${src}")
    endif()
  endforeach()
  if(alone)
    list(REMOVE_ITEM sources ${alone})
  endif()
  list(SORT sources)
  set(batches ${alone})
  set(batch_dir "${CMAKE_CURRENT_BINARY_DIR}/batches")
  # A batch ends when it is full or after a file whose name hashes to a boundary, so a test file added
  # or removed regroups only the files up to the next boundary: the other batches keep their members
  # and their names (after their first file), and stay in the compiler cache.
  set(members)
  list(LENGTH sources count)
  set(index 0)
  foreach(src ${sources})
    list(APPEND members "${src}")
    math(EXPR index "${index} + 1")
    list(LENGTH members taken)
    get_filename_component(name "${src}" NAME)
    string(SHA1 hash "${name}")
    string(SUBSTRING "${hash}" 0 6 hash)
    math(EXPR boundary "0x${hash} % (2 * ${KORVANE_TEST_BATCH})")
    if(taken EQUAL KORVANE_TEST_BATCH OR boundary EQUAL 0 OR index EQUAL count)
      set(content "// Generated: one compilation for these test files.\n")
      foreach(member ${members})
        file(RELATIVE_PATH rel "${batch_dir}" "${member}")
        string(APPEND content "#include \"${rel}\"\n")
      endforeach()
      list(GET members 0 first)
      get_filename_component(name "${first}" NAME_WE)
      # file(CONFIGURE) leaves an unchanged batch file alone, so reconfiguring rebuilds nothing.
      file(CONFIGURE OUTPUT "${batch_dir}/batch-${name}.cpp" CONTENT "${content}" @ONLY)
      list(APPEND batches "${batch_dir}/batch-${name}.cpp")
      set(members)
    endif()
  endforeach()
  set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# korvane_register_each_test(<name> <labels> <locks>): one CTest entry per Google test, found by
# listing the executable after each build. Slower to run (a process per test), handy while working
# on one test: configure with -DKORVANE_TEST_SHARD_SIZE=1 and use `ctest -R Suite.Name`.
function(korvane_register_each_test name labels locks)
  include(GoogleTest)
  set(lock_property)
  if(locks)
    set(lock_property RESOURCE_LOCK "${locks}")
  endif()
  gtest_discover_tests(${name}
    TEST_FILTER "-*Jack*"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 600 ${lock_property})
  list(APPEND locks jack)
  gtest_discover_tests(${name}
    TEST_FILTER "*Jack*-*RealTime*"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}-jack" TIMEOUT 600 RESOURCE_LOCK "${locks}")
  gtest_discover_tests(${name}
    TEST_FILTER "*Jack*RealTime*:*RealTime*Jack*"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}-jack-realtime" TIMEOUT 600 RESOURCE_LOCK "${locks}")
endfunction()

# korvane_files_of_suites(<out-var> <suites> <sources...>): the sources that define a test of one of
# <suites>, and those that define no test at all.
function(korvane_files_of_suites out suites)
  list(JOIN suites "|" suite_regex)
  set(kept)
  foreach(src ${ARGN})
    file(STRINGS "${src}" any REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)[ \t]*\\(")
    file(STRINGS "${src}" chosen REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)[ \t]*\\([ \t]*(${suite_regex})[ \t]*,")
    if(chosen OR NOT any)
      list(APPEND kept "${src}")
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

function(korvane_add_tests name)
  cmake_parse_arguments(ARG "SANITIZER_JACK" "" "DEPENDS;LABELS;RESOURCE_LOCK;THREADSAN_SUITES;ADDRESSSAN_SUITES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  # A sanitizer tree that runs only some suites of this executable compiles only the files that hold
  # them (and the files that hold no test: shared helpers); it never runs the others, and compiling
  # every test file again under a sanitizer is most of what such an executable costs to build.
  if(KORVANE_SANITIZE MATCHES "^(thread|address)$" AND NOT "${KORVANE_SANITIZE}san" IN_LIST ARG_LABELS)
    string(TOUPPER "${KORVANE_SANITIZE}san_suites" key)
    if(ARG_${key})
      korvane_files_of_suites(sources "${ARG_${key}}" ${sources})
    endif()
  endif()
  korvane_batch_sources(compiled ${sources})
  add_executable(${name} ${compiled})
  if(NOT compiled STREQUAL sources)
    # The test files stay in the target (as headers) so editors and tools still know them.
    target_sources(${name} PRIVATE ${sources})
  endif()
  target_compile_options(${name} PRIVATE ${KORVANE_WARNINGS} ${KORVANE_TEST_DEBUG})
  if(NOT compiled STREQUAL sources)
    # A test file's fixtures derive from helpers in its anonymous namespace. GCC warns about that in
    # any included file, since a header would give each includer its own copy; a batch includes each
    # test file exactly once, so the warning does not apply.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} korvane_testsupport GTest::gtest GTest::gmock)
  target_precompile_headers(${name} REUSE_FROM korvane_testpch)
  if("display" IN_LIST ARG_LABELS)
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/run-on-own-display")
  endif()
  # The executable's one label joins its name and its kinds ("engine_tests-threadsan");
  # `ctest -L threadsan` matches it as a pattern.
  set(labels ${name} ${ARG_LABELS})
  string(REPLACE ";" "-" labels "${labels}")
  set(locks ${ARG_RESOURCE_LOCK})
  if(KORVANE_TEST_SHARD_SIZE LESS_EQUAL 1)
    korvane_register_each_test(${name} "${labels}" "${locks}")
    return()
  endif()
  korvane_register_shards(${name} "" "" "${labels}" "${locks}" ON ${sources})
  # The suites a sanitizer tree runs on their own, registered only in that tree.
  foreach(kind thread address)
    string(TOUPPER "${kind}san_suites" key)
    if(ARG_${key} AND KORVANE_SANITIZE STREQUAL kind)
      set(san_labels ${name} ${kind}san)
      if("display" IN_LIST ARG_LABELS)
        list(APPEND san_labels display)
      endif()
      string(REPLACE ";" "-" san_labels "${san_labels}")
      korvane_register_shards(${name} "${kind}san/" "${ARG_${key}}" "${san_labels}" "${locks}" ${ARG_SANITIZER_JACK}
        ${sources})
    endif()
  endforeach()
endfunction()

# korvane_register_shards(<name> <prefix> <suites> <labels> <locks> <with_jack> <sources...>): the CTest entries of
# one executable's tests, or of only the Google Test suites listed in <suites>, named
# "<name>/<prefix><index>", "<name>/<prefix>jack" and "<name>/<prefix>realtime".
function(korvane_register_shards name prefix suites labels locks with_jack)
  set(sources ${ARGN})
  set(lock_property)
  if(locks)
    set(lock_property RESOURCE_LOCK "${locks}")
  endif()
  # Google Test patterns: each suite, also under a parametrised test's instantiation prefix.
  set(selected "*")
  set(jack "*Jack*")
  set(realtime "*Jack*RealTime*:*RealTime*Jack*")
  set(suite_regex "[A-Za-z0-9_]+")
  if(suites)
    set(selected)
    set(jack)
    set(realtime)
    foreach(suite ${suites})
      foreach(pattern "${suite}.*" "*/${suite}.*")
        list(APPEND selected "${pattern}")
        # A suite named for JACK ("EngineOnJack") is on JACK with every test.
        if(suite MATCHES "Jack")
          list(APPEND jack "${pattern}")
          list(APPEND realtime "${pattern}RealTime*")
        else()
          list(APPEND jack "${pattern}Jack*")
          list(APPEND realtime "${pattern}Jack*RealTime*" "${pattern}RealTime*Jack*")
        endif()
      endforeach()
    endforeach()
    list(JOIN selected ":" selected)
    list(JOIN jack ":" jack)
    list(JOIN realtime ":" realtime)
    list(JOIN suites "|" suite_regex)
  endif()
  # The tests are counted from their sources (a parametrised test counts once), which is all the
  # sharding needs: the number of processes, not an exact split.
  set(count 0)
  set(jack_lines)
  foreach(src ${sources})
    file(STRINGS "${src}" lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)[ \t]*\\([ \t]*(${suite_regex})[ \t]*,")
    list(LENGTH lines n)
    math(EXPR count "${count} + ${n}")
    list(FILTER lines INCLUDE REGEX "Jack")
    list(APPEND jack_lines ${lines})
  endforeach()
  math(EXPR shards "(${count} + ${KORVANE_TEST_SHARD_SIZE} - 1) / ${KORVANE_TEST_SHARD_SIZE}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  # Google Test splits the selected tests among the shards itself and writes each shard's results to
  # a file of its own, which scripts/test reads to name every failed or skipped test.
  set(results "${PROJECT_BINARY_DIR}/test-results")
  string(REPLACE "/" "-" file_prefix "${name}-${prefix}")
  foreach(index RANGE ${last})
    add_test(NAME ${name}/${prefix}${index} COMMAND ${name} --gtest_filter=${selected}-*Jack*)
    set_tests_properties(${name}/${prefix}${index} PROPERTIES LABELS "${labels}" TIMEOUT 1200 ${lock_property}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};GTEST_OUTPUT=xml:${results}/${file_prefix}${index}.xml")
  endforeach()
  # A sanitizer tree's chosen suites leave their JACK tests to the normal tree unless the executable asks
  # for them: closing a workspace's JACK client under ThreadSanitizer could hang in the sanitizer's
  # runtime while JACK ends its process thread.
  if(NOT jack_lines OR (suites AND NOT with_jack))
    return()
  endif()
  # Tests on a real JACK server share one lock, so one process runs them all in turn.
  list(APPEND locks jack)
  add_test(NAME ${name}/${prefix}jack COMMAND ${name} --gtest_filter=${jack}-*RealTime*)
  set_tests_properties(${name}/${prefix}jack PROPERTIES LABELS "${labels}-jack" TIMEOUT 1200 RESOURCE_LOCK "${locks}"
    ENVIRONMENT "GTEST_OUTPUT=xml:${results}/${file_prefix}jack.xml")
  # A JACK test whose claim is real-time timing says "RealTime" in its name: a dummy server on an
  # overloaded machine can fall behind, so scripts/test gives only these a second try.
  list(FILTER jack_lines INCLUDE REGEX "RealTime")
  if(jack_lines)
    add_test(NAME ${name}/${prefix}realtime COMMAND ${name} --gtest_filter=${realtime})
    set_tests_properties(${name}/${prefix}realtime PROPERTIES LABELS "${labels}-jack-realtime" TIMEOUT 600
      RESOURCE_LOCK "${locks}" ENVIRONMENT "GTEST_OUTPUT=xml:${results}/${file_prefix}realtime.xml")
  endif()
endfunction()

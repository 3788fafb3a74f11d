# Helpers shared by every folder: warnings, sanitizers, libraries and tests.

# -Wshadow=local is GCC's; clang knows no such option.
set(PRAVON_WARNINGS -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor
    -Wno-unused-parameter -Wno-missing-field-initializers)
if(PRAVON_WERROR)
  list(APPEND PRAVON_WARNINGS -Werror)
endif()

# Unity builds include several source files into one translation unit. Names at file scope
# (anonymous namespaces, statics) must then differ between the files of one target. GCC's
# -Wsubobject-linkage fires on every test fixture in an anonymous namespace once its file is
# included rather than compiled as the main file, which says nothing here.
if(PRAVON_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  list(APPEND PRAVON_WARNINGS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

# Paths below the checkout are written relative to it wherever the compiler writes a file name
# into its output (__FILE__ in assertions and log calls, debug information). Objects then do not
# depend on where the checkout lies, so the compiler cache serves a fresh clone in another folder.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)

# Every program here runs threads, and some libraries' flags (-pthread, -D_REENTRANT) say so:
# every file is compiled with them, so that all files agree on the headers' view of threads (a
# precompiled header, below, fits only files that agree with it).
add_compile_options(-pthread)

# mold links the many test executables several times faster than the default linker.
find_program(PRAVON_MOLD mold)
if(PRAVON_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Static libraries are thin archives: they name their object files instead of holding a copy, so
# making one (every build, for each library whose objects came back from the compiler cache) does
# not copy tens of megabytes of sanitized, debug-annotated objects. Both linkers read them.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

if(PRAVON_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitized programs are linked at a fixed address (-no-pie): as position-independent
  # programs each carried some 100 MB of relative relocations (Pravon 4.8 million, mostly the
  # sanitizer's descriptors of globals), which the loader applied at every start (0.4 s and
  # 300 MB instead of 0.2 s and 200 MB for `pravon --version`) and the package's dependency
  # scan read line by line (a minute of the package test). Their objects stay
  # position-independent; libraries and plug-ins are linked as before.
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
endif()

# The hardening Debian builds its programs with (dpkg-buildflags' hardening features): checked
# buffer functions (_FORTIFY_SOURCE, which needs optimisation), stack protection, format strings
# that cannot be data, relocations read-only after start-up and bound at once (relro, now), and
# position-independent programs. Only where no sanitizer runs: _FORTIFY_SOURCE's checked
# functions stand in the way of AddressSanitizer's interceptors, and the sanitized trees are
# test builds (the test tree's sanitizers check all this and more). The optimised trees (run,
# bench, package) get it; the fuzzers' clang tree, sanitized too, does not.
if(NOT PRAVON_SANITIZE AND NOT PRAVON_FUZZ_ONLY)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  # Optimised trees (bench, package) keep only the code and data something refers to: each
  # function and object in a section of its own, and the linker drops the sections no kept one
  # refers to. A smaller program loads, relocates and hashes (its own signature check, at every
  # start) in less time.
  add_compile_options($<$<CONFIG:Release>:-ffunction-sections> $<$<CONFIG:Release>:-fdata-sections>)
  add_link_options($<$<CONFIG:Release>:-Wl,--gc-sections>)
  # Programs are linked with -pie (their objects are compiled position-independent already).
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
endif()

# Precompiled headers. Nearly every file includes the same standard-library and Qt Core headers,
# and every test file GoogleTest: parsing them is about half of a file's compile time. Each set is
# compiled once, by a target that exists only for it (pravon_pch_library, pravon_pch_test), and
# every library and test reuses that one. A reused header is valid only where the compile flags
# agree with its maker's: the makers link the least that every user links (Qt Core; GoogleTest),
# and the compilers say so when a header does not fit (-Winvalid-pch, an error in the test build;
# clang refuses outright). PRAVON_PCH=OFF builds without them (to check that every file includes
# what it uses).
# GCC only: clang's precompiled headers differ from one clone to the next (a second clone missed
# the compiler cache for every file of the fuzzers' clang tree), which would cost a warm build far
# more than they save a cold one.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  option(PRAVON_PCH "Precompile the headers that nearly every file includes" ON)
else()
  option(PRAVON_PCH "Precompile the headers that nearly every file includes" OFF)
endif()
set(PRAVON_PCH_LIBRARY_HEADERS
  <algorithm> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory> <mutex>
  <optional> <string> <utility> <vector>
  <QByteArray> <QHash> <QList> <QMap> <QObject> <QPointer> <QSet> <QString> <QStringList>
  <QUrl> <QVariant>)
set(PRAVON_PCH_TEST_HEADERS ${PRAVON_PCH_LIBRARY_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# ccache reuses compiled files that read a precompiled header only if the header's timestamp is
# not part of it (clang writes one by default).
set(PRAVON_PCH_OPTIONS)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(PRAVON_PCH_OPTIONS -Xclang -fno-pch-timestamp)
endif()

# pravon_pch_maker(<target> [EXECUTABLE] HEADERS ... LIBS ...): the target that compiles a header
# set. EXECUTABLE: compiled as an executable's files are (-fPIE rather than -fPIC), for makers
# whose users are executables.
function(pravon_pch_maker target)
  if(NOT PRAVON_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "EXECUTABLE" "" "HEADERS;LIBS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled headers of ${target}.\n")
  add_library(${target} OBJECT ${source})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF)
  target_compile_options(${target} PRIVATE ${PRAVON_WARNINGS} ${PRAVON_PCH_OPTIONS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${target} PRIVATE ${ARG_HEADERS})
endfunction()

# pravon_use_pch(<target> <maker>): the target's files start with the maker's headers.
function(pravon_use_pch target maker)
  if(PRAVON_PCH)
    target_compile_options(${target} PRIVATE ${PRAVON_PCH_OPTIONS})
    target_precompile_headers(${target} REUSE_FROM ${maker})
  endif()
endfunction()

# pravon_library(<name> SOURCES ... [LIBS ...])
# A static library named pravon_<name>. Include lines name headers from the project root.
function(pravon_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(pravon_${name} STATIC ${ARG_SOURCES})
  target_compile_options(pravon_${name} PRIVATE ${PRAVON_WARNINGS})
  target_link_libraries(pravon_${name} PUBLIC ${ARG_LIBS})
  pravon_use_pch(pravon_${name} pravon_pch_library)
endfunction()

# pravon_paths_library(<name> HEADER <header> PATHS <function> <path> [<function> <path>]...)
# Absolute paths of this checkout or build tree that code needs (a fixture folder, a program or
# module built here, the build tree itself). They are never compile definitions of the files that
# use them: a definition that names the checkout makes every file compiled with it (its whole unity
# batch, its precompiled header) differ from one clone to the next, and the compiler cache serves a
# fresh clone in another folder none of them. Instead the static library <name> holds one small
# generated file that defines, for each pair, `const char *pravon::buildpaths::<function>()`
# returning <path> (a generator expression such as $<TARGET_FILE:...> allowed); only that file is
# compiled again in a new folder. The generated header "buildpaths/<header>" declares the
# functions; linking <name> puts it on the include path. Function names are unique across the
# project (several such libraries may be linked into one program).
function(pravon_paths_library name)
  # PARSE_ARGV keeps an empty path (a setting left empty).
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "HEADER" "PATHS")
  list(LENGTH ARG_PATHS count)
  math(EXPR odd "${count} % 2")
  if(NOT ARG_HEADER OR count EQUAL 0 OR odd)
    message(FATAL_ERROR "pravon_paths_library(${name}): a HEADER and PATHS of function and path pairs")
  endif()
  set(root ${CMAKE_BINARY_DIR}/generated)
  cmake_path(GET ARG_HEADER STEM stem)
  set(header ${root}/buildpaths/${ARG_HEADER})
  set(source ${root}/buildpaths/${stem}.cpp)
  set(declarations "")
  set(definitions "")
  math(EXPR last "${count} - 1")
  get_property(taken GLOBAL PROPERTY PRAVON_BUILD_PATH_FUNCTIONS)
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARG_PATHS ${i} function)
    list(GET ARG_PATHS ${j} path)
    if(function IN_LIST taken)
      message(FATAL_ERROR "pravon_paths_library(${name}): pravon::buildpaths::${function} is defined already")
    endif()
    list(APPEND taken ${function})
    string(REPLACE "\\" "\\\\" path "${path}")
    string(REPLACE "\"" "\\\"" path "${path}")
    string(APPEND declarations "const char *${function}();\n")
    string(APPEND definitions "const char *${function}() {\n    return \"${path}\";\n}\n\n")
  endforeach()
  set_property(GLOBAL PROPERTY PRAVON_BUILD_PATH_FUNCTIONS ${taken})
  set(header_text "// Generated by CMake (pravon_paths_library ${name}): paths of this checkout and build tree.\n")
  string(APPEND header_text "#pragma once\n\nnamespace pravon::buildpaths {\n\n${declarations}\n"
                            "} // namespace pravon::buildpaths\n")
  set(source_text "// Generated by CMake (pravon_paths_library ${name}).\n")
  string(APPEND source_text "#include \"buildpaths/${ARG_HEADER}\"\n\nnamespace pravon::buildpaths {\n\n"
                            "${definitions}} // namespace pravon::buildpaths\n")
  file(GENERATE OUTPUT ${header} CONTENT "${header_text}")
  file(GENERATE OUTPUT ${source} CONTENT "${source_text}")
  set_source_files_properties(${source} PROPERTIES GENERATED TRUE)
  add_library(${name} STATIC ${source})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF)
  target_compile_options(${name} PRIVATE ${PRAVON_WARNINGS})
  target_include_directories(${name} PUBLIC ${root})
endfunction()

# pravon_peer_setting(<KEY> <out-var>): the value of KEY in tests/peers/ports.env (the peers' ports
# and names), without the quotes around a name.
function(pravon_peer_setting key out)
  file(STRINGS ${PROJECT_SOURCE_DIR}/tests/peers/ports.env line REGEX "^${key}=")
  if(NOT line)
    message(FATAL_ERROR "tests/peers/ports.env names no ${key}")
  endif()
  string(REGEX REPLACE "^${key}=\"?([^\"]*)\"?$" "\\1" value "${line}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The exit status by which a test says it was skipped (the test mains answer it when a case
# skipped and none failed; the test scripts when what they need is missing). Every test is
# registered with it as its SKIP_RETURN_CODE, so CTest shows a skip as skipped, never as passed.
set(PRAVON_TEST_SKIP_CODE 77)

# Gives every test added so far in the calling directory the skip code. Called at the end of each
# CMakeLists.txt that adds tests of its own with add_test (pravon_test's get it themselves).
function(pravon_tests_skip_with_code)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_tests_properties(${tests} PROPERTIES SKIP_RETURN_CODE ${PRAVON_TEST_SKIP_CODE})
  endif()
  pravon_tests_in_start_order()
endfunction()

# The order in which CTest starts the tests. A fresh tree has no timing data of earlier runs, so
# CTest orders the tests by the depth of their dependencies, deepest first, and within one depth
# by COST, highest first, then as they were declared. A fixture's set-up lies deeper than the
# tests that require it, and those deeper than its clean-up; a clean-up that requires another
# fixture (a peer's stop requires avahi-daemon) puts the tests before it one step deeper still.
# So the tests of such peers all began before the roads and the package test, whatever their
# costs, and a test that requires no fixture (a long unit program, a script's test) began only
# after every peer test, and ended the run alone. Hence every test but the fixtures' set-ups and
# clean-ups requires the empty fixture test_order, and every clean-up waits for its clean-up
# (tests.order.end, tests/CMakeLists.txt): the tests are then all at one depth, below the
# set-ups, and their costs alone order them (scripts.tests_start_by_their_costs checks it).
#
# A long test names its cost where it is registered (pravon_test's COST, or the COST property):
# about the seconds it takes on two cores beside the other tests. The chains of tests that take
# turns on a shared peer and the roads rank above any of those (_pravon_default_cost), and a
# test without a cost begins after all of them.
set(PRAVON_TEST_ORDER_FIXTURE test_order)
set(PRAVON_TEST_ORDER_END tests.order.end)

# Puts the tests the calling directory adds with add_test in the start order above, at the end
# of the directory (once, however often it is called there).
function(pravon_tests_in_start_order)
  get_property(deferred DIRECTORY PROPERTY PRAVON_TESTS_IN_START_ORDER)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY PRAVON_TESTS_IN_START_ORDER ON)
    cmake_language(DEFER CALL _pravon_order_directory_tests)
  endif()
endfunction()

function(_pravon_order_directory_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS tests)
    get_test_property(${t} FIXTURES_SETUP setup)
    get_test_property(${t} FIXTURES_CLEANUP cleanup)
    if(cleanup)
      if(NOT t STREQUAL PRAVON_TEST_ORDER_END)
        set_property(TEST ${t} APPEND PROPERTY DEPENDS ${PRAVON_TEST_ORDER_END})
      endif()
    elseif(NOT setup)
      set_property(TEST ${t} APPEND PROPERTY FIXTURES_REQUIRED ${PRAVON_TEST_ORDER_FIXTURE})
      get_test_property(${t} COST cost)
      get_test_property(${t} RESOURCE_LOCK locks)
      get_test_property(${t} LABELS labels)
      if(NOT cost)
        _pravon_default_cost("${locks}" "${labels}" cost)
        if(cost)
          set_tests_properties(${t} PROPERTIES COST ${cost})
        endif()
      endif()
    endif()
  endforeach()
endfunction()

# The cost of a test that names none: a test that takes turns on a shared peer (its
# RESOURCE_LOCK) waits for the tests before it, so it has the cost of their chain. The tests that
# publish on the shared avahi-daemon (avahi_services) are the longest chain, some 55 and
# 150-250 s on two cores, longer than any single test: they begin first; then the roads, each a
# walk of a minute or more, and the other chains. Others have none (empty <out>).
function(_pravon_default_cost locks labels out)
  set(cost)
  if("avahi_services" IN_LIST locks)
    set(cost 6000)
  elseif("road" IN_LIST labels)
    set(cost 5000)
  elseif(locks)
    set(cost 1000)
  endif()
  set(${out} "${cost}" PARENT_SCOPE)
endfunction()

# pravon_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [FIXTURES ...] [RESOURCE_LOCK ...]
#             [ENVIRONMENT VAR=value ...] [GUI] [OWN_NETWORK] [WRAPPER program] [RUN_SERIAL] [TIMEOUT s]
#             [COST seconds])
# A GoogleTest executable whose tests CTest lists one by one. GUI tests get a QApplication on
# the offscreen platform; the others a QCoreApplication. FIXTURES names CTest fixtures the
# tests need (peers started by tests/peers); RESOURCE_LOCK names shared things (a peer the
# tests script) that only one test may use at a time. OWN_NETWORK runs each test process in a
# network namespace of its own, with only loopback, for tests that add interfaces or routes.
# WRAPPER runs each test process (and the listing of its cases) through that program instead.
# RUN_SERIAL runs each test alone, for end-to-end tests whose time limits a loaded machine breaks.
# An executable labelled "unit" runs whole, as one CTest test: its cases share one process, which
# saves the start and exit of a sanitized process per case (most of a unit case's time on a small
# machine); a failure prints the failing cases. PER_CASE keeps one process per case for unit
# tests of process-wide state (a logger set up once, say) that a case before them would change.
# COST is each CTest test's (the whole program's, or each case's) place in the start order (see
# test_order above). SHARDS n runs a unit program whole as n CTest tests, <name>.<i>of<n>, each
# a process with every n-th case (GoogleTest's sharding: every case runs in exactly one), for a
# long program of independent cases that would otherwise hold one job while the others end.
function(pravon_test name)
  cmake_parse_arguments(ARG "GUI;OWN_NETWORK;RUN_SERIAL;PER_CASE" "TIMEOUT;WRAPPER;COST;SHARDS" "SOURCES;LIBS;LABELS;FIXTURES;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
  # The directory's own add_test tests (fixtures' clean-ups among them) join the start order.
  pravon_tests_in_start_order()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${PRAVON_WARNINGS})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE pravon_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE pravon_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  pravon_use_pch(${name} pravon_pch_test)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(ARG_OWN_NETWORK)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/peers/own-network)
  elseif(ARG_WRAPPER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${ARG_WRAPPER})
  endif()
  # gtest_discover_tests splits list-valued PROPERTIES item by item, so the list-valued ones
  # (environment, labels, fixtures) are set by an include file of our own that CTest reads
  # after the discovered tests exist.
  # The offscreen platform stays off an X server's OpenGL where a test has one as $DISPLAY (the
  # roads' virtual X server, for the programs they hand over to): the X server's software driver,
  # loaded for the web views and unloaded at exit, leaves the leak checker a block of a library
  # it can no longer name, which no suppression can match.
  set(env "QT_QPA_PLATFORM=offscreen" "QT_QPA_OFFSCREEN_NO_GLX=1" "PRAVON_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
          "PRAVON_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output" ${ARG_ENVIRONMENT})
  if("unit" IN_LIST ARG_LABELS AND NOT ARG_PER_CASE AND NOT ARG_FIXTURES AND NOT ARG_RESOURCE_LOCK
     AND NOT ARG_RUN_SERIAL)
    # The whole executable: its cases one after another, so its time limit is theirs together.
    if(ARG_TIMEOUT LESS 900)
      set(ARG_TIMEOUT 900)
    endif()
    set(tests ${name})
    if(ARG_SHARDS)
      set(tests)
      math(EXPR last "${ARG_SHARDS} - 1")
      foreach(i RANGE ${last})
        math(EXPR n "${i} + 1")
        list(APPEND tests ${name}.${n}of${ARG_SHARDS})
      endforeach()
    endif()
    set(i 0)
    foreach(t IN LISTS tests)
      set(test_env ${env})
      if(ARG_SHARDS)
        list(APPEND test_env GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${i})
      endif()
      add_test(NAME ${t} COMMAND ${name} --gtest_brief=1)
      set_tests_properties(${t} PROPERTIES ENVIRONMENT "${test_env}" LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
                           SKIP_RETURN_CODE ${PRAVON_TEST_SKIP_CODE} FIXTURES_REQUIRED ${PRAVON_TEST_ORDER_FIXTURE})
      if(ARG_COST)
        set_tests_properties(${t} PROPERTIES COST ${ARG_COST})
      endif()
      math(EXPR i "${i} + 1")
    endforeach()
    return()
  endif()
  # The cases are listed when the program is linked, beside the build's other steps (listing is
  # harmless anywhere: the test mains allow it outside the isolated network). Listed as CTest
  # began (PRE_TEST), a fresh tree's some 65 programs were started one after another before the
  # first test, each a sanitized start and exit: about 50 s on two cores with one of them idle.
  gtest_discover_tests(${name} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60
                       TEST_LIST ${name}_TESTS PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${props_file} "foreach(t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT \"${env}\" LABELS \"${ARG_LABELS}\")\n"
    # A case that skips (its peer or namespace missing) ends with the skip code, so it is
    # reported as skipped, not passed; a failure ends with 1 and stays a failure.
    # gtest_discover_tests also gives every case the skip pattern "[  SKIPPED ]", which wins over
    # the exit status and cannot be taken away here (CTest only adds to it): the test mains
    # never print that line for a case that did not skip by itself (TestExitCode.h).
    "  set_tests_properties(\"\${t}\" PROPERTIES SKIP_RETURN_CODE ${PRAVON_TEST_SKIP_CODE})\n")
  set(fixtures ${ARG_FIXTURES} ${PRAVON_TEST_ORDER_FIXTURE})
  file(APPEND ${props_file} "  set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_REQUIRED \"${fixtures}\")\n")
  set(cost ${ARG_COST})
  if(NOT cost)
    _pravon_default_cost("${ARG_RESOURCE_LOCK}" "${ARG_LABELS}" cost)
  endif()
  if(ARG_RESOURCE_LOCK)
    file(APPEND ${props_file} "  set_tests_properties(\"\${t}\" PROPERTIES RESOURCE_LOCK \"${ARG_RESOURCE_LOCK}\")\n")
  endif()
  if(cost)
    file(APPEND ${props_file} "  set_tests_properties(\"\${t}\" PROPERTIES COST ${cost})\n")
  endif()
  if(ARG_RUN_SERIAL)
    file(APPEND ${props_file} "  set_tests_properties(\"\${t}\" PROPERTIES RUN_SERIAL TRUE)\n")
  endif()
  file(APPEND ${props_file} "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, in name order, after
# the ones named in FIRST (folders the others build on).
function(pravon_add_subfolders)
  cmake_parse_arguments(ARG "" "" "FIRST" ${ARGN})
  file(GLOB dirs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT dirs)
  foreach(d IN LISTS ARG_FIRST)
    list(REMOVE_ITEM dirs ${d})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
  foreach(d IN LISTS dirs)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${d} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# Every build target the project's folders define, folder by folder from the top, into <out>.
function(pravon_all_targets out)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(targets)
  while(dirs)
    list(POP_FRONT dirs d)
    get_property(sub DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
    get_property(own DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND dirs ${sub})
    list(APPEND targets ${own})
  endwhile()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Qt's automatic moc and uic (on for every target, see qt_standard_project_setup) give each target
# an extra step that runs on every build, however little changed and whatever the compiler cache
# holds, and an extra file to compile; most of our targets have no class that needs moc. Called
# once all folders are added: turns both off on every target none of whose files need them. The
# files looked at are the ones moc would look at: each source, the header of the same name beside
# it (and its _p.h) and every header listed among the sources.
# Every target's moc runs go through scripts/moc-cache (the build tree's moc-cached calls it with
# Qt's moc and the tree's two roots), which keeps their outcomes in $PRAVON_MOC_CACHE_DIR
# (scripts/build sets it beside the compiler cache; without it moc runs as it is).
function(pravon_autogen_where_needed)
  get_target_property(real_moc Qt6::moc LOCATION)
  set(moc_wrapper ${CMAKE_BINARY_DIR}/moc-cached)
  file(CONFIGURE OUTPUT ${moc_wrapper} @ONLY CONTENT
       "#!/bin/sh\nexec \"@PROJECT_SOURCE_DIR@/scripts/moc-cache\" --moc \"@real_moc@\" --source \"@PROJECT_SOURCE_DIR@\" --build \"@CMAKE_BINARY_DIR@\" -- \"$@\"\n")
  file(CHMOD ${moc_wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  pravon_all_targets(targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(moc ${t} AUTOMOC)
    get_target_property(uic ${t} AUTOUIC)
    if(NOT moc AND NOT uic)
      continue()
    endif()
    get_target_property(srcs ${t} SOURCES)
    get_target_property(src_dir ${t} SOURCE_DIR)
    get_target_property(bin_dir ${t} BINARY_DIR)
    set(need_moc OFF)
    set(need_uic OFF)
    foreach(s IN LISTS srcs)
      if(s MATCHES "\\$<")
        # Generated or conditional: cannot look inside at configure time, keep both.
        set(need_moc ON)
        set(need_uic ON)
        break()
      endif()
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${src_dir} NORMALIZE OUTPUT_VARIABLE f)
      if(NOT EXISTS ${f})
        cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${bin_dir} NORMALIZE OUTPUT_VARIABLE f)
      endif()
      if(NOT EXISTS ${f})
        set(need_moc ON)
        set(need_uic ON)
        break()
      endif()
      set(files ${f})
      if(f MATCHES "\\.(cpp|cc|cxx|c\\+\\+)$")
        cmake_path(REMOVE_EXTENSION f LAST_ONLY OUTPUT_VARIABLE stem)
        foreach(h ${stem}.h ${stem}.hpp ${stem}_p.h)
          if(EXISTS ${h})
            list(APPEND files ${h})
          endif()
        endforeach()
      endif()
      foreach(x IN LISTS files)
        file(STRINGS ${x} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#[ \t]*include[ \t]*[\"<](ui_[^\">]*|moc_[^\">]*|[^\">]*\\.moc)[\">]")
        foreach(line IN LISTS hits)
          if(line MATCHES "include[ \t]*[\"<]ui_")
            set(need_uic ON)
          else()
            set(need_moc ON)
          endif()
        endforeach()
      endforeach()
    endforeach()
    if(NOT need_moc)
      set_property(TARGET ${t} PROPERTY AUTOMOC OFF)
    else()
      set_property(TARGET ${t} PROPERTY AUTOMOC_EXECUTABLE ${moc_wrapper})
    endif()
    if(NOT need_uic)
      set_property(TARGET ${t} PROPERTY AUTOUIC OFF)
    endif()
  endforeach()
endfunction()

# Unity batches that name their files relative to the checkout. CMake's own unity files include
# each source by its absolute path, so their text, which the compiler cache hashes before anything
# else in its direct mode, differs from one clone to the next: a fresh clone in another folder then
# finds every batch only after running the preprocessor on it (most of a warm build's time).
# Stand-in: for CMake's relocatable unity builds (UNITY_BUILD_RELOCATABLE, CMake 4.0), which
# Debian 12's CMake 3.25 lacks. Once the project requires a CMake that has them, this function
# goes and CMAKE_UNITY_BUILD_RELOCATABLE is set beside CMAKE_UNITY_BUILD above. The test
# scripts.unity_batches_let_another_clone_hit_the_compiler_cache_directly checks what it is for.
# Called
# once all folders are added: for every target that builds as a unity (UNITY_BUILD), its sources
# below the checkout are batched, as CMake batches them (UNITY_BUILD_BATCH_SIZE, C apart from C++,
# in their order), into files of our own that include them by their path from the checkout's root
# (on every target's include path); the originals stay in the target, as headers, so that moc and
# uic still read them, and CMake's unity is turned off for the target. Left to be compiled alone,
# as CMake's own unity leaves them: generated sources, sources outside the checkout, those marked
# SKIP_UNITY_BUILD_INCLUSION or HEADER_FILE_ONLY, and those with compile flags, definitions or
# include folders of their own. Also left alone: a source that a target without unity shares in
# the same folder (the property that hides it is the folder's), and every source of a target whose
# sources hold a generator expression.
function(pravon_relative_unity_sources)
  pravon_all_targets(targets)
  # Pass 1: who uses each source, folder by folder; which targets are unity builds we can redo.
  set(unity_targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(srcs ${t} SOURCES)
    get_target_property(src_dir ${t} SOURCE_DIR)
    get_target_property(unity ${t} UNITY_BUILD)
    set(plain ON)
    foreach(s IN LISTS srcs)
      if(s MATCHES "\\$<")
        set(plain OFF)
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${src_dir} NORMALIZE OUTPUT_VARIABLE f)
      set_property(GLOBAL APPEND PROPERTY "pravon_unity_users:${src_dir}|${f}" ${t})
    endforeach()
    if(unity AND plain)
      list(APPEND unity_targets ${t})
    endif()
  endforeach()
  # Pass 2: the batches.
  foreach(t IN LISTS unity_targets)
    get_target_property(srcs ${t} SOURCES)
    get_target_property(src_dir ${t} SOURCE_DIR)
    get_target_property(bin_dir ${t} BINARY_DIR)
    get_target_property(batch ${t} UNITY_BUILD_BATCH_SIZE)
    if(NOT batch OR batch LESS 1)
      set(batch 8)
    endif()
    set(taken_CXX)
    set(taken_C)
    foreach(s IN LISTS srcs)
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${src_dir} NORMALIZE OUTPUT_VARIABLE f)
      if(NOT EXISTS ${f})
        continue()
      endif()
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${f} NORMALIZE inside)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${f} NORMALIZE in_build)
      if(NOT inside OR in_build)
        continue()
      endif()
      if(f MATCHES "\\.(cpp|cc|cxx)$")
        set(lang CXX)
      elseif(f MATCHES "\\.c$")
        set(lang C)
      else()
        continue()
      endif()
      # As CMake's own unity: a file with flags of its own is compiled alone. A file that an
      # earlier target of the folder took into its batches is hidden already, and is taken again.
      get_property(hidden GLOBAL PROPERTY "pravon_unity_hidden:${src_dir}|${f}")
      set(alone OFF)
      if(NOT hidden)
        foreach(p SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS
                  COMPILE_FLAGS INCLUDE_DIRECTORIES)
          get_source_file_property(v ${f} TARGET_DIRECTORY ${t} ${p})
          if(v)
            set(alone ON)
          endif()
        endforeach()
      endif()
      if(alone)
        continue()
      endif()
      get_property(users GLOBAL PROPERTY "pravon_unity_users:${src_dir}|${f}")
      set(shared OFF)
      foreach(u IN LISTS users)
        if(NOT u IN_LIST unity_targets)
          set(shared ON)
        endif()
      endforeach()
      if(shared OR f IN_LIST taken_${lang})
        continue()
      endif()
      list(APPEND taken_${lang} ${f})
    endforeach()
    set(unity_files)
    foreach(lang CXX C)
      if(lang STREQUAL "CXX")
        set(ext cxx)
      else()
        set(ext c)
      endif()
      set(n 0)
      set(count 0)
      set(text "")
      list(LENGTH taken_${lang} total)
      set(seen 0)
      foreach(f IN LISTS taken_${lang})
        cmake_path(RELATIVE_PATH f BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
        string(APPEND text "#include \"${rel}\"\n")
        math(EXPR count "${count} + 1")
        math(EXPR seen "${seen} + 1")
        if(count EQUAL batch OR seen EQUAL total)
          set(out ${bin_dir}/CMakeFiles/${t}.dir/RelativeUnity/unity_${n}.${ext})
          set(PRAVON_UNITY_TEXT "/* Made by CMake (pravon_relative_unity_sources) */\n${text}")
          file(CONFIGURE OUTPUT ${out} CONTENT "@PRAVON_UNITY_TEXT@" @ONLY)
          list(APPEND unity_files ${out})
          math(EXPR n "${n} + 1")
          set(count 0)
          set(text "")
        endif()
      endforeach()
      if(taken_${lang})
        set_source_files_properties(${taken_${lang}} TARGET_DIRECTORY ${t} PROPERTIES HEADER_FILE_ONLY ON)
        foreach(f IN LISTS taken_${lang})
          set_property(GLOBAL PROPERTY "pravon_unity_hidden:${src_dir}|${f}" ON)
        endforeach()
      endif()
    endforeach()
    set_property(TARGET ${t} APPEND PROPERTY SOURCES ${unity_files})
    set_property(TARGET ${t} PROPERTY UNITY_BUILD OFF)
  endforeach()
endfunction()

# pravon_stand_in_library(target SONAME soname [SOURCES file...] [INCLUDES dir...])
# A stand-in for a system library that the program opens on first use, in a folder of its own
# whose path is left in <target>_DIR: a test that puts that folder first in LD_LIBRARY_PATH has
# the loader find the stand-in under the soname instead of the system's library. With SOURCES, a
# shared library of that soname (lib<name>.so.<version>) built from them, which a test may name
# by the exported array `pravon_incomplete_library` (tests/support/StandInLibrary.h), and on
# which the test depends; without, a file of that name that is no library, where the loader
# stops (written when the tree is configured: nothing to build).
function(pravon_stand_in_library target)
  cmake_parse_arguments(ARG "" "SONAME" "SOURCES;INCLUDES" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  if(ARG_SOURCES)
    if(NOT ARG_SONAME MATCHES "^lib(.+)\\.so\\.([0-9]+)$")
      message(FATAL_ERROR "pravon_stand_in_library: ${ARG_SONAME} is not a soname lib<name>.so.<version>")
    endif()
    add_library(${target} SHARED ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${PRAVON_WARNINGS})
    target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${CMAKE_MATCH_1} SOVERSION ${CMAKE_MATCH_2}
      LIBRARY_OUTPUT_DIRECTORY ${dir})
  else()
    file(WRITE ${dir}/${ARG_SONAME} "not a library\n")
  endif()
  set(${target}_DIR ${dir} PARENT_SCOPE)
endfunction()

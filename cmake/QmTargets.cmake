# qm_add_subfolders()
# Adds every subfolder of the calling folder that has a CMakeLists.txt.
macro(qm_add_subfolders)
    file(GLOB qm_subfolders LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(qm_subfolder IN LISTS qm_subfolders)
        if(EXISTS ${qm_subfolder}/CMakeLists.txt)
            add_subdirectory(${qm_subfolder})
        endif()
    endforeach()
endmacro()

# qm_library(<target> [DEPS <targets>...] [LIBS <libs>...])
# One library (static, or shared with QM_SHARED_LIBS) from every .cpp file of the calling folder
# (not its subfolders).
function(qm_library target)
    cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(sources)
        add_library(${target} ${QM_LIBRARY_TYPE} ${sources} ${headers})
        target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_LIBS})
        # The engine's libraries, which the program's engine library holds (app/CMakeLists.txt).
        set_property(GLOBAL APPEND PROPERTY QM_ENGINE_LIBRARIES ${target})
    else()
        add_library(${target} INTERFACE ${headers})
        target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_LIBS})
    endif()
    qm_floor_target(${target})
endfunction()

# qm_ui_library(<target> [DEPS <targets>...] [LIBS <libs>...])
# One Qt Widgets library (static, or shared with QM_SHARED_LIBS) from every .cpp and Designer .ui
# file of the calling folder.
function(qm_ui_library target)
    cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${target} ${QM_LIBRARY_TYPE} ${sources} ${headers})
    # No <target>_EXPORTS macro: one would make each library's compile differ from the one that
    # made the precompiled header, which then goes unused.
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON DEFINE_SYMBOL "")
    qm_unity(${target})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_LIBS} Qt6::Widgets)
    # The window's libraries, which the program's window module holds (app/CMakeLists.txt).
    set_property(GLOBAL APPEND PROPERTY QM_UI_LIBRARIES ${target})
    qm_floor_target(${target})
    # The first UI library (the stand-ins' widgets, which every other one builds on) precompiles
    # the Qt headers for all of them.
    get_property(pch GLOBAL PROPERTY QM_UI_PCH)
    if(NOT QM_PCH)
    elseif(pch)
        target_precompile_headers(${target} REUSE_FROM ${pch})
    else()
        target_precompile_headers(${target} PRIVATE <QtWidgets/QtWidgets>)
        set_property(GLOBAL PROPERTY QM_UI_PCH ${target})
    endif()
endfunction()

# qm_unity(<target>)
# The files of a test binary or a window library share their headers and templates, which each
# file would otherwise parse and instantiate again: compiled a few at a time, they take a fraction
# of the time.
function(qm_unity target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${QM_UNITY} UNITY_BUILD_BATCH_SIZE ${QM_UNITY_BATCH})
    if(QM_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # A class in a file's anonymous namespace is then in an included file, which GCC warns
        # of as if it were a header; each file is still included exactly once.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# qm_floor_target(<target>)
# Notes a library of the calling folder for floor-targets.txt, which scripts/check-floors.py reads
# to check that each library links exactly the libraries whose headers it includes.
function(qm_floor_target target)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY QM_FLOOR_TARGETS "${target}\t${folder}\t$<JOIN:$<TARGET_PROPERTY:${target},INTERFACE_LINK_LIBRARIES>, >\n")
endfunction()

# Written once every folder has been read: one line per library, its folder and what it links.
function(qm_write_floor_targets)
    get_property(lines GLOBAL PROPERTY QM_FLOOR_TARGETS)
    string(JOIN "" content ${lines})
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/floor-targets.txt CONTENT "${content}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qm_write_floor_targets)

# qm_private_cxx_runtime(<target>)
# The target carries its own copy of the C++ runtime, hidden inside it, so that a process made of
# such targets loads no shared C++ runtime: the loader's binding of that library's own symbols
# costs each start about half a millisecond. Code that keeps the shared runtime (the window's
# module, for Qt) may run in the same process: the two copies meet only where the C++ ABI fixes
# what they do (object layouts, exceptions, type names), which tests/app/runtime checks.
function(qm_private_cxx_runtime target)
    target_link_options(${target} PRIVATE -static-libstdc++ LINKER:--exclude-libs,libstdc++.a)
endfunction()

# qm_test(<target> [QT] [SHARDS <n>] LIBS <targets>...)
# One GoogleTest executable from every .cpp file of the calling folder, registered with CTest as
# one test (or <n> shards, each a share of the cases), so the suite starts one process per binary
# instead of one per case; the output of a failing binary names its failed cases.
# QT: a UI test, run by the Qt test main (tests/ui) with an offscreen QApplication.
# Both mains run the cases in a home of their own (tests/main): CTest names one per test.
function(qm_test target)
    cmake_parse_arguments(ARG "QT" "SHARDS" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${target} ${sources})
    qm_unity(${target})
    if(ARG_QT)
        set(main qm_ui_test)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
    else()
        set(main qm_test_main)
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${main})
    # The main's precompiled GoogleTest (and Qt) headers.
    if(QM_PCH)
        target_precompile_headers(${target} REUSE_FROM ${main})
    endif()
    target_compile_definitions(${target} PRIVATE
        QM_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    if(NOT ARG_SHARDS)
        set(ARG_SHARDS 1)
    endif()
    # Until CTest has timed a run, a test's share of its sources (in KiB) stands for its time, so
    # that the longest start first.
    set(bytes 0)
    foreach(source IN LISTS sources)
        file(SIZE ${source} size)
        math(EXPR bytes "${bytes} + ${size}")
    endforeach()
    math(EXPR cost "${bytes} / 1024 / ${ARG_SHARDS}")
    if(ARG_SHARDS EQUAL 1)
        add_test(NAME ${target} COMMAND ${target})
        qm_test_home(${target} ${target})
        set_tests_properties(${target} PROPERTIES COST ${cost})
    else()
        math(EXPR last "${ARG_SHARDS} - 1")
        foreach(index RANGE ${last})
            math(EXPR number "${index} + 1")
            set(name ${target}.${number}of${ARG_SHARDS})
            add_test(NAME ${name} COMMAND ${target})
            qm_test_home(${name} ${name} "GTEST_TOTAL_SHARDS=${ARG_SHARDS}" "GTEST_SHARD_INDEX=${index}")
            set_tests_properties(${name} PROPERTIES COST ${cost})
        endforeach()
    endif()
endfunction()

# qm_test_home(<test> <folder> [<variable>=<value>...])
# Runs a CTest test in its own home under test-home/ of the build folder (emptied by the test
# main at start): HOME, XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR never reach the user's own.
# GoogleTest prints only the failed cases, with their messages.
function(qm_test_home test folder)
    set(home ${PROJECT_BINARY_DIR}/test-home/${folder})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT
        "QM_TEST_HOME=${home};HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DOCUMENTS_DIR=${home}/Documents;XDG_CACHE_HOME=${home}/cache;XDG_DATA_HOME=${home}/share;QT_QPA_PLATFORM=offscreen;GTEST_BRIEF=1;${ARGN}")
endfunction()

# qm_fuzzer(<name> ENTRY <entry> LINK <targets>... [CORPUS <folder>])
# A fuzz target: <entry>.cpp of the calling folder defines LLVMFuzzerTestOneInput over the code of
# the libraries it links. Its corpus (the calling folder's corpus/, or CORPUS from the project's
# root) is replayed in every build with tests: the test <entry>.Corpus runs the entry once on every
# file of it, built like the tests (the same libraries, the sanitizers of the build). The libFuzzer
# binary <name>_parse_fuzzer (target qm_<name>_fuzzer) is built only with QM_BUILD_FUZZERS, in a
# clang build whose every library is instrumented (scripts/fuzz.sh makes one and runs it).
function(qm_fuzzer name)
    cmake_parse_arguments(ARG "" "ENTRY;CORPUS" "LINK" ${ARGN})
    set(entry ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_ENTRY}.cpp)
    if(ARG_CORPUS)
        set(corpus ${PROJECT_SOURCE_DIR}/${ARG_CORPUS})
    else()
        set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
    endif()
    if(QM_BUILD_TESTS)
        set(replay ${name}_corpus_replay)
        add_executable(${replay} ${entry} ${PROJECT_SOURCE_DIR}/fuzz/FuzzReplayMain.cpp)
        target_link_libraries(${replay} PRIVATE ${ARG_LINK})
        add_test(NAME ${ARG_ENTRY}.Corpus COMMAND ${replay} ${corpus})
        qm_test_home(${ARG_ENTRY}.Corpus ${ARG_ENTRY}.Corpus)
    endif()
    if(QM_BUILD_FUZZERS)
        add_executable(qm_${name}_fuzzer ${entry})
        set_target_properties(qm_${name}_fuzzer PROPERTIES OUTPUT_NAME ${name}_parse_fuzzer)
        target_link_libraries(qm_${name}_fuzzer PRIVATE ${ARG_LINK})
        target_link_options(qm_${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    endif()
endfunction()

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

# qm_library(<target> [DEPS <targets>...] [PUBLIC_LIBS <libs>...])
# One static library from every .cpp file of the calling folder (not its subfolders).
function(qm_library target)
    cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(sources)
        add_library(${target} STATIC ${sources} ${headers})
        target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_LIBS})
    else()
        add_library(${target} INTERFACE ${headers})
        target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_LIBS})
    endif()
    qm_floor_target(${target})
endfunction()

# qm_ui_library(<target> [DEPS <targets>...] [LIBS <libs>...])
# One static Qt Widgets library from every .cpp and Designer .ui file of the calling folder.
function(qm_ui_library target)
    cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${target} STATIC ${sources} ${headers})
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_LIBS} Qt6::Widgets)
    qm_floor_target(${target})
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
    if(ARG_QT)
        set(main qm_ui_test)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
    else()
        set(main qm_test_main)
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${main})
    target_compile_definitions(${target} PRIVATE
        QM_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    if(NOT ARG_SHARDS)
        set(ARG_SHARDS 1)
    endif()
    if(ARG_SHARDS EQUAL 1)
        add_test(NAME ${target} COMMAND ${target})
        qm_test_home(${target} ${target})
    else()
        math(EXPR last "${ARG_SHARDS} - 1")
        foreach(index RANGE ${last})
            math(EXPR number "${index} + 1")
            set(name ${target}.${number}of${ARG_SHARDS})
            add_test(NAME ${name} COMMAND ${target})
            qm_test_home(${name} ${name} "GTEST_TOTAL_SHARDS=${ARG_SHARDS}" "GTEST_SHARD_INDEX=${index}")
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

# qm_fuzzer(<name> ENTRY <entry> [CORPUS <folder>] [DIRS <folders>...] [SOURCES <files>...]
#           [FOUNDATION <units>...] [LIBS <link arguments>...])
# The libFuzzer binary <name>_parse_fuzzer (target qm_<name>_fuzzer), compiled with clang from the
# calling folder's <entry>.cpp and the code under test, so that all of it is instrumented:
#   DIRS        folders of the project (from its root) whose every .cpp is compiled in;
#               common/src/<name> when neither DIRS nor SOURCES is given
#   SOURCES     single .cpp files of the project (from its root), each with the .h beside it
#   FOUNDATION  foundation units by name (short for SOURCES foundation/<unit>.cpp)
#   LIBS        extra link arguments, such as -lz
#   CORPUS      the corpus folder (from the project's root) when it is not the calling folder's
# Without clang++ nothing is added. The test <entry>.Corpus runs every file of the corpus once.
function(qm_fuzzer name)
    cmake_parse_arguments(ARG "" "ENTRY;CORPUS" "DIRS;SOURCES;FOUNDATION;LIBS;DEPENDS" ${ARGN})
    find_program(QM_CLANGXX clang++)
    if(NOT QM_CLANGXX)
        return()
    endif()
    if(NOT ARG_DIRS AND NOT ARG_SOURCES)
        set(ARG_DIRS common/src/${name})
    endif()
    set(sources ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_ENTRY}.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(APPEND headers ${PROJECT_SOURCE_DIR}/foundation/Exception.h)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB dir_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
        file(GLOB dir_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.h)
        list(APPEND sources ${dir_sources})
        list(APPEND headers ${dir_headers})
    endforeach()
    foreach(unit IN LISTS ARG_FOUNDATION)
        list(APPEND ARG_SOURCES foundation/${unit}.cpp)
        # The file stream is the platform's atomic write with the program's errors.
        if(unit STREQUAL "USafeFileStream")
            list(APPEND ARG_SOURCES platform/file/UAtomicFile.cpp)
        endif()
    endforeach()
    foreach(file IN LISTS ARG_SOURCES)
        list(APPEND sources ${PROJECT_SOURCE_DIR}/${file})
        string(REGEX REPLACE "\\.cpp$" ".h" header ${PROJECT_SOURCE_DIR}/${file})
        if(EXISTS ${header})
            list(APPEND headers ${header})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES sources)
    set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${name}_parse_fuzzer)
    # No coverage from the C++ library's own functions (see the file).
    set(ignore ${PROJECT_SOURCE_DIR}/fuzz/CoverageIgnore.txt)
    add_custom_command(OUTPUT ${fuzzer}
        COMMAND ${QM_CLANGXX} -std=c++20 -gline-tables-only -gz -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
                -Wl,-z,pack-relative-relocs
                -fsanitize-coverage-ignorelist=${ignore}
                -I${PROJECT_SOURCE_DIR} -I${PROJECT_BINARY_DIR}/generated ${sources} -o ${fuzzer}
                ${ARG_LIBS}
        DEPENDS ${sources} ${headers} ${ignore}
        COMMENT "Building the ${name} fuzzer with clang"
        VERBATIM)
    add_custom_target(qm_${name}_fuzzer ALL DEPENDS ${fuzzer})
    # Targets that generate what the entry includes (the SpreadsheetML classes).
    if(ARG_DEPENDS)
        add_dependencies(qm_${name}_fuzzer ${ARG_DEPENDS})
    endif()
    if(ARG_CORPUS)
        file(GLOB corpus CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${ARG_CORPUS}/*)
    else()
        file(GLOB corpus CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/*)
    endif()
    add_test(NAME ${ARG_ENTRY}.Corpus COMMAND ${fuzzer} ${corpus})
    qm_test_home(${ARG_ENTRY}.Corpus ${ARG_ENTRY}.Corpus)
endfunction()

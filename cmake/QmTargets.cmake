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
endfunction()

# qm_test(<target> LIBS <targets>...)
# One GoogleTest executable from every .cpp file of the calling folder.
function(qm_test target)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
        QM_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT
            "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/test-home/config;XDG_DOCUMENTS_DIR=${PROJECT_BINARY_DIR}/test-home/Documents;HOME=${PROJECT_BINARY_DIR}/test-home")
endfunction()

# qm_fuzzer(<parser> ENTRY <name> [FOUNDATION <units>...] [SOURCES <files>...])
# The libFuzzer binary <parser>_parse_fuzzer (target qm_<parser>_fuzzer), compiled with clang
# (QM_CLANGXX) from the calling folder's <name>.cpp, the parser's sources in common/src/<parser> (or
# the SOURCES given, relative to the project root) and the named foundation units, so that all of
# it is instrumented. The test <name>.Corpus runs every file of the folder's corpus once.
function(qm_fuzzer parser)
    cmake_parse_arguments(ARG "" "ENTRY" "FOUNDATION;SOURCES" ${ARGN})
    file(GLOB parser_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/common/src/${parser}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/common/src/${parser}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(ARG_SOURCES)
        list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE parser_sources)
        foreach(source IN LISTS parser_sources)
            string(REGEX REPLACE "\\.cpp$" ".h" header ${source})
            list(APPEND headers ${header})
        endforeach()
    endif()
    set(sources ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_ENTRY}.cpp ${parser_sources})
    list(APPEND headers ${PROJECT_SOURCE_DIR}/foundation/Exception.h)
    foreach(unit IN LISTS ARG_FOUNDATION)
        list(APPEND sources ${PROJECT_SOURCE_DIR}/foundation/${unit}.cpp)
        list(APPEND headers ${PROJECT_SOURCE_DIR}/foundation/${unit}.h)
    endforeach()
    set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${parser}_parse_fuzzer)
    add_custom_command(OUTPUT ${fuzzer}
        COMMAND ${QM_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
                -I${PROJECT_SOURCE_DIR} ${sources} -o ${fuzzer}
        DEPENDS ${sources} ${headers}
        COMMENT "Building the ${parser} parser fuzzer with clang"
        VERBATIM)
    add_custom_target(qm_${parser}_fuzzer ALL DEPENDS ${fuzzer})
    file(GLOB corpus CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/*)
    add_test(NAME ${ARG_ENTRY}.Corpus COMMAND ${fuzzer} ${corpus})
endfunction()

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

# qm_ui_library(<target> [DEPS <targets>...] [LIBS <libs>...])
# One static Qt Widgets library from every .cpp and Designer .ui file of the calling folder.
function(qm_ui_library target)
    cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${target} STATIC ${sources} ${headers})
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_LIBS} Qt6::Widgets)
endfunction()

# qm_test(<target> [QT] LIBS <targets>...)
# One GoogleTest executable from every .cpp file of the calling folder.
# QT: a UI test, run by the Qt test main (tests/ui) with an offscreen QApplication.
function(qm_test target)
    cmake_parse_arguments(ARG "QT" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${target} ${sources})
    if(ARG_QT)
        set(main qm_ui_test)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
    else()
        set(main GTest::gtest_main)
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${main})
    target_compile_definitions(${target} PRIVATE
        QM_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    # A sanitizer binary on a loaded or small machine may take longer than the default 5 s to list its tests.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT
            "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/test-home/config;XDG_DOCUMENTS_DIR=${PROJECT_BINARY_DIR}/test-home/Documents;HOME=${PROJECT_BINARY_DIR}/test-home")
endfunction()

# qm_fuzzer(<name> ENTRY <entry> [DIRS <folders>...] [SOURCES <files>...] [FOUNDATION <units>...]
#           [LIBS <link arguments>...])
# The libFuzzer binary <name>_parse_fuzzer (target qm_<name>_fuzzer), compiled with clang from the
# calling folder's <entry>.cpp and the code under test, so that all of it is instrumented:
#   DIRS        folders of the project (from its root) whose every .cpp is compiled in;
#               common/src/<name> when neither DIRS nor SOURCES is given
#   SOURCES     single .cpp files of the project (from its root), each with the .h beside it
#   FOUNDATION  foundation units by name (short for SOURCES foundation/<unit>.cpp)
#   LIBS        extra link arguments, such as -lz
# Without clang++ nothing is added. The test <entry>.Corpus runs every file of the folder's corpus
# once.
function(qm_fuzzer name)
    cmake_parse_arguments(ARG "" "ENTRY" "DIRS;SOURCES;FOUNDATION;LIBS" ${ARGN})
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
    add_custom_command(OUTPUT ${fuzzer}
        COMMAND ${QM_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
                -I${PROJECT_SOURCE_DIR} -I${PROJECT_BINARY_DIR}/generated ${sources} -o ${fuzzer}
                ${ARG_LIBS}
        DEPENDS ${sources} ${headers}
        COMMENT "Building the ${name} fuzzer with clang"
        VERBATIM)
    add_custom_target(qm_${name}_fuzzer ALL DEPENDS ${fuzzer})
    file(GLOB corpus CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/*)
    add_test(NAME ${ARG_ENTRY}.Corpus COMMAND ${fuzzer} ${corpus})
endfunction()

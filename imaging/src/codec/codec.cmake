# Fax codecs (T.4 / T.6). Included from imaging/CMakeLists.txt; the objects go into pixkit32.
set(BRIVON_CODEC_DIR ${CMAKE_CURRENT_LIST_DIR})
set(BRIVON_CODEC_SOURCES ${BRIVON_CODEC_DIR}/fax_codec.cpp)
# The SSE2 steps of fax_simd.h; OFF compiles the scalar forms beside them (one CI tree does).
option(BRIVON_SIMD "Use the SIMD (SSE2) steps of the fax coders" ON)
set_property(SOURCE ${BRIVON_CODEC_SOURCES} APPEND PROPERTY COMPILE_DEFINITIONS
  BRIVON_CODEC_SIMD=$<BOOL:${BRIVON_SIMD}>)
# The plain decoder the tests and the differential fuzz target check the fast one against.
set(BRIVON_CODEC_ORACLE_SOURCES ${BRIVON_CODEC_DIR}/reference_decoder.cpp ${BRIVON_CODEC_DIR}/tests/decode_oracle.cpp)

add_library(brivon_faxcodec OBJECT ${BRIVON_CODEC_SOURCES})
set_target_properties(brivon_faxcodec PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(brivon_faxcodec PUBLIC ${BRIVON_CODEC_DIR}/..)
target_link_libraries(brivon_faxcodec PUBLIC brivon_base)
# The coders' loops gain a good deal from -O3 (unrolling, vectorised line stores).
target_compile_options(brivon_faxcodec PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)

# libtiff is the second reader and writer of the tests and the differential fuzz target, and the
# peer of the benchmark; never of the library.
if((BRIVON_TESTS OR BRIVON_BENCHMARKS OR BRIVON_FUZZ) AND NOT TARGET PkgConfig::CODEC_LIBTIFF)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CODEC_LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
endif()

if(BRIVON_TESTS)
  brivon_add_test(codec_tests
    SOURCES ${BRIVON_CODEC_DIR}/tests/fax_codec_test.cpp ${BRIVON_CODEC_DIR}/tests/fax_libtiff_test.cpp
            ${BRIVON_CODEC_DIR}/tests/test_pages.cpp ${BRIVON_CODEC_DIR}/tests/tiff_memory.cpp
            ${BRIVON_CODEC_ORACLE_SOURCES}
    LIBS brivon_faxcodec PkgConfig::CODEC_LIBTIFF)
  target_include_directories(codec_tests PRIVATE ${BRIVON_CODEC_DIR}/tests)
endif()

# The fuzzers compile the codec themselves so that its code carries the coverage instrumentation.
brivon_add_fuzzer(fuzz_fax_decode
  SOURCES ${BRIVON_CODEC_DIR}/fuzz/fuzz_fax_decode.cpp ${BRIVON_CODEC_SOURCES}
  LIBS brivon_base)
if(TARGET fuzz_fax_decode)
  target_include_directories(fuzz_fax_decode PRIVATE ${BRIVON_CODEC_DIR}/..)
endif()
brivon_add_fuzzer(fuzz_fax_differential
  SOURCES ${BRIVON_CODEC_DIR}/fuzz/fuzz_fax_differential.cpp ${BRIVON_CODEC_SOURCES} ${BRIVON_CODEC_ORACLE_SOURCES}
          ${BRIVON_CODEC_DIR}/tests/tiff_memory.cpp
  LIBS brivon_base PkgConfig::CODEC_LIBTIFF)
if(TARGET fuzz_fax_differential)
  target_include_directories(fuzz_fax_differential PRIVATE ${BRIVON_CODEC_DIR}/.. ${BRIVON_CODEC_DIR}/tests)
endif()

# Built on request only; prints pages per second against libtiff, and whole-file conversion
# through the library (pixkit32) against tiffcp (skipped without it).
brivon_add_benchmark(imaging_codec_bench
  SOURCES ${BRIVON_CODEC_DIR}/bench/codec_bench.cpp ${BRIVON_CODEC_DIR}/tests/test_pages.cpp
          ${BRIVON_CODEC_DIR}/tests/tiff_memory.cpp
  LIBS brivon_faxcodec pixkit32 PkgConfig::CODEC_LIBTIFF)
if(TARGET imaging_codec_bench)
  target_include_directories(imaging_codec_bench PRIVATE ${BRIVON_CODEC_DIR}/tests)
  find_program(BRIVON_BENCH_TIFFCP tiffcp)
  if(NOT BRIVON_BENCH_TIFFCP)
    set(BRIVON_BENCH_TIFFCP "")
  endif()
  target_compile_definitions(imaging_codec_bench PRIVATE BRIVON_TIFFCP="${BRIVON_BENCH_TIFFCP}")
endif()

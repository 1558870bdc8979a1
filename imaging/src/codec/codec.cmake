# Fax codecs (T.4 / T.6). Included from imaging/CMakeLists.txt; the objects go into pixkit32.
set(BRIVON_CODEC_DIR ${CMAKE_CURRENT_LIST_DIR})
set(BRIVON_CODEC_SOURCES ${BRIVON_CODEC_DIR}/fax_codec.cpp)

add_library(brivon_faxcodec OBJECT ${BRIVON_CODEC_SOURCES})
set_target_properties(brivon_faxcodec PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(brivon_faxcodec PUBLIC ${BRIVON_CODEC_DIR}/..)
target_link_libraries(brivon_faxcodec PUBLIC brivon_base)

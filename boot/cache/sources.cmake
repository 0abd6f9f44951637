# Sources of the cache and MMU control, for the image and for the tests.
set(OMREK_CACHE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(OMREK_CACHE_SOURCES
  ${OMREK_CACHE_DIR}/cache_ops.S
  ${OMREK_CACHE_DIR}/section_map.S
  ${OMREK_CACHE_DIR}/cache_enable.S)

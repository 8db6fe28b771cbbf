# Build-time options for CI machines (scripts/test.sh turns them on); a
# developer build keeps one object per source for quick incremental rebuilds.
option(TESSARY_UNITY_BUILD "Compile the project's sources in unity batches" OFF)
set(TESSARY_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

# lld links the large test executables in about a third of GNU ld's time.
find_program(TESSARY_LLD ld.lld)
option(TESSARY_USE_LLD "Link with lld when it is installed" ON)
if(TESSARY_USE_LLD AND TESSARY_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(TESSARY_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TESSARY_UNITY_BATCH_SIZE})
endif()

# Sources whose file-local helpers clash with a neighbour's in a unity batch
# compile on their own: tessary_compile_alone(DIR SOURCES...), paths relative
# to the repository root, called after DIR has been added.
function(tessary_compile_alone dir)
  if(NOT TESSARY_UNITY_BUILD OR NOT EXISTS "${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    return()
  endif()
  list(TRANSFORM ARGN PREPEND "${PROJECT_SOURCE_DIR}/")
  set_source_files_properties(${ARGN} DIRECTORY "${PROJECT_SOURCE_DIR}/${dir}"
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

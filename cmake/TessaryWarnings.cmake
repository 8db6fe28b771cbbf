# clang 16 reports __cpp_concepts as 201907L, which hides libstdc++ 12's
# std::expected; it implements all the header needs. Undefining the built-in
# first lets the new value in without a redefinition warning.
add_compile_options("$<$<COMPILE_LANG_AND_ID:CXX,Clang>:-U__cpp_concepts;-D__cpp_concepts=202002L>")

# Strict warnings and hardening for the project's own targets only.
function(tessary_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT TESSARY_SANITIZE)
    target_compile_options(${target} PRIVATE -fstack-protector-strong
      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# A library of one layer: tessary_library(NAME SOURCES ... [DEPS ...])
function(tessary_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  tessary_target_options(${name})
  # Known as the project's own: a fuzz target's coverage reaches these only.
  set_target_properties(${name} PROPERTIES TESSARY_LIBRARY ON)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()
